// Components that record when their timed calls fire and their routines resume, and the fixtures
// around them, shared by the scheduler's own tests and the world's frame-order tests. The probes
// are registered in scheduler_probes.cpp: a class name is registered once only.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace mv::test {

class TimedProbe : public Component {
  MV_CLASS(TimedProbe)
 public:
  std::vector<int64_t> ticks;  // frames in which "tick" ran
  std::vector<int64_t> tocks;
  std::vector<std::string>* order = nullptr;  // shared record of runs, when set
  std::function<void(TimedProbe&)> onTick;    // behaviour inside the run of "tick"

  // Scheduling from inside update, at a chosen frame.
  int64_t scheduleAtFrame = -1;
  std::string scheduleOp;
  double scheduleDelay = 0;

  void update() override {
    if (world().frame() == scheduleAtFrame) invoke(scheduleOp, scheduleDelay);
  }
  void tick() {
    ticks.push_back(world().frame());
    if (order) order->push_back(gameObject().name() + ".tick");
    if (onTick) onTick(*this);
  }
  void tock() {
    tocks.push_back(world().frame());
    if (order) order->push_back(gameObject().name() + ".tock");
  }
  void boom() { throw std::runtime_error("kaput"); }
};

class RoutineProbe : public Component {
  MV_CLASS(RoutineProbe)
 public:
  // Shared record "<what>@<frame>", kept outside the component so it outlives it.
  std::shared_ptr<std::vector<std::string>> events = std::make_shared<std::vector<std::string>>();
  double seconds = 0;
  bool flag = false;
  int count = 0;

  void note(const std::string& what) { events->push_back(what + "@" + std::to_string(world().frame())); }
  void update() override { note("update"); }
  void lateUpdate() override { note("late"); }

  Routine waitSeconds() {
    note("begin");
    co_await WaitSeconds{seconds};
    note("after " + std::to_string(seconds));
    co_await WaitSeconds{0.5};
    note("after 0.5");
  }
  Routine nextFrames() {
    note("begin");
    co_await NextFrame{};
    note("next");
    co_await NextFrame{};
    note("next");
  }
  Routine endOfFrames() {
    note("begin");
    co_await EndOfFrame{};
    note("end");
    co_await EndOfFrame{};
    note("end");
    co_await NextFrame{};
    note("next");
  }
  Routine waitForFlag() {
    note("begin");
    co_await WaitUntil{[this] { return flag; }};
    note("flag");
  }
  Routine threeFrames() {
    for (int i = 0; i < 3; ++i) co_await NextFrame{};
    note("child done");
  }
  Routine awaitChild() {
    RoutineHandle child = startRoutine(threeFrames());
    note("parent waits");
    co_await child;
    note("parent resumed");
  }
  // Loops whose waits are over at once: still one resumption per frame.
  Routine busyZeroSeconds() {
    for (;;) {
      ++count;
      co_await WaitSeconds{0};
    }
  }
  Routine busyPredicate() {
    for (;;) {
      ++count;
      co_await WaitUntil{[] { return true; }};
    }
  }
  Routine counter() {
    // A local with heap memory, so a routine that is never destroyed shows as a leak.
    auto label = std::make_unique<std::string>("counting");
    for (;;) {
      note(*label);
      co_await NextFrame{};
    }
  }
  Routine destroysItself() {
    note("begin");
    co_await NextFrame{};
    world().destroy(&gameObject());
    note("after destroy");  // the rest of this run still executes
    co_await NextFrame{};
    note("never");
  }
  Routine destroysItselfAtOnce() {
    note("begin");
    world().destroy(&gameObject());
    co_await NextFrame{};
    note("never");
  }
  Routine deactivatesItself() {
    note("begin");
    co_await NextFrame{};
    gameObject().setActive(false);
    note("after deactivate");
    co_await NextFrame{};
    note("never");
  }
  Routine throwsLater() {
    note("begin");
    co_await NextFrame{};
    throw std::runtime_error("routine broke");
  }
  Routine throwsAtOnce() {
    throw std::logic_error("broke at once");
    co_return;
  }
  Routine startedByName() {
    note("by name");
    co_await NextFrame{};
    note("by name next");
  }
};

// A world with a probe whose timed calls a test schedules.
class TimedCalls : public ::testing::Test {
 protected:
  World world;
  GameObject* obj = world.createObject("probe");
  TimedProbe* probe = obj->addComponent<TimedProbe>();

  void runFrames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  void runUntilFrame(int64_t f) {
    while (world.frame() < f) world.runFrame();
  }
};

// A world with a probe whose routines a test starts.
class Routines : public ::testing::Test {
 protected:
  World world;
  GameObject* obj = world.createObject("runner");
  RoutineProbe* probe = obj->addComponent<RoutineProbe>();
  std::shared_ptr<std::vector<std::string>> events = probe->events;
  using Events = std::vector<std::string>;

  void runFrames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  void runUntilFrame(int64_t f) {
    while (world.frame() < f) world.runFrame();
  }
  // The events other than update and late update.
  Events marks() const {
    Events out;
    for (auto& e : *events)
      if (e.rfind("update@", 0) != 0 && e.rfind("late@", 0) != 0) out.push_back(e);
    return out;
  }
};

}  // namespace mv::test
