// What every narrated lesson controller has, once: the narration clips, the menu return with its
// loading box, the first-play mark, the speaker intro and the lip sync. A lesson controller
// derives from NarratedLesson (declared with MV_DERIVED_CLASS, so these fields and operations are
// registered with it), states its own values in its constructor (intro timings, the speaker's
// name, the counter the intro ticks on, the clips that move the lips, the first-play log line) and
// writes only its own steps. The stand-alone games, whose fields of the same names mean other
// things, do not derive from it; they use the helpers of lesson_core.h.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "lessons/lesson_core.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/ui.h"  // the registration below names Slider and AudioSource fields

namespace mv {

namespace lesson {

// The clips whose playing moves the speaker's lips: clip arrays of the component, each with the
// indices it lists. A lesson, a mini lesson or a piece that drives the lips keeps one.
class SpokenClips {
 public:
  using Clips = std::vector<Ref<AudioSource>>;
  // Items first..last (both included) of `clips`.
  SpokenClips& range(const Clips& clips, int first, int last);
  SpokenClips& items(const Clips& clips, std::initializer_list<int> indices);
  bool anyPlaying() const;

 private:
  std::vector<std::pair<const Clips*, std::vector<int>>> lists_;
};

// When the intro ticks come, and whose animator the first tick sets walking.
struct SpeakerIntro {
  double first = 1;  // seconds from the start to the first tick
  double every = 1;  // seconds between ticks
  const char* speaker = kSpeaker;
};

// The log line of the first-play mark.
enum class FirstPlayLine {
  Plain,        // "levels set"
  WithHowMuch,  // "levels set " + howMuch
  WithLevels,   // "levels set to " + the value now at "levels"
};

// The first-play mark: when the integer at `witchLevel` is 0 (or absent), writes 1 there, writes
// `howMuch` at "levels" and logs the line. Returns whether this was the first play.
bool firstPlayMark(Component& self, const std::string& witchLevel, int32_t howMuch,
                   FirstPlayLine line = FirstPlayLine::Plain);

}  // namespace lesson

class NarratedLesson : public Component {
 public:
  static constexpr const char* kClassName = "NarratedLesson";

  std::vector<Ref<AudioSource>> dialog;
  Ref<GameObject> loadingScreen;
  Ref<Slider> slider;
  std::string sceneIndex = "menu-btn";
  std::string witchLevel;
  int32_t howMuch = 0;

  // The menu the lesson returns to is planned while the lesson plays, so the return does not
  // stop the frames to read it.
  void onEnable() override;

  // One intro tick on the lesson's intro counter: 0 sets "move" on the speaker (when the lesson
  // lets it walk), 1 plays `dialog` [0], 2 runs the lesson's kick-off; later ticks do nothing.
  void showSpeaker();
  // The menu return: the shared asynchronous load of `sceneIndex` behind the loading box. A
  // return already under way is not started again (a continue button pressed twice, a win
  // scheduled twice), so the scene changes once.
  virtual void laodMain();
  Routine LoadAsynchronously(std::string sceneIndex);

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("dialog", &NarratedLesson::dialog)
        .field("loadingScreen", &NarratedLesson::loadingScreen)
        .field("slider", &NarratedLesson::slider)
        .field("sceneIndex", &NarratedLesson::sceneIndex)
        .field("witchLevel", &NarratedLesson::witchLevel)
        .field("howMuch", &NarratedLesson::howMuch)
        .op("showSpeaker", &NarratedLesson::showSpeaker)
        .op("laodMain", &NarratedLesson::laodMain)
        .op("LoadAsynchronously", &NarratedLesson::LoadAsynchronously);
  }

 protected:
  // The lesson's own values, set by its constructor.
  lesson::SpeakerIntro intro;
  int32_t* introStep = nullptr;  // the counter the intro ticks on (`scount2` in most lessons)
  lesson::SpokenClips spoken;
  lesson::FirstPlayLine firstPlayLine = lesson::FirstPlayLine::Plain;

  // Steps a lesson's start calls, in the order it gives.
  void markFirstPlay();
  // Schedules the repeating intro tick with the lesson's timings.
  void startIntro();
  // One frame of lip sync over `spoken`.
  void syncLips();

  // The third intro tick: schedules what follows the greeting.
  virtual void kickOff() {}
  // Whether the first intro tick sets the speaker walking.
  virtual bool speakerWalks() const { return true; }

 private:
  RoutineHandle menuReturn_;
  lesson::NamedAnimator lips_{lesson::kLips};
};

}  // namespace mv
