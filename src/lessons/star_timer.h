// The star timer: counts the seconds from the moment it starts and, when the scene says the level
// is done (StopTimer), lights one, two or three stars one after another. Nothing is stored.
#pragma once

#include "platform/component.h"

namespace mv {

class timer : public Component {
  MV_CLASS(timer)
 public:
  bool counter = true;  // the clock is running
  float time = 0;       // seconds since the start; float, as the clock has always summed it
  Ref<GameObject> Onestar;
  Ref<GameObject> Twostar;
  Ref<GameObject> Threestar;

  // Up to these times the level earns three, then two stars; past the second, one.
  static constexpr float kThreeStars = 35;
  static constexpr float kTwoStars = 75;
  // The grading follows StopTimer by this much; the stars follow the grading by these delays.
  static constexpr double kGradeDelay = 0.2;
  static constexpr double kFirstStar = 1.0, kSecondStar = 1.2, kThirdStar = 1.6;

  void StopTimer();
  void LevelFinished();
  void onestar();
  void twostar();
  void threestar();
  // There is no high-score table; scenes wired to these get nothing.
  void SetHighscore() {}
  void ClearHighscores() {}
  void ShowResult() {}

  void start() override;
  void update() override;
};

}  // namespace mv
