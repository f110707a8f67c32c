// Trails in the window: each trail's points as one strip of triangles with a round cap at both
// ends. Trails drawn one after another (nothing else between them in the drawing order) go to
// SDL_RenderGeometry in one call. Which points a trail's strip passes through is kept from frame
// to frame: a moving object adds points at the head and loses them at the tail, so only the ends
// are worked out again; width, colour and fading, which change along the whole strip as it ages,
// are applied every frame.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/trail.h"

struct SDL_Renderer;
struct SDL_Vertex;
struct SDL_Color;

namespace mv {

class DrawList;

// One camera's mapping from world to output pixels (x right, y down), the same for every point:
// an orthographic camera only shifts and scales.
struct OutputView {
  float ox = 0, oy = 0;  // output pixel of the world origin
  float ppu = 1;         // output pixels per world unit
  Vec2 at(Vec3 w) const { return {ox + w.x * ppu, oy - w.y * ppu}; }
};

// Where a strip's edges pass a point of its middle line: `dir` is the way along the strip there
// (the sides lie a quarter turn from it) and `miter` how much farther than the half width the
// corners reach, so that the strip keeps its width across a bend (1 on a straight run, at most 2).
// `in` and `out` are the unit directions from the point before and to the point after (the
// first point has no `in`: pass `out`, and `inner` false; so has the last no `out`).
struct StripJoin {
  Vec2 dir;
  float miter = 1;
};
StripJoin stripJoin(Vec2 in, Vec2 out, bool first, bool inner);

class TrailDrawer {
 public:
  TrailDrawer();
  ~TrailDrawer();
  TrailDrawer(const TrailDrawer&) = delete;
  TrailDrawer& operator=(const TrailDrawer&) = delete;

  // Adds one trail to the batch; returns its number of triangles (0: nothing to show).
  int add(const TrailRenderer& trail, const OutputView& view);
  // Adds the batch to the frame's draw calls; before anything else is drawn over it, and at the end.
  void flush(DrawList& list);
  // Drops the batch undrawn (measuring the building alone).
  void discard();
  // Forgets the strips of the trails that were not added since the last call (destroyed, hidden,
  // out of every view); once a frame.
  void endFrame();

 private:
  // A point of the strip, newest first, in output pixels.
  struct Node {
    Vec2 at;
    float along = 0;  // pixels along the strip from the newest point
    float age = 0;
  };
  // A recorded point the strip passes through, in pixels from the world origin (so a camera
  // that moves without zooming leaves it as it is).
  struct Kept {
    Vec2 at;
    double along = 0;  // pixels along the stroke, from wherever it started
    double recorded = 0;
    uint64_t serial = 0;
  };
  // One trail's choice of points, oldest first: `kept` are settled; `pending` is the newest
  // point seen, always drawn, kept for good only once the path bends there enough.
  struct Strip {
    float ppu = 0;
    uint64_t lastSerial = 0;  // the newest recorded point taken in
    std::deque<Kept> kept;
    Kept prev, pending;
    Vec2 pendingDir;
    bool hasPending = false;
    float turn = 0;
    bool used = false;
  };
  static Vec2 pixel(Vec3 w, float ppu);
  void follow(Strip& s, const TrailRenderer& trail, float ppu);
  void restart(Strip& s, const TrailRenderer& trail, float ppu, size_t firstLive);
  void take(Strip& s, const TrailRenderer::Recorded& p);
  void collect(const TrailRenderer& trail, const OutputView& view);
  void addStrip(const TrailRenderer& trail, float ppu);
  void addVertex(Vec2 p, SDL_Color c);
  void addCap(int center, int rimStart, int rimEnd, Vec2 normal, float radius, float turn, SDL_Color c);
  void addDot(Vec2 p, float radius, SDL_Color c);

  std::unordered_map<const TrailRenderer*, Strip> strips_;
  std::vector<Node> nodes_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
};

}  // namespace mv
