/*
 * Runs one video player that draws either into a frame on the page or in front of the main camera.
 * A network probe sets hasNet, and playVideo() refuses to start until it is true. The button on
 * the video has its action list rewritten at each switch, so the same button leads into full
 * screen and out again. The switches are routines that pair an animator state with a timed change
 * of the player's render mode, while starting and stopping a video also stops and restarts the
 * page's music.
 */
#include "content/video_lessons.h"

#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/media.h"
#include "platform/prefs.h"
#include "platform/reachability.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(videoController, c) {
  c.field("videoRawImage", &videoController::videoRawImage)
      .field("alarmTxt", &videoController::alarmTxt)
      .field("videoplayer", &videoController::videoplayer)
      .field("texture", &videoController::texture)
      .field("urls", &videoController::urls)
      .field("Btnonvideo", &videoController::Btnonvideo)
      .field("Btnonsidevideo", &videoController::Btnonsidevideo)
      .field("video", &videoController::video)
      .field("background", &videoController::background)
      .field("hasNet", &videoController::hasNet)
      .op("playVideo", &videoController::playVideo)
      .op("StopVideo", &videoController::StopVideo)
      .op("fullScreenVideo", &videoController::fullScreenVideo)
      .op("exitFullScreen", &videoController::exitFullScreen);
}

namespace {

// The frame moves for this long before the picture changes where it is drawn.
constexpr double kFrameMoveSeconds = 1.0;

void setActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}

}  // namespace

void videoController::start() {
  // Replaces the value from the scene data whenever the button is set. If its object has no
  // Animator the reference is empty, and playState() then does nothing.
  if (Button* b = Btnonvideo.get()) video = Ref<Animator>(b->gameObject().getComponent<Animator>());
}

void videoController::onEnable() {
  startProbe();
  setActive(videoRawImage, false);
  // Added on every enabling, as the page always did: a page shown twice holds them twice.
  if (Button* b = Btnonsidevideo.get()) addAction(*b, "StopVideo");
  if (Button* b = Btnonvideo.get()) addAction(*b, "fullScreenVideo");
}

// The action finds its method by class name and operation name, so op must be one of the names
// registered with .op above. Renaming one there means changing the strings passed here too.
void videoController::addAction(Button& button, const char* op) {
  UiAction a;
  a.target = Ref<GameObject>(&gameObject());
  a.className = kClassName;
  a.op = op;
  button.onClick.push_back(std::move(a));
}

void videoController::startProbe() { startRoutine(probe()); }

// While the request runs, hasNet keeps its previous value; the answer then overwrites it either
// way.
Routine videoController::probe() {
  WebRequestPtr request = startReachabilityProbe(world());
  co_await request;
  hasNet = probeAnswered(*request);
}

void videoController::playState(const char* state) {
  if (Animator* a = video.get()) a->play(state);
}

void videoController::drawIntoFrame() {
  if (VideoPlayer* p = videoplayer.get()) {
    p->renderMode = "texture";
    p->targetTexture = texture;
  }
}

void videoController::playVideo(int32_t w) {
  if (!hasNet) {
    world().bridge().toast(kVideosNeedInternet);
    startProbe();
    setActive(alarmTxt, true);
    return;
  }
  playState("video");
  VideoPlayer* p = videoplayer.get();
  if (p) {
    // A button wired to a video the page does not have stops here, with the frame as it was.
    if (w < 0 || static_cast<size_t>(w) >= urls.size()) {
      logLine("error: video page has no video " + std::to_string(w));
      return;
    }
    // Address and target are set before Play() below, so the player starts with the right video
    // and draws into the frame even if it last drew to the camera.
    p->url = urls[static_cast<size_t>(w)];
    drawIntoFrame();
  }
  setActive(videoRawImage, true);
  if (p) p->Play();
  if (AudioSource* bg = background.get()) bg->stop();
  setActive(alarmTxt, false);
  // Reached only after the network and index checks, so a refused press does not count.
  prefs().setInt("seen_video", prefs().getInt("seen_video") + 1);
}

void videoController::StopVideo() {
  setActive(videoRawImage, false);
  if (VideoPlayer* p = videoplayer.get()) p->Stop();
  playState("video");
  if (AudioSource* bg = background.get()) bg->play();
}

void videoController::fullScreenVideo() { startRoutine(toFullScreen()); }
void videoController::exitFullScreen() { startRoutine(toFramed()); }

Routine videoController::toFullScreen() {
  playState("videofull");
  if (Button* b = Btnonvideo.get()) {
    // Removes every action on the button, including repeats from earlier enablings, so that only
    // the one added next remains.
    b->onClick.clear();
    addAction(*b, "exitFullScreen");
  }
  co_await WaitSeconds{kFrameMoveSeconds};
  // The player and camera are looked up after the wait, since either may have gone during that
  // second.
  if (VideoPlayer* p = videoplayer.get()) {
    p->renderMode = "cameraNearPlane";
    GameObject* cam = world().find("Main Camera");
    p->targetCamera = Ref<Camera>(cam ? cam->getComponent<Camera>() : nullptr);
  }
}

// Works in the reverse order of toFullScreen(): the picture returns to the texture first, so it is
// already in the frame while the frame moves back. The resting state "video" follows once the move
// has had its second.
Routine videoController::toFramed() {
  drawIntoFrame();
  playState("exitfull");
  if (Button* b = Btnonvideo.get()) {
    b->onClick.clear();
    addAction(*b, "fullScreenVideo");
  }
  co_await WaitSeconds{kFrameMoveSeconds};
  playState("video");
}

}  // namespace mv
