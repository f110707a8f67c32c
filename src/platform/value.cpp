/*
 * Turns a dynamically typed value into readable text and reads numbers out of one. Both functions
 * go by the alternative the variant holds: describe visits it with one overload per alternative,
 * asNumber probes the numeric ones and writes its output only when it returns true.
 */
#include "platform/value.h"

#include <cstdio>

#include "platform/component.h"
#include "platform/object.h"

namespace mv {

namespace {
std::string num(double d) {
  char buf[64];
  // Nine significant digits tell any two floats apart: 0.5 prints as 0.5, while the float 0.1
  // prints as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", d);
  return buf;
}
}  // namespace

std::string describe(const Value& v) {
  // An unrelated pointer type added to Value would still compile without its own overload,
  // converting to bool and printing "true".
  struct V {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return num(d); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(Vec2 p) const { return "(" + num(p.x) + ", " + num(p.y) + ")"; }
    std::string operator()(Vec3 p) const { return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")"; }
    std::string operator()(Color c) const {
      return "rgba(" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + ")";
    }
    std::string operator()(Rect r) const {
      return "rect(" + num(r.x) + ", " + num(r.y) + ", " + num(r.w) + ", " + num(r.h) + ")";
    }
    // A null pointer reads the same as an empty value.
    std::string operator()(GameObject* o) const { return o ? "object \"" + o->name() + "\"" : "none"; }
    std::string operator()(Component* c) const {
      return c ? c->className() + " on \"" + c->gameObject().name() + "\"" : "none";
    }
  };
  return std::visit(V{}, v);
}

bool asNumber(const Value& v, double* out) {
  if (auto* b = std::get_if<bool>(&v)) return *out = *b ? 1 : 0, true;
  if (auto* i = std::get_if<int64_t>(&v)) return *out = static_cast<double>(*i), true;
  if (auto* d = std::get_if<double>(&v)) return *out = *d, true;
  return false;
}

}  // namespace mv
