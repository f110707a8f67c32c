/*
 * Holds the built-in table of settings and a map of current values that starts as a copy of its
 * defaults. Command-line assignments and file lines both end in set(), which checks a value
 * against its table entry before storing it. Values are stored raw: placeholders are filled in on
 * each get(), so changing the assets folder or the package identifier later still affects every
 * setting that mentions it. The numeric getters and expandAddress() read through get() and
 * therefore see filled-in text.
 */
#include "platform/settings.h"

#include "platform/outside_links.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/web.h"

namespace mv {

namespace fs = std::filesystem;

namespace {

// What a setting's value must look like; checked by set() so that a typo in a number is
// reported at start instead of turning into a zero time-out later.
enum class Kind { Text, Number, Count, Choice };

// A setting as listed publicly, plus the kind that decides which check set() applies.
struct Entry {
  SettingInfo info;
  Kind kind;
};

// Built on first use and constant afterwards, so pointers into it stay valid. The constructor
// copies these defaults without going through set(), so a new default must satisfy its own kind.
const std::vector<Entry>& table() {
  static const std::vector<Entry> entries = {
      {{"package_base", "{assets}/packages/",
        "Address the lesson package files are downloaded from (file name appended)"},
       Kind::Text},
      {{"site_server", "{assets}/site",
        "Site server: news, latest version number, Instagram and WhatsApp links"},
       Kind::Text},
      {{"content_server", "{assets}/content", "Content server: gift offers"}, Kind::Text},
      {{"probe_url", "{assets}/probe.html",
        "Page fetched to learn whether the internet can be reached"},
       Kind::Text},
      {{"probe_marker", "schema.org/WebPage",
        "Text the probe page carries within its first 80 characters"},
       Kind::Text},
      {{"forget_answer", "9",
        "Answer (one character) that resets the parents' password in the forgotten-password box"},
       Kind::Text},
      {{"app_version", "1.0",
        "Version text of the app; a decimal number, compared with the site server's version"},
       Kind::Text},
      {{"package_id", "com.molvaren.game", "Package identifier of the app in the stores"},
       Kind::Text},
      {{"mystore", "0",
        "Store of this build, as the splash records it: 0 Google Play, 1 Cafe Bazaar, 2 Myket"},
       Kind::Choice},
      {{"store_page_1", "https://play.google.com/store/apps/details?id={package_id}",
        "The app's page on Google Play"},
       Kind::Text},
      {{"store_page_2", "https://cafebazaar.ir/app/{package_id}", "The app's page on Cafe Bazaar"},
       Kind::Text},
      {{"store_page_3", "https://myket.ir/app/{package_id}", "The app's page on Myket"},
       Kind::Text},
      {{"developer_page_1", "https://play.google.com/store/apps/developer?id=molvaren",
        "The makers' developer page on Google Play"},
       Kind::Text},
      {{"developer_page_2", "https://cafebazaar.ir/developer/molvaren",
        "The makers' developer page on Cafe Bazaar"},
       Kind::Text},
      {{"developer_page_3", "https://myket.ir/developer/molvaren",
        "The makers' developer page on Myket"},
       Kind::Text},
      {{"support_whatsapp", "980000000000",
        "Support WhatsApp number, international form without a plus sign"},
       Kind::Text},
      {{"support_phone", "+980000000000", "Support telephone number"}, Kind::Text},
      {{"net_connect_timeout", "10", "Seconds a web request may take to connect"}, Kind::Number},
      {{"net_stall_timeout", "20", "Seconds a web request may go without receiving a byte"},
       Kind::Number},
      {{"net_reply_limit", "536870912", "Largest reply body a web request accepts, in bytes"},
       Kind::Count},
  };
  return entries;
}

const Entry* find(const std::string& name) {
  for (const Entry& e : table())
    if (e.info.name == name) return &e;
  return nullptr;
}

// The whole text must be a number: "10s" stops at the "s" and fails, as do leading blanks or a
// plus sign. from_chars also accepts "inf" and "nan", which isfinite turns away. On failure *out
// may already be overwritten, so callers must go by the result.
bool parseDouble(std::string_view text, double* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

bool parseInt(std::string_view text, int64_t* out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Text made only of blanks gives an empty view. The result points into the caller's text and must
// not outlive it.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n\v\f";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// The search resumes after the inserted text, so a replacement that itself contains `from` cannot
// loop forever.
void replaceAll(std::string& s, std::string_view from, const std::string& to) {
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

Settings::Settings() {
  for (const Entry& e : table()) values_[e.info.name] = e.info.defaultValue;
}

const std::vector<SettingInfo>& Settings::all() {
  static const std::vector<SettingInfo> infos = [] {
    std::vector<SettingInfo> out;
    for (const Entry& e : table()) out.push_back(e.info);
    return out;
  }();
  return infos;
}

// The value is stored only after its check passes, so a failed call leaves the earlier value in
// force. `error` may be null.
bool Settings::set(const std::string& name, const std::string& value, std::string* error) {
  const Entry* e = find(name);
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!e) return fail("unknown setting \"" + name + "\"");
  double d = 0;
  int64_t i = 0;
  switch (e->kind) {
    case Kind::Text:
      break;
    // Zero is refused along with negative numbers.
    case Kind::Number:
      if (!parseDouble(value, &d) || d <= 0 || d > kLongestWebTimeout)
        return fail("setting " + name + " needs a number of seconds above 0 and at most " +
                    std::to_string(static_cast<int>(kLongestWebTimeout)) + ", not \"" + value + "\"");
      break;
    case Kind::Count:
      if (!parseInt(value, &i) || i <= 0)
        return fail("setting " + name + " needs a whole number above 0, not \"" + value + "\"");
      break;
    // Zero is allowed here, unlike for Count, because it is a valid choice; the bounds keep the
    // value within 32 bits.
    case Kind::Choice:
      if (!parseInt(value, &i) || i < INT32_MIN || i > INT32_MAX)
        return fail("setting " + name + " needs a whole number, not \"" + value + "\"");
      break;
  }
  values_[name] = value;
  return true;
}

// Splits at the first "=", so the value may contain more of them, as in an address with a query.
// Only the name is trimmed; the value is kept exactly as given, so a numeric setting with a blank
// after the "=" is rejected.
bool Settings::setAssignment(std::string_view assignment, std::string* error) {
  size_t eq = assignment.find('=');
  if (eq == std::string_view::npos) {
    if (error) *error = "expected NAME=VALUE, not \"" + std::string(assignment) + "\"";
    return false;
  }
  return set(std::string(trim(assignment.substr(0, eq))), std::string(assignment.substr(eq + 1)),
             error);
}

std::string Settings::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return {};
  std::string value = it->second;
  // Until an assets folder is set, "{assets}" stays in the text as it is.
  if (!assetsUrl_.empty()) replaceAll(value, "{assets}", assetsUrl_);
  // The identifier itself is left out so that it is never expanded into itself. at() cannot throw:
  // the constructor stores every table entry and nothing removes one.
  if (name != "package_id") replaceAll(value, "{package_id}", values_.at("package_id"));
  return value;
}

namespace {
constexpr std::string_view kServerPlaceholders[] = {"content_server", "site_server"};
}  // namespace

// True only when the placeholder opens the text. The size test comes first so that the index of
// the closing brace is in range: in "{site_server}/news" the name has 11 characters and the brace
// sits at index 12.
bool Settings::hasServerPlaceholder(const std::string& text) {
  for (std::string_view name : kServerPlaceholders)
    if (text.size() > name.size() + 1 && text[0] == '{' && text.compare(1, name.size(), name) == 0 &&
        text[name.size() + 1] == '}')
      return true;
  return false;
}

std::string Settings::expandAddress(const std::string& text) const {
  if (!hasServerPlaceholder(text)) return text;
  // For "{site_server}/news" close is 12, so the name is the 11 characters from index 1 and
  // "/news" is appended to the setting's value. The check above guarantees that a brace is found.
  const size_t close = text.find('}');
  return get(text.substr(1, close - 1)) + text.substr(close + 1);
}

// Trims first because text settings, and defaults, are stored without a number check and
// parseDouble refuses blanks.
double Settings::getNumber(const std::string& name) const {
  std::string text(trim(get(name)));
  double d = 0;
  return parseDouble(text, &d) ? d : 0;
}

int64_t Settings::getInt(const std::string& name) const {
  std::string text(trim(get(name)));
  int64_t i = 0;
  if (parseInt(text, &i)) return i;
  // Text that is no whole number is read as a decimal and cut toward zero: "12.7" gives 12. The
  // limit lies just under the int64_t maximum, since converting a larger double is undefined;
  // "1e30" gives 0.
  double d = 0;
  if (parseDouble(text, &d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
  return 0;
}

bool Settings::loadFile(const fs::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path.string();
    return false;
  }
  std::string problems;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view view = line;
    // Some editors start a file with a UTF-8 byte order mark, which would otherwise become part of
    // the first name or hide a "#".
    if (number == 1 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    // Also removes the carriage return that getline leaves on files with Windows line ends.
    view = trim(view);
    if (view.empty() || view.front() == '#') continue;
    std::string where = path.string() + ":" + std::to_string(number) + ": ";
    size_t eq = view.find('=');
    if (eq == std::string_view::npos) {
      problems += where + "expected NAME=VALUE\n";
      continue;
    }
    // Trimming comes before the quotes are taken off, so blanks inside them survive. The size test
    // keeps a lone quote character from counting as both the opening and the closing one.
    std::string_view value = trim(view.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    std::string why;
    // Lines are applied as they are read, so the later of two lines for the same name wins.
    if (!set(std::string(trim(view.substr(0, eq))), std::string(value), &why))
      problems += where + why + "\n";
  }
  if (problems.empty()) return true;
  // Drops the line break after the last problem.
  problems.pop_back();
  if (error) *error = problems;
  return false;
}

bool Settings::loadDataDir(const fs::path& dataDir, std::string* error) {
  fs::path file = dataDir / "settings.conf";
  // With an error code, exists() reports a failed lookup as false instead of throwing, so that
  // case counts as no file.
  std::error_code ec;
  if (!fs::exists(file, ec)) return true;
  return loadFile(file, error);
}

void Settings::setAssetsDir(const fs::path& dir) {
  std::string url = fileUrl(dir);
  while (url.size() > 7 && url.back() == '/') url.pop_back();  // templates add their own "/"
  assetsUrl_ = url;
}

std::string Settings::fileUrl(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // If the current folder cannot be determined, the path is used as given.
  if (ec) absolute = path;
  return "file://" + percentEncoded(absolute.lexically_normal().string(), "/");
}

}  // namespace mv
