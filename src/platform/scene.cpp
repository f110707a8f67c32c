#include "platform/scene.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/files.h"
#include "platform/installed_files.h"
#include "platform/layers.h"
#include "platform/object.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/prefab.h"
#include "platform/scene_json.h"
#include "platform/scene_plans.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace mv {

using json = nlohmann::json;

std::optional<SceneText> InstalledScenes::find(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
  auto path = dir_ / (name + ".json");
  // A regular file is read whole at once; anything else reads as the stream gives it.
  if (auto bytes = readFile(path)) return SceneText{std::string(bytes->begin(), bytes->end()), path.string(), nullptr};
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return SceneText{ss.str(), path.string(), nullptr};
}

namespace {

// Whether a field value names a server address by placeholder: itself, in a list, or in an
// action of a button (its argument).
bool namesServer(const json& value) {
  if (value.is_string()) {
    // Most texts are no placeholder, and show it by their first letter.
    const auto& text = value.get_ref<const std::string&>();
    return !text.empty() && text[0] == '{' && Settings::hasServerPlaceholder(text);
  }
  if (value.is_structured())
    for (auto& item : value)
      if (namesServer(item)) return true;
  return false;
}

void expandServers(json& value, const Settings& settings) {
  if (value.is_string()) value = settings.expandAddress(value.get_ref<const std::string&>());
  else if (value.is_structured())
    for (auto& item : value) expandServers(item, settings);
}

// Builds the objects of one scene file. Prefab copies are expanded first (platform/prefab.h);
// objects and components are made next and fields set last, so references may point forwards.
class SceneBuilder : public RefResolver {
 public:
  SceneBuilder(World& world, const std::string& label) : world_(world), label_(label) {}

  // A reference is looked up in the scopes of the file that wrote it, innermost first, then by
  // the name of an object that is alone with that name.
  GameObject* object(const std::string& id) const override {
    if (auto* o = inScopes(objects_, id)) return o;
    auto byName = byName_.find(id);
    if (byName != byName_.end() && byName->second.count == 1) return byName->second.first;
    return nullptr;
  }
  Component* component(const std::string& id) const override { return inScopes(components_, id); }

  // `packageSprites` is the sprite table of the scene's package, if it has one.
  // With `define` false the tables are only checked, not added to the shared ones.
  std::string build(const ScenePlan& plan, const json* packageSprites, std::vector<GameObject*>& roots, bool define) {
    if (!plan.problem.empty()) return plan.problem;
    const json& doc = plan.doc;
    const ExpandedScene& expanded = plan.expanded;
    for (auto& o : expanded.objects) {
      GameObject* made = nullptr;
      auto err = makeObject(o, nullptr, &made);
      if (made) roots.push_back(made);
      if (!err.empty()) return err;
    }
    if (auto err = assignFields(); !err.empty()) return err;
    if (auto err = checkSpriteLimits(doc, packageSprites, expanded); !err.empty()) return err;
    if (!define) return {};
    // Only a scene that is made whole changes the shared sprite and animation tables; the
    // scene's own tables win over its prefabs' and its package's.
    Assets& assets = world_.assets();
    if (packageSprites)
      for (auto& [name, def] : packageSprites->items()) assets.defineSprite(name, def);
    for (auto& [table, name, def] : expanded.tables) {
      if (table == "sprites") assets.defineSprite(name, def);
      else assets.defineAnimation(table, name, def);
    }
    if (doc.contains("sprites"))
      for (auto& [name, def] : doc["sprites"].items()) assets.defineSprite(name, def);
    for (const char* table : {"animators", "clips"})
      if (doc.contains(table))
        for (auto& [name, def] : doc[table].items()) assets.defineAnimation(table, name, def);
    return {};
  }

 private:
  struct PendingFields {
    Component* component;
    const FieldGroup* group;
  };
  // Objects of one name: the first made and how many there are.
  struct Named {
    GameObject* first = nullptr;
    size_t count = 0;
  };
  // Ids and names are keyed by the plan's own strings, which outlive the build.
  template <class T>
  using ByText = std::unordered_map<std::string_view, T>;

  template <class T>
  T* inScopes(const ByText<T*>& table, const std::string& id) const {
    for (auto& scope : *scopes_) {
      std::string_view key = id;
      if (!scope.empty()) {
        scopedKey_.assign(scope).append(1, '/').append(id);
        key = scopedKey_;
      }
      auto it = table.find(key);
      if (it != table.end()) return it->second;
    }
    return nullptr;
  }

  // Every sprite the scene brings, from its own table, its prefabs' and its package's.
  std::string checkSpriteLimits(const json& doc, const json* packageSprites, const ExpandedScene& expanded) const {
    auto check = [&](const std::string& name, const json& def) {
      auto err = spriteLimitError(def);
      return err.empty() ? err : label_ + ": sprite \"" + name + "\" " + err;
    };
    if (doc.contains("sprites"))
      for (auto& [name, def] : doc["sprites"].items())
        if (auto err = check(name, def); !err.empty()) return err;
    for (auto& [table, name, def] : expanded.tables)
      if (table == "sprites")
        if (auto err = check(name, def); !err.empty()) return err;
    if (packageSprites)
      for (auto& [name, def] : packageSprites->items())
        if (auto err = check(name, def); !err.empty()) return err;
    return {};
  }

  std::string assignFields() {
    for (auto& p : pendingFields_) {
      scopes_ = p.group->scopes.get();
      for (auto& [key, value] : p.group->fields) {
        const FieldInfo* f = p.component->classInfo()->field(*key);
        if (!f) return *p.group->where + ": " + p.component->className() + " has no field '" + *key + "'";
        if (value->is_string())
          if (auto err = textLimitError(value->get_ref<const std::string&>()); !err.empty())
            return *p.group->where + ": " + p.component->className() + ": '" + *key + "' " + err;
        // Addresses follow the server settings of this run (docs/settings.md, "Placeholders").
        const json* given = value;
        json expanded;
        if (world_.hasSettings() && namesServer(*value)) {
          expanded = *value;
          expandServers(expanded, world_.settings());
          given = &expanded;
        }
        auto err = f->assign(*p.component, *given, *this);
        if (!err.empty()) return *p.group->where + ": " + p.component->className() + ": " + err;
      }
    }
    scopes_ = &kSceneScope;
    return {};
  }

  std::string addRef(const std::string& id, const std::string& where) {
    if (objects_.count(id) || components_.count(id)) return where + ": the ref \"" + id + "\" is used twice";
    return {};
  }

  std::string makeObject(const ObjectPlan& o, GameObject* parent, GameObject** out) {
    GameObject* g = world_.createObject(o.name, parent);
    *out = g;
    Named& named = byName_[o.name];
    if (named.count++ == 0) named.first = g;
    for (auto& id : o.refs) {
      if (auto err = addRef(id, *o.where); !err.empty()) return err;
      objects_[id] = g;
    }
    if (auto err = setObjectValues(o, *g); !err.empty()) return err;
    for (auto& c : o.components) {
      const ClassInfo* info = Registry::global().find(c.cls);
      if (!info || !info->create) return *c.where + ": unknown component class \"" + c.cls + "\"";
      Component* comp = g->attach(info->create(), info);
      for (auto& id : c.refs) {
        if (auto err = addRef(id, *c.where); !err.empty()) return err;
        components_[id] = comp;
      }
      if (c.enabled) {
        bool en = true;
        if (auto err = assignBool(en, *c.enabled->value); !err.empty())
          return *c.enabled->where + ": " + c.cls + ": \"enabled\" " + err;
        comp->setEnabled(en);
      }
      for (auto& group : c.groups) pendingFields_.push_back({comp, &group});
    }
    for (auto& ch : o.children) {
      GameObject* made = nullptr;
      if (auto err = makeObject(ch, g, &made); !err.empty()) return err;
    }
    return {};
  }

  std::string setObjectValues(const ObjectPlan& o, GameObject& g) {
    auto value = [&](const char* key) { return o.key(key); };
    std::string err;
    auto fail = [&](const Written* w, const char* key) { return *w->where + ": \"" + key + "\" " + err; };
    // A new object is "Untagged" on layer "Default" already; only values written change that.
    if (auto* w = value("tag")) {
      std::string tag;
      if (!(err = assignString(tag, *w->value)).empty()) return fail(w, "tag");
      g.setTag(std::move(tag));
    }
    if (auto* w = value("layer")) {
      std::string layer;
      if (!(err = assignString(layer, *w->value)).empty()) return fail(w, "layer");
      const int layerNumber = NameToLayer(layer);
      if (layerNumber < 0) {
        err = "names no layer of the layer table: \"" + layer + "\"";
        return fail(w, "layer");
      }
      g.setLayer(layerNumber);
    }
    Transform& t = g.transform();
    if (auto* w = value("position"); w && !(err = assignVec3(t.localPosition, *w->value)).empty())
      return fail(w, "position");
    if (auto* w = value("rotation"); w && !(err = assignFloat(t.localRotation, *w->value)).empty())
      return fail(w, "rotation");
    if (auto* w = value("scale")) {
      Vec3 s{1, 1, 1};
      if (!(err = assignVec3(s, *w->value)).empty()) return fail(w, "scale");
      if (w->value->size() == 2) s.z = 1;
      t.localScale = s;
    }
    bool active = true, survives = false;
    if (auto* w = value("active"); w && !(err = assignBool(active, *w->value)).empty()) return fail(w, "active");
    if (auto* w = value("survives"); w && !(err = assignBool(survives, *w->value)).empty()) return fail(w, "survives");
    g.setSurvivesLoads(survives);
    g.setActive(active);  // under the lifecycle hold this only records the flag
    return {};
  }

  static inline const std::vector<std::string> kSceneScope{""};

  World& world_;
  std::string label_;
  ByText<GameObject*> objects_;
  ByText<Named> byName_;
  ByText<Component*> components_;
  std::vector<PendingFields> pendingFields_;
  const std::vector<std::string>* scopes_ = &kSceneScope;
  mutable std::string scopedKey_;  // the id being looked up in a scope, kept to reuse its buffer
};

std::optional<std::string> asText(const std::optional<std::vector<uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A package made with its shared files carries the sprite table its scenes draw with.
std::string readPackageSprites(const SceneText& scene, std::shared_ptr<const json>& out) {
  if (!scene.package) return {};
  auto bytes = scene.package->readEntry(kSpriteTableFile);
  if (!bytes) return {};
  JsonReadError e;
  out = ScenePlans::global().table(std::string(bytes->begin(), bytes->end()), &e);
  if (!out) return scene.label + ": the package's " + kSpriteTableFile + (e.tooDeep ? ": " : " is ") + describe(e);
  if (!out->is_object()) {
    out.reset();
    return scene.label + ": the package's " + kSpriteTableFile + " is not a JSON object";
  }
  return {};
}

}  // namespace

// A scene finds prefabs in its package first, then among the installed ones.
PrefabReader detachedPrefabReader(std::filesystem::path root, std::shared_ptr<const Package> package) {
  return [root = std::move(root), package = std::move(package)](const std::string& name) {
    return asText(readAsset(root, kPrefabFolder + name + ".json", package.get()));
  };
}

std::optional<SceneText> SceneManager::findScene(const std::string& name) {
  for (auto& s : sources_)
    if (auto t = s->find(name)) return t;
  return std::nullopt;
}

std::string SceneManager::build(const SceneText& scene, std::vector<GameObject*>& roots, Build how) {
  std::string planErr;
  auto plan = ScenePlans::global().plan(scene.label, scene.text, detachedPrefabReader(world_.assets().root(), scene.package),
                                        &planErr);
  if (!plan) return planErr;
  std::shared_ptr<const json> packageSprites;
  if (auto err = readPackageSprites(scene, packageSprites); !err.empty()) return err;
  world_.holdLifecycle();
  SceneBuilder builder(world_, scene.label);
  std::string err = builder.build(*plan, packageSprites.get(), roots,
                                  how == Build::Make);
  if (!err.empty() || how == Build::CheckOnly) {
    // Nothing of a broken (or only checked) scene stays; its objects never got a callback.
    for (auto* r : roots) world_.destroy(r);
    world_.releaseLifecycle({});
  }
  return err;
}

SceneManager::~SceneManager() {
  if (plannedAhead_) ScenePlans::global().settle();
}

void SceneManager::planAhead(const std::string& requested) {
  auto scene = findScene(sceneNameFromPath(requested));
  if (!scene) return;
  plannedAhead_ = true;
  ScenePlans::global().planAhead(scene->label, scene->text, detachedPrefabReader(world_.assets().root(), scene->package));
}

std::string SceneManager::addFromText(const SceneText& scene, std::vector<GameObject*>* rootsOut) {
  std::vector<GameObject*> roots;
  std::string err = build(scene, roots);
  if (!err.empty()) return err;
  world_.releaseLifecycle(roots);
  if (rootsOut) *rootsOut = roots;
  return {};
}

std::string SceneManager::check(const SceneText& scene) {
  std::vector<GameObject*> roots;
  return build(scene, roots, Build::CheckOnly);
}

std::string SceneManager::checkPackage(const std::shared_ptr<Package>& package) {
  for (const auto& name : package->sceneNames()) {
    auto text = package->readSceneText("scenes/" + name + ".json");
    if (!text) return package->name + ": the scene " + name + " cannot be read";
    if (auto err = check(SceneText{std::move(*text), package->name + ":" + name, package}); !err.empty()) return err;
  }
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
  world_.destroyAll(old, [](const GameObject& r) { return r.survivesLoads(); });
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
