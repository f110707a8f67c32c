// The built scenes of lessons 9 to 12, as a child gets them: each stage holds the pieces it needs
// in scene order, a piece carried in a straight line from where it rests to its target meets no
// other collider on its way, the places pieces go back to touch none, and every touch stage has
// wrong things to touch as well as right ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "lessons/lessons_9_12.h"
#include "platform/animator.h"
#include "platform/physics.h"
#include "platform/world.h"
#include "support/temp_dir.h"

namespace mv {
namespace {

// A collider's axis-aligned box in world units, at the object's place or at another centre.
struct Box {
  // Corners are kept with x0 <= x1 and y0 <= y1, which the overlap test depends on. Its
  // comparisons are strict, so boxes that only share an edge, such as 0 to 1 and 1 to 2, do not
  // overlap.
  float x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The centre is passed in, so a piece can be tried at any point of its way without being moved.
// Scale and offset shape the box; rotation does not enter into it.
Box boxOf(const Collider2D& col, Vec3 at) {
  Vec3 s = col.gameObject().lossyScale();
  // A unit square is the fallback for a polygon without points and for collider kinds not handled
  // below.
  float x0 = -0.5f, x1 = 0.5f, y0 = -0.5f, y1 = 0.5f;
  if (auto* box = dynamic_cast<const BoxCollider2D*>(&col)) {
    x1 = std::fabs(box->size.x) / 2, x0 = -x1, y1 = std::fabs(box->size.y) / 2, y0 = -y1;
  } else if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&col); poly && !poly->points.empty()) {
    // The bounds start inside out, so the first point sets all four. Points (-1, 0) and (2, 3)
    // give x from -1 to 2 and y from 0 to 3.
    x0 = y0 = 1e9f, x1 = y1 = -1e9f;
    for (Vec2 p : poly->points)
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  } else if (auto* circle = dynamic_cast<const CircleCollider2D*>(&col)) {
    x1 = y1 = circle->radius, x0 = y0 = -circle->radius;
  }
  // The offset keeps the sign of the scale and the extents drop it, so a mirrored object still
  // gets ordered corners. With scale -2, offset 0.5, half-width 0.5 and x 3, the centre is 2 and
  // the box runs from 1 to 3.
  float cx = at.x + col.offset.x * s.x, cy = at.y + col.offset.y * s.y;
  return {cx + x0 * std::fabs(s.x), cy + y0 * std::fabs(s.y), cx + x1 * std::fabs(s.x), cy + y1 * std::fabs(s.y)};
}

Collider2D* colliderOf(const GameObject& o) { return o.getComponent<Collider2D>(); }

// Walks up the parents to the root, starting with the object itself, so a group counts as being
// within itself.
bool within(const GameObject& o, const GameObject& group) {
  for (const GameObject* x = &o; x; x = x->parent())
    if (x == &group) return true;
  return false;
}

class LessonScenes : public ::testing::TestWithParam<const char*> {
 protected:
  // Both init and loadDirect return an error text that is empty on success. The frame runs before
  // the lesson is looked up, so the tests see a scene that has been stepped once.
  void SetUp() override {
    AppOptions o;
    o.dataDir = dir_.path() / "data";
    o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    ASSERT_EQ(app_->loadDirect(GetParam()), "");
    app_->runFrame();
    // Looking for the shared base type lets one fixture serve all four scenes, whichever
    // controller each of them holds.
    gm_ = w().findComponent<StagedLesson>();
    ASSERT_NE(gm_, nullptr);
  }
  World& w() { return app_->world(); }
  // The pieces of stage group `group`, in scene order.
  template <class T>
  std::vector<T*> in(const GameObject& group) {
    // T may be a base class, as with StageDragPiece, so one call collects the pieces of whichever
    // lesson is loaded.
    std::vector<T*> out;
    for (GameObject* o : w().sceneOrder())
      if (T* c = o->getComponent<T>(); c && within(*o, group)) out.push_back(c);
    return out;
  }
  // The colliders a piece of `group` can meet: those of its own group and those outside every
  // stage group.
  std::vector<Collider2D*> meetable(const GameObject& group) {
    // A piece's own collider is in this list as well, so the caller has to skip it.
    std::vector<Collider2D*> out;
    for (GameObject* o : w().sceneOrder()) {
      Collider2D* col = colliderOf(*o);
      if (!col) continue;
      bool elsewhere = false;
      for (auto& g : gm_->games)
        if (g.get() != &group && within(*o, *g)) elsewhere = true;
      if (!elsewhere) out.push_back(col);
    }
    return out;
  }

  // Declared before the app, so it is destroyed after it and the data folder outlives the app that
  // uses it.
  TempDir dir_{"lesson-scenes"};
  std::unique_ptr<App> app_;
  StagedLesson* gm_ = nullptr;
};

TEST_P(LessonScenes, EveryStageHoldsItsPiecesAndTheirWaysAreClear) {
  const std::string scene = GetParam();
  const std::vector<GameObject*> order = w().sceneOrder();
  // Holds the last piece's index plus one, so 0 can mean that no piece has been seen. It lives
  // outside the stage loop because the order must also hold from one stage to the next.
  size_t lastPiece = 0;
  int stage = 0;
  for (auto& ref : gm_->games) {
    ++stage;
    ASSERT_NE(ref.get(), nullptr) << scene << " stage " << stage;
    const GameObject& group = *ref;
    std::vector<StageDragPiece*> pieces = in<StageDragPiece>(group);
    std::vector<touchGame_9*> touches = in<touchGame_9>(group);
    EXPECT_FALSE(pieces.empty() && touches.empty()) << scene << " stage " << stage << " has nothing to do";
    // Lesson 9 touches in its odd stages and carries in its even ones, one piece each.
    const size_t need = scene == "game_9"    ? (stage % 2 == 0 ? 1 : 0)
                        : scene == "game_10" ? 1
                        : scene == "game_11" ? 2
                                             : 6;
    EXPECT_EQ(pieces.size(), need) << scene << " stage " << stage;
    EXPECT_EQ(touches.empty(), scene != "game_9" || stage % 2 == 0) << scene << " stage " << stage;
    if (pieces.size() >= 2) {
      EXPECT_NE(pieces[0]->witchtarget, pieces[1]->witchtarget) << scene << " stage " << stage;
    }
    if (!touches.empty()) {
      // At least one touch piece must be right and at least one wrong, so a stage with three of
      // them passes with one or two right.
      auto right = std::count_if(touches.begin(), touches.end(), [](touchGame_9* t) { return t->istrue; });
      EXPECT_GE(right, 1) << scene << " stage " << stage;
      EXPECT_LT(static_cast<size_t>(right), touches.size())
          << scene << " stage " << stage << " has nothing wrong to touch";
    }
    // Stage by stage in scene order: this stage's pieces come after the last stage's.
    for (StageDragPiece* p : pieces) {
      size_t at = std::find(order.begin(), order.end(), &p->gameObject()) - order.begin();
      EXPECT_GT(at + 1, lastPiece) << p->gameObject().name();
      lastPiece = at + 1;
    }
    const std::vector<Collider2D*> others = meetable(group);
    for (StageDragPiece* p : pieces) {
      const GameObject& piece = p->gameObject();
      Collider2D* own = colliderOf(piece);
      ASSERT_NE(own, nullptr) << piece.name();
      const GameObject* target = nullptr;
      // The target is searched for by name among the colliders this stage can meet, so an object
      // of the same name in another stage does not count.
      for (Collider2D* c : others)
        if (c->gameObject().name() == p->witchtarget) target = &c->gameObject();
      ASSERT_NE(target, nullptr) << piece.name() << " has no target " << p->witchtarget << " in its stage";
      ASSERT_NE(p->falsepos.get(), nullptr) << piece.name();
      const Vec3 from = piece.position(), to = target->position();
      for (Collider2D* c : others) {
        // The piece always overlaps itself and is meant to reach its target, so neither is an
        // obstacle.
        if (c == own || &c->gameObject() == target) continue;
        const Box them = boxOf(*c, c->gameObject().position());
        // The way is tried at 101 points, both ends included. On a way of 8 units they lie 0.08
        // apart, so an obstacle would have to be cut by less than that to slip between two of
        // them.
        for (int i = 0; i <= 100; ++i) {
          const float f = i / 100.0f;
          const Vec3 at{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0};
          if (boxOf(*own, at).overlaps(them)) {
            // This failure does not end the test, and the break reports each obstacle once per
            // piece, so one run lists everything that stands in the way.
            ADD_FAILURE() << scene << ": " << piece.name() << " carried to " << p->witchtarget << " meets "
                          << c->gameObject().name() << " at " << f;
            break;
          }
        }
        // A piece sent back onto another collider would be in contact again as soon as it arrived,
        // without the child having moved it.
        EXPECT_FALSE(boxOf(*own, p->falsepos->position()).overlaps(them))
            << scene << ": " << piece.name() << " goes back onto " << c->gameObject().name();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lessons9To12, LessonScenes, ::testing::Values("game_9", "game_10", "game_11", "game_12"));

// Needs two scenes in one app, so it builds its own instead of using the fixture, with the folder
// again declared first.
TEST(LessonScenesOwn, Lesson10AnimalsAndLesson11SocksAreMadeAsTheirLessonsNeed) {
  TempDir dir{"lesson-scenes-own"};
  AppOptions o;
  o.dataDir = dir.path() / "data";
  o.assetsDir = std::filesystem::path(MOLVAREN_BINARY_DIR) / "assets";
  App app(o);
  ASSERT_EQ(app.init(), "");
  World& w = app.world();

  ASSERT_EQ(app.loadDirect("game_10"), "");
  auto* l10 = w.findComponent<gamecontroller10>();
  ASSERT_NE(l10, nullptr);
  ASSERT_FALSE(l10->games.empty());
  EXPECT_NE(l10->games[0]->getComponent<Animator>(), nullptr) << "the first stage group carries an animator";
  auto animals = w.findComponents<dragGame_10>();
  EXPECT_EQ(animals.size(), 6u);
  for (dragGame_10* a : animals) {
    std::vector<Collider2D*> cols = a->gameObject().getComponents<Collider2D>();
    // Exactly one collider is required because a lookup of the base type, as in colliderOf, gives
    // a single result; a second shape on the animal would make it unclear which one is meant.
    ASSERT_EQ(cols.size(), 1u) << a->gameObject().name();
    EXPECT_NE(dynamic_cast<PolygonCollider2D*>(cols[0]), nullptr) << a->gameObject().name();
    ASSERT_NE(a->myAnim.get(), nullptr) << a->gameObject().name();
    EXPECT_TRUE(a->myAnim->hasFlag("anim"));
    EXPECT_TRUE(a->myAnim->hasFlag("animfalse"));
    EXPECT_NE(a->gameObject().getComponent<AudioSource>(), nullptr) << a->gameObject().name() << " has a voice";
  }

  // The second load replaces the scene, and nothing found in game_10 is used after it.
  ASSERT_EQ(app.loadDirect("game_11"), "");
  // The frame lets the lesson begin, since the checks below are about its state once running: the
  // two pieces it holds are those of stage 1, index 0 in games, with their colliders still off.
  app.runFrame();
  auto* l11 = w.findComponent<gamecontroller11>();
  ASSERT_NE(l11, nullptr);
  ASSERT_EQ(l11->charrecter.size(), 2u);
  for (auto& c : l11->charrecter) {
    ASSERT_NE(c.get(), nullptr);
    EXPECT_NE(c->getComponent<dragGame_11>(), nullptr) << c->name();
    EXPECT_TRUE(within(*c, *l11->games[0])) << c->name() << " belongs to stage 1";
    EXPECT_FALSE(c->getComponent<BoxCollider2D>()->enabled()) << c->name() << " waits for stage 1";
  }
}

}  // namespace
}  // namespace mv
