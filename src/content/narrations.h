// Narrations that are not installed with the app: a narration button opens the player box; the
// first press for a narration downloads its MP3 into the data folder, every later press plays it
// from there, with or without a network. While it plays, the tiger cub beside the box dances
// ("win") and the scene's background music is stopped.
//
// Narration N is cached as <data>/audio_<N>.mp3 (the index alone names it). A reply is kept only
// when it decodes as MPEG audio: it goes through a temporary file that takes the final name only
// then, so a portal's login page or a cut-off reply never becomes a narration. A cached file that
// no longer decodes is deleted, so that the next press fetches it again.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class AudioSource;
class SkeletonAnimation;
struct AudioClip;

// The cache file of narration n: "audio_" + n + ".mp3".
std::string narrationFileName(int32_t n);

// The clip of an MPEG audio file; null, with the reason in *why, when it is no MPEG audio.
std::shared_ptr<AudioClip> decodeNarration(const std::filesystem::path& file, std::string* why);

// Writes a downloaded narration to `file` through a synced temporary file that takes the final
// name only when it decodes as MPEG audio; otherwise nothing is left and *why says why.
bool storeNarration(const std::filesystem::path& file, std::span<const uint8_t> bytes, std::string* why);

class AudioController : public Component {
  MV_CLASS(AudioController)
 public:
  Ref<AudioSource> audioSource;          // the one on this object, taken when it starts
  std::shared_ptr<AudioClip> myClip;     // the narration last loaded
  std::vector<std::string> music;        // address of each narration, by index
  // The scene's background music. Left unset (or gone: a scene's own copy of the music object
  // gives way to the one that lives on), it is the music object's, the object tagged "music".
  Ref<AudioSource> backSound;
  Ref<GameObject> uiBox;
  Ref<GameObject> alarm;
  Ref<GameObject> loading;
  Ref<GameObject> btns;
  Ref<SkeletonAnimation> babr;
  std::string fileName;
  std::string filePath;

  void ClickForPlay(int32_t m_id);
  void pauseAudio();
  void playAudio();
  void stopAudio();
  void stopAudioExit();

  void start() override;

 private:
  Routine fetch(int32_t n);
  void play(const std::filesystem::path& file);
  void failed(const std::string& line);
  void setBabr(const char* animation);
  AudioSource* background();
};

}  // namespace mv
