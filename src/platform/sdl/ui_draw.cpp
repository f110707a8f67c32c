// The UI canvases as the window shows them: images (with their fills), texts, scroll bar handles,
// the caret of the focused input field; scroll views clip their content.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/input.h"
#include "platform/media.h"
#include "platform/sdl/renderer.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

namespace {

constexpr float kPi = 3.14159265358979f;

uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

SDL_Color sdlColor(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

// Text that does not fit its box is made smaller, down to this share of its size, before it
// would spill over its neighbours.
constexpr float kMinShrink = 0.55f;

// Canvases of this sorting order and below lie under a video shown on a camera's near plane.
constexpr int32_t kCanvasesUnderVideo = 0;

}  // namespace

void SdlRenderer::drawUi(World& world) {
  struct Item {
    Graphic* g;
    Canvas* canvas;
    int canvasRank;
    SDL_Rect clip;  // output pixels: shownRect
  };
  auto outputRect = [&](const Rect& r) {
    float out[4];
    toOutput(r.x, r.y, r.w, r.h, out);
    return SDL_Rect{static_cast<int>(std::floor(out[0])), static_cast<int>(std::floor(out[1])),
                    static_cast<int>(std::ceil(out[2])), static_cast<int>(std::ceil(out[3]))};
  };
  std::vector<Canvas*> canvases;
  std::vector<Item> items;
  for (GameObject* o : world.sceneOrder()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& comp : o->components()) {
      if (!(drawnKind(*comp) & kGraphic)) continue;
      auto* g = static_cast<Graphic*>(comp.get());
      if (!g->enabled()) continue;
      Canvas* c = canvasOf(*o);
      if (!c || !c->isActiveAndEnabled()) continue;
      auto at = std::find(canvases.begin(), canvases.end(), c);
      int rank = static_cast<int>(at - canvases.begin());
      if (at == canvases.end()) canvases.push_back(c);
      // A graphic is drawn only where it can be touched: inside its canvas's visible rectangle
      // (letterbox bars stay bare) and the viewports of the scroll views it scrolls in. One
      // scrolled out of sight has nothing to draw: its canvas keeps its rank all the same.
      const SDL_Rect clip = outputRect(shownRect(*o));
      if (clip.w > 0 && clip.h > 0) items.push_back({g, c, rank, clip});
    }
  }
  // A higher canvas lies over a lower one; within a canvas, scene order.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
    return a.canvasRank < b.canvasRank;
  });

  Input& in = world.input();
  InputField* focused = UiInput::focused(world);
  // A video on a camera's near plane lies in front of what the camera shows, canvases of sorting
  // order 0 and below included; higher canvases (controls, the home button) stay over it.
  bool videosDrawn = false;
  auto videosHere = [&](const Item* next) {
    if (videosDrawn || (next && next->canvas->sortingOrder <= kCanvasesUnderVideo)) return;
    videosDrawn = true;
    list_.clip(nullptr);
    drawCameraVideos(world);
  };
  for (const Item& it : items) {
    videosHere(&it);
    Graphic& g = *it.g;
    if (g.color.a <= 0) continue;
    Rect sr = g.screenRect();
    if (sr.w <= 0 || sr.h <= 0) continue;
    float o[4];
    toOutput(sr.x, sr.y, sr.w, sr.h, o);
    list_.clip(&it.clip);
    Color color = g.color;
    // A pressed button darkens under the finger, as a real button would.
    if (auto* b = g.gameObject().getComponent<Button>();
        b && b->clickable() && in.pointerHeld() && g.containsScreenPoint(in.pointerPosition()))
      color = {color.r * 0.82f, color.g * 0.82f, color.b * 0.82f, color.a};

    if (auto* img = dynamic_cast<Image*>(&g)) {
      drawImage(world, *img, o, color);
    } else if (auto* raw = dynamic_cast<RawImage*>(&g)) {
      drawRawImage(*raw, o, color);
    } else if (auto* txt = dynamic_cast<Text*>(&g)) {
      drawText(world, *txt, it.canvas, o, color, focused);
    }
    // The handle of a scroll bar rides on the bar's own graphic.
    if (auto* bar = g.gameObject().getComponent<Scrollbar>(); bar && bar->isActiveAndEnabled()) drawHandle(*bar, g, o);
  }
  videosHere(nullptr);
  list_.clip(nullptr);
}

void SdlRenderer::drawImage(World& world, Image& image, const float o[4], Color color) {
  Image* img = &image;  // (the fields read as the scene files name them)
  float fill = img->fillMethod == "none" ? 1.0f : smoothed(*img, clamp01(img->fillAmount));
  if (fill >= 1.0f && !img->sprite.empty() && drawNineSlice(world, img->sprite, o[0], o[1], o[2], o[3], color)) {
    stats_.graphics++;
    return;
  }
  const Tex* t = img->sprite.empty() ? nullptr : spriteTexture(world, img->sprite, o[2], o[3]);
  if (!img->sprite.empty() && !t) return;
  // Without a sprite an image is a plain rectangle of its colour.
  SDL_Texture* tex = t ? t->tex : nullptr;
  int tw = t ? t->w : 1, th = t ? t->h : 1;
  auto rect = [&](const SDL_Rect* src, const SDL_FRect& dst) {
    if (tex)
      list_.copy(tex, src, dst, sdlColor(color));
    else
      list_.fill(dst, sdlColor(color), SDL_BLENDMODE_BLEND);
  };
  if (fill >= 1.0f) {
    rect(nullptr, t ? t->placeIn(o[0], o[1], o[2], o[3]) : SDL_FRect{o[0], o[1], o[2], o[3]});
  } else if (fill > 0 && (img->fillMethod == "horizontal" || img->fillMethod == "vertical")) {
    bool horizontal = img->fillMethod == "horizontal";
    bool fromEnd = img->fillOrigin == 1;  // right, or top
    SDL_Rect src{0, 0, tw, th};
    SDL_FRect dst{o[0], o[1], o[2], o[3]};
    if (horizontal) {
      src.w = std::max(1, static_cast<int>(std::lround(tw * fill)));
      dst.w = o[2] * fill;
      if (fromEnd) src.x = tw - src.w, dst.x = o[0] + o[2] - dst.w;
    } else {
      src.h = std::max(1, static_cast<int>(std::lround(th * fill)));
      dst.h = o[3] * fill;
      // Origin 0 fills from the bottom.
      if (!fromEnd) src.y = th - src.h, dst.y = o[1] + o[3] - dst.h;
    }
    rect(&src, dst);
  } else if (fill > 0 && img->fillMethod == "radial") {
    // A fan from the centre, clockwise from the origin side (0 bottom, 1 right, 2 top,
    // 3 left). Angles are taken on the unit square so each piece of the sweep between two
    // corners is one straight edge of the picture.
    const float start = std::array<float, 4>{-kPi / 2, 0, kPi / 2, kPi}[std::clamp(img->fillOrigin, 0, 3)];
    const float sweep = 2 * kPi * fill;
    std::vector<float> cuts{0};
    for (int k = 0; k < 4; ++k) {
      // The sweep is at angle start - t; corners of the square lie at 45 + k * 90 degrees.
      float t = std::fmod(start - (kPi / 4 + k * kPi / 2) + 4 * kPi, 2 * kPi);
      if (t > 0 && t < sweep) cuts.push_back(t);
    }
    cuts.push_back(sweep);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    auto edgePoint = [&](float a) {
      float cx = std::cos(a), cy = std::sin(a);
      float m = std::max(std::fabs(cx), std::fabs(cy));
      return std::pair<float, float>{cx / m, cy / m};  // on the square [-1, 1]^2, y up
    };
    auto vertex = [&](float ux, float uy) {
      SDL_Vertex v;
      v.position = {o[0] + (ux + 1) / 2 * o[2], o[1] + (1 - uy) / 2 * o[3]};
      v.color = {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
      v.tex_coord = {(ux + 1) / 2, (1 - uy) / 2};
      return v;
    };
    std::vector<SDL_Vertex> verts;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      auto [ax, ay] = edgePoint(start - cuts[i]);
      auto [bx, by] = edgePoint(start - cuts[i + 1]);
      verts.push_back(vertex(0, 0));
      verts.push_back(vertex(ax, ay));
      verts.push_back(vertex(bx, by));
    }
    // The vertices carry the colour; a texture adds none of its own.
    list_.geometry(tex, verts.data(), static_cast<int>(verts.size()), nullptr, 0, SDL_Color{255, 255, 255, 255},
                   SDL_BLENDMODE_BLEND);
  }
  stats_.graphics++;
}

void SdlRenderer::drawText(World& world, Text& text, Canvas* canvas, const float o[4], Color color,
                           InputField* focused) {
  Text* txt = &text;
  Graphic& g = text;
  if (!txt->text.empty()) {
    const float k = canvas->scaleFactor() * std::fabs(canvasScale(g.gameObject()).y) * map_.scale;
    TextStyle st;
    st.rightToLeft = txt->rightToLeft;
    st.alignment = txt->alignment;
    st.maxWidth = std::max(1, static_cast<int>(std::floor(o[2])));
    const int wanted = std::max(1, static_cast<int>(std::lround(txt->fontSize * k)));
    st.pixelSize = wanted;
    // Shrink until the block fits the box (remembered with the picture it gives).
    std::string fitKey = std::to_string(wanted) + "|" + std::to_string(st.maxWidth) + "|" +
                         std::to_string(static_cast<int>(o[3])) + "|" + (st.rightToLeft ? "r|" : "l|") + txt->text;
    auto fit = fits_.find(fitKey);
    if (fit == fits_.end()) {
      int px = wanted;
      while (px > wanted * kMinShrink) {
        st.pixelSize = px;
        auto [w, h] = text_.measure(txt->text, st);
        if (h <= o[3] * 1.02f && w <= st.maxWidth) break;
        px = static_cast<int>(px * 0.92f);
      }
      if (fits_.size() > 4096) fits_.clear();
      fit = fits_.emplace(fitKey, std::max(px, 1)).first;
    }
    st.pixelSize = fit->second;
    if (const Tex* t = textTexture(txt->text, st)) {
      int pad = (t->w - t->contentWidth) / 2;
      float x = txt->alignment == "left"    ? o[0] - pad
                : txt->alignment == "right" ? o[0] + o[2] - t->contentWidth - pad
                                            : o[0] + (o[2] - t->w) / 2;
      float y = o[1] + (o[3] - t->boxHeight) / 2 - t->boxTop;
      SDL_FRect dst{std::round(x), std::round(y), static_cast<float>(t->w), static_cast<float>(t->h)};
      list_.copy(t->tex, nullptr, dst, sdlColor(color));
      stats_.graphics++;
      // The blinking caret of the field being typed into, at the end of its text (the left
      // end of a right-to-left one).
      if (focused && focused->textComponent.get() == txt && static_cast<int64_t>(world.time() * 2) % 2 == 0) {
        float cx = st.rightToLeft ? dst.x + pad - 3 : dst.x + pad + t->contentWidth + 1;
        SDL_FRect caret{cx, o[1] + o[3] * 0.2f, std::max(2.0f, st.pixelSize * 0.06f), o[3] * 0.6f};
        list_.fill(caret, sdlColor(color), SDL_BLENDMODE_BLEND);
      }
    }
  } else if (focused && focused->textComponent.get() == txt && static_cast<int64_t>(world.time() * 2) % 2 == 0) {
    SDL_FRect caret{txt->rightToLeft ? o[0] + o[2] - 4 : o[0] + 2, o[1] + o[3] * 0.2f, 3, o[3] * 0.6f};
    list_.fill(caret, sdlColor(color), SDL_BLENDMODE_BLEND);
  }
}

void SdlRenderer::drawHandle(Scrollbar& scrollbar, Graphic& g, const float o[4]) {
  Scrollbar* bar = &scrollbar;
  float size = std::clamp(bar->size, 0.05f, 1.0f);
  float value = smoothed(*bar, clamp01(bar->value));
  bool vertical = bar->vertical();
  bool reversed = bar->direction == "rightToLeft" || bar->direction == "topToBottom";
  float len = vertical ? o[3] : o[2], thick = vertical ? o[2] : o[3];
  float inset = std::max(2.0f, thick * 0.15f);
  float hl = std::max(thick, len * size) - 2 * inset, ht = thick - 2 * inset;
  float along = inset + value * (len - 2 * inset - hl);
  SDL_FRect h;
  if (vertical) {
    float fromBottom = reversed ? len - along - hl : along;
    h = {o[0] + inset, o[1] + o[3] - fromBottom - hl, ht, hl};
  } else {
    float fromLeft = reversed ? len - along - hl : along;
    h = {o[0] + fromLeft, o[1] + inset, hl, ht};
  }
  float lum = 0.3f * g.color.r + 0.59f * g.color.g + 0.11f * g.color.b;
  Color hc = lum > 0.55f ? Color{g.color.r * 0.55f, g.color.g * 0.55f, g.color.b * 0.55f, 1}
                         : Color{lerp(g.color.r, 1, 0.7f), lerp(g.color.g, 1, 0.7f), lerp(g.color.b, 1, 0.7f), 1};
  const Tex* t = handleTexture(h.w, h.h);
  if (t) {
    list_.copy(t->tex, nullptr, h, sdlColor(hc));
  }
}

const SdlRenderer::Tex* SdlRenderer::handleTexture(float w, float h) {
  int tw = textureSizeFor(w), th = textureSizeFor(h);
  std::string key = "handle|" + std::to_string(tw) + "x" + std::to_string(th);
  if (Entry* e = cached(key)) return e->t.tex ? &e->t : nullptr;
  ShapeStyle s;
  s.kind = ShapeKind::RoundBox;
  s.radius = 0.5f;
  Entry& e = store(key, rasterizeShape(s, tw, th));
  return e.t.tex ? &e.t : nullptr;
}

}  // namespace mv
