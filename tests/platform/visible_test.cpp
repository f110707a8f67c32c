// The visible generation: a look at a scene that did not change gives the same number, and any
// change the screen could show gives a new one, however it was made: every reflected field of
// every registered class, written through the reflection table, and the object tree, written
// through its setters or by hand.
#include "platform/visible.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/input.h"
#include "platform/reflect.h"
#include "platform/render.h"
#include "platform/world.h"

namespace mv {
namespace {

// Every registered class, once, on objects that are switched off: their fields are all there
// and no lifecycle of theirs runs.
struct Zoo {
  World world;
  GameObject* other = nullptr;  // what object references are pointed at
  std::vector<Component*> animals;

  Zoo() {
    other = world.createObject("other");
    for (const std::string& name : Registry::global().names()) {
      GameObject* o = world.createObject("cage " + name);
      o->setActive(false);
      if (Component* c = o->addComponent(name)) animals.push_back(c);
    }
  }
};

// Resolves every id to one object, or to one candidate component.
class OneRef : public RefResolver {
 public:
  OneRef(GameObject* o, Component* c) : o_(o), c_(c) {}
  GameObject* object(const std::string&) const override { return o_; }
  Component* component(const std::string&) const override { return c_; }

 private:
  GameObject* o_;
  Component* c_;
};

// A value of the field's kind that differs from `now`.
Value otherValue(const Value& now, FieldKind kind, GameObject* other) {
  switch (kind) {
    case FieldKind::Bool: return !std::get<bool>(now);
    case FieldKind::Int: return std::get<int64_t>(now) + 1;
    case FieldKind::Float:
    case FieldKind::Double: return std::get<double>(now) + 0.5;
    case FieldKind::String: return std::get<std::string>(now) + "x";
    case FieldKind::Vec2: return std::get<Vec2>(now) + Vec2{0.25f, 0.5f};
    case FieldKind::Vec3: return std::get<Vec3>(now) + Vec3{0.25f, 0.5f, 0.75f};
    case FieldKind::Color: {
      Color c = std::get<Color>(now);
      return Color{c.r * 0.5f, c.g * 0.25f + 0.1f, c.b, c.a * 0.5f + 0.1f};
    }
    case FieldKind::Rect: {
      Rect r = std::get<Rect>(now);
      return Rect{r.x + 0.1f, r.y, r.w + 0.2f, r.h};
    }
    case FieldKind::Object: return other;
    default: return std::monostate{};
  }
}

// One item of a list field, as a scene file writes it.
nlohmann::json listItem(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return true;
    case FieldKind::Int: return 7;
    case FieldKind::Float:
    case FieldKind::Double: return 0.75;
    case FieldKind::String: return "x";
    case FieldKind::Vec2: return {0.5, 0.25};
    case FieldKind::Vec3: return {0.5, 0.25, 0.125};
    case FieldKind::Color: return {0.5, 0.25, 0.125, 1};
    case FieldKind::Rect: return {0.1, 0.2, 0.3, 0.4};
    default: return "ref";
  }
}

// Changes the field to another value through the reflection table; false when none could be
// found (a reference to a class nothing in the zoo is).
bool change(Zoo& zoo, Component& c, const FieldInfo& f) {
  if (f.array) {
    for (Component* candidate : zoo.animals) {
      const OneRef refs(zoo.other, candidate);
      if (f.assign(c, nlohmann::json::array({listItem(f.kind)}), refs).empty() && f.size(c) == 1) return true;
      if (f.kind != FieldKind::Component) return false;
    }
    return false;
  }
  if (f.kind == FieldKind::Component) {
    const Value now = f.get(c, 0);
    for (Component* candidate : zoo.animals)
      if (std::get<Component*>(now) != candidate && f.set(c, candidate, 0)) return true;
    return false;
  }
  if (f.set(c, otherValue(f.get(c, 0), f.kind, zoo.other), 0)) return true;
  // A text field that takes only names of its own (a body type) is given another of them.
  if (f.kind != FieldKind::String) return false;
  const Value now = f.get(c, 0);
  for (const char* name : {"Dynamic", "Kinematic", "Static"})
    if (std::get<std::string>(now) != name && f.set(c, std::string(name), 0)) return true;
  return false;
}

TEST(VisibleGeneration, EveryReflectedFieldOfEveryClassChangesItsComponentsPrint) {
  Zoo zoo;
  ASSERT_GT(zoo.animals.size(), 20u);
  int fields = 0;
  for (Component* c : zoo.animals) {
    uint64_t seen = fieldsFingerprint(*c);
    for (const FieldInfo& f : c->classInfo()->fields) {
      if (f.kind == FieldKind::Action) continue;  // calls to run, nothing shown
      const std::string what = c->className() + "." + f.name;
      ASSERT_TRUE(change(zoo, *c, f)) << what << " could not be given another value";
      const uint64_t now = fieldsFingerprint(*c);
      EXPECT_NE(now, seen) << what << " changed and the component's print did not";
      if (!f.array) {
        ASSERT_TRUE(f.set(*c, f.get(*c, 0), 0)) << what;
        EXPECT_EQ(fieldsFingerprint(*c), now) << what << " set again to the value it has";
      }
      seen = now;
      fields++;
    }
  }
  EXPECT_GT(fields, 100);
}

struct TreeCase {
  const char* label;
  std::function<void(World&, GameObject& a, GameObject& b, SpriteRenderer& r)> change;
  bool moves;
};

TEST(VisibleGeneration, TheObjectTreeAndTheWorldAroundIt) {
  const TreeCase cases[] = {
      {"position", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setLocalPosition({1, 0, 0}); }, true},
      {"position by hand", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.transform().localPosition.y = 2; }, true},
      {"world position", [](World&, GameObject&, GameObject& b, SpriteRenderer&) { b.setPosition({3, 3, 0}); }, true},
      {"rotation", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setLocalRotation(15); }, true},
      {"scale", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setLocalScale({2, 1, 1}); }, true},
      {"parent", [](World&, GameObject& a, GameObject& b, SpriteRenderer&) { b.setParent(&a); }, true},
      {"switched off", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setActive(false); }, true},
      {"disabled", [](World&, GameObject&, GameObject&, SpriteRenderer& r) { r.setEnabled(false); }, true},
      {"colour by hand", [](World&, GameObject&, GameObject&, SpriteRenderer& r) { r.color.g = 0.5f; }, true},
      {"sprite by hand", [](World&, GameObject&, GameObject&, SpriteRenderer& r) { r.sprite = "other"; }, true},
      {"size by the table", [](World&, GameObject&, GameObject&, SpriteRenderer& r) { r.classInfo()->field("size")->set(r, Vec2{3, 1}, 0); }, true},
      {"under an object switched off", [](World&, GameObject& a, GameObject& b, SpriteRenderer&) {
         b.setParent(&a);
         a.setActive(false);
       }, true},
      {"new object", [](World& w, GameObject&, GameObject&, SpriteRenderer&) { w.createObject("new"); }, true},
      {"new component", [](World&, GameObject&, GameObject& b, SpriteRenderer&) { b.addComponent<TextMesh>(); }, true},
      {"destroyed", [](World& w, GameObject&, GameObject& b, SpriteRenderer&) { w.destroy(&b); }, true},
      {"pointer pressed", [](World& w, GameObject&, GameObject&, SpriteRenderer&) { w.input().setPointer({10, 10}, true); }, true},
      {"same position again", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setLocalPosition(a.localPosition()); }, false},
      {"same colour again", [](World&, GameObject&, GameObject&, SpriteRenderer& r) { r.color = Color{r.color}; }, false},
      {"renamed", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setName("renamed"); }, false},
      {"tagged", [](World&, GameObject& a, GameObject&, SpriteRenderer&) { a.setTag("Player"); }, false},
  };
  for (const TreeCase& c : cases) {
    World world;
    GameObject* a = world.createObject("a");
    GameObject* b = world.createObject("b");
    auto* r = a->addComponent<SpriteRenderer>();
    r->sprite = "square";
    world.runFrame();
    world.runFrame();  // input latched, starts run: the scene stands still from here
    const uint64_t before = visibleGeneration(world);
    c.change(world, *a, *b, *r);
    world.runFrame();
    const uint64_t after = visibleGeneration(world);
    EXPECT_EQ(after != before, c.moves) << c.label;
  }
}

TEST(VisibleGeneration, WhatChangesWhileSwitchedOffCountsWhenItIsSwitchedOn) {
  World world;
  GameObject* hidden = world.createObject("hidden");
  hidden->setActive(false);
  auto* r = hidden->addComponent<SpriteRenderer>();
  world.runFrame();
  const uint64_t off = visibleGeneration(world);
  hidden->setLocalPosition({4, 4, 0});
  r->sprite = "elsewhere";
  EXPECT_EQ(visibleGeneration(world), off) << "nothing of it is drawn";
  hidden->setActive(true);
  const uint64_t on = visibleGeneration(world);
  EXPECT_NE(on, off);
  hidden->setActive(false);
  hidden->setActive(true);
  EXPECT_EQ(visibleGeneration(world), on) << "off and on again between two looks";
}

TEST(VisibleGeneration, NumbersAreNeverHandedOutTwiceAcrossWorlds) {
  uint64_t first;
  {
    World world;
    first = visibleGeneration(world);
  }
  World again;  // the same scene, maybe even at the same address
  EXPECT_NE(visibleGeneration(again), first);
  const uint64_t before = visibleGeneration(again);
  again.clearAll();  // drops what the world keeps, the watch included
  EXPECT_NE(visibleGeneration(again), before);
}

}  // namespace
}  // namespace mv
