// The main menu: its buttons, the settings panel with the four counters and the two mutes, the background that
// follows the carousel, and the carousel of eight lesson pages that snaps to the nearest page
// when the finger is lifted and remembers the last page in "scrollPos".
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace mv {

class Button;
class Text;
class Image;
class Scrollbar;
class ScrollRect;
class AudioSource;

class mainMenuManager : public Component {
  MV_CLASS(mainMenuManager)
 public:
  std::vector<Ref<Button>> uibuttons;
  Ref<GameObject> setingBox;
  std::vector<Ref<Text>> m_setting_text;
  Ref<Image> background;
  std::vector<std::string> backs;  // sprite names, one per carousel page

  void awake() override;
  void start() override;
  void openSettingBox();
  void setting();
  void chnageBack(int32_t w);
  // What the Instagram buttons do: open the address stored under "linkInsta".
  void openInstagram();
};

// A mute toggle of the settings panel: flips its preference (`pref`, 1 = muted), which the mix
// takes at once, and shows `mutedMark` while muted.
class SoundToggle : public Component {
  MV_CLASS(SoundToggle)
 public:
  std::string pref;
  Ref<GameObject> mutedMark;

  void onEnable() override;
  void Toggle();

 private:
  void showMark();
};

class scrollMenu : public Component {
  MV_CLASS(scrollMenu)
 public:
  Ref<GameObject> scrollbar;
  Ref<ScrollRect> scrol;
  std::vector<float> values;
  std::vector<Ref<GameObject>> buttons;
  std::vector<Vec3> truePos;
  std::vector<Vec3> targetPos;
  std::vector<std::string> icons;
  Ref<Image> m_icon;
  std::vector<Ref<GameObject>> scrollviews;
  Ref<AudioSource> audioSource;
  std::string loopSoundClip, stopSoundClip, clickSounds;
  float scroll = 0;
  bool buttonDown = false;
  bool isScrolling = false;
  float lerpTime = 3;

  void start() override;
  void update() override;

  void changeBtnPos(int32_t a);
  void moveScrollView(int32_t a);
  void showScrollViews(int32_t w);
  void scrolling();
  void GoToGame(std::string scene);
  void PlayLoopSound();
  void PlayStopSound(int32_t a);

  Routine smoothScroll(int32_t w);
  Routine stepTowards(float b);
  Routine raiseButton(int32_t a);

  // The page a bar value snaps to (the first of its ranges that holds it), or -1 where none does:
  // the ranges leave exact edges such as 0.62 out on purpose.
  static int pageFor(float v);
  static constexpr int kFirstStartPage = 5;

 private:
  Scrollbar* bar() const;      // the bar of `scrollbar`
  Scrollbar* viewBar() const;  // the horizontal bar of `scrol`
};

// The platform's critically damped approach (a spring that neither overshoots nor oscillates):
// moves `current` towards `target`, reaching it in about `smoothTime` seconds; `velocity` is
// carried from call to call.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);

}  // namespace mv
