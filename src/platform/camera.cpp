/*
 * Converts points between world, viewport and screen pixels for a view centred on the camera's
 * object. The viewport is the middle step: world and screen are each converted to and from it, and
 * the direct conversions chain the two. Nothing is cached, so a moved camera or resized screen
 * shows in the next call.
 */
#include "platform/camera.h"

#include "platform/input.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(Camera, c) {
  c.field("orthographicSize", &Camera::orthographicSize)
      .field("rect", &Camera::rect)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("depth", &Camera::depth);
}

Vec2 Camera::screenSize() const { return const_cast<Camera*>(this)->world().input().screenSize(); }

Rect Camera::pixelRect() const {
  Vec2 s = screenSize();
  return {rect.x * s.x, rect.y * s.y, rect.w * s.x, rect.h * s.y};
}

float Camera::aspect() const {
  Rect p = pixelRect();
  // A rectangle without height gives 1 instead of a division by zero.
  return p.h > 0 ? p.w / p.h : 1.0f;
}

Vec2 Camera::halfExtents() const { return {orthographicSize * aspect(), orthographicSize}; }

Vec3 Camera::worldToViewport(Vec3 w) const {
  Vec3 c = gameObject().position();
  Vec2 h = halfExtents();
  // With the camera at x = 0 and a half width of 8, world x = 4 gives 4 / 16 + 0.5 = 0.75.
  return {(w.x - c.x) / (2 * h.x) + 0.5f, (w.y - c.y) / (2 * h.y) + 0.5f, w.z - c.z};
}

Vec3 Camera::viewportToWorld(Vec3 v) const {
  Vec3 c = gameObject().position();
  Vec2 h = halfExtents();
  return {c.x + (v.x - 0.5f) * 2 * h.x, c.y + (v.y - 0.5f) * 2 * h.y, c.z + v.z};
}

Vec3 Camera::viewportToScreen(Vec3 v) const {
  Rect p = pixelRect();
  return {p.x + v.x * p.w, p.y + v.y * p.h, v.z};
}

Vec3 Camera::screenToViewport(Vec3 s) const {
  Rect p = pixelRect();
  // An empty rectangle maps to 0 on that axis.
  return {p.w > 0 ? (s.x - p.x) / p.w : 0, p.h > 0 ? (s.y - p.y) / p.h : 0, s.z};
}

Vec3 Camera::worldToScreen(Vec3 w) const { return viewportToScreen(worldToViewport(w)); }
Vec3 Camera::screenToWorld(Vec3 s) const { return viewportToWorld(screenToViewport(s)); }

Vec3 Camera::screenPointToRayOnPlane(Vec2 screen, float planeZ) const {
  // The z passed here does not matter, as planeZ replaces it.
  Vec3 w = screenToWorld({screen.x, screen.y, 0});
  return {w.x, w.y, planeZ};
}

}  // namespace mv
