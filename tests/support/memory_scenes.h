// Scenes held as texts in memory, found by name: the scene files of a test.
#pragma once
#include <map>
#include <optional>
#include <string>

#include "platform/scene.h"

namespace mv {

class MemoryScenes : public SceneSource {
 public:
  std::map<std::string, std::string> texts;
  std::optional<SceneText> find(const std::string& name) override {
    auto it = texts.find(name);
    if (it == texts.end()) return std::nullopt;
    return SceneText{it->second, name + ".json", nullptr};
  }
};

}  // namespace mv
