/*
 * Plays scenario scripts against a headless App and turns each file into a pass or a fail. A
 * FileRun parses the whole script first, makes a private data folder, then hands the commands in
 * order to exec(). Preferences, settings, screen, seed and file copies are gathered without an
 * app; the first command of another kind makes ensureApp() build one from what was gathered. From
 * then on input commands set the pointer state and step frames, while direct actions and checks go
 * through the scn helpers. Scene loads are tracked by comparing a counter, which until() depends
 * on.
 */
#include "app/scenario.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/app.h"
#include "app/scenario_checks.h"
#include "app/scenario_parse.h"
#include "app/scenario_target.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace mv {

namespace {

using namespace scn;
namespace fs = std::filesystem;

constexpr double kStep = World::kFixedStep;

// Rounds to the nearest frame because the quotient can land just under a whole number: with a step
// of 0.1, 0.3 s gives 2.9999999999999996, which truncation would turn into 2 frames instead of 3.
int64_t framesFor(double seconds) { return std::llround(seconds / kStep); }

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// %g drops trailing zeros, so 2.0 reads "2" and 0.25 stays "0.25" in messages.
std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

// A fresh folder under `base`; empty on failure.
fs::path makeTempFolder(const fs::path& base, std::string* error) {
  // The error code is not looked at here: if the base could not be made, mkdtemp fails too and
  // that one path reports it.
  std::error_code ec;
  fs::create_directories(base, ec);
  // mkdtemp overwrites the six X's in place, so it needs a writable string, and the finished name
  // is read back from the same buffer.
  std::string pattern = (base / "molvaren-scenario-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a data folder under " + base.string();
    return {};
  }
  return fs::path(pattern);
}

// One scenario file: its own data folder, its own app, its commands in order.
class FileRun {
 public:
  // options and out are kept by reference and must outlive the run.
  FileRun(const std::string& file, const ScenarioOptions& options, std::ostream& out, bool last)
      : file_(file), options_(options), out_(out), leaveApp_(last && options.endsProcess) {}

  // Returns true when the script parses and each command succeeds. The early returns come before
  // the data folder exists, so they leave nothing to remove.
  bool run() {
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
      out_ << file_ << ": cannot read the file\n";
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Script script = parseScript(ss.str());
    // A single parse error rejects the whole script, so no command runs from a half-understood
    // file; all errors found are printed together.
    if (!script.errors.empty()) {
      for (auto& e : script.errors) out_ << file_ << ":" << e.line << ": " << e.message << "\n";
      return false;
    }
    std::string err;
    fs::path base = options_.dataDir.empty() ? fs::temp_directory_path() : options_.dataDir;
    dataDir_ = makeTempFolder(base, &err);
    if (dataDir_.empty()) {
      out_ << file_ << ": " << err << "\n";
      return false;
    }
    // These options are only collected here. The app is built later, so the script's own set,
    // screen and seed commands can still change them first.
    appOptions_.dataDir = dataDir_;
    appOptions_.assetsDir = options_.assetsDir;
    appOptions_.settings = options_.settings;
    appOptions_.verbose = options_.verbose;
    // Fixture scenes of a scenario live in a "scenes" folder beside it.
    if (auto fixtures = fs::path(file_).parent_path() / "scenes"; fs::is_directory(fixtures))
      appOptions_.extraSceneDirs.push_back(fixtures);

    bool passed = true;
    for (const Command& c : script.commands) {
      if (options_.verbose) std::cerr << file_ << ":" << c.line << ": " << c.source << "\n";
      bool ok;
      try {
        // An exception from a command becomes a failure of that line, so with keepGoing the next
        // command still runs.
        ok = exec(c);
      } catch (const std::exception& e) {
        ok = failAt(c, std::string("error: ") + e.what());
      }
      if (!ok) {
        passed = false;
        // A broken start ends the run even with keepGoing, because ensureApp() would refuse each
        // later command that needs the app.
        if (!options_.keepGoing || broken_) break;
      }
    }
    if (app_ && options_.inspect) options_.inspect(*app_);
    // Tearing the world down and closing the stores of a process about to end is work for
    // nothing: the data folder goes below either way, and the exit frees the rest.
    if (leaveApp_) (void)app_.release();
    else app_.reset();
    // With an error code remove_all reports a failed removal there instead of throwing, so cleanup
    // cannot change the scenario's result.
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
    return passed;
  }

 private:
  // Returns false so that callers can print and fail in one expression, as in "err.empty() ||
  // failAt(...)".
  bool failAt(const Command& c, const std::string& message) {
    out_ << file_ << ":" << c.line << ": " << message << "\n";
    return false;
  }

  // Builds the app on first need and is a plain true afterwards. A failed start is reported once,
  // at the command that caused it; later calls return false without another message.
  bool ensureApp(const Command& c) {
    if (app_) return true;
    if (broken_) return false;
    app_ = std::make_unique<App>(appOptions_);
    std::string err = app_->init();
    if (!err.empty()) {
      app_.reset();
      broken_ = true;
      return failAt(c, "the app did not start: " + err);
    }
    // The recording backend mixes as the window does, so checks can hear the music's volume.
    app_->setAudioOut(&audio_);
    world_ = &app_->world();
    // Queued preferences are written in script order after init, so for a repeated key the later
    // command wins, and they are in place before the command that triggered the start runs.
    for (auto& p : pendingPrefs_) {
      if (p.text) app_->prefs().setString(p.key, p.value);
      else app_->prefs().setInt(p.key, p.number);
    }
    pendingPrefs_.clear();
    // Takes the current count as the baseline, so loads completed before this point are not
    // mistaken for new ones.
    lastLoads_ = world_->scenes().loadsCompleted();
    return true;
  }

  // A load done between frames (launch, load, a click's action) starts the new scene's time in
  // the next frame.
  void syncLoads() {
    int loads = world_->scenes().loadsCompleted();
    if (loads != lastLoads_) {
      startPending_ = true;
      lastLoads_ = loads;
    }
  }

  // One step of the app. Pointer state and UI routing must be in place before runFrame(), and the
  // load counter is compared after it.
  void frame() {
    World& w = *world_;
    w.input().setPointer(pointer_, held_);
    // The pointer reaches the UI as it does in the window: routed in the frame's UI step. A
    // pointer that is neither down nor just released gives the routing nothing to do.
    if (held_ || wasHeld_) w.queueUi([&w] { UiInput::route(w); });
    // Updated after the routing decision, so a tap routes twice: on the press frame (held) and on
    // the next one (was held). A third frame would route nothing.
    wasHeld_ = held_;
    app_->runFrame();
    int loads = world_->scenes().loadsCompleted();
    // Assigned rather than or-ed: a frame without a load has started the pending scene's time,
    // while a load inside this frame leaves a new scene waiting for the next.
    startPending_ = loads != lastLoads_;
    lastLoads_ = loads;
  }

  void frames(int64_t n) {
    for (int64_t i = 0; i < n; ++i) frame();
  }

  // The engine's screen point (from the bottom-left) for an aim.
  bool aim(const Command& c, const Aim& a, Vec2& out) {
    if (a.isPoint) {
      // Script points count y from the top, so y is flipped: on a screen 1080 high, y 100 becomes
      // 980.
      float h = world_->input().screenSize().y;
      out = {static_cast<float>(a.x), h - static_cast<float>(a.y)};
      return true;
    }
    Resolved r;
    std::string why;
    if (!resolveTarget(*world_, a.target, r, &why)) return failAt(c, "expected an object for " + a.source + ", saw " + why);
    if (!screenPointOf(*app_, r, out, &why)) return failAt(c, "cannot aim at " + a.source + ": " + why);
    return true;
  }

  bool resolve(const Command& c, const Aim& a, Resolved& r) {
    std::string why;
    if (resolveTarget(*world_, a.target, r, &why)) return true;
    return failAt(c, "expected an object for " + a.source + ", saw " + why);
  }

  // Runs one command in two stages. The first switch holds the kinds that must work without an app
  // and must not start one; the rest pass through ensureApp() and may use world_.
  bool exec(const Command& c) {
    using K = Command::Kind;
    switch (c.kind) {
      case K::Pref:
      case K::PrefText: {
        bool text = c.kind == K::PrefText;
        // Before the app exists there is no store to write to, so the preference waits in
        // pendingPrefs_ for ensureApp().
        if (!app_) {
          pendingPrefs_.push_back({c.a, static_cast<int32_t>(c.integer), c.b, text});
        } else if (text) {
          app_->prefs().setString(c.a, c.b);
        } else {
          app_->prefs().setInt(c.a, static_cast<int32_t>(c.integer));
        }
        return true;
      }
      case K::Set: {
        // Before the start the pair is just stored in the NAME=VALUE form; afterwards it goes to
        // the live settings, and a refusal fails this command.
        if (!app_) {
          appOptions_.settings.push_back(c.a + "=" + c.b);
          return true;
        }
        std::string err;
        if (!app_->settings().set(c.a, c.b, &err)) return failAt(c, err);
        return true;
      }
      case K::Screen:
        appOptions_.screen = {static_cast<float>(c.width), static_cast<float>(c.height)};
        return true;
      case K::Seed:
        appOptions_.seed = static_cast<uint64_t>(c.integer);
        return true;
      case K::File: return copyIn(c);
      default: break;
    }
    if (!ensureApp(c)) return false;
    World& w = *world_;
    switch (c.kind) {
      case K::Launch: {
        std::string err = app_->launch();
        syncLoads();
        return err.empty() || failAt(c, "launch failed: " + err);
      }
      case K::Load: {
        std::string err = app_->loadDirect(c.a);
        syncLoads();
        return err.empty() || failAt(c, "load " + c.a + " failed: " + err);
      }
      case K::Restart: {
        // The finger is lifted so that a press from before the restart does not carry into the new
        // run.
        held_ = wasHeld_ = false;
        std::string err = app_->restart();
        // The old pointer may refer to a world that is gone, so it is taken again before
        // syncLoads() uses it. The count of -1 then matches no real count, which marks the scene
        // as pending even if the new counter happens to equal the old one.
        world_ = &app_->world();
        lastLoads_ = -1;
        syncLoads();
        return err.empty() || failAt(c, "restart failed: " + err);
      }
      case K::Wait: frames(framesFor(c.number)); return true;
      case K::Frames: frames(c.integer); return true;
      case K::Until: return until(c);
      case K::WaitFor: return waitFor(c);
      case K::Tap: {
        Vec2 p;
        if (!aim(c, c.from, p)) return false;
        pointer_ = p;
        held_ = true;
        frame();
        held_ = false;
        frame();
        return true;
      }
      // Move leaves held_ as it was: after a press it drags, otherwise it shifts the pointer
      // without routing anything.
      case K::Press:
      case K::Move: {
        Vec2 p;
        if (!aim(c, c.from, p)) return false;
        pointer_ = p;
        if (c.kind == K::Press) held_ = true;
        frame();
        return true;
      }
      case K::Release:
        held_ = false;
        frame();
        return true;
      case K::Drag: {
        Vec2 a, b;
        // Both ends are fixed before the press, so a bad target presses nothing and an object that
        // follows the finger does not shift the end point.
        if (!aim(c, c.from, a) || !aim(c, c.to, b)) return false;
        pointer_ = a;
        held_ = true;
        frame();
        // At least one step, so a drag of zero duration still moves. Press and release add a frame
        // each: 3 steps take 5 frames.
        int64_t steps = std::max<int64_t>(1, framesFor(c.number));
        for (int64_t i = 1; i <= steps; ++i) {
          float t = static_cast<float>(static_cast<double>(i) / static_cast<double>(steps));
          pointer_ = a + (b - a) * t;
          frame();
        }
        // Interpolating in floats can miss b by a rounding error, so the release point is set
        // exactly.
        pointer_ = b;
        held_ = false;
        frame();
        return true;
      }
      case K::Click:
      case K::Slide:
      case K::Type: {
        Resolved r;
        if (!resolve(c, c.from, r)) return false;
        std::string err = c.kind == K::Click   ? clickOn(*app_, r)
                          : c.kind == K::Slide ? slideOn(*app_, r, c.number)
                                               : typeInto(*app_, r, c.a);
        // These actions act on the component directly and run no frame, so a scene they load has
        // to be noticed here.
        syncLoads();
        return err.empty() || failAt(c, err);
      }
      case K::Call: return call(c);
      case K::KeyBack:
        w.input().pressBack();
        frame();
        return true;
      case K::Focus:
        // Loss is queued before gain, so a single frame sees the app go to the background and
        // return.
        w.queueFocus(false);
        w.queueFocus(true);
        frame();
        return true;
      case K::Net: app_->setOffline(!c.on); return true;
      case K::Expect: {
        std::string saw;
        if (evaluate(*app_, c.check, &saw)) return true;
        return failAt(c, "expected " + c.check.what + ", saw " + saw);
      }
      default: return true;
    }
  }

  // Copies a file or folder from beside the scenario into the data folder. It does not start the
  // app, so a script can lay out data before the first launch.
  bool copyIn(const Command& c) {
    fs::path source = fs::path(file_).parent_path() / c.b;
    fs::path dest = dataDir_ / c.a;
    std::error_code ec;
    if (!fs::exists(source, ec)) return failAt(c, "file: no source " + source.string());
    // A failure here is not checked separately: without the parent folder the copy below fails and
    // gives the message.
    fs::create_directories(dest.parent_path(), ec);
    fs::copy(source, dest, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return failAt(c, "file: cannot copy " + source.string() + " to " + c.a + ": " + ec.message());
    return true;
  }

  // Runs frames until the active scene's own clock reaches the given time, and fails if another
  // load replaces the scene before that.
  bool until(const Command& c) {
    syncLoads();
    const int loads = lastLoads_;
    const std::string scene = world_->scenes().activeSceneName();
    // A pending scene gets a frame first, as its clock has not started. The 1e-9 absorbs summing
    // errors: ten steps of 0.1 add up to 0.9999999999999999, which must count as 1 s and not cost
    // another frame.
    while (startPending_ || world_->sceneTime() + 1e-9 < c.number) {
      frame();
      if (world_->scenes().loadsCompleted() != loads) {
        // The scene may have reached the time in the very frame that replaced it.
        if (world_->sceneTime() + 1e-9 >= c.number) return true;
        return failAt(c, "expected scene " + quote(scene) + " to run until " + seconds(c.number) + " s, saw it replaced by " +
                             quote(world_->scenes().activeSceneName()) + " at " + seconds(world_->sceneTime()) + " s");
      }
    }
    return true;
  }

  // Checks before the first frame and again after each one, so a limit of 3 frames gives 4 checks
  // and a limit of 0 gives one. Polling passes no message pointer, which spares building text that
  // would be thrown away.
  bool waitFor(const Command& c) {
    const int64_t limit = framesFor(c.number);
    for (int64_t i = 0;; ++i) {
      if (evaluate(*app_, c.check, nullptr)) return true;
      if (i >= limit) break;
      frame();
    }
    // No frame has run since the last check; this repeat is there to obtain the message.
    std::string saw;
    if (evaluate(*app_, c.check, &saw)) return true;
    return failAt(c, "expected " + c.check.what + " within " + seconds(c.number) + " s, saw " + saw);
  }

  bool call(const Command& c) {
    Resolved r;
    if (!resolve(c, c.from, r)) return false;
    // Targets are gathered before the first call, since an operation may change the object's
    // component list while it would be iterated. A named component that has the operation is
    // called alone; otherwise each live component that has it is called.
    std::vector<Component*> targets;
    if (r.component && r.component->hasOp(c.a)) {
      targets.push_back(r.component);
    } else {
      for (auto& comp : r.object->components())
        if (comp->alive() && comp->hasOp(c.a)) targets.push_back(comp.get());
    }
    if (targets.empty()) return failAt(c, "no component of " + c.from.source + " has an operation '" + c.a + "'");
    Ref<GameObject> object(r.object);
    for (Component* comp : targets) {
      // The object is tested first, because its components must not be touched once it is gone.
      if (!object || !comp->alive()) break;  // an earlier call destroyed it
      std::string err;
      try {
        err = comp->call(c.a, c.args);
      } catch (const std::exception& e) {
        // A thrown exception goes to the world's error report and leaves err empty, so the command
        // goes on to the next target; a returned error text fails it.
        world_->reportError(comp, c.a, e);
      }
      if (!err.empty()) return failAt(c, "call " + c.a + " on " + c.from.source + ": " + err);
    }
    syncLoads();
    return true;
  }

  // Field order matters: exec() fills this by position. The text flag tells whether value or
  // number is the one to write.
  struct PendingPref {
    std::string key;
    int32_t number;
    std::string value;
    bool text;
  };

  std::string file_;
  const ScenarioOptions& options_;
  std::ostream& out_;
  const bool leaveApp_;
  fs::path dataDir_;
  AppOptions appOptions_;
  // Declared before app_, so on destruction the app, which was given a pointer to it, goes first.
  HeadlessAudioOut audio_;
  std::unique_ptr<App> app_;
  // Not owned: it points into app_, is null until ensureApp() succeeds and is taken again after a
  // restart.
  World* world_ = nullptr;
  std::vector<PendingPref> pendingPrefs_;
  bool broken_ = false;
  // In the engine's screen coordinates; it keeps its last position between commands, which is
  // where Release lets go.
  Vec2 pointer_{};
  bool held_ = false;
  bool wasHeld_ = false;  // held in the previous frame: the release frame still routes
  int lastLoads_ = 0;
  // A scene has been loaded but no frame has yet run for it.
  bool startPending_ = false;
};

}  // namespace

// Runs the files one after another; each FileRun is a temporary, gone before the next file starts.
int runScenarios(const std::vector<std::string>& files, const ScenarioOptions& options) {
  std::ostream& out = options.out ? *options.out : std::cout;
  int passed = 0, failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (FileRun(files[i], options, out, i + 1 == files.size()).run()) ++passed;
    else ++failed;
    out.flush();
  }
  out << passed << " passed, " << failed << " failed\n";
  out.flush();
  // An empty list of files also gives 1, as nothing has passed.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace mv
