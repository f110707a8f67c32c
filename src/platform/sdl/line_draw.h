// Lines in the window: each line renderer's points as one strip of triangles, its width and
// colour running along its length, with a round end of `numCapVertices` rim vertices at both
// ends (fewer where the line is so thin that fewer look the same). Lines drawn one after another (nothing else between them in the drawing order) go to
// SDL_RenderGeometry in one call.
#pragma once
#include <vector>

#include "platform/line.h"
#include "platform/math.h"
#include "platform/sdl/trail_draw.h"

struct SDL_Vertex;
struct SDL_Color;

namespace mv {

class DrawList;

class LineDrawer {
 public:
  // Adds one line to the batch; returns its number of triangles (0: nothing to show).
  int add(const LineRenderer& line, const OutputView& view);
  // Adds the batch to the frame's draw calls; before anything else is drawn over it, and at the end.
  void flush(DrawList& list);
  // Drops the batch undrawn (measuring the building alone).
  void discard();

 private:
  struct Node {
    Vec2 at;          // output pixels
    float along = 0;  // pixels along the line from its first point
  };
  void addStrip(const LineRenderer& line, float ppu);
  void addCap(int centre, int rimFrom, int rimTo, Vec2 from, float radius, int rimVertices, SDL_Color c);
  void addDot(Vec2 at, float radius, int rimVertices, SDL_Color c);

  std::vector<Vec3> points_;
  std::vector<Node> nodes_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
};

}  // namespace mv
