// Per-class registration of fields and operations by name. Scene files set fields by name,
// buttons and animation events call operations by name, timed calls are keyed by operation name
// and the scenario runner reads fields by name; all of them go through this table.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/handle.h"
#include "platform/value.h"

namespace mv {

class Component;
class GameObject;
class World;
class Routine;

// Resolves the ids a scene file uses for references.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  virtual GameObject* object(const std::string& id) const = 0;
  virtual Component* component(const std::string& id) const = 0;
};

// Action: a wired call list item of a UI event (platform/ui.h); it reads as its description.
enum class FieldKind { Bool, Int, Float, Double, String, Vec2, Vec3, Color, Rect, Object, Component, Action };

// Maps references of a copied object tree to the copies.
class RefRemap {
 public:
  virtual ~RefRemap() = default;
  virtual GameObject* object(GameObject* o) const = 0;
  virtual Component* component(Component* c) const = 0;
};

struct FieldInfo {
  std::string name;
  FieldKind kind{};
  bool array = false;
  // Assigns a scene file value; returns an error text, empty on success.
  std::function<std::string(Component&, const nlohmann::json&, const RefResolver&)> assign;
  std::function<size_t(Component&)> size;                  // items of an array, 1 otherwise
  std::function<Value(Component&, size_t index)> get;      // index ignored for plain fields
  std::function<bool(Component&, const Value&, size_t)> set;
  // Copies the field from another component of the same class (for object copies).
  std::function<void(Component& dst, Component& src, const RefRemap&)> copy;
};

struct OpInfo {
  std::string name;
  int arity = 0;
  // Calls the operation with text arguments (converted to its parameter type). Returns an error
  // text, empty on success.
  std::function<std::string(Component&, const std::vector<std::string>&)> call;
};

struct ClassInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  // The registered class itself, and whether it (or a base between it and Component) overrides
  // update or lateUpdate. The frame loop skips the empty ones of Component, but only for objects
  // of exactly this class: an unregistered subclass borrowing the name may override them.
  const std::type_info* type = nullptr;
  bool hasUpdate = true;
  bool hasLateUpdate = true;
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  const FieldInfo* field(std::string_view n) const;
  const OpInfo* op(std::string_view n) const;
};

// A class's registration as static initialisation records it: its name, a function and a link,
// no allocation. The class's ClassInfo is described on its first lookup, so that start-up does no
// work per field and a run describes only the classes it uses.
struct ClassEntry {
  std::string_view name;
  void (*fill)(ClassInfo&) = nullptr;
  ClassEntry* next = nullptr;
};

class Registry {
 public:
  // The table of component classes of this program. It holds descriptions only, no game state.
  static Registry& global();
  // The class of that name, described now if this is its first lookup.
  const ClassInfo* find(std::string_view name) const;
  std::vector<std::string> names() const;  // in name order
  // Takes a registration (static initialisation, or a library loaded later).
  void enlist(ClassEntry& e);

 private:
  void seal() const;
  const ClassInfo* describe(size_t first) const;

  mutable std::mutex mutex_;
  // Registrations in start-up order until the first lookup; after it, entries_ is sorted by the
  // length of the name, then by name, with registrations of one name in the order they were
  // made, and infos_[i] holds the description of the class whose first registration is
  // entries_[i].
  mutable ClassEntry* enlisted_ = nullptr;  // newest first
  mutable bool sealed_ = false;
  mutable std::vector<ClassEntry*> entries_;
  mutable std::vector<std::unique_ptr<ClassInfo>> infos_;
};

// ---- field traits --------------------------------------------------------------------------

template <class T>
struct FieldTraits;

std::string assignBool(bool& out, const nlohmann::json& j);
std::string assignInt(int32_t& out, const nlohmann::json& j);
std::string assignInt64(int64_t& out, const nlohmann::json& j);
std::string assignFloat(float& out, const nlohmann::json& j);
std::string assignDouble(double& out, const nlohmann::json& j);
std::string assignString(std::string& out, const nlohmann::json& j);
std::string assignVec2(Vec2& out, const nlohmann::json& j);
std::string assignVec3(Vec3& out, const nlohmann::json& j);
std::string assignColor(Color& out, const nlohmann::json& j);
std::string assignRect(Rect& out, const nlohmann::json& j);
bool parseColor(const std::string& s, Color& out);
std::string assignObject(GameObject*& out, const nlohmann::json& j, const RefResolver& r);
// Finds the component a reference names: a component id, or an object id whose first component
// passes `accept`.
std::string assignComponent(Component*& out, const nlohmann::json& j, const RefResolver& r,
                            const std::function<bool(Component*)>& accept, const char* what);
std::string jsonTypeName(const nlohmann::json& j);
bool isJsonArray(const nlohmann::json& j);
size_t jsonSize(const nlohmann::json& j);
const nlohmann::json& jsonAt(const nlohmann::json& j, size_t i);

#define MV_SIMPLE_TRAIT(T, K, FN)                                                            \
  template <>                                                                                \
  struct FieldTraits<T> {                                                                    \
    static constexpr FieldKind kind = FieldKind::K;                                          \
    static std::string assign(T& out, const nlohmann::json& j, const RefResolver&) {         \
      return FN(out, j);                                                                     \
    }                                                                                        \
  };
MV_SIMPLE_TRAIT(bool, Bool, assignBool)
MV_SIMPLE_TRAIT(int32_t, Int, assignInt)
MV_SIMPLE_TRAIT(int64_t, Int, assignInt64)
MV_SIMPLE_TRAIT(float, Float, assignFloat)
MV_SIMPLE_TRAIT(double, Double, assignDouble)
MV_SIMPLE_TRAIT(std::string, String, assignString)
MV_SIMPLE_TRAIT(Vec2, Vec2, assignVec2)
MV_SIMPLE_TRAIT(Vec3, Vec3, assignVec3)
MV_SIMPLE_TRAIT(Color, Color, assignColor)
MV_SIMPLE_TRAIT(Rect, Rect, assignRect)
#undef MV_SIMPLE_TRAIT

inline Value toValue(bool v) { return v; }
inline Value toValue(int32_t v) { return int64_t{v}; }
inline Value toValue(int64_t v) { return v; }
inline Value toValue(float v) { return double{v}; }
inline Value toValue(double v) { return v; }
inline Value toValue(const std::string& v) { return v; }
inline Value toValue(Vec2 v) { return v; }
inline Value toValue(Vec3 v) { return v; }
inline Value toValue(Color v) { return v; }
inline Value toValue(Rect v) { return v; }
template <class T>
Value toValue(const Ref<T>& r) {
  if constexpr (std::is_same_v<T, GameObject>) {
    return r.get();
  } else {
    return static_cast<Component*>(r.get());
  }
}

bool fromValue(const Value& v, bool& out);
bool fromValue(const Value& v, int32_t& out);
bool fromValue(const Value& v, int64_t& out);
bool fromValue(const Value& v, float& out);
bool fromValue(const Value& v, double& out);
bool fromValue(const Value& v, std::string& out);
bool fromValue(const Value& v, Vec2& out);
bool fromValue(const Value& v, Vec3& out);
bool fromValue(const Value& v, Color& out);
bool fromValue(const Value& v, Rect& out);
bool fromValue(const Value& v, Ref<GameObject>& out);
template <class T>
bool fromValue(const Value& v, Ref<T>& out) {
  if (auto* c = std::get_if<Component*>(&v)) {
    auto* t = dynamic_cast<T*>(*c);
    if (*c && !t) return false;
    out = Ref<T>(t);
    return true;
  }
  if (std::holds_alternative<std::monostate>(v)) {
    out.reset();
    return true;
  }
  return false;
}

template <class T>
T remapValue(const T& v, const RefRemap&) {
  return v;
}
inline Ref<GameObject> remapValue(const Ref<GameObject>& v, const RefRemap& m) {
  return Ref<GameObject>(m.object(v.get()));
}
template <class T>
Ref<T> remapValue(const Ref<T>& v, const RefRemap& m) {
  return Ref<T>(dynamic_cast<T*>(m.component(v.get())));
}

template <>
struct FieldTraits<Ref<GameObject>> {
  static constexpr FieldKind kind = FieldKind::Object;
  static std::string assign(Ref<GameObject>& out, const nlohmann::json& j, const RefResolver& r) {
    GameObject* o = nullptr;
    auto err = assignObject(o, j, r);
    if (err.empty()) out = Ref<GameObject>(o);
    return err;
  }
};

template <class T>
struct FieldTraits<Ref<T>> {
  static constexpr FieldKind kind = FieldKind::Component;
  static std::string assign(Ref<T>& out, const nlohmann::json& j, const RefResolver& r) {
    Component* c = nullptr;
    auto err = assignComponent(
        c, j, r, [](Component* x) { return dynamic_cast<T*>(x) != nullptr; }, T::kClassName);
    if (err.empty()) out = Ref<T>(dynamic_cast<T*>(c));
    return err;
  }
};

// ---- operation argument conversion ---------------------------------------------------------

bool parseArg(const std::string& s, std::string& out);
bool parseArg(const std::string& s, int32_t& out);
bool parseArg(const std::string& s, float& out);
bool parseArg(const std::string& s, bool& out);

// Starts a routine on a component (defined with the routine runner).
void startRoutineOn(Component& c, Routine&& r);

// ---- class builder -------------------------------------------------------------------------

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // Base classes describe their own fields with a static template `describeBase`, which a
  // derived class either calls from its registration (`Collider2D::describeBase(c);`) or gets
  // called for it by declaring itself with MV_DERIVED_CLASS.
  template <class F, class C>
  ClassBuilder& field(const std::string& name, F C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f;
    f.name = name;
    if constexpr (isVector<F>::value) {
      using E = typename F::value_type;
      f.kind = FieldTraits<E>::kind;
      f.array = true;
      f.assign = [member, name](Component& c, const nlohmann::json& j, const RefResolver& r) -> std::string {
        if (!isJsonArray(j)) return "field '" + name + "' wants a list, got " + jsonTypeName(j);
        auto& vec = static_cast<T&>(c).*member;
        vec.clear();
        vec.resize(jsonSize(j));
        for (size_t i = 0; i < vec.size(); ++i) {
          // A list of bools packs its items, so each is read into a plain bool first.
          E item{};
          auto err = FieldTraits<E>::assign(item, jsonAt(j, i), r);
          if (!err.empty()) return "field '" + name + "[" + std::to_string(i) + "]': " + err;
          vec[i] = std::move(item);
        }
        return {};
      };
      f.size = [member](Component& c) { return (static_cast<T&>(c).*member).size(); };
      f.get = [member](Component& c, size_t i) -> Value {
        auto& vec = static_cast<T&>(c).*member;
        if (i >= vec.size()) return std::monostate{};
        return toValue(vec[i]);
      };
      f.copy = [member](Component& dst, Component& src, const RefRemap& m) {
        auto& from = static_cast<T&>(src).*member;
        auto& to = static_cast<T&>(dst).*member;
        to.clear();
        for (const auto& e : from) to.push_back(remapValue(e, m));
      };
      f.set = [member](Component& c, const Value& v, size_t i) {
        auto& vec = static_cast<T&>(c).*member;
        if (i >= vec.size()) return false;
        E e{};
        if (!fromValue(v, e)) return false;
        vec[i] = std::move(e);
        return true;
      };
    } else {
      f.kind = FieldTraits<F>::kind;
      f.assign = [member, name](Component& c, const nlohmann::json& j, const RefResolver& r) -> std::string {
        auto err = FieldTraits<F>::assign(static_cast<T&>(c).*member, j, r);
        return err.empty() ? err : "field '" + name + "': " + err;
      };
      f.size = [](Component&) { return size_t{1}; };
      f.get = [member](Component& c, size_t) -> Value { return toValue(static_cast<T&>(c).*member); };
      f.copy = [member](Component& dst, Component& src, const RefRemap& m) {
        static_cast<T&>(dst).*member = remapValue(static_cast<T&>(src).*member, m);
      };
      f.set = [member](Component& c, const Value& v, size_t) {
        F e{};
        if (!fromValue(v, e)) return false;
        static_cast<T&>(c).*member = std::move(e);
        return true;
      };
    }
    replaceOrAdd(info_.fields, std::move(f));
    return *this;
  }

  template <class R, class C>
  ClassBuilder& op(const std::string& name, R (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    return addOp(name, 0, [fn](T& t, const std::vector<std::string>&) -> std::string {
      callOrStart(t, [&] { return (t.*fn)(); });
      return {};
    });
  }

  template <class R, class C, class A>
  ClassBuilder& op(const std::string& name, R (C::*fn)(A)) {
    static_assert(std::is_base_of_v<C, T>);
    using Arg = std::remove_cvref_t<A>;
    return addOp(name, 1, [fn, name](T& t, const std::vector<std::string>& args) -> std::string {
      Arg a{};
      if (args.size() != 1) return "operation '" + name + "' takes one argument";
      if (!parseArg(args[0], a)) return "operation '" + name + "': bad argument '" + args[0] + "'";
      callOrStart(t, [&] { return (t.*fn)(a); });
      return {};
    });
  }

 private:
  template <class V>
  struct isVector : std::false_type {};
  template <class E, class A>
  struct isVector<std::vector<E, A>> : std::true_type {};

  template <class Fn>
  static void callOrStart(T& t, Fn&& fn) {
    using R = decltype(fn());
    if constexpr (std::is_same_v<R, void>) {
      fn();
    } else {
      startRoutineOn(t, fn());
    }
  }

  ClassBuilder& addOp(const std::string& name, int arity,
                      std::function<std::string(T&, const std::vector<std::string>&)> body) {
    OpInfo o;
    o.name = name;
    o.arity = arity;
    o.call = [body](Component& c, const std::vector<std::string>& a) { return body(static_cast<T&>(c), a); };
    replaceOrAdd(info_.ops, std::move(o));
    return *this;
  }

  template <class X>
  static void replaceOrAdd(std::vector<X>& v, X x) {
    for (auto& e : v)
      if (e.name == x.name) {
        e = std::move(x);
        return;
      }
    v.push_back(std::move(x));
  }

  ClassInfo& info_;
};

// Describes a registered class: what any class has, then its base's fields and operations, then
// its own.
template <class T, void (*describe)(ClassBuilder<T>&)>
void fillClass(ClassInfo& info) {
  info.create = [] { return std::unique_ptr<Component>(new T()); };
  info.type = &typeid(T);
  // &T::update names Component's member unless some class from T up overrides it; an override
  // this code may not name counts as one.
  if constexpr (requires { &T::update; })
    info.hasUpdate = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
  if constexpr (requires { &T::lateUpdate; })
    info.hasLateUpdate = !std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>;
  ClassBuilder<T> b(info);
  // A class declared with MV_DERIVED_CLASS gets its base's fields and operations first.
  if constexpr (requires { typename T::RegisteredBase; }) T::RegisteredBase::describeBase(b);
  describe(b);
}

inline bool enlistClass(ClassEntry& e) {
  Registry::global().enlist(e);
  return true;
}

}  // namespace mv

// Declares the class name of a component class (inside the class body).
#define MV_CLASS(Class) \
 public:                \
  static constexpr const char* kClassName = #Class;

// The same for a class whose base describes fields and operations of its own with a static
// `template <class T> void describeBase(ClassBuilder<T>&)`: registering the class registers them
// too, so the class's own registration lists only what it adds.
#define MV_DERIVED_CLASS(Class, Base) \
 public:                               \
  using RegisteredBase = Base;         \
  static constexpr const char* kClassName = #Class;

// Registers a component class with its fields and operations:
//   MV_REGISTER(touchObject, c) { c.op("fire", &touchObject::fire); }
#define MV_REGISTER(Class, builder)                                                           \
  static void mv_describe_##Class(::mv::ClassBuilder<Class>& builder);                        \
  static constinit ::mv::ClassEntry mv_entry_##Class{                                         \
      #Class, &::mv::fillClass<Class, &mv_describe_##Class>};                                 \
  [[maybe_unused]] static const bool mv_registered_##Class = ::mv::enlistClass(mv_entry_##Class); \
  static void mv_describe_##Class(::mv::ClassBuilder<Class>& builder)
