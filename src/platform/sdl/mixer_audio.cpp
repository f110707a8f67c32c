/*
 * Plays clips on the channels of SDL2_mixer. play() and playOneShot() meet in start(), which
 * fetches the decoded clip from a cache, takes a free channel and records in channels_ who owns
 * it; channels_ runs parallel to the mixer's own channels, index for index. update() has to run
 * regularly, as it hands back channels whose sound has ended and carries on loops begun part-way.
 * The cache is held to a byte budget, and trim() passes over clips named by an occupied channel.
 */
#include "platform/sdl/mixer_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/audio_clip.h"

namespace mv {

namespace {

constexpr int kChannels = 48;
// Decoded clips kept for replay while they are silent. Narration is short; a lesson's worth
// fits, and the music, always sounding, is never dropped.
constexpr size_t kChunkBudget = 40u << 20;

// A clip in memory is told apart by the address and size of its bytes as well as its name, so two
// buffers of the same name do not share samples.
std::string keyOf(const AudioClip& clip) {
  if (!clip.path.empty()) return "file:" + clip.path.string();
  const auto& bytes = clip.playBytes();
  return "mem:" + clip.name + ":" + std::to_string(reinterpret_cast<uintptr_t>(bytes.data())) + ":" +
         std::to_string(bytes.size());
}

// Rounds to the mixer's range of 0 to 128: 0.5 gives 64, and anything above 1 stays at 128.
int mixVolume(float v) { return std::clamp(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME); }

}  // namespace

MixerAudioOut::MixerAudioOut() = default;

MixerAudioOut::~MixerAudioOut() { close(); }

// A second call while open succeeds at once. When the device cannot be opened, the steps already
// taken are undone, so open() can be tried again.
std::string MixerAudioOut::open() {
  if (open_) return {};
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("no audio: ") + SDL_GetError();
    startedAudio_ = true;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
    std::string err = std::string("cannot open the audio device: ") + Mix_GetError();
    Mix_Quit();
    if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    startedAudio_ = false;
    return err;
  }
  int ch = 0;
  // The device may run at another frequency than the one asked for, so the real values are read
  // back; offsets and lengths in bytes are reckoned from them.
  Mix_QuerySpec(&frequency_, &format_, &ch);
  channelsOut_ = ch;
  Mix_AllocateChannels(kChannels);
  channels_.assign(kChannels, Channel{});
  open_ = true;
  return {};
}

void MixerAudioOut::close() {
  if (!open_) return;
  // Channels go first: a sounding channel still reads the samples that are freed below.
  stopAll();
  for (auto& [k, c] : chunks_) Mix_FreeChunk(c.chunk);
  chunks_.clear();
  chunkBytes_ = 0;
  Mix_CloseAudio();
  Mix_Quit();
  if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  startedAudio_ = false;
  open_ = false;
}

// At 44100 Hz, stereo, 16 bits: 44100 × 2 × 2 = 176400.
double MixerAudioOut::bytesPerSecond() const {
  return static_cast<double>(frequency_) * channelsOut_ * (SDL_AUDIO_BITSIZE(format_) / 8);
}

MixerAudioOut::Chunk* MixerAudioOut::chunk(const AudioClip& clip) {
  std::string key = keyOf(clip);
  auto it = chunks_.find(key);
  if (it != chunks_.end()) {
    it->second.lastUse = ++uses_;
    return &it->second;
  }
  SDL_RWops* rw = clip.path.empty() ? SDL_RWFromConstMem(clip.playBytes().data(), static_cast<int>(clip.playBytes().size()))
                                    : SDL_RWFromFile(clip.path.c_str(), "rb");
  // The 1 makes the mixer close the stream, also when decoding fails. A failure is not cached, so
  // the next call for the clip tries again.
  Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!c) {
    lastError_ = clip.name + ": " + Mix_GetError();
    return nullptr;
  }
  Chunk& out = chunks_[key];
  out.chunk = c;
  // The size after decoding, in the device's format: a small MP3 counts with its full length.
  out.bytes = c->alen;
  out.lastUse = ++uses_;
  chunkBytes_ += out.bytes;
  trim();
  return &chunks_[key];
}

// At 176400 bytes a second the budget holds nearly four minutes of sound. When occupied channels
// name every clip left, the cache stays above the budget until a later call.
void MixerAudioOut::trim() {
  while (chunkBytes_ > kChunkBudget) {
    // The least recently used clip that no channel is sounding.
    auto victim = chunks_.end();
    for (auto it = chunks_.begin(); it != chunks_.end(); ++it) {
      bool inUse = std::any_of(channels_.begin(), channels_.end(),
                               [&](const Channel& c) { return c.source != 0 && c.chunkKey == it->first; });
      if (!inUse && (victim == chunks_.end() || it->second.lastUse < victim->second.lastUse)) victim = it;
    }
    if (victim == chunks_.end()) return;
    chunkBytes_ -= victim->second.bytes;
    Mix_FreeChunk(victim->second.chunk);
    chunks_.erase(victim);
  }
}

// A channel is free when its record is empty and the mixer is silent on it. If a one-shot must
// give way, it is the one on the lowest channel number. Own clips are not cut, so when they fill
// every channel the result is -1.
int MixerAudioOut::freeChannel() {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == 0 && !Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
  // Every channel busy: take the oldest one-shot's (a short effect cut is better than silence).
  for (size_t i = 0; i < channels_.size(); ++i)
    if (!channels_[i].own) {
      Mix_HaltChannel(static_cast<int>(i));
      release(static_cast<int>(i));
      return static_cast<int>(i);
    }
  return -1;
}

// Emptying the record also lets trim() drop the clip. Without a slice nothing is halted here:
// callers halt first, or the channel is not playing.
void MixerAudioOut::release(int ch) {
  Channel& c = channels_[ch];
  if (c.slice) {
    Mix_HaltChannel(ch);
    Mix_FreeChunk(c.slice);  // a quick-loaded slice does not own its samples
  }
  c = Channel{};
}

int MixerAudioOut::start(uint64_t sourceId, const AudioClip& clip, bool own, bool loop, float volume, double offset) {
  // Decoding comes before the search for a channel, so a clip that cannot be decoded cuts off no
  // one-shot.
  Chunk* ck = chunk(clip);
  if (!ck) return -1;
  int ch = freeChannel();
  if (ch < 0) return -1;
  Channel& c = channels_[ch];
  c.source = sourceId;
  c.own = own;
  c.chunkKey = keyOf(clip);
  c.volume = volume;
  auto role = roles_.find(sourceId);
  c.role = role == roles_.end() ? AudioRole::Effect : role->second;
  // Set before playing, so that the first samples already come out at the right level.
  applyVolume(ch);
  Mix_Chunk* what = ck->chunk;
  if (offset > 0) {
    // Start part-way: a slice over the same samples, whole frames only.
    const Uint32 frame = static_cast<Uint32>(channelsOut_ * (SDL_AUDIO_BITSIZE(format_) / 8));
    // Cut to whole frames before multiplying, or left and right could swap: 1.5 s at 44100 Hz is
    // 66150 frames, 264600 bytes in 16-bit stereo.
    Uint32 skip = static_cast<Uint32>(offset * frequency_) * frame;
    // An offset past the end: a single sound is not played at all, a loop begins at its start (the
    // offset is not wrapped round).
    if (skip >= ck->chunk->alen) {
      if (!loop) {
        c = Channel{};
        return -1;
      }
      skip = 0;
    }
    if (skip > 0) {
      // The slice plays once and update() then loops the whole clip; looping the slice itself
      // would repeat only the tail. If no slice can be made, the clip plays from its start.
      c.slice = Mix_QuickLoad_RAW(ck->chunk->abuf + skip, ck->chunk->alen - skip);
      if (c.slice) {
        what = c.slice;
        c.loopAfterSlice = loop;
        loop = false;
      }
    }
  }
  if (Mix_PlayChannel(ch, what, loop ? -1 : 0) < 0) {
    lastError_ = clip.name + ": " + Mix_GetError();
    release(ch);
    return -1;
  }
  return ch;
}

void MixerAudioOut::play(uint64_t sourceId, const AudioClip& clip, bool loop, float volume, double offsetSeconds) {
  if (!open_) return;
  // The source's clip replaces the one it had; its one-shots go on.
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId && channels_[i].own) {
      Mix_HaltChannel(static_cast<int>(i));
      release(static_cast<int>(i));
    }
  start(sourceId, clip, true, loop, volume, offsetSeconds);
}

void MixerAudioOut::playOneShot(uint64_t sourceId, const AudioClip& clip, float volume) {
  if (!open_) return;
  start(sourceId, clip, false, false, volume, 0);
}

void MixerAudioOut::stop(uint64_t sourceId) {
  // Forgotten even while closed: the source's next sounds are effects until setRole() is called
  // again.
  roles_.erase(sourceId);
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId) {
      Mix_HaltChannel(static_cast<int>(i));
      release(static_cast<int>(i));
    }
}

void MixerAudioOut::stopAll() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  for (size_t i = 0; i < channels_.size(); ++i) release(static_cast<int>(i));
}

// The mixer still counts a paused channel as playing, so update() does not hand it back.
void MixerAudioOut::pause(uint64_t sourceId) {
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId) Mix_Pause(static_cast<int>(i));
}

void MixerAudioOut::resume(uint64_t sourceId) {
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId) Mix_Resume(static_cast<int>(i));
}

void MixerAudioOut::setVolume(uint64_t sourceId, float volume) {
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId) {
      // Kept without the role's gain, so that applyVolume() can multiply afresh whenever the gain
      // moves.
      channels_[i].volume = volume;
      applyVolume(static_cast<int>(i));
    }
}

void MixerAudioOut::applyVolume(int ch) {
  const Channel& c = channels_[ch];
  Mix_Volume(ch, mixVolume(c.volume * levels_.gain(c.role)));
}

void MixerAudioOut::setRole(uint64_t sourceId, AudioRole role) { roles_[sourceId] = role; }

void MixerAudioOut::advance(double dt) {
  if (!open_) return;
  bool voice = false;
  for (size_t i = 0; i < channels_.size(); ++i) {
    int ch = static_cast<int>(i);
    // A paused voice does not count, so the music is not held down while narration waits.
    voice = voice || (channels_[i].source != 0 && channels_[i].role == AudioRole::Voice && Mix_Playing(ch) &&
                      !Mix_Paused(ch));
  }
  if (!levels_.advance(dt, voice)) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source != 0 && channels_[i].role == AudioRole::Music) applyVolume(static_cast<int>(i));
}

void MixerAudioOut::levelsChanged() {
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source != 0) applyVolume(static_cast<int>(i));
}

void MixerAudioOut::update() {
  if (!open_) return;
  for (size_t i = 0; i < channels_.size(); ++i) {
    Channel& c = channels_[i];
    int ch = static_cast<int>(i);
    if (c.source == 0 || Mix_Playing(ch)) continue;
    if (c.loopAfterSlice) {
      // The part after the offset has played: the loop goes on from the clip's start.
      auto it = chunks_.find(c.chunkKey);
      // The record stays, and with it the owner, role and volume for the loop. If the whole clip
      // cannot be started, the channel is released below.
      Mix_FreeChunk(c.slice);
      c.slice = nullptr;
      c.loopAfterSlice = false;
      if (it != chunks_.end() && Mix_PlayChannel(ch, it->second.chunk, -1) >= 0) continue;
    }
    release(ch);
  }
}

int MixerAudioOut::soundingChannels(uint64_t sourceId) const {
  int n = 0;
  for (size_t i = 0; i < channels_.size(); ++i)
    n += channels_[i].source == sourceId && Mix_Playing(static_cast<int>(i));
  return n;
}

int MixerAudioOut::pausedChannels(uint64_t sourceId) const {
  int n = 0;
  for (size_t i = 0; i < channels_.size(); ++i)
    n += channels_[i].source == sourceId && Mix_Paused(static_cast<int>(i));
  return n;
}

// Asking for volume -1 reads the level without changing it. The role's gain is already in the
// result.
int MixerAudioOut::mixerVolume(uint64_t sourceId) const {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].source == sourceId && channels_[i].own) return Mix_Volume(static_cast<int>(i), -1);
  return -1;
}

// Goes through the cache, so measuring a clip also decodes and keeps it, and may push out a silent
// one. 352800 bytes at 176400 a second are 2 s.
double MixerAudioOut::decodedSeconds(const AudioClip& clip) {
  if (!open_) return 0;
  Chunk* c = chunk(clip);
  return c ? c->chunk->alen / bytesPerSecond() : 0;
}

}  // namespace mv
