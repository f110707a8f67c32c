/*
 * Tests ShapeWorld with hand-computed tables, degenerate input and random scenes. Small builders
 * make a shape description and a pose, which add() stores under consecutive indices; those indices
 * are then how pair, point, ray and bounds answers name a shape. In the random tests the same
 * descriptions also go through outlineOf, which poses them in double precision, and separate
 * geometry code decides what the right answer is. Answers too near a boundary for float and double
 * to agree on are skipped, so the tests also count how many cases were really judged.
 */
#include "platform/physics_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace mv {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

// The size is the full width and height, centred on the offset: box(1, 1) spans -0.5 to 0.5 on
// both axes. The offset is in the shape's own units, so the pose scales and rotates it too.
ShapeDesc box(float w, float h, Vec2 offset = {}) {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Box;
  d.size = {w, h};
  d.offset = offset;
  return d;
}
ShapeDesc circle(float r, Vec2 offset = {}) {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Circle;
  d.radius = r;
  d.offset = offset;
  return d;
}
// The outline closes itself: the last point joins back to the first, so the first point is not
// repeated at the end.
ShapeDesc polygon(std::vector<Vec2> pts, Vec2 offset = {}) {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Polygon;
  d.points = std::move(pts);
  d.offset = offset;
  return d;
}
// Rotation is in degrees, counterclockwise. A negative scale mirrors the shape on that axis.
ShapePose at(float x, float y, float rot = 0, Vec2 scale = {1, 1}) { return {{x, y}, rot, scale}; }

// An L: a 2×2 square with its upper-right quarter cut away.
const std::vector<Vec2> kL{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

// One row of the pair table: two posed shapes and whether they should meet, touching included. The
// name goes into the failure trace.
struct PairCase {
  std::string name;
  ShapeDesc a;
  ShapePose pa;
  ShapeDesc b;
  ShapePose pb;
  bool overlap;
};

TEST(ShapeWorldPairs, TableOfShapePairs) {
  // Most distances can be checked by hand. A unit box turned 45° reaches 0.707, so with the
  // other's 0.5 it covers a distance of 1.1. A circle at (0.9, 0.9) is 0.566 from the corner (0.5,
  // 0.5), beyond its radius of 0.5, while at (0.8, 0.8) it is only 0.424 away. For the two Ls, the
  // turned one's arm starts at x = 1.05 when placed at 3.05, just past the other's arm ending at
  // 1, and at 0.9 when placed at 2.9.
  const std::vector<PairCase> cases{
      {"boxes overlapping", box(1, 1), at(0, 0), box(1, 1), at(0.9f, 0.2f), true},
      {"boxes sharing an edge count as overlapping", box(1, 1), at(0, 0), box(1, 1), at(1, 0), true},
      {"boxes a hundredth apart (no skin around polygons)", box(1, 1), at(0, 0), box(1, 1), at(1.01f, 0), false},
      {"boxes apart", box(1, 1), at(0, 0), box(1, 1), at(3, 0), false},
      {"negative size is the same box", box(-1, -1), at(0, 0), box(1, 1), at(0.95f, 0), true},
      {"45° box reaches past its unrotated edge", box(1, 1), at(0, 0, 45), box(1, 1), at(1.1f, 0), true},
      {"unrotated box does not reach", box(1, 1), at(0, 0), box(1, 1), at(1.1f, 0), false},
      {"45° box facing a corner: aabbs overlap, shapes do not", box(1, 1), at(0, 0), box(1, 1), at(0.95f, 0.95f, 45),
       false},
      {"circle off a box corner: aabbs overlap, shapes do not", box(1, 1), at(0, 0), circle(0.5f), at(0.9f, 0.9f),
       false},
      {"circle over a box corner", box(1, 1), at(0, 0), circle(0.5f), at(0.8f, 0.8f), true},
      {"circles overlapping", circle(1), at(0, 0), circle(1), at(1.9f, 0), true},
      {"circles apart", circle(1), at(0, 0), circle(1), at(2.1f, 0), false},
      {"box stretched by scale reaches", box(1, 1), at(0, 0, 0, {3, 1}), box(1, 1), at(1.9f, 0), true},
      {"box squeezed by scale does not", box(1, 1), at(0, 0, 0, {1, 0.2f}), box(1, 1), at(0, 0.7f), false},
      {"offset is scaled and rotated", box(1, 1, {1, 0}), at(0, 0, 90, {2, 2}), box(0.2f, 0.2f), at(0, 2), true},
      {"offset is scaled and rotated (old spot empty)", box(1, 1, {1, 0}), at(0, 0, 90, {2, 2}), box(0.2f, 0.2f),
       at(2, 0), false},
      {"circle under non-uniform scale uses the larger axis", circle(0.5f), at(0, 0, 0, {1, 3}), box(0.2f, 0.2f),
       at(1.3f, 0), true},
      {"circle radius uses |scale|", circle(0.5f), at(0, 0, 0, {-2, 1}), box(0.2f, 0.2f), at(1.05f, 0), true},
      {"L notch: aabbs overlap, shapes do not", polygon(kL), at(0, 0), circle(0.3f), at(1.6f, 1.6f), false},
      {"L notch holds a box that misses the L", polygon(kL), at(0, 0), box(0.8f, 0.8f), at(1.5f, 1.5f), false},
      {"L arm", polygon(kL), at(0, 0), circle(0.3f), at(0.5f, 1.5f), true},
      {"L clockwise winding is the same L", polygon({kL.rbegin(), kL.rend()}), at(0, 0), circle(0.3f), at(1.6f, 0.5f),
       true},
      {"box meeting only the L's aabb corner", polygon(kL), at(0, 0), box(1, 1), at(2.5f, 2.5f), false},
      {"two Ls across each other's notch, apart", polygon(kL), at(0, 0), polygon(kL), at(3.05f, 3.05f, 180), false},
      {"two Ls across each other's notch, meeting", polygon(kL), at(0, 0), polygon(kL), at(2.9f, 2.9f, 180), true},
      {"mirrored triangle lies left of the axis", polygon({{0, 0}, {1, 0}, {0, 1}}), at(0, 0, 0, {-1, 1}), circle(0.2f),
       at(-0.3f, 0.3f), true},
      {"mirrored triangle left the right side empty", polygon({{0, 0}, {1, 0}, {0, 1}}), at(0, 0, 0, {-1, 1}),
       circle(0.2f), at(0.3f, 0.3f), false},
      {"mirrored L keeps its notch", polygon(kL), at(0, 0, 0, {-1, 1}), circle(0.3f), at(-1.6f, 1.6f), false},
      {"mirrored L keeps its arm", polygon(kL), at(0, 0, 0, {-1, 1}), circle(0.3f), at(-0.5f, 1.5f), true},
      {"L flipped both ways", polygon(kL), at(0, 0, 0, {-1, -1}), circle(0.3f), at(-0.5f, -1.5f), true},
  };
  for (const PairCase& c : cases) {
    // Each row runs in both insertion orders, because the overlap test may take a different route
    // depending on which shape has the lower index. The expected pair is {0, 1} either way, since
    // a pair lists its lower index first.
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(c.name + (swapped ? " (added the other way round)" : ""));
      ShapeWorld w;
      if (!swapped) {
        w.add(c.a, c.pa), w.add(c.b, c.pb);
      } else {
        w.add(c.b, c.pb), w.add(c.a, c.pa);
      }
      EXPECT_EQ(w.overlaps(0, 1), c.overlap);
      EXPECT_EQ(w.overlaps(1, 0), c.overlap);
      EXPECT_EQ(w.overlappingPairs(), (c.overlap ? Pairs{{0, 1}} : Pairs{}));
    }
  }
}

// Convex outlines longer than Box2D's 8-vertex limit are split too.
TEST(ShapeWorldPairs, ManySidedConvexPolygon) {
  // A regular 24-gon with its corners at radius 2. Its edges come as close to the centre as
  // 2·cos(7.5°) = 1.983, so the rim lies between 1.983 and 2.
  std::vector<Vec2> ring;
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) * 2 * 3.14159265f / 24;
    ring.push_back({2 * std::cos(a), 2 * std::sin(a)});
  }
  ShapeWorld w;
  w.add(polygon(ring), at(0, 0));
  // Probes just inside and just outside the rim in every direction, each a small circle.
  for (int i = 0; i < 48; ++i) {
    // The half step puts the probes between multiples of 7.5°. The inner ones reach out to 1.85,
    // short of the rim, and the outer ones reach in to 2.05, past it. Neighbouring inner probes
    // are about 0.235 apart, more than their 0.1 diameter, so no two probes pair with each other.
    const float a = (static_cast<float>(i) + 0.5f) * 2 * 3.14159265f / 48;
    w.add(circle(0.05f), at(1.8f * std::cos(a), 1.8f * std::sin(a)));
    w.add(circle(0.05f), at(2.1f * std::cos(a), 2.1f * std::sin(a)));
  }
  const Pairs pairs = w.overlappingPairs();
  Pairs expected;
  // Probes were added in turn, inner then outer, after the polygon at index 0: direction i has its
  // inner probe at 1 + 2i and its outer one at 2 + 2i. Only the inner ones should pair.
  for (int i = 0; i < 48; ++i) expected.emplace_back(0, 1 + 2 * i);
  EXPECT_EQ(pairs, expected);
  // The polygon is split into several pieces, but its index must come back just once.
  EXPECT_EQ(w.query({0, 0}), std::vector<int>{0});
}

TEST(ShapeWorldPairs, PairsAreSortedAndFollowInsertionOrder) {
  const std::vector<std::pair<ShapeDesc, ShapePose>> shapes{
      {box(1, 1), at(0, 0)},           // 0
      {circle(0.5f), at(10, 10)},      // 1, alone
      {box(1, 1), at(0.8f, 0)},        // 2: meets 0 and 3
      {circle(0.4f), at(0.5f, 0.5f)},  // 3: meets 0 and 2
      {polygon(kL), at(-3, 0)},        // 4, alone
      {box(1, 1), at(10.4f, 10)},      // 5: meets 1
  };
  ShapeWorld w;
  for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(w.add(shapes[i].first, shapes[i].second), static_cast<int>(i));
  EXPECT_EQ(w.size(), 6);
  const Pairs expected{{0, 2}, {0, 3}, {1, 5}, {2, 3}};
  EXPECT_EQ(w.overlappingPairs(), expected);
  EXPECT_EQ(w.overlappingPairs(), expected) << "asking twice changes nothing";

  // Added in reverse, index i becomes 5 - i.
  ShapeWorld r;
  // The decrement sits in the condition because i is unsigned: the body sees 5 down to 0 and the
  // loop ends before i could wrap.
  for (size_t i = shapes.size(); i-- > 0;) r.add(shapes[i].first, shapes[i].second);
  Pairs mapped;
  // The two ends swap so that the lower index stays first: {0, 2} becomes {3, 5}. The mapped list
  // then comes out as {3, 5}, {2, 5}, {0, 4}, {2, 3}, hence the sort before comparing.
  for (auto [a, b] : expected) mapped.emplace_back(5 - b, 5 - a);
  std::sort(mapped.begin(), mapped.end());
  EXPECT_EQ(r.overlappingPairs(), mapped);

  // clear() starts indices at 0 again and forgets the old shapes.
  w.clear();
  EXPECT_EQ(w.size(), 0);
  EXPECT_TRUE(w.overlappingPairs().empty());
  EXPECT_TRUE(w.query({0, 0}).empty());
  // The refilled world must answer as it did the first time, which shows that no old shape or
  // remembered pair survived the clear.
  for (size_t i = 0; i < shapes.size(); ++i) EXPECT_EQ(w.add(shapes[i].first, shapes[i].second), static_cast<int>(i));
  EXPECT_EQ(w.overlappingPairs(), expected);
}

TEST(ShapeWorldQuery, PointQueries) {
  ShapeWorld w;
  w.add(box(2, 1), at(5, 5, 90));          // 0: stands upright, 1 wide, 2 tall
  w.add(polygon(kL), at(0, 0));            // 1
  w.add(circle(1), at(0.5f, 0.5f));        // 2: overlaps the L's corner
  w.add(box(1, 1), at(0, 0, 0, {-2, 1}));  // 3: mirrored, spans x -1..1
  struct Case {
    Vec2 p;
    std::vector<int> inside;
  } cases[] = {
      {{5, 5.9f}, {0}},                          // upper end of the upright box
      {{5.9f, 5}, {}},                           // where it would reach unrotated
      {{5.45f, 4.1f}, {0}}, {{1.6f, 1.6f}, {}},  // the L's notch, inside its aabb
      {{0.5f, 1.8f}, {1}},  {{0.2f, 0.2f}, {1, 2, 3}},
      {{-0.9f, 0.4f}, {3}}, {{1, 1}, {1, 2}},  // the L's inner corner counts as inside
      {{2, 0.5f}, {1}},                        // on the L's right edge
      {{20, 20}, {}},
  };
  // One kept list through every case, as the pointer's frames use it: each answer stands alone.
  std::vector<int> kept = {7, 7, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.p.x) + ", " + std::to_string(c.p.y));
    EXPECT_EQ(w.query(c.p), c.inside);
    // This overload replaces the list's contents rather than appending; the leading sevens and
    // every earlier answer must be gone.
    w.query(c.p, kept);
    EXPECT_EQ(kept, c.inside);
  }
  // A NaN point is inside nothing. The list form must still empty the list, or the last case's
  // answer would pass for this one.
  EXPECT_TRUE(w.query({std::nanf(""), 0}).empty());
  w.query({std::nanf(""), 0}, kept);
  EXPECT_TRUE(kept.empty());
}

TEST(ShapeWorldQuery, Bounds) {
  ShapeWorld w;
  w.add(box(2, 1), at(5, 5, 90));
  // The circle takes the larger scale by magnitude, so radius 1 with scale (1, -3) becomes 3 in
  // all directions.
  w.add(circle(1), at(0, 0, 0, {1, -3}));
  // Mirroring turns the L's x range 0..2 into -2..0, and the position moves it to -1..1; y goes
  // from 0..2 to 1..3.
  w.add(polygon(kL), at(1, 1, 0, {-1, 1}));
  const Aabb b0 = w.bounds(0), b1 = w.bounds(1), b2 = w.bounds(2);
  EXPECT_NEAR(b0.min.x, 4.5f, 1e-5f);
  EXPECT_NEAR(b0.max.x, 5.5f, 1e-5f);
  EXPECT_NEAR(b0.min.y, 4.0f, 1e-5f);
  EXPECT_NEAR(b0.max.y, 6.0f, 1e-5f);
  EXPECT_EQ(b1, (Aabb{{-3, -3}, {3, 3}}));
  EXPECT_EQ(b2, (Aabb{{-1, 1}, {1, 3}}));
  // An unknown index throws from bounds() but simply counts as no overlap in overlaps(). A shape
  // does not overlap itself either.
  EXPECT_THROW(w.bounds(3), std::out_of_range);
  EXPECT_THROW(w.bounds(-1), std::out_of_range);
  EXPECT_FALSE(w.overlaps(0, 7));
  EXPECT_FALSE(w.overlaps(1, 1));
}

// A shape that cannot be built still takes its index, so callers can keep indices in step with
// their own lists. It meets nothing, and its neighbours on both sides must go on working.
TEST(ShapeWorldDegenerate, NeverCrashAndTouchNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<std::string, std::pair<ShapeDesc, ShapePose>>> cases{
      {"box of zero width", {box(0, 1), at(0, 0)}},
      {"box of zero size", {box(0, 0), at(0, 0)}},
      {"box with zero scale", {box(1, 1), at(0, 0, 0, {0, 1})}},
      {"box with vanishing scale", {box(1, 1), at(0, 0, 0, {1e-30f, 1})}},
      {"box at NaN", {box(1, 1), at(nan, 0)}},
      {"box with infinite rotation", {box(1, 1), at(0, 0, inf)}},
      {"box with NaN size", {box(nan, 1), at(0, 0)}},
      {"circle of radius zero", {circle(0), at(0, 0)}},
      {"circle of negative radius", {circle(-1), at(0, 0)}},
      {"circle with zero scale", {circle(1), at(0, 0, 0, {0, 0})}},
      {"circle of infinite radius", {circle(inf), at(0, 0)}},
      {"polygon without points", {polygon({}), at(0, 0)}},
      {"polygon of two points", {polygon({{-1, -1}, {1, 1}}), at(0, 0)}},
      {"polygon of collinear points", {polygon({{-1, -1}, {0, 0}, {1, 1}, {0.5f, 0.5f}}), at(0, 0)}},
      {"polygon of one repeated point", {polygon({{0, 0}, {0, 0}, {0, 0}, {0, 0}}), at(0, 0)}},
      {"polygon there and back", {polygon({{-1, 0}, {1, 0}, {-1, 0}}), at(0, 0)}},
      {"polygon with a NaN point", {polygon({{-1, -1}, {1, -1}, {nan, 1}}), at(0, 0)}},
      {"polygon squashed flat by scale", {polygon(kL), at(0, 0, 30, {1, 0})}},
  };
  for (const auto& [name, shape] : cases) {
    SCOPED_TRACE(name);
    ShapeWorld w;
    EXPECT_EQ(w.add(box(4, 4), at(0, 0)), 0);
    EXPECT_EQ(w.add(shape.first, shape.second), 1);
    // Added after the bad shape on purpose: it must get index 2 and still find shape 0.
    EXPECT_EQ(w.add(circle(0.5f), at(0.2f, 0)), 2);
    EXPECT_EQ(w.overlappingPairs(), (Pairs{{0, 2}}));
    EXPECT_FALSE(w.overlaps(0, 1));
    EXPECT_FALSE(w.overlaps(1, 2));
    EXPECT_EQ(w.query({0, 0}), (std::vector<int>{0, 2}));
    // The circle holds this point too, being hypot(0.2, 0.4) = 0.447 from it with radius 0.5. A
    // unit box left at the origin by a failed hull would hold it as well and show up here as index
    // 1.
    EXPECT_EQ(w.query({0.4f, 0.4f}), (std::vector<int>{0, 2}));
    RayHit hit;
    ASSERT_TRUE(w.raycast({-10, 0.01f}, {1, 0}, 100, &hit));
    EXPECT_EQ(hit.shape, 0);
    const Aabb b = w.bounds(1);
    // The bounds shrink to a single finite point, so NaN or infinite input does not leak out
    // through them.
    EXPECT_TRUE(std::isfinite(b.min.x) && std::isfinite(b.min.y) && b.min == b.max);
  }
}

// Self-crossing outlines are not supported, but must not crash or claim space beyond their
// points (Box2D's own polygon set-up puts a unit box at the origin when a hull fails).
TEST(ShapeWorldDegenerate, SelfCrossingOutlinesStayWithinTheirPoints) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(2, 3);
  for (int t = 0; t < 200; ++t) {
    // Outlines of 3 to 12 points, taken in random order, so many cross themselves. All points lie
    // between 2 and 3, well away from the origin.
    std::vector<Vec2> pts(3 + t % 10);
    for (Vec2& p : pts) p = {u(rng), u(rng)};
    ShapeWorld w;
    w.add(polygon(pts), at(0, 0));
    // The origin is where a fallback unit box would sit; the next probe lies just right of the
    // points' range.
    EXPECT_TRUE(w.query({0, 0}).empty());
    EXPECT_TRUE(w.query({3.5f, 2.5f}).empty());
    const Aabb b = w.bounds(0);
    if (b.min == b.max) continue;  // judged degenerate
    EXPECT_GE(b.min.x, 2.0f);
    EXPECT_GE(b.min.y, 2.0f);
    EXPECT_LE(b.max.x, 3.0f);
    EXPECT_LE(b.max.y, 3.0f);
  }
}

TEST(ShapeWorldRaycast, NearestHitAlongTheRay) {
  ShapeWorld w;
  w.add(box(1, 1), at(3, 0));     // 0
  w.add(box(1, 1), at(6, 0));     // 1
  w.add(circle(1), at(0, 5));     // 2
  w.add(polygon(kL), at(10, 0));  // 3
  w.add(box(1, 1), at(20, 0));    // 4 and 5 are the same box
  w.add(box(1, 1), at(20, 0));    // 5
  // Distances are in world units along the normalised direction. The ray from (12.5, 1.5) going
  // left meets the L's arm at x = 11, so a limit of 1.4 misses and 2 hits at 1.5. From inside the
  // box at 3, the hit is the next box's face at 5.5, which is 2.5 away.
  struct Case {
    std::string name;
    Vec2 from, dir;
    float maxDist;
    int shape;  // -1: no hit
    float distance;
    Vec2 normal;
  } cases[] = {
      {"first box", {0, 0}, {1, 0}, 100, 0, 2.5f, {-1, 0}},
      {"direction need not be unit", {0, 0}, {4, 0}, 100, 0, 2.5f, {-1, 0}},
      {"too short", {0, 0}, {1, 0}, 2, -1, 0, {}},
      {"starting inside a box passes out of it", {3, 0}, {1, 0}, 100, 1, 2.5f, {-1, 0}},
      {"circle from below", {0, 0}, {0, 1}, 100, 2, 4, {0, -1}},
      {"across the L's notch, short of its arm", {12.5f, 1.5f}, {-1, 0}, 1.4f, -1, 0, {}},
      {"across the L's notch into its arm", {12.5f, 1.5f}, {-1, 0}, 2, 3, 1.5f, {1, 0}},
      {"down into the L's notch", {11.5f, 3}, {0, -1}, 2.5f, 3, 2, {0, 1}},
      {"starting inside the L passes out of it", {10.1f, 0.5f}, {1, 0}, 1.5f, -1, 0, {}},
      {"starting inside the L, out across its notch", {10.5f, 1.5f}, {1, 0}, 3, -1, 0, {}},
      {"into the L's arm", {10.5f, 4}, {0, -1}, 5, 3, 2, {0, 1}},
      {"tie goes to the lower index", {17, 0}, {1, 0}, 10, 4, 2.5f, {-1, 0}},
      {"zero direction", {0, 0}, {0, 0}, 100, -1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RayHit hit;
    const bool got = w.raycast(c.from, c.dir, c.maxDist, &hit);
    ASSERT_EQ(got, c.shape >= 0);
    // Misses stop here: the hit holds no answer, and the zero direction would divide by zero in
    // the point check below.
    if (!got) continue;
    EXPECT_EQ(hit.shape, c.shape);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(hit.point.x, c.from.x + c.dir.x / std::hypot(c.dir.x, c.dir.y) * c.distance, 1e-4f);
  }
}

// ---- Property tests against an independent exact reference in double precision ----

struct Outline {
  // Decides which fields count: a circle uses the centre and radius and leaves pts empty, the
  // other kinds use only pts.
  bool circle = false;
  double cx = 0, cy = 0, r = 0;
  std::vector<std::array<double, 2>> pts;  // world outline, as given (either winding)
};

// Poses a shape without using ShapeWorld, so that a mistake there is not repeated in the expected
// answer.
Outline outlineOf(const ShapeDesc& d, const ShapePose& p) {
  const double rad = p.rotationDegrees * 3.14159265358979323846 / 180.0, c = std::cos(rad), s = std::sin(rad);
  auto world = [&](double x, double y) {
    // The order matters: offset, then scale, then rotation, then position. An offset of (1, 0)
    // with scale 2 and a turn of 90° ends at (0, 2); rotating before scaling would give other
    // results when the axes scale differently.
    x = (x + d.offset.x) * p.scale.x, y = (y + d.offset.y) * p.scale.y;
    return std::array<double, 2>{p.position.x + c * x - s * y, p.position.y + s * x + c * y};
  };
  Outline o;
  if (d.kind == ShapeDesc::Kind::Circle) {
    o.circle = true;
    const auto w = world(0, 0);
    o.cx = w[0], o.cy = w[1];
    o.r = d.radius * std::max(std::abs(p.scale.x), std::abs(p.scale.y));
  } else if (d.kind == ShapeDesc::Kind::Box) {
    const double hx = d.size.x / 2.0, hy = d.size.y / 2.0;
    // The corners go round the box so that neighbours in the list form edges. A mirroring scale
    // reverses the winding, which the checks below do not depend on.
    o.pts = {world(-hx, -hy), world(hx, -hy), world(hx, hy), world(-hx, hy)};
  } else {
    for (Vec2 v : d.points) o.pts.push_back(world(v.x, v.y));
  }
  return o;
}

using D2 = std::array<double, 2>;
// Twice the signed area of the triangle: positive when c lies left of the line from a to b, zero
// when the three are in line. For (0, 0), (1, 0), (0, 1) it is 1.
double orient(D2 a, D2 b, D2 c) { return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]); }
// Projects p onto the line and clamps to the segment, so beyond an end the distance is to that
// end. With a = (0, 0), b = (2, 0) and p = (5, 4), t is 2.5, clamped to 1, and the result is
// hypot(3, 4) = 5. The ends must differ, since t divides by the squared length.
double pointSegDist(D2 p, D2 a, D2 b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}
// Each segment must have its ends on opposite sides of the other's line. Collinear overlaps give
// zeros throughout and count as not crossing; the distance to the outline is then zero, so such
// pairs are not judged.
bool segmentsCross(D2 a, D2 b, D2 c, D2 d) {
  const double d1 = orient(a, b, c), d2 = orient(a, b, d), d3 = orient(c, d, a), d4 = orient(c, d, b);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}
// Counts the edges to the right of p; an odd count means inside, whatever the winding and for
// concave outlines too. An end level with p counts as not above it, so a shared vertex is not
// counted twice. The same height test keeps horizontal edges out of the division.
bool insideOutline(D2 p, const std::vector<D2>& poly) {  // even-odd rule
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i][1] > p[1]) != (poly[j][1] > p[1]) &&
        p[0] < (poly[j][0] - poly[i][0]) * (p[1] - poly[i][1]) / (poly[j][1] - poly[i][1]) + poly[i][0])
      in = !in;
  }
  return in;
}
// Distance to the nearest edge, positive on both sides of the outline: it does not tell inside
// from outside.
double distToOutline(D2 p, const std::vector<D2>& poly) {
  double best = 1e300;
  for (size_t i = 0; i < poly.size(); ++i) best = std::min(best, pointSegDist(p, poly[i], poly[(i + 1) % poly.size()]));
  return best;
}

// Whether two outlines overlap, and how far the answer is from flipping (the gap or the depth
// measured at the nearest vertex–edge pair); pairs closer than float rounding are not judged.
std::pair<bool, double> reference(const Outline& a, const Outline& b) {
  if (a.circle && b.circle) {
    const double d = std::hypot(a.cx - b.cx, a.cy - b.cy);
    return {d <= a.r + b.r, std::abs(d - (a.r + b.r))};
  }
  if (a.circle || b.circle) {
    const Outline& c = a.circle ? a : b;
    const Outline& p = a.circle ? b : a;
    const D2 centre{c.cx, c.cy};
    const double d = distToOutline(centre, p.pts);
    const bool in = insideOutline(centre, p.pts);
    // With the centre inside, the circle would have to move out by d and then by its own radius to
    // come free, hence d + r. Outside, the margin is the difference between distance and radius: d
    // = 0.566 with r = 0.5 gives no overlap and 0.066.
    return {in || d <= c.r, in ? d + c.r : std::abs(d - c.r)};
  }
  bool hit = false;
  double clearance = 1e300;
  const size_t na = a.pts.size(), nb = b.pts.size();
  for (size_t i = 0; i < na; ++i) {
    // Edge crossings catch overlaps where no vertex lies inside the other shape, such as two long
    // boxes forming a plus.
    for (size_t j = 0; j < nb; ++j) hit |= segmentsCross(a.pts[i], a.pts[(i + 1) % na], b.pts[j], b.pts[(j + 1) % nb]);
    // Needed when one shape lies wholly inside the other and no edges cross. The second loop does
    // the same the other way round, as either may be the inner one.
    hit |= insideOutline(a.pts[i], b.pts);
    // The gap between two separate polygons is always reached at a vertex of one of them, so
    // checking the vertices of both against the other's edges is enough.
    clearance = std::min(clearance, distToOutline(a.pts[i], b.pts));
  }
  for (size_t j = 0; j < nb; ++j) {
    hit |= insideOutline(b.pts[j], a.pts);
    clearance = std::min(clearance, distToOutline(b.pts[j], a.pts));
  }
  return {hit, clearance};
}

// Random boxes, circles, convex and concave (star-shaped) polygons with random rotation, scale
// (mirroring included) and offset, packed so that a good share of them meet.
std::vector<std::pair<ShapeDesc, ShapePose>> randomShapes(uint32_t seed, int count, float area) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u01(0, 1);
  auto u = [&](float lo, float hi) { return lo + (hi - lo) * u01(rng); };
  std::vector<std::pair<ShapeDesc, ShapePose>> out;
  for (int i = 0; i < count; ++i) {
    ShapeDesc d;
    // Cases 3 and 4 share the default, so about two shapes in five are random polygons.
    switch (rng() % 5) {
      case 0:
        d = box(u(0.2f, 2), u(0.2f, 2));
        break;
      case 1:
        d = circle(u(0.1f, 1));
        break;
      case 2:
        d = polygon(kL);
        break;
      default: {
        // From 3 to 16 corners, so some outlines exceed Box2D's 8-vertex limit and have to be
        // split.
        const int k = 3 + static_cast<int>(rng() % 14);
        std::vector<float> angles(static_cast<size_t>(k));
        // One angle per equal slice of the circle. The jitter stays within 0.1 to 0.9 of its
        // slice, so the angles keep rising and the outline never crosses itself.
        for (int j = 0; j < k; ++j)
          angles[static_cast<size_t>(j)] = (static_cast<float>(j) + u(0.1f, 0.9f)) * 6.2831853f / static_cast<float>(k);
        const bool convex = rng() % 2 == 0;
        const float r = u(0.3f, 1.2f);
        std::vector<Vec2> pts;
        for (float a : angles) {
          // Equal radii put all corners on one circle, which makes the polygon convex; uneven
          // radii make dents.
          const float rr = convex ? r : r * u(0.3f, 1);
          pts.push_back({rr * std::cos(a), rr * std::sin(a)});
        }
        // Half of the outlines run clockwise, since both windings must give the same shape.
        if (rng() % 2) std::reverse(pts.begin(), pts.end());
        d = polygon(pts);
      }
    }
    d.offset = {u(-0.3f, 0.3f), u(-0.3f, 0.3f)};
    // The magnitude stays at 0.5 or more, so no shape here collapses into a degenerate one; only
    // the sign is flipped below.
    Vec2 scale{u(0.5f, 1.5f), u(0.5f, 1.5f)};
    if (rng() % 4 == 0) scale.x = -scale.x;
    if (rng() % 4 == 0) scale.y = -scale.y;
    out.push_back({d, at(u(0, area), u(0, area), u(-180, 180), scale)});
  }
  return out;
}

TEST(ShapeWorldProperty, BroadPhaseFindsExactlyTheBruteForcePairs) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const auto shapes = randomShapes(seed, 500, 40);
    ShapeWorld w;
    for (const auto& [d, p] : shapes) w.add(d, p);
    Pairs brute;
    // Going through a < b in this order yields the pairs already sorted, so they can be compared
    // directly with overlappingPairs().
    for (int a = 0; a < w.size(); ++a)
      for (int b = a + 1; b < w.size(); ++b)
        if (w.overlaps(a, b)) brute.emplace_back(a, b);
    // Guards against a scene so sparse that two nearly empty lists would agree.
    EXPECT_GT(brute.size(), 150u);
    EXPECT_EQ(w.overlappingPairs(), brute);
  }
}

TEST(ShapeWorldProperty, PairsAgreeWithExactGeometry) {
  for (uint32_t seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    const auto shapes = randomShapes(seed, 400, 30);
    ShapeWorld w;
    std::vector<Outline> outlines;
    for (const auto& [d, p] : shapes) {
      w.add(d, p);
      outlines.push_back(outlineOf(d, p));
    }
    const Pairs pairs = w.overlappingPairs();
    int judged = 0, overlapping = 0, wrong = 0;
    for (int a = 0; a < w.size(); ++a) {
      for (int b = a + 1; b < w.size(); ++b) {
        const auto [hit, clearance] = reference(outlines[static_cast<size_t>(a)], outlines[static_cast<size_t>(b)]);
        // Too close to call: float rounding in the world could rightly land on the other side of
        // the double-precision answer.
        if (clearance < 1e-4) continue;
        ++judged;
        overlapping += hit;
        // Relies on the pairs being sorted with the lower index first, as a < b is here.
        const bool got = std::binary_search(pairs.begin(), pairs.end(), std::pair{a, b});
        // Every mismatch is counted but only the first five are printed; the increment runs only
        // when the answers differ.
        if (got != hit && ++wrong <= 5) ADD_FAILURE() << "pair " << a << ", " << b << ": expected " << hit;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(overlapping, 150);
    // 400 shapes make 79800 pairs, so at most 19 may have been skipped as too close. More would
    // mean the comparison was losing its worth.
    EXPECT_GT(judged, 400 * 399 / 2 - 20);
  }
}

// Shapes posed anew one by one, many rounds over (their old pieces are packed away meanwhile),
// answer every question as a world built afresh from the same shapes does; pairs asked for
// between rounds are never those of shapes since replaced.
TEST(ShapeWorldProperty, ReplacedShapesAnswerAsAFreshWorld) {
  for (uint32_t seed : {21u, 22u}) {
    SCOPED_TRACE(seed);
    auto shapes = randomShapes(seed, 60, 12);
    // Eight replacements for each of the 60 slots, drawn from another seed so that they differ
    // from the starting shapes.
    const auto others = randomShapes(seed + 100, 60 * 8, 12);
    ShapeWorld w;
    for (const auto& [d, p] : shapes) w.add(d, p);
    EXPECT_FALSE(w.replace(-1, box(1, 1), at(0, 0)));
    EXPECT_FALSE(w.replace(w.size(), box(1, 1), at(0, 0)));
    for (size_t round = 0; round < others.size(); ++round) {
      // 7 and 60 share no factor, so any 60 rounds in a row visit every slot once, in scattered
      // order: 0, 7, 14 and so on, with slot 3 at round 9.
      const size_t k = (round * 7) % shapes.size();
      shapes[k] = others[round];
      ASSERT_TRUE(w.replace(static_cast<int>(k), shapes[k].first, shapes[k].second));
      // Comparing on every 15th round lets several replacements pile up in between, and keeps the
      // cost of building fresh worlds down.
      if (round % 15 != 0) continue;
      ShapeWorld fresh;
      for (const auto& [d, p] : shapes) fresh.add(d, p);
      ASSERT_EQ(w.size(), fresh.size());
      EXPECT_EQ(w.overlappingPairs(), fresh.overlappingPairs()) << "round " << round;
      for (int i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w.bounds(i), fresh.bounds(i)) << "shape " << i;
        // Pieces left over from a replaced shape would show up as a larger count.
        EXPECT_EQ(w.pieces(i).size(), fresh.pieces(i).size()) << "shape " << i;
      }
      for (float x = 0; x < 12; x += 0.75f)
        for (float y = 0; y < 12; y += 0.75f) EXPECT_EQ(w.query({x, y}), fresh.query({x, y}));
    }
  }
}

TEST(ShapeWorldProperty, PointQueriesAgreeWithExactGeometry) {
  const auto shapes = randomShapes(21, 300, 25);
  ShapeWorld w;
  std::vector<Outline> outlines;
  for (const auto& [d, p] : shapes) {
    w.add(d, p);
    outlines.push_back(outlineOf(d, p));
  }
  std::mt19937 rng(22);
  // Shapes are placed from 0 to 25, so the points also fall a little outside the crowded area.
  std::uniform_real_distribution<float> u(-1, 26);
  int insideCount = 0, wrong = 0;
  for (int t = 0; t < 4000; ++t) {
    const Vec2 p{u(rng), u(rng)};
    // Widening float to double is exact, so both sides judge the very same point.
    const D2 q{p.x, p.y};
    const std::vector<int> got = w.query(p);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    for (size_t s = 0; s < outlines.size(); ++s) {
      const Outline& o = outlines[s];
      const bool in = o.circle ? std::hypot(q[0] - o.cx, q[1] - o.cy) <= o.r : insideOutline(q, o.pts);
      const double margin = o.circle ? std::abs(std::hypot(q[0] - o.cx, q[1] - o.cy) - o.r) : distToOutline(q, o.pts);
      // Points this near an edge or rim are left out, for the same rounding reason as with the
      // pairs.
      if (margin < 1e-4) continue;
      insideCount += in;
      const bool reported = std::binary_search(got.begin(), got.end(), static_cast<int>(s));
      if (reported != in && ++wrong <= 5) ADD_FAILURE() << "point " << p.x << ", " << p.y << " shape " << s;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Makes sure that many of the judged answers were hits, as an empty query result would be right
  // for most point and shape combinations.
  EXPECT_GT(insideCount, 1000);
}

}  // namespace
}  // namespace mv
