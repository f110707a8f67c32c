#include "platform/scene.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/package_scenes.h"
#include "platform/world.h"

namespace mv {

using json = nlohmann::json;

std::optional<SceneText> InstalledScenes::find(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
  auto path = dir_ / (name + ".json");
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return SceneText{ss.str(), path.string(), nullptr};
}

namespace {

// Builds the objects of one scene file. Objects and components are made first and fields set
// second, so references may point forwards.
class SceneBuilder : public RefResolver {
 public:
  SceneBuilder(World& world, const std::string& label) : world_(world), label_(label) {}

  GameObject* object(const std::string& id) const override {
    auto it = objects_.find(id);
    if (it != objects_.end()) return it->second;
    auto byName = byName_.find(id);
    if (byName != byName_.end() && byName->second.size() == 1) return byName->second.front();
    return nullptr;
  }
  Component* component(const std::string& id) const override {
    auto it = components_.find(id);
    return it == components_.end() ? nullptr : it->second;
  }

  std::string build(const json& doc, std::vector<GameObject*>& roots) {
    if (!doc.is_object()) return label_ + ": a scene file is a JSON object";
    if (doc.contains("sprites") && !doc["sprites"].is_object()) return label_ + ": \"sprites\" must be an object";
    for (const char* table : {"animators", "clips"})
      if (doc.contains(table) && !doc[table].is_object()) return label_ + ": \"" + table + "\" must be an object";
    if (!doc.contains("objects") || !doc["objects"].is_array()) return label_ + ": the scene has no \"objects\" list";
    for (auto& o : doc["objects"]) {
      GameObject* made = nullptr;
      auto err = makeObject(o, nullptr, "", &made);
      if (made) roots.push_back(made);
      if (!err.empty()) return err;
    }
    for (auto& p : pendingFields_) {
      for (auto& [key, value] : p.fields->items()) {
        if (key == "class" || key == "ref" || key == "enabled") continue;
        const FieldInfo* f = p.component->classInfo()->field(key);
        if (!f) return where(p.path) + ": " + p.component->className() + " has no field '" + key + "'";
        auto err = f->assign(*p.component, value, *this);
        if (!err.empty()) return where(p.path) + ": " + p.component->className() + ": " + err;
      }
    }
    // Only a scene that is made whole changes the shared sprite and animation tables.
    if (doc.contains("sprites"))
      for (auto& [name, def] : doc["sprites"].items()) world_.assets().defineSprite(name, def);
    for (const char* table : {"animators", "clips"})
      if (doc.contains(table))
        for (auto& [name, def] : doc[table].items()) world_.assets().defineAnimation(table, name, def);
    return {};
  }

 private:
  struct PendingFields {
    Component* component;
    const json* fields;
    std::string path;
  };

  std::string where(const std::string& path) const { return label_ + ": object \"" + path + "\""; }

  std::string makeObject(const json& o, GameObject* parent, const std::string& parentPath, GameObject** out) {
    if (!o.is_object()) return label_ + ": an object entry under \"" + parentPath + "\" is not a JSON object";
    if (!o.contains("name") || !o["name"].is_string())
      return label_ + ": an object under \"" + (parentPath.empty() ? "(root)" : parentPath) + "\" has no name";
    std::string name = o["name"].get<std::string>();
    std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    static const std::set<std::string> known = {"name", "ref", "tag", "layer", "active", "position", "rotation",
                                                "scale", "survives", "components", "children"};
    for (auto& [key, _] : o.items())
      if (!known.count(key)) return where(path) + ": unknown key \"" + key + "\"";

    GameObject* g = world_.createObject(name, parent);
    *out = g;
    byName_[name].push_back(g);
    if (o.contains("ref")) {
      if (!o["ref"].is_string()) return where(path) + ": \"ref\" must be a text";
      auto id = o["ref"].get<std::string>();
      if (objects_.count(id) || components_.count(id)) return where(path) + ": the ref \"" + id + "\" is used twice";
      objects_[id] = g;
    }
    std::string err;
    auto text = [&](const char* key, std::string& dst) {
      if (!o.contains(key) || !err.empty()) return;
      err = assignString(dst, o[key]);
      if (!err.empty()) err = where(path) + ": \"" + key + "\" " + err;
    };
    std::string tag = "Untagged", layer = "Default";
    text("tag", tag);
    text("layer", layer);
    if (!err.empty()) return err;
    g->setTag(tag);
    g->setLayer(world_.layerFromName(layer));
    Transform& t = g->transform();
    if (o.contains("position") && !(err = assignVec3(t.localPosition, o["position"])).empty())
      return where(path) + ": \"position\" " + err;
    if (o.contains("rotation") && !(err = assignFloat(t.localRotation, o["rotation"])).empty())
      return where(path) + ": \"rotation\" " + err;
    if (o.contains("scale")) {
      Vec3 s{1, 1, 1};
      if (!(err = assignVec3(s, o["scale"])).empty()) return where(path) + ": \"scale\" " + err;
      if (o["scale"].size() == 2) s.z = 1;
      t.localScale = s;
    }
    bool active = true, survives = false;
    if (o.contains("active") && !(err = assignBool(active, o["active"])).empty()) return where(path) + ": \"active\" " + err;
    if (o.contains("survives") && !(err = assignBool(survives, o["survives"])).empty())
      return where(path) + ": \"survives\" " + err;
    g->setSurvivesLoads(survives);
    g->setActive(active);  // under the lifecycle hold this only records the flag

    if (o.contains("components")) {
      if (!o["components"].is_array()) return where(path) + ": \"components\" must be a list";
      for (auto& c : o["components"]) {
        if (!c.is_object() || !c.contains("class") || !c["class"].is_string())
          return where(path) + ": a component entry needs a \"class\"";
        auto cls = c["class"].get<std::string>();
        const ClassInfo* info = Registry::global().find(cls);
        if (!info || !info->create) return where(path) + ": unknown component class \"" + cls + "\"";
        Component* comp = g->attach(info->create(), cls);
        if (c.contains("ref")) {
          if (!c["ref"].is_string()) return where(path) + ": a component \"ref\" must be a text";
          auto id = c["ref"].get<std::string>();
          if (objects_.count(id) || components_.count(id)) return where(path) + ": the ref \"" + id + "\" is used twice";
          components_[id] = comp;
        }
        if (c.contains("enabled")) {
          bool en = true;
          if (!(err = assignBool(en, c["enabled"])).empty()) return where(path) + ": " + cls + ": \"enabled\" " + err;
          comp->setEnabled(en);
        }
        pendingFields_.push_back({comp, &c, path});
      }
    }
    if (o.contains("children")) {
      if (!o["children"].is_array()) return where(path) + ": \"children\" must be a list";
      for (auto& ch : o["children"]) {
        GameObject* made = nullptr;
        err = makeObject(ch, g, path, &made);
        if (!err.empty()) return err;
      }
    }
    return {};
  }

  World& world_;
  std::string label_;
  std::unordered_map<std::string, GameObject*> objects_;
  std::unordered_map<std::string, std::vector<GameObject*>> byName_;
  std::unordered_map<std::string, Component*> components_;
  std::vector<PendingFields> pendingFields_;
};

}  // namespace

std::optional<SceneText> SceneManager::findScene(const std::string& name) {
  for (auto& s : sources_)
    if (auto t = s->find(name)) return t;
  return std::nullopt;
}

std::string SceneManager::build(const SceneText& scene, std::vector<GameObject*>& roots) {
  json doc;
  try {
    doc = json::parse(scene.text);
  } catch (const json::parse_error& e) {
    return scene.label + ": not valid JSON: " + e.what();
  }
  world_.holdLifecycle();
  SceneBuilder builder(world_, scene.label);
  std::string err = builder.build(doc, roots);
  if (!err.empty()) {
    // Nothing of a broken scene stays; its objects never got a callback.
    for (auto* r : roots) world_.destroy(r);
    world_.releaseLifecycle({});
  }
  return err;
}

std::string SceneManager::addFromText(const SceneText& scene, std::vector<GameObject*>* rootsOut) {
  std::vector<GameObject*> roots;
  std::string err = build(scene, roots);
  if (!err.empty()) return err;
  world_.releaseLifecycle(roots);
  if (rootsOut) *rootsOut = roots;
  return {};
}

std::string SceneManager::loadFromText(const SceneText& scene, const std::string& name) {
  std::vector<GameObject*> old(world_.roots());
  int previousId = world_.currentSceneId();
  world_.setCurrentSceneId(nextSceneId_++);
  std::vector<GameObject*> roots;
  std::string err = build(scene, roots);
  if (!err.empty()) {
    world_.setCurrentSceneId(previousId);
    return err;
  }
  // The old scene goes (all but the objects that survive loads), then the new one wakes up.
  for (auto* r : old)
    if (r->alive() && !r->survivesLoads()) world_.destroy(r);
  active_ = name;
  activePackage_ = scene.package;
  loads_++;
  world_.markSceneStarted();
  world_.releaseLifecycle(roots);
  return {};
}

std::string SceneManager::loadNow(const std::string& requested) {
  const std::string name = sceneNameFromPath(requested);
  auto scene = findScene(name);
  if (!scene) {
    world_.log().line("scene not found: " + name);
    return "scene not found: " + name;
  }
  auto err = loadFromText(*scene, name);
  if (!err.empty()) world_.log().line("error: scene \"" + name + "\" not loaded: " + err);
  return err;
}

void SceneManager::loadScene(const std::string& requested) {
  const std::string name = sceneNameFromPath(requested);
  auto scene = findScene(name);
  if (!scene) {
    world_.log().line("scene not found: " + name);
    return;
  }
  pendingDirect_ = std::move(scene);
  pendingDirectName_ = name;
}

std::shared_ptr<AsyncLoad> SceneManager::loadSceneAsync(const std::string& requested) {
  const std::string name = sceneNameFromPath(requested);
  auto load = std::make_shared<AsyncLoad>();
  load->sceneName = name;
  load->startFrame = world_.frame();
  auto scene = findScene(name);
  if (!scene) {
    world_.log().line("scene not found: " + name);
    load->failed = true;
    load->isDone = true;
    return load;
  }
  async_.push_back({load, std::move(scene)});
  return load;
}

void SceneManager::beginFrame() {
  for (auto& [load, _] : async_) {
    if (load->isDone) continue;
    if (load->progress < 0.9f) {
      load->steps++;
      load->progress = std::min(0.9f, static_cast<float>(load->steps) * kProgressStep);
    } else {
      load->steps++;  // counts frames spent ready
    }
  }
}

void SceneManager::endOfFrame() {
  if (pendingDirect_) {
    auto scene = std::move(*pendingDirect_);
    pendingDirect_.reset();
    auto err = loadFromText(scene, pendingDirectName_);
    if (!err.empty()) world_.log().line("error: scene \"" + pendingDirectName_ + "\" not loaded: " + err);
  }
  // A load that reached 0.9 in an earlier frame takes over once it is allowed to.
  for (size_t i = 0; i < async_.size(); ++i) {
    auto load = async_[i].first;
    if (load->isDone || load->progress < 0.9f) continue;
    int readySteps = load->steps - static_cast<int>(0.9f / kProgressStep + 0.5f);
    if (readySteps < 1 || !load->allowSceneActivation) continue;
    auto scene = std::move(*async_[i].second);
    auto err = loadFromText(scene, load->sceneName);
    load->isDone = true;
    load->progress = 1.0f;
    if (!err.empty()) {
      load->failed = true;
      world_.log().line("error: scene \"" + load->sceneName + "\" not loaded: " + err);
    }
  }
  std::erase_if(async_, [](auto& e) { return e.first->isDone; });
}

void SceneManager::reset() {
  active_.clear();
  activePackage_.reset();
  pendingDirect_.reset();
  async_.clear();
}

}  // namespace mv
