// Prefabs (docs/scenes.md): object trees defined once in prefabs/<name>.json and placed by scenes
// with per-copy overrides. A scene's object list is expanded into plain object descriptions first;
// the scene builder then makes them as it makes objects written out in full.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv {

// Values point into the documents they were written in (the scene's, which the caller keeps, and
// the prefabs', which ExpandedScene keeps), so expanding copies no JSON.
using Scopes = std::shared_ptr<const std::vector<std::string>>;
// An error prefix (the file, the prefabs and the object path), made once per object and file and
// shared by everything written there.
using Where = std::shared_ptr<const std::string>;

// Fields of one component written in one file, in the order written. Their references resolve in
// `scopes`, innermost first; "" is the scene itself.
struct FieldGroup {
  std::vector<std::pair<const std::string*, const nlohmann::json*>> fields;  // name, value
  Scopes scopes;
  Where where;
};

// A value with the error prefix of the file that wrote it.
struct Written {
  const nlohmann::json* value;
  Where where;
};

// What the scene builder makes: one component, and one object with everything its entry, its
// prefab and the overrides wrote for it.
struct ComponentPlan {
  std::string cls;
  std::vector<std::string> refs;  // full ids, scoped to their copy
  std::optional<Written> enabled;
  std::vector<FieldGroup> groups;  // later groups were written over earlier ones
  Where where;                     // error prefix of the entry that added the component
};

struct ObjectPlan {
  std::string name;
  Where where;
  std::vector<std::string> refs;
  // tag, layer, active, position, rotation, scale, survives: the last value written for each
  std::vector<std::pair<std::string_view, Written>> keys;
  const Written* key(std::string_view k) const {
    for (auto& [name, w] : keys)
      if (name == k) return &w;
    return nullptr;
  }
  std::vector<ComponentPlan> components;
  std::vector<ObjectPlan> children;
};

struct ExpandedScene {
  std::vector<ObjectPlan> objects;
  // The prefab documents read, by name: the document, or why it is unusable.
  std::map<std::string, std::pair<nlohmann::json, std::string>> prefabs;
  // The "sprites", "animators" and "clips" tables of the prefabs used, in the order met:
  // (table, name, definition).
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> tables;
};

// Where prefabs and the shared sprite table live, in the assets folder and in packages.
inline const std::string kPrefabFolder = "prefabs/";
inline const std::string kSpriteTableFile = "sprites.json";

// The text of prefabs/<name>.json, or nothing for a prefab that is not there.
using PrefabReader = std::function<std::optional<std::string>(const std::string& name)>;

// Bounds on nesting, so that a deep or runaway file is an error with a path, not a stack overflow.
constexpr int kMaxObjectDepth = 64;  // levels of objects below a scene root
constexpr int kMaxPrefabDepth = 16;  // prefabs placed inside prefabs

// Expands a scene's "objects" list. `label` is the scene's file name for messages. Returns an
// error text, empty on success.
std::string expandObjects(const nlohmann::json& objects, const std::string& label, const PrefabReader& read,
                          ExpandedScene& out);

// The prefab names a scene or prefab document places itself (not those its prefabs place).
std::set<std::string> placedPrefabs(const nlohmann::json& doc);

}  // namespace mv
