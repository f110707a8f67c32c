// Renderers: what an object shows in the world. A sprite renderer shows a sprite, a name from the
// scene's sprite table (shape primitives or PNG files; docs/scenes.md); a text mesh shows a text.
// Both are drawn in one order, lower `sortingOrder` first.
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

// A text in the world, such as the number on a plate: centred on its object (or starting or ending
// there), `fontSize` world units high at scale 1, sorted among the sprites by `sortingOrder`.
// It is shaped like every other text of the game (Persian right to left, digits and Latin left
// to right inside). Headless it keeps its text for checks.
class TextMesh : public Component {
  MV_CLASS(TextMesh)
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  float fontSize = 1;                // world units
  std::string alignment = "center";  // "center", "left" (starts at the object) or "right"
  int32_t sortingOrder = 0;
  // Shows the digits 0-9 as Persian digits; the text itself keeps what was written.
  bool persianDigits = false;

  // The text as it is drawn.
  std::string shownText() const;
};

}  // namespace mv
