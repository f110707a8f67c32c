// The video page: short video lessons played from web (or file) addresses into a frame on the
// page, switched to full screen and back by the button lying on the video, stopped by the one
// beside it. Videos need the internet: the page probes for it when it is shown and after every
// press that found no connection, and tells the parent with a short system message and a notice.
// Every start counts in "seen_video".
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"

namespace mv {

class Animator;
class AudioSource;
class Button;
class VideoPlayer;

inline constexpr const char* kVideosNeedInternet = "برای دیدن ویدیو ها اینترنت نیاز دارید";

class videoController : public Component {
  MV_CLASS(videoController)
 public:
  Ref<GameObject> videoRawImage;  // the frame that shows the video on the page
  Ref<GameObject> alarmTxt;       // the notice that the internet is needed
  Ref<VideoPlayer> videoplayer;
  std::string texture;            // the render texture the player draws into for the frame
  std::vector<std::string> urls;  // address of each video, by index
  Ref<Button> Btnonvideo;         // lies on the video: full screen and back
  Ref<Button> Btnonsidevideo;     // beside it: stop
  Ref<Animator> video;            // on Btnonvideo's object; its states move the frame
  Ref<AudioSource> background;    // the page's music
  bool hasNet = false;            // the last probe's answer; false until one succeeded

  void start() override;
  void onEnable() override;

  void playVideo(int32_t w);
  void StopVideo();
  // Entered by the button on the video, or called by name.
  void fullScreenVideo();
  void exitFullScreen();

 private:
  Routine probe();
  Routine toFullScreen();
  Routine toFramed();
  void startProbe();
  // Button actions that call an operation of this component.
  void addAction(Button& button, const char* op);
  void playState(const char* state);
  void drawIntoFrame();
};

}  // namespace mv
