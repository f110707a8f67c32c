// Plays the installed lesson scenes headless through a whole App, with a recording audio output,
// for the lesson behaviours the scenario language cannot observe (how often a clip started).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace mv::testing {

// A collider's extent in world units with its object's centre at `at` (boxes, polygons and
// circles unturned, as the lessons place them), for checks that pieces and targets stand clear
// of one another.
struct Extent {
  float x0, y0, x1, y1;
  bool overlaps(const Extent& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};
inline Extent extentAt(const Collider2D& c, Vec3 at) {
  const Vec3 s = c.gameObject().lossyScale();
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (auto* box = dynamic_cast<const BoxCollider2D*>(&c)) {
    x0 = -box->size.x / 2, x1 = box->size.x / 2, y0 = -box->size.y / 2, y1 = box->size.y / 2;
  } else if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&c)) {
    x0 = y0 = 1e9f, x1 = y1 = -1e9f;
    for (Vec2 p : poly->points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  } else if (auto* circle = dynamic_cast<const CircleCollider2D*>(&c)) {
    x0 = y0 = -circle->radius, x1 = y1 = circle->radius;
  }
  const float sx = std::fabs(s.x), sy = std::fabs(s.y);
  const float cx = at.x + c.offset.x * s.x, cy = at.y + c.offset.y * s.y;
  return {cx + x0 * sx, cy + y0 * sy, cx + x1 * sx, cy + y1 * sy};
}

// Whether `o` is `group` or lies under it.
inline bool within(const GameObject& o, const GameObject* group) {
  for (const GameObject* x = &o; x; x = x->parent())
    if (x == group) return true;
  return false;
}

class LessonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("mv-lessons-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "scenes");
    // "menu" is where lesson 2 goes with freeGame set; the app has no such scene installed.
    std::ofstream(dir_ / "scenes" / "menu.json") << R"({"objects": [{"name": "free menu"}]})";
    AppOptions o;
    o.dataDir = dir_ / "data";
    o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
    o.extraSceneDirs = {dir_ / "scenes"};
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    app_->setAudioOut(&out_);
  }
  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }

  World& world() { return app_->world(); }
  void load(const std::string& scene) { ASSERT_EQ(app_->loadDirect(scene), ""); }
  // Runs frames until the active scene has run `seconds` (its time is 0 in its first frame).
  void until(double seconds) {
    app_->runFrame();
    while (world().sceneTime() < seconds - 1e-6) app_->runFrame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) app_->runFrame();
  }
  // A finger down on the object's centre for one frame, then up for one frame.
  void tap(const std::string& name) {
    GameObject* o = world().findAny(name);
    ASSERT_NE(o, nullptr) << name;
    Vec3 s = world().mainCamera()->worldToScreen(o->position());
    world().input().setPointer({s.x, s.y}, true);
    app_->runFrame();
    world().input().setPointerHeld(false);
    app_->runFrame();
  }
  template <class T>
  T* component() {
    T* c = world().findComponent<T>();
    EXPECT_NE(c, nullptr);
    return c;
  }
  // How many times the source was started from its beginning.
  int starts(const AudioSource* s) const {
    int n = 0;
    for (auto& c : out_.calls())
      if (c.kind == "play" && c.source == s->sourceId()) ++n;
    return n;
  }
  bool logged(const std::string& text) { return world().log().contains(text); }
  GameObject& obj(const char* name) {
    GameObject* o = world().findAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  double now() { return world().sceneTime(); }
  // The components of class T under `group`, in scene order.
  template <class T>
  std::vector<T*> under(const GameObject* group) {
    std::vector<T*> out;
    for (T* c : world().findComponents<T>())
      if (within(c->gameObject(), group)) out.push_back(c);
    return out;
  }

  std::filesystem::path dir_;
  HeadlessAudioOut out_;
  std::unique_ptr<App> app_;
};

}  // namespace mv::testing
