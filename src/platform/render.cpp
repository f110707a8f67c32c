/*
 * Registers the fields of both renderers and a clip painter for texts during static
 * initialisation, and works out a text's drawn form and a sprite's bounds afresh on each call.
 */
#include "platform/render.h"

#include <cmath>

#include "platform/animator.h"

namespace mv {

MV_REGISTER(SpriteRenderer, c) {
  c.field("sprite", &SpriteRenderer::sprite)
      .field("color", &SpriteRenderer::color)
      .field("sortingOrder", &SpriteRenderer::sortingOrder)
      .field("size", &SpriteRenderer::size)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY);
}

MV_REGISTER(TextMesh, c) {
  c.field("text", &TextMesh::text)
      .field("color", &TextMesh::color)
      .field("fontSize", &TextMesh::fontSize)
      .field("alignment", &TextMesh::alignment)
      .field("sortingOrder", &TextMesh::sortingOrder)
      .field("persianDigits", &TextMesh::persianDigits);
}

namespace {
// Clips fade and colour a text mesh like any picture (a plate's number); it has no sprite.
[[maybe_unused]] const bool kTextMeshPainter = [] {
  AnimatorPainter p;
  p.find = [](GameObject& o) -> Component* { return o.getComponent<TextMesh>(); };
  p.color = [](Component& c) { return static_cast<TextMesh&>(c).color; };
  p.setColor = [](Component& c, Color v) { static_cast<TextMesh&>(c).color = v; };
  p.setSprite = [](Component&, const std::string&) {};
  addAnimatorPainter(p);
  return true;
}();
}  // namespace

std::string TextMesh::shownText() const {
  if (!persianDigits) return text;
  std::string out;
  // A digit grows from one byte to two, so twice the length is the most the result can need.
  out.reserve(text.size() * 2);
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      // U+06F0 EXTENDED ARABIC-INDIC DIGIT ZERO onwards, two bytes in UTF-8.
      out += static_cast<char>(0xDB);
      // For '7' this is 0xB7, giving the bytes DB B7; bytes of other characters, multi-byte ones
      // included, pass through unchanged.
      out += static_cast<char>(0xB0 + (ch - '0'));
    } else {
      out += ch;
    }
  }
  return out;
}

// Half sizes of the upright box around the rotated sprite: at scale 1, a size of 2 by 1 turned 90
// degrees gives about 0.5 by 1. The absolute values keep a negative scale from making them
// negative.
Bounds SpriteRenderer::bounds() const {
  Vec3 s = gameObject().lossyScale();
  float w = std::fabs(size.x * s.x), h = std::fabs(size.y * s.y);
  float rad = gameObject().rotation() * 3.14159265f / 180.0f;
  float c = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
  return {gameObject().position(), {(w * c + h * sn) / 2, (w * sn + h * c) / 2, 0}};
}

}  // namespace mv
