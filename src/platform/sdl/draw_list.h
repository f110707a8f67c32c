// The draw calls of one frame, recorded instead of handed to SDL at once. The window compares a
// frame's list with the one it showed last: a still picture gives the same list, and then
// nothing is drawn or presented at all (under a software renderer, drawing and presenting a
// full-size frame is what costs). Building the list is cheap next to drawing it.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace mv {

class DrawList {
 public:
  void reset();
  // The renderer's count of textures made: once one was made, a pointer of the list may show
  // another picture than before, so lists of different epochs never compare equal.
  void setTextureEpoch(uint64_t epoch) { textureEpoch_ = epoch; }
  // State and calls, as SDL has them; a texture's colour and alpha modulation go with its copy.
  void clip(const SDL_Rect* rect);  // null: no clipping
  void clear(SDL_Color color);
  void fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend);
  void copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color mod);
  void copyEx(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color mod, double angle, const SDL_FPoint* center,
              SDL_RendererFlip flip);
  // Triangles; an untextured one blends by `blend`, a textured one by its texture's mode.
  void geometry(SDL_Texture* tex, const SDL_Vertex* verts, int count, const int* indices, int indexCount,
                SDL_Color mod, SDL_BlendMode blend);
  void replay(SDL_Renderer* r) const;
  size_t size() const { return ops_.size(); }
  // The same calls with the same arguments on the same textures: the same picture.
  bool operator==(const DrawList& other) const;

 private:
  enum class Kind : uint8_t { Clip, NoClip, Clear, Fill, Copy, CopyEx, Geometry };
  struct Op {
    Kind kind = Kind::Clip;
    SDL_Texture* tex = nullptr;
    int src[4] = {0, 0, 0, 0};
    bool hasSrc = false;
    float dst[4] = {0, 0, 0, 0};
    uint8_t color[4] = {0, 0, 0, 0};  // fill colour, or the texture's modulation
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    double angle = 0;
    float center[2] = {0, 0};
    bool hasCenter = false;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    int first = 0, count = 0;             // vertices of a geometry call
    int firstIndex = 0, indexCount = 0;   // its indices; none: the vertices in threes
    bool operator==(const Op&) const = default;
  };
  Op& add(Kind kind);

  std::vector<Op> ops_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  uint64_t textureEpoch_ = 0;
};

}  // namespace mv
