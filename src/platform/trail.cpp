#include "platform/trail.h"

#include <atomic>
#include <cmath>

#include "platform/world.h"

namespace mv {

namespace {
// A point is due to go in the first frame whose time has reached its end, as timed calls are:
// fixed-step frame times are exact multiples of 1/60 s only up to rounding.
constexpr double kTimeSlack = 1e-6;

// Shared by every trail of every world, so that a serial never names two points.
std::atomic<uint64_t> nextSerial{0};

float distance(Vec3 a, Vec3 b) {
  Vec3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
}  // namespace

MV_REGISTER(TrailRenderer, c) {
  c.field("time", &TrailRenderer::time)
      .field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .field("startWidth", &TrailRenderer::startWidth)
      .field("endWidth", &TrailRenderer::endWidth)
      .field("startColor", &TrailRenderer::startColor)
      .field("endColor", &TrailRenderer::endColor)
      .field("sortingOrder", &TrailRenderer::sortingOrder)
      .field("emitting", &TrailRenderer::emitting)
      .op("Clear", &TrailRenderer::Clear);
}

TrailRenderer::TrailRenderer() { advances_ = true; }

bool TrailRenderer::expired(const Recorded& p, double now) const {
  return time > 0 && now - p.at >= static_cast<double>(time) - kTimeSlack;
}

void TrailRenderer::engineAdvance(float) {
  const double now = world().time();
  while (!points_.empty() && expired(points_.front(), now)) points_.pop_front();
  if (!emitting) return;
  const Vec3 here = gameObject().position();
  if (hasLast_ && distance(here, last_) < minVertexDistance) return;
  points_.push_back({here, now, nextSerial.fetch_add(1, std::memory_order_relaxed)});
  last_ = here;
  hasLast_ = true;
}

void TrailRenderer::livePoints(std::vector<TrailPoint>& out) const {
  out.clear();
  // Between advances (a disabled trail, a read before this frame's advance) points may be past
  // their time without having been dropped yet; they are not live.
  const double now = world().time();
  for (const Recorded& p : points_)
    if (!expired(p, now)) out.push_back({p.position, static_cast<float>(now - p.at)});
}

std::vector<TrailPoint> TrailRenderer::points() const {
  std::vector<TrailPoint> out;
  livePoints(out);
  return out;
}

size_t TrailRenderer::pointCount() const {
  const double now = world().time();
  size_t n = 0;
  for (const Recorded& p : points_) n += expired(p, now) ? 0 : 1;
  return n;
}

void TrailRenderer::Clear() {
  points_.clear();
  hasLast_ = false;
}

}  // namespace mv
