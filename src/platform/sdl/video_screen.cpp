/*
 * Follows the world's video players with one session each, holding a decoder, a clock and a
 * texture. update() first drops sessions that no longer match their player, then opens sessions
 * for new starts, then moves each clock on and uploads the picture due. Sound takes another path:
 * the mixer's callback pulls samples from the decoders listed in sounding_, so that list is
 * touched only under soundLock_. attachMixer() has to come before a decoder starts for that
 * decoder to have sound, since startDecoder() reads the mixer's format at that moment.
 */
#include "platform/sdl/video_screen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <typeinfo>

#include "platform/camera.h"
#include "platform/media.h"
#include "platform/settings.h"
#include "platform/world.h"

namespace mv {

namespace {

// A decoder's first picture comes when it comes (a web address takes its time to open); the
// video's clock starts with it, so the start is never skipped over.
constexpr double kFirstPictureWithin = 0.1;

}  // namespace

// playCount and url are copies taken at the start; update() compares them with the player's, so a
// restart or a new address ends the session even if the player never looked stopped between two
// frames.
struct VideoScreens::Session {
  Ref<VideoPlayer> player;
  uint64_t playCount = 0;
  std::string url;
  std::shared_ptr<VideoDecoder> decoder;
  bool started = false;  // the first picture is shown, the clock runs
  double clock = 0;      // seconds into the video
  SDL_Texture* tex = nullptr;
  int w = 0, h = 0;
  // The decoder's state is looked at each frame, so this keeps a failure to one log line per
  // session.
  bool failedLogged = false;
};

VideoScreens::VideoScreens(SDL_Renderer* renderer) : r_(renderer) {}

VideoScreens::~VideoScreens() {
  // The callback holds a bare pointer to this object, so it is unhooked before anything it reads
  // goes away.
  detachMixer();
  while (!sessions_.empty()) drop(sessions_.size() - 1);
}

void VideoScreens::attachMixer() {
  int freq = 0, channels = 0;
  Uint16 format = 0;
  // postMix() treats the stream as native 16-bit samples; with another format mixer_ stays false
  // and the videos play silently.
  if (!Mix_QuerySpec(&freq, &format, &channels) || format != AUDIO_S16SYS) return;
  soundRate_ = freq, soundChannels_ = channels;
  Mix_SetPostMix(&VideoScreens::postMix, this);
  mixer_ = true;
}

void VideoScreens::detachMixer() {
  if (!mixer_) return;
  Mix_SetPostMix(nullptr, nullptr);
  mixer_ = false;
}

void VideoScreens::postMix(void* self, uint8_t* stream, int len) {
  auto* v = static_cast<VideoScreens*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t samples = static_cast<size_t>(len) / sizeof(int16_t);
  std::vector<int16_t> buf(samples);
  std::lock_guard lock(v->soundLock_);
  for (auto& d : v->sounding_) {
    const size_t got = d->readSound(buf.data(), samples);
    // The sum is made as an int and then clamped: 30000 + 10000 gives 32767 instead of wrapping to
    // a negative sample. A decoder with too few samples leaves the rest of the stream as it was.
    for (size_t i = 0; i < got; ++i) out[i] = static_cast<int16_t>(std::clamp(out[i] + buf[i], -32768, 32767));
  }
}

void VideoScreens::startDecoder(Session& s) {
  // A looping video comes here with its old decoder still in place, whose counts must go into
  // stats_ first.
  if (s.decoder) endDecoder(s);
  VideoDecoder::Options o;
  o.stallTimeout = stallTimeout_;
  o.sound = mixer_;
  o.soundRate = soundRate_, o.soundChannels = soundChannels_;
  s.decoder = std::make_shared<VideoDecoder>(s.url, o);
  // Makes update() wait for a first picture again and set the clock from it.
  s.started = false;
  if (!mixer_) return;
  std::lock_guard lock(soundLock_);
  sounding_.push_back(s.decoder);
}

void VideoScreens::endDecoder(Session& s) {
  {
    // Once erased under the lock, the decoder is out of the mixer thread's reach. The lock ends
    // with this block, so the mixer does not wait while the counts are gathered.
    std::lock_guard lock(soundLock_);
    std::erase(sounding_, s.decoder);
  }
  // stats() adds the counts of live decoders to stats_, so they are moved over just as the decoder
  // is let go, neither lost nor counted twice.
  stats_.decoded += s.decoder->picturesDecoded();
  stats_.dropped += s.decoder->picturesDropped();
  stats_.decodeCpu += s.decoder->cpuSeconds();
  s.decoder.reset();
}

void VideoScreens::drop(size_t i) {
  Session& s = *sessions_[i];
  endDecoder(s);
  if (s.tex) SDL_DestroyTexture(s.tex);
  sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(i));
}

bool VideoScreens::update(World& world, double dt) {
  std::vector<VideoPlayer*> players;
  if (!playerClass_) playerClass_ = Registry::global().find(VideoPlayer::kClassName);
  for (Component* c : world.componentOrder())
    if (c->classInfo() == playerClass_ && typeid(*c) == typeid(VideoPlayer)) players.push_back(static_cast<VideoPlayer*>(c));

  // A session lasts while its player plays the start it was made for.
  for (size_t i = sessions_.size(); i-- > 0;) {
    // Going from the back, drop() shifts only the sessions already looked at.
    Session& s = *sessions_[i];
    VideoPlayer* p = s.player.get();
    if (!p || !p->isPlaying() || p->playCount() != s.playCount || p->url != s.url) drop(i);
  }
  for (VideoPlayer* p : players) {
    if (!p->isPlaying()) continue;
    auto same = [&](const auto& s) { return s->player.get() == p; };
    if (std::any_of(sessions_.begin(), sessions_.end(), same)) continue;
    // A video goes quiet as long as any web request may before it counts as failed.
    if (world.hasSettings())
      if (double t = world.settings().getNumber("net_stall_timeout"); t > 0) stallTimeout_ = t;
    auto s = std::make_unique<Session>();
    s->player = Ref<VideoPlayer>(p);
    s->playCount = p->playCount();
    s->url = p->url;
    startDecoder(*s);
    sessions_.push_back(std::move(s));
  }

  bool changed = false;
  VideoPicture pic;
  for (size_t i = sessions_.size(); i-- > 0;) {
    Session& s = *sessions_[i];
    if (s.started) s.clock += dt;
    // Until the first picture the clock stands still and the request is for the opening 0.1 s. If
    // that picture has time 0.04, the clock becomes 0.04, and a next frame of 0.016 s asks for
    // 0.056.
    const bool got = s.decoder->takePicture(s.started ? s.clock : kFirstPictureWithin, pic);
    if (got) {
      if (!s.started) s.started = true, s.clock = pic.time;
      // The texture is kept from picture to picture and made anew only when the size changes or an
      // earlier creation failed.
      if (!s.tex || s.w != pic.width || s.h != pic.height) {
        if (s.tex) SDL_DestroyTexture(s.tex);
        s.tex = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, pic.width, pic.height);
        s.w = pic.width, s.h = pic.height;
      }
      if (s.tex) SDL_UpdateTexture(s.tex, nullptr, pic.rgba.data(), pic.width * 4);
      stats_.shown++;
      changed = true;
    }
    if (s.decoder->state() == VideoDecoder::State::Failed && !s.failedLogged) {
      s.failedLogged = true;
      world.log().line("video: " + s.decoder->error());
    }
    // A looping player starts over once every picture has been shown.
    if (!s.decoder->morePictures() && s.decoder->state() == VideoDecoder::State::Ended) {
      // Only the decoder is replaced: the texture keeps the last picture until the new decoder
      // delivers one, so a loop shows no gap. A video that does not loop holds its last picture
      // while its player still counts as playing.
      if (VideoPlayer* p = s.player.get(); p && p->isLooping) startDecoder(s);
    }
  }
  return changed;
}

VideoScreens::Picture VideoScreens::texture(const std::string& name) const {
  if (name.empty()) return {};
  for (auto& s : sessions_) {
    const VideoPlayer* p = s->player.get();
    // A session without a first picture has no texture and is passed over; with several players on
    // one name, the earliest session wins.
    if (p && s->tex && !p->drawsOnCamera() && p->targetTexture == name) return {s->tex, s->w, s->h};
  }
  return {};
}

VideoScreens::Picture VideoScreens::onCamera(const Camera& camera) const {
  for (auto& s : sessions_) {
    const VideoPlayer* p = s->player.get();
    if (p && s->tex && p->drawsOnCamera() && p->targetCamera.get() == &camera) return {s->tex, s->w, s->h};
  }
  return {};
}

VideoStats VideoScreens::stats() const {
  VideoStats total = stats_;
  for (auto& s : sessions_) {
    total.decoded += s->decoder->picturesDecoded();
    total.dropped += s->decoder->picturesDropped();
    total.decodeCpu += s->decoder->cpuSeconds();
  }
  return total;
}

}  // namespace mv
