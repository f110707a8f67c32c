// Routines in the world's frame: where in the frame each kind of wait resumes, how a routine ends
// with its object (also when it destroys or deactivates that object itself) and not with a
// disabled component, and an exception that leaves the rest of the frame to run. The scheduler's
// own rules are in scheduler_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/scheduler_probes.h"

namespace {

using namespace mv;
using namespace mv::test;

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

}  // namespace
