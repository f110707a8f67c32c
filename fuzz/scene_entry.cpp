#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "entries.h"
#include "platform/assets.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "platform/world.h"

#ifndef MOLVAREN_FUZZ_ASSETS
#error "MOLVAREN_FUZZ_ASSETS must name the assets folder with the installed prefabs"
#endif

namespace mv::fuzz {

namespace {

// Services that outlive the worlds: the web service starts a transfer thread, which one input
// should not pay for. It stays offline, so no scene reaches the network.
struct SharedServices {
  Settings settings;
  CurlWebService web;
  SharedServices() { web.setOffline(true); }
};

SharedServices& services() {
  static SharedServices s;
  return s;
}

}  // namespace

int sceneFile(const std::uint8_t* data, std::size_t size) {
  SharedServices& shared = services();
  // A world and a preference store of its own per input, so that no input sees what an earlier
  // one left behind and every crash replays from its file alone.
  MemoryPrefStore prefs;
  auto world = std::make_unique<World>();
  world->setFixedStep(true);
  world->setPrefs(&prefs);
  world->setSettings(&shared.settings);
  world->setWeb(&shared.web);
  world->assets().setRoot(MOLVAREN_FUZZ_ASSETS);
  world->assets().loadSpriteTable();
  SceneText scene{std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", nullptr};
  std::string error = world->scenes().loadFromText(scene, "fuzz");
  // For writing seeds: a seed that is refused early reaches little of the loader.
  if (!error.empty() && std::getenv("MOLVAREN_FUZZ_VERBOSE")) std::fprintf(stderr, "refused: %s\n", error.c_str());
  return 0;
}

}  // namespace mv::fuzz
