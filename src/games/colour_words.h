// The colour words the games recognise paints and pots by: an object's name is tested for
// containing each word in this order (case-sensitive) and the first found decides its colour
// index. "purpale" is spelt as the scenes spell it.
#pragma once
#include <array>
#include <string_view>

namespace mv::games {

inline constexpr std::array<std::string_view, 11> kColourWords = {
    "black", "blue", "brown", "gray", "green", "orange", "pink", "purpale", "red", "white", "yellow"};

// The colour index of a name, or -1 when it holds none of the words.
inline int colourIndexOf(std::string_view name) {
  for (size_t i = 0; i < kColourWords.size(); ++i)
    if (name.find(kColourWords[i]) != std::string_view::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace mv::games
