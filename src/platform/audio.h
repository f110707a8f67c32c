// Audio sources on the engine clock. Whether a source is playing follows the game time and the
// clip's real duration, so it reads the same headless and in the window; the sound itself goes to
// an AudioOut backend (the window's mixer, or a recorder in tests), which may also be absent.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace mv {

struct AudioClip;

// What a backend does with the sources' sounds. Each source has its own id.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // Starts the source's own clip `offsetSeconds` into it, replacing the one it played (its
  // one-shots go on).
  virtual void play(uint64_t sourceId, const AudioClip& clip, bool loop, float volume, double offsetSeconds) = 0;
  // Ends every sound of the source, one-shots included.
  virtual void stop(uint64_t sourceId) = 0;
  // Holds every sound of the source where it is / goes on from there.
  virtual void pause(uint64_t sourceId) = 0;
  virtual void resume(uint64_t sourceId) = 0;
  // Plays a clip once beside the source's own clip.
  virtual void playOneShot(uint64_t sourceId, const AudioClip& clip, float volume) = 0;
  virtual void setVolume(uint64_t sourceId, float volume) = 0;
  // Silences everything at once: the app ended without its components stopping their sounds.
  virtual void stopAll() {}
};

// Records what it was asked to do (tests, headless runs).
class HeadlessAudioOut : public AudioOut {
 public:
  struct Call {
    std::string kind;  // "play", "stop", "pause", "resume", "oneShot", "volume", "stopAll"
    uint64_t source = 0;
    std::string clip;
    bool loop = false;
    float volume = 1;
    double offset = 0;
  };
  void play(uint64_t sourceId, const AudioClip& clip, bool loop, float volume, double offsetSeconds) override;
  void stop(uint64_t sourceId) override;
  void pause(uint64_t sourceId) override;
  void resume(uint64_t sourceId) override;
  void playOneShot(uint64_t sourceId, const AudioClip& clip, float volume) override;
  void setVolume(uint64_t sourceId, float volume) override;
  void stopAll() override;

  const std::vector<Call>& calls() const { return calls_; }
  int plays() const { return plays_; }
  int oneShots() const { return oneShots_; }
  const std::string& lastClip() const { return lastClip_; }
  void clear();

 private:
  std::vector<Call> calls_;
  int plays_ = 0, oneShots_ = 0;
  std::string lastClip_;
};

class AudioSource : public Component {
  MV_CLASS(AudioSource)
 public:
  AudioSource();

  std::string clip;  // asset path, e.g. "audio/narration/game_1/d0.wav"
  bool loop = false;
  bool playOnAwake = false;
  float volume = 1;
  bool mute = false;

  // Makes an already decoded clip the source's own (a narration read from the data folder, which
  // is no asset): `clip` then reads the clip's name, and play() plays it until `clip` is set to
  // another path. What was playing goes on until the next play().
  void setClip(std::shared_ptr<AudioClip> decoded);
  const std::shared_ptr<AudioClip>& givenClip() const { return given_; }

  // Plays `clip` from its start (again, if it was playing or paused).
  void play();
  // Plays a clip once beside the source's own clip; it counts as playing while it lasts.
  void playOneShot(const std::string& path);
  void stop();
  void pause();
  void unPause();
  // From play() until the clip's duration has passed on the game clock (looping: until stop),
  // paused time not counted; false while paused.
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Duration of `clip` in seconds (0 when it cannot be decoded).
  double clipLength();
  // Seconds into the source's own clip (within the loop when looping); 0 when it is not playing.
  double playTime() const;
  uint64_t sourceId() const { return id_; }

  void onEnable() override;
  void onDisable() override;
  void engineAdvance(float dt) override;

 private:
  struct Shot {
    std::shared_ptr<AudioClip> clip;
    double start;
  };
  std::shared_ptr<AudioClip> resolve(const std::string& path);
  double now() const;
  // Game time that counts towards the sounds' progress (paused time left out).
  double elapsedSince(double start) const;
  float sentVolume() const { return mute ? 0.0f : volume; }

  uint64_t id_;
  bool playing_ = false;
  bool paused_ = false;
  bool awokePlayed_ = false;
  double start_ = 0;        // game time the source's clip started, shifted by pauses
  double pausedAt_ = 0;
  std::shared_ptr<AudioClip> current_;
  std::shared_ptr<AudioClip> given_;  // set by setClip, used while `clip` still names it
  std::vector<Shot> shots_;
  std::vector<std::string> reported_;  // clip paths whose failure was logged
  float lastSentVolume_ = 1;
};

}  // namespace mv
