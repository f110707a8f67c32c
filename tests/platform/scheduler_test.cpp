// The scheduler's own rules. Timed calls: several entries per operation, one firing per entry per
// frame, cancelling and rescheduling from inside a run, the order of calls due together, no drift
// of repeating calls, unknown and throwing operations. Routines: the first run, the frame each
// kind of wait resumes in, one resumption per frame, handles, and no start on an inactive object.
// How both sit in the world's frame and end with their objects is in world_timed_test.cpp and
// world_routine_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scheduler_probes.h"

namespace {

using namespace mv;
using namespace mv::test;

TEST_F(TimedCalls, TheSameOperationPendingTwiceFiresTwice) {
  runUntilFrame(10);
  probe->invoke("tick", 0.5);
  probe->invoke("tick", 0.5);
  probe->invoke("tick", 1.0);
  EXPECT_TRUE(probe->isInvoking("tick"));
  EXPECT_EQ(world.scheduler().pendingCalls(), 3u);
  runUntilFrame(100);
  EXPECT_EQ(probe->ticks, (std::vector<int64_t>{40, 40, 70}));
  EXPECT_FALSE(probe->isInvoking("tick"));
  EXPECT_EQ(world.scheduler().pendingCalls(), 0u);
}

TEST_F(TimedCalls, AnEntryFiresAtMostOncePerFrameEvenWithAPeriodBelowTheFrameTime) {
  runUntilFrame(5);
  probe->invokeRepeating("tick", 0.0, 0.001);
  runFrames(30);
  std::vector<int64_t> everyFrame;
  for (int64_t f = 6; f <= 35; ++f) everyFrame.push_back(f);
  EXPECT_EQ(probe->ticks, everyFrame);

  // Long real-time frames catch up one firing per frame as well.
  World w;
  w.setFixedStep(false);
  auto* p = w.createObject("p")->addComponent<TimedProbe>();
  p->invokeRepeating("tick", 0.0, 0.01);
  for (int i = 0; i < 10; ++i) w.runFrame(0.5);  // capped at 0.1 s each
  EXPECT_EQ(p->ticks.size(), 10u);
  for (size_t i = 0; i < p->ticks.size(); ++i) EXPECT_EQ(p->ticks[i], static_cast<int64_t>(i + 1));
}

TEST_F(TimedCalls, ACallMayCancelItselfFromInsideItsRun) {
  probe->invokeRepeating("tick", 0.1, 0.1);
  probe->onTick = [](TimedProbe& p) {
    if (p.ticks.size() == 3) p.cancelInvoke("tick");
  };
  runFrames(200);
  EXPECT_EQ(probe->ticks, (std::vector<int64_t>{6, 12, 18}));
  EXPECT_FALSE(probe->isInvoking("tick"));
}

TEST_F(TimedCalls, ACallMayRescheduleItselfFromInsideItsRun) {
  probe->invoke("tick", 0.25);
  probe->onTick = [](TimedProbe& p) {
    if (p.ticks.size() < 4) p.invoke("tick", 0.25);
  };
  runFrames(200);
  EXPECT_EQ(probe->ticks, (std::vector<int64_t>{15, 30, 45, 60}));
}

TEST_F(TimedCalls, AnEntryScheduledDuringTheStepWaitsForALaterFrame) {
  // Rescheduling with no delay must not loop inside one frame.
  probe->invoke("tick", 0.0);
  probe->onTick = [](TimedProbe& p) {
    if (p.ticks.size() < 5) p.invoke("tick", 0.0);
  };
  runFrames(10);
  EXPECT_EQ(probe->ticks, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST_F(TimedCalls, ACallMayCancelAnotherThatIsDueInTheSameFrame) {
  probe->invoke("tick", 0.5);
  probe->invoke("tock", 0.5);
  probe->onTick = [](TimedProbe& p) { p.cancelInvoke("tock"); };
  runFrames(60);
  EXPECT_EQ(probe->ticks, std::vector<int64_t>{30});
  EXPECT_TRUE(probe->tocks.empty());
}

TEST_F(TimedCalls, DueCallsRunByDueTimeThenBySchedulingOrder) {
  std::vector<std::string> order;
  auto* other = world.createObject("other")->addComponent<TimedProbe>();
  probe->order = &order;
  other->order = &order;
  // All due in frame 6: the earliest due time runs first, the three due at 0.1 keep the order in
  // which they were scheduled.
  probe->invoke("tock", 0.1);
  other->invoke("tick", 0.09);
  other->invoke("tock", 0.1);
  probe->invoke("tick", 0.1);
  probe->invoke("tock", 0.095);
  runFrames(6);
  EXPECT_EQ(order, (std::vector<std::string>{"other.tick", "probe.tock", "probe.tock", "other.tock", "probe.tick"}));
}

TEST_F(TimedCalls, CancellingByNameRemovesEveryEntryOfThatNameOfThatComponentOnly) {
  auto* other = world.createObject("other")->addComponent<TimedProbe>();
  probe->invoke("tick", 0.2);
  probe->invokeRepeating("tick", 0.1, 0.1);
  probe->invoke("tock", 0.2);
  other->invoke("tick", 0.2);
  probe->cancelInvoke("tick");
  EXPECT_FALSE(probe->isInvoking("tick"));
  EXPECT_TRUE(probe->isInvoking("tock"));
  runFrames(60);
  EXPECT_TRUE(probe->ticks.empty());
  EXPECT_EQ(probe->tocks, std::vector<int64_t>{12});
  EXPECT_EQ(other->ticks, std::vector<int64_t>{12});

  probe->invoke("tick", 0.1);
  probe->invokeRepeating("tock", 0.1, 0.1);
  other->invoke("tock", 0.1);
  probe->cancelInvoke();
  runFrames(60);
  EXPECT_TRUE(probe->ticks.empty());
  EXPECT_EQ(probe->tocks, std::vector<int64_t>{12});
  EXPECT_EQ(other->tocks, std::vector<int64_t>{66});
}

TEST_F(TimedCalls, RepeatingCallsDoNotDriftOverTenThousandFirings) {
  // Scheduled at frame 37 (time 37/60): the n-th firing is due at 37/60 + 0.5 + n * 0.07, which is
  // frame 37 + 30 + 4.2 n, so it fires in frame 67 + ceil(4.2 n).
  runUntilFrame(37);
  probe->invokeRepeating("tick", 0.5, 0.07);
  constexpr int64_t kFirings = 10000;
  const int64_t last = 67 + (42 * (kFirings - 1) + 9) / 10;
  runUntilFrame(last);
  ASSERT_EQ(static_cast<int64_t>(probe->ticks.size()), kFirings);
  for (int64_t n = 0; n < kFirings; ++n) {
    const int64_t expected = 67 + (42 * n + 9) / 10;
    ASSERT_EQ(probe->ticks[n], expected) << "firing " << n;
  }
}

TEST_F(TimedCalls, SchedulingAnUnknownOperationLogsAnErrorAndSchedulesNothing) {
  probe->invoke("vanish", 1.0);
  probe->invokeRepeating("fade", 0.0, 1.0);
  EXPECT_EQ(world.scheduler().pendingCalls(), 0u);
  EXPECT_FALSE(probe->isInvoking("vanish"));
  ASSERT_EQ(world.log().lines().size(), 2u);
  EXPECT_NE(world.log().lines()[0].find("error: TimedProbe"), std::string::npos);
  EXPECT_NE(world.log().lines()[0].find("'vanish'"), std::string::npos);
  EXPECT_NE(world.log().lines()[1].find("'fade'"), std::string::npos);
  runFrames(120);
  EXPECT_TRUE(probe->ticks.empty());
}

TEST_F(TimedCalls, AThrowingCallIsLoggedAndTheOthersStillRun) {
  probe->invoke("boom", 0.1);
  probe->invoke("tick", 0.1);
  runFrames(10);
  EXPECT_TRUE(world.log().contains("error: TimedProbe on \"probe\": boom: kaput"));
  EXPECT_EQ(probe->ticks, std::vector<int64_t>{6});
}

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

TEST_F(Routines, CannotStartOnAnInactiveObject) {
  obj->setActive(false);
  RoutineHandle h = probe->startRoutine(probe->counter());
  EXPECT_TRUE(h.done());
  EXPECT_TRUE(events->empty());
  EXPECT_TRUE(world.log().contains("routine not started"));
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

TEST_F(Routines, AnOperationReturningARoutineStartsItWhenCalledByName) {
  EXPECT_EQ(probe->call("startedByName"), "");
  probe->invoke("startedByName", 0.1);
  runFrames(8);
  EXPECT_EQ(marks(), (Events{"by name@0", "by name next@1", "by name@6", "by name next@7"}));
}

TEST_F(Routines, ClearingTheWorldDropsEveryRoutineAndTimedCallWithoutRunningThem) {
  auto* timed = world.createObject("timed")->addComponent<TimedProbe>();
  timed->invokeRepeating("tick", 0.0, 0.1);
  RoutineHandle h = probe->startRoutine(probe->counter());
  runFrames(1);
  ASSERT_EQ(world.scheduler().pendingCalls(), 1u);
  world.clearAll();  // a killed process
  EXPECT_EQ(world.scheduler().pendingCalls(), 0u);
  EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
  EXPECT_TRUE(h.done());
  events->clear();
  runFrames(3);
  EXPECT_TRUE(events->empty());
}

}  // namespace
