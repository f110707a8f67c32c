/*
 * Resolves where UI objects lie on screen, turns the pointer into clicks, drags and text focus,
 * and runs the operations that scenes wire to controls. Each frame UiInput::route hit-tests the
 * graphics, finds the nearest control above the hit and keeps its press, drag and focus state per
 * world. Controls store their new value first and only then hand their action list to runActions,
 * which calls operations by name and logs failures. Any action may destroy the object that ran it,
 * so objects held across such calls are kept as Ref or tested with alive(). A scroll view and its
 * bar set each other, and equal values end that exchange.
 */
#include "platform/ui.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/camera.h"
#include "platform/input.h"
#include "platform/world.h"

namespace mv {

using json = nlohmann::json;

namespace {

// Shortest text that reads back as the same float, independent of locale: 0.5 gives "0.5", 1 gives
// "1". to_chars writes no terminator, so the string is built from the pointer range.
std::string formatFloat(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string objectLabel(const GameObject* o) { return o ? "\"" + o->name() + "\"" : std::string("(none)"); }

}  // namespace

// ---------------------------------------------------------------- actions

std::string UiAction::describe() const {
  std::string s = className.empty() ? op : className + "." + op;
  s += "(";
  if (arg) s += "\"" + *arg + "\"";
  s += ") on " + objectLabel(target.get());
  return s;
}

namespace {

// Runs one action in two passes: first collect the components it addresses, then call them. Every
// failure becomes a log line, so the rest of the list still runs.
void runOne(World& w, const UiAction& a, const std::optional<std::string>& eventArg) {
  auto fail = [&](const std::string& why) { w.log().line("error: ui action " + a.describe() + ": " + why); };
  GameObject* t = a.target.get();
  if (!t) return fail("its target is gone or was never set");
  if (a.className == "GameObject") {
    if (a.op != "SetActive") return fail("a GameObject has no operation '" + a.op + "'");
    bool on = false;
    // The action's own arg wins over the event's value; with neither, the empty text goes to
    // parseArg.
    std::string s = a.arg ? *a.arg : eventArg.value_or("");
    if (!parseArg(s, on)) return fail("SetActive wants true or false, got '" + s + "'");
    t->setActive(on);
    return;
  }
  // Held as refs and gathered before the first call, because an operation may add or remove
  // components while the object's list would still be being walked.
  std::vector<Ref<Component>> targets;
  for (auto& c : t->components()) {
    if (!c->alive()) continue;
    // Without a class, each live component that has the operation is called. With one, the first
    // component of that class is taken even if it lacks the operation, which is reported below.
    if (a.className.empty() ? c->hasOp(a.op) : c->className() == a.className) {
      targets.emplace_back(c.get());
      if (!a.className.empty()) break;  // a named class means the first component of it
    }
  }
  if (targets.empty()) {
    if (a.className.empty()) return fail("no component of " + objectLabel(t) + " has the operation '" + a.op + "'");
    return fail(objectLabel(t) + " has no " + a.className);
  }
  for (auto& ref : targets) {
    Component* c = ref.get();
    if (!c) continue;  // removed by an earlier call of this action
    const OpInfo* info = c->classInfo() ? c->classInfo()->op(a.op) : nullptr;
    if (!info) {
      fail(c->className() + " has no operation '" + a.op + "'");
      continue;
    }
    std::vector<std::string> args;
    // Only an operation with exactly one parameter receives a value; for others the action's arg
    // is not used.
    if (info->arity == 1) args.push_back(a.arg ? *a.arg : eventArg.value_or(""));
    // An exception ends this component's call only; the next target is still called.
    try {
      auto err = c->call(a.op, args);
      if (!err.empty()) fail(err);
    } catch (const std::exception& e) {
      w.reportError(c, "ui action " + a.op, e);
    }
  }
}

}  // namespace

void runActions(World& world, const std::vector<UiAction>& actions, const std::optional<std::string>& eventArg) {
  // A call may change or free the list it came from (a button destroying its own object).
  std::vector<UiAction> list = actions;
  // A target is looked up when its turn comes, so an action whose object was destroyed by an
  // earlier one logs an error and the later ones still run.
  for (auto& a : list) runOne(world, a, eventArg);
}

// Returns an empty text on success, else the message. The action is built in a local and moved to
// out at the end, so a failed read leaves out as it was.
std::string FieldTraits<UiAction>::assign(UiAction& out, const json& j, const RefResolver& r) {
  if (!j.is_object()) return "wants an action {\"target\", \"op\", \"class\", \"arg\"}, got " + jsonTypeName(j);
  static const std::set<std::string> known = {"target", "class", "op", "arg"};
  // Unknown keys are errors, so a misspelt "arg" is reported instead of silently becoming an
  // absent one.
  for (auto& [key, _] : j.items())
    if (!known.count(key)) return "an action has no key \"" + key + "\"";
  UiAction a;
  if (!j.contains("op") || !j["op"].is_string() || j["op"].get<std::string>().empty())
    return "an action needs an \"op\" text";
  a.op = j["op"].get<std::string>();
  if (j.contains("class")) {
    if (!j["class"].is_string()) return "an action's \"class\" must be a text";
    a.className = j["class"].get<std::string>();
  }
  if (!j.contains("target") || !j["target"].is_string()) return "an action needs a \"target\" id";
  auto id = j["target"].get<std::string>();
  if (GameObject* o = r.object(id)) {
    a.target = Ref<GameObject>(o);
  } else if (Component* c = r.component(id)) {
    // A component id names its object and, unless the action says otherwise, its class.
    a.target = Ref<GameObject>(&c->gameObject());
    if (a.className.empty()) a.className = c->className();
  } else {
    return "an action's target \"" + id + "\" is nothing in this scene";
  }
  if (j.contains("arg")) {
    // The argument is kept as text whatever its JSON type: true becomes "true", 3 becomes "3". A
    // null leaves it absent, so the event's value is used.
    const json& v = j["arg"];
    if (v.is_string()) a.arg = v.get<std::string>();
    else if (v.is_boolean()) a.arg = v.get<bool>() ? "true" : "false";
    else if (v.is_number_integer()) a.arg = std::to_string(v.get<int64_t>());
    else if (v.is_number_unsigned()) a.arg = std::to_string(v.get<uint64_t>());
    else if (v.is_number()) a.arg = v.dump();
    else if (!v.is_null()) return "an action's \"arg\" must be a text, number or bool";
  }
  out = std::move(a);
  return {};
}

Value toValue(const UiAction& a) { return a.describe(); }
// An action can be read as a descriptive text but not set from a value, so this refuses every
// value.
bool fromValue(const Value&, UiAction&) { return false; }
// Copies an action for another set of objects: only the target is mapped, while class, operation
// and argument stay.
UiAction remapValue(const UiAction& a, const RefRemap& m) {
  UiAction copy = a;
  copy.target = Ref<GameObject>(m.object(a.target.get()));
  return copy;
}

// ---------------------------------------------------------------- canvas and geometry

Rect Canvas::visibleRect() const {
  World& w = const_cast<Canvas*>(this)->world();
  if (Camera* cam = w.mainCamera()) return cam->pixelRect();
  Vec2 s = w.input().screenSize();
  return {0, 0, s.x, s.y};
}

// Screen pixels per canvas unit. With a 1920x1080 reference and a visible 960x1080, expand gives
// min(0.5, 1) = 0.5. The blend averages logarithms: at 0.5 it is 2^((-1 + 0) / 2), about 0.71. The
// result is never zero, which callers that divide by it rely on; a degenerate size gives 1.
float Canvas::scaleFactor() const {
  Rect v = visibleRect();
  Vec2 ref = referenceResolution;
  if (ref.x <= 0 || ref.y <= 0 || v.w <= 0 || v.h <= 0) return 1;
  if (screenMatchMode != "matchWidthOrHeight") return std::min(v.w / ref.x, v.h / ref.y);
  float w = std::log2(v.w / ref.x), h = std::log2(v.h / ref.y);
  return std::exp2(lerp(w, h, clamp01(matchWidthOrHeight)));
}

// The canvas origin is the middle of the visible rectangle: with 1920x1080 at (0, 0), canvas (0,
// 0) is pixel (960, 540). The depth of p is ignored.
Vec2 Canvas::canvasToScreen(Vec3 p) const {
  Rect v = visibleRect();
  float k = scaleFactor();
  return {v.x + v.w / 2 + p.x * k, v.y + v.h / 2 + p.y * k};
}

// Exact inverse of canvasToScreen, so a change to one must be made in the other.
Vec2 Canvas::screenToCanvas(Vec2 p) const {
  Rect v = visibleRect();
  float k = scaleFactor();
  return {(p.x - v.x - v.w / 2) / k, (p.y - v.y - v.h / 2) / k};
}

Canvas* canvasOf(const GameObject& o) {
  // The outermost canvas sets the scale; a canvas nested inside it is laid out as a child.
  Canvas* found = nullptr;
  // The walk includes the object itself, passes over disabled canvases and goes on to the root,
  // each hit replacing the last. Null if there is none.
  for (const GameObject* x = &o; x; x = x->parent())
    if (auto* c = x->getComponent<Canvas>(); c && c->enabled()) found = c;
  return found;
}

// Applies each ancestor's scale, then its position: a child at x 10 in a parent at x 100 with
// scale 2 lies at 100 + 10 * 2 = 120. The canvas object's own transform is left out, since
// scaleFactor and visibleRect take its place.
Vec3 canvasPosition(const GameObject& o) {
  Canvas* c = canvasOf(o);
  const GameObject* root = c ? &c->gameObject() : nullptr;
  if (&o == root) return {};
  Vec3 p = o.localPosition();
  for (const GameObject* x = o.parent(); x && x != root; x = x->parent()) {
    Vec3 s = x->localScale();
    p = x->localPosition() + Vec3{p.x * s.x, p.y * s.y, p.z * s.z};
  }
  return p;
}

// Product of the scales from the object itself up to, but not including, the canvas. Signs are
// kept, so code that needs a length takes the absolute value.
Vec2 canvasScale(const GameObject& o) {
  Canvas* c = canvasOf(o);
  const GameObject* root = c ? &c->gameObject() : nullptr;
  Vec2 s{1, 1};
  for (const GameObject* x = &o; x && x != root; x = x->parent()) {
    s.x *= x->localScale().x;
    s.y *= x->localScale().y;
  }
  return s;
}

Rect Graphic::screenRect() const {
  Canvas* c = canvasOf(gameObject());
  if (!c) return {0, 0, 0, 0};
  float k = c->scaleFactor();
  Vec2 centre = c->canvasToScreen(canvasPosition(gameObject()));
  Vec2 sc = canvasScale(gameObject());
  // A mirrored object has a negative scale but must still give a positive rectangle: size 100,
  // scale -1 and factor 0.5 make 50 pixels.
  float w = std::fabs(size.x * sc.x) * k, h = std::fabs(size.y * sc.y) * k;
  return {centre.x - w / 2, centre.y - h / 2, w, h};
}

namespace {
Rect intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that do not meet would give a negative extent; it is cut to zero, which counts as
  // nowhere: spans 0..10 and 20..30 give width 0.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// An object counts as its own descendant; a null ancestor matches nothing.
bool isDescendant(const GameObject* o, const GameObject* ancestor) {
  for (; o; o = o->parent())
    if (o == ancestor) return true;
  return false;
}
}  // namespace

Rect shownRect(const GameObject& o) {
  Canvas* c = canvasOf(o);
  if (!c) return {0, 0, 0, 0};
  Rect r = c->visibleRect();
  for (const GameObject* a = o.parent(); a; a = a->parent()) {
    auto* sr = a->getComponent<ScrollRect>();
    // A scroll view cuts only what lies under its content. Its own bars and other children beside
    // the content stay whole, and nested views cut one after another.
    if (!sr || !sr->isActiveAndEnabled() || !isDescendant(&o, sr->content.get())) continue;
    if (auto view = sr->viewportOnScreen()) r = intersect(r, *view);
  }
  return r;
}

bool Graphic::containsScreenPoint(Vec2 p) const {
  Rect r = screenRect();
  if (r.w <= 0 || r.h <= 0) return false;
  // The part of a graphic that is not drawn (past the visible rectangle, outside its scroll
  // view) cannot be touched either.
  return r.contains(p) && shownRect(gameObject()).contains(p);
}

// ---------------------------------------------------------------- controls

void Button::click() {
  // Tested here as well as in routing, because actions can call click directly by name.
  if (!clickable()) return;
  runActions(world(), onClick);
}

// Also right for a reversed range: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25. An empty
// range would divide by zero and counts as 0.
float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  return clamp01((value - minValue) / (maxValue - minValue));
}

void Slider::setValue(float v) {
  // NaN passes through clamp and equals nothing, so it would be stored and run the actions on each
  // call.
  if (std::isnan(v)) return;
  // std::clamp needs its lower bound first, and minValue may be the larger one.
  v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  // Besides sparing needless actions, this ends the loop when two controls set each other to the
  // same value.
  if (v == value) return;
  value = v;
  showFill();
  runActions(world(), onValueChanged, formatFloat(v));
}

void Slider::showFill() {
  if (Image* f = fill.get()) f->fillAmount = normalizedValue();
}

// Brings a value loaded from the scene into range and shows it, without running the actions.
void Slider::onEnable() {
  value = std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
  showFill();
}

std::optional<float> Slider::valueAt(Vec2 screen) const {
  auto* g = getComponent<Graphic>();
  if (!g) return std::nullopt;
  Rect r = g->screenRect();
  if (r.w <= 0) return std::nullopt;
  // A pointer beyond either end gives that end's value, so a drag may leave the bar. With the
  // graphic at x 100, 200 wide, and a range 0 to 10, x 150 gives 2.5.
  return minValue + clamp01((screen.x - r.x) / r.w) * (maxValue - minValue);
}

float Scrollbar::stepped(float v) const {
  v = clamp01(v);
  // Steps include both ends: 5 steps allow 0, 0.25, 0.5, 0.75 and 1, so 0.3 becomes round(1.2) / 4
  // = 0.25. Requiring more than one step also keeps n from being zero.
  if (numberOfSteps > 1) {
    float n = static_cast<float>(numberOfSteps - 1);
    v = std::round(v * n) / n;
  }
  return v;
}

void Scrollbar::setValue(float v) {
  if (std::isnan(v)) return;
  v = stepped(v);
  if (v == value) return;
  // Stored before the views follow: setNormalized then finds the bar already at this value and
  // does not push it back.
  value = v;
  // The views this bar drives move first, so every action sees bar and view agree.
  std::vector<std::pair<Ref<ScrollRect>, int>> views;
  // Collected first, because followBar runs a view's actions, which may destroy other views or
  // this bar. A view using the bar for both axes is listed once for each.
  for (auto* r : world().findComponents<ScrollRect>()) {
    if (!r->isActiveAndEnabled()) continue;
    if (r->horizontalScrollbar.get() == this) views.emplace_back(r, 0);
    if (r->verticalScrollbar.get() == this) views.emplace_back(r, 1);
  }
  for (auto& [ref, axis] : views)
    if (ScrollRect* r = ref.get()) r->followBar(axis, value);
  if (!alive()) return;
  runActions(world(), onValueChanged, formatFloat(value));
}

std::optional<float> Scrollbar::valueAt(Vec2 screen) const {
  auto* g = getComponent<Graphic>();
  if (!g) return std::nullopt;
  Rect r = g->screenRect();
  if (r.w <= 0 || r.h <= 0) return std::nullopt;
  float t = vertical() ? (screen.y - r.y) / r.h : (screen.x - r.x) / r.w;
  if (direction == "rightToLeft" || direction == "topToBottom") t = 1 - t;
  float handle = clamp01(size);
  if (handle >= 1) return 0.0f;
  // The pointer holds the middle of the handle, which travels only the part of the bar it does not
  // cover. With size 0.2, t 0.1 gives 0, 0.5 gives (0.5 - 0.1) / 0.8 = 0.5, and 0.9 gives 1. A
  // handle filling the bar cannot move, hence the 0 above.
  return clamp01((t - handle / 2) / (1 - handle));
}

// Sign shared by placement, dragging and coasting, so that all three agree on which edge position
// 0 means.
float ScrollRect::along(int axis) const {
  const Scrollbar* b = axis == 0 ? horizontalScrollbar.get() : verticalScrollbar.get();
  return b && (b->direction == "rightToLeft" || b->direction == "topToBottom") ? -1.0f : 1.0f;
}

std::optional<Rect> ScrollRect::viewportOnScreen() const {
  if (auto* g = getComponent<Graphic>()) return g->screenRect();
  Canvas* c = canvasOf(gameObject());
  if (!c || viewportSize.x <= 0 || viewportSize.y <= 0) return std::nullopt;
  float k = c->scaleFactor();
  Vec2 centre = c->canvasToScreen(canvasPosition(gameObject()));
  Vec2 sc = canvasScale(gameObject());
  float w = viewportSize.x * std::fabs(sc.x) * k, h = viewportSize.y * std::fabs(sc.y) * k;
  return Rect{centre.x - w / 2, centre.y - h / 2, w, h};
}

// A graphic's size stands in only when both components of the explicit size are zero. Content 1000
// wide in a view of 400 leaves a range of 600; content that fits gives 0, which callers must test
// before dividing.
float ScrollRect::scrollRange(int axis) const {
  Vec2 view = viewportSize, full = contentSize;
  if (view.x == 0 && view.y == 0)
    if (auto* g = getComponent<Graphic>()) view = g->size;
  if (full.x == 0 && full.y == 0)
    if (GameObject* c = content.get())
      if (auto* g = c->getComponent<Graphic>()) full = g->size;
  float r = axis == 0 ? full.x - view.x : full.y - view.y;
  return std::max(0.0f, r);
}

// Positions are centres: with a range of 600, position 0 puts the content at +300 and 1 at -300,
// or the reverse with a backward bar. Only the given axis is changed.
void ScrollRect::placeContent(int axis) {
  GameObject* c = content.get();
  float range = scrollRange(axis);
  if (!c || range <= 0) return;
  // Position 0 puts the content's left (bottom) edge on the viewport's, 1 its right (top) edge;
  // a view whose bar runs the other way counts from the other edge.
  float at = along(axis) * (range / 2 - normalized(axis) * range);
  Vec3 p = c->localPosition();
  (axis == 0 ? p.x : p.y) = at;
  c->setLocalPosition(p);
}

// The one way a position changes while the view runs. It places the content, brings the bar along,
// then runs the view's actions, so these see both already moved.
void ScrollRect::setNormalized(int axis, float v) {
  if (std::isnan(v)) return;
  v = clamp01(v);
  Scrollbar* b = bar(axis).get();
  // A bar with steps decides which positions the view can take.
  if (b && !pushingBar_[axis]) v = b->stepped(v);
  float& n = normalized(axis);
  // Both are compared because the public field may have been written directly: it then equals v
  // while the content still stands at the position in applied_.
  if (v == n && applied_[axis] == v) return;
  n = v;
  placeContent(axis);
  applied_[axis] = v;
  if (b && !pushingBar_[axis] && b->value != v) {
    // The bar calls back into followBar with the same value, which ends there.
    pushingBar_[axis] = true;
    // The bar's own actions run inside this call, ahead of the view's, and may destroy the view;
    // hence the alive() test that follows.
    b->setValue(v);
    pushingBar_[axis] = false;
  }
  if (!alive()) return;
  runActions(world(), onValueChanged);
}

void ScrollRect::followBar(int axis, float v) { setNormalized(axis, v); }

void ScrollRect::onEnable() {
  // The view's own positions win over what its bars showed while it was off.
  for (int axis = 0; axis < 2; ++axis) {
    float& n = normalized(axis);
    n = clamp01(n);
    if (Scrollbar* b = bar(axis).get()) {
      n = b->stepped(n);
      // Written directly instead of through setValue, so enabling a view runs no actions.
      b->value = n;
    }
    placeContent(axis);
    applied_[axis] = n;
  }
}

// Clearing the velocity stops a coasting strip as soon as a new drag starts.
void ScrollRect::beginDrag() {
  dragging_ = true;
  velocity = {};
  dragMoved_ = {};
}

void ScrollRect::drag(Vec2 screenDelta) {
  if (!dragging_) beginDrag();
  Canvas* c = canvasOf(gameObject());
  float k = c ? c->scaleFactor() : 1.0f;
  Vec2 d{screenDelta.x / k, screenDelta.y / k};
  bool allowed[2] = {horizontal, vertical};
  float delta[2] = {d.x, d.y};
  for (int axis = 0; axis < 2; ++axis) {
    float range = scrollRange(axis);
    if (!allowed[axis] || range <= 0 || delta[axis] == 0) continue;
    (axis == 0 ? dragMoved_.x : dragMoved_.y) += delta[axis];
    // The content follows the finger: moving it right shows more of its left side.
    setNormalized(axis, normalized(axis) - along(axis) * delta[axis] / range);
    if (!alive()) return;
  }
}

void ScrollRect::endDrag() {
  dragging_ = false;
  // With inertia the velocity measured during the drag is kept, and engineAdvance coasts on it.
  if (!inertia) velocity = {};
}

void ScrollRect::engineAdvance(float dt) {
  // Positions written straight into the fields (by code or a scenario) move the view too.
  for (int axis = 0; axis < 2; ++axis)
    if (normalized(axis) != applied_[axis]) setNormalized(axis, normalized(axis));
  if (!alive() || dt <= 0) return;
  if (dragging_) {
    Vec2 now{dragMoved_.x / dt, dragMoved_.y / dt};
    // Smooths the finger's speed over about a tenth of a second: 10 units in 0.02 s is 500 per
    // second, of which t = 0.2 takes 100 from rest. A finger that stays still before release
    // brings the speed back down, as the moved distance is cleared each advance.
    float t = std::min(1.0f, dt * 10);
    velocity = {lerp(velocity.x, now.x, t), lerp(velocity.y, now.y, t)};
    dragMoved_ = {};
    return;
  }
  if (!inertia) {
    velocity = {};
    return;
  }
  bool allowed[2] = {horizontal, vertical};
  for (int axis = 0; axis < 2; ++axis) {
    float& v = axis == 0 ? velocity.x : velocity.y;
    if (v == 0) continue;
    float range = scrollRange(axis);
    if (!allowed[axis] || range <= 0) {
      v = 0;
      continue;
    }
    // Raising the rate to dt makes the decay independent of frame length: at 0.135, a speed of
    // 1000 is 135 after one second, however it is divided.
    v *= std::pow(clamp01(decelerationRate), dt);
    // The decay alone would never reach zero, so coasting ends below one canvas unit per second.
    if (std::fabs(v) < 1) {
      v = 0;
      continue;
    }
    float next = normalized(axis) - along(axis) * v * dt / range;
    if (next <= 0 || next >= 1) v = 0;  // the content stops at its edge
    setNormalized(axis, next);
    if (!alive()) return;
  }
}

// Counts only bytes that start a code point and cuts before the first one too many, so no
// character is split: "aéb" with limit 2 ends after the two bytes of "é". A limit of 0 gives an
// empty text.
std::string limitCodePoints(const std::string& s, size_t limit) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    bool lead = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    if (lead && count++ == limit) return s.substr(0, i);
  }
  return s;
}

void InputField::setText(const std::string& t) {
  // The test for a positive limit also keeps a negative one from turning into a huge size_t.
  std::string next = characterLimit > 0 ? limitCodePoints(t, static_cast<size_t>(characterLimit)) : t;
  // Compared after the cut, so typing past the limit runs no actions; the display is still
  // refreshed.
  if (next == text) {
    show();
    return;
  }
  text = std::move(next);
  show();
  runActions(world(), onValueChanged, text);
}

// Runs at each end of an edit, whether or not the text changed.
void InputField::submit() { runActions(world(), onEndEdit, text); }

void InputField::show() {
  if (Text* t = textComponent.get()) t->text = text;
  if (GameObject* p = placeholder.get()) p->setActive(text.empty());
}

void InputField::onEnable() { show(); }

// ---------------------------------------------------------------- pointer routing

namespace {

// What a press leaves for later frames. The two handlers may differ: a button inside a scroll view
// takes the press, the view the drag. Being refs, they read as null once their component is
// destroyed.
struct UiPointerState {
  bool pressing = false;
  bool dragging = false;
  Vec2 pressPos{};
  Ref<Component> pressHandler;  // Button, InputField, Slider or Scrollbar
  Ref<Component> dragHandler;   // Slider, Scrollbar or ScrollRect
  Ref<InputField> focused;
};

bool handlesPress(Component* c) {
  return dynamic_cast<Button*>(c) || dynamic_cast<InputField*>(c) || dynamic_cast<Slider*>(c) ||
         dynamic_cast<Scrollbar*>(c);
}
bool handlesDrag(Component* c) {
  return dynamic_cast<Slider*>(c) || dynamic_cast<Scrollbar*>(c) || dynamic_cast<ScrollRect*>(c);
}

// Starts at the graphic's own object and climbs, so a press on a button's label finds the button.
// A null graphic gives null.
template <class Pred>
Component* nearestAbove(Graphic* g, Pred pred) {
  for (GameObject* x = g ? &g->gameObject() : nullptr; x; x = x->parent())
    for (auto& c : x->components())
      if (c->alive() && c->isActiveAndEnabled() && pred(c.get())) return c.get();
  return nullptr;
}

// Sets a slider or bar from the pointer, as a finger on it would.
void slideTo(Component* c, Vec2 p) {
  // A null component or a control that is not interactable changes nothing; route relies on this
  // when a press hits no control.
  if (auto* s = dynamic_cast<Slider*>(c); s && s->interactable) {
    if (auto v = s->valueAt(p)) s->setValue(*v);
  } else if (auto* b = dynamic_cast<Scrollbar*>(c); b && b->interactable) {
    if (auto v = b->valueAt(p)) b->setValue(*v);
  }
}

}  // namespace

Graphic* UiInput::topmostAt(World& world, Vec2 screen) {
  Graphic* best = nullptr;
  int32_t bestOrder = 0;
  for (auto* c : world.componentOrder()) {
    auto* g = dynamic_cast<Graphic*>(c);
    // A graphic that is not a raycast target lets the pointer through to what lies beneath it.
    if (!g || !g->raycastTarget || !g->alive() || !g->isActiveAndEnabled()) continue;
    Canvas* canvas = canvasOf(g->gameObject());
    if (!canvas || !g->containsScreenPoint(screen)) continue;
    // Later in scene order is drawn later, so it lies on top within the same canvas order.
    if (!best || canvas->sortingOrder >= bestOrder) {
      best = g;
      bestOrder = canvas->sortingOrder;
    }
  }
  return best;
}

// Call once per frame: a press picks the handlers, holding drags, and a release clicks or focuses.
// State is updated before actions run, since they may alter the scene.
void UiInput::route(World& world) {
  auto& st = world.keep<UiPointerState>();
  Input& in = world.input();
  Vec2 p = in.pointerPosition();

  if (in.pointerDown()) {
    Graphic* g = topmostAt(world, p);
    st.pressing = true;
    st.dragging = false;
    st.pressPos = p;
    st.pressHandler = Ref<Component>(nearestAbove(g, handlesPress));
    st.dragHandler = Ref<Component>(nearestAbove(g, handlesDrag));
    if (InputField* f = st.focused.get(); f && st.pressHandler.get() != f) {
      st.focused.reset();  // pressing elsewhere ends the edit
      f->submit();
    }
    // The handlers are the same component only for a slider or scroll bar, which jumps to the
    // pointer at once, or when both are null.
    if (st.pressHandler.get() == st.dragHandler.get()) slideTo(st.dragHandler.get(), p);
    return;
  }
  if (!st.pressing) return;

  Component* dragger = st.dragHandler.get();
  if (in.pointerHeld() || in.pointerUp()) {
    if (dynamic_cast<ScrollRect*>(dragger)) {
      auto* r = static_cast<ScrollRect*>(dragger);
      Vec2 moved = p - st.pressPos;
      // Measured in a straight line from the press: a move of (6, 8) is 10 pixels and starts the
      // drag.
      if (!st.dragging && std::hypot(moved.x, moved.y) >= kDragThreshold) {
        st.dragging = true;
        st.pressHandler.reset();  // a drag is no click
        r->beginDrag();
        // Applies the whole way since the press, so the content catches up with the finger; later
        // frames add only their own movement.
        r->drag(moved);
      } else if (st.dragging) {
        r->drag(in.pointerDelta());
      }
    } else if (dragger) {
      slideTo(dragger, p);
    }
  }
  if (!in.pointerUp()) return;

  st.pressing = false;
  if (st.dragging) {
    st.dragging = false;
    if (auto* r = dynamic_cast<ScrollRect*>(st.dragHandler.get())) r->endDrag();
    return;
  }
  Component* pressed = st.pressHandler.get();
  if (!pressed) return;
  // Handlers are compared, not graphics: pressing a button's label and releasing on its background
  // is still a click, as is leaving the button and coming back.
  Component* now = nearestAbove(topmostAt(world, p), handlesPress);
  if (now != pressed) return;
  if (auto* b = dynamic_cast<Button*>(pressed)) {
    b->click();
  } else if (auto* f = dynamic_cast<InputField*>(pressed); f && f->interactable) {
    st.focused = Ref<InputField>(f);
  }
}

InputField* UiInput::focused(World& world) {
  InputField* f = world.keep<UiPointerState>().focused.get();
  // A field that is disabled or inactive is hidden from callers but not forgotten; it has the
  // focus again when it returns.
  return f && f->isActiveAndEnabled() ? f : nullptr;
}

// Replaces the focus without running the previous field's onEndEdit.
void UiInput::focus(World& world, InputField* field) {
  world.keep<UiPointerState>().focused = Ref<InputField>(field);
}

void UiInput::typeText(World& world, const std::string& utf8) {
  InputField* f = focused(world);
  // Text is added at the end, and setText applies the limit and runs the actions.
  if (f && f->interactable) f->setText(f->text + utf8);
}

void UiInput::backspace(World& world) {
  InputField* f = focused(world);
  if (!f || !f->interactable || f->text.empty()) return;
  std::string t = f->text;
  // Steps back over UTF-8 continuation bytes to the start of the last code point, so "é" loses
  // both its bytes.
  size_t i = t.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) --i;
  t.erase(i);
  f->setText(t);
}

void UiInput::submit(World& world) {
  InputField* f = focused(world);
  if (!f) return;
  // Cleared before the actions run, so a focus they set is not wiped afterwards.
  world.keep<UiPointerState>().focused.reset();
  f->submit();
}

// ---------------------------------------------------------------- registration

MV_REGISTER(Canvas, c) {
  c.field("referenceResolution", &Canvas::referenceResolution)
      .field("screenMatchMode", &Canvas::screenMatchMode)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("sortingOrder", &Canvas::sortingOrder);
}

MV_REGISTER(Text, c) { Text::describeText(c); }
MV_REGISTER(RtlText, c) { Text::describeText(c); }

MV_REGISTER(Image, c) {
  Graphic::describeBase(c);
  c.field("sprite", &Image::sprite)
      .field("fillAmount", &Image::fillAmount)
      .field("fillMethod", &Image::fillMethod)
      .field("fillOrigin", &Image::fillOrigin);
}

MV_REGISTER(Button, c) {
  // Actions find an operation by this exact text, so changing it breaks scenes that name it, even
  // if the method keeps its name.
  c.field("interactable", &Button::interactable).field("onClick", &Button::onClick).op("click", &Button::click);
}

MV_REGISTER(Slider, c) {
  c.field("value", &Slider::value)
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("fill", &Slider::fill)
      .field("interactable", &Slider::interactable)
      .field("onValueChanged", &Slider::onValueChanged)
      .op("SetValue", &Slider::setValue);
}

MV_REGISTER(Scrollbar, c) {
  c.field("value", &Scrollbar::value)
      .field("size", &Scrollbar::size)
      .field("direction", &Scrollbar::direction)
      .field("numberOfSteps", &Scrollbar::numberOfSteps)
      .field("interactable", &Scrollbar::interactable)
      .field("onValueChanged", &Scrollbar::onValueChanged)
      .op("SetValue", &Scrollbar::setValue);
}

MV_REGISTER(ScrollRect, c) {
  // The positions are bound to the plain members, so writing them here bypasses setNormalized;
  // engineAdvance notices the difference from applied_ and moves the content.
  c.field("content", &ScrollRect::content)
      .field("horizontal", &ScrollRect::horizontal)
      .field("vertical", &ScrollRect::vertical)
      .field("horizontalScrollbar", &ScrollRect::horizontalScrollbar)
      .field("verticalScrollbar", &ScrollRect::verticalScrollbar)
      .field("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition)
      .field("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition)
      .field("viewportSize", &ScrollRect::viewportSize)
      .field("contentSize", &ScrollRect::contentSize)
      .field("onValueChanged", &ScrollRect::onValueChanged)
      .field("velocity", &ScrollRect::velocity)
      .field("inertia", &ScrollRect::inertia)
      .field("decelerationRate", &ScrollRect::decelerationRate);
}

MV_REGISTER(InputField, c) {
  c.field("text", &InputField::text)
      .field("characterLimit", &InputField::characterLimit)
      .field("textComponent", &InputField::textComponent)
      .field("placeholder", &InputField::placeholder)
      .field("interactable", &InputField::interactable)
      .field("onValueChanged", &InputField::onValueChanged)
      .field("onEndEdit", &InputField::onEndEdit)
      .op("SetText", &InputField::setText);
}

}  // namespace mv
