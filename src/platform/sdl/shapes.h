// Shape sprites (docs/scenes.md, "Sprites") drawn in software at the size they are shown, with
// anti-aliased edges from signed distances. The renderer caches the results as textures.
#pragma once
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/sdl/image.h"

namespace mv {

enum class ShapeKind { Circle, Ellipse, RoundBox, Star, Heart, Triangle, Polygon, Glyph, Png };

struct ShapeStyle {
  ShapeKind kind = ShapeKind::RoundBox;
  Color fill{1, 1, 1, 1};
  bool hasOutline = false;
  Color outline{0, 0, 0, 1};
  float outlineWidth = 0.06f;  // share of the smaller side
  float radius = 0.25f;        // corner radius of a round box, share of the smaller side
  int spikes = 5;
  std::vector<Vec2> points;    // polygon outline in units of the size, centre at 0
  std::string text;            // glyph
  std::string png;             // asset path
};

// Reads a sprite definition. Returns an error text, empty on success.
std::string parseSprite(const nlohmann::json& def, ShapeStyle& out);

// Draws a vector shape (not glyph or PNG) filling a w x h picture.
RgbaImage rasterizeShape(const ShapeStyle& style, int w, int h);

// The outline of a star, heart or triangle, fitted to the box [-w/2, w/2] x [-h/2, h/2] with y
// up. Polygons are scaled from their points.
std::vector<Vec2> shapeOutline(const ShapeStyle& style, float w, float h);

}  // namespace mv
