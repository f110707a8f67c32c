// Skeletal animation chosen by name and the video player. Headless, they record what the game
// asked of them (the current animation, the address played); the window backend draws them.
#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

namespace mv {

class Camera;

class SkeletonAnimation : public Component {
  MV_CLASS(SkeletonAnimation)
 public:
  std::string AnimationName;  // the animation playing now
  bool loop = true;
  float timeScale = 1;
  std::string skeleton;       // content: which figure is drawn

  void setAnimation(const std::string& name, bool looped);
  void SetAnimation(std::string name) { setAnimation(name, loop); }
};

class VideoPlayer : public Component {
  MV_CLASS(VideoPlayer)
 public:
  std::string url;
  bool playOnAwake = false;
  bool isLooping = false;
  // Where the picture goes: "texture" (into a frame on the page) or "cameraNearPlane".
  std::string renderMode = "texture";
  Ref<Camera> targetCamera;

  void Play();
  void Stop();
  void Pause();
  bool isPlaying() const { return playing_; }
  const std::vector<std::string>& played() const { return played_; }
  void onEnable() override;
  void onDisable() override;

 private:
  bool playing_ = false;
  std::vector<std::string> played_;
};

}  // namespace mv
