// The rigid bodies of a world in Box2D. Each fixed step brings Box2D in line with the scene (the
// Rigidbody2D components, the colliders that are their fixtures, the solid colliders without a
// body, which are static for the bodies), steps it, and writes the bodies' new poses and
// velocities back to their objects and components.
#pragma once
#include <memory>

#include "platform/math.h"

namespace mv {

class World;

class BodyWorld {
 public:
  BodyWorld();
  ~BodyWorld();
  BodyWorld(const BodyWorld&) = delete;
  BodyWorld& operator=(const BodyWorld&) = delete;

  void step(World& world, Vec2 gravity, float dt);
  // Bodies taking part in the simulation as of the last step.
  int count() const;
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv
