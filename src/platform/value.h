// A dynamically typed value: what reflection reads from fields and what operations take by name.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "platform/math.h"

namespace mv {

class GameObject;
class Component;

using Value = std::variant<std::monostate, bool, int64_t, double, std::string, Vec2, Vec3, Color,
                           Rect, GameObject*, Component*>;

std::string describe(const Value& v);
// Numeric view of bools, ints and doubles (false when the value is not a number).
bool asNumber(const Value& v, double* out);

}  // namespace mv
