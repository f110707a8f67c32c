/*
 * Latches the pointer and back key state fed since the last frame into one frame's values, so
 * beginFrame must run before anything reads them.
 */
#include "platform/input.h"

namespace mv {

TouchPhase Input::touchPhase() const {
  if (down_) return TouchPhase::Began;
  if (up_) return TouchPhase::Ended;
  if (!held_) return TouchPhase::None;
  return delta_.x != 0 || delta_.y != 0 ? TouchPhase::Moved : TouchPhase::Stationary;
}

float Input::axis(std::string_view name) const {
  if (name == "Mouse X") return axisX();
  if (name == "Mouse Y") return axisY();
  return 0;
}

void Input::beginFrame() {
  bool wantHeld = nextHeld_ || pressPending_;
  pressPending_ = false;
  down_ = wantHeld && !held_;
  up_ = !wantHeld && held_;
  held_ = wantHeld;
  delta_ = nextPos_ - pos_;
  // The jump to where a press lands is not movement.
  if (down_) delta_ = {};
  pos_ = nextPos_;
  back_ = nextBack_;
  nextBack_ = false;
}

}  // namespace mv
