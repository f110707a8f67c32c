// The class registry: registrations are only recorded at start-up and described on a class's first
// lookup; every class of the program is found by name with each of its fields and operations,
// and a field found by name reads and writes its own member.
#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

#include "platform/component.h"
#include "platform/reflect.h"
#include "platform/world.h"

namespace mv {
namespace {

struct RegistryProbe : Component {
  MV_CLASS(RegistryProbe)
  int32_t a = 0;
  int32_t other = 0;
  std::string b;
  float c = 0;
  float d = 0;
  int pings = 0;
  void ping() { ++pings; }
};

int described = 0;

void describeFirst(ClassBuilder<RegistryProbe>& c) {
  ++described;
  c.field("a", &RegistryProbe::a).field("b", &RegistryProbe::b).op("ping", &RegistryProbe::ping);
}
// A second registration of the same name: adds "c" and points "a" elsewhere.
void describeSecond(ClassBuilder<RegistryProbe>& c) {
  ++described;
  c.field("c", &RegistryProbe::c).field("a", &RegistryProbe::other);
}
void describeLate(ClassBuilder<RegistryProbe>& c) {
  ++described;
  c.field("d", &RegistryProbe::d);
}
void describeNothing(ClassBuilder<RegistryProbe>&) { ++described; }

std::vector<std::string> fieldNames(const ClassInfo& info) {
  std::vector<std::string> out;
  for (auto& f : info.fields) out.push_back(f.name);
  return out;
}

TEST(ClassRegistry, DescribesAClassOnItsFirstLookupWithEveryRegistrationOfItsNameInOrder) {
  described = 0;
  Registry r;
  ClassEntry beta{"Beta", &fillClass<RegistryProbe, &describeNothing>};
  ClassEntry alpha1{"Alpha", &fillClass<RegistryProbe, &describeFirst>};
  ClassEntry alpha2{"Alpha", &fillClass<RegistryProbe, &describeSecond>};
  r.enlist(beta);
  r.enlist(alpha1);
  r.enlist(alpha2);
  EXPECT_EQ(r.names(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(described, 0) << "listing names describes nothing";
  for (const char* unknown : {"", "Alph", "Alphaa", "alpha", "Gamma"}) EXPECT_EQ(r.find(unknown), nullptr) << unknown;
  EXPECT_EQ(described, 0);

  const ClassInfo* alpha = r.find("Alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(described, 2) << "both registrations of the name, and not the other class";
  EXPECT_EQ(alpha->name, "Alpha");
  EXPECT_EQ(fieldNames(*alpha), (std::vector<std::string>{"a", "b", "c"})) << "a later field replaces in place";
  EXPECT_EQ(r.find("Alpha"), alpha);
  EXPECT_EQ(described, 2) << "described once";

  auto made = alpha->create();
  ASSERT_EQ(typeid(*made), typeid(RegistryProbe));
  auto& probe = static_cast<RegistryProbe&>(*made);
  ASSERT_TRUE(alpha->field("a")->set(probe, Value(int64_t{5}), 0));
  EXPECT_EQ(probe.other, 5) << "the later registration's member";
  EXPECT_EQ(probe.a, 0);
  ASSERT_NE(alpha->op("ping"), nullptr);
  EXPECT_EQ(alpha->op("ping")->call(probe, {}), "");
  EXPECT_EQ(probe.pings, 1);
  EXPECT_FALSE(alpha->hasUpdate);
  EXPECT_FALSE(alpha->hasLateUpdate);
}

TEST(ClassRegistry, TakesRegistrationsMadeAfterTheFirstLookup) {
  described = 0;
  Registry r;
  ClassEntry alpha{"Alpha", &fillClass<RegistryProbe, &describeFirst>};
  ClassEntry zeta{"Zeta", &fillClass<RegistryProbe, &describeNothing>};
  r.enlist(alpha);
  r.enlist(zeta);
  const ClassInfo* first = r.find("Alpha");
  ASSERT_NE(first, nullptr);

  // As a library loaded later registers its classes: one new name, one more for a known class.
  ClassEntry gamma{"Gamma", &fillClass<RegistryProbe, &describeNothing>};
  ClassEntry alphaLate{"Alpha", &fillClass<RegistryProbe, &describeLate>};
  r.enlist(gamma);
  r.enlist(alphaLate);
  EXPECT_EQ(r.names(), (std::vector<std::string>{"Alpha", "Gamma", "Zeta"}));
  EXPECT_EQ(r.find("Alpha"), first) << "a class keeps its description";
  EXPECT_EQ(fieldNames(*first), (std::vector<std::string>{"a", "b", "d"}));
  ASSERT_NE(r.find("Gamma"), nullptr);
  EXPECT_EQ(r.find("Gamma")->name, "Gamma");
  ASSERT_NE(r.find("Zeta"), nullptr);
  EXPECT_EQ(r.find("Zeta")->name, "Zeta");
}

// A value of the field's kind that no registered class starts with.
Value sampleOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return true;
    case FieldKind::Int: return int64_t{7};
    case FieldKind::Float: return 0.5;
    case FieldKind::Double: return 0.25;
    case FieldKind::String: return std::string("probe text");
    case FieldKind::Vec2: return Vec2{1.5f, -2};
    case FieldKind::Vec3: return Vec3{1.5f, -2, 3};
    case FieldKind::Color: return Color{0.5f, 0.25f, 1, 0.75f};
    case FieldKind::Rect: return Rect{1, 2, 3, 4};
    default: return std::monostate{};
  }
}

TEST(ClassRegistry, EveryRegisteredClassIsFoundWithEachFieldAndOperation) {
  const auto names = Registry::global().names();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "each name once";
  World world;
  GameObject* holder = world.createObject("holder");
  holder->setActive(false);  // components attached here get no callbacks
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const ClassInfo* info = Registry::global().find(name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, name);
    EXPECT_EQ(Registry::global().find(name), info);
    EXPECT_EQ(Registry::global().find(name + "#"), nullptr);
    ASSERT_TRUE(info->create);
    ASSERT_NE(info->type, nullptr);
    Component* c = holder->addComponent(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(typeid(*c), *info->type);
    EXPECT_EQ(c->classInfo(), info);
    for (const auto& op : info->ops) EXPECT_EQ(info->op(op.name), &op) << op.name;
    for (const auto& f : info->fields) {
      SCOPED_TRACE(f.name);
      ASSERT_EQ(info->field(f.name), &f);
      if (f.array) continue;
      Value sample = sampleOf(f.kind);
      if (std::holds_alternative<std::monostate>(sample)) continue;
      const Value before = f.get(*c, 0);
      // Fields that take only some texts (a body type, an alignment) refuse others and keep theirs.
      if (f.set(*c, sample, 0)) EXPECT_EQ(describe(f.get(*c, 0)), describe(sample));
      else EXPECT_EQ(describe(f.get(*c, 0)), describe(before));
      EXPECT_TRUE(f.set(*c, before, 0));
      EXPECT_EQ(describe(f.get(*c, 0)), describe(before));
    }
  }
}

}  // namespace
}  // namespace mv
