/*
 * Small behaviours attached to scene objects: a two-press exit on the back key, a music object
 * kept across scene loads, camera letterboxing, a sprite button and a toast hider. They share no
 * state with each other. The button reaches other components by operation name through
 * sendMessage, so the names registered below must match the messages set on buttons.
 */
#include "shell/appwide.h"

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(ClickAgainForExit, c) {
  c.field("quitobject", &ClickAgainForExit::quitobject).op("Quit", &ClickAgainForExit::Quit);
}
MV_REGISTER(DontDestroy, c) { (void)c; }
MV_REGISTER(DifferentAspectRatio, c) { (void)c; }
MV_REGISTER(UIButton, c) {
  c.field("targetObject", &UIButton::targetObject)
      .field("targetMessage", &UIButton::targetMessage)
      .field("highlightColor", &UIButton::highlightColor);
}
MV_REGISTER(deactiveme, c) { c.field("toast", &deactiveme::toast).op("hide", &deactiveme::hide); }

// ---------------------------------------------------------------- back key

void ClickAgainForExit::update() {
  if (!input().backKeyDown()) return;
  if (GameObject* q = quitobject.get()) q->setActive(true);
  startRoutine(quitWindow());
}

Routine ClickAgainForExit::quitWindow() {
  // Skips the frame of the opening press, which would otherwise count as the second one.
  co_await NextFrame{};
  float counter = 0;
  while (counter < kWindowSeconds) {
    counter += deltaTime();
    if (input().backKeyDown()) {
      logLine("Back Button pressed for the second time. EXITING.....");
      Quit();
    }
    co_await NextFrame{};
  }
  logLine("Timer finished...Back Button was NOT pressed for the second time within: '" + std::string("3") + "' seconds");
  if (GameObject* q = quitobject.get()) q->setActive(false);
}

void ClickAgainForExit::Quit() { world().quit(); }

// ---------------------------------------------------------------- music object

void DontDestroy::awake() {
  GameObject& self = gameObject();
  // The search covers active objects only and includes this one when it carries the tag, so a
  // count of two means another was already there and the newcomer goes.
  if (world().findAllWithTag("music").size() > 1) {
    world().destroy(&self);
    return;
  }
  // Only a root object can outlive a load.
  if (self.parent()) self.setParent(nullptr, true);
  self.setSurvivesLoads(true);
}

// ---------------------------------------------------------------- letterbox

Rect DifferentAspectRatio::letterbox(Vec2 screen) {
  if (screen.x <= 0 || screen.y <= 0) return {0, 0, 1, 1};
  // Ratio of the screen's aspect to 16:9. A 1024x768 screen gives 1.3333 / 1.7777778 = 0.75, hence
  // a full-width rect of height 0.75 starting at y 0.125. Wider screens keep the full rect.
  float a = (screen.x / screen.y) / 1.7777778f;
  if (a >= 1) return {0, 0, 1, 1};
  return {0, (1 - a) / 2, 1, a};
}

void DifferentAspectRatio::start() {
  Camera* cam = getComponent<Camera>();
  if (!cam) return;
  Vec2 screen = input().screenSize();
  if (screen.x <= 0 || screen.y <= 0) return;
  float a = (screen.x / screen.y) / 1.7777778f;
  if (a < 1) cam->rect = letterbox(screen);
}

// ---------------------------------------------------------------- sprite button

int sendMessage(GameObject& target, const std::string& op) {
  int taken = 0;
  // Handles, not raw pointers, because an operation may destroy components later in the list;
  // those then read null and are skipped.
  std::vector<Ref<Component>> comps;
  for (auto& c : target.components()) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.get();
    if (!c || !c->hasOp(op)) continue;
    auto err = c->call(op);
    // A failed call is logged and left out of the count, and the remaining components still get
    // the message.
    if (!err.empty())
      target.world().log().line("error: message " + op + " to \"" + target.name() + "\": " + err);
    else
      ++taken;
  }
  return taken;
}

void UIButton::onPointerEnter() {
  if (auto* r = getComponent<SpriteRenderer>()) r->color = highlightColor;
}

void UIButton::onPointerExit() {
  if (auto* r = getComponent<SpriteRenderer>()) r->color = {1, 1, 1, 1};
}

void UIButton::onPointerDown() { gameObject().setLocalScale({0.4f, 0.4f, 1}); }

void UIButton::onPointerUp() {
  // Sets a fixed scale, not the one held before the press.
  gameObject().setLocalScale({0.3f, 0.3f, 1});
  if (GameObject* t = targetObject.get()) sendMessage(*t, targetMessage);
}

void deactiveme::hide() {
  if (GameObject* t = toast.get()) t->setActive(false);
}

}  // namespace mv
