/*
 * Records drawing calls as a flat list of ops and later issues them to an SDL renderer in the same
 * order. All geometry calls share one vertex array and one index array, and each op keeps its
 * ranges in them. Arguments are copied, except textures, which are held as bare pointers and must
 * still exist when replay() runs.
 */
#include "platform/sdl/draw_list.h"

#include <cstring>

namespace mv {

namespace {
void setColor(uint8_t out[4], SDL_Color c) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; }
}  // namespace

// The vectors keep their capacity for the next recording, and the texture epoch is left as it was
// set.
void DrawList::reset() {
  ops_.clear();
  verts_.clear();
  indices_.clear();
}

// Each op starts from the defaults, and fields its kind does not use stay that way, so comparing
// whole ops is enough. The reference holds only until the next add().
DrawList::Op& DrawList::add(Kind kind) {
  ops_.emplace_back();
  ops_.back().kind = kind;
  return ops_.back();
}

void DrawList::clip(const SDL_Rect* rect) {
  Op& op = add(rect ? Kind::Clip : Kind::NoClip);
  // The clip rectangle is stored in src, which replay() reads by kind; hasSrc matters to copies
  // only.
  if (rect) op.src[0] = rect->x, op.src[1] = rect->y, op.src[2] = rect->w, op.src[3] = rect->h;
}

void DrawList::clear(SDL_Color color) { setColor(add(Kind::Clear).color, color); }

void DrawList::fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend) {
  Op& op = add(Kind::Fill);
  op.dst[0] = rect.x, op.dst[1] = rect.y, op.dst[2] = rect.w, op.dst[3] = rect.h;
  setColor(op.color, color);
  op.blend = blend;
}

void DrawList::copy(SDL_Texture* tex, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color mod) {
  Op& op = add(Kind::Copy);
  op.tex = tex;
  // hasSrc tells a copy of the whole texture from one whose source rectangle happens to be all
  // zeros.
  if (src) op.hasSrc = true, op.src[0] = src->x, op.src[1] = src->y, op.src[2] = src->w, op.src[3] = src->h;
  op.dst[0] = dst.x, op.dst[1] = dst.y, op.dst[2] = dst.w, op.dst[3] = dst.h;
  setColor(op.color, mod);
}

void DrawList::copyEx(SDL_Texture* tex, const SDL_FRect& dst, SDL_Color mod, double angle, const SDL_FPoint* center,
                      SDL_RendererFlip flip) {
  Op& op = add(Kind::CopyEx);
  op.tex = tex;
  op.dst[0] = dst.x, op.dst[1] = dst.y, op.dst[2] = dst.w, op.dst[3] = dst.h;
  setColor(op.color, mod);
  op.angle = angle;
  if (center) op.hasCenter = true, op.center[0] = center->x, op.center[1] = center->y;
  op.flip = flip;
}

void DrawList::geometry(SDL_Texture* tex, const SDL_Vertex* verts, int count, const int* indices, int indexCount,
                        SDL_Color mod, SDL_BlendMode blend) {
  Op& op = add(Kind::Geometry);
  op.tex = tex;
  setColor(op.color, mod);
  op.blend = blend;
  // The range starts where the array ends now: with 4 vertices stored, a triangle gets first 4 and
  // count 3. Offsets are kept instead of pointers because the array may move as it grows.
  op.first = static_cast<int>(verts_.size()), op.count = count;
  verts_.insert(verts_.end(), verts, verts + count);
  op.firstIndex = static_cast<int>(indices_.size()), op.indexCount = indices ? indexCount : 0;
  // Indices are stored unshifted, counting from the call's own first vertex, since replay() passes
  // a vertex pointer already moved to `first`.
  if (indices) indices_.insert(indices_.end(), indices, indices + indexCount);
}

void DrawList::replay(SDL_Renderer* r) const {
  for (const Op& op : ops_) {
    const SDL_FRect dst{op.dst[0], op.dst[1], op.dst[2], op.dst[3]};
    const SDL_Rect src{op.src[0], op.src[1], op.src[2], op.src[3]};
    // Modulation is state of the texture, not of the call, so it is set again before each textured
    // draw; otherwise a texture used twice would keep the earlier tint.
    auto modulate = [&] {
      SDL_SetTextureColorMod(op.tex, op.color[0], op.color[1], op.color[2]);
      SDL_SetTextureAlphaMod(op.tex, op.color[3]);
    };
    switch (op.kind) {
      case Kind::Clip: SDL_RenderSetClipRect(r, &src); break;
      case Kind::NoClip: SDL_RenderSetClipRect(r, nullptr); break;
      case Kind::Clear:
        SDL_SetRenderDrawColor(r, op.color[0], op.color[1], op.color[2], op.color[3]);
        SDL_RenderClear(r);
        break;
      case Kind::Fill:
        SDL_SetRenderDrawBlendMode(r, op.blend);
        SDL_SetRenderDrawColor(r, op.color[0], op.color[1], op.color[2], op.color[3]);
        SDL_RenderFillRectF(r, &dst);
        break;
      case Kind::Copy:
        modulate();
        SDL_RenderCopyF(r, op.tex, op.hasSrc ? &src : nullptr, &dst);
        break;
      case Kind::CopyEx: {
        modulate();
        const SDL_FPoint center{op.center[0], op.center[1]};
        SDL_RenderCopyExF(r, op.tex, nullptr, &dst, op.angle, op.hasCenter ? &center : nullptr, op.flip);
        break;
      }
      case Kind::Geometry:
        if (op.tex) modulate();
        SDL_SetRenderDrawBlendMode(r, op.blend);
        SDL_RenderGeometry(r, op.tex, verts_.data() + op.first, op.count,
                           op.indexCount ? indices_.data() + op.firstIndex : nullptr, op.indexCount);
        break;
    }
  }
}

// The vertex counts are compared before the bytes, so memcmp never reads past the shorter array,
// and empty arrays skip it because their data pointer may be null.
bool DrawList::operator==(const DrawList& other) const {
  // A vertex is floats and bytes without padding: comparing its bytes compares its values.
  return textureEpoch_ == other.textureEpoch_ && ops_ == other.ops_ && indices_ == other.indices_ &&
         verts_.size() == other.verts_.size() &&
         (verts_.empty() || std::memcmp(verts_.data(), other.verts_.data(), verts_.size() * sizeof(SDL_Vertex)) == 0);
}

}  // namespace mv
