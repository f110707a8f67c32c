/*
 * Plays JSON-defined animations: every advance moves a state's time on, samples its clip's curves
 * into transforms, colours, sprites and active flags, and sends the clip's events as op calls to
 * components on the animator's own object. Parsed clips and controllers are cached per world and
 * shared read-only, while flags, time and found targets belong to each animator. resolve() turns
 * the controller name into ctl_, syncController() makes that the playing_ one, and begin() enters
 * a first state; they must run in this order, because state and target indices are only meaningful
 * for playing_. Faulty definitions are logged and the faulty part is left out.
 */
#include "platform/animator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

using json = nlohmann::json;

namespace anim {

enum class Prop { Position, PositionX, PositionY, Scale, ScaleX, ScaleY, Rotation, Color, Alpha, Sprite, Active };

// Numbers a property does not use stay 0, so sample() can blend all four without knowing the
// property.
struct Key {
  float t = 0;
  float v[4] = {0, 0, 0, 0};
};

struct Curve {
  std::string path;
  std::vector<std::string> segments;  // path split at '/', empty for the animator's own object
  Prop prop{};
  int dims = 1;  // values per key; a two-number position or scale leaves z alone
  bool step = false;
  std::vector<Key> keys;              // sorted by time
  std::vector<std::string> sprites;  // sprite curves: v[0] indexes this list
};

struct Event {
  float time = 0;
  std::string op;
  std::vector<std::string> args;
};

// An explicit "length" may lie before the last key or after it; parseClip() drops events beyond
// it.
struct Clip {
  std::string name;
  float length = 0;
  bool loop = false;
  std::vector<Curve> curves;
  std::vector<Event> events;  // sorted by time, listed order kept for equal times
};

struct State {
  std::string name;
  std::shared_ptr<const Clip> clip;  // none: a state that shows nothing
  // Multiplies the frame time: 2 plays twice as fast, and 0 holds the state at its first pose.
  float speed = 1;
};

struct Condition {
  // An index into Controller::flags, and so also into the animator's flagValues_ while that
  // controller is adopted.
  int flag;
  bool value;
};

// The listed order is the priority, as engineAdvance() takes the first transition that holds. An
// empty `when` puts no flag condition on it.
struct Transition {
  int from = -1;  // -1: from any state
  int to = 0;
  std::vector<Condition> when;
  bool atEnd = false;  // also waits until the state's clip has played its length once
};

// stateIndex and flagIndex give positions in states and flags, so each pair has to grow together.
// After parsing, the object is shared between animators and must not change.
struct Controller {
  std::string name;
  int defaultState = 0;  // meaningless without states: such a controller only keeps flags
  std::vector<State> states;
  std::unordered_map<std::string, int> stateIndex;
  std::vector<Transition> transitions;
  std::vector<std::string> flags;
  std::unordered_map<std::string, int> flagIndex;
  std::vector<std::shared_ptr<const Clip>> clipsUsed;
};

}  // namespace anim

namespace {

using anim::Prop;

constexpr double kSlack = 1e-6;  // frame times are float sums; a key or event within 1 µs counts as reached

// Parsed definitions of one world, each parsed once. An entry stays valid while the assets
// hold the same JSON for its name (a later scene may define a name again).
struct AnimationCache {
  struct ClipEntry {
    // A full copy of the definition, compared by value, so reloading identical JSON keeps the
    // parsed object and every pointer to it.
    json source;
    std::shared_ptr<const anim::Clip> clip;
  };
  struct ControllerEntry {
    json source;
    std::shared_ptr<const anim::Controller> controller;
  };
  std::unordered_map<std::string, ClipEntry> clips;
  std::unordered_map<std::string, ControllerEntry> controllers;
};

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

bool propFromName(const std::string& n, Prop& out) {
  static const std::unordered_map<std::string, Prop> names = {
      {"position", Prop::Position}, {"position.x", Prop::PositionX}, {"position.y", Prop::PositionY},
      {"scale", Prop::Scale},       {"scale.x", Prop::ScaleX},       {"scale.y", Prop::ScaleY},
      {"rotation", Prop::Rotation}, {"color", Prop::Color},          {"alpha", Prop::Alpha},
      {"sprite", Prop::Sprite},     {"active", Prop::Active}};
  auto it = names.find(n);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

// Reads one key value for the curve's property; sets the curve's dims from the first key.
std::string parseValue(anim::Curve& c, const json& v, anim::Key& k, bool first) {
  // The parse helpers return an error text, and an empty one means success.
  auto number = [&](float& out) -> std::string {
    if (!v.is_number()) return "wants a number, got " + jsonTypeName(v);
    out = v.get<float>();
    return {};
  };
  auto vector = [&]() -> std::string {
    if (!v.is_array() || v.size() < 2 || v.size() > 3) return "wants [x, y] or [x, y, z], got " + jsonTypeName(v);
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_number()) return "wants numbers in the vector";
      k.v[i] = v[i].get<float>();
    }
    int dims = static_cast<int>(v.size());
    // The first key settles the size for the whole curve. [1, 2] followed by [1, 2, 3] is refused,
    // because apply() decides from dims, once per curve, whether z is written.
    if (first) c.dims = dims;
    if (dims != c.dims) return "mixes vectors of " + std::to_string(c.dims) + " and " + std::to_string(dims) + " numbers";
    return {};
  };
  switch (c.prop) {
    case Prop::Position:
      return vector();
    case Prop::Scale:
      if (v.is_number()) {  // a single number scales all three axes
        // A key of 2 becomes 2, 2, 2 with dims 3, so single numbers mix with three-number vectors
        // but not with two-number ones.
        k.v[0] = k.v[1] = k.v[2] = v.get<float>();
        if (first) c.dims = 3;
        if (c.dims != 3) return "mixes a uniform scale with two-number vectors";
        return {};
      }
      return vector();
    case Prop::PositionX:
    case Prop::PositionY:
    case Prop::ScaleX:
    case Prop::ScaleY:
    case Prop::Rotation:
    case Prop::Alpha:
      return number(k.v[0]);
    case Prop::Color: {
      Color col;
      auto err = assignColor(col, v);
      if (!err.empty()) return err;
      k.v[0] = col.r, k.v[1] = col.g, k.v[2] = col.b, k.v[3] = col.a;
      c.dims = 4;
      return {};
    }
    case Prop::Sprite: {
      if (!v.is_string()) return "wants a sprite name, got " + jsonTypeName(v);
      auto name = v.get<std::string>();
      auto it = std::find(c.sprites.begin(), c.sprites.end(), name);
      // The index is taken before the push, which may invalidate `it`. With two sprites known, a
      // new name gets 2, the place push_back then gives it.
      k.v[0] = static_cast<float>(it - c.sprites.begin());
      if (it == c.sprites.end()) c.sprites.push_back(name);
      return {};
    }
    case Prop::Active:
      if (v.is_boolean()) {
        k.v[0] = v.get<bool>() ? 1.0f : 0.0f;
        return {};
      }
      if (v.is_number()) {
        k.v[0] = v.get<float>() != 0 ? 1.0f : 0.0f;
        return {};
      }
      return "wants true or false, got " + jsonTypeName(v);
  }
  return {};
}

std::string parseCurve(const json& j, anim::Curve& c) {
  if (!j.is_object()) return "is not a JSON object";
  if (j.contains("path")) {
    if (!j["path"].is_string()) return "\"path\" must be a text";
    c.path = j["path"].get<std::string>();
    size_t start = 0;
    // "body/arm" splits into "body" and "arm". The bound includes the path's size so that "body/"
    // runs once more, finds an empty last part and is refused.
    while (start <= c.path.size() && !c.path.empty()) {
      size_t slash = c.path.find('/', start);
      std::string seg = c.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (seg.empty()) return "path " + inQuotes(c.path) + " has an empty part";
      c.segments.push_back(seg);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  if (!j.contains("property") || !j["property"].is_string()) return "needs a \"property\"";
  auto prop = j["property"].get<std::string>();
  if (!propFromName(prop, c.prop)) return "unknown property " + inQuotes(prop);
  if (j.contains("step")) {
    if (!j["step"].is_boolean()) return "\"step\" must be true or false";
    c.step = j["step"].get<bool>();
  }
  // Overrides a "step" of false: a blend between two sprite indices or between on and off has no
  // meaning.
  if (c.prop == Prop::Sprite || c.prop == Prop::Active) c.step = true;
  if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty()) return "needs a non-empty \"keys\" list";
  for (auto& kj : j["keys"]) {
    if (!kj.is_array() || kj.size() != 2 || !kj[0].is_number()) return "a key must be [time, value]";
    anim::Key k;
    k.t = kj[0].get<float>();
    if (k.t < 0) return "a key has a negative time";
    auto err = parseValue(c, kj[1], k, c.keys.empty());
    if (!err.empty()) return "key at " + kj[0].dump() + ": " + err;
    c.keys.push_back(k);
  }
  // Stable, so two keys at the same time make a jump: up to that time the curve runs towards the
  // one listed first, and from that time on it starts from the second.
  std::stable_sort(c.keys.begin(), c.keys.end(), [](const anim::Key& a, const anim::Key& b) { return a.t < b.t; });
  return {};
}

// Returns a clip even for a bad definition, holding whatever could be read. Since the cache then
// has an entry, the errors are logged once per definition and not on every request.
std::shared_ptr<const anim::Clip> parseClip(const std::string& name, const json& j, Log& log) {
  auto clip = std::make_shared<anim::Clip>();
  clip->name = name;
  auto fail = [&](const std::string& what) { log.line("error: clip " + inQuotes(name) + ": " + what); };
  if (!j.is_object()) {
    fail("is not a JSON object");
    return clip;
  }
  float latest = 0;
  if (j.contains("curves")) {
    if (!j["curves"].is_array()) {
      fail("\"curves\" must be a list");
    } else {
      for (size_t i = 0; i < j["curves"].size(); ++i) {
        anim::Curve c;
        auto err = parseCurve(j["curves"][i], c);
        if (!err.empty()) {
          fail("curve " + std::to_string(i) + " " + err);
          continue;
        }
        // Read before the move below empties `c`. The keys are sorted and not empty by now, so the
        // last one is the latest.
        latest = std::max(latest, c.keys.back().t);
        clip->curves.push_back(std::move(c));
      }
    }
  }
  if (j.contains("events")) {
    if (!j["events"].is_array()) {
      fail("\"events\" must be a list");
    } else {
      for (size_t i = 0; i < j["events"].size(); ++i) {
        auto& ej = j["events"][i];
        if (!ej.is_object() || !ej.contains("time") || !ej["time"].is_number() || !ej.contains("op") ||
            !ej["op"].is_string() || ej["time"].get<float>() < 0) {
          fail("event " + std::to_string(i) + " needs a \"time\" (0 or more) and an \"op\"");
          continue;
        }
        anim::Event e;
        e.time = ej["time"].get<float>();
        e.op = ej["op"].get<std::string>();
        if (ej.contains("arg")) {
          auto& a = ej["arg"];
          // A text is passed without its quotes; anything else goes as its JSON spelling, so 5
          // becomes "5" and true becomes "true".
          e.args.push_back(a.is_string() ? a.get<std::string>() : a.dump());
        }
        latest = std::max(latest, e.time);
        clip->events.push_back(std::move(e));
      }
    }
  }
  // Without a "length" the clip ends at its last key or event: keys up to 1.5 and an event at 2
  // give 2.
  clip->length = latest;
  if (j.contains("length")) {
    if (!j["length"].is_number() || j["length"].get<float>() < 0)
      fail("\"length\" must be a number, 0 or more");
    else
      clip->length = j["length"].get<float>();
  }
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean())
      fail("\"loop\" must be true or false");
    else
      clip->loop = j["loop"].get<bool>();
  }
  // Runs once the length is settled. fire() works with a time that runs on past the clip's end, so
  // an event left there would go off after the pose had stopped.
  std::erase_if(clip->events, [&](const anim::Event& e) {
    if (e.time <= clip->length + kSlack) return false;
    fail("event " + inQuotes(e.op) + " at " + std::to_string(e.time) + " lies after the clip's end");
    return true;
  });
  // fire() breaks ties by index, which is only an order in time if this list is sorted.
  std::stable_sort(clip->events.begin(), clip->events.end(),
                   [](const anim::Event& a, const anim::Event& b) { return a.time < b.time; });
  return clip;
}

// The same pointer comes back until the definition changes, and controllerNamed() compares
// pointers to notice a clip that was defined again. Null means the "clips" table has no such name.
std::shared_ptr<const anim::Clip> clipNamed(World& world, const std::string& name) {
  const json* def = world.assets().animation("clips", name);
  if (!def) return nullptr;
  auto& cache = world.keep<AnimationCache>();
  auto& entry = cache.clips[name];
  if (!entry.clip || entry.source != *def) {
    entry.source = *def;
    entry.clip = parseClip(name, *def, world.log());
  }
  return entry.clip;
}

// Returns null only without a "states" object. Other errors cost the state's clip, the setting or
// the transition they concern, and the rest is still used.
std::shared_ptr<const anim::Controller> parseController(World& world, const std::string& name, const json& j) {
  auto ctl = std::make_shared<anim::Controller>();
  ctl->name = name;
  Log& log = world.log();
  auto fail = [&](const std::string& what) { log.line("error: animator controller " + inQuotes(name) + ": " + what); };
  if (!j.is_object() || !j.contains("states") || !j["states"].is_object()) {
    fail("needs a \"states\" object");
    return nullptr;
  }
  for (auto& [sname, sj] : j["states"].items()) {
    anim::State s;
    s.name = sname;
    if (!sj.is_object()) {
      fail("state " + inQuotes(sname) + " is not a JSON object");
    } else {
      if (sj.contains("clip")) {
        if (!sj["clip"].is_string()) {
          fail("state " + inQuotes(sname) + ": \"clip\" must be a text");
        } else {
          auto cname = sj["clip"].get<std::string>();
          s.clip = clipNamed(world, cname);
          if (!s.clip) fail("state " + inQuotes(sname) + ": no clip " + inQuotes(cname) + " in the \"clips\" table");
        }
      }
      if (sj.contains("speed")) {
        if (!sj["speed"].is_number() || sj["speed"].get<float>() < 0)
          fail("state " + inQuotes(sname) + ": \"speed\" must be a number, 0 or more");
        else
          s.speed = sj["speed"].get<float>();
      }
    }
    if (s.clip) ctl->clipsUsed.push_back(s.clip);
    // A state with a faulty definition is added all the same, without a clip, so that transitions
    // and "default" can still name it. The index is the size before the push.
    ctl->stateIndex[sname] = static_cast<int>(ctl->states.size());
    ctl->states.push_back(std::move(s));
  }
  // Gives the flag's index and adds the flag on first sight, so one that appears only in a "when"
  // need not be listed. With just "walk" known, "run" gets index 1, and asking again returns 1.
  auto flag = [&](const std::string& f) {
    auto [it, added] = ctl->flagIndex.emplace(f, static_cast<int>(ctl->flags.size()));
    if (added) ctl->flags.push_back(f);
    return it->second;
  };
  if (j.contains("flags")) {
    if (!j["flags"].is_array()) {
      fail("\"flags\" must be a list of names");
    } else {
      for (auto& f : j["flags"])
        if (f.is_string()) flag(f.get<std::string>());
        else fail("\"flags\" must be a list of names");
    }
  }
  if (j.contains("default")) {
    auto d = j["default"].is_string() ? j["default"].get<std::string>() : std::string();
    auto it = ctl->stateIndex.find(d);
    // An unknown name leaves defaultState at 0, the first state.
    if (it == ctl->stateIndex.end())
      fail("the default state " + j["default"].dump() + " is not one of its states");
    else
      ctl->defaultState = it->second;
  } else if (!ctl->states.empty()) {
    // nlohmann's json walks an object in key order, so the state used is the first by name and not
    // the first written in the file.
    fail("has no \"default\" state; " + inQuotes(ctl->states.front().name) + " is used");
  }
  if (j.contains("transitions")) {
    if (!j["transitions"].is_array()) {
      fail("\"transitions\" must be a list");
    } else {
      for (size_t i = 0; i < j["transitions"].size(); ++i) {
        auto& tj = j["transitions"][i];
        auto where = "transition " + std::to_string(i) + ": ";
        if (!tj.is_object() || !tj.contains("from") || !tj["from"].is_string() || !tj.contains("to") ||
            !tj["to"].is_string()) {
          fail(where + "needs \"from\" and \"to\" state names");
          continue;
        }
        anim::Transition t;
        auto from = tj["from"].get<std::string>(), to = tj["to"].get<std::string>();
        // "any" is tested before the state names and leaves `from` at -1, so a state of that name
        // cannot be given as a source.
        if (from != "any") {
          auto it = ctl->stateIndex.find(from);
          if (it == ctl->stateIndex.end()) {
            fail(where + "no state " + inQuotes(from));
            continue;
          }
          t.from = it->second;
        }
        auto it = ctl->stateIndex.find(to);
        if (it == ctl->stateIndex.end()) {
          fail(where + "no state " + inQuotes(to));
          continue;
        }
        t.to = it->second;
        bool ok = true;
        if (tj.contains("when")) {
          if (!tj["when"].is_object()) {
            fail(where + "\"when\" must be an object of flag: true or false");
            continue;
          }
          for (auto& [f, v] : tj["when"].items()) {
            if (!v.is_boolean()) {
              fail(where + "flag " + inQuotes(f) + " wants true or false");
              // `break` leaves only the loop over the flags, so `ok` carries the refusal out. The
              // whole transition goes, because without the bad condition it would hold more often
              // than its definition says.
              ok = false;
              break;
            }
            t.when.push_back({flag(f), v.get<bool>()});
          }
        }
        if (tj.contains("atEnd")) {
          if (!tj["atEnd"].is_boolean()) {
            fail(where + "\"atEnd\" must be true or false");
            continue;
          }
          t.atEnd = tj["atEnd"].get<bool>();
        }
        if (ok) ctl->transitions.push_back(std::move(t));
      }
    }
  }
  return ctl;
}

// A cached controller counts as current only if its own JSON and each of its clips are unchanged.
// A clip that no longer has a definition comes back null, differs from the stored pointer, and so
// forces a new parse too.
std::shared_ptr<const anim::Controller> controllerNamed(World& world, const std::string& name) {
  const json* def = world.assets().animation("animators", name);
  if (!def) return nullptr;
  auto& cache = world.keep<AnimationCache>();
  auto& entry = cache.controllers[name];
  bool current = entry.controller && entry.source == *def;
  // A controller parsed earlier is stale too when a clip it plays was defined again.
  if (current)
    for (auto& s : entry.controller->states)
      if (s.clip && clipNamed(world, s.clip->name) != s.clip) current = false;
  if (!current) {
    entry.source = *def;
    entry.controller = parseController(world, name, *def);
  }
  return entry.controller;
}

// ---- painters ----

std::vector<AnimatorPainter>& painters() {
  // The order matters: apply() uses the first painter that finds a component, so an object with
  // both a sprite renderer and a graphic is painted through the sprite renderer. The list is
  // shared by every world in the process.
  static std::vector<AnimatorPainter> list = [] {
    AnimatorPainter sprite;
    sprite.find = [](GameObject& o) -> Component* { return o.getComponent<SpriteRenderer>(); };
    sprite.color = [](Component& c) { return static_cast<SpriteRenderer&>(c).color; };
    sprite.setColor = [](Component& c, Color v) { static_cast<SpriteRenderer&>(c).color = v; };
    sprite.setSprite = [](Component& c, const std::string& s) { static_cast<SpriteRenderer&>(c).sprite = s; };
    // UI pictures: any graphic takes colour and alpha (an image or a text), an image its sprite.
    AnimatorPainter ui;
    ui.find = [](GameObject& o) -> Component* { return o.getComponent<Graphic>(); };
    ui.color = [](Component& c) { return static_cast<Graphic&>(c).color; };
    ui.setColor = [](Component& c, Color v) { static_cast<Graphic&>(c).color = v; };
    ui.setSprite = [](Component& c, const std::string& s) {
      if (auto* image = dynamic_cast<Image*>(&c)) image->sprite = s;
    };
    return std::vector<AnimatorPainter>{sprite, ui};
  }();
  return list;
}

// Before the first key and after the last the curve holds that key's value, so a clip may be
// longer than some of its curves.
void sample(const anim::Curve& c, double t, float out[4]) {
  const auto& keys = c.keys;
  auto copy = [&](const anim::Key& k) { std::copy(k.v, k.v + 4, out); };
  // A stepped key counts as reached within the slack of its time.
  double probe = c.step ? t + kSlack : t;
  // Finds the first key later than the probe. With equal times it passes all of them, so the last
  // of them becomes `a`.
  auto next = std::upper_bound(keys.begin(), keys.end(), probe, [](double x, const anim::Key& k) { return x < k.t; });
  if (next == keys.begin()) return copy(keys.front());
  if (next == keys.end()) return copy(keys.back());
  const anim::Key& a = *(next - 1);
  const anim::Key& b = *next;
  if (c.step) return copy(a);
  // Here a.t <= t < b.t, so the divisor is above 0. Keys of 10 at time 0 and 20 at time 2, sampled
  // at 0.5, give u = 0.25 and the value 12.5.
  float u = static_cast<float>((t - a.t) / (b.t - a.t));
  for (int i = 0; i < 4; ++i) out[i] = a.v[i] + (b.v[i] - a.v[i]) * u;
}

// currentState() returns a reference, so the empty answer needs a string that outlives the call.
const std::string& emptyText() {
  static const std::string none;
  return none;
}

}  // namespace

// Adding at the end keeps the positions remembered in Target::painter valid, and the built-in
// painters go on being asked first.
void addAnimatorPainter(const AnimatorPainter& p) { painters().push_back(p); }

MV_REGISTER(Animator, c) {
  c.field("controller", &Animator::controller).op("Play", &Animator::play);
}

Animator::Animator() { advances_ = true; }
Animator::~Animator() = default;

// Looks the name up only when it differs from the last one tried, and remembers failures too, so a
// missing controller is logged once and not every frame. JSON redefined under an unchanged name is
// therefore not picked up by an animator that has already resolved it.
bool Animator::resolve() const {
  if (resolvedOnce_ && controller == resolvedName_) return ctl_ != nullptr;
  resolvedOnce_ = true;
  resolvedName_ = controller;
  std::shared_ptr<const anim::Controller> next;
  if (!controller.empty()) {
    next = controllerNamed(world(), controller);
    // Logs only a missing definition; for one that exists but is faulty, parseController() has
    // already logged the reason.
    if (!next && world().assets().animation("animators", controller) == nullptr)
      world().log().line("error: animator on " + inQuotes(gameObject().name()) + ": no controller " +
                         inQuotes(controller) + " in the \"animators\" table");
  }
  adoptController(std::move(next));
  return ctl_ != nullptr;
}

void Animator::adoptController(std::shared_ptr<const anim::Controller> c) const {
  // Flags belong to the animator, not to its controller: values set so far carry over by name.
  std::map<std::string, bool> all = looseFlags_;
  if (ctl_)
    for (size_t i = 0; i < ctl_->flags.size(); ++i) all[ctl_->flags[i]] = flagValues_[i] != 0;
  // flagValues_ is indexed by the old controller's flags, so the values had to be gathered by name
  // before this line. A flag the new controller lacks waits in looseFlags_ and returns with a
  // later controller that has it.
  ctl_ = std::move(c);
  looseFlags_.clear();
  flagValues_.assign(ctl_ ? ctl_->flags.size() : 0, 0);
  for (auto& [name, v] : all) {
    if (ctl_) {
      auto it = ctl_->flagIndex.find(name);
      if (it != ctl_->flagIndex.end()) {
        flagValues_[it->second] = v;
        continue;
      }
    }
    looseFlags_[name] = v;
  }
}

// ctl_ can change in the middle of a frame, since even getBool() resolves the name. State, time
// and targets go on belonging to playing_ until this call switches them together.
void Animator::syncController() {
  if (playing_ == ctl_) return;
  playing_ = ctl_;
  // No state runs now, which is what lets begin() choose one.
  state_ = -1;
  time_ = 0;
  fresh_ = false;
  targets_.assign(playing_ ? playing_->states.size() : 0, {});
}

// Does nothing while a state is running, so it can be called on every advance. A state asked for
// before the controller was known goes ahead of the default.
void Animator::begin() {
  if (!playing_ || state_ >= 0) return;
  if (!pendingPlay_.empty()) {
    auto it = playing_->stateIndex.find(pendingPlay_);
    if (it != playing_->stateIndex.end())
      enter(it->second);
    else
      world().log().line("animator on " + inQuotes(gameObject().name()) + ": no state " + inQuotes(pendingPlay_));
    // Cleared even if the state was not found, so the message comes once and the default state is
    // entered below.
    pendingPlay_.clear();
  }
  if (state_ < 0 && !playing_->states.empty()) enter(playing_->defaultState);
}

void Animator::enter(int state) {
  state_ = state;
  time_ = 0;
  // Marks that nothing of this state has been shown yet: fire() then includes events at time 0,
  // and "atEnd" transitions wait for the next advance.
  fresh_ = true;
  // Counts every entry, a restart of the same state included, which fire() could not notice from
  // state_ alone.
  ++starts_;
  auto& t = targets_[static_cast<size_t>(state)];
  const auto& clip = playing_->states[static_cast<size_t>(state)].clip;
  // Objects found earlier are kept when a state is entered again; the list is made anew only if
  // its size does not fit the clip.
  if (clip && t.size() != clip->curves.size()) t.assign(clip->curves.size(), {});
}

void Animator::setBool(const std::string& flag, bool v) {
  resolve();
  if (ctl_) {
    auto it = ctl_->flagIndex.find(flag);
    if (it != ctl_->flagIndex.end()) {
      flagValues_[it->second] = v;
      return;
    }
    // insert() reports true only the first time, so a flag set every frame is logged once.
    if (warned_.insert("flag:" + flag).second)
      world().log().line("animator on " + inQuotes(gameObject().name()) + ": controller " + inQuotes(ctl_->name) +
                         " has no flag " + inQuotes(flag));
  }
  // Kept for a controller adopted later that may know the flag; getBool() reads it back from here
  // in the meantime.
  looseFlags_[flag] = v;
}

bool Animator::getBool(const std::string& flag) const {
  resolve();
  if (ctl_) {
    auto it = ctl_->flagIndex.find(flag);
    if (it != ctl_->flagIndex.end()) return flagValues_[it->second] != 0;
  }
  auto it = looseFlags_.find(flag);
  return it != looseFlags_.end() && it->second;
}

// Tells whether the controller itself knows the flag. It can be false for a flag whose loose value
// getBool() returns as true.
bool Animator::hasFlag(const std::string& flag) const {
  resolve();
  return ctl_ && ctl_->flagIndex.count(flag) > 0;
}

void Animator::play(const std::string& state) {
  if (!resolve()) {
    pendingPlay_ = lastPlayed_ = state;  // checked once the controller is known
    return;
  }
  // resolve() may just have replaced ctl_, and the state has to be looked up in that controller,
  // not in the one that was playing.
  syncController();
  auto it = playing_->stateIndex.find(state);
  if (it == playing_->stateIndex.end()) {
    world().log().line("animator on " + inQuotes(gameObject().name()) + ": no state " + inQuotes(state));
    // An unknown state changes nothing: the running state carries on, and lastStartedState() keeps
    // its answer.
    return;
  }
  // A name still waiting is dropped, so that begin() cannot bring it up after this newer request.
  pendingPlay_.clear();
  lastPlayed_ = state;
  enter(it->second);
}

bool Animator::playClip(const std::string& clipName, const std::string& state, bool loop) {
  std::shared_ptr<const anim::Clip> found = clipNamed(world(), clipName);
  if (!found) return false;
  resolve();  // settles the (empty) controller name, so the clip's controller is kept
  // The cached clip is shared, so `loop` is set on a copy and other animators playing the clip are
  // not affected.
  auto clip = std::make_shared<anim::Clip>(*found);
  clip->loop = loop;
  auto ctl = std::make_shared<anim::Controller>();
  ctl->name = clipName;
  ctl->states.push_back(anim::State{state, clip, 1});
  ctl->stateIndex[state] = 0;
  ctl->clipsUsed.push_back(clip);
  // The one-state controller is adopted directly under an already settled name, so resolve()
  // leaves it in place until `controller` is given another name. syncController() must follow
  // before enter(), which indexes targets_.
  adoptController(std::move(ctl));
  syncController();
  pendingPlay_.clear();
  lastPlayed_ = state;
  enter(0);
  return true;
}

// The reference points into the playing controller, so a caller that keeps the name past a
// controller change needs a copy.
const std::string& Animator::currentState() const {
  if (!playing_ || state_ < 0) return emptyText();
  return playing_->states[static_cast<size_t>(state_)].name;
}

// Prefers the name last given to play() or playClip(), which transitions do not alter. It may thus
// differ from the running state, or name one still waiting for its controller.
const std::string& Animator::lastStartedState() const {
  return lastPlayed_.empty() ? currentState() : lastPlayed_;
}

// With the same controller, begin() leaves a state already entered alone, so an animator switched
// off and on again goes on from where it stood.
void Animator::onEnable() {
  if (!resolve()) return;
  syncController();
  begin();
}

void Animator::engineAdvance(float dt) {
  if (!resolve()) return;
  syncController();
  begin();
  if (state_ < 0) return;
  // Held for the whole advance: an event may rename the controller or start another state.
  std::shared_ptr<const anim::Controller> ctl = playing_;

  for (const auto& tr : ctl->transitions) {
    // A transition from any state is skipped when its target is already running; otherwise it
    // would restart that state on every frame its flags hold.
    if (tr.from >= 0 ? tr.from != state_ : tr.to == state_) continue;
    bool holds = true;
    for (const auto& w : tr.when)
      if ((flagValues_[static_cast<size_t>(w.flag)] != 0) != w.value) {
        holds = false;
        break;
      }
    if (holds && tr.atEnd) {
      const auto& clip = ctl->states[static_cast<size_t>(state_)].clip;
      // Without the test of fresh_, a state with no clip or of zero length could be left before it
      // had been shown at all. time_ is not wrapped, so a looping clip meets this after its first
      // round and from then on.
      holds = !fresh_ && time_ + kSlack >= (clip ? clip->length : 0.0f);
    }
    if (holds) {
      // One transition at most per advance, so a chain of states takes one frame for each step.
      enter(tr.to);
      break;
    }
  }

  // Taken after the transitions, since one of them may have changed state_.
  const anim::State& s = ctl->states[static_cast<size_t>(state_)];
  // The old time and freshness are saved for fire(), which needs the span this frame covers. A
  // state entered just above starts at 0 and still gets the whole frame: with dt 0.1 and speed 2
  // it reaches 0.2.
  double prev = time_;
  bool fresh = fresh_;
  time_ += static_cast<double>(dt) * s.speed;
  fresh_ = false;
  if (!s.clip) return;
  std::shared_ptr<const anim::Clip> clip = s.clip;
  double L = clip->length;
  // With length 2 and time 5, a looping clip shows 1 and any other holds 2. time_ itself keeps
  // growing, because fire() and "atEnd" need the unwrapped value.
  double clipTime = clip->loop && L > 0 ? std::fmod(time_, L) : std::min(time_, L);
  apply(state_, clipTime);
  // A curve may have switched off or destroyed this animator's object, and then its events are not
  // sent.
  if (alive() && isActiveAndEnabled()) fire(*clip, prev, time_, fresh);
}

GameObject* Animator::targetObject(const anim::Curve& c, Target& t) {
  // The path is walked only while there is no live object, so a target that was destroyed is
  // looked for again on later frames and its replacement is picked up.
  if (GameObject* o = t.object.get()) return o;
  GameObject* o = &gameObject();
  for (const auto& seg : c.segments) {
    o = o->child(seg);
    if (!o) break;
  }
  // The remembered component belonged to the earlier object, so apply() must search the new one
  // for its own.
  t.paint.reset();
  if (!o) {
    // The search is repeated each frame, but the message appears once per path.
    if (warned_.insert("path:" + c.path).second) {
      world().log().line("animator on " + inQuotes(gameObject().name()) + ": no object " + inQuotes(c.path) +
                         " to animate");
    }
    t.object.reset();
    return nullptr;
  }
  t.object = Ref<GameObject>(o);
  return o;
}

// Writes the curves in listed order, so where two touch the same value the later one stands.
// Targets pair with curves by index, which enter() has sized to match.
void Animator::apply(int state, double clipTime) {
  const auto& clip = *playing_->states[static_cast<size_t>(state)].clip;
  auto& targets = targets_[static_cast<size_t>(state)];
  float v[4];
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    const anim::Curve& c = clip.curves[i];
    Target& t = targets[i];
    GameObject* o = targetObject(c, t);
    if (!o) continue;
    sample(c, clipTime, v);
    Transform& tr = o->transform();
    switch (c.prop) {
      case Prop::Position:
        tr.localPosition.x = v[0], tr.localPosition.y = v[1];
        // A two-number curve leaves the object's own depth untouched.
        if (c.dims == 3) tr.localPosition.z = v[2];
        break;
      case Prop::PositionX: tr.localPosition.x = v[0]; break;
      case Prop::PositionY: tr.localPosition.y = v[0]; break;
      case Prop::Scale:
        tr.localScale.x = v[0], tr.localScale.y = v[1];
        if (c.dims == 3) tr.localScale.z = v[2];
        break;
      case Prop::ScaleX: tr.localScale.x = v[0]; break;
      case Prop::ScaleY: tr.localScale.y = v[0]; break;
      case Prop::Rotation: tr.localRotation = v[0]; break;
      case Prop::Active: {
        bool on = v[0] != 0;
        // Calls setActive() only on a change, not on every frame the curve holds the same value.
        if (o->activeSelf() != on) o->setActive(on);
        break;
      }
      case Prop::Color:
      case Prop::Alpha:
      case Prop::Sprite: {
        Component* paint = t.paint.get();
        if (!paint) {
          auto& list = painters();
          for (size_t p = 0; p < list.size() && !paint; ++p)
            if ((paint = list[p].find(*o))) t.painter = static_cast<int>(p);
          if (!paint) {
            if (warned_.insert("paint:" + c.path).second) {
              world().log().line("animator on " + inQuotes(gameObject().name()) + ": " +
                                 inQuotes(c.path.empty() ? o->name() : c.path) + " has no picture to animate");
            }
            // Leaves only the switch, so the clip's other curves are still applied.
            break;
          }
          t.paint = Ref<Component>(paint);
        }
        // Must be the painter that found the component, as its functions cast to that type without
        // checking.
        const AnimatorPainter& p = painters()[static_cast<size_t>(t.painter)];
        if (c.prop == Prop::Sprite) {
          size_t idx = static_cast<size_t>(v[0]);
          if (idx < c.sprites.size()) p.setSprite(*paint, c.sprites[idx]);
        } else if (c.prop == Prop::Color) {
          p.setColor(*paint, Color{v[0], v[1], v[2], v[3]});
        } else {
          // Starts from the present colour so that only the alpha changes. An alpha curve listed
          // after a colour curve therefore overrides its alpha, while the other order loses the
          // alpha curve's value.
          Color col = p.color(*paint);
          col.a = v[0];
          p.setColor(*paint, col);
        }
        break;
      }
    }
    // An active curve may have switched this animator's own object off.
    if (!alive() || !isActiveAndEnabled()) return;
  }
}

// Sends the events between the last frame's time and this one's. The due events are collected
// first and sent afterwards, because a handler may start another state or destroy the animator.
void Animator::fire(const anim::Clip& clip, double prev, double now, bool fresh) {
  if (clip.events.empty()) return;
  firing_.clear();
  const double L = clip.length;
  // One frame's `hi` is the next frame's `lo`, so while the state plays on no event falls between
  // frames or goes off twice. An event at 1 fires at time 0.9999999, as `hi` is then 1.0000009,
  // and the next frame starts beyond it.
  const double lo = prev + kSlack, hi = now + kSlack;  // fires what lies in (lo, hi]
  for (size_t i = 0; i < clip.events.size(); ++i) {
    double e = clip.events[i].time;
    double loop = 0;
    if (clip.loop && L > 0) {
      // The first repeat of the event after `lo`; later repeats in the same frame are dropped.
      if (!fresh) {
        // With length 2, an event at 0.5 and `lo` at 3.9, (3.9 - 0.5) / 2 is 1.7, so the repeat is
        // 2 and falls at 4.5. A fresh state keeps 0, which lets an event at time 0 go off.
        loop = std::max(0.0, std::floor((lo - e) / L) + 1);
        // Rounding in the division can land on a repeat that is not after `lo`; that one was
        // already sent, so the next is taken.
        if (e + loop * L <= lo) loop += 1;
      }
    } else if (!fresh && e <= lo) {
      continue;
    }
    if (e + loop * L > hi) continue;
    firing_.push_back({static_cast<int64_t>(loop), static_cast<int>(i)});
  }
  // By time: an earlier loop's events (the end of the clip) before the next loop's start; events
  // are sorted by clip time already.
  std::sort(firing_.begin(), firing_.end(), [](const Fired& a, const Fired& b) {
    return a.loop != b.loop ? a.loop < b.loop : a.index < b.index;
  });
  const uint64_t starts = starts_;
  // The token is held here so that it can still be read if a handler destroys the animator. That
  // is why the loop tests it before it touches any member.
  LifeToken life = this->life();
  for (const auto& f : firing_) {
    const anim::Event& e = clip.events[static_cast<size_t>(f.index)];
    sendEvent(e.op, e.args, clip.name);
    // The rest of this frame's events belong to a pose that no longer plays.
    if (!life->alive || starts_ != starts || !isActiveAndEnabled()) break;
  }
}

void Animator::sendEvent(const std::string& op, const std::vector<std::string>& args, const std::string& clip) {
  // The receivers are listed before any is called, since a handler may add or remove components. A
  // Ref to one destroyed meanwhile gives null and is passed over.
  std::vector<Ref<Component>> receivers;
  for (auto& c : gameObject().components())
    if (c->alive() && c->hasOp(op)) receivers.emplace_back(c.get());
  if (receivers.empty()) {
    // One message per op for this animator, although a looping clip would send the event again and
    // again.
    if (warned_.insert("op:" + op).second)
      world().log().line("animation event " + inQuotes(op) + " of clip " + inQuotes(clip) + " has no receiver on " +
                         inQuotes(gameObject().name()));
    return;
  }
  for (auto& r : receivers) {
    Component* c = r.get();
    if (!c) continue;
    const OpInfo* info = c->classInfo()->op(op);
    static const std::vector<std::string> none;
    try {
      // An op that takes no parameters is called without the event's argument, so it can serve
      // events with an "arg" as well. For other ops a mismatch comes back as an error text and is
      // logged.
      auto err = c->call(op, info && info->arity == 0 ? none : args);
      if (!err.empty())
        world().log().line("error: animation event " + inQuotes(op) + " of clip " + inQuotes(clip) + " on " +
                           inQuotes(gameObject().name()) + ": " + err);
    } catch (const std::exception& ex) {
      // Caught for each receiver, so one that throws keeps neither the other receivers nor the
      // later events from their turn.
      world().reportError(c, "animation event " + inQuotes(op), ex);
    }
  }
}

}  // namespace mv
