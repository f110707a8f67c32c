// Audio sources on the engine clock. Whether a source is playing follows the game time and the
// clip's real duration, so it reads the same headless and in the window; the sound itself goes to
// an AudioOut backend (the window's mixer, or a recorder in tests), which may also be absent.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"

namespace mv {

struct AudioClip;
class World;

// What a source's sound is to the mix. A voice (narration, the speaker's dialog) lowers the
// music while it sounds; the mutes silence the music, or everything.
enum class AudioRole { Effect, Voice, Music };

// The gains both backends put on top of the sources' own volumes: the music ducked under a voice
// and the two mutes. The duck moves at a fixed rate, so the music fades down in kRampSeconds
// once a voice starts and back up as long after the last one ends, never in one jump.
class MixLevels {
 public:
  static constexpr float kDuckedGain = 0.3f;
  static constexpr double kRampSeconds = 0.2;

  // Moves the duck one step of `dt` seconds towards where it belongs; true when it moved.
  bool advance(double dt, bool voiceSounding);
  void setMutes(bool music, bool all) {
    muteMusic_ = music;
    muteAll_ = all;
  }
  bool musicMuted() const { return muteMusic_; }
  bool allMuted() const { return muteAll_; }
  float duck() const { return duck_; }
  // What multiplies a source's volume of that role.
  float gain(AudioRole role) const;

 private:
  float duck_ = 1;
  bool muteMusic_ = false;
  bool muteAll_ = false;
};

// What a backend does with the sources' sounds. Each source has its own id.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // What the sounds the source starts from now on are to the mix (every source starts with
  // effects); told before each sound starts, so a voice ducks the music from its first sample
  // and a source's effect beside its narration does not end the duck.
  virtual void setRole(uint64_t sourceId, AudioRole role) = 0;
  // Once a frame, when its time is set, before any sound of the frame starts: the sounds move
  // on by `dt` and the duck follows the voices.
  virtual void advance(double dt) = 0;
  // The preferences' mutes; they act at once, on what is playing too.
  void setMutes(bool music, bool all) {
    levels_.setMutes(music, all);
    levelsChanged();
  }
  const MixLevels& levels() const { return levels_; }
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

 protected:
  // The levels changed: every sound playing takes its new gain.
  virtual void levelsChanged() = 0;
  MixLevels levels_;
};

// Records what it was asked to do (tests, headless runs), and mixes like the window does on a
// clock of its own (the frame times it is advanced by): whether a voice sounds follows the
// clips' durations, so the music's effective volume can be read frame by frame.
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
  void setRole(uint64_t sourceId, AudioRole role) override;
  void advance(double dt) override;

  // The volume the source is heard at: its volume times the gain of its first sound's role; 0
  // when it has nothing sounding (a paused sound keeps its volume).
  float effectiveVolume(uint64_t sourceId) const;
  // The effective volume of the music (the first source in the music role that is sounding);
  // -1 when no music sounds.
  float musicVolume() const;
  bool voiceSounding() const;

  const std::vector<Call>& calls() const { return calls_; }
  int plays() const { return plays_; }
  int oneShots() const { return oneShots_; }
  const std::string& lastClip() const { return lastClip_; }
  void clear();

 protected:
  void levelsChanged() override {}

 private:
  // A sound of a source, with the seconds it still has to go (looping: forever).
  struct Sound {
    AudioRole role = AudioRole::Effect;
    double left = 0;
  };
  struct Mixing {
    AudioRole next = AudioRole::Effect;
    float volume = 1;
    std::optional<Sound> own;  // the source's own clip
    std::vector<Sound> shots;
    bool paused = false;
    const Sound* first() const { return own ? &*own : shots.empty() ? nullptr : &shots.front(); }
  };
  float heard(const Mixing& m, const Sound& s) const;
  std::vector<Call> calls_;
  int plays_ = 0, oneShots_ = 0;
  std::string lastClip_;
  std::map<uint64_t, Mixing> mixing_;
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
  // The object tagged "music" plays music; narration clips and anything the speaker says are
  // the voice; the rest are effects.
  AudioRole roleOf(const std::string& path) const;
  void tellRole(AudioOut& out, const std::string& path);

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

// The preferences "mute_music" and "mute_all" (1 = muted) given to the world's backend; the app
// calls it on every start and the settings panel's toggles on every change.
void applySoundPrefs(World& world);
inline constexpr const char* kMuteMusicPref = "mute_music";
inline constexpr const char* kMuteAllPref = "mute_all";

}  // namespace mv
