// Where the game finds its assets: beside the binary in a build folder, under the prefix it is
// installed in, or in the working folder, and whatever --assets names over all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/command.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

struct LookupCase {
  const char* label;
  std::vector<const char*> folders;  // made under the test's folder
  std::vector<const char*> files;    // made as plain files, which are no assets folder
  const char* exe;                   // the binary's path; empty: not known
  const char* expected;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }

class AssetsLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetsLookup, TakesTheFirstFolderInTheOrderBuildPrefixWorkingFolder) {
  const LookupCase& c = GetParam();
  TempDir dir("assets-lookup");
  for (auto* f : c.folders) fs::create_directories(dir.path() / f);
  for (auto* f : c.files) dir.write(f, "not a folder");
  fs::path exe = *c.exe ? dir.path() / c.exe : fs::path();
  EXPECT_EQ(App::assetsDirFor(exe, dir.path() / "cwd"), dir.path() / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AssetsLookup,
    ::testing::Values(
        LookupCase{"BuildFolder", {"build/assets", "cwd/assets"}, {}, "build/molvaren", "build/assets"},
        LookupCase{"InstalledPrefix", {"usr/bin", "usr/share/molvaren", "cwd/assets"}, {}, "usr/bin/molvaren",
                   "usr/share/molvaren"},
        LookupCase{"BuildFolderBeforePrefix", {"usr/bin/assets", "usr/share/molvaren"}, {}, "usr/bin/molvaren",
                   "usr/bin/assets"},
        LookupCase{"FileBesideIsNoFolder", {"usr/bin", "usr/share/molvaren"}, {"usr/bin/assets"},
                   "usr/bin/molvaren", "usr/share/molvaren"},
        LookupCase{"PrefixOfAnotherNameIsNotAsked", {"opt/bin", "opt/share/other", "cwd/assets"}, {},
                   "opt/bin/molvaren", "cwd/assets"},
        LookupCase{"WorkingFolderLast", {"build", "cwd/assets"}, {}, "build/molvaren", "cwd/assets"},
        LookupCase{"UnknownBinary", {"cwd/assets"}, {}, "", "cwd/assets"},
        LookupCase{"NothingThere", {"build"}, {}, "build/molvaren", "cwd/assets"}),
    [](const auto& info) { return std::string(info.param.label); });

// The real binary, copied into a prefix of its own with a minimal assets folder, run from a folder
// that has none.
class InstalledBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    fs::create_directories(prefix() / "bin");
    fs::copy_file(MOLVAREN_EXE, prefix() / "bin/molvaren");
    dir_.write("prefix/share/molvaren/scenes/start.json", R"({"objects": [{"name": "here"}]})");
    fs::create_directories(dir_.path() / "elsewhere");
  }

  fs::path prefix() const { return dir_.path() / "prefix"; }

  // Runs a headless moment of the game.
  test::CommandResult run(const fs::path& exe, const std::string& extra = "") const {
    return test::runCommand("cd '" + (dir_.path() / "elsewhere").string() + "' && '" + exe.string() +
                            "' --headless --for 0.1 --data-dir '" + (dir_.path() / "data").string() + "' " + extra);
  }

  TempDir dir_{"installed"};
};

// The start scene of the minimal assets folder was found and played.
void expectStarted(const test::CommandResult& r) {
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("scene: start"), std::string::npos) << r.output;
}

void expectNoStartScene(const test::CommandResult& r) {
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("scene not found: start"), std::string::npos) << r.output;
}

TEST_F(InstalledBinary, FindsShareMolvarenFromItsOwnPlaceThroughLinksAndAfterAMove) {
  expectStarted(run(prefix() / "bin/molvaren"));

  // A launcher's link to the binary: the prefix is the one the binary really sits in.
  fs::create_directories(dir_.path() / "launchers");
  fs::create_symlink(prefix() / "bin/molvaren", dir_.path() / "launchers/molvaren");
  expectStarted(run(dir_.path() / "launchers/molvaren"));

  // The whole prefix moved somewhere else.
  fs::rename(prefix(), dir_.path() / "moved");
  expectStarted(run(dir_.path() / "moved/bin/molvaren"));
}

TEST_F(InstalledBinary, AssetsOptionWinsOverTheInstalledFolder) {
  // An assets folder without a start scene: the game must fail to start from it rather than
  // fall back to the installed one.
  fs::create_directories(dir_.path() / "other/scenes");
  expectNoStartScene(run(prefix() / "bin/molvaren", "--assets '" + (dir_.path() / "other").string() + "'"));
}

TEST_F(InstalledBinary, WithoutAnyAssetsFolderItSaysTheStartSceneIsMissing) {
  fs::remove_all(prefix() / "share");
  expectNoStartScene(run(prefix() / "bin/molvaren"));
}

}  // namespace
}  // namespace mv
