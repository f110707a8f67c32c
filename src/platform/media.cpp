/*
 * Keeps the animation being played in step with a name that other code may write, and notes which
 * videos were asked for. SkeletonAnimation compares AnimationName with its own playing_ on enable
 * and before each advance, and setAnimation leaves the two equal on every path. VideoPlayer only
 * moves a flag, logs, and lists the started addresses.
 */
#include "platform/media.h"

#include <algorithm>

#include "platform/assets.h"
#include "platform/camera.h"
#include "platform/world.h"

namespace mv {

MV_REGISTER(SkeletonAnimation, c) {
  c.field("AnimationName", &SkeletonAnimation::AnimationName)
      .field("loop", &SkeletonAnimation::loop)
      .field("timeScale", &SkeletonAnimation::timeScale)
      .field("skeleton", &SkeletonAnimation::skeleton)
      .op("SetAnimation", &SkeletonAnimation::SetAnimation);
}

MV_REGISTER(VideoPlayer, c) {
  c.field("url", &VideoPlayer::url)
      .field("playOnAwake", &VideoPlayer::playOnAwake)
      .field("isLooping", &VideoPlayer::isLooping)
      .field("renderMode", &VideoPlayer::renderMode)
      .field("targetTexture", &VideoPlayer::targetTexture)
      .field("targetCamera", &VideoPlayer::targetCamera)
      .op("Play", &VideoPlayer::Play)
      .op("Stop", &VideoPlayer::Stop)
      .op("Pause", &VideoPlayer::Pause);
}

MV_REGISTER(RawImage, c) {
  Graphic::describeBase(c);
  c.field("texture", &RawImage::texture);
}

bool SkeletonAnimation::hasClips() const {
  return !skeleton.empty() && world().assets().hasAnimationPrefix("clips", skeleton + "/");
}

void SkeletonAnimation::setAnimation(const std::string& name, bool looped) {
  if (!hasClips()) {
    AnimationName = playing_ = name;
    loop = looped;
    return;
  }
  if (!playClip(clipName(name), name, looped)) {
    if (unknown_.insert(name).second)
      logLine("warning: skeleton \"" + skeleton + "\" on \"" + gameObject().name() + "\" has no animation \"" + name +
              "\" (no clip \"" + clipName(name) + "\"); \"" + playing_ + "\" goes on");
    // Putting the old name back stops follow() from trying the unknown one on each advance. When
    // follow() calls, name is AnimationName itself, so it must not be read after this line.
    AnimationName = playing_;
    return;
  }
  AnimationName = playing_ = name;
  loop = looped;
}

void SkeletonAnimation::follow() {
  // An emptied name does not stop the animation.
  if (AnimationName == playing_ || AnimationName.empty()) return;
  setAnimation(AnimationName, loop);
}

void SkeletonAnimation::onEnable() {
  follow();
  Animator::onEnable();
}

void SkeletonAnimation::engineAdvance(float dt) {
  follow();
  // A negative timeScale holds the figure still instead of running it backwards.
  Animator::engineAdvance(dt * std::max(0.0f, timeScale));
}

void VideoPlayer::Play() {
  if (url.empty()) {
    logLine("video: no address to play");
    return;
  }
  playing_ = true;
  played_.push_back(url);
  logLine("video: playing " + url);
}

void VideoPlayer::Stop() {
  if (playing_) logLine("video: stopped " + url);
  playing_ = false;
}
void VideoPlayer::Pause() { playing_ = false; }

void VideoPlayer::onEnable() {
  // played_ is never cleared, so only a player that has not started yet starts by itself; enabling
  // it again does not resume it.
  if (playOnAwake && played_.empty()) Play();
}

void VideoPlayer::onDisable() { playing_ = false; }

}  // namespace mv
