// Draws a world with an SDL2 renderer: every camera's view of the sprites, then the UI canvases.
// Shape sprites and texts are drawn in software at the size they are shown and kept as textures
// while they are in use; PNG sprites are decoded by SDL2_image.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"
#include "platform/sdl/draw_list.h"
#include "platform/sdl/image.h"
#include "platform/sdl/shapes.h"
#include "platform/sdl/text.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_FRect;
struct SDL_Rect;

namespace mv {

class World;
class Package;
class Component;
class Image;
class Text;
class Canvas;
class InputField;
class Scrollbar;
class Graphic;
class Camera;
class SpriteRenderer;
class TextMesh;
class TrailDrawer;
class LineDrawer;
class VideoScreens;
class RawImage;

// Where the game screen lands on the output: game pixel (x, y from the bottom-left) shows at
// output pixel (ox + x * scale, oy + (gameH - y) * scale).
struct ScreenMap {
  float gameW = 1920, gameH = 1080;
  float ox = 0, oy = 0, scale = 1;
  // The game screen fitted into an output of w x h pixels, centred, with bars on two sides.
  static ScreenMap fit(float gameW, float gameH, int outW, int outH);
};

struct RenderStats {
  int sprites = 0;      // sprites drawn
  int trails = 0;       // trails drawn ...
  int trailTriangles = 0;  // ... with this many triangles in all
  int lines = 0;           // lines drawn ...
  int lineTriangles = 0;   // ... with this many triangles in all
  int graphics = 0;     // UI graphics drawn
  int rasterised = 0;   // pictures made in software this frame (shapes, texts)
  size_t textures = 0;  // textures held
  size_t textureBytes = 0;
};

class SdlRenderer {
 public:
  SdlRenderer(SDL_Renderer* renderer, TextEngine& text);
  ~SdlRenderer();
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  // Draws one frame of the world onto the current render target (no present). `newFrame`
  // false draws the same frame again (a screenshot at another size): bars do not move on.
  void draw(World& world, const ScreenMap& map, bool newFrame = true);
  // The window's frame: made as draw makes it, but drawn only when its draw calls differ from
  // those of the frame drawn last, or once the picture shown was lost (invalidate). True when
  // drawn; a still picture draws nothing and needs no present. While nothing the frame is made
  // from has changed (platform/visible.h) and nothing drawn moves with time, the frame is not
  // even made again.
  bool drawIfChanged(World& world, const ScreenMap& map);
  // Frames drawIfChanged made again (made, whether drawn or not), counted from the start.
  int64_t framesMade() const { return framesMade_; }
  // What the window shows is lost or stale (it was exposed, resized, its device reset): the
  // next frame draws whatever it holds.
  void invalidate() { shownValid_ = false; }
  const RenderStats& stats() const { return stats_; }
  // Drops every texture (the renderer's device was lost, or before it is destroyed).
  void clear();
  // The decoders of the world's video players and their pictures.
  VideoScreens& videos() { return *videos_; }

  // ---- pieces of a frame ----
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    // For texts: the line boxes inside the picture (rows), and the widest line.
    int boxTop = 0, boxHeight = 0, contentWidth = 0;
    // A character drawn as a sprite keeps its own proportions; its ink (the drawn pixels) is
    // what gets centred.
    bool glyph = false;
    int inkX = 0, inkY = 0, inkW = 0, inkH = 0;

    // Where the picture goes for a sprite box (output pixels, top-left origin): the box itself,
    // or for a glyph its line box fitted to the box (the ink inside it) with the ink centred,
    // so that a "×" in a round button stays a cross in its middle whatever the box.
    SDL_FRect placeIn(float x, float y, float w, float h) const;
  };
  // The texture of a named sprite shown at outW x outH output pixels; null when there is none.
  const Tex* spriteTexture(World& world, const std::string& sprite, float outW, float outH);
  // Draws a rounded box sprite unrotated into `dst` (output pixels) as nine pieces of a small
  // picture: sharp corners at any size for little memory. False when the sprite is no rounded
  // box or too small for it; the caller then draws its texture.
  bool drawNineSlice(World& world, const std::string& sprite, float x, float y, float w, float h, Color tint);
  // A text at a pixel size (output pixels), white, to be tinted.
  const Tex* textTexture(const std::string& text, const TextStyle& style);
  // Game-screen rectangle (bottom-left origin) to an output rectangle.
  void toOutput(float x, float y, float w, float h, float out[4]) const;
  // The value a smoothly moving bar (an image's fill, a scroll bar's handle) shows this frame
  // for the value `target` of the component.
  float smoothed(const Component& c, float target);

 private:
  struct Style {
    std::string def;  // the definition as text, to notice a scene redefining the name
    ShapeStyle style;
    bool ok = false;
    uint64_t version = 0;
    bool checked = false;
  };
  struct Entry {
    Tex t;
    int64_t lastUsed = 0;
    size_t bytes = 0;
  };
  const Style* style(World& world, const std::string& sprite);
  Entry* cached(const std::string& key);
  Entry& store(const std::string& key, const RgbaImage& img);
  Entry& storeTexture(const std::string& key, SDL_Texture* tex, int w, int h);
  // Makes the frame's draw calls into list_; nothing reaches SDL yet.
  void record(World& world, const ScreenMap& map, bool newFrame);
  // The decoders take in the pictures that arrived; true when one of them shows a new one.
  bool advanceVideos(World& world);
  // What a frame is made from besides the scene: the same key, generation and nothing moving
  // with time make the same frame.
  struct Made {
    uint64_t generation = 0;
    const InputField* focused = nullptr;
    size_t toasts = 0;
    float ox = 0, oy = 0, scale = 0;
    bool operator==(const Made&) const = default;
  };
  Made madeFrom(World& world, const ScreenMap& map) const;
  // What a component is to the renderer, known by its dynamic type: a frame asks it of every
  // component, and a dynamic_cast each time would cost more than the rest of making the frame.
  enum Drawn : uint8_t { kNotDrawn = 0, kSprite = 1, kTrail = 2, kTextMesh = 4, kGraphic = 8, kLine = 16 };
  uint8_t drawnKind(Component& c);
  void drawCameras(World& world);
  void drawSprite(World& world, SpriteRenderer& sr, Camera& cam, float ppu, const SDL_Rect& clip);
  void drawTextMesh(TextMesh& tm, Camera& cam, float ppu);
  void drawUi(World& world);
  void drawImage(World& world, Image& img, const float out[4], Color color);
  void drawText(World& world, Text& txt, Canvas* canvas, const float out[4], Color color, InputField* focused);
  void drawHandle(Scrollbar& bar, Graphic& track, const float out[4]);
  void drawRawImage(RawImage& img, const float out[4], Color color);
  // Videos drawn on a camera's near plane cover its view and the canvases of sorting order 0 and
  // below (drawUi calls it in its place).
  void drawCameraVideos(World& world);
  // The system's short message of the bridge, shown for a while at the bottom of the screen.
  void drawToast(World& world, bool newFrame);
  void sweep();
  const Tex* handleTexture(float w, float h);

  SDL_Renderer* r_;
  DrawList list_;   // the frame being made
  DrawList shown_;  // the frame drawn last by drawIfChanged
  bool shownValid_ = false;
  Made made_;        // what the frame made last by drawIfChanged was made from
  // The frame made last shows something that moves with time alone (a bar easing to its value,
  // a trail fading, the caret blinking, a message timing out): the next one is made again.
  bool timed_ = true;
  int64_t framesMade_ = 0;
  uint64_t textureEpoch_ = 0;  // bumped whenever a texture is made
  TextEngine& text_;
  std::unique_ptr<TrailDrawer> trails_;
  std::unique_ptr<LineDrawer> lines_;
  std::unique_ptr<VideoScreens> videos_;
  size_t toastsSeen_ = 0;
  std::string toastText_;
  double toastUntil_ = -1;
  ScreenMap map_;
  RenderStats stats_;
  std::unordered_map<std::string, Entry> cache_;
  std::unordered_map<std::string, Style> styles_;
  std::map<std::string, bool> reported_;
  struct Smooth {
    LifeToken life;  // held, so the key cannot be reused by a newer component
    float shown = 0;
    int64_t seen = 0;
  };
  std::unordered_map<const Life*, Smooth> smooth_;
  std::unordered_map<const std::type_info*, uint8_t> kinds_;
  std::unordered_map<std::string, int> fits_;  // text box fit: key -> pixel size
  int64_t frame_ = 0;
  double dt_ = 0;
  int lastLoads_ = -1;
  uint64_t nextVersion_ = 1;
  size_t bytes_ = 0;
};

// Texture sizes step by a few percent, so a sprite that grows or shrinks smoothly reuses a few
// pictures instead of making one per frame.
int textureSizeFor(float pixels);

}  // namespace mv
