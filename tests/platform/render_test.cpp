// Renderers headless: what a scene file and code give a text mesh is what it keeps, and what it
// shows (Persian digits are a choice of display).
#include "platform/render.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/object.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {
namespace {

// Most values come from the scene text, but alignment is left out of it, so the "center" expected
// below is the default a text mesh has when its scene names none.
TEST(TextMesh, TheSceneFileAndCodeSetItsTextAndOrder) {
  World world;
  // addFromText reports failure as text and success as an empty string, so comparing with ""
  // prints the reason if the JSON is refused and stops before the lookups below.
  ASSERT_EQ(world.scenes().addFromText({R"({"objects": [
    {"name": "plate", "components": [{"class": "SpriteRenderer", "sprite": "x", "sortingOrder": 3}],
     "children": [{"name": "label", "components": [{"class": "TextMesh", "text": "3", "sortingOrder": 4,
                                                   "fontSize": 0.8, "color": "#102030", "persianDigits": true}]}]}]})",
                                        "plates.json", nullptr}),
            "");
  GameObject* plate = world.findAny("plate");
  auto* label = plate->child(size_t{0})->getComponent<TextMesh>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "3");
  EXPECT_EQ(label->sortingOrder, 4);
  EXPECT_FLOAT_EQ(label->fontSize, 0.8f);
  EXPECT_EQ(label->alignment, "center");
  // The blue of "#102030" is 0x30, which is 48 of 255, or about 0.188 as a stored float.
  EXPECT_NEAR(label->color.b, 0x30 / 255.0, 1e-6);
  EXPECT_EQ(label->shownText(), "\u06f3");

  // Both values are changed after the load and before the copy, so the instance has to carry the
  // plate's present state: 7 and 10, not the 3 and 4 of the scene file.
  label->text = "7";
  label->sortingOrder = 10;
  GameObject* copy = world.instantiate(*plate);
  auto* copied = copy->child(size_t{0})->getComponent<TextMesh>();
  EXPECT_EQ(copied->text, "7");
  EXPECT_EQ(copied->sortingOrder, 10);
  // Code never touched this flag, so it shows that values set by the file reach the copy too.
  EXPECT_TRUE(copied->persianDigits);
}

TEST(TextMesh, PersianDigitsReplaceOnlyTheDigits) {
  struct Case {
    const char* text;
    bool persian;
    const char* shown;
  } cases[] = {
      {"7", false, "7"},
      {"7", true, "\u06f7"},
      {"10 + 25", true, "\u06f1\u06f0 + \u06f2\u06f5"},
      {"\u0633\u0644\u0627\u0645 9", true, "\u0633\u0644\u0627\u0645 \u06f9"},
      {"", true, ""},
  };
  World world;
  auto* t = world.createObject("t")->addComponent<TextMesh>();
  // One mesh serves all rows, so shownText has to follow the current text and flag. The first two
  // rows differ in the flag alone: "7" stays as it is, then becomes U+06F7.
  for (const auto& c : cases) {
    t->text = c.text;
    t->persianDigits = c.persian;
    EXPECT_EQ(t->shownText(), c.shown) << c.text;
    EXPECT_EQ(t->text, c.text) << "the text itself is kept";
  }
}

TEST(TextMesh, ClipsFadeItLikeAnyPicture) {
  World world;
  // The curve's path "label" names the child of the object that holds the Animator, and the
  // default state starts the clip without any call from the test.
  ASSERT_EQ(world.scenes().addFromText({R"({
    "animators": {"plate": {"default": "fade", "states": {"fade": {"clip": "plateFade"}}}},
    "clips": {"plateFade": {"length": 1, "curves": [{"path": "label", "property": "alpha", "keys": [[0, 1], [1, 0]]}]}},
    "objects": [{"name": "plate", "components": [{"class": "Animator", "controller": "plate"}],
                 "children": [{"name": "label", "components": [{"class": "TextMesh", "text": "5", "color": "#ff8000"}]}]}]})",
                                        "fade.json", nullptr}),
            "");
  // Thirty frames bring the one-second clip to its middle, where the line from alpha 1 down to 0
  // gives 0.5.
  for (int i = 0; i < 30; ++i) world.runFrame();
  auto* label = world.findAny("label")->getComponent<TextMesh>();
  EXPECT_NEAR(label->color.a, 0.5, 1e-4);
  EXPECT_NEAR(label->color.g, 0x80 / 255.0, 1e-6) << "alpha alone changes";
  EXPECT_FALSE(world.log().contains("no picture"));
}

}  // namespace
}  // namespace mv
