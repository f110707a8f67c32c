// Both objects of a trigger pair hear the step in which they touch, even when the first one's
// callback switches a collider off: a paint pot that pours switches off its own collider and the
// bucket's, and the bucket must still see that pour once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/physics.h"
#include "platform/world.h"

namespace {

using namespace mv;

std::vector<std::string>* gHeard = nullptr;

// On a stay, switches off its own box collider and the other's, as a pouring pot does.
class SwitchesBothOff : public Component {
  MV_CLASS(SwitchesBothOff)
 public:
  void onTriggerStay(Collider2D& other) override {
    if (gHeard) gHeard->push_back(gameObject().name() + " stay " + other.gameObject().name());
    if (auto* own = getComponent<BoxCollider2D>()) own->setEnabled(false);
    other.setEnabled(false);
  }
  void onTriggerExit(Collider2D& other) override {
    if (gHeard) gHeard->push_back(gameObject().name() + " exit " + other.gameObject().name());
  }
};
MV_REGISTER(SwitchesBothOff, c) {}

class Listens : public Component {
  MV_CLASS(Listens)
 public:
  void onTriggerEnter(Collider2D& other) override {
    if (gHeard) gHeard->push_back(gameObject().name() + " enter " + other.gameObject().name());
  }
  void onTriggerStay(Collider2D& other) override {
    if (gHeard) gHeard->push_back(gameObject().name() + " stay " + other.gameObject().name());
  }
  void onTriggerExit(Collider2D& other) override {
    if (gHeard) gHeard->push_back(gameObject().name() + " exit " + other.gameObject().name());
  }
};
MV_REGISTER(Listens, c) {}

class TriggerPair : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { gHeard = &heard; }
  void TearDown() override { gHeard = nullptr; }
  GameObject* box(const char* name, float x) {
    GameObject* o = w.createObject(name);
    o->setPosition({x, 0, 0});
    o->addComponent<BoxCollider2D>()->size = {1, 1};
    return o;
  }
  World w;
  std::vector<std::string> heard;
};

TEST_P(TriggerPair, TheOtherSideHearsTheStepInWhichTheFirstSwitchedBothCollidersOff) {
  // Whichever of the two comes first in scene order calls first.
  const bool potFirst = GetParam();
  GameObject* first = box(potFirst ? "pot" : "bucket", 5);
  GameObject* second = box(potFirst ? "bucket" : "pot", 8);
  GameObject* pot = potFirst ? first : second;
  GameObject* bucket = potFirst ? second : first;
  pot->addComponent<SwitchesBothOff>();
  bucket->addComponent<Listens>();
  w.runFrame();
  EXPECT_TRUE(heard.empty()) << "apart, nothing is heard";

  pot->setPosition({0, 0, 0});
  bucket->setPosition({0.5f, 0, 0});
  w.runFrame();
  auto count = [&](const std::string& line) { return std::count(heard.begin(), heard.end(), line); };
  EXPECT_EQ(count("pot stay bucket"), 1);
  EXPECT_EQ(count("bucket stay pot"), 1) << "the bucket hears the pour once, in the same step";
  EXPECT_EQ(count("bucket enter pot"), 1);
  EXPECT_FALSE(pot->getComponent<BoxCollider2D>()->enabled());
  EXPECT_FALSE(bucket->getComponent<BoxCollider2D>()->enabled());

  heard.clear();
  w.runFrame();
  EXPECT_EQ(count("bucket exit pot"), 1) << "switched off, the pair parts in the next step";
  EXPECT_EQ(count("pot exit bucket"), 1);
  EXPECT_EQ(count("bucket stay pot") + count("pot stay bucket"), 0);
  heard.clear();
  w.runFrame();
  EXPECT_TRUE(heard.empty());
}

INSTANTIATE_TEST_SUITE_P(SceneOrder, TriggerPair, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "PotFirst" : "BucketFirst"; });

}  // namespace
