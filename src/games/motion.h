// Motion without game logic, for scenes to attach: `animate` carries an object from where it
// starts to an end point (scaling it in step), once or over and over; `MouseFollower` keeps an
// object under the pointer in canvas units and hides it while the pointer rests; `SmoothCamRot`
// turns an object with the pointer's movement.
#pragma once
#include "platform/component.h"
#include "platform/math.h"

namespace mv {

class animate : public Component {
  MV_CLASS(animate)
 public:
  Vec3 FinPos{};
  Vec3 scale{1, 1, 1};
  bool Loop = true;
  float Speed = 1;
  Vec3 StartPos{};
  Vec3 startScale{1, 1, 1};
  float startTime = 0;
  float lenght = 0;

  void start() override;
  void update() override;
};

class MouseFollower : public Component {
  MV_CLASS(MouseFollower)
 public:
  float HideAfter = 1;
  float Counter = 0;
  Vec3 LastPosition{};

  void start() override;
  void update() override;

 private:
  bool warned_ = false;
};

// The engine turns objects about the view axis only. A turn about an object's own x or y axis
// tilts it out of the picture plane; an orthographic camera sees that as the object foreshortened
// across the axis, so the turn shows as the local scale the object had at its start times the
// cosine of the tilt. The tilt itself is kept in `eulerAngles` (degrees about x, y and z).
class SmoothCamRot : public Component {
  MV_CLASS(SmoothCamRot)
 public:
  float SmoothRotval = 0.3f;
  Vec3 eulerAngles{};

  void start() override;
  void update() override;

 private:
  Vec3 baseScale_{1, 1, 1};
};

}  // namespace mv
