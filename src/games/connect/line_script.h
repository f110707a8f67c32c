// The drawing tool of the box connecting game: a finger put down on a box of a pair draws a
// straight line while it moves; lifted on the other box of the same pair, the line snaps to join
// the two boxes, stays as a finished line ("end line"), both boxes are locked and the current
// section hears which pair was joined. Anywhere else, or a line shorter than a unit, the line is
// removed and the child can try again. It watches the primary pointer itself; the boxes carry
// no drawing code.
#pragma once
#include <cstdint>
#include <string>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace mv {

class Collider2D;
class LineRenderer;

namespace connect {

// The pair number of a box tag, 0 for a tag that names no pair.
int32_t pairNumber(const std::string& tag);
// A box's position with its x moved 2.1 toward the middle of the screen (x = 0 stays).
Vec3 towardMiddle(Vec3 p);
inline constexpr const char* kFinishedLine = "end line";
inline constexpr float kShortestLine = 1.0f;
inline constexpr Color kYellow{1, 0.92156863f, 0.015686275f, 1};

}  // namespace connect

class LineScript : public Component {
  MV_CLASS(LineScript)
 public:
  Ref<LineRenderer> line;
  Vec3 mousePos{};
  std::string material;
  int32_t currLines = 0;
  std::string startPointTag;
  Ref<Collider2D> startCollider;
  Ref<Collider2D> endCollider;
  Ref<GameObject> box1;
  Ref<GameObject> box2;
  int32_t witch = 0;

  void createLine();
  void DisableColliders();
  void CopyLine(int32_t witch);

  void update() override;

 private:
  void press(Vec3 at);
  void hold(Vec3 at);
  void release(Vec3 at);
  void discard(const char* why);
};

}  // namespace mv
