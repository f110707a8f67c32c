// Skeletal animation headless: named animations are the skeleton's clips, played over its parts
// frame by frame; unknown names keep what plays; the game's tiger cub has its animations.
#include "platform/media.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {
namespace {

// "up" lifts the part by one unit in a second; "spin" turns it a quarter in a second.
const char* kBob = R"({
  "clips": {
    "bob/up": {"length": 1, "curves": [{"path": "part", "property": "position", "keys": [[0, [0, 0]], [1, [0, 1]]]}]},
    "bob/spin": {"length": 1, "curves": [{"path": "part", "property": "rotation", "keys": [[0, 0], [1, 90]]}]},
    "other/up": {"length": 1, "curves": [{"path": "part", "property": "position", "keys": [[0, [0, 0]], [1, [0, -5]]]}]}
  },
  "objects": [
    {"name": "bob", "components": [{"class": "SkeletonAnimation", "skeleton": "bob", "AnimationName": "up"}],
     "children": [{"name": "part"}]}]})";

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(world.scenes().addFromText({kBob, "bob.json", nullptr}), ""); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.runFrame();
  }
  SkeletonAnimation& skel() { return *world.findAny("bob")->getComponent<SkeletonAnimation>(); }
  GameObject& part() { return *world.findAny("part"); }
  int logCount(const std::string& needle) {
    int n = 0;
    for (auto& l : world.log().lines()) n += l.find(needle) != std::string::npos;
    return n;
  }
  World world;
};

TEST_F(SkeletonTest, TheSceneFieldStartsItsAnimationWhichLoopsByDefault) {
  frames(30);
  EXPECT_EQ(skel().AnimationName, "up");
  EXPECT_NEAR(part().localPosition().y, 0.5, 1e-4);
  frames(60);  // 1.5 s: half way through the second loop
  EXPECT_NEAR(part().localPosition().y, 0.5, 1e-4);
  EXPECT_EQ(skel().currentState(), "up");
}

TEST_F(SkeletonTest, SetAnimationPlaysThatClipFromItsStartLoopingOrNot) {
  struct Case {
    bool loop;
    int frames;
    float rotation;
  } cases[] = {{true, 15, 22.5f}, {true, 75, 22.5f}, {false, 15, 22.5f}, {false, 75, 90}, {false, 300, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.loop) + " after " + std::to_string(c.frames));
    frames(20);
    skel().setAnimation("spin", c.loop);
    EXPECT_EQ(skel().AnimationName, "spin");
    EXPECT_EQ(skel().loop, c.loop);
    frames(c.frames);
    EXPECT_NEAR(part().transform().localRotation, c.rotation, 1e-3);
    // The other clip no longer drives the part.
    const float y = part().localPosition().y;
    frames(7);
    EXPECT_EQ(part().localPosition().y, y);
  }
  // The operation by name (as buttons, events and scenarios call it) keeps the loop setting.
  skel().loop = true;
  ASSERT_EQ(skel().call("SetAnimation", {"up"}), "");
  frames(75);
  EXPECT_NEAR(part().localPosition().y, 0.25, 1e-4);
}

TEST_F(SkeletonTest, AnUnknownNameKeepsTheCurrentAnimationAndWarnsOnce) {
  frames(30);
  skel().SetAnimation("dance");
  skel().SetAnimation("dance");
  EXPECT_EQ(skel().AnimationName, "up");
  frames(15);
  EXPECT_NEAR(part().localPosition().y, 0.75, 1e-4) << "still playing on from where it was";
  EXPECT_EQ(logCount("no animation \"dance\""), 1);
  // Another skeleton's clip of that name is not this skeleton's.
  skel().skeleton = "other";
  skel().SetAnimation("spin");
  EXPECT_EQ(skel().AnimationName, "up");
  EXPECT_EQ(logCount("no animation \"spin\""), 1);
}

TEST_F(SkeletonTest, WritingTheNameFieldSwitchesAndTimeScaleSpeedsUp) {
  frames(10);
  // As a scene reload or a check writing the field by name would.
  ASSERT_TRUE(skel().classInfo()->field("AnimationName")->set(skel(), Value(std::string("spin")), 0));
  skel().timeScale = 2;
  frames(15);  // a quarter second at double speed
  EXPECT_NEAR(part().transform().localRotation, 45, 1e-3);
  EXPECT_EQ(skel().currentState(), "spin");
}

TEST(SkeletonWithoutClips, RecordsTheNamesItIsGiven) {
  World world;
  auto* o = world.createObject("dancer");
  auto* s = o->addComponent<SkeletonAnimation>();
  s->SetAnimation("walk");
  world.runFrame();
  EXPECT_EQ(s->AnimationName, "walk");
  EXPECT_FALSE(world.log().contains("no animation"));
}

// The tiger cub of the game, from its prefab: each animation moves its parts, and the same frames
// give the same pose in two runs.
TEST(TigerCub, IdleWinAndPlayMoveItsParts) {
  auto pose = [](const std::string& animation, int frames) {
    World world;
    world.assets().setRoot(MOLVAREN_SOURCE_DIR "/assets");
    EXPECT_EQ(world.scenes().addFromText({R"({"objects": [{"prefab": "babr", "position": [3, -2]}]})", "cub.json", nullptr}), "");
    GameObject* cub = world.findAny("babr");
    EXPECT_NE(cub, nullptr);
    if (!cub) return std::vector<float>{};
    auto* s = cub->getComponent<SkeletonAnimation>();
    EXPECT_EQ(s->AnimationName, "idle");
    s->SetAnimation(animation);
    EXPECT_EQ(s->AnimationName, animation);
    for (int i = 0; i < frames; ++i) world.runFrame();
    std::vector<float> out;
    for (const char* part : {"head", "body", "armL", "armR"}) {
      GameObject* p = cub->child(part);
      EXPECT_NE(p, nullptr) << part;
      if (!p) continue;
      out.insert(out.end(), {p->localPosition().x, p->localPosition().y, p->transform().localRotation,
                             p->transform().localScale.x});
    }
    EXPECT_EQ(cub->position().x, 3) << "the animations leave the placement alone";
    EXPECT_EQ(cub->position().y, -2);
    EXPECT_FALSE(world.log().contains("no animation")) << animation;
    EXPECT_FALSE(world.log().contains("no object")) << "every curve finds its part";
    return out;
  };
  for (const char* animation : {"idle", "win", "play"}) {
    SCOPED_TRACE(animation);
    auto early = pose(animation, 9), later = pose(animation, 18);
    EXPECT_NE(early, later) << "the parts move";
    EXPECT_EQ(pose(animation, 18), later) << "deterministic";
  }
  EXPECT_NE(pose("win", 18), pose("idle", 18));
  EXPECT_NE(pose("play", 18), pose("win", 18));
}

}  // namespace
}  // namespace mv
