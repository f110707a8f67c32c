// The window side of the video players: a decoder for each player that plays, its pictures in a
// texture of their own and its sound mixed into the game's mixer output. The world's players say
// what is wanted (address, playing, where the picture goes); this follows them once per drawn
// frame and never waits for a decoder.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/video_decoder.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace mv {

class World;
class VideoPlayer;
struct ClassInfo;
class Camera;

struct VideoStats {
  int64_t shown = 0;    // pictures put on screen
  int64_t dropped = 0;  // pictures decoded but passed over, being late
  int64_t decoded = 0;
  double decodeCpu = 0;  // CPU seconds of the decoders' threads
};

class VideoScreens {
 public:
  explicit VideoScreens(SDL_Renderer* renderer);
  ~VideoScreens();
  VideoScreens(const VideoScreens&) = delete;
  VideoScreens& operator=(const VideoScreens&) = delete;

  // Once per frame, `dt` seconds of game time after the last: starts a decoder for each new start
  // of a player, ends those whose player stopped or went away, and puts each decoder's due
  // picture into its texture. True when a texture shows a new picture.
  bool update(World& world, double dt);

  struct Picture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
  };
  // What the render texture of that name shows; no texture while nothing was drawn into it.
  Picture texture(const std::string& name) const;
  // What is drawn over the camera's whole view (a player drawing on its near plane).
  Picture onCamera(const Camera& camera) const;

  // From now on the sound of the videos is added to the mixer's output, in its format. Call
  // once the mixer is open; without it videos are silent.
  void attachMixer();
  void detachMixer();

  VideoStats stats() const;
  // Players whose decoder runs.
  size_t playing() const { return sessions_.size(); }

 private:
  struct Session;
  static void postMix(void* self, uint8_t* stream, int len);
  void startDecoder(Session& s);
  void endDecoder(Session& s);
  void drop(size_t i);

  SDL_Renderer* r_;
  std::vector<std::unique_ptr<Session>> sessions_;
  // Players are looked for among every component each frame: the registered class is compared
  // first, a pointer, and only a component of it has its dynamic type (names compared across
  // the module's boundary) checked.
  const ClassInfo* playerClass_ = nullptr;
  VideoStats stats_;
  // The mixer's thread reads the decoders' sound under this lock.
  std::mutex soundLock_;
  std::vector<std::shared_ptr<VideoDecoder>> sounding_;
  bool mixer_ = false;
  int soundRate_ = 44100, soundChannels_ = 2;
  double stallTimeout_ = 20;
};

}  // namespace mv
