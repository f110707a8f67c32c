#include "platform/render.h"

#include <cmath>

namespace mv {

MV_REGISTER(SpriteRenderer, c) {
  c.field("sprite", &SpriteRenderer::sprite)
      .field("color", &SpriteRenderer::color)
      .field("sortingOrder", &SpriteRenderer::sortingOrder)
      .field("size", &SpriteRenderer::size)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY);
}

Bounds SpriteRenderer::bounds() const {
  Vec3 s = gameObject().lossyScale();
  float w = std::fabs(size.x * s.x), h = std::fabs(size.y * s.y);
  float rad = gameObject().rotation() * 3.14159265f / 180.0f;
  float c = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
  return {gameObject().position(), {(w * c + h * sn) / 2, (w * sn + h * c) / 2, 0}};
}

}  // namespace mv
