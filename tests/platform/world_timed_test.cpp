// Timed calls in the world's frame: due in the frame's timed-call step after the updates (so a
// call made in an update with no delay fires in the same frame), running on while their component
// is disabled or its object inactive, and ending with the object or the component. The
// scheduler's own rules are in scheduler_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scheduler_probes.h"

namespace {

using namespace mv;
using namespace mv::test;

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

}  // namespace
