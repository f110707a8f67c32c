// Pointer (mouse or one finger), back key and movement, as the game reads them in a frame.
// Screen positions are pixels from the bottom-left corner of the screen.
#pragma once
#include <string_view>

#include "platform/math.h"

namespace mv {

enum class TouchPhase { None, Began, Moved, Stationary, Ended };

class Input {
 public:
  // ---- what the game reads ----
  bool pointerDown() const { return down_; }   // went down in this frame
  bool pointerHeld() const { return held_; }   // is down in this frame
  bool pointerUp() const { return up_; }       // went up in this frame
  Vec2 pointerPosition() const { return pos_; }
  Vec2 pointerDelta() const { return delta_; }
  TouchPhase touchPhase() const;
  int touchCount() const { return held_ || up_ ? 1 : 0; }
  bool backKeyDown() const { return back_; }
  // Movement axes, as a game's "Mouse X" / "Mouse Y": pointer movement in this frame, scaled.
  float axisX() const { return delta_.x * 0.1f; }
  float axisY() const { return delta_.y * 0.1f; }
  // The same axes by the names scenes and components use: "Mouse X", "Mouse Y"; any other name
  // reads 0.
  float axis(std::string_view name) const;
  Vec2 screenSize() const { return screen_; }

  // ---- what the backend feeds between frames ----
  void setPointer(Vec2 screenPos, bool held) {
    nextPos_ = screenPos;
    setPointerHeld(held);
  }
  void setPointerPosition(Vec2 screenPos) { nextPos_ = screenPos; }
  // A press and release fed between the same two frames still shows as a down in one frame and
  // an up in the next.
  void setPointerHeld(bool held) {
    if (held && !held_) pressPending_ = true;
    nextHeld_ = held;
  }
  void pressBack() { nextBack_ = true; }
  void setScreenSize(Vec2 s) { screen_ = s; }

  // Latches the fed state at the start of a frame.
  void beginFrame();

 private:
  Vec2 pos_{}, delta_{}, nextPos_{};
  bool held_ = false, down_ = false, up_ = false, nextHeld_ = false;
  bool back_ = false, nextBack_ = false, pressPending_ = false;
  Vec2 screen_{1920, 1080};
};

}  // namespace mv
