// Timed and repeating calls: due frames, several entries per operation, one firing per entry per
// frame, cancelling and rescheduling from inside a run, no drift, and the owner's lifetime.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/world.h"

namespace {

using namespace mv;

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

MV_REGISTER(TimedProbe, c) {
  c.op("tick", &TimedProbe::tick).op("tock", &TimedProbe::tock).op("boom", &TimedProbe::boom);
}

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

struct DueCase {
  int64_t frame;      // the frame in which the call is scheduled
  bool fromUpdate;    // scheduled inside update() of that frame, else between frames after it
  double delay;
  int64_t expected;   // the frame in which it fires
};

TEST_F(TimedCalls, FiresInTheFirstFrameWhoseTimeHasReachedItsDueTime) {
  const DueCase cases[] = {
      {0, false, 2.0, 120},       {1, true, 2.0, 121},     {59, true, 2.0, 179},
      {1000, false, 2.0, 1120},   {1000, true, 2.0, 1120}, {0, false, 0.1, 6},
      {17, true, 0.1, 23},        {17, false, 0.1, 23},    {4, true, 1.0 / 60, 5},
      {8, true, 0.3, 26},         {8, true, 0.31, 27},     {3, true, 0.0, 3},
      {3, false, 0.0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scheduled in frame " << c.frame << (c.fromUpdate ? " (update)" : "")
                                      << ", delay " << c.delay);
    World w;
    auto* p = w.createObject("p")->addComponent<TimedProbe>();
    if (c.fromUpdate) {
      p->scheduleAtFrame = c.frame;
      p->scheduleOp = "tick";
      p->scheduleDelay = c.delay;
    } else {
      while (w.frame() < c.frame) w.runFrame();
      p->invoke("tick", c.delay);
    }
    while (w.frame() < c.expected + 5) w.runFrame();
    EXPECT_EQ(p->ticks, std::vector<int64_t>{c.expected});
  }
}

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

TEST_F(TimedCalls, KeepFiringWhileTheComponentIsDisabledOrTheObjectInactive) {
  GameObject* parent = world.createObject("parent");
  obj->setParent(parent);
  probe->invokeRepeating("tick", 0.1, 0.1);
  runFrames(6);
  probe->setEnabled(false);
  runFrames(6);
  probe->setEnabled(true);
  obj->setActive(false);
  runFrames(6);
  obj->setActive(true);
  parent->setActive(false);
  runFrames(6);
  EXPECT_EQ(probe->ticks, (std::vector<int64_t>{6, 12, 18, 24}));
}

TEST_F(TimedCalls, EndWhenTheObjectOrTheComponentIsDestroyed) {
  std::vector<std::string> order;
  auto* second = world.createObject("second")->addComponent<TimedProbe>();
  auto* child = world.createObject("child", obj)->addComponent<TimedProbe>();
  auto* keeper = world.createObject("keeper")->addComponent<TimedProbe>();
  for (auto* p : {probe, second, child, keeper}) {
    p->order = &order;
    p->invokeRepeating("tick", 0.1, 0.1);
  }
  runFrames(6);
  EXPECT_EQ(order.size(), 4u);
  world.destroy(obj);  // takes the child along
  world.destroy(second);
  EXPECT_EQ(world.scheduler().pendingCalls(), 1u);
  order.clear();
  runFrames(12);  // the destroyed components' memory is released; nothing may touch it
  EXPECT_EQ(order, (std::vector<std::string>{"keeper.tick", "keeper.tick"}));
}

TEST_F(TimedCalls, ACallThatDestroysItsOwnObjectEndsItsRepetition) {
  std::vector<std::string> order;
  probe->order = &order;
  probe->invokeRepeating("tick", 0.05, 0.05);  // frames 3, 6, 9, ...
  probe->invoke("tock", 0.1);                  // due with the second tick, scheduled after it
  probe->onTick = [](TimedProbe& p) {
    if (p.ticks.size() == 2) p.world().destroy(&p.gameObject());
  };
  runFrames(30);
  EXPECT_EQ(order, (std::vector<std::string>{"probe.tick", "probe.tick"}));
  EXPECT_EQ(world.scheduler().pendingCalls(), 0u);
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

}  // namespace
