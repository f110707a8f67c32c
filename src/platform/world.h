// The world: every object of the running app, the frame loop and the services behind it.
// One frame runs the steps of docs/engine.md in their fixed order.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/scheduler.h"
#include "platform/services.h"

namespace mv {

class Input;
class Physics;
class SceneManager;
class Assets;
class PrefStore;
class Settings;
class WebService;
class AudioOut;
class Camera;
class Collider2D;
class Rigidbody2D;

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ---- services (owned elsewhere; the app wires them before the first frame) ----
  void setPrefs(PrefStore* p) { prefs_ = p; }
  void setSettings(Settings* s) { settings_ = s; }
  void setWeb(WebService* w) { web_ = w; }
  void setAudioOut(AudioOut* a) { audioOut_ = a; }
  // nullptr goes back to the world's own recording bridge.
  void setBridge(Bridge* b) { bridge_ = b ? b : ownBridge_.get(); }
  void setAnalytics(Analytics* a) { analytics_ = a; }
  void setNotifications(NotificationScheduler* n) { notifications_ = n; }
  PrefStore& prefs() const;
  bool hasPrefs() const { return prefs_ != nullptr; }
  Settings& settings() const;
  bool hasSettings() const { return settings_ != nullptr; }
  WebService& web() const;
  AudioOut* audioOut() const { return audioOut_; }
  Bridge& bridge() const { return *bridge_; }
  Analytics& analytics() const { return *analytics_; }
  NotificationScheduler& notifications() const { return *notifications_; }
  bool hasWeb() const { return web_ != nullptr; }
  // The app's persistent data folder (absolute, no trailing separator), where lesson packages,
  // narration files and the preference store live.
  void setDataDir(std::filesystem::path dir) { dataDir_ = std::move(dir); }
  const std::filesystem::path& dataDir() const { return dataDir_; }

  Log& log() { return log_; }
  Random& random() { return random_; }
  Input& input() { return *input_; }
  Physics& physics() { return *physics_; }
  SceneManager& scenes() { return *scenes_; }
  Assets& assets() { return *assets_; }

  // ---- objects ----
  GameObject* createObject(std::string name, GameObject* parent = nullptr);
  // Copies an object with its children and components (field values as they are now);
  // references inside the copied tree point to the copies. The copy is named "<name>(Clone)",
  // its children keep their names.
  GameObject* instantiate(GameObject& original, GameObject* parent = nullptr);
  // Destroys at once: disable and destroy callbacks run now, handles read none from now on,
  // memory is released between frame steps.
  void destroy(GameObject* o);
  void destroy(Component* c);
  // Destroys each of the objects in turn, as destroy does, but those that `spare` holds for when
  // their turn comes; the roots among them leave the root list in one pass at the end, so that
  // unloading a scene of many roots stays linear.
  void destroyAll(const std::vector<GameObject*>& objects, const std::function<bool(const GameObject&)>& spare = {});
  // First object of that name in scene order that is active in the hierarchy.
  GameObject* find(std::string_view name) const;
  GameObject* findAny(std::string_view name) const;  // active or not
  // Moves on whenever what find() answers may have changed: an object or a component made,
  // destroyed or moved in the tree, an object activated, deactivated or renamed. A
  // lookup made every frame keeps its answer while this stands still.
  uint64_t lookupEpoch();
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  // Every object active in the hierarchy, in scene order.
  std::vector<GameObject*> activeObjects() const;
  const std::vector<GameObject*>& roots() const { return roots_; }
  // Every live object, depth-first in scene order.
  const std::vector<GameObject*>& sceneOrder();
  // Every live component in scene order.
  const std::vector<Component*>& componentOrder();
  // The colliders, cameras and rigid bodies among them, in scene order.
  const std::vector<Collider2D*>& colliders();
  const std::vector<Camera*>& cameras();
  const std::vector<Rigidbody2D*>& bodies();
  template <class T>
  std::vector<T*> findComponents() {
    std::vector<T*> out;
    for (auto* c : componentOrder())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  template <class T>
  T* findComponent() {
    for (auto* c : componentOrder())
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }

  // The scene id objects made from now on belong to (0: none).
  int currentSceneId() const { return currentSceneId_; }
  // Drops every object, timed call, routine and shared instance (a killed process).
  void clearAll();

  // ---- time ----
  int64_t frame() const { return frame_; }
  double time() const { return time_; }
  float deltaTime() const { return dt_; }
  // Time since the components of the active scene started: with fixed steps (frame - start
  // frame) / 60, counted rather than summed; with real frame times the sum of those frames.
  double sceneTime() const;
  // Fixed frames of 1/60 s with time = frame / 60 (the headless backend), or real frame times.
  static constexpr int kFixedRate = 60;
  static constexpr double kFixedStep = 1.0 / kFixedRate;
  void setFixedStep(bool fixed) { fixedStep_ = fixed; }
  bool fixedStep() const { return fixedStep_; }
  // Runs one frame. `dt` is ignored with fixed steps.
  void runFrame(double dt = kFixedStep);
  // Hook run at the render step (the window draws here).
  void setRenderHook(std::function<void()> f) { renderHook_ = std::move(f); }
  // How long the web step may wait for requests in flight (headless runs: up to one frame).
  void setWebPollWait(double seconds) { webPollWait_ = seconds; }

  // ---- timed calls and routines, stepped by the frame ----
  Scheduler& scheduler() { return scheduler_; }
  const Scheduler& scheduler() const { return scheduler_; }

  // ---- app focus and quitting ----
  void queueFocus(bool focused) { focusQueue_.push_back(focused); }
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // ---- class-wide shared instances (dropped with the world or by clearAll) ----
  template <class T>
  T* shared() const {
    auto it = shared_.find(std::type_index(typeid(T)));
    return it == shared_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void setShared(T* t) {
    shared_[std::type_index(typeid(T))] = Ref<Component>(t);
  }
  // Longer-lived class-wide values (for example loaded packages) kept by type.
  template <class T>
  T& keep() {
    auto key = std::type_index(typeid(T));
    auto it = kept_.find(key);
    if (it == kept_.end()) it = kept_.emplace(key, std::shared_ptr<void>(std::make_shared<T>())).first;
    return *static_cast<T*>(it->second.get());
  }

  // The main camera: the first enabled camera on an object tagged "MainCamera", else on an
  // object named "Main Camera".
  Camera* mainCamera();

  // UI events the backend queues (clicks, value changes, typed text) run in the UI step.
  void queueUi(std::function<void()> f) { uiQueue_.push_back(std::move(f)); }
  // Reports an exception thrown from game code as a log line instead of ending the app.
  void reportError(const Component* c, std::string_view where, const std::exception& e);

  struct Impl;

 private:
  // Component lifecycle plumbing, driven by objects, components and scene loads only.
  friend class GameObject;
  friend class Component;
  friend class SceneManager;
  void activate(GameObject& o);
  void deactivate(GameObject& o);
  void componentEnabledChanged(Component& c);
  void componentAttached(Component& c);
  void markOrderDirty() { orderDirty_ = true; }
  // While held, new objects and components get no lifecycle callbacks; releasing computes the
  // active state of the new roots and runs awake and onEnable in scene order.
  void holdLifecycle();
  bool lifecycleHeld() const;
  void releaseLifecycle(const std::vector<GameObject*>& newRoots);
  void callSafely(Component& c, std::string_view where, void (Component::*fn)());
  // A scene load's objects start in the next frame; the scene clock counts from there.
  void markSceneStarted();
  // Objects made from here on belong to this scene id (0: none).
  void setCurrentSceneId(int id) { currentSceneId_ = id; }

  void stepFocus();
  void stepStarts();
  void stepUpdates(const std::vector<Component*>& list, const char* where, void (Component::*fn)());
  void stepAdvance();
  void freeDestroyed();
  void destroyTree(GameObject& o);
  static std::vector<Component*> snapshot(const GameObject& o);
  void rebuildOrder();
  void clearOrder();

  PrefStore* prefs_ = nullptr;
  Settings* settings_ = nullptr;
  WebService* web_ = nullptr;
  AudioOut* audioOut_ = nullptr;
  Bridge* bridge_ = nullptr;
  Analytics* analytics_ = nullptr;
  NotificationScheduler* notifications_ = nullptr;
  std::filesystem::path dataDir_;
  std::unique_ptr<Bridge> ownBridge_;
  std::unique_ptr<Analytics> ownAnalytics_;
  std::unique_ptr<NotificationScheduler> ownNotifications_;

  Log log_;
  Random random_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<Impl> impl_;
  Scheduler scheduler_{*this};

  std::vector<std::unique_ptr<GameObject>> graveyard_;
  std::vector<std::unique_ptr<Component>> componentGraveyard_;
  std::vector<GameObject*> roots_;
  int rootRemovalsHeld_ = 0;  // inside destroyAll: destroyed roots stay listed (dead) until its end
  std::vector<GameObject*> order_;
  std::vector<Component*> componentOrder_;
  // Parts of componentOrder_ that the frame steps walk, made with it.
  std::vector<Component*> updaters_, lateUpdaters_, advancers_, unstarted_;
  std::vector<Collider2D*> colliders_;
  std::vector<Camera*> cameras_;
  std::vector<Rigidbody2D*> bodies_;
  // The copy a step walks while callbacks may change the lists (steps never nest).
  std::vector<Component*> walk_;
  // Whether a component may have become due to start since the starts were last walked: one
  // made, enabled or activated. Most frames none is, and the walk over those waiting (inactive
  // objects, disabled components) is left out.
  bool startsDue_ = true;
  bool orderDirty_ = true;
  uint64_t lookupEpoch_ = 0;
  int currentSceneId_ = 0;

  int64_t frame_ = 0;
  double time_ = 0;
  float dt_ = static_cast<float>(kFixedStep);
  int64_t sceneStartFrame_ = 0;
  double sceneElapsed_ = 0;  // frame times summed since the scene started
  bool fixedStep_ = true;
  double webPollWait_ = kFixedStep;
  std::vector<bool> focusQueue_;
  std::vector<std::function<void()>> uiQueue_;
  bool quitRequested_ = false;
  std::function<void()> renderHook_;
  std::map<std::type_index, Ref<Component>> shared_;
  std::map<std::type_index, std::shared_ptr<void>> kept_;
  bool sceneStartPending_ = false;
};

}  // namespace mv
