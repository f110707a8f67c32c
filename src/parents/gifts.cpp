/*
 * Asks the content server for four replies at scene start: a flag that shows or hides the gift
 * box, a link kept for openLinkGift, and two captions. The requests run as separate routines, so
 * no step may count on another's reply having come.
 */
#include "parents/gifts.h"

#include <charconv>

#include "platform/outside_links.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(GiftController, c) {
  c.field("Gift", &GiftController::Gift)
      .field("GiftText", &GiftController::GiftText)
      .field("giftBtnText", &GiftController::giftBtnText)
      .field("textFromWWW", &GiftController::textFromWWW)
      .field("webText", &GiftController::webText)
      .field("LinkFromWWW", &GiftController::LinkFromWWW)
      .field("domyjob", &GiftController::domyjob)
      .op("openLinkGift", &GiftController::openLinkGift);
}

namespace {

std::string contentAddress(World& w, const std::string& path) { return w.settings().get("content_server") + path; }

// The whole reply read as a decimal integer, blanks around it allowed.
bool readInteger(const std::string& reply, long long* value) {
  // from_chars stops at the first character that cannot belong to the number, so the end check
  // below is what refuses a reply such as 1x.
  std::string t = withoutBlanks(reply);
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), *value);
  return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

}  // namespace

void GiftController::start() {
  if (!prefs().hasKey("Issayhello")) prefs().setInt("Issayhello", 0);
  domyjob = prefs().getInt("Issayhello");
  if (domyjob != 0) return;
  startRoutine(flag());
  startRoutine(link());
  startRoutine(text("/service/GiftText.php", GiftText));
  startRoutine(text("/service/GiftBtnText.php", giftBtnText));
}

// A failed request or a reply that is no integer leaves the box as it was; 1 shows it, and another
// number, such as 0 or 2, hides it.
Routine GiftController::flag() {
  auto r = world().web().get(contentAddress(world(), "/service/Gift.php"));
  co_await r;
  if (!r->error.empty()) co_return;
  textFromWWW = r->text();
  long long on = 0;
  if (!readInteger(textFromWWW, &on)) co_return;
  GameObject* box = Gift.get();
  if (on == 1) {
    logLine("you have gifttttt !!!!!  :)))");
    if (box) box->setActive(true);
  } else {
    if (box) box->setActive(false);
    logLine("you dont have gift :((((");
  }
}

Routine GiftController::link() {
  auto r = world().web().get(contentAddress(world(), "/service/GiftLink.php"));
  co_await r;
  if (!r->error.empty()) co_return;
  LinkFromWWW = r->text();
  logLine("your gift link is" + LinkFromWWW);
}

// The parameters are taken by value because the routine outlives the call: a reference to the
// caller's temporary path would dangle after the wait. Both caption routines write webText, which
// keeps whichever reply came last.
Routine GiftController::text(std::string path, Ref<Text> into) {
  auto r = world().web().get(contentAddress(world(), path));
  co_await r;
  // Whatever came, a failure's empty text included.
  webText = r->error.empty() ? r->text() : std::string();
  if (Text* t = into.get()) t->text = webText;
}

void GiftController::openLinkGift() { openServerAddress(world(), LinkFromWWW); }

}  // namespace mv
