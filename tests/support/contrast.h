// How readable one colour is on another, judged as for text: relative luminance of "#rrggbb" and
// the contrast ratio of two colours (1 for the same colour, 21 for black on white).
#pragma once
#include <algorithm>
#include <cmath>
#include <string>

namespace mv::test {

inline double luminance(const std::string& hex) {
  auto linear = [&](size_t at) {
    const double c = std::stoi(hex.substr(at, 2), nullptr, 16) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(1) + 0.7152 * linear(3) + 0.0722 * linear(5);
}

inline double contrast(const std::string& a, const std::string& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace mv::test
