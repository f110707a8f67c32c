#include "platform/physics.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics_bodies.h"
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

MV_REGISTER(Rigidbody2D, c) {
  c.field("bodyType", &Rigidbody2D::bodyType)
      .field("simulated", &Rigidbody2D::simulated)
      .field("gravityScale", &Rigidbody2D::gravityScale)
      .field("mass", &Rigidbody2D::mass)
      .field("velocity", &Rigidbody2D::velocity)
      .field("angularVelocity", &Rigidbody2D::angularVelocity)
      .field("freezeRotation", &Rigidbody2D::freezeRotation)
      .op("stop", &Rigidbody2D::stop)
      .op("letGo", &Rigidbody2D::letGo);
}
MV_REGISTER(Physics2DSettings, c) { c.field("gravity", &Physics2DSettings::gravity); }

const char* bodyTypeName(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Dynamic:
      return "Dynamic";
    case RigidbodyType2D::Kinematic:
      return "Kinematic";
    case RigidbodyType2D::Static:
      return "Static";
  }
  return "Dynamic";
}

bool parseBodyType(const std::string& s, RigidbodyType2D& out) {
  for (auto t : {RigidbodyType2D::Dynamic, RigidbodyType2D::Kinematic, RigidbodyType2D::Static})
    if (s == bodyTypeName(t)) {
      out = t;
      return true;
    }
  return false;
}

std::string FieldTraits<RigidbodyType2D>::assign(RigidbodyType2D& out, const nlohmann::json& j, const RefResolver&) {
  if (j.is_string() && parseBodyType(j.get<std::string>(), out)) return {};
  return "wants \"Dynamic\", \"Kinematic\" or \"Static\", got " + j.dump();
}

Value toValue(RigidbodyType2D t) { return std::string(bodyTypeName(t)); }

bool fromValue(const Value& v, RigidbodyType2D& out) {
  auto* s = std::get_if<std::string>(&v);
  return s && parseBodyType(*s, out);
}

void Rigidbody2D::setBodyType(RigidbodyType2D t) {
  if (t == RigidbodyType2D::Static) {
    velocity = {};
    angularVelocity = 0;
  }
  bodyType = t;
}

void Rigidbody2D::stop() {
  setBodyType(RigidbodyType2D::Static);
  setBodyType(RigidbodyType2D::Kinematic);
}

void Physics2DSettings::awake() { world().setShared(this); }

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
  // A callback may destroy or add components of the object: walk a copy of the list (destroyed
  // components stay in memory until the next release, so alive() can still be asked).
  const auto& list = o.components();
  Component* small[16];
  std::vector<Component*> large;
  Component** items = small;
  const size_t n = list.size();
  if (n > std::size(small)) {
    large.resize(n);
    items = large.data();
  }
  for (size_t i = 0; i < n; ++i) items[i] = list[i].get();
  for (size_t i = 0; i < n; ++i) {
    Component* c = items[i];
    if (!c->alive() || !c->isActiveAndEnabled()) continue;
    try {
      fn(*c);
    } catch (const std::exception& e) {
      world.reportError(c, where, e);
    }
  }
}
}  // namespace

Physics::Physics() : shapes_(std::make_unique<ShapeWorld>()), bodies_(std::make_unique<BodyWorld>()) {}
Physics::~Physics() = default;

void Physics::reset() {
  shapes_->clear();
  bodies_->clear();
  pending_ = 0;
  steps_ = 0;
  gravity_ = kDefaultGravity;
  posed_.clear();
  posedShapes_.clear();
  contacts_.clear();
  contactKeys_.clear();
  pressed_.reset();
  hover_.reset();
}

bool Physics::touching(const Collider2D& a, const Collider2D& b) {
  ShapeWorld w;
  w.add(a.shape(), poseOf(a.gameObject()));
  w.add(b.shape(), poseOf(b.gameObject()));
  return w.overlaps(0, 1);
}

Physics::Key Physics::keyOf(const Collider2D& a, const Collider2D& b) {
  // Independent of which of the two comes first in the scene order of a step.
  const Life* x = a.life().get();
  const Life* y = b.life().get();
  return x < y ? Key{x, y} : Key{y, x};
}

bool Physics::holdsDestroyed() const {
  for (auto& c : contacts_)
    if (!c.lifeA->alive || !c.lifeB->alive) return true;
  return false;
}

Vec2 Physics::gravity(World& world) const {
  auto* settings = world.shared<Physics2DSettings>();
  return settings && settings->isActiveAndEnabled() ? settings->gravity : gravity_;
}

int Physics::fixedStepsFor(double dt) {
  if (!(dt > 0)) return 0;
  pending_ += dt;
  int n = 0;
  // Frame times come as floats: a remainder below a microsecond is their rounding, not time
  // owed, so that frames of exactly 1/60 s run exactly one step each, forever.
  constexpr double kRounding = 1e-6;
  while (pending_ + kRounding >= kStepTime) {
    pending_ -= kStepTime;
    ++n;
  }
  if (std::abs(pending_) < kRounding) pending_ = 0;
  return n;
}

void Physics::step(World& world) {
  const int n = fixedStepsFor(world.deltaTime());
  for (int i = 0; i < n; ++i) {
    bodies_->step(world, gravity(world), static_cast<float>(kStepTime));
    ++steps_;
    // Each step's landings are seen before the next step moves the bodies on, so a piece
    // stopped by its trigger rule stops at the same step at any frame rate.
    if (bodies_->count() > 0 || i + 1 == n) stepTriggers(world);
  }
  if (n == 0) stepTriggers(world);
}

void Physics::stepTriggers(World& world) {
  // Outlining a shape costs far more than describing it, and in most steps few colliders moved:
  // while the same colliders stand in the same order, only those whose shape or pose changed
  // are outlined again.
  posing_.clear();
  bool sameList = true;
  size_t n = 0;
  for (auto* col : world.colliders()) {
    if (!col->alive() || !col->isActiveAndEnabled()) continue;
    posing_.emplace_back(col->shape(), poseOf(col->gameObject()));
    sameList = sameList && n < posed_.size() && posed_[n].get() == col;
    ++n;
  }
  if (sameList && n == posed_.size()) {
    for (size_t k = 0; k < n; ++k) {
      if (posedShapes_[k] == posing_[k]) continue;
      shapes_->replace(static_cast<int>(k), posing_[k].first, posing_[k].second);
      std::swap(posedShapes_[k], posing_[k]);
    }
  } else {
    shapes_->clear();
    posed_.clear();
    for (auto* col : world.colliders()) {
      if (!col->alive() || !col->isActiveAndEnabled()) continue;
      posed_.emplace_back(col);
    }
    for (auto& [desc, pose] : posing_) shapes_->add(desc, pose);
    std::swap(posedShapes_, posing_);
  }

  // Pairs come sorted by the colliders' places in the scene order, so callbacks follow it.
  // This step's lists live in buffers kept from step to step: most steps find the same few
  // pairs, and allocating the lists afresh would cost more than finding them.
  std::vector<Contact>& now = nowScratch_;
  std::vector<std::pair<Key, size_t>>& nowKeys = keysScratch_;
  std::vector<bool>& entered = enteredScratch_;
  std::vector<bool>& kept = keptScratch_;
  std::vector<Contact>& exits = exitsScratch_;
  now.clear();
  nowKeys.clear();
  entered.clear();
  exits.clear();
  kept.assign(contacts_.size(), false);
  for (auto [i, j] : shapes_->overlappingPairs()) {
    Collider2D* a = posed_[i].get();
    Collider2D* b = posed_[j].get();
    if (&a->gameObject() == &b->gameObject()) continue;
    if (!a->isTrigger && !b->isTrigger) continue;
    Key key = keyOf(*a, *b);
    auto it = std::lower_bound(contactKeys_.begin(), contactKeys_.end(), std::pair<Key, size_t>{key, 0});
    bool known = it != contactKeys_.end() && it->first == key;
    nowKeys.push_back({key, now.size()});
    if (known) {
      kept[it->second] = true;
      Contact c = std::move(contacts_[it->second]);
      c.a = a;  // this step's scene order
      c.b = b;
      if (c.lifeA.get() != a->life().get()) std::swap(c.lifeA, c.lifeB);
      now.push_back(std::move(c));
    } else {
      now.push_back({a, b, a->life(), b->life()});
    }
    entered.push_back(!known);
  }
  // Exits first, in the scene order of the last step: pairs that parted, or whose collider was
  // disabled, deactivated or destroyed.
  for (size_t k = 0; k < contacts_.size(); ++k)
    if (!kept[k]) exits.push_back(std::move(contacts_[k]));
  std::swap(contacts_, now);
  std::sort(nowKeys.begin(), nowKeys.end());
  std::swap(contactKeys_, nowKeys);

  for (auto& p : exits) {
    // A destroyed collider's memory is still there (holdsDestroyed); only living components hear.
    if (p.a->gameObject().alive())
      sendTo(world, p.a->gameObject(), "onTriggerExit", [&](Component& c) { c.onTriggerExit(*p.b); });
    if (p.b->gameObject().alive())
      sendTo(world, p.b->gameObject(), "onTriggerExit", [&](Component& c) { c.onTriggerExit(*p.a); });
  }
  // Then enters, then stays; a pair one of whose colliders a callback has destroyed meanwhile
  // hears no more until its exit in the next step.
  auto live = [](const Contact& p) { return p.lifeA->alive && p.lifeB->alive; };
  for (size_t k = 0; k < contacts_.size(); ++k) {
    if (!entered[k]) continue;
    const Contact p = contacts_[k];
    if (live(p)) sendTo(world, p.a->gameObject(), "onTriggerEnter", [&](Component& c) { c.onTriggerEnter(*p.b); });
    if (live(p)) sendTo(world, p.b->gameObject(), "onTriggerEnter", [&](Component& c) { c.onTriggerEnter(*p.a); });
  }
  for (size_t k = 0; k < contacts_.size(); ++k) {
    const Contact p = contacts_[k];
    if (live(p)) sendTo(world, p.a->gameObject(), "onTriggerStay", [&](Component& c) { c.onTriggerStay(*p.b); });
    if (live(p)) sendTo(world, p.b->gameObject(), "onTriggerStay", [&](Component& c) { c.onTriggerStay(*p.a); });
  }
  // What the scratch lists still hold names colliders that may go before the next step.
  exits.clear();
  now.clear();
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
  // A letterboxed camera shows nothing in its bars, so nothing there can be touched either.
  if (!cam->pixelRect().contains(screen)) return nullptr;
  Vec3 w = cam->screenToWorld({screen.x, screen.y, 0});
  return colliderAt({w.x, w.y});
}

Collider2D* Physics::colliderAt(Vec2 point) const {
  // The sorting order only decides between colliders at the same depth, and most points have
  // one collider at the nearest depth: it is looked up only when a tie needs it.
  auto orderOf = [](const Collider2D& c) {
    auto* sr = c.gameObject().getComponent<SpriteRenderer>();
    return sr ? sr->sortingOrder : 0;
  };
  Collider2D* best = nullptr;
  float bestZ = 0;
  std::optional<int> bestOrder;
  shapes_->query(point, hitsScratch_);
  for (int i : hitsScratch_) {
    Collider2D* c = posed_[i].get();
    if (!c || !c->isActiveAndEnabled() || c->gameObject().layer() == kIgnoreRaycastLayer) continue;
    float z = c->gameObject().position().z;
    if (!best || z < bestZ) {
      best = c;
      bestZ = z;
      bestOrder.reset();
      continue;
    }
    if (z != bestZ) continue;
    if (!bestOrder) bestOrder = orderOf(*best);
    // Later in scene order wins ties, so ">=" on the last criterion.
    if (const int order = orderOf(*c); order >= *bestOrder) {
      best = c;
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
