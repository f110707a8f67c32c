/*
 * Answers a scenario's checks about a running app, and performs the actions that bypass the
 * pointer: clicking, sliding and typing. evaluate() makes an Evaluator for one check, which
 * resolves the target, reads the state and compares it. What was seen is written only when the
 * check fails and the caller asked for it, and it is worded to follow "expected ..., saw". Text,
 * colour and fill are read through reflected fields, so different component classes can answer the
 * same check. The actions return an empty string on success and a message otherwise.
 */
#include "app/scenario_checks.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "app/app.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/input.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv::scn {

namespace {

// Six significant digits hide float noise: 0.1f widened to double is 0.10000000149, which prints
// as "0.1".
std::string num(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", d);
  return buf;
}
std::string quote(const std::string& s) { return "\"" + s + "\""; }
std::string pair(double x, double y) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.6g, %.6g)", x, y);
  return buf;
}

// The extra 1e-6 lets a tolerance of 0 accept a float compared with a double: 0.1f and 0.1 differ
// by about 1.5e-9. A NaN on either side compares as not near.
bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol + 1e-6; }

// An object described for messages: its name and, when it matters, that it is inactive.
std::string who(const GameObject* o) { return o ? quote(o->name()) : "nothing"; }

// Returns the field only on a live component, of exactly this kind and not an array. Callers rely
// on this when they read index 0 and take the value's type for granted.
const FieldInfo* plainField(const Component* c, const char* name, FieldKind kind) {
  if (!c || !c->alive() || !c->classInfo()) return nullptr;
  const FieldInfo* f = c->classInfo()->field(name);
  return f && f->kind == kind && !f->array ? f : nullptr;
}

// The component a check reads a field from: the resolved one when it has the field, else the
// object's first component of a preferred class that has it, else its first that has it.
Component* withField(const Resolved& r, const char* name, FieldKind kind, std::initializer_list<const char*> preferred) {
  if (plainField(r.component, name, kind)) return r.component;
  if (!r.object) return nullptr;
  // The class list is the outer loop, so its order beats the order of components on the object:
  // with "Text" listed before "InputField", a Text is chosen even when the InputField comes first.
  for (const char* cls : preferred)
    for (auto& c : r.object->components())
      if (c->alive() && c->className() == cls && plainField(c.get(), name, kind)) return c.get();
  for (auto& c : r.object->components())
    if (plainField(c.get(), name, kind)) return c.get();
  return nullptr;
}

// The resolved collider wins, then a box on the object, then a collider of another type; null when
// there is none. r.object must be set.
Collider2D* colliderFor(const Resolved& r) {
  if (auto* c = dynamic_cast<Collider2D*>(r.component)) return c;
  if (auto* box = r.object->getComponent<BoxCollider2D>()) return box;
  return r.object->getComponent<Collider2D>();
}

bool textOf(const Resolved& r, std::string& out) {
  Component* c = withField(r, "text", FieldKind::String, {"Text", "RtlText", "InputField", "TextMesh"});
  if (!c) return false;
  Value v = c->classInfo()->field("text")->get(*c, 0);
  // std::get cannot throw here, as withField() accepted this field as a String.
  out = std::get<std::string>(v);
  return true;
}

// Looks in order at a resolved SpriteRenderer, the resolved component's own colour, the object's
// SpriteRenderer, and last a component with a colour field, UI classes first. A component named in
// the check is thus preferred to its neighbours.
bool alphaOf(const Resolved& r, double& out) {
  // The comma expression stores the alpha and then returns true.
  if (auto* sr = dynamic_cast<SpriteRenderer*>(r.component)) return out = sr->color.a, true;
  Component* c = plainField(r.component, "color", FieldKind::Color) ? r.component : nullptr;
  if (!c) {
    if (auto* sr = r.object->getComponent<SpriteRenderer>()) return out = sr->color.a, true;
    c = withField(r, "color", FieldKind::Color, {"Image", "RawImage", "Text", "RtlText"});
  }
  if (!c) return false;
  out = std::get<Color>(c->classInfo()->field("color")->get(*c, 0)).a;
  return true;
}

// Prefers an Image but takes another component with a float fillAmount; false means that nothing
// on the object has one.
bool fillOf(const Resolved& r, double& out) {
  Component* c = withField(r, "fillAmount", FieldKind::Float, {"Image"});
  if (!c) return false;
  asNumber(c->classInfo()->field("fillAmount")->get(*c, 0), &out);
  return true;
}

// Judges one check, once. It keeps references to the app and the check, so it must not outlive the
// call that made it.
class Evaluator {
 public:
  Evaluator(App& app, const Check& c, std::string* saw) : app_(app), w_(app.world()), c_(c), saw_(saw) {}

  bool run() {
    using K = Check::Kind;
    switch (c_.kind) {
      case K::Scene: {
        const std::string& s = w_.scenes().activeSceneName();
        return report(s == c_.key, [&] { return s.empty() ? std::string("no scene") : quote(s); });
      }
      case K::Pref: {
        PrefStore& p = app_.prefs();
        int64_t v = p.getInt(c_.key);
        bool ok = false;
        switch (c_.op) {
          case Op::Eq: ok = v == c_.count; break;
          case Op::Ne: ok = v != c_.count; break;
          case Op::Lt: ok = v < c_.count; break;
          case Op::Le: ok = v <= c_.count; break;
          case Op::Gt: ok = v > c_.count; break;
          case Op::Ge: ok = v >= c_.count; break;
          // Containment means nothing for a number, so ok stays false.
          case Op::Contains: break;
        }
        return report(ok, [&] { return std::to_string(v) + (p.hasKey(c_.key) ? "" : " (absent)"); });
      }
      case K::PrefText: {
        PrefStore& p = app_.prefs();
        std::string v = p.getString(c_.key);
        // An operator other than Eq and Ne is treated as "contains".
        bool ok = c_.op == Op::Eq ? v == c_.text : c_.op == Op::Ne ? v != c_.text : v.find(c_.text) != std::string::npos;
        return report(ok, [&] { return p.hasKey(c_.key) ? quote(v) : std::string("it absent"); });
      }
      case K::Absent:
      case K::Present: {
        PrefStore& p = app_.prefs();
        bool has = p.hasKey(c_.key);
        return report(has == (c_.kind == K::Present), [&] {
          if (!has) return std::string("it absent");
          std::string s = p.getString(c_.key);
          // The entry may hold text or a number, so an empty text falls back to showing the
          // integer.
          return "it present (" + (s.empty() ? std::to_string(p.getInt(c_.key)) : quote(s)) + ")";
        });
      }
      case K::Log:
      case K::NoLog: {
        const auto& lines = w_.log().lines();
        const std::string* hit = nullptr;
        // Matches a part of a line and stops at the first hit, which the NoLog message then
        // quotes.
        for (auto& l : lines)
          if (l.find(c_.key) != std::string::npos) {
            hit = &l;
            break;
          }
        if (c_.kind == K::Log)
          return report(hit != nullptr, [&] {
            return lines.empty() ? std::string("no log lines")
                                 : "no such line among " + std::to_string(lines.size()) + " (last: " + quote(lines.back()) + ")";
          });
        return report(hit == nullptr, [&] { return quote(*hit); });
      }
      case K::Active:
      case K::Inactive: {
        Resolved r;
        if (!target(0, r)) return false;
        // The state in the hierarchy counts, so an object that is on itself is still inactive
        // under a parent that is off; the message tells the two cases apart.
        bool on = r.object->activeInHierarchy();
        return report(on == (c_.kind == K::Active), [&] {
          if (on) return std::string("it active");
          return r.object->activeSelf() ? std::string("it inactive (a parent is off)") : std::string("it inactive");
        });
      }
      case K::Missing: {
        Resolved r;
        // Not finding the object is the passing case here, so no reason is requested. r.object is
        // read only in the failure message, when something was found; an inactive object counts as
        // found.
        bool found = resolveTarget(w_, c_.targets[0], r, nullptr);
        return report(!found, [&] { return who(r.object) + (r.object->activeInHierarchy() ? "" : " (inactive)"); });
      }
      case K::Collider: {
        Resolved r;
        if (!target(0, r)) return false;
        Collider2D* col = colliderFor(r);
        // Without a collider the check fails whether it expects on or off.
        if (!col) return fail([&] { return who(r.object) + " without a collider"; });
        return report(col->enabled() == c_.flag, [&] { return std::string(col->enabled() ? "it on" : "it off"); });
      }
      case K::Flag:
      case K::AnimatorOn:
      case K::State: return animator();
      case K::Playing:
      case K::Silent: return audio();
      case K::Text: {
        Resolved r;
        if (!target(0, r)) return false;
        std::string text;
        if (!textOf(r, text)) return fail([&] { return who(r.object) + " without a text field"; });
        bool ok = c_.op == Op::Eq ? text == c_.text : c_.op == Op::Ne ? text != c_.text : text.find(c_.text) != std::string::npos;
        return report(ok, [&] { return quote(text); });
      }
      case K::Value: return value();
      case K::Position:
      case K::Scale: {
        Resolved r;
        if (!target(0, r)) return false;
        Vec3 p = c_.kind == K::Position ? r.object->position() : r.object->localScale();
        // Just x and y are compared; z is ignored.
        bool ok = near(p.x, c_.numbers[0], c_.tolerance) && near(p.y, c_.numbers[1], c_.tolerance);
        return report(ok, [&] { return pair(p.x, p.y); });
      }
      case K::At: {
        Resolved a, b;
        if (!target(0, a) || !target(1, b)) return false;
        Vec3 p = a.object->position(), q = b.object->position();
        // The axes are compared separately, so the tolerance spans a square: with tolerance 1, an
        // offset of (1, 1) passes although the distance is about 1.41.
        bool ok = near(p.x, q.x, c_.tolerance) && near(p.y, q.y, c_.tolerance);
        return report(ok, [&] { return pair(p.x, p.y) + " and " + pair(q.x, q.y); });
      }
      case K::Alpha:
      case K::Fill: {
        Resolved r;
        if (!target(0, r)) return false;
        double v = 0;
        bool has = c_.kind == K::Alpha ? alphaOf(r, v) : fillOf(r, v);
        if (!has)
          return fail([&] { return who(r.object) + (c_.kind == K::Alpha ? " without a sprite or image" : " without an image fill"); });
        return report(near(v, c_.numbers[0], c_.tolerance), [&] { return num(v); });
      }
      case K::Volume: return heardVolume();
      case K::Notifications: {
        size_t n = w_.notifications().pending().size();
        return report(static_cast<int64_t>(n) == c_.count, [&] { return std::to_string(n); });
      }
      case K::Quit: return report(w_.quitRequested(), [] { return std::string("it running"); });
      case K::Running: return report(!w_.quitRequested(), [] { return std::string("it asked to quit"); });
      case K::Viewport: {
        Resolved r;
        if (!target(0, r)) return false;
        Camera* cam = componentFor<Camera>(r);
        if (!cam) return fail([&] { return who(r.object) + " without a camera"; });
        Rect v = cam->rect;
        // The four expected numbers are in the order x, y, width, height.
        bool ok = near(v.x, c_.numbers[0], c_.tolerance) && near(v.y, c_.numbers[1], c_.tolerance) &&
                  near(v.w, c_.numbers[2], c_.tolerance) && near(v.h, c_.numbers[3], c_.tolerance);
        return report(ok, [&] {
          char buf[128];
          std::snprintf(buf, sizeof buf, "(%.6g, %.6g, %.6g, %.6g)", v.x, v.y, v.w, v.h);
          return std::string(buf);
        });
      }
      case K::Tagged: {
        int64_t n = 0;
        for (GameObject* o : w_.sceneOrder())
          if (o->tag() == c_.key) ++n;
        return report(n == c_.count, [&] { return std::to_string(n); });
      }
      case K::Opened:
      case K::NotOpened: {
        const auto& opened = w_.bridge().opened();
        const std::string* hit = nullptr;
        // A prefix match: "abc" matches "abcdef", while an entry shorter than the key cannot
        // match.
        for (auto& a : opened)
          if (a.compare(0, c_.key.size(), c_.key) == 0) {
            hit = &a;
            break;
          }
        if (c_.kind == K::Opened)
          return report(hit != nullptr, [&] { return opened.empty() ? std::string("nothing opened") : "only " + list(opened); });
        return report(hit == nullptr, [&] { return quote(*hit); });
      }
      case K::Intent: {
        const auto& intents = w_.bridge().intents();
        for (auto& i : intents) {
          // The action must match exactly; the text may be part of the data, the type or one of
          // the extras' values. Several intents can share an action, so the search goes on until
          // one of them fits.
          if (i.action != c_.key) continue;
          bool has = i.data.find(c_.text) != std::string::npos || i.type.find(c_.text) != std::string::npos;
          for (auto& [k, v] : i.extras)
            if (v.find(c_.text) != std::string::npos) has = true;
          if (has) return true;
        }
        return fail([&] {
          if (intents.empty()) return std::string("no intents");
          std::vector<std::string> seen;
          for (auto& i : intents) {
            std::string s = quote(i.action);
            if (!i.data.empty()) s += " data " + quote(i.data);
            for (auto& [k, v] : i.extras) s += " " + k + "=" + quote(v);
            seen.push_back(s);
          }
          // The entries already carry their own quotes, so list() must not add more.
          return "only " + list(seen, false);
        });
      }
      case K::Toast: {
        const auto& toasts = w_.bridge().toasts();
        // The whole toast text has to match, not a part of it.
        for (auto& t : toasts)
          if (t == c_.key) return true;
        return fail([&] { return toasts.empty() ? std::string("no toasts") : "only " + list(toasts); });
      }
      case K::Event:
      case K::Events: {
        int n = w_.analytics().count(c_.key);
        // Event asks for at least one occurrence, Events for the exact number.
        bool ok = c_.kind == K::Event ? n > 0 : n == c_.count;
        return report(ok, [&] { return "it logged " + std::to_string(n) + " times"; });
      }
      case K::Skeleton: return skeleton();
      case K::Video: return video();
      case K::File: {
        bool exists = std::filesystem::exists(app_.dataDir() / c_.key);
        return report(exists == c_.flag, [&] { return std::string(exists ? "it there" : "no such file"); });
      }
      case K::Frame: {
        int64_t f = w_.frame();
        return report(f == c_.count, [&] { return "frame " + std::to_string(f); });
      }
    }
    return false;
  }

 private:
  template <class F>
  bool report(bool ok, F&& saw) {
    // The message comes as a callable, so its text is built only for a failed check whose caller
    // wants it. waitFor() polls without a message pointer, so this runs once per frame there at no
    // cost.
    if (!ok && saw_) *saw_ = saw();
    return ok;
  }
  template <class F>
  bool fail(F&& saw) {
    // For checks that cannot be judged, such as a missing component. They fail whichever outcome
    // was expected.
    if (saw_) *saw_ = saw();
    return false;
  }

  static std::string list(const std::vector<std::string>& items, bool quoted = true) {
    std::string out;
    // Long lists are cut after five entries: seven items show five and then "and 2 more".
    size_t shown = std::min<size_t>(items.size(), 5);
    for (size_t i = 0; i < shown; ++i) {
      if (i) out += ", ";
      out += quoted ? quote(items[i]) : items[i];
    }
    if (items.size() > shown) out += " and " + std::to_string(items.size() - shown) + " more";
    return out;
  }

  // Resolves the check's i-th target. On failure the resolver's reason becomes the message, and
  // callers return false without adding their own.
  bool target(size_t i, Resolved& r) {
    std::string why;
    if (resolveTarget(w_, c_.targets[i], r, saw_ ? &why : nullptr)) return true;
    if (saw_) *saw_ = why;
    return false;
  }

  // Compares a field with a literal or with another field. The left side is read first because its
  // type decides how the literal is understood.
  bool value() {
    Value lhs;
    std::string why;
    if (!resolveValue(w_, c_.targets[0], lhs, saw_ ? &why : nullptr)) return fail([&] { return why; });
    Value rhs;
    if (c_.rhsIsField) {
      if (!resolveValue(w_, c_.rhsTarget, rhs, saw_ ? &why : nullptr)) return fail([&] { return why; });
    } else if (std::holds_alternative<std::string>(lhs) || std::holds_alternative<GameObject*>(lhs) ||
               std::holds_alternative<Component*>(lhs) || std::holds_alternative<std::monostate>(lhs)) {
      rhs = c_.rhs.text;  // a text field compares with what was written, even "3" or true
    } else if (c_.rhs.kind == Literal::Kind::Text) {
      // A quoted literal against a value that is not text: with a number on the left it is parsed,
      // so "3" becomes 3, and one that does not parse fails with an explanation.
      double d;
      // x is a probe for whether the left side counts as a number; its value is not used.
      if (double x; asNumber(lhs, &x)) {
        if (!parseNumber(c_.rhs.text, d))
          return fail([&] { return describe(lhs) + ", a number, not a text like " + quote(c_.rhs.text); });
        rhs = d;
      } else {
        rhs = c_.rhs.text;  // a vector or colour, as messages write it
      }
    } else {
      rhs = literalValue(c_.rhs);
    }
    // why is still empty here, since a failed resolve has returned already; whatever the
    // comparison adds to it goes in brackets after the values.
    bool ok = compareValues(lhs, c_.op, rhs, saw_ ? &why : nullptr);
    return report(ok, [&] {
      std::string s = describe(lhs);
      if (c_.rhsIsField) s += " and " + describe(rhs);
      if (!why.empty()) s += " (" + why + ")";
      return s;
    });
  }

  bool animator() {
    Resolved r;
    if (!target(0, r)) return false;
    Animator* a = componentFor<Animator>(r);
    if (!a) return fail([&] { return who(r.object) + " without an animator"; });
    // run() sends three kinds here, so the default branch is the State check.
    switch (c_.kind) {
      case Check::Kind::Flag: {
        bool v = a->getBool(c_.key);
        return report(v == c_.flag, [&] { return std::string(v ? "it true" : "it false"); });
      }
      case Check::Kind::AnimatorOn:
        return report(a->enabled() == c_.flag, [&] { return std::string(a->enabled() ? "it on" : "it off"); });
      default: {
        const std::string& s = a->lastStartedState();
        return report(s == c_.text, [&] { return s.empty() ? std::string("no state started") : quote(s); });
      }
    }
  }

  // A resolved AudioSource answers alone. Otherwise one playing source is enough for the object to
  // count as playing, so with two sources and one of them sounding, Playing passes and Silent
  // fails.
  bool audio() {
    Resolved r;
    if (!target(0, r)) return false;
    bool any = false, playing = false;
    if (auto* only = dynamic_cast<AudioSource*>(r.component)) {
      any = true;
      playing = only->isPlaying();
    } else {
      for (auto& c : r.object->components())
        if (auto* s = dynamic_cast<AudioSource*>(c.get()); s && s->alive()) {
          any = true;
          if (s->isPlaying()) playing = true;
        }
    }
    // An object without a source fails even Silent, so a wrong target does not pass as quiet.
    if (!any) return fail([&] { return who(r.object) + " without an audio source"; });
    bool want = c_.kind == Check::Kind::Playing;
    return report(playing == want, [&] { return std::string(playing ? "it playing" : "it silent"); });
  }

  // What the backend plays the target's audio source at: ducked under a voice, muted, or 0
  // when it has nothing sounding.
  bool heardVolume() {
    Resolved r;
    if (!target(0, r)) return false;
    auto* s = dynamic_cast<AudioSource*>(r.component);
    if (!s) s = r.object->getComponent<AudioSource>();
    if (!s) return fail([&] { return who(r.object) + " without an audio source"; });
    // The volume is known only to the recording backend, which a scenario run installs when its
    // app starts; with another backend the check fails with a message.
    auto* out = dynamic_cast<HeadlessAudioOut*>(w_.audioOut());
    if (!out) return fail([] { return std::string("no recording audio backend"); });
    double v = out->effectiveVolume(s->sourceId());
    return report(near(v, c_.numbers[0], c_.tolerance), [&] { return num(v); });
  }

  bool skeleton() {
    // The class is looked up by name, so this code needs no header for it, and a build that lacks
    // it gets a failed check instead of a compile error.
    const ClassInfo* cls = Registry::global().find("SkeletonAnimation");
    const FieldInfo* f = cls ? cls->field("AnimationName") : nullptr;
    if (!f || f->kind != FieldKind::String)
      return fail([] { return std::string("no SkeletonAnimation class with a text field AnimationName in this build"); });
    Resolved r;
    if (!target(0, r)) return false;
    // The class info must be identical, because f belongs to exactly this class.
    Component* sk = r.component && r.component->classInfo() == cls ? r.component : nullptr;
    if (!sk)
      for (auto& c : r.object->components())
        if (c->alive() && c->classInfo() == cls) {
          sk = c.get();
          break;
        }
    if (!sk) return fail([&] { return who(r.object) + " without a SkeletonAnimation"; });
    // The kind was checked above, so the value is known to hold a string.
    std::string name = std::get<std::string>(f->get(*sk, 0));
    return report(name == c_.text, [&] { return name.empty() ? std::string("no animation") : quote(name); });
  }

  // The player the target names (a field that refers to one), else the target's first.
  bool video() {
    Resolved r;
    if (!target(0, r)) return false;
    auto* p = dynamic_cast<VideoPlayer*>(r.component);
    if (!p) p = r.object->getComponent<VideoPlayer>();
    if (!p) return fail([&] { return who(r.object) + " without a VideoPlayer"; });
    const std::string where = p->drawsOnCamera() ? "camera" : "frame";
    // Shared by the four outcomes below, so a failure shows both the play state and where the
    // video is drawn.
    auto saw = [&] {
      return std::string(p->isPlaying() ? "playing " : "stopped ") + quote(p->url) + " drawn on the " + where;
    };
    // The key picks the question; one that is not playing, stopped or camera falls through to the
    // last line, which asks for drawing on the frame. The camera case also needs a target camera
    // that is active and enabled, not just the drawing mode.
    if (c_.key == "playing") return report(p->isPlaying(), saw);
    if (c_.key == "stopped") return report(!p->isPlaying(), saw);
    if (c_.key == "camera")
      return report(p->drawsOnCamera() && p->targetCamera.get() && p->targetCamera->isActiveAndEnabled(), saw);
    return report(!p->drawsOnCamera(), saw);
  }

  App& app_;
  World& w_;
  const Check& c_;
  // Null when the caller wants the verdict alone; otherwise written on failure and left untouched
  // on a pass.
  std::string* saw_;
};

}  // namespace

// Runs no frame, so it judges the state as it stands; callers that wait step the app themselves.
bool evaluate(App& app, const Check& check, std::string* saw) { return Evaluator(app, check, saw).run(); }

// Finds where a finger would have to touch the object. An object on a canvas is placed through
// that canvas and needs no camera; others are projected through the main camera. On failure out is
// left unchanged.
bool screenPointOf(App& app, const Resolved& r, Vec2& out, std::string* why) {
  if (Canvas* canvas = canvasOf(*r.object)) {
    out = canvas->canvasToScreen(canvasPosition(*r.object));
    return true;
  }
  Camera* cam = app.world().mainCamera();
  if (!cam) {
    if (why) *why = "no main camera to aim through";
    return false;
  }
  // Aim at the middle of the collider, where a finger would go, when it sits off the object's
  // own position.
  Vec3 p = r.object->position();
  // The offset is in the object's own space, so it goes through localToWorld() rather than being
  // added to the position, which would ignore rotation and scale.
  if (Collider2D* col = colliderFor(r); col && (col->offset.x != 0 || col->offset.y != 0))
    p = r.object->localToWorld({col->offset.x, col->offset.y, 0});
  Vec3 s = cam->worldToScreen(p);
  // The depth is dropped; no test is made here for a point that falls outside the screen.
  out = {s.x, s.y};
  return true;
}

// A button that is not interactable or is off ignores the click, as it would a finger.
std::string clickOn(App&, const Resolved& r) {
  // An error is returned just for a missing button; a click that the button ignores still gives an
  // empty string, so a script has to check the effect.
  Button* b = componentFor<Button>(r);
  if (!b) return "no button on " + who(r.object);
  b->click();
  return {};
}

// Tries a slider, then a scroll bar, then a scroll view, and sets the first one found. The value
// is passed on unchanged apart from narrowing to float.
std::string slideOn(App&, const Resolved& r, double value) {
  float v = static_cast<float>(value);
  if (auto* s = componentFor<Slider>(r)) {
    s->setValue(v);
    return {};
  }
  if (auto* s = componentFor<Scrollbar>(r)) {
    s->setValue(v);
    return {};
  }
  if (auto* s = componentFor<ScrollRect>(r)) {
    // A view that scrolls one way only is slid that way; one that scrolls both ways, sideways.
    if (s->vertical && !s->horizontal) s->setVerticalNormalizedPosition(v);
    else s->setHorizontalNormalizedPosition(v);
    return {};
  }
  return "no slider, scroll bar or scroll view on " + who(r.object);
}

std::string typeInto(App&, const Resolved& r, const std::string& text) {
  if (auto* field = componentFor<InputField>(r)) {
    // The text must be set before submit(), so that whatever reacts to the submission finds the
    // new text.
    field->setText(text);
    field->submit();
    return {};
  }
  // Without an input field the text of a label is written through its reflected field; here
  // nothing is submitted.
  Component* c = withField(r, "text", FieldKind::String, {"Text", "RtlText"});
  if (!c) return "no text or input field on " + who(r.object);
  // set() can refuse the value, and the refusal is passed on so that the command does not appear
  // to have worked.
  if (!c->classInfo()->field("text")->set(*c, Value(text), 0)) return "the text of " + who(r.object) + " cannot be set";
  return {};
}

}  // namespace mv::scn
