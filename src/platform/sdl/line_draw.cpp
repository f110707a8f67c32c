#include "platform/sdl/line_draw.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/draw_list.h"

namespace mv {

namespace {

constexpr float kPi = 3.14159265f;
// Points closer than this on the output add nothing to the shape but an unsteady direction.
constexpr float kMinStepPx = 0.01f;
// More rim vertices than this cannot be told apart at any size a line is drawn.
constexpr int kMostCapVertices = 90;
// A round end gets the line's cap vertices, but no more than keep every chord within a fifth of
// a pixel of the true rim: triangles are drawn without smoothing, so more would light no other
// pixel, and a thin line's fifty would only cost.
constexpr float kMaxCapErrorPx = 0.2f;
int rimVerticesFor(int asked, float radius) {
  if (radius <= 2 * kMaxCapErrorPx) return std::min(asked, 2);
  const float chordAngle = 2 * std::acos(1 - kMaxCapErrorPx / radius);
  const int needed = static_cast<int>(std::ceil(kPi / chordAngle)) - 1;
  return std::clamp(needed, 1, std::min(asked, kMostCapVertices));
}

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }
Vec2 perp(Vec2 v) { return {-v.y, v.x}; }
// `v` turned by the angle whose cosine and sine are `by`.
Vec2 turned(Vec2 v, Vec2 by) { return {v.x * by.x - v.y * by.y, v.x * by.y + v.y * by.x}; }

uint8_t byte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }
SDL_Color sdlColor(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

}  // namespace

int LineDrawer::add(const LineRenderer& line, const OutputView& view) {
  line.worldPositions(points_);
  nodes_.clear();
  for (const Vec3& p : points_) {
    const Vec2 at = view.at(p);
    if (nodes_.empty()) {
      nodes_.push_back({at, 0});
      continue;
    }
    const float step = length(at - nodes_.back().at);
    if (step >= kMinStepPx) nodes_.push_back({at, nodes_.back().along + step});
  }
  if (nodes_.empty()) return 0;
  const size_t before = indices_.size();
  addStrip(line, view.ppu);
  return static_cast<int>((indices_.size() - before) / 3);
}

// A fan about the vertex `centre` from the rim vertex `rimFrom` half a turn round to `rimTo`,
// through `rimVertices` vertices of its own; `from` points from the centre to `rimFrom`.
void LineDrawer::addCap(int centre, int rimFrom, int rimTo, Vec2 from, float radius, int rimVertices, SDL_Color c) {
  const Vec2 at{verts_[static_cast<size_t>(centre)].position.x, verts_[static_cast<size_t>(centre)].position.y};
  const float a = kPi / static_cast<float>(rimVertices + 1);
  const Vec2 step{std::cos(a), std::sin(a)};
  Vec2 rim = from * radius;
  int prev = rimFrom;
  for (int k = 0; k < rimVertices; ++k) {
    rim = turned(rim, step);
    const int here = static_cast<int>(verts_.size());
    verts_.push_back({{at.x + rim.x, at.y + rim.y}, c, {0, 0}});
    indices_.insert(indices_.end(), {centre, prev, here});
    prev = here;
  }
  indices_.insert(indices_.end(), {centre, prev, rimTo});
}

// A line whose points all fall on one pixel: a round dot where it has round ends.
void LineDrawer::addDot(Vec2 at, float radius, int rimVertices, SDL_Color c) {
  const int centre = static_cast<int>(verts_.size());
  verts_.push_back({{at.x, at.y}, c, {0, 0}});
  const int n = 2 * (rimVertices + 1);
  const float a = 2 * kPi / static_cast<float>(n);
  for (int k = 0; k < n; ++k)
    verts_.push_back({{at.x + radius * std::cos(a * k), at.y + radius * std::sin(a * k)}, c, {0, 0}});
  for (int k = 0; k < n; ++k) indices_.insert(indices_.end(), {centre, centre + 1 + k, centre + 1 + (k + 1) % n});
}

void LineDrawer::addStrip(const LineRenderer& line, float ppu) {
  const int caps = std::clamp(line.numCapVertices, 0, kMostCapVertices);
  const size_t n = nodes_.size();
  const float total = nodes_.back().along;
  const float perLength = total > 0 ? 1 / total : 0;
  const Gradient gradient = line.colorGradient();
  const bool keyed = line.hasGradient();
  auto styleAt = [&](float along, float& halfWidth) {
    const float u = along * perLength;
    halfWidth = std::max(0.0f, lerp(line.startWidth, line.endWidth, u) * ppu / 2);
    return sdlColor(keyed ? gradient.evaluate(u) : lerp(line.startColor, line.endColor, u));
  };
  float hw = 0;
  if (n == 1) {
    const SDL_Color c = styleAt(0, hw);
    if (hw > 0 && caps > 0) addDot(nodes_[0].at, hw, rimVerticesFor(caps, hw), c);
    return;
  }
  const int base = static_cast<int>(verts_.size());
  Vec2 in{}, firstDir{}, lastDir{};
  float firstHw = 0, lastHw = 0;
  SDL_Color firstC{}, lastC{};
  for (size_t i = 0; i < n; ++i) {
    const Vec2 out = i + 1 < n ? (nodes_[i + 1].at - nodes_[i].at) * (1 / (nodes_[i + 1].along - nodes_[i].along)) : in;
    const auto [dir, miter] = stripJoin(in, out, i == 0, i > 0 && i + 1 < n);
    const SDL_Color c = styleAt(nodes_[i].along, hw);
    const Vec2 reach = perp(dir) * (hw * miter), at = nodes_[i].at;
    verts_.push_back({{at.x + reach.x, at.y + reach.y}, c, {0, 0}});
    verts_.push_back({{at.x - reach.x, at.y - reach.y}, c, {0, 0}});
    if (i > 0) {
      const int a = base + static_cast<int>(2 * (i - 1));
      indices_.insert(indices_.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
    }
    if (i == 0) firstDir = dir, firstHw = hw, firstC = c;
    if (i + 1 == n) lastDir = dir, lastHw = hw, lastC = c;
    in = out;
  }
  if (caps == 0) return;
  // The first point's end bulges backwards, from its left corner round to its right; the last
  // point's forwards, from its right corner round to its left.
  const int last = base + static_cast<int>(2 * (n - 1));
  if (firstHw > 0) {
    const int centre = static_cast<int>(verts_.size());
    verts_.push_back({{nodes_.front().at.x, nodes_.front().at.y}, firstC, {0, 0}});
    addCap(centre, base, base + 1, perp(firstDir), firstHw, rimVerticesFor(caps, firstHw), firstC);
  }
  if (lastHw > 0) {
    const int centre = static_cast<int>(verts_.size());
    verts_.push_back({{nodes_.back().at.x, nodes_.back().at.y}, lastC, {0, 0}});
    addCap(centre, last + 1, last, perp(lastDir) * -1.0f, lastHw, rimVerticesFor(caps, lastHw), lastC);
  }
}

void LineDrawer::flush(DrawList& list) {
  if (indices_.empty()) return;
  list.geometry(nullptr, verts_.data(), static_cast<int>(verts_.size()), indices_.data(), static_cast<int>(indices_.size()),
                SDL_Color{255, 255, 255, 255}, SDL_BLENDMODE_BLEND);
  discard();
}

void LineDrawer::discard() {
  verts_.clear();
  indices_.clear();
}

}  // namespace mv
