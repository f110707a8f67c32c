// The games' own menu is written by the build (tools/make_games_menu.py): a card for each of the
// six games, in reading order, each with its own picture, none reaching past the 1920 x 1080
// canvas nor lying on another, and a home button back to the main menu. The cards of games that
// are installed open them; the others name the scenes their games will have. Every title reads
// clearly on its card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "support/temp_dir.h"
#include "support/built_json.h"
#include "support/contrast.h"

namespace fs = std::filesystem;
using nlohmann::json;
using mv::test::readJson;
using mv::test::component;
using mv::test::findObject;

namespace {

const fs::path kBuilt = MOLVAREN_BINARY_DIR;

// A rectangle given by its centre and size, with the middle of the canvas as origin. Boxes 100
// wide at x 0 and 100 only touch (200 < 200 is false), while at 0 and 99 they overlap if their
// heights meet too. On a canvas 1920 wide, a box 400 wide just fits at x 760, since 760 + 200 =
// 960.
struct Box {
  float x, y, w, h;
  bool overlaps(const Box& b) const { return std::fabs(x - b.x) * 2 < w + b.w && std::fabs(y - b.y) * 2 < h + b.h; }
  bool inside(float W, float H) const { return std::fabs(x) + w / 2 <= W / 2 && std::fabs(y) + h / 2 <= H / 2; }
};

// Takes the position as written on the object, without adding a parent's, and {0, 0} when there is
// none. The size comes from its Image, which the object must have.
Box boxOf(const json& o) {
  const json* img = component(o, "Image");
  const json pos = o.value("position", json::array({0, 0}));
  return {pos[0].get<float>(), pos[1].get<float>(), (*img)["size"][0].get<float>(), (*img)["size"][1].get<float>()};
}

// One walk over the cards checks each by itself and gathers scene names, boxes and sprite sets;
// the order and the difference between pictures are judged on the gathered values after the loop.
TEST(GamesMenu, SixCardsInReadingOrderEachWithItsOwnPictureAndNoneOverlapping) {
  const json menu = readJson(kBuilt / "assets/scenes/menu.json");
  const json* cards = findObject(menu["objects"], "cards");
  ASSERT_NE(cards, nullptr);
  std::vector<std::string> opened;
  std::set<std::set<std::string>> pictures;
  std::vector<Box> boxes;
  for (const json& card : (*cards)["children"]) {
    const json* b = component(card, "Button");
    ASSERT_NE(b, nullptr) << card["name"];
    const json& a = (*b)["onClick"][0];
    EXPECT_EQ(a["op"], "LoadLevel");
    opened.push_back(a["arg"]);
    const Box box = boxOf(card);
    EXPECT_TRUE(box.inside(1920, 1080)) << card["name"] << " reaches past the canvas";
    // Each card is compared with those before it, so every pair is tested once: 0 + 1 + 2 + 3 + 4
    // + 5 = 15 comparisons for six cards.
    for (const Box& other : boxes) EXPECT_FALSE(box.overlaps(other)) << card["name"];
    boxes.push_back(box);
    const json* picture = findObject(card["children"], "picture");
    ASSERT_NE(picture, nullptr) << card["name"];
    std::set<std::string> sprites;
    for (const json& shape : (*picture)["children"]) {
      const std::string sprite = (*component(shape, "Image"))["sprite"];
      EXPECT_TRUE(menu["sprites"].contains(sprite)) << sprite;
      sprites.insert(sprite);
    }
    // Counts different sprites, not shapes: five shapes drawn from two sprites give 2 and fail.
    EXPECT_GE(sprites.size(), 3u) << card["name"];
    pictures.insert(sprites);
    const json* label = findObject(card["children"], "label");
    ASSERT_NE(label, nullptr) << card["name"];
    const json& text = *component(*label, "RtlText");
    EXPECT_FALSE(text["text"].get<std::string>().empty());
    // The card's Image holds only the name of a sprite; its colour stands in the menu's sprites
    // table.
    const std::string cardColour = menu["sprites"][(*component(card, "Image"))["sprite"].get<std::string>()]["color"];
    EXPECT_GE(mv::test::contrast(text["color"], cardColour), 3.0)
        << card["name"] << ": its title " << text["color"] << " on " << cardColour << " is hard to read";
  }
  // Compares order as well as content, so two swapped cards fail even with all six present.
  EXPECT_EQ(opened, (std::vector<std::string>{"mixing", "colouring", "cards", "connect", "newobjects", "wordcolour"}));
  // Cards that use the same sprites fall together in the set and make it smaller than the list,
  // however differently their shapes are placed.
  EXPECT_EQ(pictures.size(), opened.size()) << "every game shows a picture of its own";
  // Cards of one row run from the right.
  for (size_t k = 1; k < boxes.size(); ++k)
    if (boxes[k].y == boxes[k - 1].y) EXPECT_LT(boxes[k].x, boxes[k - 1].x) << k;
}

// Finds the page by its title, then gathers the GoToGame targets of the buttons at whatever depth
// below it.
TEST(GamesMenu, TheGamesPageOfTheCarouselHasACardForItAndForEachInstalledGame) {
  const json carousel = readJson(kBuilt / "assets/scenes/menu-btn.json");
  const json* page = nullptr;
  // Stops at the first page with the title. The pages must be numbered from 0 without a gap up to
  // it, since a missing one ends the test.
  for (int p = 0; p < 8 && !page; ++p) {
    const json* title = findObject(carousel["objects"], "page" + std::to_string(p));
    ASSERT_NE(title, nullptr) << p;
    const json* t = findObject((*title)["children"], "title");
    if (t && (*component(*t, "RtlText"))["text"] == "بازی‌ها") page = title;
  }
  ASSERT_NE(page, nullptr) << "no page of games";
  std::set<std::string> opened;
  // A stack in place of recursion. The order of visits does not matter, as the names land in a
  // set, and the pointers stay valid because carousel is never changed.
  std::vector<const json*> stack{page};
  while (!stack.empty()) {
    const json* o = stack.back();
    stack.pop_back();
    if (const json* b = component(*o, "Button"))
      for (const json& a : (*b)["onClick"])
        if (a["op"] == "GoToGame") opened.insert(a["arg"].get<std::string>());
    if (o->contains("children"))
      for (const json& c : (*o)["children"]) stack.push_back(&c);
  }
  // Further games on the page do not fail the test; only a missing one of these does.
  for (const char* scene : {"menu", "newobjects", "wordcolour"}) EXPECT_TRUE(opened.count(scene)) << scene;
}

TEST(GamesMenu, TheInstalledGamesOpenFromTheirCardsAndHomeGoesToTheMainMenu) {
  // Declared before app, so it is destroyed after it and the data folder lasts as long as the app.
  mv::TempDir dir{"games-menu"};
  mv::AppOptions o;
  o.dataDir = dir.path() / "data";
  o.assetsDir = kBuilt / "assets";
  mv::App app(o);
  ASSERT_EQ(app.init(), "");
  // Every game of the menu whose scene is installed: the others are still being made.
  std::vector<std::string> games;
  for (const char* game : {"mixing", "colouring", "cards", "connect", "newobjects", "wordcolour"})
    if (fs::exists(kBuilt / "assets/scenes" / (std::string(game) + ".json"))) games.push_back(game);
  // Keeps the loop below from passing without a single click when no scene file is found.
  for (const char* game : {"newobjects", "wordcolour"})
    EXPECT_NE(std::find(games.begin(), games.end(), game), games.end()) << game << " is installed";
  for (const std::string& game : games) {
    SCOPED_TRACE(game);
    // Loaded again for each game, because the click of the round before has left the menu.
    ASSERT_EQ(app.loadDirect("menu"), "");
    app.runFrame();
    mv::GameObject* card = app.world().find("game_" + game);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->getComponent<mv::Button>(), nullptr);
    card->getComponent<mv::Button>()->click();
    // The change of scene may take some frames. The limit of 30 turns a click without effect into
    // a failed comparison below instead of an endless loop.
    for (int f = 0; f < 30 && app.world().scenes().activeSceneName() == "menu"; ++f) app.runFrame();
    EXPECT_EQ(app.world().scenes().activeSceneName(), game);
  }
  // The last game opened is still the active scene here, and the home button is looked up in the
  // menu.
  ASSERT_EQ(app.loadDirect("menu"), "");
  app.runFrame();
  mv::GameObject* home = app.world().find("home");
  ASSERT_NE(home, nullptr);
  ASSERT_NE(home->getComponent<mv::Button>(), nullptr);
  home->getComponent<mv::Button>()->click();
  for (int f = 0; f < 30 && app.world().scenes().activeSceneName() == "menu"; ++f) app.runFrame();
  // The main menu is the carousel scene whose games page the test above searches.
  EXPECT_EQ(app.world().scenes().activeSceneName(), "menu-btn");
}

}  // namespace
