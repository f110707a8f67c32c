// Components: the behaviours attached to scene objects, with the engine's lifecycle.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace mv {

class Collider2D;
class Input;
class PrefStore;
class Log;
class Random;
class Camera;
class Routine;
class World;
struct RoutineHandle;

class Component {
 public:
  static constexpr const char* kClassName = "Component";
  virtual ~Component();

  GameObject& gameObject() const { return *object_; }
  World& world() const;
  const LifeToken& life() const { return life_; }
  bool alive() const { return life_->alive; }
  const ClassInfo* classInfo() const { return class_; }
  const std::string& className() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }
  bool started() const { return started_; }

  // Lifecycle (see docs/engine.md for the order).
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}
  // Trigger contacts: enter, stay on every frame of contact, exit.
  virtual void onTriggerEnter(Collider2D& other) {}
  virtual void onTriggerStay(Collider2D& other) {}
  virtual void onTriggerExit(Collider2D& other) {}
  // Pointer events on the topmost collider of this object.
  virtual void onPointerDown() {}
  virtual void onPointerDrag() {}
  virtual void onPointerUp() {}
  virtual void onPointerUpAsButton() {}
  virtual void onPointerEnter() {}
  virtual void onPointerExit() {}
  virtual void onApplicationFocus(bool focused) {}
  // Engine components (animators, audio sources) advance after the routines of each frame.
  virtual void engineAdvance(float dt) {}

  // Timed calls of this component's operations, by name.
  void invoke(std::string_view op, double delay);
  void invokeRepeating(std::string_view op, double first, double period);
  void cancelInvoke(std::string_view op);
  void cancelInvoke();
  bool isInvoking(std::string_view op) const;

  // Routines owned by this component's object.
  RoutineHandle startRoutine(Routine r);
  void stopAllRoutines();

  // Calls an operation of this component by name; returns an error text, empty on success.
  std::string call(const std::string& op, const std::vector<std::string>& args = {});
  bool hasOp(const std::string& op) const;

  template <class T>
  T* getComponent() const { return object_->getComponent<T>(); }

  // Common services, through this component's world.
  double time() const;
  float deltaTime() const;
  Input& input() const;
  PrefStore& prefs() const;
  Log& log() const;
  Random& random() const;
  Camera* mainCamera() const;
  void logLine(std::string_view text) const;

 private:
  friend class GameObject;
  friend class World;
  GameObject* object_ = nullptr;
  const ClassInfo* class_ = nullptr;
  LifeToken life_ = std::make_shared<Life>();
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  bool destroying_ = false;     // World::destroy has begun on it

 protected:
  bool advances_ = false;  // engineAdvance is called; set in the constructor
};

}  // namespace mv
