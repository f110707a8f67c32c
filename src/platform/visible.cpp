#include "platform/visible.h"

#include <cstring>
#include <type_traits>
#include <variant>

#include "platform/input.h"
#include "platform/reflect.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace mv {

namespace {

// A running 64-bit hash of the visible state. Only a change is asked of it, never secrecy: a
// word-wise multiply-xor mix is plenty, and it keeps a look at a still scene cheap.
class StateHash {
 public:
  void word(uint64_t w) {
    h_ ^= w + 0x9E3779B97F4A7C15ull + (h_ << 6) + (h_ >> 2);
    h_ *= 0xBF58476D1CE4E5B9ull;
    h_ ^= h_ >> 31;
  }
  void number(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    word(u);
  }
  void number(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    word(u);
  }
  void pointer(const void* p) { word(reinterpret_cast<uintptr_t>(p)); }
  void text(const std::string& s) {
    word(s.size());
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      word(w);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, s.data() + i, s.size() - i);
    word(tail);
  }
  void vec(Vec3 v) { number(v.x), number(v.y), number(v.z); }
  void value(const Value& v) {
    word(v.index());
    std::visit(
        [this](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<X, bool> || std::is_same_v<X, int64_t>) {
            word(static_cast<uint64_t>(x));
          } else if constexpr (std::is_same_v<X, double>) {
            number(x);
          } else if constexpr (std::is_same_v<X, std::string>) {
            text(x);
          } else if constexpr (std::is_same_v<X, Vec2>) {
            number(x.x), number(x.y);
          } else if constexpr (std::is_same_v<X, Vec3>) {
            vec(x);
          } else if constexpr (std::is_same_v<X, Color>) {
            number(x.r), number(x.g), number(x.b), number(x.a);
          } else if constexpr (std::is_same_v<X, Rect>) {
            number(x.x), number(x.y), number(x.w), number(x.h);
          } else if constexpr (std::is_pointer_v<X>) {
            pointer(x);
          }
        },
        v);
  }
  uint64_t result() const { return h_; }

 private:
  uint64_t h_ = 0x84222325CBF29CE4ull;
};

// The fields of a component as the reflection table lists them: every field a scene, an animator
// or game code can change is in it, so none can be left out here. Action lists only run calls.
void hashFields(StateHash& h, Component& c) {
  for (const FieldInfo& f : c.classInfo()->fields) {
    if (f.kind == FieldKind::Action) continue;
    if (!f.array) {
      h.value(f.get(c, 0));
      continue;
    }
    const size_t n = f.size(c);
    h.word(n);
    for (size_t i = 0; i < n; ++i) h.value(f.get(c, i));
  }
}

uint64_t fingerprint(World& world) {
  StateHash h;
  SceneManager& scenes = world.scenes();
  h.word(static_cast<uint64_t>(scenes.loadsCompleted()));
  h.pointer(scenes.activePackage().get());
  Input& in = world.input();
  h.word(in.pointerHeld());
  h.number(in.pointerPosition().x), h.number(in.pointerPosition().y);
  h.number(in.screenSize().x), h.number(in.screenSize().y);
  // Canvases are seen through the main camera, which is known by a tag or a name.
  h.pointer(world.mainCamera());
  for (GameObject* o : world.sceneOrder()) {
    h.pointer(o), h.pointer(o->parent());
    h.word(o->activeInHierarchy() | (uint64_t{o->activeSelf()} << 1) | (static_cast<uint64_t>(o->layer()) << 2));
    // Nothing of an object switched off is drawn; whatever changed in it while off, switching
    // it on changes the state above.
    if (!o->activeInHierarchy()) continue;
    const Transform& t = o->transform();
    h.vec(t.localPosition), h.number(t.localRotation), h.vec(t.localScale);
    for (const auto& owned : o->components()) {
      Component* c = owned.get();
      h.pointer(c);
      h.word(c->enabled() | (uint64_t{c->alive()} << 1));
      if (!c->alive()) continue;
      if (c->classInfo()) {
        h.word(fieldsFingerprint(*c));
      } else {
        // A class outside the reflection table shows state nobody can look at: it may always
        // have changed.
        static uint64_t unknown = 0;
        h.word(++unknown);
      }
    }
  }
  return h.result();
}

// Process-wide, so that a world cleared (its kept values dropped) or made anew never hands out a
// number it handed out before.
uint64_t lastGeneration = 0;

struct VisibleWatch {
  bool looked = false;
  uint64_t print = 0;
  uint64_t generation = 0;
};

}  // namespace

uint64_t fieldsFingerprint(Component& c) {
  StateHash h;
  if (c.classInfo()) hashFields(h, c);
  return h.result();
}

uint64_t visibleGeneration(World& world) {
  VisibleWatch& w = world.keep<VisibleWatch>();
  const uint64_t print = fingerprint(world);
  if (!w.looked || print != w.print) {
    w.looked = true;
    w.print = print;
    w.generation = ++lastGeneration;
  }
  return w.generation;
}

}  // namespace mv
