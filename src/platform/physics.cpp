#include "platform/physics.h"

#include <algorithm>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics_shapes.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(BoxCollider2D, c) {
  Collider2D::describeBase(c);
  c.field("size", &BoxCollider2D::size);
}
MV_REGISTER(CircleCollider2D, c) {
  Collider2D::describeBase(c);
  c.field("radius", &CircleCollider2D::radius);
}
MV_REGISTER(PolygonCollider2D, c) {
  Collider2D::describeBase(c);
  c.field("points", &PolygonCollider2D::points);
}

ShapeDesc BoxCollider2D::shape() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Box;
  d.offset = offset;
  d.size = size;
  return d;
}

ShapeDesc CircleCollider2D::shape() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Circle;
  d.offset = offset;
  d.radius = radius;
  return d;
}

ShapeDesc PolygonCollider2D::shape() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Polygon;
  d.offset = offset;
  d.points = points;
  return d;
}

namespace {
ShapePose poseOf(const GameObject& o) {
  Vec3 p = o.position();
  Vec3 s = o.lossyScale();
  return {{p.x, p.y}, o.rotation(), {s.x, s.y}};
}

constexpr int kIgnoreRaycastLayer = 2;

template <class Fn>
void sendTo(World& world, GameObject& o, const char* where, Fn&& fn) {
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* c = o.components()[i].get();
    if (!c->alive() || !c->isActiveAndEnabled()) continue;
    try {
      fn(*c);
    } catch (const std::exception& e) {
      world.reportError(c, where, e);
    }
  }
}
}  // namespace

Physics::Physics() : shapes_(std::make_unique<ShapeWorld>()) {}
Physics::~Physics() = default;

void Physics::reset() {
  shapes_->clear();
  posed_.clear();
  contacts_.clear();
  pressed_.reset();
  hover_.reset();
}

bool Physics::touching(const Collider2D& a, const Collider2D& b) {
  ShapeWorld w;
  w.add(a.shape(), poseOf(a.gameObject()));
  w.add(b.shape(), poseOf(b.gameObject()));
  return w.overlaps(0, 1);
}

void Physics::step(World& world) {
  shapes_->clear();
  posed_.clear();
  for (auto* col : world.colliderOrder()) {
    if (!col->alive() || !col->isActiveAndEnabled()) continue;
    shapes_->add(col->shape(), poseOf(col->gameObject()));
    posed_.emplace_back(col);
  }

  // Pairs come sorted by the colliders' places in the scene order, so callbacks follow it.
  std::map<std::pair<const Life*, const Life*>, Pair> now;
  std::vector<std::pair<Pair, bool>> current;  // bool: entered in this step
  for (auto [i, j] : shapes_->overlappingPairs()) {
    Collider2D* a = posed_[i].get();
    Collider2D* b = posed_[j].get();
    if (&a->gameObject() == &b->gameObject()) continue;
    if (!a->isTrigger && !b->isTrigger) continue;
    std::pair<const Life*, const Life*> key{a->life().get(), b->life().get()};
    Pair pair{Ref<Collider2D>(a), Ref<Collider2D>(b)};
    now[key] = pair;
    current.push_back({pair, !contacts_.count(key)});
  }
  // Exits first: pairs that parted, or whose collider was disabled, deactivated or destroyed.
  std::vector<Pair> exits;
  for (auto& [key, pair] : contacts_)
    if (!now.count(key)) exits.push_back(pair);
  contacts_ = std::move(now);

  for (auto& p : exits) {
    Collider2D* a = p.a.get();
    Collider2D* b = p.b.get();
    if (a && b) {
      sendTo(world, a->gameObject(), "onTriggerExit", [&](Component& c) { if (p.b) c.onTriggerExit(*p.b); });
      sendTo(world, b->gameObject(), "onTriggerExit", [&](Component& c) { if (p.a) c.onTriggerExit(*p.a); });
    }
  }
  for (auto& [p, entered] : current) {
    if (entered) {
      if (p.a && p.b) sendTo(world, p.a->gameObject(), "onTriggerEnter", [&](Component& c) { if (p.b) c.onTriggerEnter(*p.b); });
      if (p.a && p.b) sendTo(world, p.b->gameObject(), "onTriggerEnter", [&](Component& c) { if (p.a) c.onTriggerEnter(*p.a); });
    }
    if (p.a && p.b) sendTo(world, p.a->gameObject(), "onTriggerStay", [&](Component& c) { if (p.b) c.onTriggerStay(*p.b); });
    if (p.a && p.b) sendTo(world, p.b->gameObject(), "onTriggerStay", [&](Component& c) { if (p.a) c.onTriggerStay(*p.a); });
  }
}

std::vector<Collider2D*> Physics::overlapPoint(Vec2 p) const {
  std::vector<Collider2D*> out;
  for (int i : shapes_->query(p))
    if (auto* c = posed_[i].get(); c && c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

Collider2D* Physics::topmostAt(World& world, Vec2 screen) const {
  Camera* cam = world.mainCamera();
  if (!cam) return nullptr;
  Vec3 w = cam->screenToWorld({screen.x, screen.y, 0});
  Collider2D* best = nullptr;
  float bestZ = 0;
  int bestOrder = 0;
  for (int i : shapes_->query({w.x, w.y})) {
    Collider2D* c = posed_[i].get();
    if (!c || !c->isActiveAndEnabled() || c->gameObject().layer() == kIgnoreRaycastLayer) continue;
    float z = c->gameObject().position().z;
    auto* sr = c->gameObject().getComponent<SpriteRenderer>();
    int order = sr ? sr->sortingOrder : 0;
    // Later in scene order wins ties, so ">=" on the last criterion.
    if (!best || z < bestZ || (z == bestZ && order >= bestOrder)) {
      best = c;
      bestZ = z;
      bestOrder = order;
    }
  }
  return best;
}

void Physics::dispatchPointer(World& world) {
  Input& in = world.input();
  Collider2D* hit = topmostAt(world, in.pointerPosition());
  GameObject* over = hit ? &hit->gameObject() : nullptr;

  if (over != hover_.get()) {
    if (auto* old = hover_.get()) sendTo(world, *old, "onPointerExit", [](Component& c) { c.onPointerExit(); });
    hover_ = Ref<GameObject>(over);
    if (over) sendTo(world, *over, "onPointerEnter", [](Component& c) { c.onPointerEnter(); });
  }
  if (in.pointerDown()) {
    pressed_ = Ref<GameObject>(over);
    if (over) sendTo(world, *over, "onPointerDown", [](Component& c) { c.onPointerDown(); });
  } else if (in.pointerHeld()) {
    if (auto* p = pressed_.get()) sendTo(world, *p, "onPointerDrag", [](Component& c) { c.onPointerDrag(); });
  }
  if (in.pointerUp()) {
    if (auto* p = pressed_.get()) {
      sendTo(world, *p, "onPointerUp", [](Component& c) { c.onPointerUp(); });
      if (p->alive() && p == over) sendTo(world, *p, "onPointerUpAsButton", [](Component& c) { c.onPointerUpAsButton(); });
    }
    pressed_.reset();
  }
}

}  // namespace mv
