#include "platform/physics_bodies.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/physics.h"
#include "platform/physics_shapes.h"
#include "platform/world.h"

namespace mv {
namespace {

constexpr float kDegrees = static_cast<float>(180.0 / std::numbers::pi);
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2BodyType box2dType(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic:
      return b2_kinematicBody;
    case RigidbodyType2D::Static:
      return b2_staticBody;
    case RigidbodyType2D::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

bool sameShape(const ShapeDesc& a, const ShapeDesc& b) {
  return a.kind == b.kind && a.offset == b.offset && a.size == b.size && a.radius == b.radius && a.points == b.points;
}

bool samePose(const ShapePose& a, const ShapePose& b) {
  return a.position == b.position && a.rotationDegrees == b.rotationDegrees && a.scale == b.scale;
}

// A collider as a fixture: its shape posed in its body's frame (or in the world for a collider
// without a body). The same collider posed the same way makes the same fixtures, so fixtures
// are rebuilt only when one of these changes.
struct FixtureSource {
  const Life* collider = nullptr;
  bool sensor = false;
  ShapeDesc shape;
  ShapePose pose;
  friend bool operator==(const FixtureSource& a, const FixtureSource& b) {
    return a.collider == b.collider && a.sensor == b.sensor && sameShape(a.shape, b.shape) && samePose(a.pose, b.pose);
  }
};

Vec2 xy(Vec3 v) { return {v.x, v.y}; }

// Where a point lies in a frame at `origin` turned by `degrees`.
Vec2 intoFrame(Vec2 p, Vec2 origin, float degrees) {
  const double a = -static_cast<double>(degrees) / kDegrees;
  const double dx = p.x - origin.x, dy = p.y - origin.y;
  return {static_cast<float>(dx * std::cos(a) - dy * std::sin(a)), static_cast<float>(dx * std::sin(a) + dy * std::cos(a))};
}

FixtureSource sourceOf(const Collider2D& col, const GameObject* frame) {
  const GameObject& o = col.gameObject();
  const Vec3 s = o.lossyScale();
  FixtureSource f{col.life().get(), col.isTrigger, col.shape(), {xy(o.position()), o.rotation(), {s.x, s.y}}};
  if (frame == &o) {
    f.pose.position = {};
    f.pose.rotationDegrees = 0;
  } else if (frame) {
    f.pose.position = intoFrame(f.pose.position, xy(frame->position()), frame->rotation());
    f.pose.rotationDegrees -= frame->rotation();
  }
  return f;
}

// A polygon Box2D's own hull code keeps whole: no two corners closer than its weld distance and
// a measurable area (it would otherwise make a unit box of it).
bool fitsBox2d(const std::vector<Vec2>& pts) {
  const size_t n = pts.size();
  if (n < 3 || n > static_cast<size_t>(b2_maxPolygonVertices)) return false;
  double area2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = pts[i], b = pts[(i + 1) % n];
    area2 += static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = pts[j].x - a.x, dy = pts[j].y - a.y;
      if (dx * dx + dy * dy < static_cast<double>(b2_linearSlop) * b2_linearSlop) return false;
    }
  }
  return area2 > static_cast<double>(b2_linearSlop) * b2_linearSlop;
}

void addFixtures(b2Body& body, const FixtureSource& src) {
  ShapeWorld posed;
  posed.add(src.shape, src.pose);
  for (const ConvexPiece& piece : posed.pieces(0)) {
    b2FixtureDef def;
    def.density = 1;
    def.isSensor = src.sensor;
    b2PolygonShape poly;
    b2CircleShape disc;
    if (piece.circle) {
      disc.m_p.Set(piece.centre.x, piece.centre.y);
      disc.m_radius = piece.radius;
      def.shape = &disc;
    } else {
      if (!fitsBox2d(piece.points)) continue;
      b2Vec2 v[b2_maxPolygonVertices];
      for (size_t i = 0; i < piece.points.size(); ++i) v[i].Set(piece.points[i].x, piece.points[i].y);
      poly.Set(v, static_cast<int32>(piece.points.size()));
      def.shape = &poly;
    }
    body.CreateFixture(&def);
  }
}

void replaceFixtures(b2Body& body, const std::vector<FixtureSource>& sources) {
  while (b2Fixture* f = body.GetFixtureList()) body.DestroyFixture(f);
  for (const auto& src : sources) addFixtures(body, src);
}

}  // namespace

struct BodyWorld::Impl {
  // A body and what it last took from, or gave to, the scene: a field or pose that differs from
  // these was changed by code since.
  struct BodyRecord {
    LifeToken life;
    Rigidbody2D* rb = nullptr;
    b2Body* body = nullptr;
    bool seen = false;
    bool first = false;  // its object's first body, which the object's colliders belong to
    bool on = false;     // taking part in this step
    RigidbodyType2D type{};
    float gravityScale = 1, mass = 1, angularVelocity = 0;
    bool freezeRotation = false;
    Vec2 velocity;
    Vec2 position;        // the object's world position
    float rotation = 0;   // the object's world rotation, degrees
    std::vector<FixtureSource> fixtures, wanted;
  };
  struct StaticRecord {
    LifeToken life;
    b2Body* body = nullptr;
    bool seen = false;
    FixtureSource fixture;
  };

  b2World box2d{b2Vec2(0, 0)};
  std::unordered_map<const Life*, BodyRecord> bodies;
  std::unordered_map<const Life*, StaticRecord> statics;
  std::vector<BodyRecord*> order;  // this step's simulated bodies, in scene order
  std::vector<BodyRecord*> alive;     // this step's bodies, simulated or not, in scene order
  std::vector<BodyRecord*> previous;  // the last step's, while this step's are found
  // The objects with a body and their body, sorted by object, for finding colliders' owners.
  std::vector<std::pair<const GameObject*, BodyRecord*>> owners;
  // The owner of each collider of world.colliders() (null: none), found after the last full sync
  // (`ownersMapped`).
  std::vector<BodyRecord*> colliderOwners;
  bool ownersMapped = false;
  // The world's lookup epoch at the last full sync. While it stands still no object, component
  // or parent changed: the same bodies stand in the same order with the same owners, and so do
  // the colliders, and only what a step can change needs looking at.
  uint64_t syncedEpoch = 0;
  bool synced = false;
  int simulated = 0;
  // Whether this step's sync changed anything in Box2D. A step with no change in which every
  // simulated body sleeps changes nothing in Box2D either (sleeping bodies are not solved, no
  // proxy moved, no contact can begin or end), so it is not run.
  bool touched = false;

  // Bodies whose component or collider the scene no longer holds.
  template <class Records>
  void dropUnseen(Records& records) {
    std::erase_if(records, [&](auto& entry) {
      if (entry.second.seen) return false;
      box2d.DestroyBody(entry.second.body);
      touched = true;
      return true;
    });
  }

  void applyMass(BodyRecord& r) {
    if (r.body->GetType() != b2_dynamicBody) return;
    touched = true;
    r.body->ResetMassData();
    b2MassData m;
    r.body->GetMassData(&m);
    const float mass = r.rb->mass > 0 ? r.rb->mass : 1.0f;
    if (m.mass > 0) {
      // Inertia about the centre scales with the mass; Box2D keeps it about the body origin.
      const float scale = mass / m.mass;
      m.I = (m.I - m.mass * b2Dot(m.center, m.center)) * scale + mass * b2Dot(m.center, m.center);
    } else {
      m.center.SetZero();
      m.I = 0;
    }
    m.mass = mass;
    r.body->SetMassData(&m);
    r.mass = r.rb->mass;
  }

  void place(BodyRecord& r, const GameObject& o) {
    r.position = xy(o.position());
    r.rotation = o.rotation();
    touched = true;
    r.body->SetTransform(b2Vec2(r.position.x, r.position.y), r.rotation / kDegrees);
  }

  BodyRecord& recordFor(Rigidbody2D& rb) {
    BodyRecord& r = bodies[rb.life().get()];
    if (!r.body) {
      r.life = rb.life();
      r.rb = &rb;
      b2BodyDef def;
      def.type = box2dType(rb.bodyType);
      def.fixedRotation = rb.freezeRotation;
      def.gravityScale = rb.gravityScale;
      def.linearVelocity.Set(rb.velocity.x, rb.velocity.y);
      def.angularVelocity = rb.angularVelocity / kDegrees;
      r.body = box2d.CreateBody(&def);
      touched = true;
      r.type = rb.bodyType;
      r.freezeRotation = rb.freezeRotation;
      r.gravityScale = rb.gravityScale;
      r.velocity = rb.velocity;
      r.angularVelocity = rb.angularVelocity;
      place(r, rb.gameObject());
      applyMass(r);
    }
    return r;
  }

  // Code's changes since the last step, in the order that keeps them: the type first, since
  // Box2D's static bodies drop their velocity and a new dynamic body recomputes its mass.
  void takeChanges(BodyRecord& r) {
    Rigidbody2D& rb = *r.rb;
    b2Body& b = *r.body;
    if (rb.bodyType != r.type) {
      touched = true;
      b.SetType(box2dType(rb.bodyType));
      r.type = rb.bodyType;
      applyMass(r);
    }
    const GameObject& o = rb.gameObject();
    if (xy(o.position()) != r.position || o.rotation() != r.rotation) place(r, o);
    if (rb.freezeRotation != r.freezeRotation) {
      touched = true;
      b.SetFixedRotation(r.freezeRotation = rb.freezeRotation);
    }
    if (rb.gravityScale != r.gravityScale) {
      touched = true;
      b.SetGravityScale(r.gravityScale = rb.gravityScale);
    }
    if (rb.mass != r.mass) applyMass(r);
    if (rb.velocity != r.velocity) {
      touched = true;
      b.SetLinearVelocity(b2Vec2(rb.velocity.x, rb.velocity.y));
      b.SetAwake(true);
    }
    if (rb.angularVelocity != r.angularVelocity) {
      touched = true;
      b.SetAngularVelocity(rb.angularVelocity / kDegrees);
    }
  }

  bool anyAwake() const {
    return std::any_of(order.begin(), order.end(), [](const BodyRecord* r) { return r->body->IsAwake(); });
  }

  void giveBack(BodyRecord& r) {
    Rigidbody2D& rb = *r.rb;
    GameObject& o = rb.gameObject();
    const b2Vec2 p = r.body->GetPosition();
    const float degrees = r.body->GetAngle() * kDegrees;
    // An object the body did not move keeps its transform to the last bit.
    if (b2Vec2(r.position.x, r.position.y) != p) {
      o.setPosition({p.x, p.y, o.position().z});
      r.position = xy(o.position());
    }
    if (std::abs(degrees - r.rotation) > 1e-4f) {
      o.setLocalRotation(o.transform().localRotation + degrees - r.rotation);
      r.rotation = o.rotation();
    }
    const b2Vec2 v = r.body->GetLinearVelocity();
    rb.velocity = r.velocity = {v.x, v.y};
    rb.angularVelocity = r.angularVelocity = r.body->GetAngularVelocity() * kDegrees;
  }

  // The record of a body: the one it had in the last step when the scene lists the same bodies
  // (most steps), so that the lookup by life is needed only for changes.
  BodyRecord& recordAt(size_t i, Rigidbody2D& rb) {
    if (i < previous.size() && previous[i]->rb == &rb && previous[i]->life.get() == rb.life().get()) return *previous[i];
    return recordFor(rb);
  }

  // Whether a body takes part in this step, and Box2D told so.
  void takePart(BodyRecord& r) {
    Rigidbody2D& rb = *r.rb;
    r.on = r.first && rb.simulated && rb.isActiveAndEnabled();
    if (r.on) {
      takeChanges(r);
      order.push_back(&r);
    }
    if (r.body->IsEnabled() != r.on) {
      touched = true;
      r.body->SetEnabled(r.on);
    }
  }

  void syncBodies(World& world) {
    touched = false;
    order.clear();
    const uint64_t epoch = world.lookupEpoch();
    const bool sameWorld = synced && epoch == syncedEpoch;
    if (sameWorld) {
      for (BodyRecord* r : alive) {
        r->wanted.clear();
        takePart(*r);
      }
    } else {
      findBodies(world);
      syncedEpoch = epoch;
      synced = true;
      ownersMapped = false;
    }
    simulated = static_cast<int>(order.size());
    if (order.empty()) {
      // Nothing to collide with the solid colliders: they wait until a body needs them.
      for (auto& [key, s] : statics) box2d.DestroyBody(s.body);
      statics.clear();
      return;
    }
    syncFixtures(world);
  }

  void findBodies(World& world) {
    owners.clear();
    std::swap(previous, alive);
    alive.clear();
    for (Rigidbody2D* rb : world.bodies()) {
      if (!rb->alive()) continue;
      BodyRecord& r = recordAt(alive.size(), *rb);
      alive.push_back(&r);
      r.wanted.clear();
      // An object's first body is its body; its colliders belong to it even while it is out of
      // the simulation, and then take no part either.
      const GameObject* object = &rb->gameObject();
      auto at = std::lower_bound(owners.begin(), owners.end(), object, [](const auto& e, const GameObject* o) { return e.first < o; });
      r.first = at == owners.end() || at->first != object;
      if (r.first) owners.insert(at, {object, &r});
      takePart(r);
    }
    // When every body stood where it stood in the last step's list, no record can have gone
    // unseen, and walking the records to find one would be all the sync costs.
    const bool sameBodies = alive.size() == previous.size() && bodies.size() == alive.size() &&
                            std::equal(alive.begin(), alive.end(), previous.begin());
    previous.clear();
    if (!sameBodies) {
      for (auto& [key, r] : bodies) r.seen = false;
      for (BodyRecord* r : alive) r->seen = true;
      dropUnseen(bodies);
    }
  }

  BodyRecord* ownerOf(const GameObject& o) const {
    for (const GameObject* p = &o; p; p = p->parent()) {
      auto it = std::lower_bound(owners.begin(), owners.end(), p, [](const auto& e, const GameObject* x) { return e.first < x; });
      if (it != owners.end() && it->first == p) return it->second;
    }
    return nullptr;
  }

  void syncFixtures(World& world) {
    for (auto& [key, s] : statics) s.seen = false;
    const auto& colliders = world.colliders();
    if (!ownersMapped) {
      colliderOwners.clear();
      for (Collider2D* col : colliders) colliderOwners.push_back(col->alive() ? ownerOf(col->gameObject()) : nullptr);
      ownersMapped = true;
    }
    for (size_t i = 0; i < colliders.size(); ++i) {
      Collider2D* col = colliders[i];
      if (!col->alive() || !col->isActiveAndEnabled()) continue;
      if (BodyRecord* owner = colliderOwners[i]) {
        if (owner->on) owner->wanted.push_back(sourceOf(*col, &owner->rb->gameObject()));
      } else if (!col->isTrigger) {
        syncStatic(*col);
      }
    }
    for (BodyRecord* r : order)
      if (r->wanted != r->fixtures) {
        touched = true;
        r->fixtures = r->wanted;
        replaceFixtures(*r->body, r->fixtures);
        applyMass(*r);
      }
    dropUnseen(statics);
  }

  // A solid collider without a body stands where its object is, posed in world space.
  void syncStatic(const Collider2D& col) {
    StaticRecord& s = statics[col.life().get()];
    s.seen = true;
    FixtureSource src = sourceOf(col, nullptr);
    if (s.body && s.fixture == src) return;
    touched = true;
    if (!s.body) {
      b2BodyDef def;
      s.body = box2d.CreateBody(&def);
      s.life = col.life();
    }
    s.fixture = src;
    replaceFixtures(*s.body, {src});
  }
};

BodyWorld::BodyWorld() : impl_(std::make_unique<Impl>()) {}
BodyWorld::~BodyWorld() = default;

int BodyWorld::count() const { return impl_->simulated; }

void BodyWorld::clear() {
  for (auto& [key, r] : impl_->bodies) impl_->box2d.DestroyBody(r.body);
  for (auto& [key, s] : impl_->statics) impl_->box2d.DestroyBody(s.body);
  impl_->bodies.clear();
  impl_->statics.clear();
  impl_->order.clear();
  impl_->alive.clear();
  impl_->previous.clear();
  impl_->owners.clear();
  impl_->colliderOwners.clear();
  impl_->ownersMapped = false;
  impl_->synced = false;
  impl_->simulated = 0;
}

void BodyWorld::step(World& world, Vec2 gravity, float dt) {
  Impl& m = *impl_;
  m.syncBodies(world);
  if (m.order.empty()) return;
  m.box2d.SetGravity(b2Vec2(gravity.x, gravity.y));
  if (m.touched || m.anyAwake()) m.box2d.Step(dt, kVelocityIterations, kPositionIterations);
  for (auto* r : m.order) m.giveBack(*r);
}

}  // namespace mv
