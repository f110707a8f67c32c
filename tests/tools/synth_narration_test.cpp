// The narration generator, run for real with espeak-ng: it must refuse to make silent clips, redo
// only what changed, and every shipped text must have its clip in the build.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/audio_clip.h"

#include "support/temp_dir.h"

using mv::TempDir;

namespace fs = std::filesystem;

namespace {

// The generator is driven as a child process and judged by its exit status, its printed text and
// the files it leaves. Most tests work in a temporary directory of their own, while the last one
// only reads the build tree and so needs the narration built beforehand. There the narration files
// are parsed a second time in C++, and the manifest and clips are compared with that reading.
const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kBuild = MOLVAREN_BINARY_DIR;
const std::string kSynth = "python3 '" + (kSource / "tools/synth_narration.py").string() + "'";

struct Result {
  // Stays -1 when the command could not be started or did not exit normally, so a check for 0
  // fails in those cases too.
  int status = -1;
  std::string output;
};

// Error output is merged into the same stream because the tests search it for the tool's messages.
// The pipe is read to its end before pclose, which waits for the command to finish.
Result run(const std::string& cmd) {
  Result r;
  FILE* pipe = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  int raw = ::pclose(pipe);
  // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512, and
  // WEXITSTATUS turns it back into 2.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Binary mode keeps the bytes as they are, so WAV files can be compared as strings. A missing file
// reads as an empty string, which the JSON parser then rejects by throwing.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& p, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // the next command reads it.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The same reading of a narration file as the generator's: name TAB text, '#' comments.
std::vector<std::pair<std::string, std::string>> readTsv(const fs::path& p) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(readText(p));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    auto trim = [](std::string s) {
      // For a text of blanks only, the first erase gets npos and empties the string; the second
      // then starts at npos + 1, which is 0, and is harmless.
      s.erase(0, s.find_first_not_of(" "));
      s.erase(s.find_last_not_of(" ") + 1);
      return s;
    };
    lines.emplace_back(trim(line.substr(0, tab)), trim(line.substr(tab + 1)));
  }
  return lines;
}

TEST(NarrationVoice, EspeakHasThePersianVoice) {
  Result r = run("espeak-ng --voices=fa");
  ASSERT_EQ(r.status, 0) << r.output;
  bool found = false;
  std::istringstream rows(r.output);
  std::string row;
  while (std::getline(rows, row)) {
    std::istringstream cols(row);
    std::string priority, language;
    // The language is the second column, so the first is read only to get past it. The heading row
    // passes through the same loop and simply doesn't match.
    cols >> priority >> language;
    found = found || language == "fa";
  }
  EXPECT_TRUE(found) << "espeak-ng-data must provide the 'fa' voice:\n" << r.output;
}

TEST(NarrationSynth, UnknownVoiceFailsLoudlyAndWritesNothing) {
  TempDir dir;
  writeText(dir.path() / "g.tsv", "hello\tسلام\n");
  const fs::path out = dir.path() / "out";
  Result r = run(kSynth + " '" + (dir.path() / "g.tsv").string() + "' '" + out.string() +
                 "' --voice zz-none");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("no voice 'zz-none'"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out / "hello.wav"));
  EXPECT_FALSE(fs::exists(out / "manifest.json"));
}

TEST(NarrationSynth, MalformedLinesAreRejectedWithTheirLine) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"no tab", "# c\nok\tخوب\nbroken line\n", "g.tsv:3:"},
      {"two tabs", "a\tیک\tدو\n", "g.tsv:1:"},
      {"duplicate", "a\tیک\n\na\tدو\n", "g.tsv:3: clip 'a' already defined on line 1"},
      {"bad name", "bad/name\tیک\n", "g.tsv:1: clip name 'bad/name'"},
      {"no text", "a\t  \n", "g.tsv:1: clip 'a' has no text"},
  };
  TempDir dir;
  const fs::path tsv = dir.path() / "g.tsv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(tsv, c.text);
    Result listed = run(kSynth + " --list '" + tsv.string() + "'");
    EXPECT_NE(listed.status, 0);
    EXPECT_NE(listed.output.find(c.expected), std::string::npos) << listed.output;
    // Building must refuse the same text as listing does. The output folder is shared by all
    // cases, so a manifest written by one would also fail those after it.
    Result built = run(kSynth + " '" + tsv.string() + "' '" + (dir.path() / "out").string() + "'");
    EXPECT_NE(built.status, 0);
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "manifest.json"));
  }
}

TEST(NarrationSynth, RedoesOnlyChangedLinesAndDropsRemovedOnes) {
  TempDir dir;
  const fs::path tsv = dir.path() / "lesson.tsv";
  const fs::path out = dir.path() / "out";
  const std::string build = kSynth + " '" + tsv.string() + "' '" + out.string() + "'";

  // Byte order mark, comment, CRLF endings and a blank line must all be read past, leaving two
  // clips. The later texts have plain endings, and "hello" must still count as unchanged there.
  writeText(tsv, "\xEF\xBB\xBF# greeting first\r\nhello\tسلام بچه‌ها\r\n\r\nred\tاین رنگ قرمز است\r\n");
  Result r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("2 synthesised, 0 kept"), std::string::npos) << r.output;
  ASSERT_TRUE(fs::exists(out / "hello.wav"));
  ASSERT_TRUE(fs::exists(out / "red.wav"));
  const std::string helloBytes = readText(out / "hello.wav");
  const std::string redBytes = readText(out / "red.wav");
  const auto helloTime = fs::last_write_time(out / "hello.wav");

  r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("0 synthesised, 2 kept"), std::string::npos) << r.output;
  // The time shows that the file was not written again; equal bytes alone would not, since a new
  // synthesis could produce the same ones.
  EXPECT_EQ(fs::last_write_time(out / "hello.wav"), helloTime);

  // A different text gives a different clip; the untouched line keeps its file as it was.
  writeText(tsv, "hello\tسلام بچه‌ها\nred\tاین رنگ آبی است و آن رنگ زرد\n");
  r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 synthesised, 1 kept"), std::string::npos) << r.output;
  EXPECT_EQ(fs::last_write_time(out / "hello.wav"), helloTime);
  EXPECT_EQ(readText(out / "hello.wav"), helloBytes);
  EXPECT_NE(readText(out / "red.wav"), redBytes);

  std::string error;
  auto longer = mv::decodeClipFile(out / "red.wav", &error);
  ASSERT_TRUE(longer) << error;
  auto manifest = nlohmann::json::parse(readText(out / "manifest.json"));
  ASSERT_EQ(manifest["clips"].size(), 2u);
  EXPECT_EQ(manifest["clips"][1]["name"], "red");
  EXPECT_EQ(manifest["clips"][1]["text"], "این رنگ آبی است و آن رنگ زرد");
  // The manifest's frame count must agree with the decoded file, so it can't be left over from the
  // earlier, different text.
  EXPECT_EQ(manifest["clips"][1]["frames"].get<int64_t>(), longer->frames);

  writeText(tsv, "hello\tسلام بچه‌ها\n");
  r = run(build);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("1 removed"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out / "red.wav"));
  EXPECT_TRUE(fs::exists(out / "hello.wav"));
  // After four runs over the same folder, no temporary file may remain.
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(NarrationSynth, EveryShippedTextHasItsClipInTheBuild) {
  const fs::path texts = kSource / "assets/narration";
  size_t count = 0;
  for (const auto& file : fs::directory_iterator(texts)) {
    if (file.path().extension() != ".tsv") continue;
    const std::string group = file.path().stem().string();
    const fs::path dir = kBuild / "assets/audio/narration" / group;
    auto manifest = nlohmann::json::parse(readText(dir / "manifest.json"));
    auto lines = readTsv(file.path());
    // Clips and lines are compared by index below, so the counts must agree first; the manifest
    // has to keep the order of the narration file.
    ASSERT_EQ(manifest["clips"].size(), lines.size()) << group << " needs a rebuild";
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(group + "/" + lines[i].first);
      EXPECT_EQ(manifest["clips"][i]["name"], lines[i].first);
      EXPECT_EQ(manifest["clips"][i]["text"], lines[i].second);
      std::string error;
      auto clip = mv::decodeClipFile(dir / (lines[i].first + ".wav"), &error);
      ASSERT_TRUE(clip) << error;
      EXPECT_GE(clip->duration, 0.15);
      ++count;
    }
  }
  // Without this floor the test would pass with no narration file found at all.
  EXPECT_GE(count, 3u) << "the common praise lines at least";
}

}  // namespace
