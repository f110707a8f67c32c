// Every scene a child plays, on the screen shapes of tablets and phones: whatever the child must
// touch (buttons, fields, bars, pieces, characters, drop targets) lies inside the rectangle the
// screen shows. The scenes are the built ones, played headless through a whole App.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "shell/menu.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

struct Shape {
  const char* name;
  Vec2 screen;
};
const Shape kShapes[] = {
    {"4:3", {1440, 1080}}, {"16:10", {1728, 1080}}, {"16:9", {1920, 1080}}, {"20:9", {2400, 1080}}};

bool hasWord(const std::string& className, const char* word) {
  std::string lower = className;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(word) != std::string::npos;
}

// Drag pieces, also under the lesson-5 spelling their scenes keep ("dargG5").
bool isPiece(const std::string& className) { return hasWord(className, "drag") || hasWord(className, "darg"); }

// A thing on screen the child must be able to reach, with the rectangle it takes there.
struct Touchable {
  const GameObject* object;
  std::string what;  // the component(s) that make it one
  Rect onScreen;
  Rect visible;
};

std::string path(const GameObject& o) {
  std::string p = o.name();
  for (const GameObject* x = o.parent(); x; x = x->parent()) p = x->name() + "/" + p;
  return p;
}

Collider2D* enabledCollider(const GameObject& o) {
  for (auto& c : o.components())
    if (auto* col = dynamic_cast<Collider2D*>(c.get()); col && col->enabled()) return col;
  return nullptr;
}

// The collider's axis-aligned rectangle on screen (the main camera's pixels).
Rect colliderOnScreen(Camera& cam, const Collider2D& col) {
  const GameObject& o = col.gameObject();
  Vec3 s = o.lossyScale();
  Vec2 half{0.5f, 0.5f}, centre{col.offset.x * s.x, col.offset.y * s.y};
  if (auto* box = dynamic_cast<const BoxCollider2D*>(&col)) {
    half = {std::fabs(box->size.x * s.x) / 2, std::fabs(box->size.y * s.y) / 2};
  } else if (auto* circle = dynamic_cast<const CircleCollider2D*>(&col)) {
    float r = circle->radius * std::max(std::fabs(s.x), std::fabs(s.y));
    half = {r, r};
  } else if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&col); poly && !poly->points.empty()) {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (Vec2 p : poly->points)
      x0 = std::min(x0, p.x * s.x), x1 = std::max(x1, p.x * s.x), y0 = std::min(y0, p.y * s.y), y1 = std::max(y1, p.y * s.y);
    centre = {centre.x + (x0 + x1) / 2, centre.y + (y0 + y1) / 2};
    half = {(x1 - x0) / 2, (y1 - y0) / 2};
  }
  Vec3 p = o.position();
  Vec3 a = cam.worldToScreen({p.x + centre.x - half.x, p.y + centre.y - half.y, p.z});
  Vec3 b = cam.worldToScreen({p.x + centre.x + half.x, p.y + centre.y + half.y, p.z});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// Objects a drag component drops onto (its fields "target..." naming objects).
// A piece that names its target by a word: the object of that name, else the first whose name
// contains it (the piece's own object excepted).
const GameObject* namedTarget(World& w, const GameObject& piece, const std::string& word) {
  if (word.empty()) return nullptr;
  const GameObject* containing = nullptr;
  for (GameObject* o : w.sceneOrder()) {
    if (o == &piece) continue;
    if (o->name() == word) return o;
    if (!containing && o->name().find(word) != std::string::npos) containing = o;
  }
  return containing;
}

std::vector<const GameObject*> dropTargets(World& w) {
  std::vector<const GameObject*> out;
  for (GameObject* o : w.sceneOrder())
    for (auto& c : o->components()) {
      const ClassInfo* info = c->classInfo();
      if (!info || !isPiece(info->name)) continue;
      for (const FieldInfo& f : info->fields) {
        if (f.kind == FieldKind::String && (f.name == "witchtarget" || f.name == "TargeName")) {
          Value v = f.get(*c, 0);
          if (auto* word = std::get_if<std::string>(&v))
            if (const GameObject* t = namedTarget(w, *o, *word)) out.push_back(t);
          continue;
        }
        if (f.kind != FieldKind::Object || f.name.rfind("target", 0) != 0) continue;
        for (size_t i = 0; i < f.size(*c); ++i) {
          Value v = f.get(*c, i);
          if (auto* t = std::get_if<GameObject*>(&v); t && *t) out.push_back(*t);
        }
      }
    }
  return out;
}

// The pictures a drawing lesson is drawn on (a controller that draws strokes names them as its
// stages); their colliders mark where the finger is meant to go.
std::vector<const GameObject*> drawingAreas(World& w) {
  std::vector<const GameObject*> out;
  for (GameObject* o : w.sceneOrder())
    for (auto& c : o->components()) {
      const ClassInfo* info = c->classInfo();
      if (!info || !info->field("trailTemplate")) continue;
      for (const char* name : {"firstgame", "seceondgame", "thirdgame"})
        if (const FieldInfo* f = info->field(name); f && f->kind == FieldKind::Object) {
          Value v = f->get(*c, 0);
          if (auto* t = std::get_if<GameObject*>(&v); t && *t) out.push_back(*t);
        }
    }
  return out;
}

// What a child must touch now: interactable UI controls with a graphic, objects with an enabled
// collider and a touch, drag or button component, the objects pieces are dropped onto and the
// pictures drawn on.
std::vector<Touchable> touchables(World& w) {
  std::vector<Touchable> out;
  Camera* cam = w.mainCamera();
  std::vector<const GameObject*> targets = dropTargets(w);
  std::vector<const GameObject*> areas = drawingAreas(w);
  for (GameObject* o : w.sceneOrder()) {
    if (!o->activeInHierarchy()) continue;
    std::string what;
    for (auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      bool ui = (dynamic_cast<Button*>(c.get()) && static_cast<Button*>(c.get())->interactable) ||
                (dynamic_cast<InputField*>(c.get()) && static_cast<InputField*>(c.get())->interactable) ||
                (dynamic_cast<Slider*>(c.get()) && static_cast<Slider*>(c.get())->interactable) ||
                (dynamic_cast<Scrollbar*>(c.get()) && static_cast<Scrollbar*>(c.get())->interactable);
      bool world = hasWord(c->className(), "touch") || isPiece(c->className()) || hasWord(c->className(), "button");
      if (ui || world) what += (what.empty() ? "" : ", ") + c->className();
    }
    auto* g = o->getComponent<Graphic>();
    Canvas* canvas = g ? canvasOf(*o) : nullptr;
    if (!what.empty() && canvas && g->enabled() && (o->getComponent<Button>() || o->getComponent<InputField>() ||
                                                   o->getComponent<Slider>() || o->getComponent<Scrollbar>())) {
      out.push_back({o, what, g->screenRect(), shownRect(*o)});
      continue;
    }
    Collider2D* col = enabledCollider(*o);
    if (!col || !cam) continue;
    bool target = std::find(targets.begin(), targets.end(), o) != targets.end();
    bool area = std::find(areas.begin(), areas.end(), o) != areas.end();
    if (what.empty() && !target && !area) continue;
    if (what.empty()) what = target ? "drop target" : "drawing area";
    out.push_back({o, what, colliderOnScreen(*cam, *col), cam->pixelRect()});
  }
  return out;
}

bool within(const Rect& r, const Rect& v) {
  const float e = 0.5f;  // rounding of a pixel
  return r.x >= v.x - e && r.y >= v.y - e && r.x + r.w <= v.x + v.w + e && r.y + r.h <= v.y + v.h + e;
}

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "x " << r.x << ".." << r.x + r.w << ", y " << r.y << ".." << r.y + r.h;
  return s.str();
}

// Switches on everything a child is meant to touch at some point (a piece that appears later, a
// character whose turn comes, a box that opens): the object with the parents that hide it, and
// its collider. Not what a scroll view shows by scrolling: the test scrolls there itself.
void switchOnTheRest(World& w) {
  std::vector<const GameObject*> targets = dropTargets(w);
  std::vector<const GameObject*> areas = drawingAreas(w);
  auto inScrollContent = [&](const GameObject* o) {
    for (ScrollRect* r : w.findComponents<ScrollRect>())
      for (const GameObject* x = o; x; x = x->parent())
        if (x == r->content.get()) return true;
    return false;
  };
  std::vector<GameObject*> wanted;
  for (GameObject* o : w.sceneOrder()) {
    if (inScrollContent(o)) continue;
    bool touch = o->getComponent<Button>() || o->getComponent<InputField>() || o->getComponent<Slider>() ||
                 o->getComponent<Scrollbar>() || std::find(targets.begin(), targets.end(), o) != targets.end();
    for (auto& c : o->components())
      touch = touch || hasWord(c->className(), "touch") || isPiece(c->className());
    if (touch) wanted.push_back(o);
  }
  for (GameObject* o : wanted) {
    for (GameObject* x = o; x; x = x->parent())
      if (!x->activeSelf()) x->setActive(true);
    for (auto& c : o->components())
      if (auto* col = dynamic_cast<Collider2D*>(c.get())) col->setEnabled(true);
  }
}

struct Case {
  std::string scene;
  Shape shape;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.scene << " at " << c.shape.name; }

class ScreenShapes : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    AppOptions o;
    o.dataDir = dir_.path() / "data";
    o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
    o.screen = GetParam().shape.screen;
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    app_->setAudioOut(&audio_);
  }

  World& w() { return app_->world(); }
  void until(double sceneSeconds) {
    app_->runFrame();
    while (w().sceneTime() < sceneSeconds - 1e-6) app_->runFrame();
  }
  // Every touchable now shown must lie inside its visible rectangle.
  void expectAllInside(const std::string& state) {
    const Case& c = GetParam();
    std::vector<Touchable> all = touchables(w());
    for (const Touchable& t : all)
      EXPECT_TRUE(within(t.onScreen, t.visible))
          << c.scene << " at " << c.shape.name << " (" << c.shape.screen.x << "x" << c.shape.screen.y << "), " << state
          << ": " << path(*t.object) << " [" << t.what << "] lies at " << describe(t.onScreen) << ", outside "
          << describe(t.visible);
    checked_ += all.size();
  }

  TempDir dir_{"shapes"};
  HeadlessAudioOut audio_;
  std::unique_ptr<App> app_;
  size_t checked_ = 0;
};

TEST_P(ScreenShapes, WhatAChildTouchesLiesOnScreen) {
  const Case& c = GetParam();
  if (c.scene == "menu-btn") {
    // The first visit: the name box over the menu.
    ASSERT_EQ(app_->loadDirect("menu-btn"), "");
    until(2.5);
    ASSERT_TRUE(w().findAny("nameBox")->activeInHierarchy());
    expectAllInside("name box");
    // A child with a name: every page of the carousel in turn, then the boxes and buttons that
    // open later.
    app_->prefs().setInt("first", 1);
    app_->prefs().setInt("firtUse", 1);
    ASSERT_EQ(app_->loadDirect("menu-btn"), "");
    until(2.5);
    auto* carousel = w().findComponent<scrollMenu>();
    ASSERT_NE(carousel, nullptr);
    for (int page = 0; page < static_cast<int>(carousel->values.size()); ++page) {
      carousel->changeBtnPos(page);
      until(w().sceneTime() + 3);
      ASSERT_TRUE(w().findAny("lessons" + std::to_string(page))->activeInHierarchy()) << "page " << page;
      expectAllInside("page " + std::to_string(page));
    }
  } else {
    ASSERT_EQ(app_->loadDirect(c.scene), "");
    // Lessons: long enough for the speaker to come in and the first things to touch to appear.
    until(c.scene.rfind("game_", 0) == 0 ? 20.0 : 0.5);
    ASSERT_EQ(w().scenes().activeSceneName(), c.scene);
    expectAllInside("as played");
  }
  switchOnTheRest(w());
  expectAllInside("with everything switched on");
  if (c.scene != "start" && c.scene != "intro") {
    EXPECT_GT(checked_, 3u) << "the scene has things to touch";
  }
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* scene : {"start", "intro", "menu-btn", "game_1", "game_2", "game_3", "game_4", "game_5", "game_6", "game_7",
                            "game_8", "game_9", "game_10", "game_11", "game_12", "game_13", "game_14", "game_15",
                            "game_16", "game_17", "game_17_2", "addition", "subtraction",
                            "game_26",
                            "game_28",
                            "game_21", "game_22", "game_27",
                            "game_18", "game_20",
                            "cards", "connect", "colouring", "mixing",
                            "narrations", "startimer", "bundlehost", "videos",
                            "newobjects", "wordcolour", "menu"})
    for (const Shape& s : kShapes) out.push_back({scene, s});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string n = info.param.scene + "_" + info.param.shape.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreenShapes, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace mv
