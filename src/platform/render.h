// Sprite renderer: what an object shows. Sprites are names from the scene's sprite table (shape
// primitives or PNG files); see docs/scenes.md.
#pragma once
#include <string>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

struct Bounds {
  Vec3 center;
  Vec3 extents;  // half size
  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
};

class SpriteRenderer : public Component {
  MV_CLASS(SpriteRenderer)
 public:
  std::string sprite;
  Color color{1, 1, 1, 1};
  int32_t sortingOrder = 0;
  Vec2 size{1, 1};  // world units at scale 1
  bool flipX = false;
  bool flipY = false;

  Bounds bounds() const;
  float alpha() const { return color.a; }
  void setAlpha(float a) { color.a = a; }
};

}  // namespace mv
