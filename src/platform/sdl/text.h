// Text for the window: Persian right-to-left fields split into runs of one direction by FriBidi
// and shaped by HarfBuzz (inside SDL2_ttf), plain fields drawn as their characters are stored.
// Needs no display: it renders into memory, and the renderer uploads the result.
#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/image.h"

typedef struct _TTF_Font TTF_Font;

namespace mv {

struct TextStyle {
  int pixelSize = 32;
  // Right-to-left fields hold ordinary Persian in logical order: the paragraph runs right to
  // left, words are joined, digits and Latin words inside read left to right. Plain fields hold
  // text in display order and are drawn left to right as stored.
  bool rightToLeft = false;
  std::string alignment = "center";  // "left", "center" or "right"
  int maxWidth = 0;                  // wrap at word boundaries to this width in pixels; 0: never
};

// A piece of one line in one font and one direction, placed from the left of the line.
struct TextRun {
  std::string text;  // UTF-8, logical order
  bool rtl = false;
  int font = 0;      // index into TextEngine::fontPaths()
  int x = 0;
  int width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;  // in visual order, left to right
  int width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  int width = 0;       // the widest line
  int lineHeight = 0;  // distance between baselines
};

// White text with alpha, ready to be tinted. The line boxes lie in [boxTop, boxTop + boxHeight)
// of the picture; the rest is room for marks above and below the letters.
struct TextImage {
  RgbaImage image;
  int boxTop = 0;
  int boxHeight = 0;
  int contentWidth = 0;  // the widest line, without the side padding
};

class TextEngine {
 public:
  // Fonts by preference: the Persian face first, then the Latin fallbacks. Empty: the
  // installed Noto Sans Arabic with Noto Sans and DejaVu Sans after it.
  explicit TextEngine(std::vector<std::filesystem::path> fonts = {});
  ~TextEngine();
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // False when no font could be opened; error() says why.
  bool ready() const { return !faces_.empty(); }
  const std::string& error() const { return error_; }
  const std::vector<std::filesystem::path>& fontPaths() const { return faces_; }

  TextLayout layout(const std::string& utf8, const TextStyle& style);
  TextImage render(const std::string& utf8, const TextStyle& style);
  // Width and height the text needs at this style (the line boxes, no padding).
  std::pair<int, int> measure(const std::string& utf8, const TextStyle& style);

  static std::vector<std::filesystem::path> defaultFonts();
  // Faces open at some size now; the least recently used are closed beyond a few dozen.
  size_t openFonts() const { return fonts_.size(); }
  static constexpr size_t kMaxOpenFonts = 16;

 private:
  struct Paragraph;
  TTF_Font* font(int face, int px);
  int pickFace(char32_t c, int previous, int px);
  int runWidth(const TextRun& r, int px);
  void shapeFor(TTF_Font* f, bool rtl);
  TextLine buildLine(const std::u32string& text, const std::vector<int>& levels, size_t from,
                     size_t to, int px);
  std::vector<TextLine> layoutParagraph(const std::u32string& para, const TextStyle& style);

  std::vector<std::filesystem::path> faces_;
  struct OpenFont {
    TTF_Font* font = nullptr;
    uint64_t lastUse = 0;
  };
  std::map<std::pair<int, int>, OpenFont> fonts_;  // (face, pixel size)
  uint64_t uses_ = 0;
  std::string error_;
  bool ttfStarted_ = false;
};

// UTF-8 to code points and back; bad bytes become U+FFFD.
std::u32string decodeUtf8(const std::string& s);
std::string encodeUtf8(const std::u32string& s);

}  // namespace mv
