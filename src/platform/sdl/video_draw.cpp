// Video pictures in the frame (raw images showing a render texture, a camera's near plane) and
// the system's short message, as the window draws them.
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/camera.h"
#include "platform/media.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/video_screen.h"
#include "platform/services.h"
#include "platform/world.h"

namespace mv {

namespace {

// How long the short message stays, as the phone's short duration.
constexpr double kToastSeconds = 2.0;

uint8_t byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

// The picture fitted whole into the box, centred, keeping its shape.
SDL_FRect fitted(int w, int h, const float box[4]) {
  const float s = std::min(box[2] / w, box[3] / h);
  const float fw = w * s, fh = h * s;
  return {box[0] + (box[2] - fw) / 2, box[1] + (box[3] - fh) / 2, fw, fh};
}

}  // namespace

void SdlRenderer::drawRawImage(RawImage& img, const float o[4], Color color) {
  // The image's own colour is the frame around (and behind) the picture.
  list_.fill(SDL_FRect{o[0], o[1], o[2], o[3]}, {byte(color.r), byte(color.g), byte(color.b), byte(color.a)},
             SDL_BLENDMODE_BLEND);
  stats_.graphics++;
  const VideoScreens::Picture p = videos_->texture(img.texture);
  if (!p.tex) return;
  list_.copy(p.tex, nullptr, fitted(p.w, p.h, o), SDL_Color{255, 255, 255, byte(color.a > 0 ? 1.0f : 0.0f)});
}

void SdlRenderer::drawCameraVideos(World& world) {
  if (videos_->playing() == 0) return;
  for (Camera* cam : world.cameras()) {
    if (!cam->isActiveAndEnabled()) continue;
    const VideoScreens::Picture p = videos_->onCamera(*cam);
    if (!p.tex) continue;
    const Rect r = cam->pixelRect();
    float o[4];
    toOutput(r.x, r.y, r.w, r.h, o);
    list_.fill(SDL_FRect{o[0], o[1], o[2], o[3]}, SDL_Color{0, 0, 0, 255}, SDL_BLENDMODE_NONE);
    list_.copy(p.tex, nullptr, fitted(p.w, p.h, o), SDL_Color{255, 255, 255, 255});
  }
}

void SdlRenderer::drawToast(World& world, bool newFrame) {
  const auto& toasts = world.bridge().toasts();
  if (toasts.size() < toastsSeen_) toastsSeen_ = 0;  // the records were cleared
  if (newFrame && toasts.size() > toastsSeen_) {
    toastsSeen_ = toasts.size();
    toastText_ = toasts.back();
    toastUntil_ = world.time() + kToastSeconds;
  }
  if (toastText_.empty() || world.time() >= toastUntil_) return;
  timed_ = true;  // until it times out
  // A dark rounded-off pill near the bottom edge, a line of white text in it, as a phone shows it.
  TextStyle st;
  st.pixelSize = std::max(12, static_cast<int>(map_.gameH * 0.035f * map_.scale));
  st.rightToLeft = true;
  const Tex* t = textTexture(toastText_, st);
  if (!t) return;
  const float padX = st.pixelSize * 1.2f, padY = st.pixelSize * 0.6f;
  const float w = t->w + 2 * padX, h = t->h + 2 * padY;
  float screen[4];
  toOutput(0, 0, map_.gameW, map_.gameH, screen);
  const float x = screen[0] + (screen[2] - w) / 2, y = screen[1] + screen[3] * 0.95f - h;
  list_.fill(SDL_FRect{x, y, w, h}, SDL_Color{40, 40, 40, 240}, SDL_BLENDMODE_BLEND);
  list_.copy(t->tex, nullptr, SDL_FRect{x + padX, y + padY, static_cast<float>(t->w), static_cast<float>(t->h)},
             SDL_Color{255, 255, 255, 255});
}

}  // namespace mv
