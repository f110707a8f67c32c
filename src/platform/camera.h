// Orthographic camera looking along +z. Screen points are pixels from the bottom-left corner of
// the screen; viewport points are 0..1 over the camera's viewport rectangle; the z of a viewport
// or screen point is the distance in front of the camera.
#pragma once
#include "platform/component.h"
#include "platform/math.h"

namespace mv {

class Camera : public Component {
  MV_CLASS(Camera)
 public:
  float orthographicSize = 5;  // half the view height in world units
  Rect rect{0, 0, 1, 1};       // viewport rectangle, normalised
  Color backgroundColor{0.55f, 0.8f, 0.95f, 1};
  int32_t depth = 0;

  Vec2 screenSize() const;
  Rect pixelRect() const;
  float aspect() const;
  Vec3 worldToViewport(Vec3 w) const;
  Vec3 viewportToWorld(Vec3 v) const;
  Vec3 worldToScreen(Vec3 w) const;
  Vec3 screenToWorld(Vec3 s) const;
  Vec3 screenToViewport(Vec3 s) const;
  Vec3 viewportToScreen(Vec3 v) const;
  // Where the ray from the camera through a screen point meets the plane z = planeZ (world).
  // The camera is orthographic, so the ray runs along +z from the screen point's world spot.
  Vec3 screenPointToRayOnPlane(Vec2 screen, float planeZ) const;
  Vec2 halfExtents() const;  // half the view size in world units
};

}  // namespace mv
