// The bundle host: placing object assets, deleting only inside the data folder, and the bundle
// host page played against a real HTTP server on loopback (tests/scenarios/content/served/).
#include "content/bundle_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/app.h"
#include "platform/assets.h"
#include "platform/files.h"
#include "platform/package.h"
#include "platform/package_scenes.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/http_server.h"
#include "support/served_scenarios.h"
#include "support/temp_dir.h"
#include "support/zip.h"

namespace mv {
namespace {

namespace fs = std::filesystem;
using test::HttpServer;
using test::Reply;

// Both the app under test and the test server take their bundles from this one built folder. The
// tests only read it or copy out of it and write below their own temporary folders.
const fs::path kAssets = fs::path(MOLVAREN_BINARY_DIR) / "assets";

// Binary mode keeps zip bytes unchanged. A file that cannot be opened gives an empty string, not
// an error, so a bundle that was not built would be served as an empty body.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the real app on the host's scene with a data folder of its own. Members are destroyed in
// reverse order, so the app goes before the temporary folder it writes to; `host_` is only
// borrowed from the loaded scene.
class BundleHostApp : public ::testing::Test {
 protected:
  void SetUp() override {
    AppOptions o;
    o.dataDir = dir_.path() / "data";
    o.assetsDir = kAssets;
    app_ = std::make_unique<App>(o);
    ASSERT_EQ(app_->init(), "");
    ASSERT_EQ(app_->loadDirect("bundlehost"), "");
    app_->runFrame();
    host_ = app_->world().findComponent<Host255>();
    ASSERT_NE(host_, nullptr);
  }
  World& w() { return app_->world(); }
  // Looks for a part of a line anywhere in the log so far, so older lines count too. Where the
  // newest line matters, a test reads `lines().back()` instead.
  bool logged(const std::string& text) {
    auto& lines = w().log().lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  TempDir dir_{"bundle-host"};
  std::unique_ptr<App> app_;
  Host255* host_ = nullptr;
};

TEST_F(BundleHostApp, DeleteTakesOnlyFilesInsideTheDataFolder) {
  const fs::path outside = dir_.write("victim.txt", "keep me");
  // Three ways out of the data folder: a climb from its top, an absolute path, which replaces the
  // base when paths are joined, and a climb that starts in a subfolder. With
  // "host255/../../victim.txt" the first ".." only returns to data and the second leaves it.
  for (const std::string& name : {std::string("../victim.txt"), outside.string(), std::string("host255/../../victim.txt")}) {
    host_->Delete(name);
    EXPECT_TRUE(fs::exists(outside)) << name;
    EXPECT_EQ(w().log().lines().back(), "Cant delete") << name;
  }
  // The counterpart: a name that stays inside is deleted, so the refusals above do not come from a
  // Delete that refuses everything.
  const fs::path inside = dir_.write("data/host255/scene255", "x");
  host_->Delete("host255/scene255");
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_EQ(w().log().lines().back(), "Deleted " + (dir_.path() / "data").string() + "/host255/scene255");
}

TEST_F(BundleHostApp, KeepsNothingOutsideTheDataFolderWhateverItsFolderSays) {
  HttpServer server;
  // A real, whole bundle is on offer, which leaves the folder as the reason for keeping nothing.
  server.route("/toys.zip", Reply::bytes(std::make_shared<const std::string>(readText(kAssets / "content/bundles/toys.zip"))));
  for (const std::string& folder : {std::string("../escape"), (dir_.path() / "abs").string()}) {
    host_->SaveAddress = folder;
    host_->Loader_Assets(server.url("/toys.zip"));
    // Gives a request time to start, so the empty request list below shows that the folder is
    // refused before the server is asked.
    for (int i = 0; i < 30; ++i) app_->runFrame();
    EXPECT_TRUE(logged("keeps no files outside the data folder")) << folder;
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "escape"));
  EXPECT_FALSE(fs::exists(dir_.path() / "abs"));
}

TEST_F(BundleHostApp, PlacesEveryObjectAssetOfTheKeptPackageWithItsOwnSprites) {
  fs::create_directories(dir_.path() / "data/host255");
  // Asset255 is the name the host keeps its download under; putting the bundle there first makes
  // the load use it instead of the address.
  fs::copy_file(kAssets / "content/bundles/toys.zip", dir_.path() / "data/host255/Asset255");
  const size_t rootsBefore = w().roots().size();
  // No frame runs between this call and the checks, so the objects must be placed before it
  // returns.
  host_->Loader_Assets("http://127.0.0.1:9/never-asked");
  EXPECT_TRUE(logged("Loading"));
  for (const char* name : {"kite", "sunflower", "teddy"}) {
    GameObject* o = w().find(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_EQ(o->parent(), nullptr) << name << " is a root of the current scene";
    EXPECT_TRUE(logged(std::string("ObjectName= ") + name));
  }
  EXPECT_EQ(w().roots().size(), rootsBefore + 3);
  EXPECT_NE(w().assets().sprite("bt_kite"), nullptr) << "the asset's own sprite table is defined";
  EXPECT_NE(w().find("teddy")->getComponent<SpriteRenderer>(), nullptr);
}

TEST_F(BundleHostApp, AnObjectAssetThatWouldNotLoadKeepsTheDownloadFromBeingStored) {
  // A class this app does not know: the package opens, but the asset could not be placed.
  auto zip = makeZip({{"objects/odd.json", R"({"object": {"name": "odd", "components": [{"class": "NoSuchThing"}]}})"}});
  std::string err;
  std::shared_ptr<Package> package(Package::openBytes(zip, &err).release());
  ASSERT_TRUE(package) << err;
  // Checks the same package directly first, so the refusal below is known to come from the unknown
  // class and not from a damaged zip.
  auto scene = objectAssetScene(package, "odd", &err);
  ASSERT_TRUE(scene) << err;
  EXPECT_NE(w().scenes().check(*scene).find("NoSuchThing"), std::string::npos);

  HttpServer server;
  server.route("/odd.zip", Reply::bytes(std::make_shared<const std::string>(zip.begin(), zip.end())));
  host_->Loader_Assets(server.url("/odd.zip"));
  // The transfer takes real time, so the frame count varies; the limit turns a missing log line
  // into a failure instead of a hang.
  for (int i = 0; i < 600 && !logged("not stored"); ++i) app_->runFrame();
  EXPECT_TRUE(logged("not stored"));
  EXPECT_FALSE(fs::exists(dir_.path() / "data/host255/Asset255"));
  // `is_empty` throws when the folder does not exist, so this also needs the host to have created
  // it.
  EXPECT_TRUE(fs::is_empty(dir_.path() / "data/host255")) << "no temporary file is left";
  EXPECT_EQ(w().find("odd"), nullptr);
}

// The scenarios of the page against a server that serves the built bundles, or fails as the
// scenario needs.
class BundleHostServed : public ::testing::Test {
 protected:
  void serveBuilt(const std::string& bundle) {
    server_.route("/bundles/" + bundle + ".zip",
                  Reply::bytes(std::make_shared<const std::string>(readText(kAssets / "content/bundles" / (bundle + ".zip")))));
  }
  // Matches the whole request line, so a HEAD for the same bundle is not counted.
  int gets(const std::string& bundle) const {
    auto seen = server_.requests();
    return static_cast<int>(std::count(seen.begin(), seen.end(), "GET /bundles/" + bundle + ".zip"));
  }
  void play(const std::string& name) { test::playServed(server_, data_.path(), name); }

  HttpServer server_;
  TempDir data_{"bundle-host-data"};
};

TEST_F(BundleHostServed, DownloadsShowsAndShowsAgainOfflineUntilDeleted) {
  serveBuilt("garden");
  serveBuilt("toys");
  play("bundle_host.scn");
  EXPECT_EQ(gets("toys"), 1) << "the objects were shown from the kept file";
  EXPECT_EQ(gets("garden"), 2) << "once at first, once after Delete";
}

TEST_F(BundleHostServed, FailedDownloadsKeepNothing) {
  // One download fails by its status, the other by its content: a page of text where a zip is
  // expected.
  server_.route("/bundles/garden.zip", Reply::text("gone", 404));
  server_.route("/bundles/toys.zip", Reply::text("<html><body>Sign in to the network</body></html>"));
  play("bundle_host_failed.scn");
  EXPECT_EQ(gets("garden"), 1) << "the offline press reaches no server";
  EXPECT_EQ(gets("toys"), 1);
}

}  // namespace
}  // namespace mv
