// Trail renderer: the stroke a moving object leaves behind (a finger drawing, a comet's tail).
// The object's world position is recorded in the engine-advance step of each frame (after the
// updates, timed calls and routines, so the frame's movement has landed) whenever it has moved at
// least `minVertexDistance` from the last recorded point (even when that one has aged out since:
// an object standing still leaves nothing more). A point lasts `time` seconds and is then
// dropped; `time` <= 0 keeps points until Clear(). Headless the trail is its points; the window
// draws them as a strip with round ends (docs/scenes.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

struct TrailPoint {
  Vec3 position;  // world position when it was recorded
  float age = 0;  // seconds since then
};

class TrailRenderer : public Component {
  MV_CLASS(TrailRenderer)
 public:
  TrailRenderer();

  float time = 5;                 // seconds a point lasts; <= 0: until cleared
  float minVertexDistance = 0.1f; // world units between recorded points
  float startWidth = 0.5f;        // world units at the newest point ...
  float endWidth = 0.5f;          // ... and at the oldest
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  int32_t sortingOrder = 0;       // among sprites, as SpriteRenderer's
  bool emitting = true;           // false: records nothing; recorded points still age out

  // The live points, oldest first, with their ages at the current world time.
  std::vector<TrailPoint> points() const;
  // The same into a buffer the caller keeps (the window draws every frame).
  void livePoints(std::vector<TrailPoint>& out) const;
  size_t pointCount() const;
  // How strongly a point of that age still shows: 1 when new, falling linearly to 0 at `time`,
  // so a point fades out instead of vanishing when dropped (always 1 for a trail that keeps).
  float fadeAt(float age) const { return time > 0 ? clamp01(1 - age / time) : 1.0f; }
  // Removes every point (the object may then jump without drawing a line); the next advance
  // records where the object stands.
  void Clear();

  void engineAdvance(float dt) override;

  // The points as kept, oldest first, some possibly past their time (see expired()). Each has a
  // number that no other point of any trail ever has, larger than its elder's: a reader that
  // keeps work between frames (the window's drawer) knows from it which points are new since it
  // looked, and that its work is stale once the newest point it saw is gone (Clear, or every
  // point aged out).
  struct Recorded {
    Vec3 position;
    double at;        // world time it was recorded
    uint64_t serial;
  };
  const std::deque<Recorded>& recorded() const { return points_; }
  bool expired(const Recorded& p, double now) const;

 private:
  std::deque<Recorded> points_;
  Vec3 last_;            // the last recorded position ...
  bool hasLast_ = false; // ... unless none was recorded since the start or Clear()
};

}  // namespace mv
