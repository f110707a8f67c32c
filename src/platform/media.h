// Skeletal animation chosen by name and the video player. Headless, the video player records
// what the game asked of it (the address played); the window backend draws them.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/component.h"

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
