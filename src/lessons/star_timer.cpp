/*
 * Sums frame time while the clock runs, then grades the total once the scene stops it. Stopping,
 * grading and lighting are linked by delayed calls, each naming the next method by the string
 * registered as its op.
 */
#include "lessons/star_timer.h"

namespace mv {

MV_REGISTER(timer, c) {
  c.field("counter", &timer::counter)
      .field("time", &timer::time)
      .field("Onestar", &timer::Onestar)
      .field("Twostar", &timer::Twostar)
      .field("Threestar", &timer::Threestar)
      .op("StopTimer", &timer::StopTimer)
      .op("LevelFinished", &timer::LevelFinished)
      .op("onestar", &timer::onestar)
      .op("twostar", &timer::twostar)
      .op("threestar", &timer::threestar)
      .op("SetHighscore", &timer::SetHighscore)
      .op("ClearHighscores", &timer::ClearHighscores)
      .op("ShowResult", &timer::ShowResult);
}

namespace {
void show(const Ref<GameObject>& star) {
  if (auto* s = star.get()) s->setActive(true);
}
}  // namespace

void timer::start() {
  counter = true;
  time = 0;
}

void timer::update() {
  if (counter) time += deltaTime();
}

void timer::StopTimer() {
  logLine("timer stop");
  // Freezes the total, so the wait before grading adds nothing to it.
  counter = false;
  invoke("LevelFinished", kGradeDelay);
}

void timer::LevelFinished() {
  // A star once lit stays lit: grading only ever switches stars on.
  invoke("onestar", kFirstStar);
  // Exactly 35 still earns three. Counted from StopTimer, the stars light at 1.2, 1.4 and 1.8
  // seconds.
  if (time <= kThreeStars) {
    invoke("twostar", kSecondStar);
    invoke("threestar", kThirdStar);
  } else if (time <= kTwoStars) {
    invoke("twostar", kSecondStar);
  }
}

void timer::onestar() { show(Onestar); }
void timer::twostar() { show(Twostar); }
void timer::threestar() { show(Threestar); }

}  // namespace mv
