// The window backend is a module the binary loads only when a window or a desktop notification
// is asked for: where it is looked for, what a binary without it says, and that the headless
// commands never load the window's libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/window_module.h"
#include "support/command.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

TEST(WindowModuleCandidates, BesideTheBinaryFirstThenTheLibFolderOfItsPrefix) {
  EXPECT_EQ(windowModuleCandidates("/home/u/molvaren/build/molvaren"),
            (std::vector<fs::path>{"/home/u/molvaren/build/molvaren-window.so",
                                   "/home/u/molvaren/lib/molvaren/molvaren-window.so"}));
  EXPECT_EQ(windowModuleCandidates("/usr/bin/molvaren"),
            (std::vector<fs::path>{"/usr/bin/molvaren-window.so", "/usr/lib/molvaren/molvaren-window.so"}));
}

// The real binary copied into a prefix of its own, with a minimal assets folder; the window
// module is put in or left out by each test.
class ModulePrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(bin());
    fs::copy_file(MOLVAREN_EXE, bin() / "molvaren");
    dir_.write("prefix/share/molvaren/scenes/start.json", R"({"objects": [{"name": "here"}]})");
  }

  fs::path bin() const { return dir_.path() / "prefix/bin"; }
  fs::path installedModule() const { return dir_.path() / "prefix/lib/molvaren/molvaren-window.so"; }
  void install(const fs::path& module) const {
    fs::create_directories(installedModule().parent_path());
    fs::copy_file(module, installedModule());
  }

  // Asks for a window where there is no display: the furthest a window run gets here.
  test::CommandResult openWindow() const {
    return test::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY '" + (bin() / "molvaren").string() + "' --data-dir '" +
                            (dir_.path() / "data").string() + "'");
  }

  TempDir dir_{"window-module"};
};

TEST_F(ModulePrefix, WithoutTheModuleAWindowRunSaysSoInOneLineAndHeadlessRunsStillWork) {
  auto r = openWindow();
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(r.output, "molvaren: no window: the window module molvaren-window.so is not installed (looked for " +
                          (bin() / "molvaren-window.so").string() + ", " + installedModule().string() +
                          "); 'molvaren --headless' runs without one\n");

  auto headless = test::runCommand("'" + (bin() / "molvaren").string() + "' --headless --for 0.1 --data-dir '" +
                                   (dir_.path() / "data").string() + "'");
  EXPECT_EQ(headless.status, 0) << headless.output;
  EXPECT_NE(headless.output.find("scene: start"), std::string::npos) << headless.output;
}

TEST_F(ModulePrefix, TheInstalledModuleIsLoadedFromLibMolvaren) {
  install(fs::path(MOLVAREN_BINARY_DIR) / kWindowModuleFile);
  auto r = openWindow();
  // The module loaded and tried the display: its own message, not the missing module's.
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("cannot open a window"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("window module"), std::string::npos) << r.output;
}

TEST_F(ModulePrefix, ALibraryThatIsNoWindowModuleIsRefused) {
  // A real shared library under the module's name, without the module's entry.
  auto r = test::runCommand("cp \"$(ldconfig -p | awk '$1 == \"libz.so.1\" && /x86-64/ {print $NF; exit}')\" '" +
                            bin().string() + "/molvaren-window.so'");
  ASSERT_EQ(r.status, 0) << r.output;
  r = openWindow();
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("molvaren: no window: the window module " + (bin() / "molvaren-window.so").string() +
                          " belongs to another build of molvaren"),
            std::string::npos)
      << r.output;
}

// The shared objects the dynamic loader maps for a run of the real binary.
std::string loadedObjects(const std::string& args, const fs::path& data) {
  auto r = test::runCommand("LD_DEBUG=files '" + std::string(MOLVAREN_EXE) + "' " + args + " --data-dir '" +
                            data.string() + "' 2>&1 >/dev/null | grep 'generating link map'");
  return r.output;
}

TEST(HeadlessCommands, LoadNoneOfTheWindowsLibraries) {
  TempDir dir("headless-libs");
  const std::string scenario = dir.write("moment.scn", "load start\nframes 2\n").string();
  const std::vector<std::string> commands = {"--headless --for 0.1", "scenario '" + scenario + "'", "notifications",
                                             "classes"};
  for (const auto& args : commands) {
    std::string loaded = loadedObjects(args, dir.path() / "data");
    // The run itself maps libraries, so an empty list means the probe saw nothing.
    EXPECT_NE(loaded.find("libstdc++"), std::string::npos) << args << "\n" << loaded;
    for (const char* lib : {"libSDL2", "libnotify", "libfribidi", "libgdk_pixbuf", kWindowModuleFile})
      EXPECT_EQ(loaded.find(lib), std::string::npos) << args << " loads " << lib << "\n" << loaded;
  }
}

TEST(WindowRuns, LoadTheModuleBesideTheBuiltBinary) {
  TempDir dir("window-libs");
  std::string loaded = test::runCommand("env -u DISPLAY -u WAYLAND_DISPLAY LD_DEBUG=files '" + std::string(MOLVAREN_EXE) +
                                        "' --data-dir '" + (dir.path() / "data").string() +
                                        "' 2>&1 | grep 'generating link map'")
                           .output;
  EXPECT_NE(loaded.find((fs::path(MOLVAREN_BINARY_DIR) / kWindowModuleFile).string()), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("libSDL2"), std::string::npos) << loaded;
}

}  // namespace
}  // namespace mv
