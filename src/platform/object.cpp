/*
 * Keeps the scene tree consistent: links between parents and children, the active state worked out
 * from them, transforms combined up the parent chain, and attached components. A change of active
 * flag or parent first refreshes the state of the whole subtree and only then lets the world run
 * deactivations and activations, because those may change the tree again. While the world holds
 * the lifecycle, flags and links change at once but that refresh waits. World positions are worked
 * out on each request, so moving a parent needs no update of its children.
 */
#include "platform/object.h"

#include <algorithm>
#include <cmath>

#include "platform/component.h"
#include "platform/layers.h"
#include "platform/world.h"

namespace mv {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Turns x towards y for positive angles: (1, 0) by 90 degrees becomes (0, 1). Zero returns early,
// so unrotated points keep their exact coordinates.
Vec3 rotateZ(Vec3 p, float deg) {
  if (deg == 0) return p;
  float c = std::cos(deg * kDegToRad), s = std::sin(deg * kDegToRad);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}
// An axis scaled to zero has no inverse; 0 keeps infinities and NaN out of the local position.
float safeDiv(float a, float b) { return b == 0 ? 0 : a / b; }
}  // namespace

void GameObject::setName(std::string n) {
  name_ = std::move(n);
  ++world_->lookupEpoch_;
}

void GameObject::setLayer(int l) {
  if (l < 0 || l >= kLayerCount) {
    world().log().line("error: layer " + std::to_string(l) + " for \"" + name_ + "\" is outside the layer table (0 to " +
                       std::to_string(kLayerCount - 1) + "); it stays on \"" + LayerToName(layer_) + "\"");
    return;
  }
  layer_ = l;
}

GameObject::GameObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

// Holders of a copy of the shared token can still read it after the object's memory is gone.
GameObject::~GameObject() { life_->alive = false; }

GameObject* GameObject::child(const std::string& n) const {
  for (auto* c : children_)
    if (c->name_ == n) return c;
  return nullptr;
}

// Gives 0 for the first sibling and also for an object that its list does not hold.
size_t GameObject::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_->roots();
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? 0 : static_cast<size_t>(it - list.begin());
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on || destroyed_) return;
  activeSelf_ = on;
  if (world_->lifecycleHeld()) return;  // the active state is worked out when the hold ends
  propagateActive(!parent_ || parent_->activeInHierarchy_);
}

// Writes the flags while walking down, so all of them are final before any callback runs. An
// object already off by its own flag does not change when its parent goes off, and so enters
// neither list.
void GameObject::collectActiveChanges(bool parentActive, std::vector<GameObject*>& on,
                                      std::vector<GameObject*>& off) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) (now ? on : off).push_back(this);
  activeInHierarchy_ = now;
  for (auto* c : children_) c->collectActiveChanges(now, on, off);
}

void GameObject::propagateActive(bool parentActive) {
  std::vector<GameObject*> on, off;
  collectActiveChanges(parentActive, on, off);
  // Callbacks may change the tree again; each one checks the state it acts on.
  for (auto* o : off)
    if (o->alive() && !o->activeInHierarchy_) world_->deactivate(*o);
  for (auto* o : on)
    if (o->alive() && o->activeInHierarchy_) world_->activate(*o);
}

void GameObject::setParent(GameObject* p, bool keepWorldPosition) {
  if (p == parent_ || p == this || destroyed_ || (p && p->destroyed_)) return;
  for (auto* a = p; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  // Must be read before the links change, since position() goes through parent_.
  Vec3 world = position();
  auto& from = parent_ ? parent_->children_ : const_cast<std::vector<GameObject*>&>(world_->roots());
  from.erase(std::remove(from.begin(), from.end(), this), from.end());
  parent_ = p;
  auto& to = p ? p->children_ : const_cast<std::vector<GameObject*>&>(world_->roots());
  to.push_back(this);
  // Only the position is kept: local rotation and scale stay as they are, so the object may look
  // different under a rotated or scaled parent.
  if (keepWorldPosition) setPosition(world);
  world_->markOrderDirty();
  if (!world_->lifecycleHeld()) propagateActive(!parent_ || parent_->activeInHierarchy_);
}

// Scales, rotates, then moves. With scale 2, rotation 90 and position (5, 0, 0), the point (1, 0,
// 0) goes through (2, 0, 0) and (0, 2, 0) to (5, 2, 0).
Vec3 GameObject::localToWorld(Vec3 p) const {
  Vec3 s = transform_.localScale;
  Vec3 q = rotateZ({p.x * s.x, p.y * s.y, p.z * s.z}, transform_.localRotation) + transform_.localPosition;
  return parent_ ? parent_->localToWorld(q) : q;
}

// Undoes localToWorld in reverse order, outermost ancestor first.
Vec3 GameObject::worldToLocal(Vec3 p) const {
  if (parent_) p = parent_->worldToLocal(p);
  Vec3 q = rotateZ(p - transform_.localPosition, -transform_.localRotation);
  Vec3 s = transform_.localScale;
  return {safeDiv(q.x, s.x), safeDiv(q.y, s.y), safeDiv(q.z, s.z)};
}

Vec3 GameObject::position() const {
  return parent_ ? parent_->localToWorld(transform_.localPosition) : transform_.localPosition;
}

void GameObject::setPosition(Vec3 world) {
  transform_.localPosition = parent_ ? parent_->worldToLocal(world) : world;
}

float GameObject::rotation() const {
  return transform_.localRotation + (parent_ ? parent_->rotation() : 0.0f);
}

Vec3 GameObject::lossyScale() const {
  Vec3 s = transform_.localScale;
  if (!parent_) return s;
  Vec3 p = parent_->lossyScale();
  return {s.x * p.x, s.y * p.y, s.z * p.z};
}

// Skips components that are no longer alive, which the template versions do not.
Component* GameObject::getComponent(const std::string& className) const {
  for (auto& c : components_)
    if (c->alive() && c->className() == className) return c.get();
  return nullptr;
}

Component* GameObject::addComponent(const std::string& className) {
  const ClassInfo* info = Registry::global().find(className);
  if (!info || !info->create) return nullptr;
  return attach(info->create(), info);
}

Component* GameObject::attach(std::unique_ptr<Component> c, const std::string& className) {
  return attach(std::move(c), Registry::global().find(className));
}

// Owner and class are set before the world is told, so that it sees a complete component.
Component* GameObject::attach(std::unique_ptr<Component> c, const ClassInfo* info) {
  Component* raw = c.get();
  raw->object_ = this;
  raw->class_ = info;
  components_.push_back(std::move(c));
  world_->componentAttached(*raw);
  return raw;
}

}  // namespace mv
