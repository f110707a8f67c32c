// Animator: plays keyframed clips that content defines, in states switched by boolean flags or by
// starting a named state, and fires animation events (operations by name at clip times).
// The JSON formats of the "animators" and "clips" tables are in docs/animation.md.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace mv {

namespace anim {
struct Controller;
struct Clip;
struct Curve;
}  // namespace anim

// Colour, alpha and sprite curves paint the first component of their target object that a
// painter knows. Painters for the sprite renderer and the UI graphics (image, text) are built
// in; modules with other pictures add theirs once, from a static initialiser or their
// registration, with addAnimatorPainter. Painters added later are tried after the earlier ones.
struct AnimatorPainter {
  Component* (*find)(GameObject& o) = nullptr;
  Color (*color)(Component& c) = nullptr;
  void (*setColor)(Component& c, Color v) = nullptr;
  void (*setSprite)(Component& c, const std::string& sprite) = nullptr;
};
void addAnimatorPainter(const AnimatorPainter& p);

class Animator : public Component {
  MV_CLASS(Animator)
 public:
  Animator();
  ~Animator() override;

  // Name of an entry of the "animators" table.
  std::string controller;

  // Flags start false. A flag the controller does not name is kept too (and logged once), so
  // that code and checks read back what was set.
  void setBool(const std::string& flag, bool v);
  bool getBool(const std::string& flag) const;
  bool hasFlag(const std::string& flag) const;  // named by the controller

  // Starts the state from its start; its first advance (this frame's when called before the
  // engine advance step) runs from time 0, so events at time 0 fire. An unknown state is
  // logged and changes nothing. On a disabled animator the state starts when it is enabled.
  void play(const std::string& state);
  // The state playing now (empty before the controller is known).
  const std::string& currentState() const;
  // The state most recently given to play(), even when a transition has moved on since; before
  // any play() the current state.
  const std::string& lastStartedState() const;
  // Clip seconds since the current state started (speed applied, loops not wrapped).
  float stateTime() const { return static_cast<float>(time_); }

  void onEnable() override;
  void engineAdvance(float dt) override;

 protected:
  // Plays the clip of that name from the "clips" table as this animator's only state, named
  // `state`, looped or not whatever the clip says, in place of a controller (a skeleton's named
  // animations are such clips). False, and nothing changes, when the table has no such clip.
  bool playClip(const std::string& clip, const std::string& state, bool loop);

 private:
  struct Target {
    Ref<GameObject> object;
    Ref<Component> paint;
    int painter = -1;
  };
  struct Fired {
    int64_t loop;  // which repeat of a looped clip
    int index;     // into the clip's events
  };

  bool resolve() const;  // parses the controller when its name changed; false without one
  void adoptController(std::shared_ptr<const anim::Controller> c) const;
  void syncController();  // a newly resolved controller starts over
  void begin();           // enters the pending or default state when nothing plays
  void enter(int state);
  void apply(int state, double clipTime);
  void fire(const anim::Clip& clip, double prev, double now, bool fresh);
  void sendEvent(const std::string& op, const std::vector<std::string>& args, const std::string& clip);
  GameObject* targetObject(const anim::Curve& c, Target& t);

  // The controller the name resolves to. Mutable: a const query may be the first to need it.
  mutable std::shared_ptr<const anim::Controller> ctl_;
  mutable std::string resolvedName_;
  mutable bool resolvedOnce_ = false;
  mutable std::vector<char> flagValues_;            // by the controller's flag index
  mutable std::map<std::string, bool> looseFlags_;  // flags the controller does not name
  mutable std::set<std::string> warned_;  // content faults already logged (each once)

  std::shared_ptr<const anim::Controller> playing_;  // the controller state_ indexes
  int state_ = -1;
  double time_ = 0;
  bool fresh_ = false;      // started, not advanced yet
  uint64_t starts_ = 0;     // counts state starts, so events can tell the state changed under them
  std::string pendingPlay_;  // asked for before the controller was known
  std::string lastPlayed_;
  std::vector<std::vector<Target>> targets_;  // per state, per curve
  std::vector<Fired> firing_;
};

}  // namespace mv
