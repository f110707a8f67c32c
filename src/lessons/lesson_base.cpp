/*
 * Carries a narrated lesson from greeting to menu: a repeating tick walks the speaker through its
 * intro and ends in the lesson's own kickOff, a per-frame call moves the lips while a listed clip
 * plays, and laodMain loads the menu. The derived constructor must set introStep and fill spoken
 * first, because both are read only when a tick or frame comes.
 */
#include "lessons/lesson_base.h"

#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "shell/scene_loading.h"

namespace mv {
namespace lesson {

SpokenClips& SpokenClips::range(const Clips& clips, int first, int last) {
  std::vector<int> indices;
  for (int i = first; i <= last; ++i) indices.push_back(i);
  // Stores the array's address, not its clips, so indices may be listed while it is still empty;
  // the array must outlive this object.
  lists_.emplace_back(&clips, std::move(indices));
  return *this;
}

SpokenClips& SpokenClips::items(const Clips& clips, std::initializer_list<int> indices) {
  lists_.emplace_back(&clips, std::vector<int>(indices));
  return *this;
}

bool SpokenClips::anyPlaying() const {
  for (const auto& [clips, indices] : lists_)
    for (int i : indices)
      if (AudioSource* a = at(*clips, i); a && a->isPlaying()) return true;
  return false;
}

bool firstPlayMark(Component& self, const std::string& witchLevel, int32_t howMuch, FirstPlayLine line) {
  PrefStore& p = self.prefs();
  if (p.getInt(witchLevel) != 0) return false;
  p.setInt(witchLevel, 1);
  p.setInt("levels", howMuch);
  switch (line) {
    case FirstPlayLine::Plain: self.logLine("levels set"); break;
    case FirstPlayLine::WithHowMuch: self.logLine("levels set " + std::to_string(howMuch)); break;
    case FirstPlayLine::WithLevels: self.logLine("levels set to " + std::to_string(p.getInt("levels"))); break;
  }
  return true;
}

}  // namespace lesson

void NarratedLesson::onEnable() { world().scenes().planAhead(sceneIndex); }

void NarratedLesson::markFirstPlay() { lesson::firstPlayMark(*this, witchLevel, howMuch, firstPlayLine); }

void NarratedLesson::startIntro() { invokeRepeating("showSpeaker", intro.first, intro.every); }

void NarratedLesson::showSpeaker() {
  if (!introStep) {
    logLine("error: " + className() + " has no intro counter");
    // Without the cancel the error would be logged again on every tick.
    cancelInvoke("showSpeaker");
    return;
  }
  int32_t& step = *introStep;
  switch (step) {
    case 0:
      if (speakerWalks()) lesson::setFlag(world(), intro.speaker, "move", true);
      step = 1;
      break;
    case 1:
      lesson::play(dialog, 0);
      step = 2;
      break;
    case 2:
      // The counter moves on before kickOff, so a value an override writes to it stays.
      step = 3;
      kickOff();
      break;
    default:
      break;
  }
}

void NarratedLesson::syncLips() { lesson::lipSync(world(), spoken.anyPlaying(), lips_); }

void NarratedLesson::laodMain() {
  // A handle that was never started has to count as done, or the first call would not load.
  if (!menuReturn_.done()) return;
  menuReturn_ = startRoutine(LoadAsynchronously(sceneIndex));
}

Routine NarratedLesson::LoadAsynchronously(std::string scene) {
  // The mv:: prefix reaches the free function; the bare name would find this member.
  return mv::LoadAsynchronously(world(), std::move(scene), loadingScreen, slider);
}

}  // namespace mv
