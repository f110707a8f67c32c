// The engine's own cost per frame and per scene load: a busy headless lesson screen of 500
// objects with 100 trigger pairs in contact, 50 routines waiting in loops and a few updating
// components; and loading a scene file of about 500 objects.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/camera.h"
#include "platform/component.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

using namespace mv;

// Counts the trigger callbacks of a piece lying on its drop target.
class BenchPiece : public Component {
  MV_CLASS(BenchPiece)
 public:
  int32_t stays = 0;
  Ref<GameObject> target;
  void onTriggerStay(Collider2D&) override { ++stays; }
};
MV_REGISTER(BenchPiece, c) { c.field("stays", &BenchPiece::stays).field("target", &BenchPiece::target); }

// A routine in a loop, as a blinking eye or a ticking timer has.
class BenchBlinker : public Component {
  MV_CLASS(BenchBlinker)
 public:
  int32_t mode = 0;  // 0: every frame, 1: every 0.25 s
  int32_t beats = 0;
  void start() override { startRoutine(loop()); }
  Routine loop() {
    for (;;) {
      ++beats;
      if (mode == 0) {
        co_await NextFrame{};
      } else {
        co_await WaitSeconds{0.25};
      }
    }
  }
};
MV_REGISTER(BenchBlinker, c) { c.field("mode", &BenchBlinker::mode); }

// A component with an update, moving its object a little.
class BenchMover : public Component {
  MV_CLASS(BenchMover)
 public:
  float speed = 0.01f;
  void update() override {
    Vec3 p = gameObject().localPosition();
    p.x += speed * deltaTime();
    gameObject().setLocalPosition(p);
  }
};
MV_REGISTER(BenchMover, c) { c.field("speed", &BenchMover::speed); }

// 500 objects: a camera, 100 piece/target pairs in contact (200), 50 blinkers, 10 movers and
// plain decorated objects, some with a child, to make up the rest.
std::string busyScene() {
  std::string objects = R"({"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                           "components": [{"class": "Camera", "orthographicSize": 60}]})";
  int count = 1;
  auto add = [&](const std::string& o) {
    objects += ",\n" + o;
    ++count;
  };
  for (int i = 0; i < 100; ++i) {
    const float x = static_cast<float>(i % 10) * 10 - 45, y = static_cast<float>(i / 10) * 10 - 45;
    const std::string at = std::to_string(x) + ", " + std::to_string(y);
    const std::string near = std::to_string(x + 0.5f) + ", " + std::to_string(y);
    add(R"({"name": "target)" + std::to_string(i) + R"(", "ref": "t)" + std::to_string(i) + R"(", "position": [)" +
        at + R"(], "components": [{"class": "SpriteRenderer", "sprite": "dot"}, {"class": "BoxCollider2D", "size": [2, 2]}]})");
    add(R"({"name": "piece)" + std::to_string(i) + R"(", "position": [)" + near +
        R"(], "components": [{"class": "SpriteRenderer", "sprite": "dot", "sortingOrder": 2},
           {"class": "CircleCollider2D", "radius": 0.8}, {"class": "BenchPiece", "target": "t)" +
        std::to_string(i) + R"("}]})");
  }
  for (int i = 0; i < 50; ++i)
    add(R"({"name": "blinker)" + std::to_string(i) + R"(", "position": [200, )" + std::to_string(i) +
        R"(], "components": [{"class": "BenchBlinker", "mode": )" + std::to_string(i % 2) + "}]}");
  for (int i = 0; i < 10; ++i)
    add(R"({"name": "mover)" + std::to_string(i) + R"(", "position": [-200, )" + std::to_string(i) +
        R"(], "components": [{"class": "BenchMover"}, {"class": "SpriteRenderer", "sprite": "dot"}]})");
  for (int i = 0; count < 500; ++i) {
    if (count <= 498 && i % 3 == 0) {
      ++count;  // the child
      add(R"({"name": "deco)" + std::to_string(i) + R"(", "position": [300, )" + std::to_string(i) +
          R"(], "components": [{"class": "SpriteRenderer", "sprite": "dot"}],
             "children": [{"name": "shine", "position": [0.1, 0.1], "components": [{"class": "SpriteRenderer"}]}]})");
    } else {
      add(R"({"name": "deco)" + std::to_string(i) + R"(", "position": [300, )" + std::to_string(i) +
          R"(], "components": [{"class": "SpriteRenderer", "sprite": "dot"}]})");
    }
  }
  return R"({"sprites": {"dot": {"shape": "circle", "color": "#ff8800"}}, "objects": [)" + objects + "]}";
}

class TextScenes : public SceneSource {
 public:
  explicit TextScenes(std::string text) : text_(std::move(text)) {}
  std::optional<SceneText> find(const std::string& name) override {
    if (name != "busy") return std::nullopt;
    return SceneText{text_, "busy.json", nullptr};
  }

 private:
  std::string text_;
};

void BM_HeadlessFrame(benchmark::State& state) {
  World world;
  world.scenes().addSource(std::make_shared<TextScenes>(busyScene()));
  if (auto err = world.scenes().loadNow("busy"); !err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  world.runFrame();  // starts
  world.runFrame();
  if (world.sceneOrder().size() != 500 || world.scheduler().runningRoutines() != 50) {
    state.SkipWithError("the scene is not what the benchmark expects");
    return;
  }
  for (auto _ : state) world.runFrame();
  auto pieces = world.findComponents<BenchPiece>();
  int64_t stays = 0;
  for (auto* p : pieces) stays += p->stays;
  // Every piece lies on its target: one stay per pair per frame.
  if (stays != static_cast<int64_t>(pieces.size()) * world.frame()) state.SkipWithError("pairs lost contact");
  state.counters["objects"] = static_cast<double>(world.sceneOrder().size());
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneFileLoad(benchmark::State& state) {
  World world;
  const std::string text = busyScene();
  world.scenes().addSource(std::make_shared<TextScenes>(text));
  for (auto _ : state) {
    // Each load also destroys the 500 objects of the previous one; their memory is released at
    // the next frame start, outside the measurement.
    if (auto err = world.scenes().loadNow("busy"); !err.empty()) {
      state.SkipWithError(err.c_str());
      return;
    }
    state.PauseTiming();
    world.runFrame();
    state.ResumeTiming();
  }
  state.counters["objects"] = static_cast<double>(world.sceneOrder().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SceneFileLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
