/*
 * Walks a parsed target through the running world to an object, a component or a field's value,
 * and compares such values with each other and with literals. A Walker serves one search: run()
 * picks candidates by name, tag or class, attempt() hands each to walk(), and walk() follows the
 * steps in order. resolveTarget and resolveValue share that walk; only the second passes a place
 * for a value, and then the last step must be a field. compareValues needs no world, and
 * equalsLiteral tests the conditions that narrow a class search.
 */
#include "app/scenario_target.h"

#include <cmath>
#include <limits>

#include "platform/component.h"
#include "platform/object.h"
#include "platform/reflect.h"
#include "platform/world.h"

namespace mv::scn {

namespace {

// Float fields carry about seven digits; integers compare exactly.
bool numbersEqual(double a, bool aExact, double b, bool bExact) {
  if (a == b) return true;
  if (aExact && bExact) return false;
  // One inexact side is enough to allow a gap. It scales with the larger magnitude, and the 1e-3
  // keeps it from vanishing near zero. A float field holding 0.1 reads as about 0.1000000015; the
  // gap to 0.1 is 1.5e-9, under the allowed 1e-7, so they are equal. Against 0, the limit is 1e-9.
  return std::fabs(a - b) <= 1e-6 * std::max({1e-3, std::fabs(a), std::fabs(b)});
}

// Near-equal numbers are equal for every ordering too: a float a hair below 0.1 is not < 0.1, yet
// it is <= 0.1.
bool compareNumbers(double a, bool aExact, Op op, double b, bool bExact) {
  bool eq = numbersEqual(a, aExact, b, bExact);
  switch (op) {
    case Op::Eq: return eq;
    case Op::Ne: return !eq;
    case Op::Lt: return !eq && a < b;
    case Op::Le: return eq || a < b;
    case Op::Gt: return !eq && a > b;
    case Op::Ge: return eq || a > b;
    case Op::Contains: return false;
  }
  return false;
}

bool exactKind(const Value& v) { return std::holds_alternative<int64_t>(v) || std::holds_alternative<bool>(v); }

// An ordering operator gives false and a reason; a comparison that merely fails leaves `why`
// alone.
bool compareTexts(const std::string& a, Op op, const std::string& b, std::string* why) {
  switch (op) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Contains: return a.find(b) != std::string::npos;
    default:
      if (why) *why = "texts compare only with ==, != or contains";
      return false;
  }
}

// The name an object-like value goes by when compared with a text.
bool nameOf(const Value& v, std::string& out) {
  if (auto* o = std::get_if<GameObject*>(&v)) {
    out = *o ? (*o)->name() : "none";
    return true;
  }
  if (auto* c = std::get_if<Component*>(&v)) {
    out = *c ? (*c)->gameObject().name() : "none";
    return true;
  }
  if (std::holds_alternative<std::monostate>(v)) {
    out = "none";
    return true;
  }
  return false;
}

// Null for a null reference as well as for a value that is no reference at all.
GameObject* objectOf(const Value& v) {
  if (auto* o = std::get_if<GameObject*>(&v)) return *o;
  if (auto* c = std::get_if<Component*>(&v)) return *c ? &(*c)->gameObject() : nullptr;
  return nullptr;
}

// Tests one condition of a class target. A text field is compared with the literal's text whatever
// its kind, so a field holding "5" matches an unquoted 5. A number never matches a text literal,
// and an empty reference matches the word none.
bool equalsLiteral(const Value& v, const Literal& l) {
  double d;
  if (asNumber(v, &d)) {
    if (l.kind == Literal::Kind::Number) {
      // Whole literals below 9e15 fit a double without rounding, so they may be held to exact
      // equality with integer fields.
      bool exact = l.number == std::floor(l.number) && std::fabs(l.number) < 9e15;
      return numbersEqual(d, exactKind(v), l.number, exact);
    }
    if (l.kind == Literal::Kind::Bool) return numbersEqual(d, true, l.boolean ? 1 : 0, true);
    return false;
  }
  if (auto* s = std::get_if<std::string>(&v)) return *s == l.text;
  if (auto* o = std::get_if<GameObject*>(&v)) return *o ? (*o)->name() == l.text : l.text == "none";
  if (auto* c = std::get_if<Component*>(&v)) return *c ? (*c)->gameObject().name() == l.text : l.text == "none";
  if (std::holds_alternative<std::monostate>(v)) return l.text == "none";
  return describe(v) == l.text;
}

// The target is held by reference and must outlive the walker. `tried_` is never reset, so each
// search needs a fresh one.
class Walker {
 public:
  Walker(World& world, const Target& t, Value* value, std::string* why)
      : world_(world), t_(t), value_(value), why_(why) {}

  bool run(Resolved& out) {
    switch (t_.head) {
      case Target::Head::Name: return byName(out);
      case Target::Head::NameAt: {
        // `k` advances only on a name match, so it is the index among namesakes, inactive ones
        // included, and after a failed search the number found for the message.
        int64_t k = 0;
        for (GameObject* o : world_.sceneOrder())
          if (o->name() == t_.name && k++ == t_.index) return attempt(o, nullptr, out);
        return stop([&] { return "no object " + t_.source + " (" + std::to_string(k) + " named \"" + t_.name + "\")"; });
      }
      case Target::Head::Tag: return byTag(out);
      case Target::Head::Class: return byClass(out);
    }
    return false;
  }

 private:
  // Takes a callable rather than a string, so that the message is built only when someone asked
  // for it.
  template <class F>
  bool stop(F&& message) {
    if (why_) *why_ = message();
    return false;
  }

  // Tries the path from one candidate; only the first candidate's failure is reported.
  bool attempt(GameObject* o, Component* c, Resolved& out) {
    std::string* saved = why_;
    // Silences later candidates; the pointer is put back below so that the caller can still report
    // through it.
    if (tried_++ > 0) why_ = nullptr;
    bool ok = walk({o, c}, out);
    why_ = saved;
    return ok;
  }

  bool byName(Resolved& out) {
    // "menu/carousel/page3" starts from a root object; any object of that name may follow.
    bool path = !t_.steps.empty() && t_.steps[0].kind != PathStep::Kind::Field;
    if (path) {
      // The first pass takes active objects, the second inactive ones. Both run over the roots
      // before nested objects are looked at, so an inactive root whose path resolves wins over an
      // active nested namesake.
      for (int pass = 0; pass < 2; ++pass)
        for (GameObject* o : world_.roots())
          if (o->alive() && o->activeInHierarchy() == (pass == 0) && o->name() == t_.name && attempt(o, nullptr, out))
            return true;
    }
    // Roots were already tried when the target is a path, so they are skipped here.
    for (int pass = 0; pass < 2; ++pass)
      for (GameObject* o : world_.sceneOrder())
        if (o->activeInHierarchy() == (pass == 0) && o->name() == t_.name && !(path && !o->parent()) &&
            attempt(o, nullptr, out))
          return true;
    // Once a candidate was tried, `why` already tells where its path broke off; a message here
    // would overwrite it.
    if (tried_ == 0) return stop([&] { return "no object named \"" + t_.name + "\""; });
    return false;
  }

  bool byTag(Resolved& out) {
    // A written index settles on one object: if the path fails from there, no other is tried.
    // Without an index the search goes on to the next tagged object.
    if (t_.index >= 0) {
      int64_t k = 0;
      for (GameObject* o : world_.sceneOrder())
        if (o->tag() == t_.name && k++ == t_.index) return attempt(o, nullptr, out);
      return stop([&] { return "no object " + t_.source + " (" + std::to_string(k) + " tagged \"" + t_.name + "\")"; });
    }
    for (int pass = 0; pass < 2; ++pass)
      for (GameObject* o : world_.sceneOrder())
        if (o->activeInHierarchy() == (pass == 0) && o->tag() == t_.name && attempt(o, nullptr, out)) return true;
    if (tried_ == 0) return stop([&] { return "no object tagged \"" + t_.name + "\""; });
    return false;
  }

  // The class must be the very one named; a class with its own ClassInfo derived from it does not
  // count. The index counts only components that meet the conditions, so with matches at the 2nd
  // and 5th component, index 1 means the 5th. Active and inactive objects count alike, and a
  // failed path is not retried from another component.
  bool byClass(Resolved& out) {
    int64_t want = t_.index < 0 ? 0 : t_.index;
    int64_t k = 0;
    for (Component* c : world_.componentOrder()) {
      if (c->classInfo() != t_.cls || !matches(*c)) continue;
      if (k++ == want) return attempt(&c->gameObject(), c, out);
    }
    return stop([&] {
      return "no " + t_.source + " (" + std::to_string(k) + " " + t_.name + (t_.conditions.empty() ? "" : " matching") +
             " in the scene)";
    });
  }

  bool matches(Component& c) const {
    for (auto& cond : t_.conditions) {
      // All conditions must hold, and none at all means a match. For a list field, item 0 is what
      // gets compared.
      const FieldInfo* f = t_.cls->field(cond.field);
      if (!f || !equalsLiteral(f->get(c, 0), cond.value)) return false;
    }
    return true;
  }

  // The component whose field a step reads: the one at hand if it has that field, else the
  // object's first component that has it.
  static Component* fieldOwner(const Resolved& r, const std::string& field) {
    if (r.component && r.component->classInfo() && r.component->classInfo()->field(field)) return r.component;
    for (auto& c : r.object->components())
      if (c->alive() && c->classInfo() && c->classInfo()->field(field)) return c.get();
    return nullptr;
  }

  // A text field names an object: the object of that name, else the first whose name contains
  // the text (the component's own object excepted).
  GameObject* byText(const std::string& s, const GameObject* own) {
    // An empty text is contained in every name and would otherwise pick an arbitrary object below.
    if (s.empty()) return nullptr;
    GameObject* inactive = nullptr;
    for (GameObject* o : world_.sceneOrder())
      if (o->name() == s) {
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
      }
    if (inactive) return inactive;
    for (GameObject* o : world_.sceneOrder())
      if (o != own && o->name().find(s) != std::string::npos) {
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
      }
    return inactive;
  }

  // `out` and the value are written only on success, so a failed candidate leaves nothing behind
  // for the next one.
  bool walk(Resolved cur, Resolved& out) {
    for (size_t i = 0; i < t_.steps.size(); ++i) {
      const PathStep& s = t_.steps[i];
      const bool last = i + 1 == t_.steps.size();
      switch (s.kind) {
        case PathStep::Kind::ChildIndex: {
          GameObject* c = cur.object->child(static_cast<size_t>(s.index));
          if (!c) return stop([&] {
            return "\"" + cur.object->name() + "\" has no child #" + std::to_string(s.index) + " (it has " +
                   std::to_string(cur.object->children().size()) + ")";
          });
          // Moving to a child drops the component, so a following field is looked up among the
          // child's own components.
          cur = {c, nullptr};
          break;
        }
        case PathStep::Kind::ChildName: {
          GameObject* found = nullptr;
          int64_t k = 0;
          // With an index, namesakes are counted whether active or not. Without one, the first
          // inactive namesake is kept while the loop looks for an active one: for an inactive page
          // followed by an active page, no index gives the second and index 0 the first.
          for (GameObject* c : cur.object->children()) {
            if (c->name() != s.name) continue;
            if (s.index >= 0) {
              if (k++ == s.index) {
                found = c;
                break;
              }
            } else if (c->activeInHierarchy()) {
              found = c;
              break;
            } else if (!found) {
              found = c;
            }
          }
          if (!found) return stop([&] { return "\"" + cur.object->name() + "\" has no child \"" + s.name + "\""; });
          cur = {found, nullptr};
          break;
        }
        case PathStep::Kind::Field: {
          Component* comp = fieldOwner(cur, s.name);
          if (!comp) return stop([&] { return "no component of \"" + cur.object->name() + "\" has a field '" + s.name + "'"; });
          const FieldInfo* f = comp->classInfo()->field(s.name);
          size_t item = 0;
          if (f->array) {
            if (s.index < 0) return stop([&] { return comp->className() + "." + s.name + " is a list: give an item"; });
            item = static_cast<size_t>(s.index);
            // The bound is checked before the item is read, since get() is handed the index as it
            // stands.
            size_t size = f->size(*comp);
            if (item >= size) return stop([&] {
              return comp->className() + "." + s.name + " has " + std::to_string(size) + " items, not item " +
                     std::to_string(item);
            });
          } else if (s.index >= 0) {
            return stop([&] { return comp->className() + "." + s.name + " is not a list"; });
          }
          Value v = f->get(*comp, item);
          // Only a value search stops at the last field. An object search follows that field too,
          // and ends at the object it refers to.
          if (last && value_) {
            *value_ = std::move(v);
            out = {comp ? &comp->gameObject() : cur.object, comp};
            return true;
          }
          // A null reference fails this test and ends in the "not an object" message. When the
          // field holds a component, it stays at hand, so the next field is read from it first.
          if (GameObject* o = objectOf(v)) {
            cur = {o, std::get_if<Component*>(&v) ? std::get<Component*>(v) : nullptr};
          } else if (auto* text = std::get_if<std::string>(&v)) {
            GameObject* o = byText(*text, &comp->gameObject());
            if (!o) return stop([&] { return comp->className() + "." + s.name + " is \"" + *text + "\", which names no object"; });
            cur = {o, nullptr};
          } else {
            return stop([&] { return comp->className() + "." + s.name + " is " + describe(v) + ", not an object"; });
          }
          break;
        }
      }
    }
    // Reached when the steps ended on a child, or when there were none, so there is no value to
    // give.
    if (value_) return stop([&] { return t_.source + " names no field"; });
    out = cur;
    return true;
  }

  World& world_;
  const Target& t_;
  Value* value_;
  std::string* why_;
  int tried_ = 0;
};

}  // namespace

// `out` is cleared first, so a failed search leaves no object from an earlier one.
bool resolveTarget(World& world, const Target& t, Resolved& out, std::string* why) {
  out = {};
  return Walker(world, t, nullptr, why).run(out);
}

// `out` keeps its old value when this returns false.
bool resolveValue(World& world, const Target& t, Value& out, std::string* why) {
  Resolved r;
  return Walker(world, t, &out, why).run(r);
}

Value literalValue(const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Bool: return l.boolean;
    case Literal::Kind::Number:
      // Whole numbers become integers so that they compare exactly with integer fields: 3.0 gives
      // the integer 3, 2.5 stays a double. The limit also keeps the cast within range.
      if (l.number == std::floor(l.number) && std::fabs(l.number) < 9e15) return static_cast<int64_t>(l.number);
      return l.number;
    case Literal::Kind::Text: return l.text;
  }
  return std::monostate{};
}

// The branches run from the most specific pairing to the most general. A pair that cannot be
// compared gives false for every operator, != included; `why` is set only then, which tells it
// from a comparison that simply failed.
bool compareValues(const Value& a, Op op, const Value& b, std::string* why) {
  double x, y;
  if (asNumber(a, &x) && asNumber(b, &y)) {
    if (op == Op::Contains) {
      if (why) *why = "numbers compare with ==, !=, <, <=, > or >=";
      return false;
    }
    return compareNumbers(x, exactKind(a), op, y, exactKind(b));
  }
  auto* sa = std::get_if<std::string>(&a);
  auto* sb = std::get_if<std::string>(&b);
  if (sa && sb) return compareTexts(*sa, op, *sb, why);
  std::string name;
  // A reference beside a text stands for its object's name, so contains works on it too, and a
  // null one reads as "none".
  if (sb && nameOf(a, name)) return compareTexts(name, op, *sb, why);
  if (sa && nameOf(b, name)) return compareTexts(*sa, op, name, why);
  bool refA = std::holds_alternative<GameObject*>(a) || std::holds_alternative<Component*>(a) ||
              std::holds_alternative<std::monostate>(a);
  bool refB = std::holds_alternative<GameObject*>(b) || std::holds_alternative<Component*>(b) ||
              std::holds_alternative<std::monostate>(b);
  if (refA && refB && (op == Op::Eq || op == Op::Ne)) {
    auto* ca = std::get_if<Component*>(&a);
    auto* cb = std::get_if<Component*>(&b);
    // Two components must be the same one, even on a shared object. A component beside an object
    // is compared by the object it sits on, and null references equal an empty value.
    bool same = ca && cb ? *ca == *cb : objectOf(a) == objectOf(b);
    return (op == Op::Eq) == same;
  }
  if (a.index() == b.index() && (op == Op::Eq || op == Op::Ne)) return (op == Op::Eq) == (a == b);
  // Vectors, colours and rectangles against a text: as they are written in messages.
  if ((sa || sb) && (op == Op::Eq || op == Op::Ne)) return (op == Op::Eq) == (describe(sa ? b : a) == (sa ? *sa : *sb));
  if (why) *why = "cannot compare " + describe(a) + " with " + describe(b) + " by " + opText(op);
  return false;
}

}  // namespace mv::scn
