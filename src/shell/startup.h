// From the launch to the menu: the start router (reminders, then "intro"), the splash (store,
// version, the typed logo word, then "menu-btn"), and the menu header with the name box.
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Slider;
class Text;

// On the start scene: leaves the reminders with the scheduler and moves on to "intro" 4.3 s
// after it starts, through the shared asynchronous load.
class startRouter : public Component {
  MV_CLASS(startRouter)
 public:
  Ref<GameObject> loadingSlider;
  Ref<Slider> slider;
  std::string notif, titleNotif;  // the reminder last built
  int32_t firstUse = 0;
  std::string scene;

  void start() override;
  void doMyJob();
  void notification();
  void changeScene();
};

// A simpler start: only moves on to "intro", directly, 4.1 s after it starts.
class bintro : public Component {
  MV_CLASS(bintro)
 public:
  void start() override;
  void nextscene();
};

// The splash on "intro".
class checkVersion : public Component {
  MV_CLASS(checkVersion)
 public:
  // The app store of this build: the setting "mystore", copied when the splash starts.
  int32_t mystore = 0;
  Ref<Text> myInfo;
  Ref<Text> logo;

  void start() override;
  Routine run();
  void startapp();

  static constexpr const char* kLogoWord = "molvaren";
};

// The menu header: the child's avatar and name, or the name box on the first visit.
class MainMenuManager : public Component {
  MV_CLASS(MainMenuManager)
 public:
  std::vector<Ref<GameObject>> avatars;
  Ref<Text> m_name;
  Ref<GameObject> boxName;
  int32_t av = 0;
  int32_t first = 0;

  void start() override;
  void updateAvatar();
};

// The name box: the avatar pictures to choose from and the typed name.
class avatar : public Component {
  MV_CLASS(avatar)
 public:
  std::vector<Ref<GameObject>> avatars;
  Ref<GameObject> conftirmBtn;
  Ref<GameObject> boxname;
  Ref<Text> m_name;

  void select(int32_t s);
  void confirm();
};

}  // namespace mv
