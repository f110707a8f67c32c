// Routines: resumable member coroutines that wait for time, a frame, the end of the frame, a web
// request, a scene load or another routine. They are owned by their object and end when it is
// deactivated or destroyed.
//
//   Routine coinController::changeCoins() {
//     co_await WaitSeconds{1.5};
//     ...
//     co_await NextFrame{};
//   }
#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace mv {

class World;
struct WebRequest;
struct AsyncLoad;

struct WaitSeconds {
  double seconds;
};
struct NextFrame {};
struct EndOfFrame {};
// Resumes once the predicate holds (checked once per frame in the routine step).
struct WaitUntil {
  std::function<bool()> done;
};

// Observes whether a started routine still runs.
struct RoutineHandle {
  std::shared_ptr<bool> running;
  bool done() const { return !running || !*running; }
};

enum class WaitKind { None, Time, Frame, EndOfFrame, Predicate };

struct RoutineWait {
  WaitKind kind = WaitKind::None;
  double due = 0;
  int64_t frame = 0;
  std::function<bool()> done;
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::exception_ptr error;
    World* world = nullptr;  // set by the runner before the first resumption

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Awaiter {
      promise_type* p;
      RoutineWait w;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) noexcept { p->wait = std::move(w); }
      void await_resume() const noexcept {}
    };
    Awaiter await_transform(WaitSeconds s);
    Awaiter await_transform(NextFrame);
    Awaiter await_transform(EndOfFrame);
    Awaiter await_transform(WaitUntil u);
    Awaiter await_transform(const RoutineHandle& h);
    Awaiter await_transform(const std::shared_ptr<WebRequest>& r);
    Awaiter await_transform(const std::shared_ptr<AsyncLoad>& l);
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  std::coroutine_handle<promise_type> release() {
    auto h = h_;
    h_ = {};
    return h;
  }

 private:
  std::coroutine_handle<promise_type> h_;
};

}  // namespace mv
