// A picture in memory: what the shape and text rasterisers make and the renderer uploads.
#pragma once
#include <cstdint>
#include <vector>

namespace mv {

// RGBA, 8 bits a channel, straight (not premultiplied) alpha, rows top to bottom.
struct RgbaImage {
  int w = 0, h = 0;
  std::vector<uint8_t> px;

  RgbaImage() = default;
  RgbaImage(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
  bool empty() const { return w <= 0 || h <= 0; }
  uint8_t* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  uint8_t alpha(int x, int y) const { return at(x, y)[3]; }
};

}  // namespace mv
