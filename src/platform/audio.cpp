/*
 * Plays sounds by the world's clock: a source notes when each sound started and derives from the
 * elapsed time whether it still plays, without asking the backend. Commands go to the world's
 * AudioOut, when there is one, under the source's id, which its main clip and its one-shots share.
 * engineAdvance() then drops finished sounds and passes on volume changes. HeadlessAudioOut
 * records the commands it is given instead of sounding them.
 */
#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/assets.h"
#include "platform/audio_clip.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

namespace {
// A sound has ended once the clock is within this much of its end: frame times are frame / 60,
// so a clip of exactly n frames' length ends in the n-th frame after it started.
constexpr double kEndSlack = 1e-6;

// Counts from 1, so the id 0 that stopAll() records matches no source.
std::atomic<uint64_t> nextSourceId{1};
}  // namespace

// ---------------------------------------------------------------- recorder

void HeadlessAudioOut::play(uint64_t id, const AudioClip& clip, bool loop, float volume, double offset) {
  calls_.push_back({"play", id, clip.name, loop, volume, offset});
  plays_++;
  lastClip_ = clip.name;
}
void HeadlessAudioOut::stop(uint64_t id) { calls_.push_back({"stop", id, {}, false, 0, 0}); }
void HeadlessAudioOut::pause(uint64_t id) { calls_.push_back({"pause", id, {}, false, 0, 0}); }
void HeadlessAudioOut::resume(uint64_t id) { calls_.push_back({"resume", id, {}, false, 0, 0}); }
void HeadlessAudioOut::playOneShot(uint64_t id, const AudioClip& clip, float volume) {
  calls_.push_back({"oneShot", id, clip.name, false, volume, 0});
  oneShots_++;
  lastClip_ = clip.name;
}
void HeadlessAudioOut::setVolume(uint64_t id, float volume) { calls_.push_back({"volume", id, {}, false, volume, 0}); }
void HeadlessAudioOut::stopAll() { calls_.push_back({"stopAll", 0, {}, false, 1, 0}); }
void HeadlessAudioOut::clear() {
  calls_.clear();
  plays_ = oneShots_ = 0;
  lastClip_.clear();
}

// ---------------------------------------------------------------- source

AudioSource::AudioSource() : id_(nextSourceId++) { advances_ = true; }

double AudioSource::now() const { return world().time(); }

// While paused the clock stands at pausedAt_: started at 2, paused at 5, the result stays 3
// however late it is asked.
double AudioSource::elapsedSince(double start) const { return (paused_ ? pausedAt_ : now()) - start; }

// Takes the decoded clip's name as the path, which is how resolve() recognises it. Writing another
// path into `clip` later goes back to the assets. A sound already playing keeps its own clip in
// current_.
void AudioSource::setClip(std::shared_ptr<AudioClip> decoded) {
  given_ = std::move(decoded);
  clip = given_ ? given_->name : std::string();
}

std::shared_ptr<AudioClip> AudioSource::resolve(const std::string& path) {
  if (path.empty()) return nullptr;
  if (given_ && path == given_->name) return given_;
  std::string err;
  auto c = world().assets().clip(path, world().scenes().activePackage().get(), &err);
  // Each failing path is logged once per source, so a sound retried every frame does not flood the
  // log.
  if (!c && std::find(reported_.begin(), reported_.end(), path) == reported_.end()) {
    reported_.push_back(path);
    logLine("error: audio \"" + path + "\" on \"" + gameObject().name() + "\": " +
            (err.empty() ? std::string("cannot be decoded") : err));
  }
  return c;
}

void AudioSource::play() {
  // Resumes first, so that one-shots held by the pause go on with corrected start times.
  if (paused_) unPause();
  auto c = resolve(clip);
  if (!c) {
    // Nothing to play: the source's own clip ends (its one-shots go on).
    if (playing_) {
      playing_ = false;
      // The output's stop names only the id, which the one-shots share, so it is sent only when
      // none are left.
      if (shots_.empty())
        if (AudioOut* out = world().audioOut()) out->stop(id_);
    }
    return;
  }
  current_ = std::move(c);
  playing_ = true;
  start_ = now();
  lastSentVolume_ = sentVolume();
  if (AudioOut* out = world().audioOut()) out->play(id_, *current_, loop, lastSentVolume_, 0.0);
}

void AudioSource::playOneShot(const std::string& path) {
  auto c = resolve(path);
  // Checked before resuming: a path that cannot be resolved leaves a paused source paused.
  if (!c) return;
  if (paused_) unPause();
  // Added after unPause(), which would otherwise shift this new start by the time held.
  shots_.push_back({c, now()});
  lastSentVolume_ = sentVolume();
  if (AudioOut* out = world().audioOut()) out->playOneShot(id_, *c, lastSentVolume_);
}

void AudioSource::stop() {
  // Taken before the state is cleared, so a source with nothing to stop sends no command.
  bool any = playing_ || paused_ || !shots_.empty();
  playing_ = false;
  paused_ = false;
  shots_.clear();
  if (any)
    if (AudioOut* out = world().audioOut()) out->stop(id_);
}

void AudioSource::pause() {
  // isPlaying() must be asked before paused_ is set, since it is false for a paused source.
  if (paused_ || !isPlaying()) return;
  paused_ = true;
  pausedAt_ = now();
  if (AudioOut* out = world().audioOut()) out->pause(id_);
}

void AudioSource::unPause() {
  if (!paused_) return;
  double held = now() - pausedAt_;
  // Moves the starts past the pause: started at 2, paused at 5 and resumed at 9, the start becomes
  // 6 and the elapsed time is 3 again.
  start_ += held;
  for (auto& s : shots_) s.start += held;
  paused_ = false;
  if (AudioOut* out = world().audioOut()) out->resume(id_);
}

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  if (playing_ && current_) {
    // A looped clip of zero length does not count as endless; it falls to the test below and has
    // ended at once.
    if (loop && current_->duration > 0) return true;
    if (elapsedSince(start_) < current_->duration - kEndSlack) return true;
  }
  for (auto& s : shots_)
    if (elapsedSince(s.start) < s.clip->duration - kEndSlack) return true;
  return false;
}

// Measures the clip named now, not the one playing, and may load it or log its failure; 0 without
// one.
double AudioSource::clipLength() {
  auto c = resolve(clip);
  return c ? c->duration : 0.0;
}

double AudioSource::playTime() const {
  if (!playing_ || !current_ || current_->duration <= 0) return 0;
  double e = elapsedSince(start_);
  // Position within the current repeat: 2.5 seconds into a looped clip of 1 second gives 0.5.
  if (loop) return std::fmod(e, current_->duration);
  return e < current_->duration - kEndSlack ? e : 0.0;
}

void AudioSource::onEnable() {
  // Plays at the first enable only; onDisable() stops everything, and enabling again stays silent
  // until play() is called.
  if (playOnAwake && !awokePlayed_) {
    awokePlayed_ = true;
    play();
  }
}

void AudioSource::onDisable() { stop(); }

void AudioSource::engineAdvance(float) {
  // Nothing ends during a pause, and a changed volume is sent at the first advance after it.
  if (paused_) return;
  // Finished sounds are forgotten; the backend ends them by itself.
  std::erase_if(shots_, [&](const Shot& s) { return elapsedSince(s.start) >= s.clip->duration - kEndSlack; });
  if (playing_ && current_ && !(loop && current_->duration > 0) &&
      elapsedSince(start_) >= current_->duration - kEndSlack)
    playing_ = false;
  // Volume and mute written straight into the fields reach the sounds that are playing.
  if ((playing_ || !shots_.empty()) && sentVolume() != lastSentVolume_) {
    lastSentVolume_ = sentVolume();
    if (AudioOut* out = world().audioOut()) out->setVolume(id_, lastSentVolume_);
  }
}

MV_REGISTER(AudioSource, c) {
  c.field("clip", &AudioSource::clip)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("volume", &AudioSource::volume)
      .field("mute", &AudioSource::mute)
      .op("Play", &AudioSource::play)
      .op("Stop", &AudioSource::stop)
      .op("Pause", &AudioSource::pause)
      .op("UnPause", &AudioSource::unPause)
      .op("PlayOneShot", &AudioSource::playOneShot);
}

}  // namespace mv
