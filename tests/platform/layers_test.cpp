// The layer table: fixed names and numbers, objects put on a layer by name at run time, and scene
// files that name layers (a name outside the table is a scene error, see scene_file_test).
#include "platform/layers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/object.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {
namespace {

TEST(LayerTable, EveryNamedLayerRoundTripsAndOtherNamesAreNone) {
  struct Case {
    const char* name;
    int layer;
  } named[] = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
               {"0", 8},       {"1", 9},             {"7", 15},             {"19", 27},   {"20", 28}};
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameToLayer(c.name), c.layer);
    EXPECT_EQ(LayerToName(c.layer), c.name);
  }
  std::set<int> numbered;
  for (int i = 0; i <= 20; ++i) {
    int l = NameToLayer(std::to_string(i));
    ASSERT_GE(l, 0) << i;
    EXPECT_LT(l, kLayerCount);
    EXPECT_EQ(LayerToName(l), std::to_string(i));
    numbered.insert(l);
  }
  EXPECT_EQ(numbered.size(), 21u) << "each numbered layer is a layer of its own";
  for (const char* unknown : {"21", "-1", "07", " 7", "", "default", "Floor"}) EXPECT_EQ(NameToLayer(unknown), -1) << unknown;
  for (int outside : {-1, 3, 31, kLayerCount, 1000}) EXPECT_EQ(LayerToName(outside), "") << outside;
}

TEST(LayerTable, AnObjectIsPutOnALayerByNameAndReadBackByName) {
  World world;
  GameObject* plate = world.createObject("plate");
  EXPECT_EQ(LayerToName(plate->layer()), "Default");
  plate->setLayer(NameToLayer("7"));
  EXPECT_EQ(LayerToName(plate->layer()), "7");
  // A name outside the table gives -1, which no object can be on: the layer stays, and says so.
  plate->setLayer(NameToLayer("Floor"));
  EXPECT_EQ(LayerToName(plate->layer()), "7");
  EXPECT_TRUE(world.log().contains("outside the layer table")) << "the refusal is logged";
  plate->setLayer(kLayerCount);
  EXPECT_EQ(LayerToName(plate->layer()), "7");

  // A copy keeps its layer.
  GameObject* copy = world.instantiate(*plate);
  EXPECT_EQ(LayerToName(copy->layer()), "7");
}

TEST(LayerTable, SceneFilesPutObjectsOnNamedLayers) {
  World world;
  ASSERT_EQ(world.scenes().addFromText({R"({"objects": [
    {"name": "plate", "layer": "7", "children": [{"name": "digit", "layer": "20"}]},
    {"name": "ghost", "layer": "Ignore Raycast"},
    {"name": "plain"}]})",
                                        "layers.json", nullptr}),
            "");
  EXPECT_EQ(LayerToName(world.findAny("plate")->layer()), "7");
  EXPECT_EQ(LayerToName(world.findAny("digit")->layer()), "20");
  EXPECT_EQ(LayerToName(world.findAny("ghost")->layer()), "Ignore Raycast");
  EXPECT_EQ(world.findAny("plain")->layer(), 0);
}

}  // namespace
}  // namespace mv
