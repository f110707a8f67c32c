/*
 * Turns a list of JSON object entries into a tree of object plans, replacing each prefab placement
 * with the object of that prefab's file. Expansion recurses: an ordinary entry fills its plan and
 * then its children's, while a placement loads the prefab, opens a new scope for its refs and runs
 * the prefab's root through the same path with a list of patches. Patches travel down by name and
 * are applied in order, so what the outermost file wrote wins. Errors come back as text, empty
 * meaning success, and stop the expansion. Plans keep addresses inside the JSON, so the scene's
 * JSON and the prefab documents in the result must outlive them.
 */
#include "platform/prefab.h"

#include <algorithm>
#include <deque>

#include "platform/scene_json.h"

namespace mv {

using json = nlohmann::json;

namespace {

// Values under these keys go into the plan as written; their types are not checked here.
const char* const kValueKeys[] = {"tag", "layer", "active", "position", "rotation", "scale", "survives"};

// The key as one of kValueKeys (the same pointer), or null.
const char* valueKey(std::string_view key) {
  // Handing back the static string rather than the caller's key gives a pointer that stays valid
  // whatever happens to the document.
  for (const char* k : kValueKeys)
    if (key == k) return k;
  return nullptr;
}

// The keys an object and an override may both have. "prefab" and "overrides" are left out, so an
// override cannot turn an object into a placement; placement() allows the two by itself.
bool isObjectKey(std::string_view key) {
  return key == "name" || key == "ref" || key == "components" || key == "children" || valueKey(key);
}
// Besides "object", the only keys a prefab file may have at its top; each must hold a JSON object.
const char* const kTables[] = {"sprites", "animators", "clips"};

// The file being read: the scene, or a prefab inside it (with the prefabs around it).
struct Ctx {
  std::string file;                  // 'game_1.json' or 'game_1.json: prefab "speaker"'
  // Shared rather than copied, because field groups in the plan keep the scopes after this Ctx is
  // gone.
  Scopes scopes;                     // innermost first; "" is the scene
  std::vector<std::string> prefabs;  // the prefabs being expanded, outermost first

  std::string where(const std::string& path) const { return file + ": object \"" + path + "\""; }
  // The same text as where(), held once for all the values an entry writes. The 11 in the reserve
  // is the ten characters of ': object "' plus the closing quote.
  Where shared(const std::string& path) const {
    auto w = std::make_shared<std::string>();
    w->reserve(file.size() + path.size() + 11);
    w->append(file).append(": object \"").append(path).append("\"");
    return w;
  }
  // A ref written in this file, as the scene knows it.
  std::string id(const std::string& ref) const { return scopes->front().empty() ? ref : scopes->front() + "/" + ref; }
};

// An override written in `ctx` for the object at `rel` below the object it is handed to ("" is that
// object itself). Paths use the names the prefab file gives.
struct Patch {
  // Shortened by one name at each level: "Panel/Button" becomes "Button" at the child Panel and ""
  // at Button, where the patch applies.
  std::string rel;
  const json* entry;
  // Refs and error messages of the patch go by the file that wrote it, not by the prefab it
  // changes. The pointer is good only while that file's expansion is on the stack.
  const Ctx* ctx;
  // Copies of a patch handed further down share this flag, so the placement that wrote the
  // override can tell whether it found its object.
  bool* used;
};

std::string joinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// One expansion, with its record of the prefabs whose tables were already added. It holds
// references to the reader and the result, so both must outlive it.
class Expander {
 public:
  Expander(const PrefabReader& read, ExpandedScene& out) : read_(read), out_(out) {}

  // Fills `out` from one entry; on an error `out` may be half filled. `depth` is 0 for a top-level
  // object. A prefab's root is entered with the depth of its placement, so placing a prefab adds
  // no level by itself.
  std::string entry(const json& o, const Ctx& ctx, const std::string& parentPath, int depth,
                    const std::vector<Patch>& patches, ObjectPlan& out) {
    auto under = [&] { return parentPath.empty() ? std::string("(root)") : parentPath; };
    if (!o.is_object()) return ctx.file + ": an object entry under \"" + under() + "\" is not a JSON object";
    // This comes before the name check because a placement may leave its name to the prefab.
    if (o.contains("prefab")) return placement(o, ctx, parentPath, depth, patches, out);
    auto nameIt = o.find("name");
    if (nameIt == o.end() || !nameIt->is_string()) return ctx.file + ": an object under \"" + under() + "\" has no name";
    std::string name = nameIt->get<std::string>();
    // Renaming comes before the path is built, so messages and the children's paths show the name
    // the object ends up with.
    if (auto err = renamed(name, patches, parentPath); !err.empty()) return err;
    const std::string path = joinPath(parentPath, name);
    if (depth > kMaxObjectDepth)
      return ctx.where(path) + ": objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels";
    for (auto& [key, _] : o.items())
      if (!isObjectKey(key)) return ctx.where(path) + ": unknown key \"" + key + "\"";

    out.name = name;
    out.where = ctx.shared(path);
    if (auto err = applyValues(o, ctx, out.where, false, out); !err.empty()) return err;
    // The entry's own values are already in, so a patch replaces them, and a later patch replaces
    // an earlier one.
    for (auto& p : patches) {
      if (!p.rel.empty()) continue;
      *p.used = true;
      if (auto err = applyValues(*p.entry, *p.ctx, p.ctx->shared(path), true, out); !err.empty()) return err;
    }
    return children(o, ctx, path, depth, patches, out);
  }

 private:
  // The name an entry gives its object before any override: its own, or its prefab's root's.
  std::string originalName(const json& o, int hops = 0) {
    // The hop limit ends the search when prefab roots place one another in a circle; placement()
    // reports the cycle itself once it gets there.
    if (!o.is_object() || hops > kMaxPrefabDepth) return {};
    if (o.contains("name") && o["name"].is_string()) return o["name"].get<std::string>();
    if (!o.contains("prefab") || !o["prefab"].is_string()) return {};
    const json* doc = cachedPrefab(o["prefab"].get<std::string>());
    return doc ? originalName((*doc)["object"], hops + 1) : std::string();
  }

  // The last patch with a name wins. Only patches for this very object count, those with an empty
  // path.
  std::string renamed(std::string& name, const std::vector<Patch>& patches, const std::string& parentPath) {
    for (auto& p : patches) {
      if (!p.rel.empty() || !p.entry->contains("name")) continue;
      const json& n = (*p.entry)["name"];
      if (!n.is_string()) return p.ctx->where(joinPath(parentPath, name)) + ": \"name\" must be a text";
      name = n.get<std::string>();
    }
    return {};
  }

  // Keys, refs and components of an entry or an override. Components of an override merge into
  // the object's components of the same class (the n-th of a class into the n-th); others add.
  std::string applyValues(const json& e, const Ctx& c, const Where& w, bool merge, ObjectPlan& out) {
    const json* components = nullptr;
    for (auto it = e.begin(); it != e.end(); ++it) {
      const std::string& key = it.key();
      if (const char* k = valueKey(key)) {
        setKey(out, k, Written{&*it, w});
      } else if (key == "ref") {
        if (!it->is_string()) return *w + ": \"ref\" must be a text";
        // Refs add up instead of replacing each other. If a prefab's root has the ref "body" and
        // its placement in the scene has the ref "spk1", the object answers to both "spk1/body"
        // and "spk1".
        out.refs.push_back(c.id(it->get<std::string>()));
      } else if (key == "components") {
        components = &*it;
      }
    }
    if (!components) return {};
    if (!components->is_array()) return *w + ": \"components\" must be a list";
    std::map<std::string, size_t> seen;  // entries of each class so far in this list
    for (auto& entry : *components)
      if (auto err = applyComponent(entry, c, w, merge, seen, out); !err.empty()) return err;
    return {};
  }

  std::string applyComponent(const json& entry, const Ctx& c, const Where& w, bool merge,
                             std::map<std::string, size_t>& seen, ObjectPlan& out) {
    auto clsIt = entry.is_object() ? entry.find("class") : entry.end();
    if (!entry.is_object() || clsIt == entry.end() || !clsIt->is_string())
      return *w + ": a component entry needs a \"class\"";
    const std::string& cls = clsIt->get_ref<const std::string&>();
    // Counting per class pairs the lists up: if an override lists two components of a class and
    // the object has one, the first (n = 0) merges into it and the second (n = 1) finds none and
    // is added.
    ComponentPlan* target = merge ? nthOfClass(out, cls, seen[cls]++) : nullptr;
    if (!target) {
      out.components.push_back(ComponentPlan{cls, {}, std::nullopt, {}, w});
      target = &out.components.back();
    }
    FieldGroup group{{}, c.scopes, w};
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      const std::string& key = it.key();
      if (key == "class") continue;
      if (key == "ref") {
        if (!it->is_string()) return *w + ": a component \"ref\" must be a text";
        target->refs.push_back(c.id(it->get<std::string>()));
      } else if (key == "enabled") {
        target->enabled = Written{&*it, w};
      } else {
        // These are addresses of the key and value inside the document, not copies.
        group.fields.emplace_back(&key, &*it);
      }
    }
    // A field written again replaces what earlier groups wrote.
    for (auto& earlier : target->groups)
      std::erase_if(earlier.fields, [&](const auto& f) {
        return std::any_of(group.fields.begin(), group.fields.end(), [&](const auto& g) { return *g.first == *f.first; });
      });
    // Groups stay apart because each carries the scopes and place of the file that wrote it. After
    // the erasing above, a field name is in at most one group of the component.
    target->groups.push_back(std::move(group));
    return {};
  }

  static void setKey(ObjectPlan& o, std::string_view key, Written w) {
    for (auto& [name, earlier] : o.keys)
      if (name == key) {
        earlier = std::move(w);
        return;
      }
    o.keys.emplace_back(key, std::move(w));
  }

  // `n` counts down on matching classes only, thanks to the order of the && operands.
  static ComponentPlan* nthOfClass(ObjectPlan& o, const std::string& cls, size_t n) {
    for (auto& c : o.components)
      if (c.cls == cls && n-- == 0) return &c;
    return nullptr;
  }

  // The entry's own children, then those its overrides add (each made in the file that wrote
  // it). Overrides below this object go to the first child of the name their path starts with.
  std::string children(const json& o, const Ctx& ctx, const std::string& path, int depth,
                       const std::vector<Patch>& patches, ObjectPlan& out) {
    std::vector<std::pair<const json*, const Ctx*>> kids;
    auto collect = [&](const json& e, const Ctx& c) -> std::string {
      if (!e.contains("children")) return {};
      if (!e["children"].is_array()) return c.where(path) + ": \"children\" must be a list";
      // Each child remembers its own context, so a child added by an override is expanded with the
      // refs and prefab stack of the file that added it.
      for (auto& child : e["children"]) kids.emplace_back(&child, &c);
      return {};
    };
    if (auto err = collect(o, ctx); !err.empty()) return err;
    for (auto& p : patches)
      if (p.rel.empty())
        if (auto err = collect(*p.entry, *p.ctx); !err.empty()) return err;
    std::set<std::string> named;
    out.children.reserve(kids.size());
    for (auto& [child, childCtx] : kids) {
      // Overrides go by the names the prefab gives; without any, names play no part here.
      const std::string n = patches.empty() ? std::string() : originalName(*child);
      std::vector<Patch> below;
      // When siblings share a name, the first takes the overrides and the others get none.
      if (!n.empty() && named.insert(n).second)
        for (auto& p : patches) {
          // The child itself is the target when the path is just its name. Otherwise the slash
          // must follow the name, so a path starting with "Lamp2/" does not go to a child "Lamp".
          if (p.rel == n) below.push_back({"", p.entry, p.ctx, p.used});
          else if (p.rel.rfind(n + "/", 0) == 0) below.push_back({p.rel.substr(n.size() + 1), p.entry, p.ctx, p.used});
        }
      ObjectPlan plan;
      if (auto err = entry(*child, *childCtx, path, depth + 1, below, plan); !err.empty()) return err;
      out.children.push_back(std::move(plan));
    }
    return {};
  }

  // Expands a prefab in place of `o`. The inherited patches are those an enclosing placement wrote
  // for this object or for objects below it.
  std::string placement(const json& o, const Ctx& ctx, const std::string& parentPath, int depth,
                        const std::vector<Patch>& inherited, ObjectPlan& out) {
    const std::string under = parentPath.empty() ? "(root)" : parentPath;
    if (!o["prefab"].is_string()) return ctx.file + ": an object under \"" + under + "\": \"prefab\" must be a text";
    const std::string prefab = o["prefab"].get<std::string>();
    // Until the document is loaded the prefab's name stands in for a missing name, so that early
    // errors have a path.
    std::string name = o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : prefab;
    std::string path = joinPath(parentPath, name);

    for (auto& [key, _] : o.items())
      if (!isObjectKey(key) && key != "prefab" && key != "overrides")
        return ctx.where(path) + ": unknown key \"" + key + "\"";
    // Checked before anything is expanded, as the recursion would not end otherwise. With "a" and
    // "b" open, placing "a" again gives "a -> b -> a".
    if (std::find(ctx.prefabs.begin(), ctx.prefabs.end(), prefab) != ctx.prefabs.end()) {
      std::string cycle;
      for (auto it = std::find(ctx.prefabs.begin(), ctx.prefabs.end(), prefab); it != ctx.prefabs.end(); ++it)
        cycle += *it + " -> ";
      return ctx.where(path) + ": prefab cycle: " + cycle + prefab;
    }
    if (static_cast<int>(ctx.prefabs.size()) >= kMaxPrefabDepth)
      return ctx.where(path) + ": prefabs nested deeper than " + std::to_string(kMaxPrefabDepth) + " levels";
    std::string problem;
    const json* doc = loadPrefab(prefab, &problem);
    if (!doc) return ctx.where(path) + ": " + problem;

    // The copy's final name, for its path and its scope.
    if (!o.contains("name")) name = originalName((*doc)["object"]);
    for (auto& p : inherited)
      if (p.rel.empty() && p.entry->contains("name") && (*p.entry)["name"].is_string())
        name = (*p.entry)["name"].get<std::string>();
    path = joinPath(parentPath, name);
    std::string scope = ctx.id(name);
    // An explicit ref keeps the scope independent of the name. Inside a copy whose scope is
    // "spk1", a nested placement with the ref "led" gets the scope "spk1/led", and a ref "on" in
    // it becomes "spk1/led/on".
    if (o.contains("ref") && o["ref"].is_string()) scope = ctx.id(o["ref"].get<std::string>());

    auto scopes = std::make_shared<std::vector<std::string>>(1, scope);
    scopes->insert(scopes->end(), ctx.scopes->begin(), ctx.scopes->end());
    Ctx inner{ctx.file + ": prefab \"" + prefab + "\"", std::move(scopes), ctx.prefabs};
    inner.prefabs.push_back(prefab);

    // A deque, since patches hold pointers to the flags and push_back on a deque leaves its
    // elements where they are.
    std::deque<bool> used;
    std::vector<Patch> patches;
    used.push_back(false);
    // The placement's own keys, components and children act as the first patch on the prefab's
    // root.
    patches.push_back({"", &o, &ctx, &used.back()});
    std::vector<std::string> overridden;
    if (o.contains("overrides")) {
      if (!o["overrides"].is_object()) return ctx.where(path) + ": \"overrides\" must be an object";
      for (auto& [rel, patch] : o["overrides"].items()) {
        if (!patch.is_object()) return ctx.where(path) + ": overrides: \"" + rel + "\" must be an object";
        for (auto& [key, _] : patch.items())
          if (!isObjectKey(key)) return ctx.where(path) + ": overrides: \"" + rel + "\": unknown key \"" + key + "\"";
        used.push_back(false);
        patches.push_back({rel, &patch, &ctx, &used.back()});
        overridden.push_back(rel);
      }
    }
    // Inherited patches go last, so an outer file overrides what this placement writes.
    patches.insert(patches.end(), inherited.begin(), inherited.end());

    if (auto err = entry((*doc)["object"], inner, parentPath, depth, patches, out); !err.empty()) return err;
    // The flags are set during the expansion above, so this can only be asked afterwards. Flag 0
    // belongs to the placement itself, hence i + 1. Inherited patches are checked by the placement
    // that wrote them.
    for (size_t i = 0; i < overridden.size(); ++i)
      if (!used[i + 1])
        return ctx.where(path) + ": overrides: prefab \"" + prefab + "\" has no object \"" + overridden[i] + "\"";
    // However many copies are placed, a prefab's tables are added once. Prefabs nested in it have
    // added theirs by now, so inner definitions come before outer ones.
    if (tablesAdded_.insert(prefab).second)
      for (const char* table : kTables)
        if (doc->contains(table))
          for (auto& [key, def] : (*doc)[table].items()) out_.tables.emplace_back(table, key, def);
    return {};
  }

  // For looking up names only. A failure is not lost: it stays in the cache and is reported when
  // the placement is expanded.
  const json* cachedPrefab(const std::string& name) {
    std::string ignored;
    return loadPrefab(name, &ignored);
  }

  // A prefab document, read and checked once per expansion.
  const json* loadPrefab(const std::string& name, std::string* problem) {
    auto& prefabs_ = out_.prefabs;
    if (auto it = prefabs_.find(name); it != prefabs_.end()) {
      if (!it->second.second.empty()) *problem = it->second.second;
      return it->second.second.empty() ? &it->second.first : nullptr;
    }
    // The slot is made before reading, so a failure is remembered too and the prefab is not read
    // again. A non-empty error marks the document as unusable.
    auto& [doc, err] = prefabs_[name];
    auto text = read_(name);
    if (!text) {
      err = "unknown prefab \"" + name + "\"";
    } else {
      if (auto e = readBoundedJson(*text, doc))
        err = "prefab \"" + name + "\": prefabs/" + name + ".json" + (e->tooDeep ? ": " : " is ") + describe(*e);
      else
        err = checkPrefab(doc, name);
    }
    *problem = err;
    return err.empty() ? &doc : nullptr;
  }

  // What passes here lets the expansion index "object" and walk the tables without checking again.
  // The object's own contents are checked when it is expanded.
  static std::string checkPrefab(const json& doc, const std::string& name) {
    const std::string file = "prefab \"" + name + "\": prefabs/" + name + ".json";
    if (!doc.is_object()) return file + " is not a JSON object";
    if (!doc.contains("object") || !doc["object"].is_object()) return file + " has no \"object\"";
    for (auto& [key, value] : doc.items()) {
      if (key == "object") continue;
      if (std::find_if(std::begin(kTables), std::end(kTables), [&k = key](const char* t) { return k == t; }) ==
          std::end(kTables))
        return file + ": unknown key \"" + key + "\"";
      if (!value.is_object()) return file + ": \"" + key + "\" must be an object";
    }
    return {};
  }

  const PrefabReader& read_;
  ExpandedScene& out_;

  std::set<std::string> tablesAdded_;
};

// Gathers the prefab names written in one document, without opening the prefabs, so those nested
// in other prefab files do not appear. Malformed parts are skipped, not reported.
void collectPlaced(const json& o, int depth, std::set<std::string>& out) {
  if (!o.is_object() || depth > kMaxObjectDepth) return;
  if (o.contains("prefab") && o["prefab"].is_string()) out.insert(o["prefab"].get<std::string>());
  if (o.contains("children") && o["children"].is_array())
    for (auto& c : o["children"]) collectPlaced(c, depth + 1, out);
  // An override cannot be a placement itself, but the children it adds can.
  if (o.contains("overrides") && o["overrides"].is_object())
    for (auto& [_, patch] : o["overrides"].items())
      if (patch.is_object() && patch.contains("children") && patch["children"].is_array())
        for (auto& c : patch["children"]) collectPlaced(c, depth + 1, out);
}

}  // namespace

std::string expandObjects(const json& objects, const std::string& label, const PrefabReader& read, ExpandedScene& out) {
  Expander expander(read, out);
  // The scene's scope is the empty string, which leaves its refs without a prefix, and no prefab
  // is open yet.
  const Ctx scene{label, std::make_shared<const std::vector<std::string>>(1, ""), {}};
  out.objects.reserve(objects.size());
  for (auto& o : objects) {
    ObjectPlan plan;
    // On an error the objects finished before it remain in `out`, so a caller must look at the
    // returned text first.
    if (auto err = expander.entry(o, scene, "", 0, {}, plan); !err.empty()) return err;
    out.objects.push_back(std::move(plan));
  }
  return {};
}

// Takes a scene, with its "objects" list, or a prefab document, with its single "object". Anything
// else gives an empty set.
std::set<std::string> placedPrefabs(const json& doc) {
  std::set<std::string> out;
  if (!doc.is_object()) return out;
  if (doc.contains("objects") && doc["objects"].is_array())
    for (auto& o : doc["objects"]) collectPlaced(o, 0, out);
  if (doc.contains("object")) collectPlaced(doc["object"], 0, out);
  return out;
}

}  // namespace mv
