// 2D colliders, rigid bodies and the physics step: bodies fall and collide in fixed steps of
// 1/60 s, trigger pairs come from overlap tests (enter, stay on every frame of contact, exit),
// point queries, and pointer events routed to the topmost collider.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

struct ShapeDesc;
struct ShapePose;
class ShapeWorld;
class BodyWorld;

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

// How a body moves: Dynamic falls under gravity and is pushed by the solid colliders it meets;
// Kinematic moves only by its velocity or where code puts its object; Static stays put.
enum class RigidbodyType2D { Dynamic, Kinematic, Static };
const char* bodyTypeName(RigidbodyType2D t);
bool parseBodyType(const std::string& s, RigidbodyType2D& out);

template <>
struct FieldTraits<RigidbodyType2D> {
  static constexpr FieldKind kind = FieldKind::String;
  static std::string assign(RigidbodyType2D& out, const nlohmann::json& j, const RefResolver&);
};
Value toValue(RigidbodyType2D t);
bool fromValue(const Value& v, RigidbodyType2D& out);

// A rigid body for its object: the colliders of the object and of its descendants without a
// body of their own are its fixtures (trigger colliders as sensors, which collide with nothing).
// The fields are the body's state: the physics step takes code's changes to them (and to the
// object's transform: a moved object's body is placed there) before each fixed step and writes
// the simulation's results back after it.
class Rigidbody2D : public Component {
  MV_CLASS(Rigidbody2D)
 public:
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  bool simulated = true;     // off: the body takes no part in the simulation and stays where it is
  float gravityScale = 1;
  float mass = 1;            // of the whole body, spread over its fixtures by their areas
  Vec2 velocity{};           // world units per second
  float angularVelocity = 0; // degrees per second, counter-clockwise
  bool freezeRotation = false;

  // Changes the type at once. A body made static loses its velocity there and then (static
  // bodies have none), so making it static and then kinematic leaves it standing still.
  void setBodyType(RigidbodyType2D t);
  // Static, then kinematic: the body stands still where it is and no longer falls; making it
  // dynamic again lets it fall from there.
  void stop();
  // Dynamic: the body falls from where it is.
  void letGo() { setBodyType(RigidbodyType2D::Dynamic); }
};

// The scene's physics settings; while one is active and enabled, its gravity is the world's.
class Physics2DSettings : public Component {
  MV_CLASS(Physics2DSettings)
 public:
  Vec2 gravity{0, -9.81f};  // world units per second squared
  void awake() override;
};

class Physics {
 public:
  // Bodies step at this fixed rate whatever the frame rate: a frame runs as many steps as the
  // time it adds has room for (frames of 0.1 s: six, frames of 1/120 s: one every other frame).
  static constexpr int kStepRate = 60;
  static constexpr double kStepTime = 1.0 / kStepRate;
  static constexpr Vec2 kDefaultGravity{0, -9.81f};

  Physics();
  ~Physics();
  // The physics step of a frame of world.deltaTime(): each fixed step it has room for moves the
  // bodies, writes their transforms back and then poses every enabled collider of an active
  // object and sends trigger exits, enters and stays. A frame with no fixed step, or a world
  // without bodies, poses and sends once.
  void step(World& world);
  // Fixed steps run so far (since the world was made or reset).
  int64_t stepCount() const { return steps_; }
  // The gravity bodies fall under: the active scene settings' if there are any, else this.
  Vec2 gravity(World& world) const;
  void setGravity(Vec2 g) { gravity_ = g; }
  // Pointer down, drag, up, enter and exit on the topmost collider under the pointer.
  void dispatchPointer(World& world);
  // Colliders containing a world point, as of the last step (enabled, on active objects).
  std::vector<Collider2D*> overlapPoint(Vec2 p) const;
  // The collider the pointer events would go to at a screen point.
  Collider2D* topmostAt(World& world, Vec2 screen) const;
  // The collider under a world point, as a ray cast of length zero there finds it: of the enabled
  // colliders on active objects that contain the point (as of the last step) and are not on
  // "Ignore Raycast", the one the pointer would reach (nearest the camera, then higher sorting
  // order, then later in scene order); null when there is none.
  Collider2D* colliderAt(Vec2 point) const;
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
  void stepTriggers(World& world);
  int fixedStepsFor(double dt);
  std::unique_ptr<ShapeWorld> shapes_;
  std::unique_ptr<BodyWorld> bodies_;
  double pending_ = 0;  // frame time not yet stepped
  int64_t steps_ = 0;
  Vec2 gravity_ = kDefaultGravity;
  std::vector<Ref<Collider2D>> posed_;
  // What each shape of shapes_ was made from, beside posed_.
  std::vector<std::pair<ShapeDesc, ShapePose>> posedShapes_;
  std::vector<std::pair<ShapeDesc, ShapePose>> posing_;  // this step's, before it is compared
  std::vector<Contact> contacts_;                   // of the last step, in scene order
  std::vector<std::pair<Key, size_t>> contactKeys_;  // sorted, index into contacts_
  // Scratch lists of stepTriggers, kept for their capacity.
  std::vector<Contact> nowScratch_, exitsScratch_;
  std::vector<std::pair<Key, size_t>> keysScratch_;
  // The shapes under a point: the pointer asks in every frame.
  mutable std::vector<int> hitsScratch_;
  std::vector<bool> enteredScratch_, keptScratch_;
  Ref<GameObject> pressed_;
  Ref<GameObject> hover_;
};

}  // namespace mv
