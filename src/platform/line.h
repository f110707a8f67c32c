// Line renderer: a polyline through a list of points (a stroke drawn from box to box), in world
// space or in its object's local space, with a width running from `startWidth` at the first point
// to `endWidth` at the last and a colour along its length: the colour gradient when it has keys,
// else `startColor` to `endColor`. The window draws it as one smooth strip among the sprites (by
// `sortingOrder`), rounded at both ends with `numCapVertices` vertices per end; headless the line
// is its points.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

// A colour gradient of colour keys and alpha keys, each in time order from 0 to 1: between two keys
// the value runs linearly, before the first and after the last it is that key's. Without colour
// keys the colour is white, without alpha keys the alpha 1.
struct Gradient {
  struct ColorKey {
    Color color;
    float time = 0;
  };
  struct AlphaKey {
    float alpha = 1;
    float time = 0;
  };
  std::vector<ColorKey> colorKeys;
  std::vector<AlphaKey> alphaKeys;
  Color evaluate(float t) const;
};

class LineRenderer : public Component {
  MV_CLASS(LineRenderer)
 public:
  std::vector<Vec3> positions;  // in world space, or in the object's local space
  bool useWorldSpace = true;
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  // The colour gradient as keys (colour i at time i, alpha i at time i); set with setColorGradient.
  std::vector<Color> gradientColors;
  std::vector<float> gradientColorTimes;
  std::vector<float> gradientAlphas;
  std::vector<float> gradientAlphaTimes;
  float startWidth = 1;
  float endWidth = 1;
  int32_t sortingOrder = 0;
  int32_t numCapVertices = 0;  // 0: square ends
  std::string material;        // how the strip is filled; the window draws every line flat

  int positionCount() const { return static_cast<int>(positions.size()); }
  // New points stand at the origin; surplus ones are dropped.
  void setPositionCount(int n);
  // Point i; an index outside the line is ignored (set) or reads the origin (get).
  void SetPosition(int i, Vec3 p);
  Vec3 GetPosition(int i) const;
  // Sets the gradient; startColor and endColor then read its two ends.
  void setColorGradient(const Gradient& g);
  Gradient colorGradient() const;
  bool hasGradient() const { return !gradientColors.empty() || !gradientAlphas.empty(); }
  // The colour at a fraction of the line's length (0 first point, 1 last).
  Color colorAt(float t) const;
  // Point i in world coordinates.
  Vec3 worldPosition(size_t i) const;
  // Every point in world coordinates, into a buffer the caller keeps.
  void worldPositions(std::vector<Vec3>& out) const;
};

}  // namespace mv
