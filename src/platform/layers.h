// The layer table: a fixed set of 32 named layers every scene shares. Scenes and code name
// layers; objects hold the number. The numbered layers "0" to "20" are the lessons' own.
#pragma once
#include <string>
#include <string_view>

namespace mv {

inline constexpr int kLayerCount = 32;

// The number of a layer by its name; -1 for a name the table does not hold (the empty name
// included).
int NameToLayer(std::string_view name);
// The name of a layer; empty for an unnamed or out-of-range number.
const std::string& LayerToName(int layer);

}  // namespace mv
