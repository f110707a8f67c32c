// Persian text as the window draws it: joined letters, right-to-left order with digits in place,
// plain fields as stored, line breaks.
#include "platform/sdl/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/assets.h"

namespace mv {
namespace {

struct Blob {
  int minX, maxX, area;
};

// Connected pieces of ink (8-neighbourhood), left to right; specks smaller than `minArea` (dots,
// anti-aliasing crumbs) are left out.
std::vector<Blob> inkBlobs(const RgbaImage& img, int minArea) {
  std::vector<int> seen(static_cast<size_t>(img.w) * img.h, 0);
  std::vector<Blob> out;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      if (seen[y * img.w + x] || img.alpha(x, y) < 128) continue;
      Blob b{x, x, 0};
      stack.push_back({x, y});
      seen[y * img.w + x] = 1;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        b.area++;
        b.minX = std::min(b.minX, cx), b.maxX = std::max(b.maxX, cx);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= img.w || ny >= img.h) continue;
            if (seen[ny * img.w + nx] || img.alpha(nx, ny) < 128) continue;
            seen[ny * img.w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
      if (b.area >= minArea) out.push_back(b);
    }
  std::sort(out.begin(), out.end(), [](const Blob& a, const Blob& b) { return a.minX < b.minX; });
  return out;
}

// The letters of a word drawn one by one, side by side, with nothing joining them.
RgbaImage lettersApart(TextEngine& text, const std::u32string& word, int px) {
  std::vector<TextImage> parts;
  int w = 0, h = 0;
  for (auto it = word.rbegin(); it != word.rend(); ++it) {  // right-to-left: the last letter leftmost
    TextStyle st;
    st.pixelSize = px;
    parts.push_back(text.render(encodeUtf8(std::u32string(1, *it)), st));
    w += parts.back().image.w;
    h = std::max(h, parts.back().image.h);
  }
  RgbaImage out(w, h);
  int x0 = 0;
  for (auto& p : parts) {
    for (int y = 0; y < p.image.h; ++y)
      for (int x = 0; x < p.image.w; ++x) out.at(x0 + x, y)[3] = p.image.alpha(x, y);
    x0 += p.image.w;
  }
  return out;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!text.ready()) GTEST_FAIL() << text.error();
  }
  TextEngine text;
};

TEST_F(TextTest, ATextTooLongForOnePictureIsDrawnSmallerWithinTheBound) {
  std::string line, words;
  for (int i = 0; i < 10000; ++i) line += "ب";
  for (int i = 0; i < 2000; ++i) words += "بابا ";
  struct Case {
    const std::string& text;
    int pixelSize, maxWidth;
    bool legible;  // a wrapped text keeps letters large enough to see
  };
  for (const Case& c : {Case{line, 200, 0, false}, Case{line, 1400, 0, false}, Case{words, 120, 3000, true}}) {
    SCOPED_TRACE(std::to_string(c.pixelSize) + " px, " + std::to_string(c.maxWidth) + " wide");
    TextStyle st;
    st.pixelSize = c.pixelSize;
    st.maxWidth = c.maxWidth;
    st.rightToLeft = true;
    TextImage ti = text.render(c.text, st);
    EXPECT_LE(ti.image.w, kLargestPictureSide);
    EXPECT_LE(ti.image.h, kLargestPictureSide);
    EXPECT_GT(std::max(ti.image.w, ti.image.h), kLargestPictureSide / 2) << "as large as the bound allows";
    if (c.legible) EXPECT_GT(inkBlobs(ti.image, 4).size(), 1000u) << "every word is still drawn";
  }
}

TEST_F(TextTest, PersianWordIsJoinedAndReadsRightToLeft) {
  // "سلام": seen, lam and alef join into one stroke; alef never joins to the next letter, so
  // meem stands apart, on the left.
  const std::string word = "\u0633\u0644\u0627\u0645";
  TextStyle st;
  st.pixelSize = 64;
  st.rightToLeft = true;
  auto shaped = inkBlobs(text.render(word, st).image, 40);
  auto apart = inkBlobs(lettersApart(text, decodeUtf8(word), 64), 40);
  ASSERT_EQ(shaped.size(), 2u) << "joined: one stroke for seen-lam-alef, one for meem";
  EXPECT_EQ(apart.size(), 4u) << "the reference: four letters drawn apart";
  int leftWidth = shaped[0].maxX - shaped[0].minX, rightWidth = shaped[1].maxX - shaped[1].minX;
  EXPECT_GT(rightWidth, leftWidth * 2) << "the long stroke (the first letters) is on the right";
}

TEST_F(TextTest, DigitsKeepTheirPlaceInsidePersian) {
  // The download box's sentence: the number reads left to right where it stands.
  const std::string sentence =
      " \u062d\u062c\u0645 \u0645\u0648\u0631\u062f \u0646\u06cc\u0627\u0632 \u062a\u0646\u0647\u0627  5 "
      "\u0645\u06af\u0627\u0628\u0627\u06cc\u062a \u0627\u0633\u062a ";
  TextStyle st;
  st.pixelSize = 40;
  st.rightToLeft = true;
  TextLayout l = text.layout(sentence, st);
  ASSERT_EQ(l.lines.size(), 1u);
  const auto& runs = l.lines[0].runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NE(runs[0].text.find("\u0645\u06af\u0627\u0628\u0627\u06cc\u062a"), std::string::npos)
      << "megabytes, after the number, is left of it";
  EXPECT_EQ(runs[1].text, "5");
  EXPECT_FALSE(runs[1].rtl);
  EXPECT_NE(runs[2].text.find("\u062a\u0646\u0647\u0627"), std::string::npos) << "'only', before it, is right of it";
  EXPECT_TRUE(runs[0].rtl);
  EXPECT_TRUE(runs[2].rtl);
  EXPECT_LT(runs[0].x, runs[1].x);
  EXPECT_LT(runs[1].x, runs[2].x);

  // Several digits and a Latin word stay in reading order too.
  TextLayout mixed = text.layout("\u0633\u0627\u0644 1405 \u0648 Molvaren", st);
  std::vector<std::string> ltr;
  for (auto& r : mixed.lines[0].runs)
    if (!r.rtl) ltr.push_back(r.text);
  ASSERT_EQ(ltr.size(), 2u);
  EXPECT_EQ(ltr[0], "Molvaren") << "the later word is further left";
  EXPECT_EQ(ltr[1], "1405");
}

TEST_F(TextTest, PlainFieldsDrawTheirCharactersAsStored) {
  // A plain field holds "سلام" pre-shaped and reversed: final meem, final lam-alef, initial seen.
  const std::string stored = "\uFEE1\uFEFC\uFEB3";
  TextStyle plain;
  plain.pixelSize = 64;
  TextLayout l = text.layout(stored, plain);
  ASSERT_EQ(l.lines.size(), 1u);
  ASSERT_EQ(l.lines[0].runs.size(), 1u);
  EXPECT_EQ(l.lines[0].runs[0].text, stored);
  EXPECT_FALSE(l.lines[0].runs[0].rtl);
  auto blobs = inkBlobs(text.render(stored, plain).image, 40);
  ASSERT_EQ(blobs.size(), 2u) << "the stored forms meet and join as drawn";
  EXPECT_GT(blobs[1].maxX - blobs[1].minX, 2 * (blobs[0].maxX - blobs[0].minX))
      << "drawn left to right: meem left, the long stroke right";
}

TEST_F(TextTest, LinesBreakAtNewlinesAndAtTheWidth) {
  TextStyle st;
  st.pixelSize = 32;
  st.rightToLeft = true;
  EXPECT_EQ(text.layout("\u0627\u0644\u0641\n\u0628\n\n\u067e", st).lines.size(), 4u);

  const std::string words =
      "\u06cc\u06a9 \u062f\u0648 \u0633\u0647 \u0686\u0647\u0627\u0631 \u067e\u0646\u062c \u0634\u0634 "
      "\u0647\u0641\u062a \u0647\u0634\u062a \u0646\u0647 \u062f\u0647";
  int oneLine = text.layout(words, st).width;
  st.maxWidth = oneLine / 3;
  TextLayout wrapped = text.layout(words, st);
  ASSERT_GE(wrapped.lines.size(), 3u);
  for (auto& line : wrapped.lines) EXPECT_LE(line.width, st.maxWidth);
  // The first word of the sentence opens the first line: at its right end.
  const auto& first = wrapped.lines[0];
  EXPECT_EQ(first.runs.back().text.rfind("\u06cc\u06a9", std::string::npos) != std::string::npos, true);
  EXPECT_EQ(first.runs.size(), 1u);
  EXPECT_EQ(first.runs[0].text.substr(0, 4), "\u06cc\u06a9") << "logical order: the first word first";

  auto [w, h] = text.measure(words, st);
  EXPECT_EQ(h, static_cast<int>(wrapped.lines.size()) * wrapped.lineHeight);
  EXPECT_LE(w, st.maxWidth);
}

TEST_F(TextTest, UndrawableCharactersLeaveABlank) {
  TextStyle st;
  st.pixelSize = 32;
  st.rightToLeft = true;
  // A private-use character no installed font has: the rest still draws, with a gap.
  TextImage img = text.render("\u0628\uE123\u0628", st);
  EXPECT_GT(img.contentWidth, 0);
  EXPECT_EQ(inkBlobs(img.image, 30).size(), 2u);
}

}  // namespace
}  // namespace mv
