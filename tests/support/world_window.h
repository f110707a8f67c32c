// A small silent window over a world, for tests that look at the pixels the window draws: the
// project's assets, no sound, no vsync, and a black main camera at the origin.
#pragma once
#include <memory>
#include <string>

#include "platform/camera.h"
#include "platform/sdl/window.h"
#include "platform/world.h"

namespace mv::test {

// Opens `window` over `world` at a game screen of w x h; empty, or why it did not open.
inline std::string openQuietWindow(World& world, std::unique_ptr<GameWindow>& window, int w, int h) {
  world.assets().setRoot(MOLVAREN_SOURCE_DIR "/assets");
  window = std::make_unique<GameWindow>(world);
  WindowOptions o;
  o.screen = {static_cast<float>(w), static_cast<float>(h)};
  o.sound = false;
  o.vsync = false;
  return window->open(o);
}

// The world's render step draws into the window and shows it, every frame.
inline void drawEveryFrame(World& world, GameWindow& window) {
  world.setRenderHook([&window] {
    window.render();
    window.present();
  });
}

// The world's render step draws into the window and shows it only when the picture changed,
// counting the frames it showed in `drawn`.
inline void drawWhenChanged(World& world, GameWindow& window, int& drawn) {
  world.setRenderHook([&window, &drawn] {
    if (!window.renderIfChanged()) return;
    window.present();
    drawn++;
  });
}

// One frame of the world in the window; the picture it drew.
inline RgbaImage frameInWindow(World& world, GameWindow& window) {
  if (!window.pollEvents()) return {};
  window.beginFrame();
  world.runFrame();
  window.endFrame();
  return window.capture();
}

// The main camera, ten units back, showing `halfHeight` units above and below the middle.
inline Camera* addMainCamera(World& world, float halfHeight) {
  GameObject* cam = world.createObject("Main Camera");
  cam->setTag("MainCamera");
  cam->setLocalPosition({0, 0, -10});
  auto* camera = cam->addComponent<Camera>();
  camera->orthographicSize = halfHeight;
  camera->backgroundColor = {0, 0, 0, 1};
  return camera;
}

}  // namespace mv::test
