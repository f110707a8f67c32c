/*
 * Changes scenes, either directly or through a load that reports its progress. LevelLoader picks
 * the scene and the indicator, then hands both to the free LoadAsynchronously, which other
 * components can start as well. That routine starts the load first, then shows the indicator and
 * moves the bar until the load is done.
 */
#include "shell/scene_loading.h"

#include <algorithm>

#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(LevelLoader, c) {
  c.field("loadingScreen", &LevelLoader::loadingScreen)
      .field("slider", &LevelLoader::slider)
      .field("sceneIndex", &LevelLoader::sceneIndex)
      .field("main", &LevelLoader::main)
      .field("level3", &LevelLoader::level3)
      .field("submenu", &LevelLoader::submenu)
      .field("Anim", &LevelLoader::Anim)
      .field("howMuch", &LevelLoader::howMuch)
      .op("LoadLevel", &LevelLoader::LoadLevel)
      .op("afterAnim", &LevelLoader::afterAnim)
      .op("LoadAsynchronously", &LevelLoader::LoadAsynchronouslyRoutine);
}

MV_REGISTER(golayout, c) { c.op("go2LevelAsync", &golayout::go2LevelAsync); }
MV_REGISTER(resetscene, c) { c.op("reset", &resetscene::reset); }

// A progress of 0.45 gives 0.5; 0.9 and above give a full bar.
float loadBarValue(float progress) { return std::clamp(progress / 0.9f, 0.0f, 1.0f); }

// The name and references are taken by value because the routine outlives the call that started
// it; `world` is a reference and must last until the load ends.
Routine LoadAsynchronously(World& world, std::string sceneIndex, Ref<GameObject> loadingScreen, Ref<Slider> slider,
                           Ref<Component> transition) {
  auto load = world.scenes().loadSceneAsync(sceneIndex);
  // A transition takes the place of the loading screen; with neither, just the bar shows progress.
  if (transition) {
    transition->setEnabled(true);
  } else if (loadingScreen) {
    loadingScreen->setActive(true);
  }
  while (!load->isDone) {
    if (auto* s = slider.get()) s->setValue(loadBarValue(load->progress));
    co_await NextFrame{};
  }
}

std::string LevelLoader::chooseScene(const std::string& argument) {
  howMuch = prefs().getInt("levels");
  // A stored level of 3 gives "game_3"; zero or less gives "game_1".
  if (!level3 && main) return howMuch > 0 ? "game_" + std::to_string(howMuch) : "game_1";
  return argument;
}

void LevelLoader::LoadLevel(std::string argument) { startRoutine(LoadAsynchronouslyRoutine(chooseScene(argument))); }

// Uses the sceneIndex field as it stands, without going through chooseScene.
void LevelLoader::afterAnim() { startRoutine(LoadAsynchronouslyRoutine(sceneIndex)); }

Routine LevelLoader::LoadAsynchronouslyRoutine(std::string scene) {
  // The continue button plays its transition: the animator component of Anim is switched on.
  Ref<Component> transition;
  if (main && Anim) transition = Ref<Component>(Anim->getComponent("Animator"));
  // The continue button passes no loading screen, even when its animator is not found.
  return LoadAsynchronously(world(), std::move(scene), main ? Ref<GameObject>() : loadingScreen, slider, transition);
}

void golayout::go2LevelAsync(std::string lName) { world().scenes().loadScene(lName); }

void resetscene::reset() { world().scenes().loadScene(world().scenes().activeSceneName()); }

}  // namespace mv
