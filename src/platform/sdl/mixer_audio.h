// Sound for the window: the audio sources' clips through SDL2_mixer (WAV, OGG and MP3). Every
// source owns the mixer channel of its own clip and the channels of its one-shots; a source that
// survives scene loads (the music) keeps its channel playing across them.
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace mv {

class MixerAudioOut : public AudioOut {
 public:
  MixerAudioOut();
  ~MixerAudioOut() override;
  MixerAudioOut(const MixerAudioOut&) = delete;
  MixerAudioOut& operator=(const MixerAudioOut&) = delete;

  // Opens the audio device (SDL's audio subsystem is started here if it is not yet). Returns an
  // error text, empty on success; while closed every call is a no-op.
  std::string open();
  void close();
  bool isOpen() const { return open_; }

  void play(uint64_t sourceId, const AudioClip& clip, bool loop, float volume, double offsetSeconds) override;
  void stop(uint64_t sourceId) override;
  void pause(uint64_t sourceId) override;
  void resume(uint64_t sourceId) override;
  void playOneShot(uint64_t sourceId, const AudioClip& clip, float volume) override;
  void setVolume(uint64_t sourceId, float volume) override;
  void stopAll() override;
  void setRole(uint64_t sourceId, AudioRole role) override;
  // The duck follows the voice channels that are sounding; the music channels take its gain.
  void advance(double dt) override;

  // Once a frame: hands finished channels back, goes on with loops that started at an offset.
  void update();

  // What is going on, for checks: channels of a source that are sounding (paused ones count),
  // paused ones, and the length of a clip as the mixer decoded it.
  int soundingChannels(uint64_t sourceId) const;
  int pausedChannels(uint64_t sourceId) const;
  // Length of a clip as the mixer decoded it, in seconds; 0 when it cannot be decoded.
  double decodedSeconds(const AudioClip& clip);
  int mixerVolume(uint64_t sourceId) const;  // 0..128 of the source's own channel, -1 if none
  size_t chunkBytes() const { return chunkBytes_; }
  // Error of the last clip that could not be decoded (empty if none).
  const std::string& lastError() const { return lastError_; }

 protected:
  void levelsChanged() override;

 private:
  struct Chunk {
    Mix_Chunk* chunk = nullptr;
    size_t bytes = 0;
    uint64_t lastUse = 0;
  };
  struct Channel {
    uint64_t source = 0;  // 0: free
    bool own = false;     // the source's own clip (else a one-shot)
    std::string chunkKey;
    Mix_Chunk* slice = nullptr;  // the part after an offset, sharing the chunk's samples
    bool loopAfterSlice = false;
    float volume = 1;  // the source's own; the channel sounds at volume × the role's gain
    AudioRole role = AudioRole::Effect;
  };
  Chunk* chunk(const AudioClip& clip);
  int freeChannel();
  int start(uint64_t sourceId, const AudioClip& clip, bool own, bool loop, float volume, double offset);
  void release(int ch);
  void trim();
  void applyVolume(int ch);
  double bytesPerSecond() const;

  bool open_ = false;
  bool startedAudio_ = false;
  int frequency_ = 44100;
  int channelsOut_ = 2;
  uint16_t format_ = 0;
  std::map<std::string, Chunk> chunks_;
  std::vector<Channel> channels_;
  std::map<uint64_t, AudioRole> roles_;  // of the next sounds each source starts
  size_t chunkBytes_ = 0;
  uint64_t uses_ = 0;
  std::string lastError_;
};

}  // namespace mv
