/*
 * Turns a JSON sprite definition into a ShapeStyle and draws vector shapes from it as RGBA
 * pictures. parseSprite checks and copies the fields; rasterizeShape then takes the signed
 * distance from a pixel's centre to the shape's edge, in pixels and negative inside, and turns it
 * into coverage and a colour between outline and fill. Stars, triangles and polygons are measured
 * against the points of shapeOutline, the other shapes by formula. No state is kept between calls,
 * so the same style and size give the same picture.
 */
#include "platform/sdl/shapes.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/component.h"

namespace mv {

namespace {

constexpr float kPi = 3.14159265358979f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

std::string readColor(const nlohmann::json& j, Color& out) {
  auto err = assignColor(out, j);
  return err;
}

// Signed distance from p to a closed polygon, negative inside (even-odd rule).
float polygonDistance(const std::vector<Vec2>& v, Vec2 p) {
  const size_t n = v.size();
  // Too few points count as far outside, so rasterizeShape skips the blocks and the picture stays
  // clear.
  if (n < 3) return 1e9f;
  // d holds the squared distance until the end, which needs a single square root.
  float d = dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
    Vec2 e = v[j] - v[i];
    Vec2 w = p - v[i];
    float ee = dot(e, e);
    // The nearest point of the edge, clamped to its ends. Two equal neighbouring points make an
    // edge of length zero; t = 0 then avoids dividing by it.
    float t = ee > 0 ? std::clamp(dot(w, e) / ee, 0.0f, 1.0f) : 0.0f;
    Vec2 b = w - e * t;
    d = std::min(d, dot(b, b));
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    // Flips the sign for an edge that crosses p's height on one side of p. One end is tested with
    // >= and the other with <, so a corner exactly at p's height is not counted twice.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

// q is measured from the centre of the corner's circle. With half = (10, 10) and r = 4, the point
// (10, 0) gives q = (4, -6) and 4 + 0 - 4 = 0, on the edge; the centre gives q = (-6, -6) and 0 -
// 6 - 4 = -10.
float roundBoxDistance(Vec2 p, Vec2 half, float r) {
  Vec2 q{std::fabs(p.x) - half.x + r, std::fabs(p.y) - half.y + r};
  Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
  return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Close to the true distance near the edge, which is all the anti-aliasing needs.
float ellipseDistance(Vec2 p, Vec2 r) {
  if (std::fabs(r.x - r.y) < 1e-3f) return length(p) - r.x;
  float k0 = length({p.x / r.x, p.y / r.y});
  float k1 = length({p.x / (r.x * r.x), p.y / (r.y * r.y)});
  // At the centre k1 is 0 and the division below would fail; the nearest edge there is the smaller
  // radius away.
  if (k1 <= 1e-9f) return -std::min(r.x, r.y);
  // k0 is 1 on the edge. With radii (20, 10) the point (22, 0) gives k0 = 1.1 and k1 = 0.055, so
  // 1.1 * 0.1 / 0.055 = 2.
  return k0 * (k0 - 1) / k1;
}

// The heart as two circles on a square standing on its corner: tip at (0, 0), the notch at
// (0, 1), lobes out to x = +-0.6036 and up to y = 1.1036.
float heartDistance(Vec2 p) {
  p.x = std::fabs(p.x);
  if (p.y + p.x > 1.0f) return length({p.x - 0.25f, p.y - 0.75f}) - 0.35355339f;
  // Below the lobes the nearest edge point is either the notch or the foot (m, m) on the straight
  // side x = y. The max with 0 keeps that foot from sliding past the tip.
  float m = 0.5f * std::max(p.x + p.y, 0.0f);
  float a = dot(p - Vec2{0, 1}, p - Vec2{0, 1}), b = dot(p - Vec2{m, m}, p - Vec2{m, m});
  return std::sqrt(std::min(a, b)) * (p.x - p.y > 0 ? 1.0f : -1.0f);
}
constexpr float kHeartHalfWidth = 0.60355339f, kHeartHeight = 1.10355339f;

// Stretches each axis on its own, so proportions are not kept, and centres the box on the origin.
// An axis without extent keeps scale 1 instead of dividing by zero.
std::vector<Vec2> fitToBox(std::vector<Vec2> pts, float w, float h) {
  if (pts.empty()) return pts;
  float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (auto& p : pts) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  float sx = maxX > minX ? w / (maxX - minX) : 1, sy = maxY > minY ? h / (maxY - minY) : 1;
  for (auto& p : pts) p = {(p.x - minX) * sx - w / 2, (p.y - minY) * sy - h / 2};
  return pts;
}

Color mix(Color a, Color b, float t) { return lerp(a, b, t); }

}  // namespace

// The style is reset only after the first two checks. A later error leaves it partly filled, so it
// is meaningful only when the returned text is empty.
std::string parseSprite(const nlohmann::json& def, ShapeStyle& out) {
  if (!def.is_object()) return "a sprite is an object";
  // A definition made by code, not read from a scene, is held to the same bounds.
  if (auto err = spriteLimitError(def); !err.empty()) return "the sprite " + err;
  out = ShapeStyle{};
  // 'png' wins when both keys are present: 'shape' is then not even looked at.
  if (def.contains("png")) {
    if (!def["png"].is_string()) return "'png' wants an asset path";
    out.kind = ShapeKind::Png;
    out.png = def["png"].get<std::string>();
  } else {
    if (!def.contains("shape") || !def["shape"].is_string()) return "a sprite needs 'shape' or 'png'";
    static const std::pair<const char*, ShapeKind> kinds[] = {
        {"circle", ShapeKind::Circle}, {"ellipse", ShapeKind::Ellipse}, {"roundbox", ShapeKind::RoundBox},
        {"star", ShapeKind::Star},     {"heart", ShapeKind::Heart},     {"triangle", ShapeKind::Triangle},
        {"polygon", ShapeKind::Polygon}, {"glyph", ShapeKind::Glyph}};
    auto name = def["shape"].get<std::string>();
    bool found = false;
    for (auto& [n, k] : kinds)
      if (name == n) out.kind = k, found = true;
    if (!found) return "unknown shape \"" + name + "\"";
  }
  if (def.contains("color"))
    if (auto e = readColor(def["color"], out.fill); !e.empty()) return "color: " + e;
  if (def.contains("outline")) {
    if (auto e = readColor(def["outline"], out.outline); !e.empty()) return "outline: " + e;
    out.hasOutline = true;
  }
  // A missing key is no error and keeps the default from ShapeStyle; a value of the wrong type is
  // refused.
  auto number = [&](const char* key, float& v) -> std::string {
    if (!def.contains(key)) return {};
    if (!def[key].is_number()) return std::string(key) + " wants a number";
    v = def[key].get<float>();
    return {};
  };
  if (auto e = number("outlineWidth", out.outlineWidth); !e.empty()) return e;
  if (auto e = number("radius", out.radius); !e.empty()) return e;
  float spikes = 5;
  if (auto e = number("spikes", spikes); !e.empty()) return e;
  // The fraction is dropped before the clamp: 7.9 gives 7 spikes, 2 gives 3.
  out.spikes = std::clamp(static_cast<int>(spikes), 3, 64);
  if (def.contains("points")) {
    const auto& pts = def["points"];
    if (!pts.is_array()) return "points wants a list of [x, y]";
    for (const auto& p : pts) {
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        return "points wants a list of [x, y]";
      out.points.push_back({p[0].get<float>(), p[1].get<float>()});
    }
  }
  if (out.kind == ShapeKind::Polygon && out.points.size() < 3) return "a polygon needs at least 3 points";
  if (def.contains("text")) {
    if (!def["text"].is_string()) return "text wants a string";
    out.text = def["text"].get<std::string>();
  }
  return {};
}

std::vector<Vec2> shapeOutline(const ShapeStyle& s, float w, float h) {
  std::vector<Vec2> pts;
  switch (s.kind) {
    case ShapeKind::Triangle:
      return {{0, h / 2}, {-w / 2, -h / 2}, {w / 2, -h / 2}};
    case ShapeKind::Star: {
      const int n = s.spikes;
      for (int i = 0; i < 2 * n; ++i) {
        // Starts straight up and alternates tip and notch: with 5 spikes the points lie 36 degrees
        // apart, tips at 90, 162 and so on.
        float a = kPi / 2 + i * kPi / n;
        float r = i % 2 == 0 ? 1.0f : 0.5f;  // a chubby star reads better for small children
        pts.push_back({r * std::cos(a), r * std::sin(a)});
      }
      // The raw points do not fill a square (5 spikes reach x = +-0.95 but y from -0.81 to 1),
      // hence the fit.
      return fitToBox(pts, w, h);
    }
    // rasterizeShape draws hearts with heartDistance, not with this curve, so changing one does
    // not change the other.
    case ShapeKind::Heart: {
      const int n = 72;
      for (int i = 0; i < n; ++i) {
        float t = 2 * kPi * i / n;
        float st = std::sin(t);
        pts.push_back({16 * st * st * st, 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t)});
      }
      return fitToBox(pts, w, h);
    }
    case ShapeKind::Polygon:
      // Not fitted to the box: a coordinate of 0.5 lands on the picture's edge, and anything
      // beyond it is cut off when drawn.
      for (auto& p : s.points) pts.push_back({p.x * w, p.y * h});
      return pts;
    default:
      return pts;
  }
}

RgbaImage rasterizeShape(const ShapeStyle& s, int w, int h) {
  // A size of zero or less still gives a picture of one pixel, and w and h are read back so that
  // nothing below divides by zero.
  RgbaImage img(std::max(w, 1), std::max(h, 1));
  w = img.w, h = img.h;
  const Vec2 half{w / 2.0f, h / 2.0f};
  const float minSide = static_cast<float>(std::min(w, h));
  // The outline lies inside the shape and is at least one pixel wide: a share of 0.06 gives 6
  // pixels at 100, but 1 instead of 0.6 at 10.
  const float ow = s.hasOutline ? std::max(1.0f, s.outlineWidth * minSide) : 0.0f;
  std::vector<Vec2> poly;
  if (s.kind != ShapeKind::Heart) poly = shapeOutline(s, static_cast<float>(w), static_cast<float>(h));
  const float r = std::clamp(s.radius, 0.0f, 0.5f) * minSide;

  auto distance = [&](Vec2 p) -> float {
    switch (s.kind) {
      case ShapeKind::Circle:
      case ShapeKind::Ellipse:
        return ellipseDistance(p, half);
      case ShapeKind::RoundBox:
        return roundBoxDistance(p, half, r);
      case ShapeKind::Heart: {
        Vec2 q{p.x / half.x * kHeartHalfWidth, (p.y + half.y) / h * kHeartHeight};
        // Back from heart units to pixels. In a stretched box the two scales differ; the smaller
        // one may make the distance too short, but not too long.
        return heartDistance(q) * std::min(half.x / kHeartHalfWidth, h / kHeartHeight);
      }
      case ShapeKind::Star:
      case ShapeKind::Triangle:
      case ShapeKind::Polygon:
        return polygonDistance(poly, p);
      default:
        return roundBoxDistance(p, half, 0);
    }
  };
  auto shade = [&](float d, uint8_t* out) {
    // Coverage of the pixel by the shape, and where it lies between outline and fill.
    float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
    if (cover <= 0) return;
    Color c = s.fill;
    // The same ramp, moved inwards by the outline's width. With ow = 6, d = -3 is pure outline, d
    // = -6 an even mix and d = -7 pure fill.
    if (s.hasOutline) c = mix(s.outline, s.fill, std::clamp(0.5f - (d + ow), 0.0f, 1.0f));
    out[0] = static_cast<uint8_t>(std::lround(clamp01(c.r) * 255));
    out[1] = static_cast<uint8_t>(std::lround(clamp01(c.g) * 255));
    out[2] = static_cast<uint8_t>(std::lround(clamp01(c.b) * 255));
    // Coverage goes into alpha alone; the colour is not multiplied by it.
    out[3] = static_cast<uint8_t>(std::lround(clamp01(c.a) * cover * 255));
  };
  // Clear pixels carry the edge colour, so that filtering when the picture is scaled blends
  // towards the shape's own colour instead of a dark fringe.
  {
    Color edge = s.hasOutline ? s.outline : s.fill;
    uint8_t c[4] = {static_cast<uint8_t>(std::lround(clamp01(edge.r) * 255)),
                    static_cast<uint8_t>(std::lround(clamp01(edge.g) * 255)),
                    static_cast<uint8_t>(std::lround(clamp01(edge.b) * 255)), 0};
    for (size_t i = 0; i < img.px.size(); i += 4) std::copy(c, c + 4, &img.px[i]);
  }
  auto at = [&](int x, int y) -> Vec2 { return {x + 0.5f - half.x, half.y - (y + 0.5f)}; };

  // Blocks far from every edge are all inside or all outside: one distance decides them. The
  // distances are exact (or, for ellipses, close) so this costs nothing in quality.
  constexpr int B = 8;
  // Half the diagonal of a block plus a pixel for the soft edge, about 6.66: no pixel of the block
  // lies further from its centre.
  const float reach = (B / 2.0f) * 1.4143f + 1.0f;
  for (int by = 0; by < h; by += B) {
    for (int bx = 0; bx < w; bx += B) {
      int ex = std::min(bx + B, w), ey = std::min(by + B, h);
      Vec2 centre{(bx + ex) / 2.0f - half.x, half.y - (by + ey) / 2.0f};
      float dc = distance(centre);
      if (dc > reach) continue;
      // A block inside the shape must also keep clear of the line where outline turns to fill.
      // With ow = 20, a centre at -10 is all outline and one at -30 all fill, but one at -20 goes
      // pixel by pixel.
      bool solid = dc < -reach && (!s.hasOutline || dc < -(ow + reach) || dc > -ow + reach);
      if (solid) {
        uint8_t px[4] = {0, 0, 0, 0};
        shade(dc, px);
        for (int y = by; y < ey; ++y)
          for (int x = bx; x < ex; ++x) std::copy(px, px + 4, img.at(x, y));
        continue;
      }
      for (int y = by; y < ey; ++y)
        for (int x = bx; x < ex; ++x) shade(distance(at(x, y)), img.at(x, y));
    }
  }
  return img;
}

}  // namespace mv
