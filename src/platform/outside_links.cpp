/*
 * Decides which addresses may be handed to the system and translates phone links into web pages. A
 * server's address is trimmed, tested and then either opened through the world's bridge or logged.
 * The desktop translation opens nothing: it returns the page as text, or an empty string when
 * there is none.
 */
#include "platform/outside_links.h"

#include <cctype>
#include <cstring>

#include "platform/services.h"
#include "platform/world.h"

namespace mv {

namespace {

// Only `s` is lowered, so `prefix` must be given in lower case.
bool startsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Bytes above 0x7f pass, so UTF-8 text is accepted as it is.
bool printableWithoutBlanks(const std::string& s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

std::string withoutBlanks(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = text.find_first_not_of(blanks);
  // Text of blanks alone has no first character to keep, and substr would throw on npos.
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(blanks) - b + 1);
}

bool isWebAddress(const std::string& address, bool whatsappToo) {
  if (!printableWithoutBlanks(address)) return false;
  for (const char* scheme : {"http://", "https://"}) {
    // A host must follow the scheme.
    if (startsWithNoCase(address, scheme)) {
      size_t at = std::string(scheme).size();
      return at < address.size() && address[at] != '/';
    }
  }
  // "whatsapp:" is 9 characters long, so something must follow it.
  return whatsappToo && startsWithNoCase(address, "whatsapp:") && address.size() > 9;
}

bool openServerAddress(World& world, const std::string& address, bool whatsappToo) {
  std::string trimmed = withoutBlanks(address);
  if (!isWebAddress(trimmed, whatsappToo)) {
    // Logs the address as it was received, with its blanks.
    world.log().line("not opened, not a web address: \"" + address + "\"");
    return false;
  }
  world.bridge().openUrl(trimmed);
  return true;
}

namespace {

// The text after `key=` in a query, up to the next '&'.
std::string queryValue(const std::string& address, const std::string& key) {
  size_t q = address.find('?');
  while (q != std::string::npos) {
    size_t at = q + 1;
    // Compares only right after '?' or '&', so looking for `id` in "?appid=1&id=X" passes over
    // `appid` and finds X. The value is returned still percent-encoded.
    if (address.compare(at, key.size() + 1, key + "=") == 0) {
      size_t end = address.find('&', at);
      return address.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1);
    }
    q = address.find('&', at);
  }
  return {};
}

}  // namespace

std::string desktopCounterpart(const std::string& address) {
  if (isWebAddress(address) || startsWithNoCase(address, "mailto:") || startsWithNoCase(address, "tel:"))
    return printableWithoutBlanks(address) ? address : std::string();
  std::string id = queryValue(address, "id");
  if (startsWithNoCase(address, "market://details") && !id.empty())
    return "https://play.google.com/store/apps/details?id=" + id;
  if (startsWithNoCase(address, "myket://") && !id.empty()) return "https://myket.ir/app/" + id;
  if (startsWithNoCase(address, "bazaar://details") && !id.empty()) return "https://cafebazaar.ir/app/" + id;
  // The text goes from one query into another still encoded, so encoding it here would do so
  // twice.
  if (startsWithNoCase(address, "whatsapp://send")) {
    std::string phone = queryValue(address, "phone"), text = queryValue(address, "text");
    std::string page = "https://wa.me/" + phone;
    return text.empty() ? page : page + "?text=" + text;
  }
  return {};
}

std::string desktopCounterpart(const Intent& intent) {
  // An intent that shows or edits an address opens its page; a share has no address.
  if (intent.action == "android.intent.action.VIEW" || intent.action == "android.intent.action.EDIT" ||
      intent.action == "android.intent.action.DIAL")
    return desktopCounterpart(intent.data);
  return {};
}

// Works byte by byte: a space becomes %20, and é, two bytes in UTF-8, becomes %C3%A9.
std::string percentEncoded(const std::string& text, const char* keep) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    // strchr also finds the terminating zero, so without the test a zero byte would count as one
    // of `keep`.
    if (unreserved || (c != 0 && std::strchr(keep, c))) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace mv
