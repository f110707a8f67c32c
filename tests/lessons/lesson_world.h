// A bare world for lesson unit tests: a preference store in memory and a main camera at the
// usual place (orthographic size 5 on a 1920 x 1080 screen: 108 pixels a unit).
#pragma once
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/world.h"

namespace mv::testing {

class LessonWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    w.setPrefs(&prefs);
    w.input().setScreenSize({1920, 1080});
    GameObject* cam = w.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->setPosition({0, 0, -10});
    camera = cam->addComponent<Camera>();
    camera->orthographicSize = 5;
  }
  World w;
  MemoryPrefStore prefs;
  Camera* camera = nullptr;
};

}  // namespace mv::testing
