// Plays the installed lesson scenes headless through a whole App, with a recording audio output,
// for the lesson behaviours the scenario language cannot observe (how often a clip started).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/world.h"

namespace mv::testing {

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

  std::filesystem::path dir_;
  HeadlessAudioOut out_;
  std::unique_ptr<App> app_;
};

}  // namespace mv::testing
