#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

// Records the calls UI actions make on it.
class UiTestRecorder : public Component {
  MV_CLASS(UiTestRecorder)
 public:
  std::vector<std::string> taken;
  int pings = 0;
  void take(const std::string& s) { taken.push_back(s); }
  void ping() { pings++; }
};
MV_REGISTER(UiTestRecorder, c) { c.op("Take", &UiTestRecorder::take).op("Ping", &UiTestRecorder::ping); }

// A second class with the same operation name, to see actions without a class reach both.
class UiTestOther : public Component {
  MV_CLASS(UiTestOther)
 public:
  std::vector<std::string> taken;
  void take(const std::string& s) { taken.push_back(s); }
};
MV_REGISTER(UiTestOther, c) { c.op("Take", &UiTestOther::take); }

namespace {

int errorLines(World& w, const std::string& needle) {
  int n = 0;
  for (auto& l : w.log().lines())
    if (l.rfind("error: ", 0) == 0 && l.find(needle) != std::string::npos) ++n;
  return n;
}

GameObject* byName(World& w, const std::string& name) { return w.findAny(name); }

// One frame in which the UI step routes the pointer, as a backend does.
void frame(World& w) {
  w.queueUi([&w] { UiInput::route(w); });
  w.runFrame();
}

void pressAt(World& w, Vec2 p) {
  w.input().setPointer(p, true);
  frame(w);
}
void moveTo(World& w, Vec2 p) {
  w.input().setPointerPosition(p);
  frame(w);
}
void releaseAt(World& w, Vec2 p) {
  w.input().setPointer(p, false);
  frame(w);
}

std::string load(World& w, const std::string& text) {
  return w.scenes().addFromText(SceneText{text, "ui test scene", nullptr});
}

}  // namespace

// ---------------------------------------------------------------- canvas

TEST(Canvas, ScaleBlendsWidthAndHeightLogarithmically) {
  struct Case {
    Vec2 screen;
    float match;
    float scale;
  };
  const Case cases[] = {
      {{1920, 1080}, 0.5f, 1.0f},
      {{960, 540}, 0.5f, 0.5f},
      {{1080, 1920}, 0.0f, 0.5625f},
      {{1080, 1920}, 1.0f, 1920.0f / 1080.0f},
      {{1080, 1920}, 0.5f, 1.0f},  // sqrt(0.5625 * 1.7778)
      {{2400, 1080}, 0.5f, std::sqrt(1.25f)},
      {{2400, 1080}, 0.25f, std::pow(1.25f, 0.75f)},
  };
  World w;
  auto* canvas = w.createObject("Canvas")->addComponent<Canvas>();
  canvas->screenMatchMode = "matchWidthOrHeight";
  for (auto& c : cases) {
    w.input().setScreenSize(c.screen);
    canvas->matchWidthOrHeight = c.match;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4) << c.screen.x << "x" << c.screen.y << " match " << c.match;
  }
}

TEST(Canvas, ExpandFitsTheReferenceIntoTheMainCamerasViewport) {
  // Without a main camera the whole screen is seen; with one, its viewport (letterboxed below
  // 16:9). Either way the 1920 x 1080 reference fits whole: the width decides on narrower
  // rectangles, the height on wider ones.
  struct Case {
    Vec2 screen;
    std::optional<Rect> camera;  // the main camera's viewport, if the world has one
    Rect visible;
    float scale;
  };
  const Case cases[] = {
      {{1920, 1080}, std::nullopt, {0, 0, 1920, 1080}, 1.0f},
      {{1440, 1080}, std::nullopt, {0, 0, 1440, 1080}, 0.75f},
      {{1728, 1080}, std::nullopt, {0, 0, 1728, 1080}, 0.9f},
      {{2400, 1080}, std::nullopt, {0, 0, 2400, 1080}, 1.0f},
      {{1080, 1920}, std::nullopt, {0, 0, 1080, 1920}, 0.5625f},
      {{1440, 1080}, Rect{0, 0.125f, 1, 0.75f}, {0, 135, 1440, 810}, 0.75f},
      {{1728, 1080}, Rect{0, 0.05f, 1, 0.9f}, {0, 54, 1728, 972}, 0.9f},
      {{2400, 1080}, Rect{0, 0, 1, 1}, {0, 0, 2400, 1080}, 1.0f},
      // A camera on the right half: the canvas follows it.
      {{1920, 1080}, Rect{0.5f, 0, 0.5f, 1}, {960, 0, 960, 1080}, 0.5f},
  };
  for (auto& c : cases) {
    World w;
    w.input().setScreenSize(c.screen);
    if (c.camera) {
      GameObject* cam = w.createObject("Main Camera");
      cam->setTag("MainCamera");
      cam->addComponent<Camera>()->rect = *c.camera;
    }
    GameObject* root = w.createObject("Canvas");
    auto* canvas = root->addComponent<Canvas>();
    canvas->matchWidthOrHeight = 0;  // no part in "expand"
    // A background wider and taller than the reference, and a button in its top-left corner.
    GameObject* back = w.createObject("back", root);
    back->addComponent<Image>()->size = {4000, 4000};
    GameObject* corner = w.createObject("corner", root);
    corner->setLocalPosition({-910, 490, 0});
    auto* cornerImg = corner->addComponent<Image>();
    const std::string what = std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)) +
                             (c.camera ? " with a camera" : "");
    Rect v = canvas->visibleRect();
    EXPECT_NEAR(v.x, c.visible.x, 0.01) << what;
    EXPECT_NEAR(v.y, c.visible.y, 0.01) << what;
    EXPECT_NEAR(v.w, c.visible.w, 0.01) << what;
    EXPECT_NEAR(v.h, c.visible.h, 0.01) << what;
    EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5) << what;
    // The corner button lies inside the visible rectangle, touching it on one side at least.
    Rect r = cornerImg->screenRect();
    EXPECT_GE(r.x, v.x - 0.01) << what;
    EXPECT_LE(r.y + r.h, v.y + v.h + 0.01) << what;
    EXPECT_TRUE(std::fabs(r.x - (v.x + v.w / 2 - 960 * c.scale)) < 0.01) << what;
    Vec2 mid{r.x + r.w / 2, r.y + r.h / 2};
    EXPECT_TRUE(cornerImg->containsScreenPoint(mid)) << what;
    Vec2 back2 = canvas->screenToCanvas(mid);
    EXPECT_NEAR(back2.x, -910, 1e-2) << what;
    EXPECT_NEAR(back2.y, 490, 1e-2) << what;
    // The background reaches past the visible rectangle, but only its visible part is touched.
    auto* backImg = back->getComponent<Image>();
    EXPECT_TRUE(backImg->containsScreenPoint({v.x + 1, v.y + 1})) << what;
    EXPECT_FALSE(backImg->containsScreenPoint({v.x + v.w / 2, v.y - 1})) << what;
    EXPECT_FALSE(backImg->containsScreenPoint({v.x - 1, v.y + v.h / 2})) << what;
    EXPECT_EQ(UiInput::topmostAt(w, {v.x + v.w / 2, v.y + v.h + 1}), nullptr) << what;
  }
}

TEST(Canvas, HitTestsFollowTheScreenSize) {
  World w;
  GameObject* root = w.createObject("Canvas");
  root->addComponent<Canvas>();
  // A panel moved and doubled in size holds the button; the button's canvas rectangle is
  // centred at (400, -200) with size 200 x 100.
  GameObject* panel = w.createObject("panel", root);
  panel->setLocalPosition({100, 0, 0});
  panel->setLocalScale({2, 2, 1});
  GameObject* btn = w.createObject("btn", panel);
  btn->setLocalPosition({150, -100, 0});
  auto* img = btn->addComponent<Image>();
  img->size = {100, 50};

  struct Probe {
    Vec2 screen;
    bool inside;
  };
  struct Case {
    Vec2 screen;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {{1920, 1080}, {{{1360, 340}, true}, {{1455, 385}, true}, {{1465, 340}, false}, {{1360, 395}, false}}},
      // Half the reference: everything on screen is half as far from the centre and half as big.
      {{960, 540}, {{{680, 170}, true}, {{725, 190}, true}, {{735, 170}, false}, {{1360, 340}, false}}},
  };
  for (auto& c : cases) {
    w.input().setScreenSize(c.screen);
    for (auto& p : c.probes)
      EXPECT_EQ(img->containsScreenPoint(p.screen), p.inside)
          << c.screen.x << "x" << c.screen.y << " at " << p.screen.x << "," << p.screen.y;
    Canvas* cv = canvasOf(*btn);
    ASSERT_NE(cv, nullptr);
    Vec2 s = cv->canvasToScreen(canvasPosition(*btn));
    Vec2 back = cv->screenToCanvas(s);
    EXPECT_NEAR(back.x, 400, 1e-3);
    EXPECT_NEAR(back.y, -200, 1e-3);
  }
  // Without a canvas nothing is hit.
  GameObject* loose = w.createObject("loose");
  auto* looseImg = loose->addComponent<Image>();
  EXPECT_FALSE(looseImg->containsScreenPoint({960, 540}));
}

// ---------------------------------------------------------------- buttons and actions

namespace {
const char* kButtonScene = R"({
  "objects": [
    {"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
      {"name": "panel", "ref": "panel"},
      {"name": "rec", "ref": "rec", "components": [
        {"class": "UiTestRecorder", "ref": "rec1"}, {"class": "UiTestRecorder"}, {"class": "UiTestOther"}]},
      {"name": "btn", "position": [0, 0], "components": [
        {"class": "Image", "size": [200, 100]},
        {"class": "Button", "onClick": [
          {"target": "panel", "class": "GameObject", "op": "SetActive", "arg": false},
          {"target": "rec", "class": "UiTestRecorder", "op": "Take", "arg": 7},
          {"target": "rec", "op": "Take", "arg": "both"},
          {"target": "rec1", "op": "Take", "arg": true},
          {"target": "rec", "op": "Missing"},
          {"target": "rec", "class": "UiTestRecorder", "op": "Take"},
          {"target": "rec", "class": "Camera", "op": "Take"},
          {"target": "rec", "class": "UiTestRecorder", "op": "Ping", "arg": 0.25}
        ]}
      ]},
      {"name": "under", "position": [300, 0], "components": [
        {"class": "Image", "size": [100, 100]},
        {"class": "Button", "onClick": [{"target": "rec", "class": "UiTestRecorder", "op": "Ping"}]}]},
      {"name": "cover", "position": [300, 0], "components": [{"class": "Image", "size": [100, 100]}]}
    ]}
  ]
})";
}  // namespace

TEST(Button, ActionsRunInOrderAndFailuresAreLogLines) {
  World w;
  ASSERT_EQ(load(w, kButtonScene), "");
  auto* btn = byName(w, "btn")->getComponent<Button>();
  auto recs = byName(w, "rec")->getComponents<UiTestRecorder>();
  auto* other = byName(w, "rec")->getComponent<UiTestOther>();
  ASSERT_EQ(recs.size(), 2u);
  ASSERT_EQ(btn->onClick.size(), 8u);
  EXPECT_NE(btn->onClick[1].describe().find("UiTestRecorder.Take(\"7\")"), std::string::npos);

  btn->click();
  EXPECT_FALSE(byName(w, "panel")->activeSelf());
  // A named class reaches the first component of that class; no class reaches every component
  // with the operation; a component id names that very component.
  EXPECT_EQ(recs[0]->taken, (std::vector<std::string>{"7", "both", "true", ""}));
  EXPECT_EQ(recs[1]->taken, (std::vector<std::string>{"both"}));
  EXPECT_EQ(other->taken, (std::vector<std::string>{"both"}));
  EXPECT_EQ(recs[0]->pings, 1);  // an argument for an operation that takes none is dropped
  EXPECT_EQ(errorLines(w, "'Missing'"), 1);
  EXPECT_EQ(errorLines(w, "has no Camera"), 1);

  // Not interactable, disabled or on an inactive object: a click does nothing.
  auto clicksNow = recs[0]->taken.size();
  btn->interactable = false;
  btn->click();
  btn->interactable = true;
  btn->setEnabled(false);
  btn->click();
  btn->setEnabled(true);
  byName(w, "btn")->setActive(false);
  btn->click();
  EXPECT_EQ(recs[0]->taken.size(), clicksNow);
  byName(w, "btn")->setActive(true);
  btn->click();
  EXPECT_EQ(recs[0]->taken.size(), clicksNow + 4);

  // An action whose target was destroyed is a log line too.
  w.destroy(byName(w, "panel"));
  btn->click();
  EXPECT_EQ(errorLines(w, "gone"), 1);
}

TEST(Button, SceneFilesRejectMalformedActions) {
  const char* bad[] = {
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": [{"op": "x"}]}]}]})",
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": [{"target": "nope", "op": "x"}]}]}]})",
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": [{"target": "b"}]}]}]})",
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": [{"target": "b", "op": "x", "when": 1}]}]}]})",
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": [{"target": "b", "op": "x", "arg": [1]}]}]}]})",
      R"({"objects": [{"name": "b", "components": [{"class": "Button", "onClick": {"target": "b", "op": "x"}}]}]})",
  };
  for (const char* text : bad) {
    World w;
    EXPECT_NE(load(w, text), "") << text;
    EXPECT_EQ(w.findAny("b"), nullptr) << text;
  }
}

TEST(Button, PointerClicksNeedPressAndReleaseOnTheSameTopmostButton) {
  World w;
  ASSERT_EQ(load(w, kButtonScene), "");
  auto* rec = byName(w, "rec")->getComponent<UiTestRecorder>();
  auto* btn = byName(w, "btn")->getComponent<Button>();
  btn->onClick = {btn->onClick[7]};  // just a ping
  Vec2 centre{960, 540}, beside{960 + 300, 540}, off{100, 100};

  pressAt(w, centre);
  EXPECT_EQ(rec->pings, 0);  // nothing on the press
  releaseAt(w, centre);
  EXPECT_EQ(rec->pings, 1);

  pressAt(w, centre);
  moveTo(w, off);
  releaseAt(w, off);  // slid off before letting go
  pressAt(w, off);
  moveTo(w, centre);
  releaseAt(w, centre);  // pressed elsewhere
  EXPECT_EQ(rec->pings, 1);

  // "under" is covered by "cover", which lies later in scene order: the press hits the cover.
  pressAt(w, beside);
  releaseAt(w, beside);
  EXPECT_EQ(rec->pings, 1);
  byName(w, "cover")->getComponent<Image>()->raycastTarget = false;
  pressAt(w, beside);
  releaseAt(w, beside);
  EXPECT_EQ(rec->pings, 2);

  // A button switched off between press and release gets no click; a button on an inactive
  // object is never hit.
  pressAt(w, centre);
  byName(w, "btn")->setActive(false);
  releaseAt(w, centre);
  pressAt(w, centre);
  releaseAt(w, centre);
  EXPECT_EQ(rec->pings, 2);

  // A child graphic (a label) passes the click to the button above it.
  byName(w, "btn")->setActive(true);
  GameObject* label = w.createObject("label", byName(w, "btn"));
  label->addComponent<Text>()->size = {50, 20};
  pressAt(w, centre);
  releaseAt(w, centre);
  EXPECT_EQ(rec->pings, 3);
}

// ---------------------------------------------------------------- slider

TEST(Slider, ClampsShowsItsFillAndReportsOnlyChanges) {
  World w;
  ASSERT_EQ(load(w, R"({"objects": [{"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
      {"name": "fill", "components": [{"class": "Image", "ref": "fillImg", "fillMethod": "horizontal"}]},
      {"name": "rec", "components": [{"class": "UiTestRecorder"}]},
      {"name": "bar", "components": [
        {"class": "Image", "size": [1000, 40]},
        {"class": "Slider", "minValue": 10, "maxValue": 20, "value": 25, "fill": "fillImg",
         "onValueChanged": [{"target": "rec", "op": "Take"}]}]}]}]})"),
            "");
  auto* s = byName(w, "bar")->getComponent<Slider>();
  auto* fill = byName(w, "fill")->getComponent<Image>();
  auto* rec = byName(w, "rec")->getComponent<UiTestRecorder>();
  EXPECT_EQ(s->value, 20);  // a scene value out of range is clamped when the slider wakes
  EXPECT_EQ(fill->fillAmount, 1);

  struct Step {
    float set, value, fill;
    bool reported;
  };
  const Step steps[] = {{15, 15, 0.5f, true}, {15, 15, 0.5f, false}, {-3, 10, 0, true},
                        {12.5f, 12.5f, 0.25f, true}, {99, 20, 1, true}, {20, 20, 1, false}};
  size_t reports = 0;
  for (auto& st : steps) {
    s->setValue(st.set);
    EXPECT_EQ(s->value, st.value) << st.set;
    EXPECT_NEAR(fill->fillAmount, st.fill, 1e-6) << st.set;
    if (st.reported) ++reports;
    ASSERT_EQ(rec->taken.size(), reports) << st.set;
  }
  EXPECT_EQ(rec->taken[0], "15");
  EXPECT_EQ(rec->taken[2], "12.5");

  // "SetValue" by name, as a wired call or animation event would.
  EXPECT_EQ(s->call("SetValue", {"11"}), "");
  EXPECT_NEAR(fill->fillAmount, 0.1f, 1e-6);

  // A finger on the bar sets the value from where it is: a quarter along gives 12.5.
  pressAt(w, {960 - 250, 540});
  EXPECT_NEAR(s->value, 12.5f, 1e-3);
  moveTo(w, {960 + 500, 540});
  releaseAt(w, {960 + 500, 540});
  EXPECT_NEAR(s->value, 20, 1e-3);
  s->interactable = false;
  pressAt(w, {960, 540});
  releaseAt(w, {960, 540});
  EXPECT_NEAR(s->value, 20, 1e-3);
}

// ---------------------------------------------------------------- scroll bar and scroll view

namespace {
// A strip three times as wide as its 1000-unit viewport: the content can move 2000 units.
const char* kScrollScene = R"({"objects": [{"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
  {"name": "rec", "components": [{"class": "UiTestRecorder", "ref": "viewRec"}, {"class": "UiTestOther", "ref": "barRec"}]},
  {"name": "view", "components": [
    {"class": "Image", "size": [1000, 500]},
    {"class": "ScrollRect", "content": "strip", "vertical": false, "horizontalScrollbar": "hbar",
     "onValueChanged": [{"target": "viewRec", "op": "Ping"}]}],
   "children": [
    {"name": "strip", "ref": "strip", "components": [{"class": "Image", "size": [3000, 500], "raycastTarget": false}],
     "children": [
      {"name": "lesson", "components": [
        {"class": "Image", "size": [200, 200]},
        {"class": "Button", "onClick": [{"target": "rec", "class": "UiTestRecorder", "op": "Take", "arg": "clicked"}]}]}]}]},
  {"name": "hbar", "ref": "hbar", "position": [0, -400], "components": [
    {"class": "Image", "size": [1000, 40]},
    {"class": "Scrollbar", "size": 0.2, "onValueChanged": [{"target": "barRec", "op": "Take"}]}]}]}]})";

struct ScrollFixture {
  World w;
  ScrollRect* view = nullptr;
  Scrollbar* bar = nullptr;
  GameObject* strip = nullptr;
  UiTestRecorder* viewRec = nullptr;
  UiTestOther* barRec = nullptr;
  explicit ScrollFixture() {
    auto err = load(w, kScrollScene);
    EXPECT_EQ(err, "");
    view = byName(w, "view")->getComponent<ScrollRect>();
    bar = byName(w, "hbar")->getComponent<Scrollbar>();
    strip = byName(w, "strip");
    viewRec = byName(w, "rec")->getComponent<UiTestRecorder>();
    barRec = byName(w, "rec")->getComponent<UiTestOther>();
  }
};
}  // namespace

TEST(ScrollRect, BarAndViewAreOneValueWithoutFeedback) {
  ScrollFixture f;
  // At 0 the strip's left edge sits on the viewport's left edge.
  EXPECT_NEAR(f.strip->localPosition().x, 1000, 1e-3);

  f.bar->setValue(0.5f);
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 0.5f);
  EXPECT_NEAR(f.strip->localPosition().x, 0, 1e-3);
  EXPECT_EQ(f.viewRec->pings, 1);
  EXPECT_EQ(f.barRec->taken, (std::vector<std::string>{"0.5"}));

  f.view->setHorizontalNormalizedPosition(1);
  EXPECT_EQ(f.bar->value, 1);
  EXPECT_NEAR(f.strip->localPosition().x, -1000, 1e-3);
  EXPECT_EQ(f.viewRec->pings, 2);
  EXPECT_EQ(f.barRec->taken.size(), 2u);

  // The same value again, from either side, is no change.
  f.bar->setValue(1);
  f.view->setHorizontalNormalizedPosition(1.7f);  // clamps to 1
  EXPECT_EQ(f.viewRec->pings, 2);
  EXPECT_EQ(f.barRec->taken.size(), 2u);

  // Written straight into the field (as code or a scenario may), the view catches up in the
  // frame's advance step and the bar follows.
  f.view->horizontalNormalizedPosition = 0.25f;
  f.w.runFrame();
  EXPECT_EQ(f.bar->value, 0.25f);
  EXPECT_NEAR(f.strip->localPosition().x, 500, 1e-3);
  EXPECT_EQ(f.viewRec->pings, 3);
  EXPECT_EQ(f.barRec->taken.size(), 3u);

  // A bar with steps decides the positions: five steps allow 0, 0.25, 0.5, 0.75, 1.
  f.bar->numberOfSteps = 5;
  f.view->setHorizontalNormalizedPosition(0.8f);
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 0.75f);
  EXPECT_EQ(f.bar->value, 0.75f);
  EXPECT_EQ(f.viewRec->pings, 4);
  EXPECT_EQ(f.barRec->taken.size(), 4u);

  // While the view is off, the bar moves alone; switched on again, the view's own position
  // holds and the bar shows it.
  byName(f.w, "view")->setActive(false);
  f.bar->setValue(0);
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 0.75f);
  byName(f.w, "view")->setActive(true);
  EXPECT_EQ(f.bar->value, 0.75f);
}

TEST(ScrollRect, FingerDragsMoveTheStripCancelTheClickAndFling) {
  ScrollFixture f;
  f.view->setHorizontalNormalizedPosition(0.5f);  // the strip's centre in view: "lesson" at the screen centre
  auto* lessonRec = f.viewRec;
  Vec2 p{960, 540};

  // A tap on the lesson button inside the strip clicks it and moves nothing.
  pressAt(f.w, p);
  releaseAt(f.w, p);
  EXPECT_EQ(lessonRec->taken, (std::vector<std::string>{"clicked"}));
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 0.5f);

  // A press that moves a few pixels is still a tap.
  pressAt(f.w, p);
  moveTo(f.w, {p.x - 5, p.y});
  releaseAt(f.w, {p.x - 5, p.y});
  EXPECT_EQ(lessonRec->taken.size(), 2u);

  // Dragging 400 px to the left in 4 frames moves the strip with the finger (0.2 of its range),
  // the bar follows, and the button under the finger gets no click.
  f.view->inertia = false;
  pressAt(f.w, p);
  for (int i = 1; i <= 4; ++i) moveTo(f.w, {p.x - 100.0f * i, p.y});
  releaseAt(f.w, {p.x - 400, p.y});
  EXPECT_NEAR(f.view->horizontalNormalizedPosition, 0.7f, 1e-4);
  EXPECT_NEAR(f.bar->value, 0.7f, 1e-4);
  EXPECT_NEAR(f.strip->localPosition().x, -400, 0.1);
  EXPECT_EQ(lessonRec->taken.size(), 2u);
  EXPECT_EQ(f.view->velocity.x, 0);

  // With inertia the strip coasts on after the finger lifts, slows down and stops.
  f.view->inertia = true;
  f.view->setHorizontalNormalizedPosition(0.2f);
  pressAt(f.w, p);
  for (int i = 1; i <= 4; ++i) moveTo(f.w, {p.x - 50.0f * i, p.y});
  releaseAt(f.w, {p.x - 200, p.y});
  float atRelease = f.view->horizontalNormalizedPosition;
  EXPECT_LT(f.view->velocity.x, 0);  // the content moves left
  for (int i = 0; i < 600; ++i) f.w.runFrame();
  EXPECT_EQ(f.view->velocity.x, 0);
  EXPECT_GT(f.view->horizontalNormalizedPosition, atRelease + 0.05f);
  EXPECT_LT(f.view->horizontalNormalizedPosition, 1.0f);
  EXPECT_EQ(f.bar->value, f.view->horizontalNormalizedPosition);

  // A drag against the end stops there.
  f.view->beginDrag();
  f.view->drag({-100000, 0});
  f.view->endDrag();
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 1);
  EXPECT_NEAR(f.strip->localPosition().x, -1000, 1e-3);
}

TEST(Scrollbar, AFingerOnTheBarSetsItAndTheView) {
  ScrollFixture f;
  // The bar spans screen x 460 .. 1460 with a handle a fifth of it: the handle's centre can go
  // from 560 to 1360.
  float y = 540 - 400;
  pressAt(f.w, {960, y});
  EXPECT_NEAR(f.bar->value, 0.5f, 1e-4);
  EXPECT_NEAR(f.view->horizontalNormalizedPosition, 0.5f, 1e-4);
  moveTo(f.w, {1360, y});
  releaseAt(f.w, {1360, y});
  EXPECT_NEAR(f.bar->value, 1, 1e-4);
  EXPECT_NEAR(f.strip->localPosition().x, -1000, 0.1);
  f.bar->direction = "rightToLeft";
  pressAt(f.w, {1360, y});
  releaseAt(f.w, {1360, y});
  EXPECT_NEAR(f.bar->value, 0, 1e-4);
  EXPECT_EQ(f.bar->call("SetValue", {"0.25"}), "");
  EXPECT_EQ(f.view->horizontalNormalizedPosition, 0.25f);
}

TEST(ScrollRect, ContentIsTouchedOnlyInsideTheViewport) {
  ScrollFixture f;
  // The lesson button (200 wide) at canvas x 400 .. 600: the viewport ends at 500.
  f.view->setHorizontalNormalizedPosition(0.25f);
  GameObject* lesson = byName(f.w, "lesson");
  Rect shown = shownRect(*lesson);
  EXPECT_NEAR(shown.x, 460, 1e-3);
  EXPECT_NEAR(shown.w, 1000, 1e-3);
  pressAt(f.w, {1510, 540});
  releaseAt(f.w, {1510, 540});
  EXPECT_TRUE(f.viewRec->taken.empty()) << "the part past the viewport is not drawn, so not touched";
  pressAt(f.w, {1410, 540});
  releaseAt(f.w, {1410, 540});
  EXPECT_EQ(f.viewRec->taken, (std::vector<std::string>{"clicked"}));
}

TEST(ScrollRect, ABarRunningRightToLeftCountsTheViewFromTheRight) {
  ScrollFixture f;
  f.bar->direction = "rightToLeft";
  f.view->inertia = false;
  f.view->setHorizontalNormalizedPosition(1);
  f.view->setHorizontalNormalizedPosition(0);
  // At 0 the strip's right edge sits on the viewport's right edge; at 1 its left edge.
  EXPECT_NEAR(f.strip->localPosition().x, -1000, 1e-3);
  f.bar->setValue(0.25f);
  EXPECT_NEAR(f.strip->localPosition().x, -500, 1e-3);
  f.bar->setValue(1);
  EXPECT_NEAR(f.strip->localPosition().x, 1000, 1e-3);

  // The content still follows the finger: dragging it 400 px to the right shows more of its
  // left side, which now means a larger value (the bar's handle moves left, against the finger,
  // as a bar's handle does).
  f.bar->setValue(0.5f);
  Vec2 p{960, 540};
  pressAt(f.w, p);
  for (int i = 1; i <= 4; ++i) moveTo(f.w, {p.x + 100.0f * i, p.y});
  releaseAt(f.w, {p.x + 400, p.y});
  EXPECT_NEAR(f.view->horizontalNormalizedPosition, 0.7f, 1e-4);
  EXPECT_NEAR(f.bar->value, 0.7f, 1e-4);
  EXPECT_NEAR(f.strip->localPosition().x, 400, 0.1);
  // A finger on the bar's right end is 0: the view shows the strip's right edge.
  pressAt(f.w, {1360, 140});
  releaseAt(f.w, {1360, 140});
  EXPECT_NEAR(f.bar->value, 0, 1e-4);
  EXPECT_NEAR(f.strip->localPosition().x, -1000, 0.1);
}

// ---------------------------------------------------------------- input field

TEST(InputField, LimitsCharactersShowsTextAndEndsEdits) {
  World w;
  ASSERT_EQ(load(w, R"({"objects": [{"name": "Canvas", "components": [{"class": "Canvas"}], "children": [
      {"name": "rec", "components": [{"class": "UiTestRecorder", "ref": "changed"}, {"class": "UiTestOther", "ref": "ended"}]},
      {"name": "box", "components": [
        {"class": "Image", "size": [600, 100]},
        {"class": "InputField", "characterLimit": 5, "textComponent": "shown", "placeholder": "hint",
         "onValueChanged": [{"target": "changed", "op": "Take"}],
         "onEndEdit": [{"target": "ended", "op": "Take"}, {"target": "changed", "op": "Take", "arg": "fixed"}]}],
       "children": [
        {"name": "shown", "components": [{"class": "RtlText", "ref": "shown"}]},
        {"name": "hint", "ref": "hint", "components": [{"class": "RtlText", "text": "نام"}]}]},
      {"name": "elsewhere", "position": [0, 300], "components": [{"class": "Image", "size": [100, 100]}]}]}]})"),
            "");
  auto* field = byName(w, "box")->getComponent<InputField>();
  auto* shown = byName(w, "shown")->getComponent<Text>();
  auto* changed = byName(w, "rec")->getComponent<UiTestRecorder>();
  auto* ended = byName(w, "rec")->getComponent<UiTestOther>();
  EXPECT_TRUE(shown->rightToLeft);
  EXPECT_TRUE(byName(w, "hint")->activeSelf());

  // Eight Persian letters (two bytes each) cut to five letters, not five bytes.
  field->setText("سلامدنیا");
  EXPECT_EQ(field->text, "سلامد");
  EXPECT_EQ(shown->text, "سلامد");
  EXPECT_FALSE(byName(w, "hint")->activeSelf());
  EXPECT_EQ(changed->taken, (std::vector<std::string>{"سلامد"}));
  field->setText("سلامدنیا");  // the same after the limit: no change
  EXPECT_EQ(changed->taken.size(), 1u);
  EXPECT_TRUE(ended->taken.empty());
  field->submit();
  EXPECT_EQ(ended->taken, (std::vector<std::string>{"سلامد"}));
  EXPECT_EQ(changed->taken.back(), "fixed");  // an action's own arg wins over the text

  field->setText("");
  EXPECT_TRUE(byName(w, "hint")->activeSelf());
  EXPECT_EQ(field->call("SetText", {"abc"}), "");
  EXPECT_EQ(shown->text, "abc");

  // Typing through the UI: a click focuses the field, typed text and a backspace edit it, a
  // press elsewhere ends the edit.
  field->setText("");
  changed->taken.clear();
  ended->taken.clear();
  UiInput::typeText(w, "x");  // nothing focused yet
  EXPECT_EQ(field->text, "");
  pressAt(w, {960, 540});
  releaseAt(w, {960, 540});
  EXPECT_EQ(UiInput::focused(w), field);
  UiInput::typeText(w, "سا");
  UiInput::typeText(w, "را");
  UiInput::backspace(w);
  EXPECT_EQ(field->text, "سار");
  pressAt(w, {960, 840});
  releaseAt(w, {960, 840});
  EXPECT_EQ(UiInput::focused(w), nullptr);
  EXPECT_EQ(ended->taken, (std::vector<std::string>{"سار"}));
  EXPECT_EQ(changed->taken, (std::vector<std::string>{"سا", "سارا", "سار", "fixed"}));
}

TEST(InputField, LimitCountsCodePoints) {
  struct Case {
    std::string in;
    size_t limit;
    std::string out;
  };
  const Case cases[] = {
      {"abcdef", 3, "abc"}, {"ab", 3, "ab"}, {"", 2, ""}, {"سلام", 2, "سل"}, {"a😀b", 2, "a😀"}, {"سلام", 0, ""},
  };
  for (auto& c : cases) EXPECT_EQ(limitCodePoints(c.in, c.limit), c.out) << c.in << " / " << c.limit;
}

}  // namespace mv
