// Skeletal animation chosen by name, the video player and the picture it draws into. Headless,
// the video player records what the game asked of it; the window backend draws them.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/component.h"
#include "platform/ui.h"

namespace mv {

class Camera;

// A figure made of parts (child objects with pictures) whose named animations are clips of the
// "clips" table named "<skeleton>/<animation>" (docs/animation.md), played over the parts by the
// animator machinery, the same headless and in the window. A skeleton with no clips at all (no
// figure yet) only records the names it is given.
class SkeletonAnimation : public Animator {
  MV_CLASS(SkeletonAnimation)
 public:
  std::string AnimationName;  // the animation playing now
  bool loop = true;
  float timeScale = 1;
  std::string skeleton;       // content: which figure is drawn

  // Plays the named animation from its start. A name the skeleton has no clip for keeps the
  // current animation (logged once per name).
  void setAnimation(const std::string& name, bool looped);
  void SetAnimation(std::string name) { setAnimation(name, loop); }

  void onEnable() override;
  void engineAdvance(float dt) override;

 private:
  std::string clipName(const std::string& animation) const { return skeleton + "/" + animation; }
  bool hasClips() const;
  // Starts AnimationName when it differs from what plays (a scene or a check wrote the field);
  // `loop` written alone applies from the next start.
  void follow();

  std::string playing_;  // the animation whose clip plays
  std::set<std::string> unknown_;  // names already reported
};

// Plays a video from a file or web address. The component holds what the game asked for (the
// address, playing or not, where the picture goes); headless that is all there is, and the
// window backend decodes and draws whatever it holds (platform/sdl/video_screen.h).
class VideoPlayer : public Component {
  MV_CLASS(VideoPlayer)
 public:
  std::string url;
  bool playOnAwake = false;
  bool isLooping = false;
  // Where the picture goes: "texture" (into the render texture `targetTexture`, which the
  // RawImages naming it show) or "cameraNearPlane" (over the whole view of `targetCamera`).
  std::string renderMode = "texture";
  std::string targetTexture;
  Ref<Camera> targetCamera;

  void Play();
  void Stop();
  void Pause();
  bool isPlaying() const { return playing_; }
  // Every address Play started, in order.
  const std::vector<std::string>& played() const { return played_; }
  // Counts the starts, so a player started again on the same address is seen as a new start.
  uint64_t playCount() const { return played_.size(); }
  bool drawsOnCamera() const { return renderMode == "cameraNearPlane"; }
  void onEnable() override;
  void onDisable() override;

 private:
  bool playing_ = false;
  std::vector<std::string> played_;
};

// A UI graphic that shows a render texture by name (a video's frame); black while nothing has
// been drawn into it.
class RawImage : public Graphic {
  MV_CLASS(RawImage)
 public:
  RawImage() { color = {0, 0, 0, 1}; }
  std::string texture;
};

}  // namespace mv
