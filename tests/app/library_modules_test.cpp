// Packages' libzip and the sound files' libsndfile come with modules of their own that the binary
// loads on first use: a lesson run maps neither them nor the libraries behind them, the first
// package or MP3 loads its module beside the binary and works, and a binary without its module
// says which is missing and where it looked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/sndfile_module.h"
#include "app/zip_module.h"
#include "support/loaded_objects.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

const std::string kSource = MOLVAREN_SOURCE_DIR;
std::string dataDir(const TempDir& dir) { return " --data-dir '" + (dir.path() / "data").string() + "'"; }

// The libraries each module brings; none of them may be mapped before the module is.
const char* const kPackageLibraries[] = {kZipModuleFile, "libzip.so", "libcrypto.so", "libbz2.so", "libz.so"};
const char* const kCodecLibraries[] = {kSndfileModuleFile, "libsndfile.so", "libFLAC.so", "libvorbis.so",
                                       "libvorbisenc.so", "libopus.so", "libogg.so", "libmpg123.so",
                                       "libmp3lame.so"};

TEST(LibraryModules, HeadlessRunsWithoutPackagesOrMp3sMapNeither) {
  TempDir dir("no-library");
  const std::string moment = dir.write("moment.scn", "load start\nframes 2\n").string();
  const std::vector<std::string> commands = {
      "scenario '" + kSource + "/tests/scenarios/lessons/lesson1.scn'" + dataDir(dir),
      "scenario '" + moment + "'" + dataDir(dir), "--headless --for 0.1" + dataDir(dir), "--help", "classes"};
  for (const auto& args : commands) {
    auto r = test::loaderFiles(args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.output;
    // The run itself maps libraries, so an empty list would mean the probe saw nothing.
    EXPECT_TRUE(test::maps(r.output, "libstdc++")) << args << "\n" << r.output;
    for (const char* lib : kPackageLibraries) EXPECT_FALSE(test::maps(r.output, lib)) << args << " maps " << lib;
    for (const char* lib : kCodecLibraries) EXPECT_FALSE(test::maps(r.output, lib)) << args << " maps " << lib;
  }
}

TEST(LibraryModules, TheFirstUseLoadsItsModuleBesideTheBinaryAndWorks) {
  struct Case {
    const char* scenario;  // passes only if the library does its work
    const char* module;
    const char* library;
  };
  const Case cases[] = {
      // A lesson package downloaded from the built assets, stored and opened.
      {"content/lesson_packages.scn", kZipModuleFile, "libzip.so"},
      // Stories played from the built content folder: MP3s decoded for their lengths.
      {"content/narration_player.scn", kSndfileModuleFile, "libsndfile.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    TempDir dir("first-use");
    auto r = test::loaderFiles("scenario" + dataDir(dir) + " '" + kSource + "/tests/scenarios/" + c.scenario + "'");
    EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
    EXPECT_TRUE(test::maps(r.output, (fs::path(MOLVAREN_BINARY_DIR) / c.module).string())) << r.output;
    EXPECT_TRUE(test::maps(r.output, c.library)) << r.output;
  }
}

TEST(LibraryModules, ABinaryWithoutItsModuleNamesItAndWhereItLooked) {
  // The real binary in a folder of its own with its web module (the download goes through) and
  // without its package module: neither beside it nor in ../lib/molvaren.
  TempDir dir("no-module");
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(MOLVAREN_EXE, bin / "molvaren");
  fs::copy_file(fs::path(MOLVAREN_BINARY_DIR) / "molvaren-web.so", bin / "molvaren-web.so");
  auto r = test::runCommand("'" + (bin / "molvaren").string() + "' scenario --assets '" + MOLVAREN_BINARY_DIR +
                            "/assets'" + dataDir(dir) + " '" + kSource + "/tests/scenarios/content/lesson_packages.scn'");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("molvaren: the package module molvaren-zip.so is not installed (looked for " +
                          (bin / kZipModuleFile).string()),
            std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace mv
