// The user-interface model: canvases, graphics (text, images), buttons, sliders, scroll bars,
// scroll views and input fields, with the action lists scenes wire them to. Nothing here draws;
// the window backend draws this model, and it and the scenario runner feed the same pointer
// routing (UiInput), so a click behaves alike in both. Canvas units and fields: docs/ui.md.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/math.h"

namespace mv {

class World;
class Scrollbar;

// ---- action lists ----------------------------------------------------------------------------

// One wired call: an operation by name on the components of a target object, as a scene's
// button or value-changed event names it.
struct UiAction {
  Ref<GameObject> target;
  std::string className;           // empty: every component of the target that has `op`
  std::string op;
  std::optional<std::string> arg;  // absent: the event's own value (if the operation takes one)
  std::string describe() const;
};

// Runs the actions in order. A one-argument operation of an action without `arg` gets
// `eventArg` (the text of an input field, the value of a slider) or an empty text. Failures are
// log lines ("error: ui action ..."), never exceptions.
void runActions(World& world, const std::vector<UiAction>& actions,
                const std::optional<std::string>& eventArg = std::nullopt);

template <>
struct FieldTraits<UiAction> {
  static constexpr FieldKind kind = FieldKind::Action;
  static std::string assign(UiAction& out, const nlohmann::json& j, const RefResolver& r);
};
Value toValue(const UiAction& a);
bool fromValue(const Value& v, UiAction& out);
UiAction remapValue(const UiAction& a, const RefRemap& m);

// ---- canvas and geometry ---------------------------------------------------------------------

// Root of a UI tree. One canvas unit is one pixel of the reference resolution; the visible
// rectangle shows canvas units scaled by scaleFactor(), with the canvas origin at its centre.
class Canvas : public Component {
  MV_CLASS(Canvas)
 public:
  Vec2 referenceResolution{1920, 1080};
  // "expand": the whole reference rectangle fits the visible rectangle (width decides on
  // narrower screens, height on wider ones); "matchWidthOrHeight": the blend below.
  std::string screenMatchMode = "expand";
  float matchWidthOrHeight = 0.5f;  // 0: scale by width, 1: by height, between: log blend
  int32_t sortingOrder = 0;         // a higher canvas lies over a lower one

  float scaleFactor() const;
  // Where the canvas is seen, in screen pixels: the main camera's viewport (letterboxed on
  // screens narrower than 16:9), or the whole screen in a world without a main camera. Nothing
  // of the canvas is drawn or hit outside it.
  Rect visibleRect() const;
  // Screen points are pixels from the bottom-left corner, as Input reports them.
  Vec2 canvasToScreen(Vec3 canvasPos) const;
  Vec2 screenToCanvas(Vec2 screen) const;
};

// The enabled canvas an object belongs to (itself or its nearest ancestor with one).
Canvas* canvasOf(const GameObject& o);
// Centre of an object in canvas units of its canvas (transform positions and scales summed up
// to the canvas; rotation plays no part in UI layout).
Vec3 canvasPosition(const GameObject& o);
Vec2 canvasScale(const GameObject& o);
// Where on screen a UI object can be seen, and so touched: its canvas's visible rectangle, cut
// by the viewports of the scroll views it scrolls in (screen pixels; zero size: nowhere).
Rect shownRect(const GameObject& o);

// Something a UI tree shows; the object's position is its centre.
class Graphic : public Component {
 public:
  Vec2 size{100, 100};  // canvas units
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;

  // Whether a screen point lies on this graphic's rectangle as the screen shows it, within
  // shownRect (where alone it is drawn).
  bool containsScreenPoint(Vec2 screen) const;
  // The rectangle on screen in pixels (x, y: bottom-left corner); zero size without a canvas.
  Rect screenRect() const;

  template <class T>
  static void describeBase(ClassBuilder<T>& c) {
    c.field("size", &T::size).field("color", &T::color).field("raycastTarget", &T::raycastTarget);
  }

 protected:
  Graphic() = default;
};

class Text : public Graphic {
  MV_CLASS(Text)
 public:
  Text() { color = {0.196f, 0.196f, 0.196f, 1}; }
  std::string text;
  int32_t fontSize = 48;
  std::string alignment = "center";  // "center", "left" or "right"
  // Right-to-left fields hold ordinary Persian and are shaped when drawn; plain fields hold
  // pre-shaped text in display order and are drawn as stored.
  bool rightToLeft = false;

  template <class T>
  static void describeText(ClassBuilder<T>& c) {
    Graphic::describeBase(c);
    c.field("text", &T::text)
        .field("fontSize", &T::fontSize)
        .field("alignment", &T::alignment)
        .field("rightToLeft", &T::rightToLeft);
  }
};

class RtlText : public Text {
  MV_CLASS(RtlText)
 public:
  RtlText() { rightToLeft = true; }
};

class Image : public Graphic {
  MV_CLASS(Image)
 public:
  std::string sprite;
  float fillAmount = 1;
  std::string fillMethod = "none";  // "none", "horizontal", "vertical" or "radial"
  int32_t fillOrigin = 0;

  void setFillAmount(float f) { fillAmount = clamp01(f); }
};

// ---- controls --------------------------------------------------------------------------------

class Button : public Component {
  MV_CLASS(Button)
 public:
  bool interactable = true;
  std::vector<UiAction> onClick;

  // Runs onClick when the button can be clicked: interactable, enabled, object active.
  void click();
  bool clickable() const { return interactable && isActiveAndEnabled(); }
};

// A progress bar or a slider: its optional fill image shows the normalised value.
class Slider : public Component {
  MV_CLASS(Slider)
 public:
  float value = 0;
  float minValue = 0;
  float maxValue = 1;
  Ref<Image> fill;
  bool interactable = true;
  std::vector<UiAction> onValueChanged;

  // Clamps to [minValue, maxValue]; the actions run (with the value) only when it changes.
  void setValue(float v);
  float normalizedValue() const;
  // The value a finger at this screen point gives (left to right over the object's graphic).
  std::optional<float> valueAt(Vec2 screen) const;

  void onEnable() override;

 private:
  void showFill();
};

class Scrollbar : public Component {
  MV_CLASS(Scrollbar)
 public:
  float value = 0;  // 0..1
  float size = 0.2f;  // handle length as a share of the bar, 0..1
  std::string direction = "leftToRight";  // "rightToLeft", "bottomToTop", "topToBottom"
  int32_t numberOfSteps = 0;  // 0 or 1: continuous
  bool interactable = true;
  std::vector<UiAction> onValueChanged;

  // Clamps (and steps) the value; when it changes, the scroll views this bar drives follow and
  // then the actions run.
  void setValue(float v);
  bool vertical() const { return direction == "bottomToTop" || direction == "topToBottom"; }
  // The value a finger at this screen point gives (the bar needs a graphic on its object).
  std::optional<float> valueAt(Vec2 screen) const;
  // A value in 0..1 as this bar can hold it (rounded to its steps).
  float stepped(float v) const;
};

// A scroll view: `content` moves inside the viewport (this object) as the normalised positions
// say. A linked scroll bar and the normalised position are one value; a bar running right to left
// (top to bottom) makes the view count its position from the right (top) edge, so a strip laid
// out right to left reads from its start at 0.
class ScrollRect : public Component {
  MV_CLASS(ScrollRect)
 public:
  ScrollRect() { advances_ = true; }

  Ref<GameObject> content;
  bool horizontal = true;
  bool vertical = true;
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;
  // 0: left / bottom edge of the content shown, 1: right / top edge (the other way round with a
  // reversed bar).
  float horizontalNormalizedPosition = 0;
  float verticalNormalizedPosition = 0;
  // Canvas units; zero takes the size of the Graphic on the viewport / content object.
  Vec2 viewportSize{};
  Vec2 contentSize{};
  std::vector<UiAction> onValueChanged;
  Vec2 velocity{};  // content movement in canvas units per second
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept after one second of coasting

  void setHorizontalNormalizedPosition(float v) { setNormalized(0, v); }
  void setVerticalNormalizedPosition(float v) { setNormalized(1, v); }
  // A finger moving the strip (screen pixels).
  void beginDrag();
  void drag(Vec2 screenDelta);
  void endDrag();
  bool dragging() const { return dragging_; }
  // How far the content can move along an axis, in canvas units (0 when it fits the view).
  float scrollRange(int axis) const;
  // The viewport on screen (pixels): the object's graphic, else `viewportSize` around it; none
  // when it has neither (the content is then not cut).
  std::optional<Rect> viewportOnScreen() const;

  void onEnable() override;
  void engineAdvance(float dt) override;

 private:
  friend class Scrollbar;
  void setNormalized(int axis, float v);
  void followBar(int axis, float v);
  void placeContent(int axis);
  float along(int axis) const;  // 1, or -1 where the axis's bar runs backwards
  float& normalized(int axis) { return axis == 0 ? horizontalNormalizedPosition : verticalNormalizedPosition; }
  Ref<Scrollbar>& bar(int axis) { return axis == 0 ? horizontalScrollbar : verticalScrollbar; }

  float applied_[2] = {-1, -1};  // the normalised positions the content was last placed for
  bool pushingBar_[2] = {false, false};
  bool dragging_ = false;
  Vec2 dragMoved_{};  // canvas units moved by the finger since the last advance
};

class InputField : public Component {
  MV_CLASS(InputField)
 public:
  std::string text;
  int32_t characterLimit = 0;  // characters (code points); 0: no limit
  Ref<Text> textComponent;
  Ref<GameObject> placeholder;  // shown while the text is empty
  bool interactable = true;
  std::vector<UiAction> onValueChanged;
  std::vector<UiAction> onEndEdit;

  // As typing: applies the limit, shows the text, runs onValueChanged (with the text) on change.
  void setText(const std::string& t);
  // Ends editing: runs onEndEdit with the text.
  void submit();

  void onEnable() override;

 private:
  void show();
};

// Cuts a UTF-8 text to at most `limit` code points.
std::string limitCodePoints(const std::string& s, size_t limit);

// ---- pointer and keyboard routing ------------------------------------------------------------

// Turns the pointer state of Input into UI events. A backend calls route() in the UI step of
// every frame (world.queueUi), the scenario runner likewise, so a press means the same in both.
//   - A click is a press and a release over the same clickable button: the button under the
//     pointer is the nearest Button above the topmost raycast graphic (higher canvas first, then
//     later in scene order).
//   - Pressing on a slider or scroll bar sets its value from the pointer and follows it while held.
//   - Pressing inside a scroll view and moving past a small threshold drags its content; a drag
//     cancels the click of the button it started on.
//   - Clicking an input field focuses it; typed text goes to the focused field; clicking elsewhere
//     ends its edit.
class UiInput {
 public:
  static constexpr float kDragThreshold = 10;  // pixels

  static void route(World& world);
  // The raycast graphic at a screen point, or null.
  static Graphic* topmostAt(World& world, Vec2 screen);
  static InputField* focused(World& world);
  static void focus(World& world, InputField* field);
  static void typeText(World& world, const std::string& utf8);
  static void backspace(World& world);
  static void submit(World& world);  // ends the edit of the focused field
};

}  // namespace mv
