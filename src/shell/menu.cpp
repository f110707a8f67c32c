/*
 * Fills the main menu's buttons, counters and background, and runs the page carousel. Two ways
 * lead to a page: a released drag, which update turns into a page number through pageFor, and a
 * direct call with a number, which first glides the scroll view in smoothScroll. Both end in
 * stepTowards, which moves the bar of `scrollbar`, and raiseButton, which shows the page and calls
 * PlayStopSound. That last step reaches the shared mainMenuManager to change the background; with
 * none registered, the background stays. The flags buttonDown and isScrolling decide when update
 * may start a snap.
 */
#include "shell/menu.h"

#include <cmath>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/outside_links.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

// start() refers to openInstagram and openSettingBox by these op strings, so a rename here has to
// be made there as well.
MV_REGISTER(mainMenuManager, c) {
  c.field("uibuttons", &mainMenuManager::uibuttons)
      .field("setingBox", &mainMenuManager::setingBox)
      .field("m_setting_text", &mainMenuManager::m_setting_text)
      .field("background", &mainMenuManager::background)
      .field("backs", &mainMenuManager::backs)
      .op("openSettingBox", &mainMenuManager::openSettingBox)
      .op("setting", &mainMenuManager::setting)
      .op("chnageBack", &mainMenuManager::chnageBack)
      .op("openInstagram", &mainMenuManager::openInstagram);
}

MV_REGISTER(scrollMenu, c) {
  c.field("scrollbar", &scrollMenu::scrollbar)
      .field("scrol", &scrollMenu::scrol)
      .field("values", &scrollMenu::values)
      .field("buttons", &scrollMenu::buttons)
      .field("truePos", &scrollMenu::truePos)
      .field("targetPos", &scrollMenu::targetPos)
      .field("icons", &scrollMenu::icons)
      .field("m_icon", &scrollMenu::m_icon)
      .field("scrollviews", &scrollMenu::scrollviews)
      .field("audioSource", &scrollMenu::audioSource)
      .field("loopSoundClip", &scrollMenu::loopSoundClip)
      .field("stopSoundClip", &scrollMenu::stopSoundClip)
      .field("clickSounds", &scrollMenu::clickSounds)
      .field("scroll", &scrollMenu::scroll)
      .field("buttonDown", &scrollMenu::buttonDown)
      .field("isScrolling", &scrollMenu::isScrolling)
      .field("lerpTime", &scrollMenu::lerpTime)
      .op("changeBtnPos", &scrollMenu::changeBtnPos)
      .op("moveScrollView", &scrollMenu::moveScrollView)
      .op("showScrollViews", &scrollMenu::showScrollViews)
      .op("scrolling", &scrollMenu::scrolling)
      .op("GoToGame", &scrollMenu::GoToGame)
      .op("PlayLoopSound", &scrollMenu::PlayLoopSound)
      .op("PlayStopSound", &scrollMenu::PlayStopSound);
}

namespace {
// Null stands for an index outside the list as well as for an empty slot, so callers need one test
// and a list may be shorter than expected.
template <class T>
T* item(const std::vector<Ref<T>>& v, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)].get() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- menu buttons and panel

void mainMenuManager::awake() {
  // The first menu manager of the scene is the one the carousel talks to.
  if (!world().shared<mainMenuManager>()) world().setShared(this);
}

// Adds to whatever actions a button already carries; a slot without a button is skipped.
void mainMenuManager::start() {
  auto wire = [&](int32_t i, const char* op) {
    Button* b = item(uibuttons, i);
    if (!b) return;
    UiAction a;
    a.target = Ref<GameObject>(&gameObject());
    a.className = kClassName;
    a.op = op;
    b->onClick.push_back(std::move(a));
  };
  wire(1, "openInstagram");
  wire(4, "openInstagram");
  wire(3, "openSettingBox");
}

// Reads the link at the press, so one that is stored after the menu started works without wiring
// the buttons again.
void mainMenuManager::openInstagram() {
  std::string address = prefs().getString("linkInsta");
  // Until the site server has sent a link there is nothing to open.
  if (address.empty()) {
    logLine("no Instagram address yet");
    return;
  }
  // The address came from the site server: only a web address is opened.
  openServerAddress(world(), address);
}

void mainMenuManager::openSettingBox() {
  // The counters are filled before the box appears, so it opens with current numbers.
  setting();
  if (GameObject* box = setingBox.get()) box->setActive(true);
}

void mainMenuManager::setting() {
  auto put = [&](int32_t i, const char* key) {
    if (Text* t = item(m_setting_text, i)) t->text = std::to_string(prefs().getInt(key));
  };
  put(2, "GameCounter");
  put(3, "coins");
  put(5, "asset_Downloaded");
  put(6, "seen_video");
}

void mainMenuManager::chnageBack(int32_t w) {
  Image* img = background.get();
  // PlayStopSound passes the page number here; a page without a sprite name keeps the previous
  // background.
  if (!img || w < 0 || static_cast<size_t>(w) >= backs.size()) return;
  img->sprite = backs[static_cast<size_t>(w)];
}

// ---------------------------------------------------------------- carousel

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
  // The floor keeps the division below finite when the smooth time is zero or negative.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Never past the target.
  if ((target - current > 0) == (out > target)) {
    out = target;
    // `out` equals the target by now, so the velocity drops to 0 and the next call starts from
    // rest; the test avoids dividing by a zero deltaTime.
    velocity = deltaTime > 0 ? (out - target) / deltaTime : 0;
  }
  return out;
}

int scrollMenu::pageFor(float v) {
  // Single precision on purpose: the bar holds a float, and 0.62f read against 0.62 in double
  // would fall into page 5 instead of between the rows.
  if (v < 0.05f) return 0;
  if (0.05f < v && v < 0.197f) return 1;
  if (0.197f < v && v < 0.36f) return 2;
  if (0.36f < v && v < 0.4821f) return 3;
  // Overlaps the range above between 0.4789 and 0.4821, where the order of the tests decides: 0.48
  // gives page 3, 0.4821 gives page 4.
  if (0.4789f < v && v < 0.62f) return 4;
  if (0.62f < v && v < 0.7666f) return 5;
  if (0.7666f <= v && v < 0.9041f) return 6;
  // The upper bound lies beyond 1 so that a bar at its very end still gives page 7.
  if (0.9041f <= v && v < 1.2f) return 7;
  return -1;
}

Scrollbar* scrollMenu::bar() const {
  GameObject* o = scrollbar.get();
  return o ? o->getComponent<Scrollbar>() : nullptr;
}

// smoothScroll drives this bar, while update reads and stepTowards moves the one from bar().
Scrollbar* scrollMenu::viewBar() const {
  ScrollRect* r = scrol.get();
  return r ? r->horizontalScrollbar.get() : nullptr;
}

void scrollMenu::start() {
  int32_t page = prefs().hasKey("scrollPos") ? prefs().getInt("scrollPos") : kFirstStartPage;
  // The page is shown at once and the bars follow; raiseButton shows it again when the movement
  // ends.
  showScrollViews(page);
  moveScrollView(page);
}

void scrollMenu::update() {
  // While the pointer is down nothing snaps. The frame of the release falls through to the
  // isScrolling test, and later frames keep testing it, so a scroll reported after the release
  // still snaps.
  if (input().pointerDown()) buttonDown = true;
  if (input().pointerUp()) {
    buttonDown = false;
  } else if (buttonDown) {
    return;
  }
  if (!isScrolling) return;
  // Holds update back until the next release, so an isScrolling raised while the routines move the
  // bar does not start another snap.
  buttonDown = true;
  isScrolling = false;
  Scrollbar* b = bar();
  if (!b) return;
  scroll = b->value;
  int page = pageFor(scroll);
  // A value between the ranges (-1) leaves the bar, the buttons and the saved page as they are.
  if (page < 0 || static_cast<size_t>(page) >= values.size()) return;
  startRoutine(stepTowards(values[static_cast<size_t>(page)]));
  startRoutine(raiseButton(page));
  prefs().setInt("scrollPos", page);
}

void scrollMenu::changeBtnPos(int32_t a) {
  buttonDown = true;
  startRoutine(smoothScroll(a));
  // Saved before the glide ends, so leaving the scene midway still reopens on this page.
  // moveScrollView does the same move without saving.
  prefs().setInt("scrollPos", a);
}

void scrollMenu::moveScrollView(int32_t a) {
  buttonDown = true;
  startRoutine(smoothScroll(a));
}

void scrollMenu::showScrollViews(int32_t w) {
  // An index that matches no page hides them all.
  for (size_t i = 0; i < scrollviews.size(); ++i)
    if (GameObject* g = scrollviews[i].get()) g->setActive(static_cast<int32_t>(i) == w);
}

void scrollMenu::scrolling() { isScrolling = true; }

void scrollMenu::GoToGame(std::string scene) {
  if (AudioSource* a = audioSource.get(); a && !clickSounds.empty()) {
    a->clip = clickSounds;
    a->loop = false;
    a->play();
  }
  // This is the count that setting() puts in the panel's slot 2.
  prefs().setInt("GameCounter", prefs().getInt("GameCounter") + 1);
  world().scenes().loadScene(scene);
}

void scrollMenu::PlayLoopSound() {
  AudioSource* a = audioSource.get();
  // smoothScroll calls this once per frame; without the isPlaying test the clip would restart each
  // time.
  if (!a || loopSoundClip.empty() || a->isPlaying()) return;
  a->clip = loopSoundClip;
  a->loop = true;
  a->play();
}

void scrollMenu::PlayStopSound(int32_t a) {
  if (AudioSource* s = audioSource.get(); s && !stopSoundClip.empty()) {
    // Replaces the looping clip, which ends the sound smoothScroll started.
    s->clip = stopSoundClip;
    s->loop = false;
    s->play();
  }
  if (mainMenuManager* m = world().shared<mainMenuManager>()) m->chnageBack(a);
}

Routine scrollMenu::smoothScroll(int32_t w) {
  // A page the carousel does not have (a "scrollPos" from a larger menu) moves nothing.
  if (w < 0 || static_cast<size_t>(w) >= values.size()) co_return;
  const float t = clamp01(values[static_cast<size_t>(w)]);  // a bar never goes past 0 or 1
  float velocity = 0;
  while (true) {
    // Looked up again after each wait, because the bar may have gone with its scene in the
    // meantime.
    Scrollbar* b = viewBar();
    if (!b) co_return;
    // The damped approach slows down near its target, so the last 0.01 is closed in one jump
    // below.
    if (std::fabs(b->value - t) <= 0.01f) break;
    PlayLoopSound();
    b->setValue(smoothDamp(b->value, t, velocity, 0.5f, deltaTime()));
    co_await NextFrame{};
  }
  if (Scrollbar* b = viewBar()) b->setValue(t);
  // Drops a scroll reported during the glide, which would otherwise count as a drag at the next
  // release.
  isScrolling = false;
  startRoutine(stepTowards(t));
  startRoutine(raiseButton(w));
}

Routine scrollMenu::stepTowards(float b) {
  // A bar holds 0 to 1; a target outside would never be reached.
  b = clamp01(b);
  // Steps may pass the target by less than 0.005, which the second loop and the final set correct.
  // From 0.512 to 0.5: 0.507, 0.502, 0.497, then up to 0.502, then exactly 0.5.
  while (Scrollbar* s = bar()) {
    if (!(s->value > b)) break;
    s->setValue(s->value - 0.005f);
    co_await WaitSeconds{0.001};
  }
  while (Scrollbar* s = bar()) {
    if (!(s->value < b)) break;
    s->setValue(s->value + 0.005f);
    co_await WaitSeconds{0.001};
  }
  if (Scrollbar* s = bar()) s->setValue(b);
}

Routine scrollMenu::raiseButton(int32_t a) {
  // Puts the other buttons back to rest first; one without a rest position stays where it is.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (static_cast<int32_t>(i) == a || i >= truePos.size()) continue;
    if (GameObject* o = buttons[i].get()) o->setPosition(truePos[i]);
  }
  co_await WaitSeconds{0.15};
  GameObject* btn = item(buttons, a);
  const bool hasTarget = a >= 0 && static_cast<size_t>(a) < targetPos.size();
  if (btn && hasTarget) {
    const Vec3 target = targetPos[static_cast<size_t>(a)];
    while (true) {
      btn = item(buttons, a);
      if (!btn) co_return;
      Vec3 p = btn->position();
      // The slide runs downwards in y and just inside this band; a button outside it goes straight
      // to the target below.
      if (!(p.y > target.y && p.y < -89.5f)) break;
      // Covers a share of the remaining distance: with lerpTime 3 and a 0.02 s frame, 6 percent
      // per step.
      Vec3 next = lerp(p, target, lerpTime * deltaTime());
      // The approach slows as it nears the target; once a step no longer moves the button it
      // is there, and waiting longer would hold back the page forever.
      if (next == p) break;
      btn->setPosition(next);
      co_await WaitSeconds{0.001};
    }
    if ((btn = item(buttons, a))) btn->setPosition(target);
  }
  if (Image* icon = m_icon.get(); icon && a >= 0 && static_cast<size_t>(a) < icons.size())
    icon->sprite = icons[static_cast<size_t>(a)];
  // Comes after the slide, so the page changes once its button has settled.
  showScrollViews(a);
  PlayStopSound(a);
}

}  // namespace mv
