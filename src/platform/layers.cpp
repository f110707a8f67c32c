#include "platform/layers.h"

#include <array>

namespace mv {

namespace {

// The first layers are the usual built-in ones (the pointer never hits "Ignore Raycast"); the
// lessons' numbered layers start at 8 and leave the rest unnamed.
const std::array<std::string, kLayerCount>& table() {
  static const std::array<std::string, kLayerCount> names = [] {
    std::array<std::string, kLayerCount> t{"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
    for (int i = 0; i <= 20; ++i) t[static_cast<size_t>(8 + i)] = std::to_string(i);
    return t;
  }();
  return names;
}

}  // namespace

int NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  const auto& t = table();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& LayerToName(int layer) {
  static const std::string none;
  return layer >= 0 && layer < kLayerCount ? table()[static_cast<size_t>(layer)] : none;
}

}  // namespace mv
