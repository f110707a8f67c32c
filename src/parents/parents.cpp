/*
 * Runs the parents' area: setting and checking a password, a question for those who forgot it,
 * news, and a timer that closes the app. The stored password decides which panel refresh shows, an
 * empty one counting as none. setpass stores a digest, checkPass compares an entry with it, and
 * newPass deletes it so that another can be chosen; a right answer in forget ends in newPass too.
 */
#include "parents/parents.h"

#include <charconv>
#include <cmath>

#include "platform/password.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(parents, c) {
  c.field("setpassword", &parents::setpassword)
      .field("getpassword", &parents::getpassword)
      .field("boxforget", &parents::boxforget)
      .field("AlarmText", &parents::AlarmText)
      .field("AlarmForget", &parents::AlarmForget)
      .field("btnSetPass", &parents::btnSetPass)
      .field("pass", &parents::pass)
      .field("confirmPass", &parents::confirmPass)
      .field("getNewPass", &parents::getNewPass)
      .field("numForget", &parents::numForget)
      .field("news", &parents::news)
      .field("username", &parents::username)
      .field("marahel", &parents::marahel)
      .field("seted", &parents::seted)
      .field("avatars", &parents::avatars)
      .field("timeToclose", &parents::timeToclose)
      .field("av", &parents::av)
      .field("time", &parents::time)
      .field("AlarmSet", &parents::AlarmSet)
      .field("forgetQuestion", &parents::forgetQuestion)
      .op("setpass", &parents::setpass)
      .op("checkPass", &parents::checkPass)
      .op("newPass", &parents::newPass)
      .op("SetNewPass", &parents::SetNewPass)
      .op("forget", &parents::forget)
      .op("CloseAppButton", &parents::CloseAppButton)
      .op("closeApp", &parents::closeApp);
}

const char* const parents::kNewPasswordHeading = "ﺪﯿﯾﺎﻤﻧ ﺩﺭﺍﻭ ﺍﺭ ﺩﻮﺧ ﺪﯾﺪﺟ ﺭﻮﺒﻋ ﻪﻤﻠﮐ";

namespace {

constexpr const char* kPasswordKey = "password";
constexpr size_t kPasswordLength = 4;

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

size_t codePoints(const std::string& s) {
  size_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so four Persian
  // digits, eight bytes long, count as 4.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string typed(const Ref<InputField>& f) { return f.get() ? f.get()->text : std::string(); }

void show(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}

std::string toPersianDigits(const std::string& s) {
  static const char* const digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
  std::string out;
  // Bytes other than 0 to 9 are copied one by one in order, which keeps multi-byte characters
  // whole.
  for (char c : s) out += (c >= '0' && c <= '9') ? digits[c - '0'] : std::string(1, c);
  return out;
}

}  // namespace

std::string parents::questionFor(const std::string& answer) {
  std::string a = trimmed(answer);
  if (a.size() == 1 && a[0] >= '0' && a[0] <= '9') {
    // A difference past ten, which a child of three or four cannot yet work out in the head.
    int n = a[0] - '0';
    // An answer of 7 gives 18 - 11 = ?, written in Persian digits.
    return toPersianDigits(std::to_string(n + 11) + " - 11 = ?");
  }
  return a;
}

void parents::start() { refresh(); }

void parents::onEnable() { refresh(); }

void parents::refresh() {
  bool noPassword = prefs().getString(kPasswordKey).empty();
  show(setpassword, noPassword);
  show(getpassword, !noPassword);
  startRoutine(newsFetch());
  if (Text* t = username.get()) t->text = prefs().getString("username");
  // Written in Persian digits, as every other number of the area is.
  if (Text* t = marahel.get()) t->text = toPersianDigits(std::to_string(prefs().getInt("levels")));
  clearFields();
  av = prefs().getInt("avatar");
  // The index comes from the preferences, so it is checked against the list before use. Only the
  // chosen picture is switched on; the others are left as they are.
  if (av >= 0 && static_cast<size_t>(av) < avatars.size()) show(avatars[static_cast<size_t>(av)], true);
  if (Text* q = forgetQuestion.get()) q->text = questionFor(world().settings().get("forget_answer"));
}

void parents::update() {
  // seted lets this happen once: after the fourth character the box is no longer watched, and
  // emptying it does not hide the button again.
  if (seted || codePoints(typed(pass)) != kPasswordLength) return;
  show(btnSetPass, true);
  seted = true;
}

// timeToclose is left out, so the minutes typed there stay through a refresh or a password
// attempt.
void parents::clearFields() {
  for (const Ref<InputField>* f : {&pass, &confirmPass, &numForget})
    if (InputField* field = f->get()) field->setText("");
}

void parents::setpass() {
  std::string chosen = trimmed(typed(pass));
  // A password of another length could not be typed back into the 4-character box.
  if (codePoints(chosen) != kPasswordLength) {
    logLine("password not set: it needs 4 characters");
    show(AlarmSet, true);
    clearFields();
    return;
  }
  std::string digest = passwordDigest(chosen);
  // An empty digest means failure. It must not be stored, since refresh reads an empty value as no
  // password; the old value stays.
  if (digest.empty()) {
    logLine("password not set: no digest could be made");
    return;
  }
  prefs().setString(kPasswordKey, digest);
  show(AlarmSet, false);
  show(setpassword, false);
  clearFields();
}

void parents::checkPass() {
  std::string entered = typed(confirmPass);
  std::string stored = prefs().getString(kPasswordKey);
  // With nothing stored neither branch below applies, so the entry is refused.
  bool match = false;
  if (isPasswordDigest(stored)) {
    match = passwordMatches(stored, entered);
  } else if (!stored.empty() && entered == trimmed(stored)) {
    // A password an earlier version kept as it was typed: accepted once, then kept as a digest.
    match = true;
    std::string digest = passwordDigest(entered);
    // If no digest could be made, the stored text stays as it is; the entry still counts, and the
    // next right one tries the conversion again.
    if (!digest.empty()) prefs().setString(kPasswordKey, digest);
  }
  // One call both raises the alarm and clears it, so a right entry also hides what an earlier
  // wrong one left showing.
  show(AlarmText, !match);
  if (match) show(getpassword, false);
  clearFields();
}

void parents::newPass() {
  show(setpassword, true);
  // From here until setpass succeeds no password is stored, and a refresh in between shows the
  // setpassword panel.
  prefs().deleteKey(kPasswordKey);
  if (Text* t = getNewPass.get()) t->text = kNewPasswordHeading;
  clearFields();
}

void parents::SetNewPass() { newPass(); }

void parents::forget() {
  // The answers are compared as text, not as numbers: blanks around them do not matter, but 07
  // does not match 7.
  if (trimmed(typed(numForget)) == trimmed(world().settings().get("forget_answer"))) {
    show(AlarmText, false);
    show(AlarmForget, false);
    SetNewPass();
    show(boxforget, false);
  } else {
    show(AlarmForget, true);
  }
  clearFields();
}

Routine parents::newsFetch() {
  auto request = world().web().get(world().settings().get("site_server") + "/buyPage/Pay/news.php");
  co_await request;
  // A failed request empties the news text instead of leaving the former one.
  if (Text* t = news.get()) t->text = request->error.empty() ? request->text() : std::string();
}

void parents::CloseAppButton() {
  std::string text = trimmed(typed(timeToclose));
  double minutes = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), minutes);
  // The whole text must be one number, so "5 min" is refused. from_chars also reads inf and nan,
  // which is why the value must be finite as well.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(minutes)) {
    logLine("no close timer: \"" + text + "\" is not a number of minutes");
    return;
  }
  // Minutes become seconds, fractions allowed: 1.5 gives 90.
  time = static_cast<float>(minutes * 60);
  startRoutine(closeTimer(time));
}

// The routine keeps its own copy of the seconds, so a later change to the time field does not move
// a countdown already running.
Routine parents::closeTimer(float seconds) {
  co_await WaitSeconds{seconds};
  closeApp();
}

void parents::closeApp() {
  logLine("closeAp");
  world().quit();
}

}  // namespace mv
