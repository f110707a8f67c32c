// Small behaviours many scenes carry: the double back-press to quit, the music object that
// outlives scene loads, the letterbox for screens narrower than 16:9, a sprite button that sends
// a message, and the toast closer.
#pragma once
#include <string>

#include "platform/component.h"
#include "platform/math.h"
#include "platform/routine.h"

namespace mv {

// The first back press opens the quit prompt; a second one within 3 s quits.
class ClickAgainForExit : public Component {
  MV_CLASS(ClickAgainForExit)
 public:
  Ref<GameObject> quitobject;

  void update() override;
  void Quit();
  Routine quitWindow();

  static constexpr float kWindowSeconds = 3;
};

// On the music object (tagged "music"): the first one lives on across scene loads, later ones
// remove themselves.
class DontDestroy : public Component {
  MV_CLASS(DontDestroy)
 public:
  void awake() override;
};

// On a camera: letterboxes screens narrower than 16:9, once, when it starts.
class DifferentAspectRatio : public Component {
  MV_CLASS(DifferentAspectRatio)
 public:
  void start() override;
  // The viewport a camera gets for a screen of that size (the full rectangle at 16:9 and wider).
  static Rect letterbox(Vec2 screen);
};

// A sprite button: highlights under the pointer, shrinks back when released and then calls
// `targetMessage` on every component of `targetObject` that has that operation.
class UIButton : public Component {
  MV_CLASS(UIButton)
 public:
  Ref<GameObject> targetObject;
  std::string targetMessage;
  Color highlightColor{0, 1, 1, 1};

  void onPointerEnter() override;
  void onPointerExit() override;
  void onPointerDown() override;
  void onPointerUp() override;
};

class deactiveme : public Component {
  MV_CLASS(deactiveme)
 public:
  Ref<GameObject> toast;
  void hide();
};

// Calls an operation by name on every component of an object that has it (a message to an
// object); returns how many took it. Failures are log lines.
int sendMessage(GameObject& target, const std::string& op);

}  // namespace mv
