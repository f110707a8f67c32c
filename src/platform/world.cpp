#include "platform/world.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/web.h"

namespace mv {

struct World::Impl {
  std::unordered_map<GameObject*, std::unique_ptr<GameObject>> owned;
  int lifecycleHold = 0;
};

World::World()
    : ownBridge_(std::make_unique<Bridge>()),
      ownAnalytics_(std::make_unique<Analytics>()),
      ownNotifications_(std::make_unique<NotificationScheduler>()),
      input_(std::make_unique<Input>()),
      physics_(std::make_unique<Physics>()),
      scenes_(std::make_unique<SceneManager>(*this)),
      assets_(std::make_unique<Assets>()),
      impl_(std::make_unique<Impl>()) {
  bridge_ = ownBridge_.get();
  analytics_ = ownAnalytics_.get();
  notifications_ = ownNotifications_.get();
}

World::~World() { clearAll(); }

PrefStore& World::prefs() const {
  if (!prefs_) throw std::runtime_error("no preference store wired");
  return *prefs_;
}
Settings& World::settings() const {
  if (!settings_) throw std::runtime_error("no settings wired");
  return *settings_;
}
WebService& World::web() const {
  if (!web_) throw std::runtime_error("no web service wired");
  return *web_;
}

// ---------------------------------------------------------------- objects

GameObject* World::createObject(std::string name, GameObject* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* o = obj.get();
  o->sceneId_ = currentSceneId_;
  impl_->owned.emplace(o, std::move(obj));
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o);
  } else {
    roots_.push_back(o);
  }
  o->activeInHierarchy_ = (!parent || parent->activeInHierarchy_) && impl_->lifecycleHold == 0;
  orderDirty_ = true;
  return o;
}

namespace {
struct CopyMap : RefRemap {
  std::unordered_map<GameObject*, GameObject*> objects;
  std::unordered_map<Component*, Component*> components;
  GameObject* object(GameObject* o) const override {
    auto it = objects.find(o);
    return it == objects.end() ? o : it->second;
  }
  Component* component(Component* c) const override {
    auto it = components.find(c);
    return it == components.end() ? c : it->second;
  }
};
}  // namespace

GameObject* World::instantiate(GameObject& original, GameObject* parent) {
  CopyMap map;
  impl_->lifecycleHold++;
  // First the tree of objects and components, then the field values, so that references
  // inside the copied tree can point to the copies.
  std::function<GameObject*(GameObject&, GameObject*)> copyTree = [&](GameObject& src, GameObject* p) {
    GameObject* o = createObject(src.name(), p);
    o->tag_ = src.tag_;
    o->layer_ = src.layer_;
    o->activeSelf_ = src.activeSelf_;
    o->transform_ = src.transform_;
    map.objects[&src] = o;
    for (auto& c : src.components_) {
      if (!c->class_ || !c->class_->create) continue;
      auto copy = c->class_->create();
      copy->enabled_ = c->enabled_;
      Component* raw = o->attach(std::move(copy), c->class_);
      map.components[c.get()] = raw;
    }
    for (auto* child : src.children_)
      if (child->alive()) copyTree(*child, o);
    return o;
  };
  GameObject* root = copyTree(original, parent);
  root->name_ += "(Clone)";
  for (auto& [src, dst] : map.components)
    for (auto& f : src->class_->fields)
      if (f.copy) f.copy(*dst, *src, map);
  impl_->lifecycleHold--;
  if (!parent) {
    // A root copy starts where the original stands in the world.
    root->transform_.localPosition = original.position();
  }
  root->propagateActive(!parent || parent->activeInHierarchy_);
  return root;
}

void World::destroy(GameObject* o) {
  // A destroy asked for from a callback of the same destruction has nothing left to do.
  if (!o || !o->alive() || o->destroyed_) return;
  destroyTree(*o);
  if (o->parent_ || rootRemovalsHeld_ == 0) {
    auto& siblings = o->parent_ ? o->parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), o), siblings.end());
  }
  o->parent_ = nullptr;
  orderDirty_ = true;
}

void World::destroyAll(const std::vector<GameObject*>& objects, const std::function<bool(const GameObject&)>& spare) {
  // Every walk over the roots skips dead ones, so the destroyed roots may stay listed until the
  // end; only destroyed objects are marked destroyed, and none of them is a root any more then.
  rootRemovalsHeld_++;
  for (auto* o : objects)
    if (o->alive() && !(spare && spare(*o))) destroy(o);
  if (--rootRemovalsHeld_ == 0) std::erase_if(roots_, [](GameObject* r) { return r->destroyed_; });
}

void World::destroyTree(GameObject& o) {
  o.destroyed_ = true;
  if (o.activeInHierarchy_) {
    o.activeInHierarchy_ = false;
    deactivate(o);
  }
  // Callbacks may add or move children meanwhile; every child still here goes too.
  for (bool more = true; more;) {
    more = false;
    for (auto* child : std::vector<GameObject*>(o.children_))
      if (child->parent_ == &o && !child->destroyed_) {
        destroyTree(*child);
        more = true;
      }
  }
  for (auto* c : snapshot(o))
    if (c->awoken_ && c->alive()) callSafely(*c, "onDestroy", &Component::onDestroy);
  for (auto& c : o.components_) c->life_->alive = false;
  scheduler_.stopRoutines(o);
  o.life_->alive = false;
  auto it = impl_->owned.find(&o);
  if (it != impl_->owned.end()) {
    graveyard_.push_back(std::move(it->second));
    impl_->owned.erase(it);
  }
}

void World::destroy(Component* c) {
  // Components of an object being destroyed go with it; a second destroy of the same component
  // from its own onDisable or onDestroy does nothing.
  if (!c || !c->alive() || c->destroying_ || c->gameObject().destroyed_) return;
  c->destroying_ = true;
  GameObject& o = c->gameObject();
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    callSafely(*c, "onDisable", &Component::onDisable);
  }
  if (c->awoken_) callSafely(*c, "onDestroy", &Component::onDestroy);
  c->life_->alive = false;
  scheduler_.stopRoutines(*c);
  for (auto it = o.components_.begin(); it != o.components_.end(); ++it)
    if (it->get() == c) {
      componentGraveyard_.push_back(std::move(*it));
      o.components_.erase(it);
      break;
    }
  orderDirty_ = true;
}

void World::freeDestroyed() {
  // Only between steps: no callback of these objects is running.
  scheduler_.release();
  // A trigger contact with a destroyed collider still owes its exit, which names that collider.
  if (physics_->holdsDestroyed()) return;
  graveyard_.clear();
  componentGraveyard_.clear();
}

void World::clearAll() {
  // A killed process: nothing of the game runs, not even destroy callbacks.
  scheduler_.clear();
  for (auto& [o, obj] : impl_->owned) {
    obj->life_->alive = false;
    for (auto& c : obj->components_) c->life_->alive = false;
  }
  impl_->owned.clear();
  graveyard_.clear();
  componentGraveyard_.clear();
  roots_.clear();
  clearOrder();
  shared_.clear();
  kept_.clear();
  focusQueue_.clear();
  quitRequested_ = false;
  orderDirty_ = true;
  if (scenes_) scenes_->reset();
  if (physics_) physics_->reset();
}

GameObject* World::find(std::string_view name) const {
  for (auto* o : const_cast<World*>(this)->sceneOrder())
    if (o->activeInHierarchy() && o->name() == name) return o;
  return nullptr;
}

uint64_t World::lookupEpoch() {
  if (orderDirty_) rebuildOrder();
  return lookupEpoch_;
}

GameObject* World::findAny(std::string_view name) const {
  for (auto* o : const_cast<World*>(this)->sceneOrder())
    if (o->name() == name) return o;
  return nullptr;
}

GameObject* World::findWithTag(std::string_view tag) const {
  for (auto* o : const_cast<World*>(this)->sceneOrder())
    if (o->activeInHierarchy() && o->tag() == tag) return o;
  return nullptr;
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto* o : const_cast<World*>(this)->sceneOrder())
    if (o->activeInHierarchy() && o->tag() == tag) out.push_back(o);
  return out;
}

std::vector<GameObject*> World::activeObjects() const {
  std::vector<GameObject*> out;
  for (auto* o : const_cast<World*>(this)->sceneOrder())
    if (o->activeInHierarchy()) out.push_back(o);
  return out;
}

void World::clearOrder() {
  order_.clear();
  componentOrder_.clear();
  updaters_.clear();
  lateUpdaters_.clear();
  advancers_.clear();
  unstarted_.clear();
  colliders_.clear();
  cameras_.clear();
  bodies_.clear();
}

void World::rebuildOrder() {
  ++lookupEpoch_;
  clearOrder();
  std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->alive()) continue;
    order_.push_back(o);
    for (auto& owned : o->components_) {
      Component* c = owned.get();
      if (!c->alive()) continue;
      componentOrder_.push_back(c);
      const ClassInfo* info = c->class_;
      const bool known = info && info->type && *info->type == typeid(*c);
      if (!known || info->hasUpdate) updaters_.push_back(c);
      if (!known || info->hasLateUpdate) lateUpdaters_.push_back(c);
      if (c->advances_) advancers_.push_back(c);
      if (!c->started_) unstarted_.push_back(c);
      if (auto* col = dynamic_cast<Collider2D*>(c)) colliders_.push_back(col);
      if (auto* cam = dynamic_cast<Camera*>(c)) cameras_.push_back(cam);
      if (auto* body = dynamic_cast<Rigidbody2D*>(c)) bodies_.push_back(body);
    }
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
  }
  orderDirty_ = false;
  startsDue_ = true;
}

const std::vector<GameObject*>& World::sceneOrder() {
  if (orderDirty_) rebuildOrder();
  return order_;
}

const std::vector<Component*>& World::componentOrder() {
  if (orderDirty_) rebuildOrder();
  return componentOrder_;
}

const std::vector<Collider2D*>& World::colliders() {
  if (orderDirty_) rebuildOrder();
  return colliders_;
}

const std::vector<Camera*>& World::cameras() {
  if (orderDirty_) rebuildOrder();
  return cameras_;
}

const std::vector<Rigidbody2D*>& World::bodies() {
  if (orderDirty_) rebuildOrder();
  return bodies_;
}

Camera* World::mainCamera() {
  // Asked several times a frame: views compare the lengths first, and most names differ in it.
  constexpr std::string_view kTag = "MainCamera", kName = "Main Camera";
  Camera* named = nullptr;
  for (auto* cam : cameras()) {
    if (!cam->isActiveAndEnabled()) continue;
    if (std::string_view(cam->gameObject().tag()) == kTag) return cam;
    if (!named && std::string_view(cam->gameObject().name()) == kName) named = cam;
  }
  return named;
}

// ---------------------------------------------------------------- lifecycle

void World::reportError(const Component* c, std::string_view where, const std::exception& e) {
  std::string who = c ? c->className() + " on \"" + c->gameObject().name() + "\"" : std::string("engine");
  log_.line("error: " + who + ": " + std::string(where) + ": " + e.what());
}

void World::callSafely(Component& c, std::string_view where, void (Component::*fn)()) {
  try {
    (c.*fn)();
  } catch (const std::exception& e) {
    reportError(&c, where, e);
  }
}

std::vector<Component*> World::snapshot(const GameObject& o) {
  // Callbacks may add or destroy components of the object while a loop runs over them; destroyed
  // ones stay in memory until the next release, so their alive() can still be asked.
  std::vector<Component*> out;
  out.reserve(o.components_.size());
  for (auto& c : o.components_) out.push_back(c.get());
  return out;
}

namespace {
// The components of an object as a callback loop over them starts (see World::snapshot), held on
// the stack for the handful most objects have: a scene's activation takes one per object.
class SmallSnapshot {
 public:
  explicit SmallSnapshot(const std::vector<std::unique_ptr<Component>>& list) : size_(list.size()) {
    Component** to = local_;
    if (size_ > kLocal) {
      more_.resize(size_);
      to = more_.data();
    }
    for (size_t i = 0; i < size_; ++i) to[i] = list[i].get();
  }
  Component* const* begin() const { return size_ > kLocal ? more_.data() : local_; }
  Component* const* end() const { return begin() + size_; }

 private:
  static constexpr size_t kLocal = 8;
  size_t size_;
  Component* local_[kLocal];
  std::vector<Component*> more_;
};
}  // namespace

void World::activate(GameObject& o) {
  ++lookupEpoch_;
  startsDue_ = true;
  if (impl_->lifecycleHold > 0) return;
  for (Component* c : SmallSnapshot(o.components_)) {
    if (!c->alive() || !o.activeInHierarchy_) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      callSafely(*c, "awake", &Component::awake);
    }
    if (c->alive() && c->enabled_ && !c->enabledCalled_ && o.activeInHierarchy_) {
      c->enabledCalled_ = true;
      callSafely(*c, "onEnable", &Component::onEnable);
    }
  }
}

void World::deactivate(GameObject& o) {
  ++lookupEpoch_;
  for (Component* c : SmallSnapshot(o.components_)) {
    if (c->alive() && c->enabledCalled_) {
      c->enabledCalled_ = false;
      callSafely(*c, "onDisable", &Component::onDisable);
    }
  }
  scheduler_.stopRoutines(o);
}

void World::componentEnabledChanged(Component& c) {
  startsDue_ = true;
  if (!c.gameObject().activeInHierarchy_ || impl_->lifecycleHold > 0) return;
  if (c.enabled_ && !c.enabledCalled_) {
    if (!c.awoken_) {
      c.awoken_ = true;
      callSafely(c, "awake", &Component::awake);
    }
    if (c.enabled_ && !c.enabledCalled_) {
      c.enabledCalled_ = true;
      callSafely(c, "onEnable", &Component::onEnable);
    }
  } else if (!c.enabled_ && c.enabledCalled_) {
    c.enabledCalled_ = false;
    callSafely(c, "onDisable", &Component::onDisable);
  }
}

void World::componentAttached(Component& c) {
  orderDirty_ = true;
  if (impl_->lifecycleHold > 0 || !c.gameObject().activeInHierarchy_) return;
  c.awoken_ = true;
  callSafely(c, "awake", &Component::awake);
  if (c.alive() && c.enabled_ && c.gameObject().activeInHierarchy_) {
    c.enabledCalled_ = true;
    callSafely(c, "onEnable", &Component::onEnable);
  }
}

void World::holdLifecycle() { impl_->lifecycleHold++; }
bool World::lifecycleHeld() const { return impl_->lifecycleHold > 0; }

void World::releaseLifecycle(const std::vector<GameObject*>& newRoots) {
  impl_->lifecycleHold--;
  for (auto* r : newRoots)
    if (r->alive()) r->propagateActive(!r->parent_ || r->parent_->activeInHierarchy_);
}

void World::markSceneStarted() { sceneStartPending_ = true; }

double World::sceneTime() const {
  // Fixed steps count frames, so that no summed rounding builds up over a long scene.
  return fixedStep_ ? static_cast<double>(frame_ - sceneStartFrame_) / kFixedRate : sceneElapsed_;
}

// ---------------------------------------------------------------- frame

void World::stepFocus() {
  auto queue = std::move(focusQueue_);
  focusQueue_.clear();
  for (bool focused : queue)
    for (auto* c : std::vector<Component*>(componentOrder()))
      if (c->alive() && c->isActiveAndEnabled()) {
        try {
          c->onApplicationFocus(focused);
        } catch (const std::exception& e) {
          reportError(c, "onApplicationFocus", e);
        }
      }
}

void World::stepStarts() {
  if (orderDirty_) rebuildOrder();
  if (!startsDue_) return;
  startsDue_ = false;
  walk_.assign(unstarted_.begin(), unstarted_.end());
  for (auto* c : walk_)
    if (c->alive() && !c->started_ && c->isActiveAndEnabled()) {
      c->started_ = true;
      callSafely(*c, "start", &Component::start);
    }
  // A rebuild during the starts made the list afresh; either way only the unstarted stay.
  std::erase_if(unstarted_, [](Component* c) { return c->started_; });
}

void World::stepUpdates(const std::vector<Component*>& list, const char* where, void (Component::*fn)()) {
  walk_.assign(list.begin(), list.end());
  for (auto* c : walk_)
    if (c->alive() && c->started_ && c->isActiveAndEnabled()) callSafely(*c, where, fn);
}

void World::stepAdvance() {
  if (orderDirty_) rebuildOrder();
  walk_.assign(advancers_.begin(), advancers_.end());
  for (auto* c : walk_)
    if (c->alive() && c->isActiveAndEnabled()) {
      try {
        c->engineAdvance(dt_);
      } catch (const std::exception& e) {
        reportError(c, "advance", e);
      }
    }
}

void World::runFrame(double dt) {
  frame_++;
  if (fixedStep_) {
    dt = kFixedStep;
    time_ = static_cast<double>(frame_) * kFixedStep;
  } else {
    dt = std::clamp(dt, 0.0, 0.1);  // a stall cannot skip a game's timing window
    time_ += dt;
  }
  dt_ = static_cast<float>(dt);
  // The mix moves on with the clock before anything this frame starts a sound: a sound started
  // in this frame is timed from this frame's time, as its source times it, and ends when the
  // source says it does.
  if (audioOut_) audioOut_->advance(dt);
  freeDestroyed();
  if (sceneStartPending_) {
    sceneStartPending_ = false;
    sceneStartFrame_ = frame_;
    sceneElapsed_ = 0;
  } else {
    sceneElapsed_ += dt;
  }
  input_->beginFrame();

  if (web_) web_->poll(web_->inFlight() > 0 ? webPollWait_ : 0.0);
  scenes_->beginFrame();
  stepFocus();
  physics_->step(*this);
  freeDestroyed();
  physics_->dispatchPointer(*this);
  {
    auto ui = std::move(uiQueue_);
    uiQueue_.clear();
    for (auto& f : ui) f();
  }
  stepStarts();
  if (orderDirty_) rebuildOrder();
  stepUpdates(updaters_, "update", &Component::update);
  scheduler_.runDueCalls();
  scheduler_.resumeRoutines(false);
  stepAdvance();
  if (orderDirty_) rebuildOrder();
  stepUpdates(lateUpdaters_, "lateUpdate", &Component::lateUpdate);
  scheduler_.resumeRoutines(true);
  scenes_->endOfFrame();
  if (renderHook_) renderHook_();
}

}  // namespace mv
