// 2D colliders and the physics step: trigger pairs from overlap tests (enter, stay on every frame
// of contact, exit), point queries, and pointer events routed to the topmost collider.
#pragma once
#include <memory>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

struct ShapeDesc;
struct ShapePose;
class ShapeWorld;

class Collider2D : public Component {
  MV_CLASS(Collider2D)
 public:
  bool isTrigger = true;
  Vec2 offset{};
  virtual ShapeDesc shape() const = 0;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("isTrigger", &T::isTrigger).field("offset", &T::offset);
  }
};

class BoxCollider2D : public Collider2D {
  MV_CLASS(BoxCollider2D)
 public:
  Vec2 size{1, 1};
  ShapeDesc shape() const override;
};

class CircleCollider2D : public Collider2D {
  MV_CLASS(CircleCollider2D)
 public:
  float radius = 0.5f;
  ShapeDesc shape() const override;
};

class PolygonCollider2D : public Collider2D {
  MV_CLASS(PolygonCollider2D)
 public:
  std::vector<Vec2> points;
  ShapeDesc shape() const override;
};

class Physics {
 public:
  Physics();
  ~Physics();
  // Poses every enabled collider of an active object, then sends enter, stay and exit.
  void step(World& world);
  // Pointer down, drag, up, enter and exit on the topmost collider under the pointer.
  void dispatchPointer(World& world);
  // Colliders containing a world point, as of the last step (enabled, on active objects).
  std::vector<Collider2D*> overlapPoint(Vec2 p) const;
  // The collider the pointer events would go to at a screen point.
  Collider2D* topmostAt(World& world, Vec2 screen) const;
  // Whether two colliders overlap now (poses them afresh).
  static bool touching(const Collider2D& a, const Collider2D& b);
  GameObject* pressedObject() const { return pressed_.get(); }
  // Whether a contact of the last step involves a collider destroyed since: its memory must stay
  // until the next step has sent the exit that names it.
  bool holdsDestroyed() const;
  void reset();

 private:
  // A trigger pair in contact. The pointers stay valid while the lives say alive, and beyond that
  // while the world keeps destroyed memory for holdsDestroyed().
  struct Contact {
    Collider2D* a;
    Collider2D* b;
    LifeToken lifeA, lifeB;
  };
  using Key = std::pair<const Life*, const Life*>;
  static Key keyOf(const Collider2D& a, const Collider2D& b);
  std::unique_ptr<ShapeWorld> shapes_;
  std::vector<Ref<Collider2D>> posed_;
  // What each shape of shapes_ was made from, beside posed_.
  std::vector<std::pair<ShapeDesc, ShapePose>> posedShapes_;
  std::vector<std::pair<ShapeDesc, ShapePose>> posing_;  // this step's, before it is compared
  std::vector<Contact> contacts_;                   // of the last step, in scene order
  std::vector<std::pair<Key, size_t>> contactKeys_;  // sorted, index into contacts_
  Ref<GameObject> pressed_;
  Ref<GameObject> hover_;
};

}  // namespace mv
