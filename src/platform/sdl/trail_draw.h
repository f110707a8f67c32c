// Trails in the window: each trail's points as one strip of triangles with a round cap at both
// ends. Trails drawn one after another (nothing else between them in the drawing order) go to
// SDL_RenderGeometry in one call.
#pragma once
#include <vector>

#include "platform/math.h"
#include "platform/trail.h"

struct SDL_Renderer;
struct SDL_Vertex;
struct SDL_Color;

namespace mv {

// One camera's mapping from world to output pixels (x right, y down), the same for every point:
// an orthographic camera only shifts and scales.
struct OutputView {
  float ox = 0, oy = 0;  // output pixel of the world origin
  float ppu = 1;         // output pixels per world unit
  Vec2 at(Vec3 w) const { return {ox + w.x * ppu, oy - w.y * ppu}; }
};

class TrailDrawer {
 public:
  TrailDrawer();
  ~TrailDrawer();
  TrailDrawer(const TrailDrawer&) = delete;
  TrailDrawer& operator=(const TrailDrawer&) = delete;

  // Adds one trail to the batch; returns its number of triangles (0: nothing to show).
  int add(const TrailRenderer& trail, const OutputView& view);
  // Hands the batch to SDL; before anything else is drawn over it, and at the end.
  void flush(SDL_Renderer* r);
  // Drops the batch undrawn (measuring the building alone).
  void discard();

 private:
  // A point of the strip, newest first, in output pixels.
  struct Node {
    Vec2 at;
    float along = 0;  // pixels along the strip from the newest point
    float age = 0;
  };
  void collect(const TrailRenderer& trail, const OutputView& view);
  void addStrip(const TrailRenderer& trail, float ppu);
  void addVertex(Vec2 p, SDL_Color c);
  void addCap(int center, int rimStart, int rimEnd, Vec2 normal, float radius, float turn, SDL_Color c);
  void addDot(Vec2 p, float radius, SDL_Color c);

  std::vector<TrailPoint> points_;
  std::vector<Node> nodes_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
};

}  // namespace mv
