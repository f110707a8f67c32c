// A world with the services the shell's components use (an in-memory store, settings, the
// in-memory reminder scheduler) and scenes given as JSON texts by name.
#pragma once
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/memory_scenes.h"

namespace mv::testing {

struct ShellWorld {
  MemoryPrefStore prefs;
  Settings settings;
  std::shared_ptr<MemoryScenes> scenes = std::make_shared<MemoryScenes>();
  std::unique_ptr<World> world = std::make_unique<World>();

  ShellWorld() {
    world->setPrefs(&prefs);
    world->setSettings(&settings);
    world->scenes().addSource(scenes);
  }
  World& w() { return *world; }

  void add(const std::string& name, const std::string& json) { scenes->texts[name] = json; }
  // Loads at once, as the launcher does; the components start in the next frame.
  std::string load(const std::string& name) { return world->scenes().loadNow(name); }
  const std::string& active() { return world->scenes().activeSceneName(); }

  void frame() {
    World* wp = world.get();
    wp->queueUi([wp] { UiInput::route(*wp); });
    wp->runFrame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs frames until `seconds` of game time have passed.
  void wait(double seconds) {
    const double end = world->time() + seconds - 1e-9;
    while (world->time() < end) frame();
  }
  // Runs frames until the active scene has run that long (its time is 0 in its first frame).
  void until(double sceneSeconds) {
    while (world->sceneTime() + 1e-9 < sceneSeconds) frame();
  }

  GameObject* obj(const std::string& name) { return world->findAny(name); }
  template <class T>
  T* get(const std::string& name) {
    GameObject* o = obj(name);
    return o ? o->getComponent<T>() : nullptr;
  }
  bool active(const std::string& name) {
    GameObject* o = obj(name);
    return o && o->activeInHierarchy();
  }
};

}  // namespace mv::testing
