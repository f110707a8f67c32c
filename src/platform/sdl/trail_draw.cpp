#include "platform/sdl/trail_draw.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr float kPi = 3.14159265f;
// Points closer than this on the output add nothing to the shape but an unsteady direction.
constexpr float kMinStepPx = 0.25f;
// At a sharp bend the strip's corners would reach far out; they stop at twice the half width.
constexpr float kMaxMiter = 2.0f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }
Vec2 normalized(Vec2 v) {
  const float l = length(v);
  return l > 0 ? v * (1 / l) : Vec2{1, 0};
}
// A quarter turn: with `dir` along the strip, the side the strip's first edge lies on.
Vec2 perp(Vec2 v) { return {-v.y, v.x}; }
Vec2 rotated(Vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

// Triangles of a half circle: about one per 4 pixels of rim, so a wide end stays round and a
// thin one costs little.
int capSegments(float radius) { return std::clamp(static_cast<int>(std::ceil(kPi * radius / 4)), 3, 32); }

}  // namespace

TrailDrawer::TrailDrawer() = default;
TrailDrawer::~TrailDrawer() = default;

void TrailDrawer::collect(const TrailRenderer& trail, const OutputView& view) {
  trail.livePoints(points_);
  nodes_.clear();
  for (auto it = points_.rbegin(); it != points_.rend(); ++it) {
    const Vec2 p = view.at(it->position);
    if (nodes_.empty()) {
      nodes_.push_back({p, 0, it->age});
      continue;
    }
    const float step = length(p - nodes_.back().at);
    if (step >= kMinStepPx) nodes_.push_back({p, nodes_.back().along + step, it->age});
  }
}

void TrailDrawer::addVertex(Vec2 p, Color c) {
  SDL_Vertex v{};
  v.position = {p.x, p.y};
  v.color = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
  verts_.push_back(v);
}

// A fan from the rim vertex `rimStart` round to `rimEnd`, turning `normal` by half a turn in the
// direction `turn` (+1 or -1) about the vertex `center`.
void TrailDrawer::addCap(int center, int rimStart, int rimEnd, Vec2 normal, float radius, float turn, Color c) {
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

void TrailDrawer::addDot(Vec2 p, float radius, Color c) {
  const int center = static_cast<int>(verts_.size());
  addVertex(p, c);
  const int n = 2 * capSegments(radius);
  for (int k = 0; k < n; ++k) addVertex(p + rotated({radius, 0}, 2 * kPi * k / n), c);
  for (int k = 0; k < n; ++k) indices_.insert(indices_.end(), {center, center + 1 + k, center + 1 + (k + 1) % n});
}

int TrailDrawer::draw(SDL_Renderer* r, const TrailRenderer& trail, const OutputView& view) {
  collect(trail, view);
  verts_.clear();
  indices_.clear();
  if (nodes_.empty()) return 0;
  const float total = nodes_.back().along;
  // Width and colour run from start (the newest point) to end (the oldest) along the strip's
  // length; the alpha also fades with each point's age.
  auto styleAt = [&](const Node& node, float& halfWidth) {
    const float u = total > 0 ? node.along / total : 0;
    halfWidth = std::max(0.0f, lerp(trail.startWidth, trail.endWidth, u)) * view.ppu / 2;
    Color c = lerp(trail.startColor, trail.endColor, u);
    c.a *= trail.fadeAt(node.age);
    return c;
  };

  float hw = 0;
  if (nodes_.size() == 1) {
    Color c = styleAt(nodes_[0], hw);
    if (hw <= 0) return 0;
    addDot(nodes_[0].at, hw, c);
  } else {
    const size_t n = nodes_.size();
    Vec2 headSide, tailSide;
    float headHw = 0, tailHw = 0;
    Color headC, tailC;
    for (size_t i = 0; i < n; ++i) {
      const Vec2 in = i > 0 ? normalized(nodes_[i].at - nodes_[i - 1].at) : Vec2{};
      const Vec2 out = i + 1 < n ? normalized(nodes_[i + 1].at - nodes_[i].at) : Vec2{};
      Vec2 dir = i == 0 ? out : (i + 1 == n ? in : in + out);
      float miter = 1;
      if (length(dir) < 1e-3f) {
        dir = in;  // the stroke turns straight back
      } else {
        dir = normalized(dir);
        // Inner points widen at a bend so the strip keeps its width across it.
        if (i > 0 && i + 1 < n) miter = 1 / std::max(dot(dir, in), 1 / kMaxMiter);
      }
      const Color c = styleAt(nodes_[i], hw);
      const Vec2 side = perp(dir);
      addVertex(nodes_[i].at + side * (hw * miter), c);
      addVertex(nodes_[i].at - side * (hw * miter), c);
      if (i > 0) {
        const int a = static_cast<int>(2 * (i - 1));
        indices_.insert(indices_.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
      }
      if (i == 0) headSide = side, headHw = hw, headC = c;
      if (i + 1 == n) tailSide = side, tailHw = hw, tailC = c;
    }
    // The head's outside is a quarter turn on from its side vector, the tail's a quarter back.
    const int last = static_cast<int>(2 * (n - 1));
    if (headHw > 0) {
      const int center = static_cast<int>(verts_.size());
      addVertex(nodes_.front().at, headC);
      addCap(center, 0, 1, headSide, headHw, 1, headC);
    }
    if (tailHw > 0) {
      const int center = static_cast<int>(verts_.size());
      addVertex(nodes_.back().at, tailC);
      addCap(center, last, last + 1, tailSide, tailHw, -1, tailC);
    }
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, nullptr, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                     static_cast<int>(indices_.size()));
  return static_cast<int>(indices_.size() / 3);
}

}  // namespace mv
