#include "platform/sdl/trail_draw.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr float kPi = 3.14159265f;
// Points closer than this on the output add nothing to the shape but an unsteady direction.
constexpr float kMinStepPx = 0.25f;
// A point in the middle of a nearly straight run is left out of the strip: width and colour are
// interpolated along the length anyway, and the path moves by well under a pixel (a run of
// length L turning by T in all bows out by about L × T / 8). A finger's stroke at 60 frames a
// second is mostly such runs, and every point left out saves its triangles twice (here and in
// SDL's copy of them). The turn at any one kept corner stays small enough to read as a curve.
constexpr float kMaxBowPx = 0.4f;
constexpr float kMaxTurn = 0.15f;    // radians, summed over the points left out
constexpr float kMaxSpanPx = 48.0f;  // longest run drawn as one piece
// At a sharp bend the strip's corners would reach far out; they stop at twice the half width.
constexpr float kMaxMiter = 2.0f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }
// A quarter turn: with `dir` along the strip, the side the strip's first edge lies on.
Vec2 perp(Vec2 v) { return {-v.y, v.x}; }
Vec2 rotated(Vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Rounded by adding a half: this runs for every vertex of every trail each frame, where a call
// to lround would cost more than building the vertex.
uint8_t byte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }
SDL_Color sdlColor(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

// Triangles of a half circle: about one per 4 pixels of rim, so a wide end stays round and a
// thin one costs little.
int capSegments(float radius) { return std::clamp(static_cast<int>(std::ceil(kPi * radius / 4)), 3, 32); }

}  // namespace

TrailDrawer::TrailDrawer() = default;
TrailDrawer::~TrailDrawer() = default;

void TrailDrawer::collect(const TrailRenderer& trail, const OutputView& view) {
  trail.livePoints(points_);
  nodes_.clear();
  if (points_.empty()) return;
  // Newest first. `pending` is the last point seen, kept only if the path bends there enough
  // (or the run since the last kept one grows too long); the oldest point always stays.
  Node prev{view.at(points_.back().position), 0, points_.back().age};
  nodes_.push_back(prev);
  Node pending{};
  Vec2 pendingDir{};
  bool hasPending = false;
  float turn = 0;
  for (auto it = points_.rbegin() + 1; it != points_.rend(); ++it) {
    const Vec2 p = view.at(it->position);
    const float step = length(p - prev.at);
    if (step < kMinStepPx) continue;
    const Node here{p, prev.along + step, it->age};
    const Vec2 dir = (p - prev.at) * (1 / step);
    if (hasPending) {
      // The bend at the pending point; one past a right angle always stays.
      turn += dot(pendingDir, dir) < 0 ? kPi : std::fabs(cross(pendingDir, dir));
      const float span = here.along - nodes_.back().along;
      if (turn > kMaxTurn || span > kMaxSpanPx || span * turn > 8 * kMaxBowPx) {
        nodes_.push_back(pending);
        turn = 0;
      }
    }
    pending = here, pendingDir = dir, hasPending = true;
    prev = here;
  }
  if (hasPending) nodes_.push_back(pending);
}

void TrailDrawer::addVertex(Vec2 p, SDL_Color c) { verts_.push_back({{p.x, p.y}, c, {0, 0}}); }

// A fan from the rim vertex `rimStart` round to `rimEnd`, turning `normal` by half a turn in the
// direction `turn` (+1 or -1) about the vertex `center`.
void TrailDrawer::addCap(int center, int rimStart, int rimEnd, Vec2 normal, float radius, float turn, SDL_Color c) {
  const Vec2 at{verts_[center].position.x, verts_[center].position.y};
  const int n = capSegments(radius);
  int prev = rimStart;
  for (int k = 1; k < n; ++k) {
    const int idx = static_cast<int>(verts_.size());
    addVertex(at + rotated(normal, turn * kPi * k / n) * radius, c);
    indices_.insert(indices_.end(), {center, prev, idx});
    prev = idx;
  }
  indices_.insert(indices_.end(), {center, prev, rimEnd});
}

void TrailDrawer::addDot(Vec2 p, float radius, SDL_Color c) {
  const int center = static_cast<int>(verts_.size());
  addVertex(p, c);
  const int n = 2 * capSegments(radius);
  for (int k = 0; k < n; ++k) addVertex(p + rotated({radius, 0}, 2 * kPi * k / n), c);
  for (int k = 0; k < n; ++k) indices_.insert(indices_.end(), {center, center + 1 + k, center + 1 + (k + 1) % n});
}

void TrailDrawer::addStrip(const TrailRenderer& trail, float ppu) {
  const size_t n = nodes_.size();
  const int base = static_cast<int>(verts_.size());
  const float total = nodes_.back().along;
  const float halfStart = trail.startWidth * ppu / 2, halfEnd = trail.endWidth * ppu / 2;
  // Width and colour run from start (the newest point) to end (the oldest) along the strip's
  // length; the alpha also fades with each point's age.
  auto styleAt = [&](const Node& node, float& halfWidth) {
    const float u = total > 0 ? node.along / total : 0;
    halfWidth = std::max(0.0f, lerp(halfStart, halfEnd, u));
    Color c = lerp(trail.startColor, trail.endColor, u);
    c.a *= trail.fadeAt(node.age);
    return sdlColor(c);
  };

  float hw = 0;
  if (n == 1) {
    const SDL_Color c = styleAt(nodes_[0], hw);
    if (hw > 0) addDot(nodes_[0].at, hw, c);
    return;
  }
  Vec2 headSide, tailSide;
  float headHw = 0, tailHw = 0;
  SDL_Color headC{}, tailC{};
  verts_.reserve(verts_.size() + 2 * n + 2 * 32 + 2);
  indices_.reserve(indices_.size() + 6 * n + 6 * 32);
  Vec2 in{};
  for (size_t i = 0; i < n; ++i) {
    const Vec2 out = i + 1 < n ? (nodes_[i + 1].at - nodes_[i].at) * (1 / (nodes_[i + 1].along - nodes_[i].along))
                               : in;
    Vec2 dir = i == 0 ? out : in + out;
    float miter = 1;
    const float len = length(dir);
    if (len < 1e-3f) {
      dir = in;  // the stroke turns straight back
    } else {
      dir = dir * (1 / len);
      // Inner points widen at a bend so the strip keeps its width across it.
      if (i > 0 && i + 1 < n) miter = 1 / std::max(dot(dir, in), 1 / kMaxMiter);
    }
    const SDL_Color c = styleAt(nodes_[i], hw);
    const Vec2 side = perp(dir);
    addVertex(nodes_[i].at + side * (hw * miter), c);
    addVertex(nodes_[i].at - side * (hw * miter), c);
    if (i > 0) {
      const int a = base + static_cast<int>(2 * (i - 1));
      const int quad[6] = {a, a + 1, a + 2, a + 1, a + 3, a + 2};
      indices_.insert(indices_.end(), quad, quad + 6);
    }
    if (i == 0) headSide = side, headHw = hw, headC = c;
    if (i + 1 == n) tailSide = side, tailHw = hw, tailC = c;
    in = out;
  }
  // The head's outside is a quarter turn on from its side vector, the tail's a quarter back.
  const int last = base + static_cast<int>(2 * (n - 1));
  if (headHw > 0) {
    const int center = static_cast<int>(verts_.size());
    addVertex(nodes_.front().at, headC);
    addCap(center, base, base + 1, headSide, headHw, 1, headC);
  }
  if (tailHw > 0) {
    const int center = static_cast<int>(verts_.size());
    addVertex(nodes_.back().at, tailC);
    addCap(center, last, last + 1, tailSide, tailHw, -1, tailC);
  }
}

int TrailDrawer::add(const TrailRenderer& trail, const OutputView& view) {
  collect(trail, view);
  if (nodes_.empty()) return 0;
  const size_t before = indices_.size();
  addStrip(trail, view.ppu);
  return static_cast<int>((indices_.size() - before) / 3);
}

void TrailDrawer::flush(SDL_Renderer* r) {
  if (indices_.empty()) return;
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  discard();
}

void TrailDrawer::discard() {
  verts_.clear();
  indices_.clear();
}

}  // namespace mv
