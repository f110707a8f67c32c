#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/assets.h"
#include "platform/audio_clip.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

namespace {
// A sound has ended once the clock is within this much of its end: frame times are frame / 60,
// so a clip of exactly n frames' length ends in the n-th frame after it started.
constexpr double kEndSlack = 1e-6;

std::atomic<uint64_t> nextSourceId{1};
constexpr double kForever = std::numeric_limits<double>::infinity();
const std::string kNarrationPrefix = "audio/narration/";
const std::string kSpeaker = "speaker charrecter";
}  // namespace

// ---------------------------------------------------------------- levels

bool MixLevels::advance(double dt, bool voiceSounding) {
  float target = voiceSounding ? kDuckedGain : 1.0f;
  if (duck_ == target || dt <= 0) return false;
  float step = static_cast<float>(dt / kRampSeconds) * (1.0f - kDuckedGain);
  duck_ = duck_ < target ? std::min(target, duck_ + step) : std::max(target, duck_ - step);
  return true;
}

float MixLevels::gain(AudioRole role) const {
  if (muteAll_) return 0;
  if (role != AudioRole::Music) return 1;
  return muteMusic_ ? 0.0f : duck_;
}

// ---------------------------------------------------------------- recorder

void HeadlessAudioOut::play(uint64_t id, const AudioClip& clip, bool loop, float volume, double offset) {
  calls_.push_back({"play", id, clip.name, loop, volume, offset});
  plays_++;
  lastClip_ = clip.name;
  Mixing& m = mixing_[id];
  m.own = Sound{m.next, loop && clip.duration > 0 ? kForever : clip.duration - offset};
  m.volume = volume;
}
void HeadlessAudioOut::stop(uint64_t id) {
  calls_.push_back({"stop", id, {}, false, 0, 0});
  mixing_.erase(id);
}
void HeadlessAudioOut::pause(uint64_t id) {
  calls_.push_back({"pause", id, {}, false, 0, 0});
  if (auto it = mixing_.find(id); it != mixing_.end()) it->second.paused = true;
}
void HeadlessAudioOut::resume(uint64_t id) {
  calls_.push_back({"resume", id, {}, false, 0, 0});
  if (auto it = mixing_.find(id); it != mixing_.end()) it->second.paused = false;
}
void HeadlessAudioOut::playOneShot(uint64_t id, const AudioClip& clip, float volume) {
  calls_.push_back({"oneShot", id, clip.name, false, volume, 0});
  oneShots_++;
  lastClip_ = clip.name;
  Mixing& m = mixing_[id];
  m.shots.push_back(Sound{m.next, clip.duration});
  m.volume = volume;
}
void HeadlessAudioOut::setVolume(uint64_t id, float volume) {
  calls_.push_back({"volume", id, {}, false, volume, 0});
  if (auto it = mixing_.find(id); it != mixing_.end()) it->second.volume = volume;
}
void HeadlessAudioOut::stopAll() {
  calls_.push_back({"stopAll", 0, {}, false, 1, 0});
  mixing_.clear();
}
void HeadlessAudioOut::setRole(uint64_t id, AudioRole role) { mixing_[id].next = role; }

void HeadlessAudioOut::advance(double dt) {
  for (auto& [id, m] : mixing_) {
    if (m.paused) continue;
    // A sound is over once the clock is within a hair of its end, as the source reckons it.
    auto over = [&](Sound& s) { return (s.left -= dt) <= kEndSlack; };
    if (m.own && over(*m.own)) m.own.reset();
    std::erase_if(m.shots, over);
  }
  levels_.advance(dt, voiceSounding());
}

bool HeadlessAudioOut::voiceSounding() const {
  for (auto& [id, m] : mixing_) {
    if (m.paused) continue;
    if (m.own && m.own->role == AudioRole::Voice) return true;
    for (auto& s : m.shots)
      if (s.role == AudioRole::Voice) return true;
  }
  return false;
}

float HeadlessAudioOut::heard(const Mixing& m, const Sound& s) const { return m.volume * levels_.gain(s.role); }

float HeadlessAudioOut::effectiveVolume(uint64_t id) const {
  auto it = mixing_.find(id);
  const Sound* s = it == mixing_.end() ? nullptr : it->second.first();
  return s ? heard(it->second, *s) : 0.0f;
}

float HeadlessAudioOut::musicVolume() const {
  for (auto& [id, m] : mixing_) {
    if (m.own && m.own->role == AudioRole::Music) return heard(m, *m.own);
    for (auto& s : m.shots)
      if (s.role == AudioRole::Music) return heard(m, s);
  }
  return -1;
}
void HeadlessAudioOut::clear() {
  calls_.clear();
  plays_ = oneShots_ = 0;
  lastClip_.clear();
}

// ---------------------------------------------------------------- source

AudioSource::AudioSource() : id_(nextSourceId++) { advances_ = true; }

double AudioSource::now() const { return world().time(); }

double AudioSource::elapsedSince(double start) const { return (paused_ ? pausedAt_ : now()) - start; }

void AudioSource::setClip(std::shared_ptr<AudioClip> decoded) {
  given_ = std::move(decoded);
  clip = given_ ? given_->name : std::string();
}

std::shared_ptr<AudioClip> AudioSource::resolve(const std::string& path) {
  if (path.empty()) return nullptr;
  if (given_ && path == given_->name) return given_;
  std::string err;
  auto c = world().assets().clip(path, world().scenes().activePackage().get(), &err);
  if (!c && std::find(reported_.begin(), reported_.end(), path) == reported_.end()) {
    reported_.push_back(path);
    logLine("error: audio \"" + path + "\" on \"" + gameObject().name() + "\": " +
            (err.empty() ? std::string("cannot be decoded") : err));
  }
  return c;
}

AudioRole AudioSource::roleOf(const std::string& path) const {
  if (gameObject().tag() == "music") return AudioRole::Music;
  if (path.rfind(kNarrationPrefix, 0) == 0) return AudioRole::Voice;
  for (const GameObject* o = &gameObject(); o; o = o->parent())
    if (o->name() == kSpeaker) return AudioRole::Voice;
  return AudioRole::Effect;
}

void AudioSource::tellRole(AudioOut& out, const std::string& path) { out.setRole(id_, roleOf(path)); }

void AudioSource::play() {
  if (paused_) unPause();
  auto c = resolve(clip);
  if (!c) {
    // Nothing to play: the source's own clip ends (its one-shots go on).
    if (playing_) {
      playing_ = false;
      if (shots_.empty())
        if (AudioOut* out = world().audioOut()) out->stop(id_);
    }
    return;
  }
  current_ = std::move(c);
  playing_ = true;
  start_ = now();
  lastSentVolume_ = sentVolume();
  if (AudioOut* out = world().audioOut()) {
    tellRole(*out, clip);
    out->play(id_, *current_, loop, lastSentVolume_, 0.0);
  }
}

void AudioSource::playOneShot(const std::string& path) {
  auto c = resolve(path);
  if (!c) return;
  if (paused_) unPause();
  shots_.push_back({c, now()});
  lastSentVolume_ = sentVolume();
  if (AudioOut* out = world().audioOut()) {
    tellRole(*out, path);
    out->playOneShot(id_, *c, lastSentVolume_);
  }
}

void AudioSource::stop() {
  bool any = playing_ || paused_ || !shots_.empty();
  playing_ = false;
  paused_ = false;
  shots_.clear();
  if (any)
    if (AudioOut* out = world().audioOut()) out->stop(id_);
}

void AudioSource::pause() {
  if (paused_ || !isPlaying()) return;
  paused_ = true;
  pausedAt_ = now();
  if (AudioOut* out = world().audioOut()) out->pause(id_);
}

void AudioSource::unPause() {
  if (!paused_) return;
  double held = now() - pausedAt_;
  start_ += held;
  for (auto& s : shots_) s.start += held;
  paused_ = false;
  if (AudioOut* out = world().audioOut()) out->resume(id_);
}

bool AudioSource::isPlaying() const {
  if (paused_) return false;
  if (playing_ && current_) {
    if (loop && current_->duration > 0) return true;
    if (elapsedSince(start_) < current_->duration - kEndSlack) return true;
  }
  for (auto& s : shots_)
    if (elapsedSince(s.start) < s.clip->duration - kEndSlack) return true;
  return false;
}

double AudioSource::clipLength() {
  auto c = resolve(clip);
  return c ? c->duration : 0.0;
}

double AudioSource::playTime() const {
  if (!playing_ || !current_ || current_->duration <= 0) return 0;
  double e = elapsedSince(start_);
  if (loop) return std::fmod(e, current_->duration);
  return e < current_->duration - kEndSlack ? e : 0.0;
}

void AudioSource::onEnable() {
  if (playOnAwake && !awokePlayed_) {
    awokePlayed_ = true;
    play();
  }
}

void AudioSource::onDisable() { stop(); }

void AudioSource::engineAdvance(float) {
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

void applySoundPrefs(World& world) {
  AudioOut* out = world.audioOut();
  if (!out || !world.hasPrefs()) return;
  out->setMutes(world.prefs().getInt(kMuteMusicPref) == 1, world.prefs().getInt(kMuteAllPref) == 1);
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
