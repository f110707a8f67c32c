/*
 * Turns a world into a list of draw calls and replays the list on an SDL renderer. record() builds
 * the list camera by camera, then the UI and the toasts; draw() replays it each time, while
 * drawIfChanged() skips the recording or the replay when the picture would stay the same. Textures
 * are made on demand and cached under keys that name what shaped them, with frame_ as the clock
 * for their age. The texture epoch goes into each list, because equal texture addresses alone do
 * not prove equal pictures.
 */
#include "platform/sdl/renderer.h"
#include "platform/sdl/video_screen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/line.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/sdl/line_draw.h"
#include "platform/sdl/trail_draw.h"
#include "platform/trail.h"
#include "platform/ui.h"
#include "platform/visible.h"
#include "platform/world.h"

namespace mv {

namespace {

constexpr int kMaxTexture = 2048;
// Textures unused for this many frames are dropped.
constexpr int64_t kKeepFrames = 90;
// A texture of 2048 x 2048 takes 16 MiB, so six of them fill the budget. It is a threshold for
// sweep(), not a hard limit: a frame that needs more gets more.
constexpr size_t kBudgetBytes = 96u << 20;
// Bigger shapes are drawn smaller and scaled up: their edges soften by a pixel or two, which
// large soft shapes (hills, clouds) hide, and they cost a fraction of the time and memory.
constexpr double kMaxShapePixels = 400000;

// Values outside 0..1 are clamped before rounding; 0.5 gives 128.
uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

SDL_Color sdlColor(Color c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

}  // namespace

// Where to draw the whole texture so that it suits a box. A glyph is scaled by its line height, or
// less if its visible part would stick out, and that visible part is centred. Box 100 x 100, line
// height 50, ink 80 x 40: the factors are 2, 1.25 and 2.5, so 1.25 is taken and the ink is 100
// wide. Other textures fill the box as it is.
SDL_FRect SdlRenderer::Tex::placeIn(float x, float y, float bw, float bh) const {
  const int lineH = boxHeight > 0 ? boxHeight : h;
  if (!glyph || inkW <= 0 || inkH <= 0 || lineH <= 0) return {x, y, bw, bh};
  const float f = std::min({bh / static_cast<float>(lineH), bw / static_cast<float>(inkW), bh / static_cast<float>(inkH)});
  return {x + bw / 2 - (inkX + inkW / 2.0f) * f, y + bh / 2 - (inkY + inkH / 2.0f) * f, w * f, h * f};
}

namespace {
// The rectangle of an image's visible pixels: {x, y, w, h}, zero size when it has none.
std::array<int, 4> inkBounds(const RgbaImage& img) {
  // The bounds start inside out, so the first visible pixel sets all four; x1 still at -1 means
  // there was none. Alpha of 16 or less does not count, which leaves out the faintest edge pixels.
  int x0 = img.w, y0 = img.h, x1 = -1, y1 = -1;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (img.px[(static_cast<size_t>(y) * img.w + x) * 4 + 3] > 16)
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (x1 < 0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
}  // namespace

// Rounds a size up to a coarse step, so that something growing slowly reuses one texture instead
// of making a new one for each pixel. Up to 24 every size is its own step; above that the steps
// are powers of 1.07: 100 to 106 all give 107. Zero, negative and NaN give 1.
int textureSizeFor(float pixels) {
  if (!(pixels > 0)) return 1;
  int v = static_cast<int>(std::ceil(pixels));
  if (v <= 24) return v;
  // Steps of about 7 %.
  double n = std::ceil(std::log(static_cast<double>(pixels)) / std::log(1.07));
  return std::min(kMaxTexture, static_cast<int>(std::ceil(std::pow(1.07, n) - 1e-6)));
}

// One scale for both axes, with the spare room split into bars. A game of 800 x 600 in an output
// of 2000 x 1200: min(2.5, 2) = 2, so the picture is 1600 wide and ox = 200, oy = 0. With an empty
// size only gameW and gameH are set.
ScreenMap ScreenMap::fit(float gameW, float gameH, int outW, int outH) {
  ScreenMap m;
  m.gameW = gameW, m.gameH = gameH;
  if (gameW <= 0 || gameH <= 0 || outW <= 0 || outH <= 0) return m;
  m.scale = std::min(outW / gameW, outH / gameH);
  m.ox = std::floor((outW - gameW * m.scale) / 2);
  m.oy = std::floor((outH - gameH * m.scale) / 2);
  return m;
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, TextEngine& text)
    : r_(renderer),
      text_(text),
      trails_(std::make_unique<TrailDrawer>()),
      lines_(std::make_unique<LineDrawer>()),
      videos_(std::make_unique<VideoScreens>(renderer)) {}

// Destroys textures made from the SDL renderer, so that renderer has to outlive this object.
SdlRenderer::~SdlRenderer() { clear(); }

void SdlRenderer::clear() {
  textureEpoch_++;
  for (auto& [k, e] : cache_)
    if (e.t.tex) SDL_DestroyTexture(e.t.tex);
  cache_.clear();
  bytes_ = 0;
}

// Game coordinates count y upwards from the bottom, the output downwards from the top, so the top
// edge comes from y + h. With gameH 600, scale 2 and oy 0, a box at y 500 with height 100 has its
// top at 0.
void SdlRenderer::toOutput(float x, float y, float w, float h, float out[4]) const {
  out[0] = map_.ox + x * map_.scale;
  out[1] = map_.oy + (map_.gameH - y - h) * map_.scale;
  out[2] = w * map_.scale;
  out[3] = h * map_.scale;
}

// A component not drawn in the previous frame starts at its target, so a bar that appears does not
// slide in from an old value. Further calls in the same frame return the value without easing it
// again.
float SdlRenderer::smoothed(const Component& c, float target) {
  auto it = smooth_.find(c.life().get());
  if (it == smooth_.end() || it->second.seen < frame_ - 1) {
    smooth_[c.life().get()] = Smooth{c.life(), target, frame_};
    return target;
  }
  Smooth& sm = it->second;
  if (sm.seen != frame_) {
    // Eases towards the value with a time constant of 70 ms: steps of a progress bar or a jump
    // of a scroll bar read as movement, and the bar is where it belongs a few frames later.
    float k = 1.0f - static_cast<float>(std::exp(-dt_ / 0.07));
    // The step depends on the time passed, not on the number of frames: at 60 frames a second k is
    // about 0.21, and a frame of 70 ms covers 63 % of the way.
    sm.shown += (target - sm.shown) * k;
    // Easing alone would only come closer and closer; the snap ends it, and with it the redrawing
    // that timed_ asks for.
    if (std::fabs(target - sm.shown) < 0.002f) sm.shown = target;
    sm.seen = frame_;
  }
  if (sm.shown != target) timed_ = true;
  return sm.shown;
}

// An entry may hold no texture: that is a remembered failure or an empty picture. Callers test
// t.tex and do not try again.
SdlRenderer::Entry* SdlRenderer::cached(const std::string& key) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return nullptr;
  it->second.lastUsed = frame_;
  return &it->second;
}

// Takes over the texture, which may be null, and destroys the one the key had before. The new
// epoch keeps a list recorded with it from matching an older one, even if SDL gives out the same
// address again.
SdlRenderer::Entry& SdlRenderer::storeTexture(const std::string& key, SDL_Texture* tex, int w, int h) {
  textureEpoch_++;
  Entry& e = cache_[key];
  if (e.t.tex) SDL_DestroyTexture(e.t.tex);
  // bytes_ is unsigned; the min keeps it from wrapping below zero.
  bytes_ -= std::min(bytes_, e.bytes);
  e = Entry{};
  e.t.tex = tex;
  e.t.w = w, e.t.h = h;
  e.lastUsed = frame_;
  e.bytes = static_cast<size_t>(w) * h * 4;
  bytes_ += e.bytes;
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
  }
  return e;
}

SdlRenderer::Entry& SdlRenderer::store(const std::string& key, const RgbaImage& img) {
  stats_.rasterised++;
  SDL_Texture* tex = nullptr;
  if (!img.empty()) {
    tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, img.w, img.h);
    if (tex) SDL_UpdateTexture(tex, nullptr, img.px.data(), img.w * 4);
  }
  return storeTexture(key, tex, img.w, img.h);
}

// Over the budget, everything not used in this frame or the one before goes, not just enough to
// get below it. Whether it is over is settled once, before the first texture is dropped.
void SdlRenderer::sweep() {
  bool over = bytes_ > kBudgetBytes;
  for (auto it = cache_.begin(); it != cache_.end();) {
    int64_t age = frame_ - it->second.lastUsed;
    if (age > kKeepFrames || (over && age > 1)) {
      if (it->second.t.tex) SDL_DestroyTexture(it->second.t.tex);
      bytes_ -= std::min(bytes_, it->second.bytes);
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
  // smoothed() would restart an entry this old anyway; a dead component's entry goes at once.
  for (auto it = smooth_.begin(); it != smooth_.end();)
    it = it->second.seen < frame_ - 2 || !it->second.life->alive ? smooth_.erase(it) : std::next(it);
}

// Looks a sprite's definition up and parses it, or returns null if it is missing or wrong. The
// answer, good or bad, holds until record() clears `checked` after a scene load.
const SdlRenderer::Style* SdlRenderer::style(World& world, const std::string& sprite) {
  auto it = styles_.find(sprite);
  if (it != styles_.end() && it->second.checked) return it->second.ok ? &it->second : nullptr;
  const nlohmann::json* def = world.assets().sprite(sprite);
  if (!def) {
    if (!reported_[sprite]) {
      reported_[sprite] = true;
      const std::string& why = world.assets().spriteTableError();
      world.log().line("error: sprite \"" + sprite + "\" is not in the sprite table" + (why.empty() ? "" : " (" + why + ")"));
    }
    Style& s = styles_[sprite];
    s.ok = false;
    s.checked = true;
    // Without this, the same definition coming back with a later scene would match the old text
    // below and still count as bad.
    s.def.clear();
    return nullptr;
  }
  std::string text = def->dump();
  Style& s = styles_[sprite];
  s.checked = true;
  // The same text keeps its version, and so the textures whose keys contain it. A changed text
  // gets a new version; its old textures are no longer asked for and age out in sweep().
  if (s.version != 0 && s.def == text) return s.ok ? &s : nullptr;
  s.def = std::move(text);
  s.version = nextVersion_++;
  std::string err = parseSprite(*def, s.style);
  s.ok = err.empty();
  // Reported once for each definition text, so an edited sprite that is still wrong is reported
  // again.
  if (!s.ok && !reported_[sprite + "\n" + s.def]) {
    reported_[sprite + "\n" + s.def] = true;
    world.log().line("error: sprite \"" + sprite + "\": " + err);
  }
  return s.ok ? &s : nullptr;
}

// Returns the texture for a sprite about outW x outH output pixels in size; negative sizes
// (mirrored sprites) count by their amount. The pointer leads into the cache. Null means there is
// nothing to draw.
const SdlRenderer::Tex* SdlRenderer::spriteTexture(World& world, const std::string& sprite, float outW, float outH) {
  const Style* st = style(world, sprite);
  if (!st) return nullptr;
  const ShapeStyle& s = st->style;
  if (s.kind == ShapeKind::Png) {
    const Package* pkg = world.scenes().activePackage().get();
    // The package is part of the key, as the same path may lead to another picture in another
    // package.
    std::string key = "png|" + std::to_string(reinterpret_cast<uintptr_t>(pkg)) + "|" + s.png;
    if (Entry* e = cached(key)) return e->t.tex ? &e->t : nullptr;
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    std::string tooLarge;
    if (auto bytes = world.assets().read(s.png, pkg)) {
      // The size stands in the PNG header; a picture past the bound is refused before it is
      // decoded into memory.
      const auto& b = *bytes;
      // A PNG begins with 8 signature bytes and the length and type of its first chunk, 4 bytes
      // each; width and height follow at 16 and 20, high byte first. Hence at least 24 bytes.
      if (b.size() >= 24 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        auto be32 = [&](size_t at) {
          return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
        };
        const uint32_t pw = be32(16), ph = be32(20);
        if (pw > kLargestPictureSide || ph > kLargestPictureSide)
          tooLarge = std::to_string(pw) + " x " + std::to_string(ph) + " pixels, at most " +
                     std::to_string(kLargestPictureSide) + " a side";
      }
      if (tooLarge.empty()) {
        SDL_RWops* rw = SDL_RWFromConstMem(b.data(), static_cast<int>(b.size()));
        tex = IMG_LoadTexture_RW(r_, rw, 1);
      }
    }
    if (tex) {
      SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
    } else if (!reported_["png\n" + s.png]) {
      reported_["png\n" + s.png] = true;
      world.log().line("error: sprite \"" + sprite + "\": cannot load " + s.png + ": " +
                       (tooLarge.empty() ? std::string(IMG_GetError()) : tooLarge));
    }
    // A failure is stored too, so the file is not read again on every frame.
    Entry& e = storeTexture(key, tex, w, h);
    return tex ? &e.t : nullptr;
  }
  int w = textureSizeFor(std::fabs(outW)), h = textureSizeFor(std::fabs(outH));
  if (s.kind == ShapeKind::Glyph) {
    // The character(s) fill the height of the box, tinted with the sprite's colour.
    int px = std::max(4, static_cast<int>(h * 0.72f));
    // Only the height decides the size of the characters: 100 output pixels step up to 107, and 72
    // % of that gives 77. The width can stay out of the key because placeIn() fits the picture to
    // the box at drawing time.
    std::string key = "glyph|" + sprite + "|" + std::to_string(st->version) + "|" + std::to_string(px);
    if (Entry* e = cached(key)) return e->t.tex ? &e->t : nullptr;
    TextStyle ts;
    ts.pixelSize = px;
    ts.rightToLeft = true;
    TextImage ti = text_.render(s.text, ts);
    // The fill colour replaces the colour of every pixel, while the alpha from the text engine is
    // only scaled, so the smooth edges remain.
    for (size_t i = 0; i < ti.image.px.size(); i += 4) {
      ti.image.px[i] = byte(s.fill.r), ti.image.px[i + 1] = byte(s.fill.g), ti.image.px[i + 2] = byte(s.fill.b);
      ti.image.px[i + 3] = static_cast<uint8_t>(ti.image.px[i + 3] * clamp01(s.fill.a));
    }
    Entry& e = store(key, ti.image);
    e.t.boxTop = ti.boxTop, e.t.boxHeight = ti.boxHeight, e.t.contentWidth = ti.contentWidth;
    e.t.glyph = true;
    auto ink = inkBounds(ti.image);
    e.t.inkX = ink[0], e.t.inkY = ink[1], e.t.inkW = ink[2], e.t.inkH = ink[3];
    return e.t.tex ? &e.t : nullptr;
  }
  // The factor applies to both sides, so the square root is needed: 1.6 million pixels give 0.5 a
  // side. Rounding up to a step afterwards may end slightly above the limit.
  if (static_cast<double>(w) * h > kMaxShapePixels) {
    double f = std::sqrt(kMaxShapePixels / (static_cast<double>(w) * h));
    w = textureSizeFor(static_cast<float>(w * f)), h = textureSizeFor(static_cast<float>(h * f));
  }
  std::string key = "shape|" + sprite + "|" + std::to_string(st->version) + "|" + std::to_string(w) + "x" + std::to_string(h);
  if (Entry* e = cached(key)) return e->t.tex ? &e->t : nullptr;
  Entry& e = store(key, rasterizeShape(s, w, h));
  return e.t.tex ? &e.t : nullptr;
}

// Draws a rounded box from one small picture: four corners, four stretched edges and a plain
// middle. False means nothing was added to the list and the caller has to draw the sprite another
// way.
bool SdlRenderer::drawNineSlice(World& world, const std::string& sprite, float x, float y, float w, float h, Color color) {
  const Style* st = style(world, sprite);
  if (!st || st->style.kind != ShapeKind::RoundBox) return false;
  const ShapeStyle& s = st->style;
  const float minSide = std::min(w, h);
  // Radius and border in output pixels, as the whole box would have them.
  const int rpx = static_cast<int>(std::lround(std::clamp(s.radius, 0.0f, 0.5f) * minSide));
  const int opx = s.hasOutline ? std::max(1, static_cast<int>(std::lround(s.outlineWidth * minSide))) : 0;
  const int c = std::max(rpx, opx) + 2;  // corner piece: the curve and the border, then straight
  // Both corners and at least two pixels between them must fit. A box of 200 x 100 with radius 0.2
  // and border 0.03 has rpx 20, opx 3 and c 22, so either side must be at least 46.
  if (w < 2 * c + 2 || h < 2 * c + 2 || c > 600) return false;
  const int T = 2 * c + 2;
  // The size of the box is not in the key: boxes of any size share the picture as long as radius
  // and border come to the same pixels.
  std::string key = "nine|" + sprite + "|" + std::to_string(st->version) + "|" + std::to_string(rpx) + "|" +
                    std::to_string(opx);
  Entry* e = cached(key);
  if (!e) {
    // Radius and border are fractions of the shorter side, so they are worked out anew for the
    // small picture: 20 pixels of 46 draw the same curve as 0.2 of 100.
    ShapeStyle piece = s;
    piece.radius = static_cast<float>(rpx) / T;
    piece.outlineWidth = static_cast<float>(opx) / T;
    e = &store(key, rasterizeShape(piece, T, T));
    // Pieces are drawn at their own size or stretched along a uniform edge: no filtering needed.
    if (e->t.tex) SDL_SetTextureScaleMode(e->t.tex, SDL_ScaleModeNearest);
  }
  if (!e->t.tex) return false;
  // Whole pixels, so that the pieces meet without seams and the corners are not resampled.
  const float X = std::round(x), Y = std::round(y), R = std::round(x + w), B = std::round(y + h);
  const float xs[4] = {X, X + c, R - c, R}, ys[4] = {Y, Y + c, B - c, B};
  const int us[4] = {0, c, T - c, T};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      SDL_FRect dst{xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]};
      if (row == 1 && col == 1) {
        // The middle is the fill colour only: a filled rectangle, far cheaper than stretching.
        Color f{s.fill.r * color.r, s.fill.g * color.g, s.fill.b * color.b, s.fill.a * color.a};
        list_.fill(dst, sdlColor(f), SDL_BLENDMODE_BLEND);
        continue;
      }
      SDL_Rect src{us[col], us[row], us[col + 1] - us[col], us[row + 1] - us[row]};
      list_.copy(e->t.tex, &src, dst, sdlColor(color));
    }
  return true;
}

// Each style field that changes the picture has to be in the key, or a text would show with
// another style's picture. Colour is left out, as it is applied when drawing.
const SdlRenderer::Tex* SdlRenderer::textTexture(const std::string& text, const TextStyle& st) {
  std::string key = "text|" + std::to_string(st.pixelSize) + "|" + (st.rightToLeft ? "r" : "l") + st.alignment + "|" +
                    std::to_string(st.maxWidth) + "|" + text;
  if (Entry* e = cached(key)) return e->t.tex ? &e->t : nullptr;
  TextImage ti = text_.render(text, st);
  Entry& e = store(key, ti.image);
  e.t.boxTop = ti.boxTop, e.t.boxHeight = ti.boxHeight, e.t.contentWidth = ti.contentWidth;
  return e.t.tex ? &e.t : nullptr;
}

// Replays in any case. With newFrame false the videos and the frame counter stand still, so
// smoothed values do not move on either.
void SdlRenderer::draw(World& world, const ScreenMap& map, bool newFrame) {
  if (newFrame) advanceVideos(world);
  record(world, map, newFrame);
  list_.replay(r_);
}

bool SdlRenderer::advanceVideos(World& world) {
  // A new video picture changes the frame though the draw calls stay the same.
  if (!videos_->update(world, world.deltaTime())) return false;
  textureEpoch_++;
  return true;
}

SdlRenderer::Made SdlRenderer::madeFrom(World& world, const ScreenMap& map) const {
  return Made{visibleGeneration(world), UiInput::focused(world), world.bridge().toasts().size(), map.ox, map.oy,
              map.scale};
}

// Returns whether anything was drawn. The first test is cheap and skips even the recording; the
// second compares the finished list with the one last replayed, for changes in the world that do
// not show.
bool SdlRenderer::drawIfChanged(World& world, const ScreenMap& map) {
  const bool newPicture = advanceVideos(world);
  const Made now = madeFrom(world, map);
  if (shownValid_ && !newPicture && !timed_ && now == made_) return false;
  made_ = now;
  framesMade_++;
  record(world, map, true);
  if (shownValid_ && list_ == shown_) return false;
  list_.replay(r_);
  // shown_ now holds what is on the output; the old list goes back to list_, which record() resets
  // before use.
  std::swap(list_, shown_);
  shownValid_ = true;
  return true;
}

void SdlRenderer::record(World& world, const ScreenMap& map, bool newFrame) {
  map_ = map;
  if (newFrame) frame_++;
  dt_ = world.deltaTime();
  stats_ = RenderStats{};
  timed_ = false;
  if (world.scenes().loadsCompleted() != lastLoads_) {
    // A scene may bring its own sprite table: names are checked again against it.
    lastLoads_ = world.scenes().loadsCompleted();
    for (auto& [k, s] : styles_) s.checked = false;
  }
  list_.reset();
  list_.clip(nullptr);
  // The whole output, so the bars around the game are black and areas without a camera keep
  // nothing of the last picture.
  list_.clear(SDL_Color{0, 0, 0, 255});
  drawCameras(world);
  drawUi(world);  // with the videos on cameras' near planes among the canvases
  list_.clip(nullptr);
  drawToast(world, newFrame);
  // The caret blinks, trails fade with their points' age, a video shows its pictures as they
  // come and its screen goes when it stops.
  if (UiInput::focused(world) || stats_.trails > 0 || videos_->playing() > 0) timed_ = true;
  // Textures made while making the list are in it. Those that the sweep drops are in no list
  // still compared, and a texture made later at the same address changes the epoch again.
  list_.setTextureEpoch(textureEpoch_);
  // Has to follow the recording: what this frame uses has age 0 by now, so no texture in the list
  // is destroyed before the replay.
  if (newFrame && (frame_ % 30 == 0 || bytes_ > kBudgetBytes)) sweep();
  stats_.textures = cache_.size();
  stats_.textureBytes = bytes_;
}

void SdlRenderer::drawSprite(World& world, SpriteRenderer& sr, Camera& cam, float ppu, const SDL_Rect& clip) {
  GameObject& go = sr.gameObject();
  Vec3 scale = go.lossyScale();
  float w = sr.size.x * scale.x * ppu, h = sr.size.y * scale.y * ppu;
  if (w == 0 || h == 0) return;
  Vec3 sp = cam.worldToScreen(go.position());
  float cx = map_.ox + sp.x * map_.scale, cy = map_.oy + (map_.gameH - sp.y) * map_.scale;
  // Half of width plus height is at least half the diagonal, so the test holds at any rotation: 30
  // x 40 gives 35, where 25 would just do.
  float reach = (std::fabs(w) + std::fabs(h)) / 2;
  if (cx + reach < clip.x || cx - reach > clip.x + clip.w || cy + reach < clip.y || cy - reach > clip.y + clip.h)
    return;
  const float angle = -go.rotation();
  // The nine pieces are upright rectangles, so this way is open only to sprites that are not
  // turned; full turns count as upright.
  if (std::fmod(angle, 360.0f) == 0 &&
      drawNineSlice(world, sr.sprite, cx - std::fabs(w) / 2, cy - std::fabs(h) / 2, std::fabs(w), std::fabs(h), sr.color)) {
    stats_.sprites++;
    return;
  }
  const Tex* t = spriteTexture(world, sr.sprite, w, h);
  if (!t) return;
  int flip = SDL_FLIP_NONE;
  // A negative scale mirrors the sprite, and flipX mirrors it once more: both together cancel out.
  if ((w < 0) != sr.flipX) flip |= SDL_FLIP_HORIZONTAL;
  if ((h < 0) != sr.flipY) flip |= SDL_FLIP_VERTICAL;
  w = std::fabs(w), h = std::fabs(h);
  SDL_FRect dst = t->placeIn(cx - w / 2, cy - h / 2, w, h);
  list_.copyEx(t->tex, dst, sdlColor(sr.color), angle, nullptr, static_cast<SDL_RendererFlip>(flip));
  stats_.sprites++;
}

void SdlRenderer::drawTextMesh(TextMesh& tm, Camera& cam, float ppu) {
  GameObject& go = tm.gameObject();
  const float px = tm.fontSize * std::fabs(go.lossyScale().y) * ppu;
  // Written this way round so that a NaN size is refused as well.
  if (tm.text.empty() || !(px >= 1)) return;
  TextStyle st;
  st.pixelSize = std::min(textureSizeFor(px), kMaxTexture / 2);
  st.rightToLeft = true;
  st.alignment = tm.alignment;
  const Tex* t = textTexture(tm.shownText(), st);
  if (!t) return;
  // The picture is made at a stepped size and drawn at the size asked for.
  const float f = px / static_cast<float>(st.pixelSize);
  Vec3 sp = cam.worldToScreen(go.position());
  const float cx = map_.ox + sp.x * map_.scale, cy = map_.oy + (map_.gameH - sp.y) * map_.scale;
  // The picture may be wider than its text, with the same margin on both sides. With w 120 and
  // contentWidth 100 the margin is 10, and left starts at -10, right at -110, centre at -60.
  const float pad = (t->w - t->contentWidth) / 2.0f;
  const float left = tm.alignment == "left"    ? -pad
                     : tm.alignment == "right" ? -t->contentWidth - pad
                                               : -t->w / 2.0f;
  const float top = -(t->boxTop + t->boxHeight / 2.0f);
  SDL_FRect dst{cx + left * f, cy + top * f, t->w * f, t->h * f};
  // The text turns about the object's position, not the middle of the picture; SDL wants that
  // point relative to the corner of dst.
  SDL_FPoint pivot{-left * f, -top * f};
  list_.copyEx(t->tex, dst, sdlColor(tm.color), -go.rotation(), &pivot, SDL_FLIP_NONE);
  stats_.sprites++;
}

// The casts run once for each concrete type; after that a lookup is enough. This works because the
// answer depends only on the type, and the bits make the static casts in drawCameras() valid.
uint8_t SdlRenderer::drawnKind(Component& c) {
  const std::type_info* type = &typeid(c);
  auto it = kinds_.find(type);
  if (it != kinds_.end()) return it->second;
  const uint8_t kind = (dynamic_cast<SpriteRenderer*>(&c) ? kSprite : 0) | (dynamic_cast<TrailRenderer*>(&c) ? kTrail : 0) |
                       (dynamic_cast<TextMesh*>(&c) ? kTextMesh : 0) | (dynamic_cast<Graphic*>(&c) ? kGraphic : 0) |
                       (dynamic_cast<LineRenderer*>(&c) ? kLine : 0);
  kinds_.emplace(type, kind);
  return kind;
}

void SdlRenderer::drawCameras(World& world) {
  std::vector<Camera*> cams;
  for (Camera* c : world.cameras())
    if (c->isActiveAndEnabled()) cams.push_back(c);
  // Cameras with a lower depth come first and later ones paint over them; equal depths keep the
  // world's order.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });

  // Sprites, texts and trails share one order: lower sorting order first; at the same order the
  // farther one first; then scene order.
  struct Item {
    SpriteRenderer* sr = nullptr;
    TrailRenderer* tr = nullptr;
    TextMesh* tm = nullptr;
    int32_t order = 0;
    float z = 0;
    LineRenderer* lr = nullptr;
  };
  std::vector<Item> items;
  for (Component* c : world.componentOrder()) {
    const uint8_t kind = drawnKind(*c);
    // Graphics are not collected here, though drawnKind() knows them.
    if (!(kind & (kSprite | kTrail | kTextMesh | kLine)) || !c->isActiveAndEnabled()) continue;
    if (kind & kLine) {
      auto* lr = static_cast<LineRenderer*>(c);
      items.push_back({nullptr, nullptr, nullptr, lr->sortingOrder, lr->gameObject().position().z, lr});
      continue;
    }
    if (kind & kSprite) {
      auto* sr = static_cast<SpriteRenderer*>(c);
      if (!sr->sprite.empty() && sr->color.a > 0) items.push_back({sr, nullptr, nullptr, sr->sortingOrder, sr->gameObject().position().z});
    } else if (kind & kTrail) {
      auto* tr = static_cast<TrailRenderer*>(c);
      items.push_back({nullptr, tr, nullptr, tr->sortingOrder, tr->gameObject().position().z});
    } else if (auto* tm = static_cast<TextMesh*>(c)) {
      if (!tm->text.empty() && tm->color.a > 0) items.push_back({nullptr, nullptr, tm, tm->sortingOrder, tm->gameObject().position().z});
    }
  }
  // Order 0 at z 5 comes before order 0 at z 2, and both before order 1 at any z. The sort must be
  // stable, or items equal in both could change places.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.z > b.z;
  });

  for (Camera* cam : cams) {
    Rect pr = cam->pixelRect();
    float o[4];
    toOutput(pr.x, pr.y, pr.w, pr.h, o);
    SDL_Rect clip{static_cast<int>(std::lround(o[0])), static_cast<int>(std::lround(o[1])),
                  static_cast<int>(std::lround(o[2])), static_cast<int>(std::lround(o[3]))};
    if (clip.w <= 0 || clip.h <= 0) continue;
    list_.clip(&clip);
    Color bg = cam->backgroundColor;
    list_.fill(SDL_FRect{static_cast<float>(clip.x), static_cast<float>(clip.y), static_cast<float>(clip.w),
                         static_cast<float>(clip.h)},
               SDL_Color{byte(bg.r), byte(bg.g), byte(bg.b), 255}, SDL_BLENDMODE_NONE);
    // The background is already painted; without a positive size there is no scale for the items,
    // and the division below needs one.
    if (cam->orthographicSize <= 0) continue;
    // orthographicSize is half the visible height: 600 game pixels at size 5 make 60 per unit, and
    // 120 at a map scale of 2.
    const float ppu = pr.h / (2 * cam->orthographicSize) * map_.scale;  // output pixels per unit
    const float camZ = cam->gameObject().position().z;
    const Vec3 origin = cam->worldToScreen({0, 0, 0});
    const OutputView view{map_.ox + origin.x * map_.scale, map_.oy + (map_.gameH - origin.y) * map_.scale, ppu};
    for (const Item& it : items) {
      if (it.z < camZ) continue;  // behind the camera
      // Lines and trails are batched apart: each batch is drawn before anything else comes.
      if (it.lr) {
        trails_->flush(list_);
        if (int triangles = lines_->add(*it.lr, view); triangles > 0) stats_.lines++, stats_.lineTriangles += triangles;
        continue;
      }
      // Comes before trails too, so at most one of the two batches holds anything at a time and
      // the sorted order survives.
      lines_->flush(list_);
      if (it.sr) {
        trails_->flush(list_);
        drawSprite(world, *it.sr, *cam, ppu, clip);
      } else if (it.tm) {
        trails_->flush(list_);
        drawTextMesh(*it.tm, *cam, ppu);
      } else if (int triangles = trails_->add(*it.tr, view); triangles > 0) {
        stats_.trails++;
        stats_.trailTriangles += triangles;
      }
    }
    // Flushed inside the loop, as the next camera sets its own clip rectangle and scale.
    trails_->flush(list_);
    lines_->flush(list_);
  }
  list_.clip(nullptr);
  trails_->endFrame();
}

}  // namespace mv
