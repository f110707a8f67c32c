/*
 * Moves, hides and squashes objects by recomputing their transform every frame. The path and the
 * tilt start from values captured in start, so start has to run before update. The pointer
 * follower instead derives its place anew from the canvas and camera, and remembers just the last
 * target and how long it has rested.
 */
#include "games/motion.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

namespace {
// Positions count as equal below this squared distance, as the engine's vector equality has it.
constexpr float kSameSquared = 1e-10f;

float squaredDistance(Vec3 a, Vec3 b) {
  Vec3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}
}  // namespace

MV_REGISTER(animate, c) {
  c.field("FinPos", &animate::FinPos)
      .field("scale", &animate::scale)
      .field("Loop", &animate::Loop)
      .field("Speed", &animate::Speed)
      .field("StartPos", &animate::StartPos)
      .field("startScale", &animate::startScale)
      .field("startTime", &animate::startTime)
      .field("lenght", &animate::lenght);
}

void animate::start() {
  GameObject& o = gameObject();
  StartPos = o.position();
  startScale = o.localScale();
  startTime = static_cast<float>(time());
  lenght = std::sqrt(squaredDistance(StartPos, FinPos));
}

// Speed is in units per second, because the elapsed distance is divided by the path length: with
// lenght 10 and Speed 2, 2.5 s gives t = 0.5, half way.
void animate::update() {
  GameObject& o = gameObject();
  const float now = static_cast<float>(time());
  if (squaredDistance(o.position(), FinPos) >= kSameSquared) {
    // A path of no length (something else moved the object off its end point) is already over;
    // the division would give no number at all.
    float t = lenght > 0 ? (now - startTime) * Speed / lenght : 1.0f;
    t = std::isnan(t) ? 1.0f : clamp01(t);
    o.setPosition(lerp(StartPos, FinPos, t));
    o.setLocalScale(lerp(startScale, scale, t));
  } else if (Loop) {
    // The object has been at the end point since an earlier frame; resetting startTime makes t
    // begin at 0 again.
    o.setPosition(StartPos);
    o.setLocalScale(startScale);
    startTime = now;
  }
}

MV_REGISTER(MouseFollower, c) {
  c.field("HideAfter", &MouseFollower::HideAfter)
      .field("Counter", &MouseFollower::Counter)
      .field("LastPosition", &MouseFollower::LastPosition);
}

void MouseFollower::start() { Counter = 0; }

void MouseFollower::update() {
  GameObject* canvasObject = world().find("Canvas");
  Canvas* canvas = canvasObject ? canvasObject->getComponent<Canvas>() : nullptr;
  Camera* camera = mainCamera();
  if (!canvas || !camera) {
    if (!warned_) logLine("MouseFollower: no \"Canvas\" with a canvas, or no main camera");
    warned_ = true;
    return;
  }
  const Rect r = canvas->visibleRect();
  const float f = canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1.0f;
  const float w = r.w / f, h = r.h / f;
  const Vec2 p = input().pointerPosition();
  const Vec3 v = camera->screenToViewport({p.x, p.y, 0});
  // Shifts the viewport range 0 to 1 so that the middle becomes 0: with w 800, v.x 0.75 gives 600
  // - 400 = 200.
  Vec3 target{v.x * w - w * 0.5f, v.y * h - h * 0.5f, -9};
  // The comparison uses z -9 on both sides, before the hiding below, so going to -11 does not
  // count as movement and restart the timer.
  if (target == LastPosition) {
    Counter += deltaTime();
  } else {
    Counter = 0;
    LastPosition = target;
  }
  if (Counter >= HideAfter) target.z = -11;
  gameObject().setPosition(target);
}

MV_REGISTER(SmoothCamRot, c) {
  c.field("SmoothRotval", &SmoothCamRot::SmoothRotval).field("eulerAngles", &SmoothCamRot::eulerAngles);
}

void SmoothCamRot::start() { baseScale_ = gameObject().localScale(); }

void SmoothCamRot::update() {
  const float dt = deltaTime();
  const Input& in = input();
  eulerAngles.x += -in.axis("Mouse Y") * SmoothRotval * dt;
  eulerAngles.y += in.axis("Mouse X") * SmoothRotval * dt;
  constexpr float kDegrees = 3.14159265358979f / 180.0f;
  // Scaling from baseScale_ keeps the squash from building up over frames. A tilt of 60 degrees
  // halves the side; past 90 the cosine turns negative and mirrors the object.
  gameObject().setLocalScale({baseScale_.x * std::cos(eulerAngles.y * kDegrees),
                              baseScale_.y * std::cos(eulerAngles.x * kDegrees), baseScale_.z});
}

}  // namespace mv
