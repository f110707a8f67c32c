#include "platform/physics_shapes.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace mv {
namespace {

// Geometry is prepared in double and handed to Box2D in float, so that rotation and the
// convex split do not lose the little precision a float world has.
struct P {
  double x = 0, y = 0;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
double cross(P a, P b) { return a.x * b.y - a.y * b.x; }
// Twice the signed area of the triangle a, b, c (positive when counter-clockwise).
double cross3(P a, P b, P c) { return cross(b - a, c - a); }

bool finite(float v) { return std::isfinite(v); }
bool finite(Vec2 v) { return finite(v.x) && finite(v.y); }

double signedArea2(const std::vector<P>& ring) {
  double a = 0;
  for (size_t i = 0, n = ring.size(); i < n; ++i) a += cross(ring[i], ring[(i + 1) % n]);
  return a;
}

double extent(const std::vector<P>& pts) {
  if (pts.empty()) return 0;
  double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  for (const P& p : pts) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return std::max(x1 - x0, y1 - y0);
}

// Drops repeated points, collinear points and zero-width spikes, so that every vertex left
// turns by a measurable angle.
void cleanRing(std::vector<P>& ring) {
  const double len = extent(ring);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; ring.size() >= 3 && i < ring.size();) {
      const size_t n = ring.size();
      const P ab = ring[i] - ring[(i + n - 1) % n], bc = ring[(i + 1) % n] - ring[i];
      const double lab = std::hypot(ab.x, ab.y), lbc = std::hypot(bc.x, bc.y);
      // A vertex on top of its neighbour, or one whose turn is too small to measure, goes; its
      // neighbours are looked at again since removing it changes their turns.
      if (lab <= 1e-12 * len || lbc <= 1e-12 * len || std::abs(cross(ab, bc)) <= 1e-9 * lab * lbc) {
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        i = i > 0 ? i - 1 : 0;
        changed = true;
      } else {
        ++i;
      }
    }
  }
  if (ring.size() < 3) ring.clear();
}

// A concave outline split into convex pieces: ear clipping into triangles, then neighbouring
// pieces joined while the union stays convex and within Box2D's vertex limit.
struct Decomposition {
  std::vector<P> ring;                   // cleaned local outline, counter-clockwise
  std::vector<std::vector<int>> pieces;  // indices into ring, counter-clockwise
};

std::vector<std::array<int, 3>> earClip(const std::vector<P>& p) {
  const double len = extent(p);
  const double tol = 1e-12 * len * len;
  std::vector<int> idx(p.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::vector<std::array<int, 3>> tris;

  auto isEar = [&](size_t k, bool strict) {
    const size_t m = idx.size();
    const int i0 = idx[(k + m - 1) % m], i1 = idx[k], i2 = idx[(k + 1) % m];
    const P a = p[i0], b = p[i1], c = p[i2];
    if (cross3(a, b, c) <= tol) return false;
    for (int j : idx) {
      if (j == i0 || j == i1 || j == i2) continue;
      const P q = p[j];
      if ((q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y) || (q.x == c.x && q.y == c.y)) continue;
      const double d1 = cross3(a, b, q), d2 = cross3(b, c, q), d3 = cross3(c, a, q);
      const bool inside = strict ? (d1 > tol && d2 > tol && d3 > tol) : (d1 >= -tol && d2 >= -tol && d3 >= -tol);
      if (inside) return false;
    }
    return true;
  };

  while (idx.size() > 3) {
    bool clipped = false;
    // A vertex lying exactly on a diagonal can block every ear under the cautious test; the
    // strict one still finds an ear of any simple outline.
    for (bool strict : {false, true}) {
      for (size_t k = 0; k < idx.size(); ++k) {
        if (!isEar(k, strict)) continue;
        const size_t m = idx.size();
        tris.push_back({idx[(k + m - 1) % m], idx[k], idx[(k + 1) % m]});
        idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(k));
        clipped = true;
        break;
      }
      if (clipped) break;
    }
    if (!clipped) return tris;  // self-crossing outline: keep what was clipped
  }
  if (cross3(p[idx[0]], p[idx[1]], p[idx[2]]) > tol) tris.push_back({idx[0], idx[1], idx[2]});
  return tris;
}

// Joins two counter-clockwise pieces across their shared edge (u→v in a, v→u in b).
std::vector<int> joinAcross(const std::vector<int>& a, const std::vector<int>& b, int u, int v) {
  const auto ia = std::find(a.begin(), a.end(), v) - a.begin();
  const auto ib = std::find(b.begin(), b.end(), u) - b.begin();
  std::vector<int> out;
  const size_t na = a.size(), nb = b.size();
  for (size_t k = 0; k < na; ++k) out.push_back(a[(static_cast<size_t>(ia) + k) % na]);      // v … u
  for (size_t k = 1; k + 1 < nb; ++k) out.push_back(b[(static_cast<size_t>(ib) + k) % nb]);  // after u … before v
  return out;
}

// Convex (collinear allowed) and, with collinear vertices dropped, small enough.
bool convexWithin(const std::vector<P>& p, std::vector<int>& piece, double tol) {
  const size_t n = piece.size();
  std::vector<int> kept;
  for (size_t i = 0; i < n; ++i) {
    const double c = cross3(p[piece[(i + n - 1) % n]], p[piece[i]], p[piece[(i + 1) % n]]);
    if (c < -tol) return false;
    if (c > tol) kept.push_back(piece[i]);
  }
  if (kept.size() > static_cast<size_t>(b2_maxPolygonVertices) || kept.size() < 3) return false;
  piece = std::move(kept);
  return true;
}

Decomposition decompose(const std::vector<Vec2>& points) {
  Decomposition d;
  d.ring.reserve(points.size());
  for (Vec2 v : points) d.ring.push_back({v.x, v.y});
  cleanRing(d.ring);
  if (d.ring.empty()) return d;
  const double len = extent(d.ring);
  double area2 = signedArea2(d.ring);
  if (std::abs(area2) <= 1e-10 * len * len) {
    d.ring.clear();
    return d;
  }
  if (area2 < 0) std::reverse(d.ring.begin(), d.ring.end());

  const double tol = 1e-12 * len * len;
  std::vector<int> whole(d.ring.size());
  std::iota(whole.begin(), whole.end(), 0);
  if (std::vector<int> w = whole; convexWithin(d.ring, w, tol) && w.size() == whole.size()) {
    d.pieces.push_back(std::move(w));
    return d;
  }

  for (const auto& t : earClip(d.ring)) d.pieces.push_back({t[0], t[1], t[2]});
  std::vector<bool> alive(d.pieces.size(), true);
  std::map<std::pair<int, int>, size_t> owner;  // directed edge → piece
  for (size_t i = 0; i < d.pieces.size(); ++i)
    for (size_t k = 0, n = d.pieces[i].size(); k < n; ++k) owner[{d.pieces[i][k], d.pieces[i][(k + 1) % n]}] = i;

  for (size_t i = 0; i < d.pieces.size(); ++i) {
    bool joined = true;
    while (joined && alive[i]) {
      joined = false;
      const std::vector<int> cur = d.pieces[i];
      for (size_t k = 0, n = cur.size(); k < n && !joined; ++k) {
        const int u = cur[k], v = cur[(k + 1) % n];
        const auto it = owner.find({v, u});
        if (it == owner.end() || it->second == i || !alive[it->second]) continue;
        const size_t j = it->second;
        std::vector<int> merged = joinAcross(cur, d.pieces[j], u, v);
        if (!convexWithin(d.ring, merged, tol)) continue;
        for (size_t e = 0, m = d.pieces[j].size(); e < m; ++e) owner.erase({d.pieces[j][e], d.pieces[j][(e + 1) % m]});
        for (size_t e = 0; e < n; ++e) owner.erase({cur[e], cur[(e + 1) % n]});
        alive[j] = false;
        d.pieces[j].clear();
        d.pieces[i] = std::move(merged);
        for (size_t e = 0, m = d.pieces[i].size(); e < m; ++e) owner[{d.pieces[i][e], d.pieces[i][(e + 1) % m]}] = i;
        joined = true;
      }
    }
  }
  std::erase_if(d.pieces, [](const std::vector<int>& piece) { return piece.empty(); });
  return d;
}

struct PointsHash {
  size_t operator()(const std::vector<Vec2>& pts) const {
    size_t h = pts.size();
    for (Vec2 v : pts) {
      for (float f : {v.x + 0.0f, v.y + 0.0f}) {  // + 0 folds -0 into 0, which compare equal
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        h ^= bits + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
      }
    }
    return h;
  }
};

struct Posing {
  double c, s, sx, sy, px, py, ox, oy;
  explicit Posing(const ShapePose& pose, Vec2 offset) {
    // Quarter turns are exact, so that upright and turned pieces that touch still touch.
    const double deg = std::fmod(static_cast<double>(pose.rotationDegrees), 360.0);
    if (deg == std::floor(deg) && static_cast<long>(deg) % 90 == 0) {
      const int q = static_cast<int>((static_cast<long>(deg) / 90 + 4) % 4);
      c = q == 0 ? 1 : q == 2 ? -1 : 0;
      s = q == 1 ? 1 : q == 3 ? -1 : 0;
    } else {
      const double rad = deg * (3.14159265358979323846 / 180.0);
      c = std::cos(rad), s = std::sin(rad);
    }
    sx = pose.scale.x, sy = pose.scale.y;
    px = pose.position.x, py = pose.position.y;
    ox = offset.x, oy = offset.y;
  }
  P operator()(P local) const {
    const double x = (local.x + ox) * sx, y = (local.y + oy) * sy;
    return {px + c * x - s * y, py + s * x + c * y};
  }
};

struct Piece {
  bool circle = false;
  b2PolygonShape poly;
  b2CircleShape disc;
  b2AABB box;
  const b2Shape* shape() const { return circle ? static_cast<const b2Shape*>(&disc) : &poly; }
};

b2AABB aabbOf(const b2Vec2* v, int n) {
  b2AABB box;
  box.lowerBound = box.upperBound = v[0];
  for (int i = 1; i < n; ++i) {
    box.lowerBound = b2Min(box.lowerBound, v[i]);
    box.upperBound = b2Max(box.upperBound, v[i]);
  }
  return box;
}

// A convex world-space piece handed to Box2D. The polygon fields are filled directly: Set()
// would weld vertices closer than Box2D's slop and replace a failed hull by a unit box, and its
// skin radius would make shapes a hundredth of a unit apart overlap.
bool makePolygon(const P* world, int count, Piece& out) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  b2Vec2 v[b2_maxPolygonVertices];
  for (int i = 0; i < count; ++i) {
    v[i].Set(static_cast<float>(world[i].x), static_cast<float>(world[i].y));
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return false;
  }
  auto dp = [&](int i) { return P{v[i].x, v[i].y}; };
  auto turn = [&](int n, int i) { return cross3(dp((i + n - 1) % n), dp(i), dp((i + 1) % n)); };
  double area2 = 0, x0 = v[0].x, x1 = x0, y0 = v[0].y, y1 = y0;
  for (int i = 0; i < count; ++i) {
    area2 += cross(dp(i), dp((i + 1) % count));
    x0 = std::min<double>(x0, v[i].x), x1 = std::max<double>(x1, v[i].x);
    y0 = std::min<double>(y0, v[i].y), y1 = std::max<double>(y1, v[i].y);
  }
  const double len = std::max(x1 - x0, y1 - y0);
  if (!(std::abs(area2) > 1e-9 * len * len)) return false;
  if (area2 < 0) std::reverse(v, v + count);
  // Rounding to float can flatten a vertex; dropping it keeps the piece convex.
  int n = count;
  for (int i = 0; i < n && n >= 3;) {
    if (turn(n, i) <= 0) {
      std::copy(v + i + 1, v + n, v + i);
      --n;
      i = 0;
    } else {
      ++i;
    }
  }
  if (n < 3) return false;

  b2PolygonShape& poly = out.poly;
  poly.m_count = n;
  poly.m_radius = 0.0f;
  double cx = 0, cy = 0, area = 0;
  for (int i = 0; i < n; ++i) {
    poly.m_vertices[i] = v[i];
    const b2Vec2 edge = v[(i + 1) % n] - v[i];
    b2Vec2 normal(edge.y, -edge.x);
    if (normal.Normalize() <= 0.0f) return false;
    poly.m_normals[i] = normal;
    if (i >= 1 && i + 1 < n) {
      const P o = dp(0), b = dp(i), c = dp(i + 1);
      const double a = 0.5 * cross3(o, b, c);
      area += a;
      cx += a * (o.x + b.x + c.x) / 3.0;
      cy += a * (o.y + b.y + c.y) / 3.0;
    }
  }
  poly.m_centroid.Set(static_cast<float>(cx / area), static_cast<float>(cy / area));
  out.circle = false;
  out.box = aabbOf(poly.m_vertices, n);
  return true;
}

b2Transform identity() {
  b2Transform id;
  id.SetIdentity();
  return id;
}

bool inside(const b2AABB& box, b2Vec2 p) {
  return p.x >= box.lowerBound.x && p.y >= box.lowerBound.y && p.x <= box.upperBound.x && p.y <= box.upperBound.y;
}

bool testPoint(const Piece& piece, b2Vec2 p) { return inside(piece.box, p) && piece.shape()->TestPoint(identity(), p); }

// Whether the segment p1 + t·d, t in [0, tmax], meets the box (slab test).
bool segmentMeets(const b2AABB& box, b2Vec2 p1, b2Vec2 d, float tmax) {
  float lo = 0, hi = tmax;
  for (int axis = 0; axis < 2; ++axis) {
    const float o = axis ? p1.y : p1.x, dir = axis ? d.y : d.x;
    const float bmin = axis ? box.lowerBound.y : box.lowerBound.x, bmax = axis ? box.upperBound.y : box.upperBound.x;
    if (dir == 0) {
      if (o < bmin || o > bmax) return false;
      continue;
    }
    float t0 = (bmin - o) / dir, t1 = (bmax - o) / dir;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0), hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

}  // namespace

struct ShapeWorld::Impl {
  struct Entry {
    int first = 0, count = 0;  // range in pieces; count 0 for a degenerate shape
    b2AABB box;
  };
  std::vector<Entry> entries;
  std::vector<Piece> pieces;
  // Colliders are posed again every step with the same outlines; splitting them once is enough.
  std::unordered_map<std::vector<Vec2>, Decomposition, PointsHash> splits;

  const Decomposition& split(const std::vector<Vec2>& points) {
    if (auto it = splits.find(points); it != splits.end()) return it->second;
    if (splits.size() >= 512) splits.clear();
    return splits.emplace(points, decompose(points)).first->second;
  }

  // Pieces no entry points to any more: a replaced shape's new pieces go at the end.
  int unused = 0;
  // The pairs found since the last change of a shape: a step in which nothing moved finds these.
  std::vector<std::pair<int, int>> pairs;
  bool pairsFresh = false;

  Entry make(const ShapeDesc& desc, const ShapePose& pose) {
    Entry e;
    e.first = static_cast<int>(pieces.size());
    build(desc, pose);
    e.count = static_cast<int>(pieces.size()) - e.first;
    if (e.count > 0) {
      e.box = pieces[static_cast<size_t>(e.first)].box;
      for (int i = e.first + 1; i < e.first + e.count; ++i) e.box.Combine(pieces[static_cast<size_t>(i)].box);
    } else {
      P at = Posing(pose, desc.offset)({0, 0});
      if (!std::isfinite(static_cast<float>(at.x)) || !std::isfinite(static_cast<float>(at.y))) at = {0, 0};
      e.box.lowerBound = e.box.upperBound = b2Vec2(static_cast<float>(at.x), static_cast<float>(at.y));
    }
    return e;
  }

  // Shapes that move every step leave their old pieces behind; once those outnumber the live
  // ones the list is packed again, in entry order, so memory stays within twice what is posed.
  void compactIfWasteful() {
    if (unused <= static_cast<int>(pieces.size()) - unused || unused < 64) return;
    std::vector<Piece> packed;
    packed.reserve(pieces.size() - static_cast<size_t>(unused));
    for (Entry& e : entries) {
      const int first = static_cast<int>(packed.size());
      packed.insert(packed.end(), pieces.begin() + e.first, pieces.begin() + e.first + e.count);
      e.first = first;
    }
    pieces = std::move(packed);
    unused = 0;
  }

  void addPolygon(const P* world, int count) {
    pieces.emplace_back();
    if (!makePolygon(world, count, pieces.back())) pieces.pop_back();
  }

  void build(const ShapeDesc& desc, const ShapePose& pose) {
    if (!finite(pose.position) || !finite(pose.rotationDegrees) || !finite(pose.scale) || !finite(desc.offset)) return;
    if (pose.scale.x == 0 || pose.scale.y == 0) return;
    const Posing posing(pose, desc.offset);
    switch (desc.kind) {
      case ShapeDesc::Kind::Circle: {
        const double r = static_cast<double>(desc.radius) * std::max(std::abs(posing.sx), std::abs(posing.sy));
        const P c = posing({0, 0});
        const b2Vec2 centre(static_cast<float>(c.x), static_cast<float>(c.y));
        const float radius = static_cast<float>(r);
        if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
        Piece& piece = pieces.emplace_back();
        piece.circle = true;
        piece.disc.m_p = centre;
        piece.disc.m_radius = radius;
        const b2Vec2 rr(radius, radius);
        piece.box.lowerBound = centre - rr;
        piece.box.upperBound = centre + rr;
        return;
      }
      case ShapeDesc::Kind::Box: {
        if (!finite(desc.size)) return;
        const double hx = 0.5 * std::abs(static_cast<double>(desc.size.x));
        const double hy = 0.5 * std::abs(static_cast<double>(desc.size.y));
        if (hx == 0 || hy == 0) return;
        const P world[4]{posing({-hx, -hy}), posing({hx, -hy}), posing({hx, hy}), posing({-hx, hy})};
        addPolygon(world, 4);
        return;
      }
      case ShapeDesc::Kind::Polygon: {
        if (desc.points.size() < 3) return;
        for (Vec2 v : desc.points)
          if (!finite(v)) return;
        const Decomposition& d = split(desc.points);
        P world[b2_maxPolygonVertices];
        for (const auto& indices : d.pieces) {
          const int n = static_cast<int>(indices.size());
          if (n > b2_maxPolygonVertices) continue;  // the split never makes one; the array is that big
          for (int i = 0; i < n; ++i) world[i] = posing(d.ring[static_cast<size_t>(indices[static_cast<size_t>(i)])]);
          addPolygon(world, n);
        }
        return;
      }
    }
  }

  bool narrow(const Entry& a, const Entry& b) const {
    const b2Transform id = identity();
    for (int i = a.first; i < a.first + a.count; ++i) {
      const Piece& pa = pieces[static_cast<size_t>(i)];
      for (int j = b.first; j < b.first + b.count; ++j) {
        const Piece& pb = pieces[static_cast<size_t>(j)];
        if (b2TestOverlap(pa.box, pb.box) && b2TestOverlap(pa.shape(), 0, pb.shape(), 0, id, id)) return true;
      }
    }
    return false;
  }
};

ShapeWorld::ShapeWorld() : impl_(std::make_unique<Impl>()) {}
ShapeWorld::~ShapeWorld() = default;
ShapeWorld::ShapeWorld(ShapeWorld&&) noexcept = default;
ShapeWorld& ShapeWorld::operator=(ShapeWorld&&) noexcept = default;

void ShapeWorld::clear() {
  impl_->entries.clear();
  impl_->pieces.clear();
  impl_->unused = 0;
  impl_->pairsFresh = false;
}

int ShapeWorld::size() const { return static_cast<int>(impl_->entries.size()); }

int ShapeWorld::add(const ShapeDesc& desc, const ShapePose& pose) {
  Impl& m = *impl_;
  m.pairsFresh = false;
  m.entries.push_back(m.make(desc, pose));
  return static_cast<int>(m.entries.size()) - 1;
}

bool ShapeWorld::replace(int index, const ShapeDesc& desc, const ShapePose& pose) {
  Impl& m = *impl_;
  if (index < 0 || index >= size()) return false;
  m.pairsFresh = false;
  Impl::Entry& old = m.entries[static_cast<size_t>(index)];
  m.unused += old.count;
  old = m.make(desc, pose);
  m.compactIfWasteful();
  return true;
}

// Sort and sweep: shapes ordered by the low edge of their bounds along the axis their centres
// spread over most; each is compared only with those whose span along that axis it reaches.
const std::vector<std::pair<int, int>>& ShapeWorld::overlappingPairs() const {
  Impl& m = *impl_;
  if (m.pairsFresh) return m.pairs;
  struct Span {
    float lo, hi;
    int shape;
  };
  std::vector<Span> spans;
  spans.reserve(m.entries.size());
  double sum[2] = {0, 0}, sq[2] = {0, 0};
  for (const auto& e : m.entries) {
    if (e.count == 0) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const double c = 0.5 * (axis ? e.box.lowerBound.y + e.box.upperBound.y : e.box.lowerBound.x + e.box.upperBound.x);
      sum[axis] += c, sq[axis] += c * c;
    }
  }
  const double n = std::max<double>(1, static_cast<double>(m.entries.size()));
  const bool useY = sq[1] / n - (sum[1] / n) * (sum[1] / n) > sq[0] / n - (sum[0] / n) * (sum[0] / n);
  for (int i = 0; i < static_cast<int>(m.entries.size()); ++i) {
    const auto& e = m.entries[static_cast<size_t>(i)];
    if (e.count == 0) continue;
    spans.push_back(useY ? Span{e.box.lowerBound.y, e.box.upperBound.y, i}
                         : Span{e.box.lowerBound.x, e.box.upperBound.x, i});
  }
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.lo < b.lo || (a.lo == b.lo && a.shape < b.shape); });

  std::vector<std::pair<int, int>>& pairs = m.pairs;
  pairs.clear();
  for (size_t i = 0; i < spans.size(); ++i) {
    const auto& a = m.entries[static_cast<size_t>(spans[i].shape)];
    for (size_t j = i + 1; j < spans.size() && spans[j].lo <= spans[i].hi; ++j) {
      const auto& b = m.entries[static_cast<size_t>(spans[j].shape)];
      if (b2TestOverlap(a.box, b.box) && m.narrow(a, b)) pairs.push_back(std::minmax(spans[i].shape, spans[j].shape));
    }
  }
  std::sort(pairs.begin(), pairs.end());
  m.pairsFresh = true;
  return pairs;
}

bool ShapeWorld::overlaps(int a, int b) const {
  const Impl& m = *impl_;
  const int n = static_cast<int>(m.entries.size());
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return false;
  const auto& ea = m.entries[static_cast<size_t>(a)];
  const auto& eb = m.entries[static_cast<size_t>(b)];
  return ea.count > 0 && eb.count > 0 && b2TestOverlap(ea.box, eb.box) && m.narrow(ea, eb);
}

std::vector<int> ShapeWorld::query(Vec2 point) const {
  std::vector<int> found;
  query(point, found);
  return found;
}

void ShapeWorld::query(Vec2 point, std::vector<int>& found) const {
  const Impl& m = *impl_;
  found.clear();
  if (!finite(point)) return;
  const b2Vec2 p(point.x, point.y);
  for (int s = 0; s < static_cast<int>(m.entries.size()); ++s) {
    const auto& e = m.entries[static_cast<size_t>(s)];
    if (e.count == 0 || !inside(e.box, p)) continue;
    for (int i = e.first; i < e.first + e.count; ++i) {
      if (testPoint(m.pieces[static_cast<size_t>(i)], p)) {
        found.push_back(s);
        break;
      }
    }
  }
}

Aabb ShapeWorld::bounds(int shape) const {
  if (shape < 0 || shape >= size()) throw std::out_of_range("ShapeWorld::bounds: no shape " + std::to_string(shape));
  const auto& e = impl_->entries[static_cast<size_t>(shape)];
  return {{e.box.lowerBound.x, e.box.lowerBound.y}, {e.box.upperBound.x, e.box.upperBound.y}};
}

std::vector<ConvexPiece> ShapeWorld::pieces(int shape) const {
  std::vector<ConvexPiece> out;
  if (shape < 0 || shape >= size()) return out;
  const auto& e = impl_->entries[static_cast<size_t>(shape)];
  for (int i = e.first; i < e.first + e.count; ++i) {
    const Piece& piece = impl_->pieces[static_cast<size_t>(i)];
    ConvexPiece& c = out.emplace_back();
    c.circle = piece.circle;
    if (piece.circle) {
      c.centre = {piece.disc.m_p.x, piece.disc.m_p.y};
      c.radius = piece.disc.m_radius;
      continue;
    }
    for (int v = 0; v < piece.poly.m_count; ++v) c.points.push_back({piece.poly.m_vertices[v].x, piece.poly.m_vertices[v].y});
  }
  return out;
}

bool ShapeWorld::raycast(Vec2 from, Vec2 dir, float maxDist, RayHit* hit) const {
  const Impl& m = *impl_;
  if (!finite(from) || !finite(dir) || !finite(maxDist) || !(maxDist > 0)) return false;
  const double dl = std::hypot(static_cast<double>(dir.x), static_cast<double>(dir.y));
  if (!(dl > 0)) return false;
  const b2Vec2 d(static_cast<float>(dir.x / dl), static_cast<float>(dir.y / dl));
  b2RayCastInput input;
  input.p1.Set(from.x, from.y);
  input.p2 = input.p1 + maxDist * d;
  input.maxFraction = 1.0f;
  if (!((input.p2 - input.p1).LengthSquared() > 0.0f)) return false;

  const b2Transform id = identity();
  int best = -1;
  b2Vec2 normal(0, 0);
  for (int s = 0; s < static_cast<int>(m.entries.size()); ++s) {
    const auto& e = m.entries[static_cast<size_t>(s)];
    if (e.count == 0 || !segmentMeets(e.box, input.p1, d, input.maxFraction * maxDist)) continue;
    // A ray from inside a concave shape would meet the seams between its pieces; such a shape
    // is passed through, as a convex one is.
    bool startsInside = false;
    for (int i = e.first; i < e.first + e.count && !startsInside; ++i)
      startsInside = testPoint(m.pieces[static_cast<size_t>(i)], input.p1);
    if (startsInside) continue;
    for (int i = e.first; i < e.first + e.count; ++i) {
      b2RayCastOutput out;
      // Shapes are visited in index order and only a strictly nearer hit replaces the best, so a
      // tie goes to the lower index.
      if (m.pieces[static_cast<size_t>(i)].shape()->RayCast(&out, input, id, 0) &&
          (best < 0 || out.fraction < input.maxFraction)) {
        best = s;
        input.maxFraction = out.fraction;
        normal = out.normal;
      }
    }
  }
  if (best < 0) return false;
  if (hit) {
    const b2Vec2 at = input.p1 + input.maxFraction * (input.p2 - input.p1);
    hit->shape = best;
    hit->point = {at.x, at.y};
    hit->normal = {normal.x, normal.y};
    hit->distance = input.maxFraction * maxDist;
  }
  return true;
}

}  // namespace mv
