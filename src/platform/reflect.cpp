/*
 * Keeps a sorted table of class registrations and converts JSON, Value objects and argument texts
 * into typed C++ values. Registrations collect in a linked list until the first lookup seals them
 * into a sorted vector, and a class's description is built only when that class is first found.
 * The registry's lookups and late registrations share that table under one mutex, which the
 * sealing and describing helpers expect their caller to hold. The JSON converters return an empty
 * text on success and otherwise a message saying what was wanted and what came; the Value and
 * argument converters answer with a bool.
 */
#include "platform/reflect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/component.h"
#include "platform/object.h"

namespace mv {

using json = nlohmann::json;

// Linear search, first match wins. The pointer leads into the class's own list, so it holds only
// while that list is not changed.
const FieldInfo* ClassInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* ClassInfo::op(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

// Built on the first call, so registrations that run during static initialisation can use it
// whatever order the source files are initialised in.
Registry& Registry::global() {
  static Registry r;
  return r;
}

namespace {
// The table's own order: shorter names first, names of one length letter by letter. Most
// comparisons of a lookup are then settled by the lengths alone.
bool before(std::string_view a, std::string_view b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }
bool byName(const ClassEntry* a, const ClassEntry* b) { return before(a->name, b->name); }
}  // namespace

// Links the entry itself rather than a copy, so it must outlive the registry. Before sealing, this
// is a constant-time push to the front of the list, which therefore runs newest first.
void Registry::enlist(ClassEntry& e) {
  std::lock_guard lock(mutex_);
  if (!sealed_) {
    e.next = enlisted_;
    enlisted_ = &e;
    return;
  }
  // A library loaded after the first lookup: its class joins the table in name order, after
  // the registrations of the same name; a class described already takes it on at once.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), &e, byName);
  auto i = static_cast<size_t>(at - entries_.begin());
  // The position was turned into an index above because this insert invalidates the iterator. Both
  // vectors get a slot at the same index, since infos_[i] belongs to entries_[i].
  entries_.insert(at, &e);
  infos_.insert(infos_.begin() + static_cast<std::ptrdiff_t>(i), nullptr);
  // Only the first slot of a run of equal names ever holds a description. The new entry went in at
  // the end of its run, so that slot is still the first.
  auto first = std::lower_bound(entries_.begin(), entries_.end(), &e, byName) - entries_.begin();
  if (auto& info = infos_[static_cast<size_t>(first)]) e.fill(*info);
}

// Needs mutex_ held. Runs once; from then on enlist inserts straight into the sorted table.
void Registry::seal() const {
  if (sealed_) return;
  sealed_ = true;
  for (auto* e = enlisted_; e; e = e->next) entries_.push_back(e);
  std::reverse(entries_.begin(), entries_.end());  // start-up order
  // Must be stable: registrations of one name have to stay in start-up order for later ones to be
  // applied over earlier ones. Enlisting A1, B, A2 gives the list A2, B, A1, reversed to A1, B, A2
  // and sorted to A1, A2, B.
  std::stable_sort(entries_.begin(), entries_.end(), byName);
  infos_.resize(entries_.size());
}

// Needs mutex_ held and the index of the first registration of a name; a later index would build a
// second, partial description. The ClassInfo lives on the heap, so pointers handed out stay valid
// when enlist shifts infos_.
const ClassInfo* Registry::describe(size_t first) const {
  auto& info = infos_[first];
  if (info) return info.get();
  info = std::make_unique<ClassInfo>();
  info->name = entries_[first]->name;
  // Registrations of one name add to one class, the later ones over the earlier.
  for (size_t i = first; i < entries_.size() && info->name == entries_[i]->name; ++i) entries_[i]->fill(*info);
  return info.get();
}

const ClassInfo* Registry::find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  seal();
  // The search must use the same order as the sort. It lands on the first registration of the
  // name, which is the index describe requires.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const ClassEntry* e, std::string_view n) { return before(e->name, n); });
  if (it == entries_.end() || (*it)->name != name) return nullptr;
  return describe(static_cast<size_t>(it - entries_.begin()));
}

std::vector<std::string> Registry::names() const {
  std::lock_guard lock(mutex_);
  seal();
  std::vector<std::string> out;
  // Equal names are neighbours in the table, so comparing with the last one added is enough to
  // drop duplicates.
  for (auto* e : entries_)
    if (out.empty() || out.back() != e->name) out.emplace_back(e->name);
  // The table is ordered by length first, with "Text" before "Button"; callers get plain
  // alphabetical order instead.
  std::sort(out.begin(), out.end());
  return out;
}

// Integers are tested before numbers because is_number() is true for them as well.
std::string jsonTypeName(const json& j) {
  if (j.is_boolean()) return "a bool";
  if (j.is_number_integer() || j.is_number_unsigned()) return "an integer";
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a text";
  if (j.is_array()) return "a list";
  if (j.is_object()) return "an object";
  return "null";
}
bool isJsonArray(const json& j) { return j.is_array(); }
size_t jsonSize(const json& j) { return j.size(); }
const json& jsonAt(const json& j, size_t i) { return j.at(i); }

std::string assignBool(bool& out, const json& j) {
  if (!j.is_boolean()) return "wants a bool, got " + jsonTypeName(j);
  out = j.get<bool>();
  return {};
}

// The unsigned test comes first: a value above the int64 range would wrap when read as int64_t and
// could slip past the range check below. On an error, out keeps its value.
std::string assignInt(int32_t& out, const json& j) {
  if (j.is_number_unsigned() && j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    return "integer " + std::to_string(j.get<uint64_t>()) + " is out of range";
  if (j.is_number_integer() || j.is_number_unsigned()) {
    auto v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      return "integer " + std::to_string(v) + " is out of range";
    out = static_cast<int32_t>(v);
    return {};
  }
  return "wants an integer, got " + jsonTypeName(j);
}

std::string assignInt64(int64_t& out, const json& j) {
  if (j.is_number_integer()) {
    out = j.get<int64_t>();
    return {};
  }
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return "integer " + std::to_string(v) + " is out of range";
    out = static_cast<int64_t>(v);
    return {};
  }
  return "wants an integer, got " + jsonTypeName(j);
}

std::string assignFloat(float& out, const json& j) {
  if (!j.is_number()) return "wants a number, got " + jsonTypeName(j);
  out = j.get<float>();
  return {};
}

std::string assignDouble(double& out, const json& j) {
  if (!j.is_number()) return "wants a number, got " + jsonTypeName(j);
  out = j.get<double>();
  return {};
}

std::string assignString(std::string& out, const json& j) {
  if (!j.is_string()) return "wants a text, got " + jsonTypeName(j);
  out = j.get<std::string>();
  return {};
}

namespace {
// Fills out from a list of min to max numbers; out needs room for max. Items before a bad one are
// already written when the error returns, so callers pass a scratch array and copy it only on
// success.
std::string numbers(const json& j, size_t min, size_t max, float* out) {
  if (!j.is_array() || j.size() < min || j.size() > max)
    return "wants a list of " + std::to_string(min) + (min == max ? "" : " to " + std::to_string(max)) +
           " numbers, got " + jsonTypeName(j);
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return "wants numbers, item " + std::to_string(i) + " is " + jsonTypeName(j[i]);
    out[i] = j[i].get<float>();
  }
  return {};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string assignVec2(Vec2& out, const json& j) {
  float v[2] = {0, 0};
  auto err = numbers(j, 2, 2, v);
  if (err.empty()) out = {v[0], v[1]};
  return err;
}

// Two numbers are enough, z then stays 0: [3, 4] gives (3, 4, 0).
std::string assignVec3(Vec3& out, const json& j) {
  float v[3] = {0, 0, 0};
  auto err = numbers(j, 2, 3, v);
  if (err.empty()) out = {v[0], v[1], v[2]};
  return err;
}

// Takes # and six or eight hex digits, in either case; without the last pair alpha stays 255.
// "#ff8800" gives 255, 136, 0, 255, so about (1, 0.533, 0, 1). out is written only once every
// digit has proved valid.
bool parseColor(const std::string& s, Color& out) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  int ch[4] = {255, 255, 255, 255};
  for (size_t i = 0; i + 1 < s.size(); i += 2) {
    int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    ch[i / 2] = hi * 16 + lo;
  }
  out = {ch[0] / 255.0f, ch[1] / 255.0f, ch[2] / 255.0f, ch[3] / 255.0f};
  return true;
}

std::string assignColor(Color& out, const json& j) {
  if (j.is_string()) {
    if (!parseColor(j.get<std::string>(), out)) return "wants a colour like \"#ff8800\", got \"" + j.get<std::string>() + "\"";
    return {};
  }
  // A list of three numbers leaves alpha at 1, opaque.
  float v[4] = {1, 1, 1, 1};
  auto err = numbers(j, 3, 4, v);
  if (err.empty()) out = {v[0], v[1], v[2], v[3]};
  return err;
}

std::string assignRect(Rect& out, const json& j) {
  float v[4] = {0, 0, 1, 1};
  auto err = numbers(j, 4, 4, v);
  if (err.empty()) out = {v[0], v[1], v[2], v[3]};
  return err;
}

// Null clears the reference. An unknown id also leaves out null, besides returning the error.
std::string assignObject(GameObject*& out, const json& j, const RefResolver& r) {
  if (j.is_null()) {
    out = nullptr;
    return {};
  }
  if (!j.is_string()) return "wants an object id, got " + jsonTypeName(j);
  const auto& id = j.get_ref<const std::string&>();
  out = r.object(id);
  if (!out) return "refers to \"" + id + "\", which is no object of this scene";
  return {};
}

// The id may name a component or an object. A component match is final, even when it is of the
// wrong kind; only an id that names no component is tried as an object, whose first accepted
// component is taken. out changes only on success.
std::string assignComponent(Component*& out, const json& j, const RefResolver& r,
                            const std::function<bool(Component*)>& accept, const char* what) {
  if (j.is_null()) {
    out = nullptr;
    return {};
  }
  if (!j.is_string()) return std::string("wants a ") + what + " reference (an id), got " + jsonTypeName(j);
  const auto& id = j.get_ref<const std::string&>();
  if (Component* c = r.component(id)) {
    if (!accept(c)) return "refers to \"" + id + "\", a " + c->className() + ", not a " + what;
    out = c;
    return {};
  }
  GameObject* o = r.object(id);
  if (!o) return "refers to \"" + id + "\", which is nothing in this scene";
  for (auto& c : o->components())
    if (accept(c.get())) {
      out = c.get();
      return {};
    }
  return "refers to object \"" + id + "\", which has no " + what;
}

bool fromValue(const Value& v, bool& out) {
  if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
  return false;
}
// The fraction is cut towards zero: 2.9 gives 2, -2.9 gives -2.
bool fromValue(const Value& v, int32_t& out) {
  double d;
  if (!asNumber(v, &d)) return false;
  out = static_cast<int32_t>(d);
  return true;
}
bool fromValue(const Value& v, int64_t& out) {
  // Taken directly because a double holds whole numbers exactly only up to 2^53; 9007199254740993
  // would come back as 9007199254740992.
  if (auto* i = std::get_if<int64_t>(&v)) {
    out = *i;
    return true;
  }
  double d;
  if (!asNumber(v, &d)) return false;
  out = static_cast<int64_t>(d);
  return true;
}
bool fromValue(const Value& v, float& out) {
  double d;
  if (!asNumber(v, &d)) return false;
  out = static_cast<float>(d);
  return true;
}
bool fromValue(const Value& v, double& out) { return asNumber(v, &out); }
bool fromValue(const Value& v, std::string& out) {
  if (auto* s = std::get_if<std::string>(&v)) return out = *s, true;
  return false;
}
bool fromValue(const Value& v, Vec2& out) {
  if (auto* s = std::get_if<Vec2>(&v)) return out = *s, true;
  return false;
}
bool fromValue(const Value& v, Vec3& out) {
  if (auto* s = std::get_if<Vec3>(&v)) return out = *s, true;
  return false;
}
bool fromValue(const Value& v, Color& out) {
  if (auto* s = std::get_if<Color>(&v)) return out = *s, true;
  return false;
}
bool fromValue(const Value& v, Rect& out) {
  if (auto* s = std::get_if<Rect>(&v)) return out = *s, true;
  return false;
}
bool fromValue(const Value& v, Ref<GameObject>& out) {
  if (auto* o = std::get_if<GameObject*>(&v)) return out = Ref<GameObject>(*o), true;
  // An empty Value counts as a null reference and clears out, rather than failing.
  if (std::holds_alternative<std::monostate>(v)) return out.reset(), true;
  return false;
}

bool parseArg(const std::string& s, std::string& out) {
  out = s;
  return true;
}
// The whole text must be the number: "12x", " 12", "+12" and the empty text all fail. out may
// already be changed on failure, as "12x" stores 12, so use it only when this returns true.
bool parseArg(const std::string& s, int32_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool parseArg(const std::string& s, float& out) {
  try {
    size_t n = 0;
    // stof throws on text that is no number or is out of range, hence the catch. It stops quietly
    // at trailing characters, so n is compared with the length: "1.5x" gives n = 3 of 4 and fails.
    out = std::stof(s, &n);
    return n == s.size();
  } catch (...) {
    return false;
  }
}
bool parseArg(const std::string& s, bool& out) {
  if (s == "true" || s == "1") return out = true, true;
  if (s == "false" || s == "0") return out = false, true;
  return false;
}

}  // namespace mv
