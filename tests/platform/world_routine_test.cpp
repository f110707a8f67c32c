// Routines: the first run, each kind of wait and the frame it resumes in, one resumption per
// frame, and how a routine ends with its object (also when it destroys or deactivates that object
// itself) or with an exception.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/routine.h"
#include "platform/world.h"

namespace {

using namespace mv;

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

MV_REGISTER(RoutineProbe, c) { c.op("startedByName", &RoutineProbe::startedByName); }

class Routines : public ::testing::Test {
 protected:
  World world;
  GameObject* obj = world.createObject("runner");
  RoutineProbe* probe = obj->addComponent<RoutineProbe>();
  std::shared_ptr<std::vector<std::string>> events = probe->events;

  void runFrames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  void runUntilFrame(int64_t f) {
    while (world.frame() < f) world.runFrame();
  }
  // The events other than update and late update.
  std::vector<std::string> marks() const {
    std::vector<std::string> out;
    for (auto& e : *events)
      if (e.rfind("update@", 0) != 0 && e.rfind("late@", 0) != 0) out.push_back(e);
    return out;
  }
  using Events = std::vector<std::string>;
};

TEST_F(Routines, RunAtOnceToTheirFirstWait) {
  runUntilFrame(3);
  probe->startRoutine(probe->nextFrames());
  EXPECT_EQ(marks(), Events{"begin@3"});
  EXPECT_EQ(world.scheduler().runningRoutines(), 1u);
}

TEST_F(Routines, WaitSecondsResumesInTheFirstFrameWhoseTimeHasReachedIt) {
  struct Case {
    int64_t frame;
    double seconds;
    int64_t resumed;
  };
  for (Case c : {Case{0, 2.0, 120}, Case{10, 2.0, 130}, Case{10, 0.1, 16}, Case{1, 0.31, 20}, Case{5, 1.0 / 60, 6}}) {
    SCOPED_TRACE(::testing::Message() << "started after frame " << c.frame << ", " << c.seconds << " s");
    World w;
    auto* p = w.createObject("r")->addComponent<RoutineProbe>();
    while (w.frame() < c.frame) w.runFrame();
    p->seconds = c.seconds;
    p->startRoutine(p->waitSeconds());
    while (w.frame() < c.resumed + 40) w.runFrame();
    std::vector<std::string> got;
    for (auto& e : *p->events)
      if (e.rfind("after", 0) == 0) got.push_back(e);
    // The second wait counts from the frame it was made in.
    EXPECT_EQ(got, (std::vector<std::string>{"after " + std::to_string(c.seconds) + "@" + std::to_string(c.resumed),
                                             "after 0.5@" + std::to_string(c.resumed + 30)}));
  }
}

TEST_F(Routines, NextFrameResumesInTheFollowingFramesRoutineStep) {
  runUntilFrame(4);
  events->clear();
  probe->startRoutine(probe->nextFrames());
  runFrames(3);
  EXPECT_EQ(*events, (Events{"begin@4", "update@5", "next@5", "late@5", "update@6", "next@6", "late@6", "update@7",
                             "late@7"}));
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

// Starts a routine from inside its own update at a chosen frame.
class EndOfFrameStarter : public RoutineProbe {
  MV_CLASS(EndOfFrameStarter)
 public:
  void update() override {
    RoutineProbe::update();
    if (world().frame() == 2) startRoutine(endOfFrames());
  }
};
MV_REGISTER(EndOfFrameStarter, c) {}

TEST_F(Routines, EndOfFrameResumesInTheSameFrameAfterTheLateUpdates) {
  auto* starter = world.createObject("starter")->addComponent<EndOfFrameStarter>();
  auto ev = starter->events;
  runFrames(4);
  EXPECT_EQ(*ev, (Events{"update@1", "late@1", "update@2", "begin@2", "late@2", "end@2", "update@3", "late@3",
                         "end@3", "update@4", "next@4", "late@4"}));
}

TEST_F(Routines, WaitUntilResumesInTheFirstFrameInWhichThePredicateHolds) {
  probe->startRoutine(probe->waitForFlag());
  runFrames(10);
  EXPECT_EQ(marks(), Events{"begin@0"});
  probe->flag = true;
  runFrames(3);
  EXPECT_EQ(marks(), (Events{"begin@0", "flag@11"}));
}

TEST_F(Routines, AwaitingAnotherRoutinesHandleResumesOnceItHasEnded) {
  runUntilFrame(2);
  probe->startRoutine(probe->awaitChild());
  runFrames(10);
  // The child was started after the parent, so it ends after the parent's check in frame 5.
  EXPECT_EQ(marks(), (Events{"parent waits@2", "child done@5", "parent resumed@6"}));
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, AHandleReportsWhetherItsRoutineStillRuns) {
  RoutineHandle h = probe->startRoutine(probe->nextFrames());
  EXPECT_FALSE(h.done());
  runFrames(2);
  EXPECT_TRUE(h.done());
  RoutineHandle none;
  EXPECT_TRUE(none.done());
}

TEST_F(Routines, ResumeAtMostOncePerFrameWhenTheirWaitIsOverAtOnce) {
  auto* second = world.createObject("second")->addComponent<RoutineProbe>();
  probe->startRoutine(probe->busyZeroSeconds());
  second->startRoutine(second->busyPredicate());
  EXPECT_EQ(probe->count, 1);
  EXPECT_EQ(second->count, 1);
  runFrames(25);
  EXPECT_EQ(probe->count, 26);
  EXPECT_EQ(second->count, 26);
}

TEST_F(Routines, EndWhenTheirObjectIsDeactivatedAndStayEndedWhenItIsReactivated) {
  GameObject* parent = world.createObject("parent");
  obj->setParent(parent);
  probe->startRoutine(probe->counter());
  runFrames(2);
  parent->setActive(false);  // an ancestor
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
  runFrames(2);
  parent->setActive(true);
  runFrames(3);
  EXPECT_EQ(marks(), (Events{"counting@0", "counting@1", "counting@2"}));
}

TEST_F(Routines, EndWhenTheirObjectIsDestroyed) {
  GameObject* parent = world.createObject("parent");
  obj->setParent(parent);
  probe->startRoutine(probe->counter());
  runFrames(2);
  world.destroy(parent);
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
  runFrames(3);
  EXPECT_EQ(*events, (Events{"counting@0", "update@1", "counting@1", "late@1", "update@2", "counting@2", "late@2"}));
}

TEST_F(Routines, DisablingTheComponentAloneDoesNotStopThem) {
  probe->startRoutine(probe->counter());
  probe->setEnabled(false);
  runFrames(3);
  EXPECT_EQ(*events, (Events{"counting@0", "counting@1", "counting@2", "counting@3"}));
  probe->stopAllRoutines();
  runFrames(2);
  EXPECT_EQ(events->size(), 4u);
}

TEST_F(Routines, ARoutineThatDestroysItsOwnObjectEndsWithoutCrashing) {
  probe->startRoutine(probe->destroysItself());
  auto* other = world.createObject("other")->addComponent<RoutineProbe>();
  auto otherEvents = other->events;
  other->startRoutine(other->destroysItselfAtOnce());
  runFrames(4);
  EXPECT_EQ(marks(), (Events{"begin@0", "after destroy@1"}));
  EXPECT_EQ(*otherEvents, Events{"begin@0"});
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
  EXPECT_EQ(world.findAny("runner"), nullptr);
  EXPECT_EQ(world.findAny("other"), nullptr);
}

TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectEndsAndDoesNotResumeOnReactivation) {
  probe->startRoutine(probe->deactivatesItself());
  runFrames(3);
  obj->setActive(true);
  runFrames(3);
  EXPECT_EQ(marks(), (Events{"begin@0", "after deactivate@1"}));
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, CannotStartOnAnInactiveObject) {
  obj->setActive(false);
  RoutineHandle h = probe->startRoutine(probe->counter());
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(events->empty());
  EXPECT_TRUE(world.log().contains("routine not started"));
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, AnExceptionIsLoggedAndTheFrameGoesOn) {
  auto* other = world.createObject("other")->addComponent<RoutineProbe>();
  auto otherEvents = other->events;
  probe->startRoutine(probe->throwsLater());
  other->startRoutine(other->counter());
  RoutineHandle h = probe->startRoutine(probe->throwsAtOnce());
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(world.log().contains("error: RoutineProbe on \"runner\": routine: broke at once"));
  runFrames(3);
  EXPECT_TRUE(world.log().contains("error: RoutineProbe on \"runner\": routine: routine broke"));
  // The rest of frame 1 ran: the other routine and the late updates.
  EXPECT_EQ(marks(), Events{"begin@0"});
  EXPECT_NE(std::find(events->begin(), events->end(), "late@1"), events->end());
  EXPECT_EQ(*otherEvents, (Events{"counting@0", "update@1", "counting@1", "late@1", "update@2", "counting@2",
                                  "late@2", "update@3", "counting@3", "late@3"}));
  EXPECT_EQ(world.scheduler().runningRoutines(), 1u);
}

TEST_F(Routines, AnOperationReturningARoutineStartsItWhenCalledByName) {
  EXPECT_EQ(probe->call("startedByName"), "");
  probe->invoke("startedByName", 0.1);
  runFrames(8);
  EXPECT_EQ(marks(), (Events{"by name@0", "by name next@1", "by name@6", "by name next@7"}));
}

}  // namespace
