// Reading what the build wrote as JSON (scenes, recipes, icon tables) and finding things in a
// scene's object tree, for the tests of the build's tools.
#pragma once
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace mv::test {

inline nlohmann::json readJson(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}

// The first component of class `cls` on the scene object `o`.
inline const nlohmann::json* component(const nlohmann::json& o, const std::string& cls) {
  if (!o.contains("components")) return nullptr;
  for (const auto& c : o["components"])
    if (c.value("class", "") == cls) return &c;
  return nullptr;
}

// The first object named `name` in `objects` and their children, depth first.
inline const nlohmann::json* findObject(const nlohmann::json& objects, const std::string& name) {
  for (const auto& o : objects) {
    if (o.value("name", "") == name) return &o;
    if (o.contains("children"))
      if (const nlohmann::json* f = findObject(o["children"], name)) return f;
  }
  return nullptr;
}

}  // namespace mv::test
