// Finding what a scenario target names in the running world.
#pragma once
#include <string>

#include "app/scenario_parse.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/value.h"

namespace mv {
class World;
}  // namespace mv

namespace mv::scn {

// An object, and the component a field referred to (or the class term named) when there is one:
// checks use that very component when it is of the kind they need.
struct Resolved {
  GameObject* object = nullptr;
  Component* component = nullptr;
};

// False when the target names nothing; `why` (when given) says where the search stopped.
// Nothing is allocated unless `why` is given or a text field is read, so waits can test a
// target every frame.
bool resolveTarget(World& world, const Target& t, Resolved& out, std::string* why);

// Reads the field a TARGET.FIELD names. False when the path before it names nothing.
bool resolveValue(World& world, const Target& t, Value& out, std::string* why);

// The component of type T a check should use: the resolved one if it is a T, else the
// object's first T.
template <class T>
T* componentFor(const Resolved& r) {
  if (auto* t = dynamic_cast<T*>(r.component)) return t;
  return r.object ? r.object->template getComponent<T>() : nullptr;
}

// Compares two values as `expect value` does: numbers (ints, floats, bools as 0/1) by value,
// texts as texts, objects by identity or by name against a text. `why` says why a pair
// cannot be compared (a text ordered with <, …).
bool compareValues(const Value& a, Op op, const Value& b, std::string* why);
Value literalValue(const Literal& l);

}  // namespace mv::scn
