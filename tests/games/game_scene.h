// Plays an installed game scene headless through a whole App (real preference store, the built
// assets), with a finger that presses, carries and lets go of the scene's objects.
#pragma once
#include <string>

#include "lessons/lesson_harness.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/world.h"

namespace mv::testing {

class GameScene : public LessonTest {
 protected:
  // The object at a path of names from a root ("level1/pot red"), active or not.
  GameObject& at(const std::string& path) {
    GameObject* o = nullptr;
    size_t from = 0;
    while (from <= path.size()) {
      size_t slash = path.find('/', from);
      std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      o = o ? o->child(part) : world().findAny(part);
      if (!o) break;
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    EXPECT_NE(o, nullptr) << path;
    static GameObject* none = nullptr;
    if (!o) {
      if (!none) none = world().createObject("none");
      return *none;
    }
    return *o;
  }
  Vec2 screenOf(Vec3 p) {
    Vec3 s = world().mainCamera()->worldToScreen(p);
    return {s.x, s.y};
  }
  // Presses on `from`, carries it to the world point `to` in `steps` frames and lets go.
  void drag(GameObject& from, Vec3 to, int steps = 20) {
    Vec2 a = screenOf(from.position()), b = screenOf(to);
    Input& in = world().input();
    in.setPointer(a, true);
    app_->runFrame();
    for (int i = 1; i <= steps; ++i) {
      in.setPointer({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps}, true);
      app_->runFrame();
    }
    in.setPointerHeld(false);
    app_->runFrame();
  }
  void drag(GameObject& from, GameObject& to, int steps = 20) { drag(from, to.position(), steps); }
  // Runs until `done` holds; fails after `seconds` of game time.
  template <class F>
  bool waitFor(F&& done, double seconds) {
    const double end = world().time() + seconds;
    while (!done()) {
      if (world().time() > end) return false;
      app_->runFrame();
    }
    return true;
  }
  void wait(double seconds) {
    const double end = world().time() + seconds - 1e-9;
    while (world().time() < end) app_->runFrame();
  }
  bool colliderOn(GameObject& o) {
    auto* c = o.getComponent<BoxCollider2D>();
    return c && c->isActiveAndEnabled();
  }
};

}  // namespace mv::testing
