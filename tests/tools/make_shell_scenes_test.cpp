// The shell's scenes are written by the build (tools/make_shell_scenes.py); this check keeps the
// menu in step with the lessons that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/built_json.h"
#include "support/contrast.h"

namespace fs = std::filesystem;
using nlohmann::json;
using mv::test::readJson;
using mv::test::component;
using mv::test::findObject;
using mv::test::contrast;

namespace {

const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kBuilt = MOLVAREN_BINARY_DIR;

void collect(const json& objects, std::vector<const json*>& out) {
  for (const auto& o : objects) {
    out.push_back(&o);
    if (o.contains("children")) collect(o["children"], out);
  }
}

const json* child(const json& o, const std::string& name) {
  if (!o.contains("children")) return nullptr;
  for (const auto& c : o["children"])
    if (c["name"] == name) return &c;
  return nullptr;
}

float posX(const json& o) { return o.contains("position") ? o["position"][0].get<float>() : 0.0f; }

// A rectangle in the units of its parent: centre and size.
struct Box {
  float x, y, w, h;
  bool overlaps(const Box& b) const {
    return std::fabs(x - b.x) * 2 < w + b.w && std::fabs(y - b.y) * 2 < h + b.h;
  }
  bool inside(const Box& b) const {
    return x - w / 2 >= b.x - b.w / 2 && x + w / 2 <= b.x + b.w / 2 && y - h / 2 >= b.y - b.h / 2 &&
           y + h / 2 <= b.y + b.h / 2;
  }
};

// The graphic of an object as a box in its parent's units.
std::optional<Box> boxOf(const json& o, const char* cls) {
  const json* g = component(o, cls);
  if (!g) return std::nullopt;
  float x = o.contains("position") ? o["position"][0].get<float>() : 0;
  float y = o.contains("position") ? o["position"][1].get<float>() : 0;
  return Box{x, y, (*g)["size"][0].get<float>(), (*g)["size"][1].get<float>()};
}

class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    menu = readJson(kBuilt / "assets/scenes/menu-btn.json");
    for (const auto& o : menu["objects"])
      if (const json* c = component(o, "scrollMenu")) carousel = c;
    ASSERT_NE(carousel, nullptr);
    values = (*carousel)["values"].get<std::vector<float>>();
    ASSERT_EQ(values.size(), 8u);
  }
  const json& obj(const std::string& name) {
    const json* o = findObject(menu["objects"], name);
    EXPECT_NE(o, nullptr) << name;
    static const json none = json::object({{"name", ""}, {"components", json::array()}});
    return o ? *o : none;
  }
  // The lesson cards of page p, in scene order.
  std::vector<const json*> cards(int p) {
    std::vector<const json*> out;
    for (const auto& c : obj("lessons" + std::to_string(p))["children"]) out.push_back(&c);
    return out;
  }
  json menu;
  const json* carousel = nullptr;
  std::vector<float> values;
};

TEST(ShellScenes, EveryLessonThatExistsHasAButtonInTheMenu) {
  // Lessons on the device (among the installed scenes, which also hold pages such as the
  // narrations) and lessons in packages.
  std::set<std::string> lessons, installed;
  for (auto& e : fs::directory_iterator(kSource / "assets/scenes")) {
    installed.insert(e.path().stem().string());
    if (e.path().stem().string().rfind("game_", 0) == 0) lessons.insert(e.path().stem().string());
  }
  std::set<std::string> packaged;
  if (fs::is_directory(kSource / "assets/packages"))
    for (auto& e : fs::recursive_directory_iterator(kSource / "assets/packages"))
      if (e.path().extension() == ".json" && e.path().parent_path().filename() == "scenes")
        packaged.insert(e.path().stem().string());
  ASSERT_TRUE(lessons.count("game_1"));
  // The scenes the build writes are installed too (the games' menu).
  for (auto& e : fs::directory_iterator(kBuilt / "assets/scenes")) installed.insert(e.path().stem().string());

  // The buttons of a scene: the installed scenes it opens, and the packages it asks its own
  // package opener for.
  auto buttonsOf = [](const json& scene, std::set<std::string>& direct, std::set<std::string>& byPackage) {
    std::vector<const json*> all;
    collect(scene["objects"], all);
    std::vector<std::string> sceneNames;
    for (auto* o : all)
      for (const auto& c : o->value("components", json::array()))
        if (c["class"] == "playGameScript") sceneNames = c["sceneNames"].get<std::vector<std::string>>();
    for (auto* o : all)
      for (const auto& c : o->value("components", json::array())) {
        if (c["class"] != "Button") continue;
        for (const auto& a : c["onClick"]) {
          if (a["op"] == "GoToGame") direct.insert(a["arg"].get<std::string>());
          if (a["op"] == "playGamePressed") {
            int i = a["arg"].get<int>();
            ASSERT_LT(static_cast<size_t>(i), sceneNames.size()) << "package index " << i;
            byPackage.insert(sceneNames[static_cast<size_t>(i)]);
          }
        }
      }
  };
  std::set<std::string> direct, byPackage;
  buttonsOf(readJson(kBuilt / "assets/scenes/menu-btn.json"), direct, byPackage);
  // A lesson in more than one package (a second book) asks for its next part from its own scene.
  // Its opener numbers the packages as the menu does: stored downloads are marked by the index.
  const json builtMenu = readJson(kBuilt / "assets/scenes/menu-btn.json");
  std::vector<std::string> menuNames;
  for (const auto& o : builtMenu["objects"])
    if (const json* opener = o.contains("components") ? component(o, "playGameScript") : nullptr)
      menuNames = (*opener)["sceneNames"].get<std::vector<std::string>>();
  ASSERT_FALSE(menuNames.empty());
  std::set<std::string> fromLessons, ignored;
  for (auto& e : fs::recursive_directory_iterator(kSource / "assets/packages")) {
    if (e.path().extension() != ".json" || !packaged.count(e.path().stem().string())) continue;
    const json scene = readJson(e.path());
    buttonsOf(scene, ignored, fromLessons);
    std::vector<const json*> all;
    collect(scene["objects"], all);
    for (auto* o : all)
      for (const auto& c : o->value("components", json::array()))
        if (c["class"] == "playGameScript") {
          const auto names = c["sceneNames"].get<std::vector<std::string>>();
          ASSERT_LE(names.size(), menuNames.size()) << e.path();
          EXPECT_TRUE(std::equal(names.begin(), names.end(), menuNames.begin())) << e.path() << " numbers the packages otherwise";
        }
  }
  for (auto& l : fromLessons) EXPECT_FALSE(byPackage.count(l)) << l << " has a card of its own and a lesson asking for it";
  byPackage.insert(fromLessons.begin(), fromLessons.end());
  for (auto& l : lessons) EXPECT_TRUE(direct.count(l)) << l << " is installed but no button opens it";
  for (auto& l : packaged) EXPECT_TRUE(byPackage.count(l)) << l << " is a package but no button asks for it";
  // The stand-alone games are installed scenes too, under names of their own.
  for (auto& l : direct) EXPECT_TRUE(installed.count(l)) << "a button opens " << l << ", which is not installed";
  EXPECT_TRUE(direct.count("videos")) << "the video page has a card of its own";
  for (auto& l : byPackage) EXPECT_TRUE(packaged.count(l)) << "a button asks for package " << l << ", which is not built";
}

TEST_F(Menu, ReadsRightToLeftAndOpensAtTheFirstLessons) {
  // The bar runs right to left: its value 0 (page 0) at the right end.
  const json* bar = component(obj("scrollbar"), "Scrollbar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ((*bar)["direction"], "rightToLeft");
  // Page tabs and pages go leftwards with their number.
  for (int p = 1; p < 8; ++p) {
    EXPECT_LT(posX(obj("pageBtn" + std::to_string(p))), posX(obj("pageBtn" + std::to_string(p - 1)))) << "tab " << p;
    EXPECT_LT(posX(obj("page" + std::to_string(p))), posX(obj("page" + std::to_string(p - 1)))) << "page " << p;
  }
  // A view on a right-to-left bar at value v shows the strip from its right end: the page of
  // each value is the one in the viewport's middle there.
  const json* view = component(obj("carousel"), "ScrollRect");
  ASSERT_NE(view, nullptr);
  const float range = (*view)["contentSize"][0].get<float>() - (*view)["viewportSize"][0].get<float>();
  for (int p = 0; p < 8; ++p) {
    const float stripX = -(range / 2 - values[static_cast<size_t>(p)] * range);
    EXPECT_NEAR(stripX + posX(obj("page" + std::to_string(p))), 0, 1) << "page " << p << " at its value";
  }
  // A page's cards run from the right too.
  for (int p = 0; p < 8; ++p) {
    auto cs = cards(p);
    for (size_t k = 1; k < cs.size(); ++k) {
      if ((*cs[k])["position"][1] != (*cs[k - 1])["position"][1]) continue;  // a new row
      EXPECT_LT(posX(*cs[k]), posX(*cs[k - 1])) << (*cs[k])["name"];
    }
  }
  // A first start opens at the page that holds lessons 1 to 3, in that order from the right.
  constexpr int kFirst = 5;
  auto first = cards(kFirst);
  ASSERT_EQ(first.size(), 3u);
  std::vector<std::string> opened;
  for (const json* c : first) {
    const json* b = component(*c, "Button");
    ASSERT_NE(b, nullptr) << (*c)["name"];
    const json& a = (*b)["onClick"][0];
    opened.push_back(a["op"] == "GoToGame" ? a["arg"].get<std::string>() : "package " + a["arg"].dump());
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"game_1", "package 0", "package 1"}));
  EXPECT_EQ((*component(obj("background"), "Image"))["sprite"], "mn_back" + std::to_string(kFirst));
  EXPECT_EQ((*component(obj("pageIcon"), "Image"))["sprite"], "mn_icon" + std::to_string(kFirst));
  // The next page (a larger value) lies to the left, and so does its arrow.
  EXPECT_LT(posX(obj("nextBtn")), 0);
  EXPECT_GT(posX(obj("backBtn")), 0);
}

TEST_F(Menu, EveryLessonCardShowsItsOwnPictureAndNoTextsOverlap) {
  std::set<std::set<std::string>> pictures;
  int available = 0;
  for (int p = 0; p < 8; ++p)
    for (const json* card : cards(p)) {
      const std::string name = (*card)["name"];
      std::optional<Box> cardBox = boxOf(*card, "Image");
      ASSERT_TRUE(cardBox) << name;
      const Box local{0, 0, cardBox->w, cardBox->h};
      // The texts and pictures on a card: inside it, and never on one another.
      std::vector<std::pair<std::string, Box>> parts;
      for (const auto& c : (*card)["children"]) {
        std::optional<Box> b = boxOf(c, "RtlText");
        if (!b) b = boxOf(c, "Image");
        ASSERT_TRUE(b) << name << "/" << c["name"];
        EXPECT_TRUE(b->inside(local)) << name << "/" << c["name"] << " reaches past its card";
        for (auto& [other, ob] : parts) EXPECT_FALSE(b->overlaps(ob)) << name << ": " << c["name"] << " lies on " << other;
        parts.emplace_back(c["name"], *b);
      }
      if (!component(*card, "Button")) {
        // A lesson still to come keeps its "soon" card.
        const json* soon = child(*card, "soon");
        ASSERT_NE(soon, nullptr) << name;
        EXPECT_EQ((*component(*soon, "RtlText"))["text"], "به زودی");
        continue;
      }
      ++available;
      const json* picture = child(*card, "picture");
      ASSERT_NE(picture, nullptr) << name;
      std::set<std::string> sprites;
      for (const auto& shape : (*picture)["children"]) sprites.insert((*component(shape, "Image"))["sprite"]);
      EXPECT_GE(sprites.size(), 3u) << name;
      for (const std::string& sp : sprites) EXPECT_TRUE(menu["sprites"].contains(sp)) << sp;
      pictures.insert(sprites);
    }
  EXPECT_EQ(available, 37) << "every lesson, the addition and subtraction games, colouring, mixing, the memory cards, the box "
                              "connecting game, the narrations, the star timer, the bundle host, the video page, the "
                              "new-objects and word-colouring games and the games' menu open from their cards";
  EXPECT_EQ(pictures.size(), static_cast<size_t>(available)) << "every lesson shows a picture of its own";
}

TEST_F(Menu, PageTabsShowTheirNumberLargeAndClearOnTheirColour) {
  const std::string digits[] = {"۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸"};
  for (int p = 0; p < 8; ++p) {
    const json& tab = obj("pageBtn" + std::to_string(p));
    std::optional<Box> tabBox = boxOf(tab, "Image");
    ASSERT_TRUE(tabBox) << p;
    const json* number = child(tab, "number");
    const json* icon = child(tab, "icon");
    ASSERT_TRUE(number && icon) << p;
    const json* text = component(*number, "Text");
    ASSERT_NE(text, nullptr) << p;
    EXPECT_EQ((*text)["text"], digits[p]);
    // A child reads the number at a glance: half the tab's height at least, and not on the icon.
    EXPECT_GE((*text)["fontSize"].get<float>(), tabBox->h / 2) << "tab " << p;
    const Box local{0, 0, tabBox->w, tabBox->h};
    std::optional<Box> numberBox = boxOf(*number, "Text"), iconBox = boxOf(*icon, "Image");
    ASSERT_TRUE(numberBox && iconBox) << p;
    EXPECT_TRUE(numberBox->inside(local)) << "tab " << p;
    EXPECT_TRUE(iconBox->inside(local)) << "tab " << p;
    EXPECT_FALSE(numberBox->overlaps(*iconBox)) << "tab " << p;
    const std::string tabColour = menu["sprites"][(*component(tab, "Image"))["sprite"].get<std::string>()]["color"];
    EXPECT_GE(contrast((*text)["color"], tabColour), 3.0) << "tab " << p << ": " << (*text)["color"] << " on " << tabColour;
  }
}

TEST_F(Menu, PageTitlesAndLessonLabelsReadClearlyOnWhatTheyStandOn) {
  auto spriteColour = [&](const json& o) {
    return menu["sprites"][(*component(o, "Image"))["sprite"].get<std::string>()]["color"].get<std::string>();
  };
  int labels = 0;
  for (int p = 0; p < 8; ++p) {
    const json& page = obj("page" + std::to_string(p));
    const json* title = child(page, "title");
    ASSERT_NE(title, nullptr) << p;
    const std::string titleInk = (*component(*title, "RtlText"))["color"];
    EXPECT_GE(contrast(titleInk, spriteColour(page)), 3.0) << "page " << p << "'s title: " << titleInk << " on " << spriteColour(page);
    for (const json* card : cards(p)) {
      if (!component(*card, "Button")) continue;  // a lesson still to come is grey on grey by design
      const json* label = child(*card, "label");
      ASSERT_NE(label, nullptr) << (*card)["name"];
      const std::string ink = (*component(*label, "RtlText"))["color"];
      EXPECT_GE(contrast(ink, spriteColour(*card)), 3.0) << (*card)["name"] << ": " << ink << " on " << spriteColour(*card);
      ++labels;
    }
  }
  EXPECT_EQ(labels, 37);
}

TEST_F(Menu, SettingsLinkLabelsKeepClearOfTheirPillsRoundedEnds) {
  const json* panel = child(obj("settingsBox"), "panel");
  ASSERT_NE(panel, nullptr);
  std::vector<std::pair<std::string, Box>> row;
  for (const auto& o : (*panel)["children"]) {
    std::optional<Box> pill = boxOf(o, "Image");
    if (!pill || !component(o, "Button") || pill->y != -240) continue;
    for (auto& [other, b] : row) EXPECT_FALSE(pill->overlaps(b)) << o["name"] << " lies on " << other;
    row.emplace_back(o["name"], *pill);
    const json* label = child(o, "label");
    if (!label) continue;  // the camera of the social page is a picture
    const json& sprite = menu["sprites"][(*component(o, "Image"))["sprite"].get<std::string>()];
    std::optional<Box> text = boxOf(*label, "RtlText");
    ASSERT_TRUE(text) << o["name"];
    // Where the label's top and bottom lines run, the pill's corner circles (inside its outline)
    // take this much off each end.
    const float radius = sprite.value("radius", 0.0f) * pill->h, outline = sprite.value("outlineWidth", 0.0f) * pill->h;
    const float rise = std::max(0.0f, radius - (pill->h - text->h) / 2);
    const float inset = outline + radius - std::sqrt(radius * radius - rise * rise);
    EXPECT_LE(text->w, pill->w - 2 * inset) << o["name"] << "'s label runs into its rounded ends";
  }
  EXPECT_EQ(row.size(), 6u) << "the camera, whatsapp, call, share, store page and other games";
}

TEST_F(Menu, CloseButtonsStayRoundAndCrossesSitInTheirMiddle) {
  int closers = 0;
  std::vector<const json*> all;
  collect(menu["objects"], all);
  for (const json* o : all) {
    const std::string name = (*o)["name"];
    if (name.find("CloseBtn") == std::string::npos) continue;
    ++closers;
    std::optional<Box> b = boxOf(*o, "Image");
    ASSERT_TRUE(b) << name;
    EXPECT_EQ(b->w, b->h) << name << " is no circle";
    EXPECT_EQ(menu["sprites"][(*component(*o, "Image"))["sprite"].get<std::string>()]["shape"], "circle") << name;
    const json* cross = child(*o, "cross");
    ASSERT_NE(cross, nullptr) << name;
    std::optional<Box> c = boxOf(*cross, "Image");
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(c->w, c->h) << name;
    EXPECT_EQ(c->x, 0) << name;
    EXPECT_EQ(c->y, 0) << name;
    EXPECT_TRUE(c->inside(Box{0, 0, b->w, b->h})) << name;
  }
  EXPECT_EQ(closers, 2);
}

TEST(ShellScenes, BackgroundsReachPastSixteenByNine) {
  // At 20:9 the canvas shows 2400 x 1080 units, at 8:3 2880: the full-screen pictures cover that.
  for (const char* scene : {"start", "intro", "menu-btn"}) {
    json s = readJson(kBuilt / "assets/scenes" / (std::string(scene) + ".json"));
    std::vector<const json*> all;
    collect(s["objects"], all);
    int full = 0;
    for (const json* o : all) {
      const json* img = component(*o, "Image");
      if (!img) continue;
      float w = (*img)["size"][0].get<float>(), h = (*img)["size"][1].get<float>();
      if (w < 1920 || h < 1080) continue;  // not a full-screen picture
      ++full;
      EXPECT_GE(w, 2880) << scene << ": " << (*o)["name"];
      EXPECT_GE(h, 1440) << scene << ": " << (*o)["name"];
    }
    EXPECT_GE(full, 1) << scene;
  }
}

}  // namespace
