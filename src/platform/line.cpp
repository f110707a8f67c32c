/*
 * Works out where a line's points stand in the world and what colour it has along its length. A
 * gradient is stored as parallel lists of colours, alphas and their times: setColorGradient splits
 * one up, colorGradient rebuilds and sorts it, and colorAt evaluates that, or blends the two end
 * colours when no keys are held.
 */
#include "platform/line.h"

#include <algorithm>

#include "platform/world.h"

namespace mv {

namespace {

// The value of keys, in time order, at time t.
template <class Key, class Get>
auto keyed(const std::vector<Key>& keys, float t, Get get) {
  // Reads the first key unasked, so callers must rule out an empty list.
  if (t <= keys.front().time) return get(keys.front());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t > keys[i].time) continue;
    const float span = keys[i].time - keys[i - 1].time;
    // With keys at 0.2 and 0.6, t = 0.3 gives u = 0.25. Of keys sharing a time, the first is
    // reached at that time and the last counts from there on, which makes a hard step.
    const float u = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
    return lerp(get(keys[i - 1]), get(keys[i]), u);
  }
  return get(keys.back());
}

}  // namespace

Color Gradient::evaluate(float t) const {
  Color c{1, 1, 1, 1};
  if (!colorKeys.empty()) c = keyed(colorKeys, t, [](const ColorKey& k) { return k.color; });
  // Replaces whatever alpha the colour keys carry.
  c.a = alphaKeys.empty() ? 1.0f : keyed(alphaKeys, t, [](const AlphaKey& k) { return k.alpha; });
  return c;
}

MV_REGISTER(LineRenderer, c) {
  c.field("positions", &LineRenderer::positions)
      .field("useWorldSpace", &LineRenderer::useWorldSpace)
      .field("startColor", &LineRenderer::startColor)
      .field("endColor", &LineRenderer::endColor)
      .field("gradientColors", &LineRenderer::gradientColors)
      .field("gradientColorTimes", &LineRenderer::gradientColorTimes)
      .field("gradientAlphas", &LineRenderer::gradientAlphas)
      .field("gradientAlphaTimes", &LineRenderer::gradientAlphaTimes)
      .field("startWidth", &LineRenderer::startWidth)
      .field("endWidth", &LineRenderer::endWidth)
      .field("sortingOrder", &LineRenderer::sortingOrder)
      .field("numCapVertices", &LineRenderer::numCapVertices)
      .field("material", &LineRenderer::material);
}

void LineRenderer::setPositionCount(int n) { positions.resize(static_cast<size_t>(std::max(0, n))); }

void LineRenderer::SetPosition(int i, Vec3 p) {
  if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
}

Vec3 LineRenderer::GetPosition(int i) const {
  return i >= 0 && i < positionCount() ? positions[static_cast<size_t>(i)] : Vec3{};
}

void LineRenderer::setColorGradient(const Gradient& g) {
  gradientColors.clear(), gradientColorTimes.clear(), gradientAlphas.clear(), gradientAlphaTimes.clear();
  for (const auto& k : g.colorKeys) gradientColors.push_back(k.color), gradientColorTimes.push_back(k.time);
  for (const auto& k : g.alphaKeys) gradientAlphas.push_back(k.alpha), gradientAlphaTimes.push_back(k.time);
  // An empty gradient leaves both ends opaque white.
  startColor = g.evaluate(0);
  endColor = g.evaluate(1);
}

Gradient LineRenderer::colorGradient() const {
  // Keys without a time (lists of unequal length written by a scene) spread evenly over the line.
  auto timeOf = [](const std::vector<float>& times, size_t i, size_t n) {
    // Three colours with the single time 0 stand at 0, 0.5 and 1; a lone key without a time stands
    // at 0.
    if (i < times.size()) return times[i];
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
  };
  Gradient g;
  for (size_t i = 0; i < gradientColors.size(); ++i)
    g.colorKeys.push_back({gradientColors[i], timeOf(gradientColorTimes, i, gradientColors.size())});
  for (size_t i = 0; i < gradientAlphas.size(); ++i)
    g.alphaKeys.push_back({gradientAlphas[i], timeOf(gradientAlphaTimes, i, gradientAlphas.size())});
  auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
  // keyed() needs time order; a stable sort keeps keys of equal time in list order, and with it
  // the direction of a step.
  std::stable_sort(g.colorKeys.begin(), g.colorKeys.end(), byTime);
  std::stable_sort(g.alphaKeys.begin(), g.alphaKeys.end(), byTime);
  return g;
}

Color LineRenderer::colorAt(float t) const {
  t = clamp01(t);
  // Alpha keys alone count as a gradient, so the colour is then white and startColor and endColor
  // go unread. Each call rebuilds and sorts the gradient.
  return hasGradient() ? colorGradient().evaluate(t) : lerp(startColor, endColor, t);
}

Vec3 LineRenderer::worldPosition(size_t i) const {
  if (i >= positions.size()) return {};
  return useWorldSpace ? positions[i] : gameObject().localToWorld(positions[i]);
}

void LineRenderer::worldPositions(std::vector<Vec3>& out) const {
  out.clear();
  for (size_t i = 0; i < positions.size(); ++i) out.push_back(worldPosition(i));
}

}  // namespace mv
