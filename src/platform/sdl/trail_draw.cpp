#include "platform/sdl/trail_draw.h"

#include "platform/sdl/draw_list.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/world.h"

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
constexpr float kMaxBowPx = 0.6f;
constexpr float kMaxTurn = 0.2f;     // radians, summed over the points left out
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
// Rotated by the angle whose cosine and sine are `by` (a rotation of the unit x vector), so that
// a round end costs one sine and cosine rather than one per rim vertex.
Vec2 turned(Vec2 v, Vec2 by) { return {v.x * by.x - v.y * by.y, v.x * by.y + v.y * by.x}; }

// Rounded by adding a half: this runs for every vertex of every trail each frame, where a call
// to lround would cost more than building the vertex.
uint8_t byte(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f + 0.5f); }
SDL_Color sdlColor(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

// Triangles of a half circle: as few as keep every chord within a fifth of a pixel of the rim.
// Triangles are drawn without smoothing, so a closer fit lights no other pixel; a wide end stays
// round and a thin one costs little.
constexpr float kMaxCapErrorPx = 0.2f;
int capSegments(float radius) {
  if (radius <= 2 * kMaxCapErrorPx) return 3;
  const float chordAngle = 2 * std::acos(1 - kMaxCapErrorPx / radius);
  return std::clamp(static_cast<int>(std::ceil(kPi / chordAngle)), 3, 32);
}

}  // namespace

StripJoin stripJoin(Vec2 in, Vec2 out, bool first, bool inner) {
  StripJoin j{first ? out : in + out, 1};
  const float len = length(j.dir);
  if (len < 1e-3f) {
    j.dir = in;  // the strip turns straight back
  } else {
    j.dir = j.dir * (1 / len);
    if (inner) j.miter = 1 / std::max(dot(j.dir, in), 1 / kMaxMiter);
  }
  return j;
}

TrailDrawer::TrailDrawer() = default;
TrailDrawer::~TrailDrawer() = default;

// Pixels from the world origin: the output mapping without its shift.
Vec2 TrailDrawer::pixel(Vec3 w, float ppu) { return {w.x * ppu, -w.y * ppu}; }

// Takes in the next recorded point. `pending` is the last point seen, kept only if the path bends
// there enough (or the run since the last kept one grows too long); the oldest point always stays.
void TrailDrawer::take(Strip& s, const TrailRenderer::Recorded& r) {
  s.lastSerial = r.serial;
  const Vec2 p = pixel(r.position, s.ppu);
  if (s.kept.empty()) {
    s.prev = {p, 0, r.at, r.serial};
    s.kept.push_back(s.prev);
    return;
  }
  const Vec2 d = p - s.prev.at;
  const float step = length(d);
  if (step < kMinStepPx) return;
  const Kept here{p, s.prev.along + step, r.at, r.serial};
  const Vec2 dir = d * (1 / step);
  if (s.hasPending) {
    // The bend at the pending point; one past a right angle always stays.
    s.turn += dot(s.pendingDir, dir) < 0 ? kPi : std::fabs(cross(s.pendingDir, dir));
    const float span = static_cast<float>(here.along - s.kept.back().along);
    if (s.turn > kMaxTurn || span > kMaxSpanPx || span * s.turn > 8 * kMaxBowPx) {
      s.kept.push_back(s.pending);
      s.turn = 0;
    }
  }
  s.pending = here, s.pendingDir = dir, s.hasPending = true;
  s.prev = here;
}

void TrailDrawer::restart(Strip& s, const TrailRenderer& trail, float ppu, size_t firstLive) {
  s.kept.clear();
  s.hasPending = false;
  s.turn = 0;
  s.ppu = ppu;
  const auto& pts = trail.recorded();
  for (size_t i = firstLive; i < pts.size(); ++i) take(s, pts[i]);
}

// Brings the strip up to the trail's live points: drops what aged out at the tail, takes in
// what was recorded at the head.
void TrailDrawer::follow(Strip& s, const TrailRenderer& trail, float ppu) {
  const auto& pts = trail.recorded();
  // Between advances (a disabled trail, a draw before this frame's advance) points may be past
  // their time without having been dropped yet; they are not live.
  const double now = trail.world().time();
  size_t first = 0;
  while (first < pts.size() && trail.expired(pts[first], now)) ++first;
  size_t next = pts.size();
  while (next > first && pts[next - 1].serial > s.lastSerial) --next;
  // A zoom changes every distance in pixels; a trail that lost the newest point taken in (cleared,
  // or aged out whole) starts a new stroke.
  if (s.ppu != ppu || s.kept.empty() || next == first || pts[next - 1].serial != s.lastSerial)
    return restart(s, trail, ppu, first);
  const uint64_t oldest = pts[first].serial;
  bool trimmed = false;
  while (!s.kept.empty() && s.kept.front().serial < oldest) s.kept.pop_front(), trimmed = true;
  if (s.kept.empty()) return restart(s, trail, ppu, first);
  // The oldest live point becomes the tail. It lay on the run to the next kept point, which only
  // gets shorter, so that run still follows the points left out of it closely.
  if (trimmed && s.kept.front().serial != oldest) {
    const Vec2 p = pixel(pts[first].position, ppu);
    const float gap = length(s.kept.front().at - p);
    if (gap >= kMinStepPx) s.kept.push_front({p, s.kept.front().along - gap, pts[first].at, oldest});
  }
  for (size_t i = next; i < pts.size(); ++i) take(s, pts[i]);
}

void TrailDrawer::collect(const TrailRenderer& trail, const OutputView& view) {
  nodes_.clear();
  Strip& s = strips_[&trail];
  s.used = true;
  follow(s, trail, view.ppu);
  if (s.kept.empty()) return;
  const double now = trail.world().time();
  const Kept& head = s.hasPending ? s.pending : s.kept.back();
  auto node = [&](const Kept& k) {
    nodes_.push_back({{view.ox + k.at.x, view.oy + k.at.y}, static_cast<float>(head.along - k.along),
                      static_cast<float>(now - k.recorded)});
  };
  if (s.hasPending) node(s.pending);
  for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it) node(*it);
}

void TrailDrawer::addVertex(Vec2 p, SDL_Color c) { verts_.push_back({{p.x, p.y}, c, {0, 0}}); }

// A fan from the rim vertex `rimStart` round to `rimEnd`, turning `normal` by half a turn in the
// direction `turn` (+1 or -1) about the vertex `center`. Vertices and indices are written in
// place: this runs twice for every trail each frame.
void TrailDrawer::addCap(int center, int rimStart, int rimEnd, Vec2 normal, float radius, float turn, SDL_Color c) {
  const Vec2 at{verts_[center].position.x, verts_[center].position.y};
  const int n = capSegments(radius);
  const Vec2 step = rotated({1, 0}, turn * kPi / n);
  const int first = static_cast<int>(verts_.size());
  verts_.resize(verts_.size() + n - 1);
  const size_t fan = indices_.size();
  indices_.resize(fan + 3 * static_cast<size_t>(n));
  int* idx = indices_.data() + fan;
  Vec2 rim = normal * radius;
  int prev = rimStart;
  for (int k = 1; k < n; ++k) {
    rim = turned(rim, step);
    const int here = first + k - 1;
    verts_[here] = {{at.x + rim.x, at.y + rim.y}, c, {0, 0}};
    *idx++ = center, *idx++ = prev, *idx++ = here;
    prev = here;
  }
  *idx++ = center, *idx++ = prev, *idx++ = rimEnd;
}

void TrailDrawer::addDot(Vec2 p, float radius, SDL_Color c) {
  const int center = static_cast<int>(verts_.size());
  addVertex(p, c);
  const int n = 2 * capSegments(radius);
  const Vec2 step = rotated({1, 0}, 2 * kPi / n);
  Vec2 rim{radius, 0};
  for (int k = 0; k < n; ++k, rim = turned(rim, step)) addVertex(p + rim, c);
  for (int k = 0; k < n; ++k) indices_.insert(indices_.end(), {center, center + 1 + k, center + 1 + (k + 1) % n});
}

void TrailDrawer::addStrip(const TrailRenderer& trail, float ppu) {
  const size_t n = nodes_.size();
  const int base = static_cast<int>(verts_.size());
  const float total = nodes_.back().along;
  const float halfStart = trail.startWidth * ppu / 2, halfEnd = trail.endWidth * ppu / 2;
  // Width and colour run from start (the newest point) to end (the oldest) along the strip's
  // length; the alpha also fades with each point's age.
  // Products with reciprocals rather than a division per point.
  const float perLength = total > 0 ? 1 / total : 0;
  const float perAge = trail.time > 0 ? 1 / trail.time : 0;
  auto styleAt = [&](const Node& node, float& halfWidth) {
    const float u = node.along * perLength;
    halfWidth = std::max(0.0f, lerp(halfStart, halfEnd, u));
    Color c = lerp(trail.startColor, trail.endColor, u);
    c.a *= clamp01(1 - node.age * perAge);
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
  verts_.resize(verts_.size() + 2 * n);
  SDL_Vertex* v = verts_.data() + base;
  const size_t quads = indices_.size();
  indices_.resize(quads + 6 * (n - 1));
  int* idx = indices_.data() + quads;
  Vec2 in{};
  for (size_t i = 0; i < n; ++i) {
    const Vec2 out = i + 1 < n ? (nodes_[i + 1].at - nodes_[i].at) * (1 / (nodes_[i + 1].along - nodes_[i].along))
                               : in;
    const auto [dir, miter] = stripJoin(in, out, i == 0, i > 0 && i + 1 < n);
    const SDL_Color c = styleAt(nodes_[i], hw);
    const Vec2 side = perp(dir);
    const Vec2 reach = side * (hw * miter), at = nodes_[i].at;
    *v++ = {{at.x + reach.x, at.y + reach.y}, c, {0, 0}};
    *v++ = {{at.x - reach.x, at.y - reach.y}, c, {0, 0}};
    if (i > 0) {
      const int a = base + static_cast<int>(2 * (i - 1));
      *idx++ = a, *idx++ = a + 1, *idx++ = a + 2, *idx++ = a + 1, *idx++ = a + 3, *idx++ = a + 2;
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

void TrailDrawer::flush(DrawList& list) {
  if (indices_.empty()) return;
  list.geometry(nullptr, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                static_cast<int>(indices_.size()), SDL_Color{255, 255, 255, 255}, SDL_BLENDMODE_BLEND);
  discard();
}

void TrailDrawer::endFrame() {
  std::erase_if(strips_, [](const auto& entry) { return !entry.second.used; });
  for (auto& entry : strips_) entry.second.used = false;
}

void TrailDrawer::discard() {
  verts_.clear();
  indices_.clear();
}

}  // namespace mv
