/*
 * Sends the player out of the app through store pages, chat, phone, browser and share intents, and
 * runs the small web fetches that feed those buttons. Store-dependent addresses come from settings
 * picked by the "store" preference, and an empty address passes quietly through as no action. Each
 * fetch is a routine that waits for its reply and then writes a field or a preference, so a button
 * pressed before the reply works with the value already there. LinkFetch and openURLMain meet only
 * in the preferences "linkInsta" and "linkWhatsapp", whose names must agree in both.
 */
#include "parents/store_links.h"

#include <charconv>

#include "platform/outside_links.h"
#include "platform/prefs.h"
#include "platform/reachability.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

// The quoted names are what by-name access goes through, so a renamed member needs its text here
// looked at too, along with calls such as invoke("showAfterTime").
MV_REGISTER(ForceUpdate, c) {
  c.field("VersionName", &ForceUpdate::VersionName)
      .field("urlversion", &ForceUpdate::urlversion)
      .field("textFromWWW", &ForceUpdate::textFromWWW)
      .field("forceupdate", &ForceUpdate::forceupdate)
      .op("butten", &ForceUpdate::butten)
      .op("OpenOtherGame", &ForceUpdate::OpenOtherGame)
      .op("exitApp", &ForceUpdate::exitApp)
      .op("showAfterTime", &ForceUpdate::showAfterTime);
}
MV_REGISTER(myRate, c) {
  c.field("rateAt", &myRate::rateAt)
      .field("myObject", &myRate::myObject)
      .field("internet", &myRate::internet)
      .op("rateNow", &myRate::rateNow)
      .op("rateLater", &myRate::rateLater);
}
MV_REGISTER(openURLMain, c) {
  c.field("myurl", &openURLMain::myurl)
      .field("insta", &openURLMain::insta)
      .field("whatsapp", &openURLMain::whatsapp)
      .op("OpenURL", &openURLMain::OpenURL)
      .op("openFreeGame", &openURLMain::openFreeGame);
}
MV_REGISTER(opensite, c) { c.field("TargetSite", &opensite::TargetSite).op("OpenMySite", &opensite::OpenMySite); }
MV_REGISTER(downloadLink, c) {
  c.field("link", &downloadLink::link).field("textFromWWW", &downloadLink::textFromWWW).op("OpenURL", &downloadLink::OpenURL);
}
MV_REGISTER(social, c) { c.op("call", &social::call).op("openwhatsappnew", &social::openwhatsappnew); }
MV_REGISTER(ShareAndRate, c) {
  c.field("subject", &ShareAndRate::subject)
      .field("body", &ShareAndRate::body)
      .op("OnAndroidTextSharingClick", &ShareAndRate::OnAndroidTextSharingClick)
      .op("RateUs", &ShareAndRate::RateUs);
}
// Nothing is exposed by name, so the cast only keeps the unused parameter from raising a warning.
MV_REGISTER(LinkFetch, c) { (void)c; }

namespace {

// No slash is put between the parts, so each path passed in begins with its own.
std::string siteAddress(World& w, const std::string& path) { return w.settings().get("site_server") + path; }

// A decimal number as the whole text (blanks around it allowed); "2.0.1" is none.
bool readDecimal(const std::string& text, double* value) {
  std::string t = withoutBlanks(text);
  // The parse stops at the first character that cannot belong to the number: "2.0.1" yields 2.0
  // with ".1" left over, and the test of `end` below then refuses it.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *value, std::chars_format::fixed);
  return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

std::string storeSetting(World& w, const char* prefix) {
  int32_t store = storeOfThisBuild(w);
  // Store 2 with "store_page_" reads the setting "store_page_2". A number outside 1 to 3 gives an
  // empty text, which open() ignores.
  if (store < 1 || store > 3) return {};
  return w.settings().get(prefix + std::to_string(store));
}

void logEvent(World& w, const char* name) { w.analytics().logEvent(name, std::string(name) + "_app", 1); }

void open(World& w, const std::string& address) {
  if (!address.empty()) w.bridge().openUrl(address);
}

}  // namespace

int32_t storeOfThisBuild(World& world) { return world.prefs().getInt("store"); }
std::string storePage(World& world) { return storeSetting(world, "store_page_"); }
std::string developerPage(World& world) { return storeSetting(world, "developer_page_"); }

bool openRatingTarget(World& world) {
  std::string id = world.settings().get("package_id");
  switch (storeOfThisBuild(world)) {
    case 1:
      world.bridge().openUrl("market://details?id=" + id);
      return true;
    case 2: {
      // The intent names its package, so it goes to that store's app and not to another app that
      // handles the address.
      Intent edit;
      edit.action = "android.intent.action.EDIT";
      edit.data = "bazaar://details?id=" + id;
      edit.package = "com.farsitel.bazaar";
      world.bridge().startIntent(edit);
      return true;
    }
    case 3:
      world.bridge().openUrl("myket://comment?id=" + id);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- update prompt

ForceUpdate::ForceUpdate() = default;

void ForceUpdate::start() {
  urlversion = siteAddress(world(), "/buyPage/Pay/forceUpdate.php");
  double version = 0;
  std::string text = world().settings().get("app_version");
  if (!readDecimal(text, &version)) {
    logLine("version of app : \"" + text + "\" is not a number; no version check");
    return;
  }
  VersionName = static_cast<float>(version);
  logLine("version of app : " + text);
  // Started last because versionCheck() compares against VersionName. A version that is no number
  // has already returned above, so no request is made for it.
  startRoutine(versionCheck());
}

Routine ForceUpdate::versionCheck() {
  auto r = world().web().get(urlversion);
  co_await r;
  // Without a usable reply the panel stays as the scene has it, shown or hidden.
  if (!r->error.empty()) co_return;
  textFromWWW = r->text();
  double latest = 0;
  if (!readDecimal(textFromWWW, &latest)) co_return;
  // Compared as the version is kept, in single precision, so that "2.0" equals "2.0".
  if (static_cast<float>(latest) > VersionName) {
    invoke("showAfterTime", 2);
  } else if (GameObject* p = forceupdate.get()) {
    p->setActive(false);
  }
}

void ForceUpdate::showAfterTime() {
  // The reference is looked up again here, since the panel may have gone during the delay.
  if (GameObject* p = forceupdate.get()) p->setActive(true);
}
void ForceUpdate::butten() { open(world(), storePage(world())); }
void ForceUpdate::OpenOtherGame() {
  open(world(), developerPage(world()));
  logEvent(world(), "openOtherGame");
}
void ForceUpdate::exitApp() { world().quit(); }

// ---------------------------------------------------------------- rating prompt

void myRate::start() {
  // The count advances on every start, network or not; the prompt waits for the probe's answer.
  int32_t a = prefs().getInt("rating");
  // With rateAt 3, the starts read 0, 1 and 2 and store one more each time; the fourth reads 3 and
  // is due. A due start leaves the count alone, so later starts are due as well until rateNow() or
  // rateLater() changes it.
  bool due = a == rateAt;
  if (!due) {
    prefs().setInt("rating", a + 1);
    logLine("rating " + std::to_string(a + 1));
  }
  startRoutine(probe(due));
}

Routine myRate::probe(bool due) {
  auto r = startReachabilityProbe(world());
  co_await r;
  internet = probeFoundMarker(*r, probeMarker(world()));
  if (due && internet)
    if (GameObject* o = myObject.get()) o->setActive(true);
}

void myRate::rateNow() {
  logLine("clicked");
  // `internet` is false until the probe has answered. A press before that changes nothing, so the
  // prompt stays due.
  if (!internet) return;
  openRatingTarget(world());
  // The count goes on upwards from 1000, so with a smaller rateAt the equality test in start() is
  // not met again.
  prefs().setInt("rating", 1000);
  if (GameObject* o = myObject.get()) o->setActive(false);
}

void myRate::rateLater() {
  if (GameObject* o = myObject.get()) o->setActive(false);
  // Counting begins anew, so rateAt more starts pass before the prompt is due again.
  prefs().setInt("rating", 0);
}

// ---------------------------------------------------------------- links

void openURLMain::OpenURL() {
  // With both flags set, Instagram wins. With neither, the component opens its own myurl.
  if (insta) {
    // This is the reply LinkFetch stored last, perhaps in an earlier run.
    openServerAddress(world(), prefs().getString("linkInsta"));
    logEvent(world(), "open_Insta");
  } else if (whatsapp) {
    openServerAddress(world(), prefs().getString("linkWhatsapp"), true);
    logEvent(world(), "open_whatsapp");
  } else {
    open(world(), myurl);
  }
}

void openURLMain::openFreeGame() {
  world().scenes().loadScene("freegame");
  logEvent(world(), "free_game");
}

void opensite::OpenMySite() { open(world(), TargetSite); }

void downloadLink::start() { startRoutine(fetch()); }

Routine downloadLink::fetch() {
  auto r = world().web().get(link);
  co_await r;
  if (r->error.empty()) textFromWWW = r->text();
}

void downloadLink::OpenURL() { openServerAddress(world(), textFromWWW); }

void social::openwhatsappnew(std::string witch) {
  // The message is encoded so that a space or "&" in it cannot end the text parameter early.
  open(world(), "whatsapp://send?phone=" + world().settings().get("support_whatsapp") + "&text=" + percentEncoded(witch));
}

void social::call() { open(world(), "tel://" + world().settings().get("support_phone")); }

// ---------------------------------------------------------------- sharing

void ShareAndRate::start() {
  std::string page = storePage(world());
  // Without a store page, body keeps the value it was given, while subject is replaced on every
  // start.
  if (!page.empty()) body = page;
  subject = "سلام بیا بازی مولوارن رو باهم بازی کنیم ببینیم کی سکه بیشتری بدست میاره";
}

void ShareAndRate::OnAndroidTextSharingClick() {
  startRoutine(share());
  logEvent(world(), "shareGame");
}

Routine ShareAndRate::share() {
  // The intent is built once the frame has ended, so subject and body are read then and not at the
  // click.
  co_await EndOfFrame{};
  Intent send;
  send.action = "android.intent.action.SEND";
  send.type = "text/plain";
  send.extras["android.intent.extra.SUBJECT"] = subject;
  // The subject is repeated in the text, so an app that drops the subject field still shows the
  // invitation.
  send.extras["android.intent.extra.TEXT"] = subject + " \n😍😍😍 \nاینم لینک بازیه \n \n" + body;
  send.chooser = true;
  send.chooserTitle = "ارسال لینک بازی برای دوستان";
  world().bridge().startIntent(send);
}

void ShareAndRate::RateUs() { open(world(), "market://details?id=" + world().settings().get("package_id")); }

// ---------------------------------------------------------------- link fetch

void LinkFetch::start() {
  startRoutine(fetch("/buyPage/Pay/LinkInsta.php", "linkInsta"));
  startRoutine(fetch("/buyPage/Pay/LinkWhatsapp.php", "linkWhatsapp"));
}

// Both texts are taken by value: the routine outlives the call in start(), and references to that
// call's temporaries would dangle once it resumes.
Routine LinkFetch::fetch(std::string path, std::string key) {
  auto r = world().web().get(siteAddress(world(), path));
  co_await r;
  // A failed request leaves the link stored earlier in place, so the social buttons keep working
  // with it.
  if (r->error.empty()) prefs().setString(key, r->text());
}

}  // namespace mv
