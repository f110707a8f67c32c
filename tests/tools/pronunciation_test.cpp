// The pronunciation list, checked against espeak-ng itself and against every narration text the
// game and its lesson packages speak: each spelling must make espeak-ng say something else than
// the word as written, each listed word must be caught wherever it stands as a word, and only
// there.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/command.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

const fs::path kSource = MOLVAREN_SOURCE_DIR;
const fs::path kBuild = MOLVAREN_BINARY_DIR;
const fs::path kList = kSource / "assets/narration/pronunciation/fa.tsv";

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `first<TAB>second` lines, '#' comments and blank lines skipped, in file order.
std::vector<std::pair<std::string, std::string>> readPairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    out.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

// What espeak-ng says for a text, as its phoneme names.
std::string phonemes(const std::string& text, const TempDir& dir) {
  fs::path in = dir.write("say.txt", text);
  auto r = test::runExactly("espeak-ng -v fa -q -x -f '" + in.string() + "'");
  EXPECT_EQ(r.status, 0) << text;
  while (!r.output.empty() && std::isspace(static_cast<unsigned char>(r.output.back()))) r.output.pop_back();
  return r.output;
}

// The words of a text split at blanks, with the punctuation around them taken off.
std::vector<std::string> words(const std::string& text) {
  static const std::vector<std::string> marks = {"،", "؟", "؛", "«", "»", ".", "!", "?", ":", ",", "(", ")", "\""};
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    for (bool trimmed = true; trimmed && !w.empty();) {
      trimmed = false;
      for (const auto& m : marks) {
        if (w.size() >= m.size() && w.compare(0, m.size(), m) == 0) w.erase(0, m.size()), trimmed = true;
        if (w.size() >= m.size() && w.compare(w.size() - m.size(), m.size(), m) == 0)
          w.erase(w.size() - m.size()), trimmed = true;
      }
    }
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

// The tool's reading of a narration file: clip name -> the text espeak-ng is given.
std::map<std::string, std::string> spoken(const fs::path& tsv, const fs::path& list) {
  auto r = test::runCommand("python3 '" + (kSource / "tools/synth_narration.py").string() + "' --spoken '" +
                            tsv.string() + "' --pronunciation '" + list.string() + "'");
  EXPECT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::string> out;
  for (auto& [name, text] : readPairs(r.output)) out[name] = text;
  return out;
}

std::vector<fs::path> narrationFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(kSource / "assets/narration"))
    if (e.path().extension() == ".tsv") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// An entry of a zip file as bytes; empty when the zip or the entry is missing.
std::string zipEntry(const fs::path& zipPath, const std::string& name) {
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) return {};
  std::string out;
  zip_stat_t st;
  if (zip_stat(za, name.c_str(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
    if (zip_file_t* f = zip_fopen(za, name.c_str(), 0)) {
      out.resize(st.size);
      if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size)) out.clear();
      zip_fclose(f);
    }
  }
  zip_close(za);
  return out;
}

TEST(Pronunciation, EverySpellingMakesEspeakSaySomethingElse) {
  TempDir dir("pron");
  auto list = readPairs(readText(kList));
  ASSERT_GE(list.size(), 10u);
  for (const auto& [word, spelling] : list) {
    SCOPED_TRACE(word + " -> " + spelling);
    std::string as = phonemes(word, dir), to = phonemes(spelling, dir);
    EXPECT_FALSE(to.empty());
    EXPECT_NE(as, to) << "espeak-ng already says " << as;
  }
}

// Over every narration text (the packages speak the group of their own name): each listed word
// turns up somewhere, and wherever it stands as a word espeak-ng is given its spelling instead,
// so none is left as written; the built clips were made from exactly those texts.
TEST(Pronunciation, EveryListedWordIsCaughtInEveryNarrationText) {
  auto list = readPairs(readText(kList));
  std::map<std::string, std::string> spellingOf(list.begin(), list.end());
  std::map<std::string, int> written, respelled;
  int packaged = 0;
  for (const auto& file : narrationFiles()) {
    const std::string group = file.stem().string();
    auto said = spoken(file, kList);
    auto manifest = nlohmann::json::parse(readText(kBuild / "assets/audio/narration" / group / "manifest.json"));
    for (const auto& clip : manifest["clips"]) {
      const std::string name = clip["name"], text = clip["text"];
      SCOPED_TRACE(group + "/" + name);
      ASSERT_TRUE(said.count(name));
      EXPECT_EQ(clip.value("spoken", text), said[name]) << "the clip needs a rebuild";
      // A lesson package speaks the very clips made from these texts.
      const fs::path package = kBuild / "assets/packages" / (group + ".zip");
      if (fs::exists(package)) {
        const std::string entry = "audio/narration/" + group + "/" + name + ".wav";
        EXPECT_EQ(zipEntry(package, entry), readText(kBuild / "assets" / entry)) << package;
        ++packaged;
      }
      for (const auto& w : words(text))
        if (spellingOf.count(w)) ++written[w];
      for (const auto& w : words(said[name])) {
        EXPECT_FALSE(spellingOf.count(w)) << w << " is still spoken as written";
        for (const auto& [word, spelling] : list)
          if (w == spelling) ++respelled[word];
      }
    }
  }
  EXPECT_GE(packaged, 10) << "the lesson packages' clips";
  for (const auto& [word, spelling] : list) {
    SCOPED_TRACE(word);
    EXPECT_GT(written[word], 0) << "no narration text says it";
    EXPECT_EQ(respelled[word], written[word]);
  }
}

TEST(Pronunciation, OnlyWholeWordsAreRespelled) {
  TempDir dir("pron-words");
  fs::path list = dir.write("words.tsv", "# test list\nگرد\tگِرد\nرو\tرُ\nها\t[[hA]]\n");
  struct Case {
    const char* text;
    const char* said;
  };
  const Case cases[] = {
      {"گرد", "گِرد"},                                  // the whole text
      {"توپ گرد، قرمز.", "توپ گِرد، قرمز."},             // punctuation stays where it was
      {"«گرد»!", "«گِرد»!"},
      {"گردنبند و گردو", "گردنبند و گردو"},              // inside a longer word
      {"بچه‌ها رو ببین", "بچه‌ها رُ ببین"},               // a suffix joined by a non-joiner is the word's
      {"روی میز، رو", "روی میز، رُ"},
      {"گِرد", "گِرد"},                                 // already marked: another word
  };
  std::string tsv;
  for (size_t i = 0; i < std::size(cases); ++i) tsv += "c" + std::to_string(i) + "\t" + cases[i].text + "\n";
  auto said = spoken(dir.write("group.tsv", tsv), list);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(said["c" + std::to_string(i)], cases[i].said) << cases[i].text;
}

TEST(Pronunciation, AMalformedListStopsTheTool) {
  TempDir dir("pron-bad");
  fs::path tsv = dir.write("group.tsv", "a\tسلام\n");
  const char* lists[] = {"دو کلمه\tx\n", "گرد\n", "گرد\t\n", "گرد\tا\nگرد\tب\n"};
  for (const char* l : lists) {
    fs::path list = dir.write("words.tsv", l);
    auto r = test::runCommand("python3 '" + (kSource / "tools/synth_narration.py").string() + "' --spoken '" +
                              tsv.string() + "' --pronunciation '" + list.string() + "'");
    EXPECT_NE(r.status, 0) << l;
    EXPECT_NE(r.output.find("words.tsv:"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace mv
