/*
 * Plays numbered narrations through one audio source, using the data folder as a cache. A press
 * puts the box into its loading look and starts a routine that downloads and stores the file if it
 * is missing, then hands the path to play(), which decodes it and starts the sound. An error on
 * the way ends in failed(), which swaps the loading sign for the alarm. The background music is
 * looked up on demand and shares the stage: a press or a resume stops it, and stopAudioExit()
 * starts it again.
 */
#include "content/narrations.h"

#include "platform/audio.h"
#include "platform/audio_clip.h"
#include "platform/files.h"
#include "platform/media.h"
#include "platform/web.h"
#include "platform/world.h"

namespace mv {

namespace fs = std::filesystem;

MV_REGISTER(AudioController, c) {
  c.field("audioSource", &AudioController::audioSource)
      .field("music", &AudioController::music)
      .field("backSound", &AudioController::backSound)
      .field("uiBox", &AudioController::uiBox)
      .field("alarm", &AudioController::alarm)
      .field("loading", &AudioController::loading)
      .field("btns", &AudioController::btns)
      .field("babr", &AudioController::babr)
      .field("fileName", &AudioController::fileName)
      .field("filePath", &AudioController::filePath)
      .op("ClickForPlay", &AudioController::ClickForPlay)
      .op("pauseAudio", &AudioController::pauseAudio)
      .op("playAudio", &AudioController::playAudio)
      .op("stopAudio", &AudioController::stopAudio)
      .op("stopAudioExit", &AudioController::stopAudioExit);
}

namespace {

void setActive(const Ref<GameObject>& object, bool on) {
  if (auto* o = object.get()) o->setActive(on);
}

}  // namespace

std::string narrationFileName(int32_t n) { return "audio_" + std::to_string(n) + ".mp3"; }

// Writes *why only on failure, so the caller must pass a valid pointer. The frame test allows a
// shortfall of two percent: with 1000 stated frames the limit is 1000 * 49 / 50 = 980, so 979
// frames are refused and 980 pass. A stated count of 0 skips the test.
std::shared_ptr<AudioClip> decodeNarration(const fs::path& file, std::string* why) {
  std::string err;
  auto clip = decodeClipFile(file, &err);
  if (!clip) {
    *why = "not audio: " + err;
    return nullptr;
  }
  // Decoding alone is not enough, since a file in another audio format can get this far under an
  // .mp3 name.
  if (clip->container != "mpeg") {
    *why = "holds " + clip->container + " audio, not MPEG";
    return nullptr;
  }
  // An MP3 whose header promises more than its frames hold was cut short. Headers without a
  // frame count give an estimate from the file size, which a cut file shrinks along with it, so
  // only a clear shortfall counts.
  if (clip->statedFrames > 0 && clip->frames < clip->statedFrames * 49 / 50) {
    *why = "cut short: " + std::to_string(clip->frames) + " of the " + std::to_string(clip->statedFrames) +
           " frames its header states";
    return nullptr;
  }
  return clip;
}

// The check runs on the temporary file, before the final name exists. Its decoded clip is dropped;
// play() decodes the stored file anew.
bool storeNarration(const fs::path& file, std::span<const uint8_t> bytes, std::string* why) {
  auto decodes = [](const fs::path& temp, std::string* reason) { return decodeNarration(temp, reason) != nullptr; };
  return writeFileAtomic(file, bytes, why, decodes);
}

// ---- AudioController ------------------------------------------------------------------------

void AudioController::start() {
  audioSource = getComponent<AudioSource>();
  setActive(uiBox, false);
  // The page opens with its music; the music object that lives on may already be playing it.
  if (auto* back = background(); back && !back->isPlaying()) back->play();
}

// Looks the music up again whenever backSound is empty and keeps what it finds. The result is null
// when no object carries the tag or that object has no AudioSource, so callers test it.
AudioSource* AudioController::background() {
  if (!backSound)
    if (GameObject* m = world().findWithTag("music")) backSound = m->getComponent<AudioSource>();
  return backSound.get();
}

void AudioController::setBabr(const char* animation) {
  if (auto* b = babr.get()) b->SetAnimation(animation);
}

void AudioController::ClickForPlay(int32_t m_id) {
  if (auto* back = background()) back->stop();
  setActive(uiBox, true);
  setActive(loading, true);
  setActive(btns, false);
  startRoutine(fetch(m_id));
}

// Leaves the buttons hidden and the music stopped, as ClickForPlay() set them.
void AudioController::failed(const std::string& line) {
  logLine(line);
  setActive(loading, false);
  setActive(alarm, true);
}

Routine AudioController::fetch(int32_t n) {
  fileName = narrationFileName(n);
  const fs::path file = world().dataDir() / fileName;
  filePath = file.string();
  // The cache is asked before the index is checked, so a stored narration plays even without an
  // entry in music. With three addresses, n = 3 is refused only if audio_3.mp3 is not there.
  if (!fileExists(file)) {
    if (n < 0 || static_cast<size_t>(n) >= music.size()) {
      failed("error: AudioController has no narration " + std::to_string(n));
      co_return;
    }
    // A copy held by the routine, so the messages after the wait do not depend on music staying
    // unchanged.
    const std::string address = music[n];
    auto request = world().web().get(address);
    co_await request;
    if (!request->error.empty()) {
      failed("error: " + address + ": " + request->error);
      co_return;
    }
    std::string why;
    if (!storeNarration(file, request->bytes, &why)) {
      failed("error: narration " + std::to_string(n) + " from " + address + " not stored: " + why);
      co_return;
    }
    logLine("Audio file saved to: " + file.string());
  }
  play(file);
}

void AudioController::play(const fs::path& file) {
  std::string why;
  auto clip = decodeNarration(file, &why);
  if (!clip) {
    // Left in place it would fail on every press; gone, the next press fetches it again.
    failed("error: " + file.string() + ": " + why);
    if (deleteFile(file)) logLine("deleted the narration " + file.string() + ", which cannot be played");
    return;
  }
  myClip = clip;
  if (auto* source = audioSource.get()) {
    source->setClip(myClip);
    source->play();
  }
  logLine("Audio is playing.");
  // Also clears an alarm left by an earlier failed press.
  setActive(alarm, false);
  setActive(loading, false);
  setBabr("win");
  setActive(btns, true);
}

void AudioController::pauseAudio() {
  if (auto* source = audioSource.get()) source->pause();
  setBabr("idle");
}

// Stops the music again because stopAudioExit() may have restarted it since the narration was
// loaded.
void AudioController::playAudio() {
  if (auto* back = background()) back->stop();
  if (auto* source = audioSource.get()) source->play();
  setBabr("win");
}

// The background music stays silent here; only stopAudioExit() brings it back.
void AudioController::stopAudio() {
  if (auto* source = audioSource.get()) source->stop();
  setBabr("idle");
}

void AudioController::stopAudioExit() {
  if (auto* source = audioSource.get()) source->stop();
  if (auto* back = background()) back->play();
  setBabr("idle");
}

}  // namespace mv
