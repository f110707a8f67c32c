// Collider geometry in world space: overlap pairs for triggers, point queries for pointer
// events, rays. Knows nothing about objects; the object model poses each collider here once
// per physics step and maps the indices back to its own colliders.
//
// Geometry rules (all in world units):
// - world point = position + R(rotationDegrees) * (scale ⊙ (local point + offset)); rotation is
//   counter-clockwise, a negative scale component mirrors.
// - A box is its four corners (size is the full width and height; the sign of a size does not
//   matter). A polygon's points may wind either way and may be concave; it is split into convex
//   pieces of at most 8 vertices. Self-crossing outlines are not supported: whatever the split
//   cannot make into ears is dropped, nothing crashes.
// - A circle keeps its shape under non-uniform scale: its radius is multiplied by the larger of
//   |scale.x| and |scale.y|.
// - Boundaries count: shapes that only touch (separation below about 1e-6 units) overlap, and a
//   point on an edge is inside. Polygons have no extra skin around them.
// - Degenerate shapes (zero size or radius, fewer than three points, collinear points, zero
//   scale, non-finite numbers) still get an index but overlap nothing, contain no point and are
//   never hit by a ray.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace mv {

struct ShapeDesc {
  enum class Kind { Box, Circle, Polygon };
  Kind kind = Kind::Box;
  Vec2 offset;
  Vec2 size;                 // box: full width and height
  float radius = 0;          // circle
  std::vector<Vec2> points;  // polygon, local space
  friend bool operator==(const ShapeDesc&, const ShapeDesc&) = default;
};

struct ShapePose {
  Vec2 position;
  float rotationDegrees = 0;
  Vec2 scale{1, 1};
  friend bool operator==(const ShapePose&, const ShapePose&) = default;
};

struct Aabb {
  Vec2 min, max;
  friend bool operator==(Aabb, Aabb) = default;
};

// One convex piece of a posed shape: a circle, or a counter-clockwise polygon of at most eight
// vertices. Overlap tests use these; rigid bodies make their fixtures of them.
struct ConvexPiece {
  bool circle = false;
  Vec2 centre;               // circle
  float radius = 0;          // circle
  std::vector<Vec2> points;  // polygon
};

struct RayHit {
  int shape = -1;
  Vec2 point;
  Vec2 normal;         // unit, pointing out of the shape that was hit
  float distance = 0;  // from the ray's start, in world units
};

class ShapeWorld {
 public:
  ShapeWorld();
  ~ShapeWorld();
  ShapeWorld(ShapeWorld&&) noexcept;
  ShapeWorld& operator=(ShapeWorld&&) noexcept;
  ShapeWorld(const ShapeWorld&) = delete;
  ShapeWorld& operator=(const ShapeWorld&) = delete;

  void clear();
  // Index of the new shape: 0, 1, 2, … in the order of adding since the last clear().
  int add(const ShapeDesc& desc, const ShapePose& pose);
  // Poses shape `index` anew (a new outline or pose); every other shape keeps its outline, so a
  // step in which a few colliders moved pays only for those. False for an unknown index.
  bool replace(int index, const ShapeDesc& desc, const ShapePose& pose);
  int size() const;

  // Every pair (a < b) whose shapes overlap, sorted by (a, b). The list is the world's own, kept
  // until a shape is added, replaced or cleared: a step that asks each frame copies nothing.
  const std::vector<std::pair<int, int>>& overlappingPairs() const;
  // The exact test overlappingPairs() applies to one pair; false for unknown indices.
  bool overlaps(int a, int b) const;
  // Shapes containing the point, ascending.
  std::vector<int> query(Vec2 point) const;
  // The same into `found` (emptied first), for a caller asking every frame with a list it keeps.
  void query(Vec2 point, std::vector<int>& found) const;
  // World bounds of a shape; a degenerate shape has the empty box at its posed offset.
  // Throws std::out_of_range for an unknown index.
  Aabb bounds(int shape) const;
  // The convex pieces of a shape as posed (none for a degenerate shape or an unknown index).
  std::vector<ConvexPiece> pieces(int shape) const;
  // Nearest shape the ray from `from` along `dir` meets within maxDist (lower index on a tie).
  // A shape the ray starts inside is not hit. False for a zero direction or maxDist <= 0.
  bool raycast(Vec2 from, Vec2 dir, float maxDist, RayHit* hit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv
