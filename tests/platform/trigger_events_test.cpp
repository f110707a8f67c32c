// Trigger contacts wired to operations: only contacts with the named object run the actions, each
// list in its phase of the contact.
#include <gtest/gtest.h>

#include "platform/physics.h"
#include "platform/trigger_events.h"
#include "platform/world.h"

namespace {

using namespace mv;

UiAction switchOff(GameObject* flag) {
  UiAction a;
  a.target = Ref<GameObject>(flag);
  a.className = "GameObject";
  a.op = "SetActive";
  a.arg = "false";
  return a;
}

TEST(TriggerEvents, OnlyContactsWithTheNamedObjectRunTheirPhasesActions) {
  World world;
  GameObject* entered = world.createObject("entered");
  GameObject* stayed = world.createObject("stayed");
  GameObject* left = world.createObject("left");
  GameObject* piece = world.createObject("piece");
  piece->addComponent<BoxCollider2D>();
  auto* events = piece->addComponent<TriggerEvents2D>();
  events->otherName = "zamin";
  events->onEnter = {switchOff(entered)};
  events->onStay = {switchOff(stayed)};
  events->onExit = {switchOff(left)};
  GameObject* water = world.createObject("water");
  water->addComponent<BoxCollider2D>();
  GameObject* zamin = world.createObject("zamin");
  zamin->setPosition({5, 0, 0});
  zamin->addComponent<BoxCollider2D>();

  for (int i = 0; i < 3; ++i) world.runFrame();  // in the water: nothing
  EXPECT_TRUE(entered->activeSelf() && stayed->activeSelf() && left->activeSelf());

  piece->setPosition({5, 0, 0});  // out of the water, onto the ground
  world.runFrame();
  EXPECT_FALSE(entered->activeSelf());
  EXPECT_FALSE(stayed->activeSelf());
  EXPECT_TRUE(left->activeSelf());  // leaving the water is no contact with "zamin"

  piece->setPosition({10, 0, 0});
  world.runFrame();
  EXPECT_FALSE(left->activeSelf());
}

}  // namespace
