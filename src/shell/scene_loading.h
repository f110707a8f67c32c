// Scene changes shared by every owner: the asynchronous load with a loading indicator and a
// progress bar, the continue button's scene choice, and the direct loads.
#pragma once
#include <string>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Slider;

// The shared asynchronous load: shows the indicator (or switches the transition animator on),
// starts the load and, on its first step and once per frame until the load is done, sets the
// bar to progress / 0.9 clamped to [0, 1].
Routine LoadAsynchronously(World& world, std::string sceneIndex, Ref<GameObject> loadingScreen,
                           Ref<Slider> slider, Ref<Component> transition = {});

// The bar's value for a load progress.
float loadBarValue(float progress);

// A scene button's loader; with `main` set it is the continue button.
class LevelLoader : public Component {
  MV_CLASS(LevelLoader)
 public:
  Ref<GameObject> loadingScreen;
  Ref<Slider> slider;
  std::string sceneIndex;
  bool main = false;
  bool level3 = false;
  bool submenu = false;
  Ref<GameObject> Anim;
  int32_t howMuch = 0;

  void LoadLevel(std::string sceneIndex);
  void afterAnim();
  Routine LoadAsynchronouslyRoutine(std::string sceneIndex);
  // The scene LoadLevel opens for a button argument.
  std::string chooseScene(const std::string& argument);
};

// Despite its name, a direct load without any indicator.
class golayout : public Component {
  MV_CLASS(golayout)
 public:
  void go2LevelAsync(std::string lName);
};

// Reloads the active scene directly.
class resetscene : public Component {
  MV_CLASS(resetscene)
 public:
  void reset();
};

}  // namespace mv
