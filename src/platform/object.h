// Scene objects: a named node of the scene tree with a transform and components.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace mv {

class Component;
class World;
struct ClassInfo;

// Position, rotation about the view axis (degrees) and scale, relative to the parent.
struct Transform {
  Vec3 localPosition{};
  float localRotation = 0;
  Vec3 localScale{1, 1, 1};
};

class GameObject {
 public:
  GameObject(World& world, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  World& world() const { return *world_; }
  const LifeToken& life() const { return life_; }
  bool alive() const { return life_->alive; }

  const std::string& name() const { return name_; }
  // Tells the world too: a kept lookup by name must look again after a rename.
  void setName(std::string n);
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  // A number of the layer table (platform/layers.h); a number outside it is refused and logged.
  int layer() const { return layer_; }
  void setLayer(int l);

  // Active flag of this object alone, and active in the hierarchy (all ancestors active too).
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  GameObject* child(const std::string& n) const;
  // Re-parents the object (nullptr: a root); keeps the world position when asked.
  void setParent(GameObject* p, bool keepWorldPosition = false);
  size_t siblingIndex() const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Vec3 position() const;  // world position
  void setPosition(Vec3 world);
  Vec3 localPosition() const { return transform_.localPosition; }
  void setLocalPosition(Vec3 p) { transform_.localPosition = p; }
  Vec3 localScale() const { return transform_.localScale; }
  void setLocalScale(Vec3 s) { transform_.localScale = s; }
  float rotation() const;  // world rotation, degrees
  void setLocalRotation(float deg) { transform_.localRotation = deg; }
  Vec3 lossyScale() const;
  // Maps a point of this object's local space to world space and back.
  Vec3 localToWorld(Vec3 p) const;
  Vec3 worldToLocal(Vec3 p) const;

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* getComponentInChildren() const;
  Component* getComponent(const std::string& className) const;
  template <class T>
  T* addComponent() {
    return static_cast<T*>(attach(std::make_unique<T>(), T::kClassName));
  }
  // Adds a registered component class by name; nullptr when the class is unknown.
  Component* addComponent(const std::string& className);
  Component* attach(std::unique_ptr<Component> c, const std::string& className);
  // The same for a class already looked up (nullptr: an unregistered one).
  Component* attach(std::unique_ptr<Component> c, const ClassInfo* info);

  // Kept when a scene is loaded (the music object).
  bool survivesLoads() const { return survives_; }
  void setSurvivesLoads(bool s) { survives_ = s; }

  // Id of the scene this object was made by (0 for objects made at run time in no scene).
  int sceneId() const { return sceneId_; }

 private:
  friend class World;
  void propagateActive(bool parentActive);
  void collectActiveChanges(bool parentActive, std::vector<GameObject*>& on, std::vector<GameObject*>& off);

  World* world_;
  LifeToken life_ = std::make_shared<Life>();
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool survives_ = false;
  bool destroyed_ = false;
  int sceneId_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* GameObject::getComponentInChildren() const {
  if (auto* t = getComponent<T>()) return t;
  for (auto* c : children_)
    if (auto* t = c->getComponentInChildren<T>()) return t;
  return nullptr;
}

}  // namespace mv
