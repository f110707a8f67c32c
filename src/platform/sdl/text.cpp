/*
 * Lays out text that may mix right-to-left and left-to-right scripts, and draws it with SDL_ttf as
 * a white picture whose alpha is the ink. render and measure both go through layout, which splits
 * at newlines; layoutParagraph finds the bidi levels and breaks lines, and buildLine chooses a
 * face for each character and puts the runs in visual order. These steps share the cache of open
 * fonts behind font(), which may close one font to open another, so a font is asked for again by
 * face and size wherever it is needed. The order of the faces matters: the first one is meant for
 * Arabic script.
 */
#include "platform/sdl/text.h"

#include <SDL2/SDL_ttf.h>
#include <fribidi.h>

#include <algorithm>
#include <cmath>

#include "platform/assets.h"

namespace mv {

namespace {

bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Characters that take the font of the text around them.
bool isNeutral(char32_t c) {
  // Below 0x80 everything but letters is neutral, digits included, so a number between Persian
  // words stays in their face if that has the digits.
  return c < 0x80 ? !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                  : (c == 0x200C || c == 0x200D || c == 0x00A0 || (c >= 0x2000 && c <= 0x206F) ||
                     c == 0x00AB || c == 0x00BB);
}

// Line metrics as shares of the pixel size. The Persian face's own line gap is very tall (room
// for stacked marks); these keep lines compact while leaving room for ascenders and the long
// tails of letters such as ی and ن.
constexpr float kLineHeight = 1.55f;
// From the top of a line down to its baseline. At 100 pixels a line is 155 tall and its baseline
// 102 down, which leaves 53 for tails.
constexpr float kBaseline = 1.02f;
// The pads go once around the whole picture, not around each line; they hold ink that reaches out
// of the line boxes.
constexpr float kPadTop = 0.35f;
constexpr float kPadBottom = 0.3f;
constexpr float kPadSide = 0.12f;

}  // namespace

std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The length comes from the top bits of the first byte; 0 marks a byte that cannot start a
    // character.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool bad = false;
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (bad) {
      out.push_back(0xFFFD);
      // Moves on by one byte, not by the announced length, so a good character after a broken one
      // survives: C3 41 gives U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// The way back from code points, which the layout works on, to the UTF-8 that SDL_ttf takes.
// U+06CC becomes DB 8C. Values are not checked.
std::string encodeUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::vector<std::filesystem::path> TextEngine::defaultFonts() {
  const std::filesystem::path noto = "/usr/share/fonts/truetype/noto", dejavu = "/usr/share/fonts/truetype/dejavu";
  // Bold faces: children read them more easily on bright backgrounds.
  std::vector<std::filesystem::path> wanted = {
      noto / "NotoSansArabic-Bold.ttf", noto / "NotoSansArabic-Regular.ttf", noto / "NotoSans-Bold.ttf",
      noto / "NotoSans-Regular.ttf", dejavu / "DejaVuSans-Bold.ttf", dejavu / "DejaVuSans.ttf"};
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  bool arabic = false, latin = false, dv = false;
  for (auto& p : wanted) {
    // The error code form does not throw: a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(p, ec)) continue;
    auto name = p.filename().string();
    // One face of each family is enough: the first one found.
    bool isArabic = name.rfind("NotoSansArabic", 0) == 0, isDejavu = name.rfind("DejaVu", 0) == 0;
    // A reference to the flag of this face's family, so setting it below skips the family's later
    // faces. The Arabic face, when installed, comes out first, as pickFace expects.
    bool& have = isArabic ? arabic : isDejavu ? dv : latin;
    if (have) continue;
    have = true;
    found.push_back(p);
  }
  return found;
}

TextEngine::TextEngine(std::vector<std::filesystem::path> fonts) {
  if (TTF_Init() != 0) {
    error_ = std::string("cannot start SDL_ttf: ") + TTF_GetError();
    return;
  }
  ttfStarted_ = true;
  if (fonts.empty()) fonts = defaultFonts();
  for (auto& p : fonts) {
    // Opening the font proves that it can be used. A file that fails is noted in error_ and left
    // out, and the remaining ones are still tried.
    TTF_Font* f = TTF_OpenFont(p.c_str(), 32);
    if (!f) {
      error_ += (error_.empty() ? "" : "; ") + std::string("cannot open font ") + p.string() + ": " + TTF_GetError();
      continue;
    }
    // Must come before the push_back: the size of faces_ is still the index this face is about to
    // get.
    fonts_[{static_cast<int>(faces_.size()), 32}] = {f, ++uses_};
    faces_.push_back(p);
  }
  if (faces_.empty() && error_.empty()) error_ = "no font found (install fonts-noto-core and fonts-dejavu-core)";
}

TextEngine::~TextEngine() {
  // Fonts have to be closed before TTF_Quit. An entry may be null, because font() also stores
  // failed openings.
  for (auto& [k, f] : fonts_)
    if (f.font) TTF_CloseFont(f.font);
  if (ttfStarted_) TTF_Quit();
}

// The pointer belongs to the cache and holds only until a later call closes that font. uses_
// serves as a clock: the entry with the smallest lastUse is the one used longest ago.
TTF_Font* TextEngine::font(int face, int px) {
  px = std::clamp(px, 1, 1024);
  auto key = std::make_pair(face, px);
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    it->second.lastUse = ++uses_;
    return it->second.font;
  }
  // Every size is a face of its own with its own glyph cache; texts settle on a few sizes, so
  // the ones not used for a while go. No caller keeps a font across calls of this function.
  while (fonts_.size() >= kMaxOpenFonts) {
    auto oldest = fonts_.begin();
    for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest->second.font) TTF_CloseFont(oldest->second.font);
    fonts_.erase(oldest);
  }
  TTF_Font* f = TTF_OpenFont(faces_[face].c_str(), px);
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  // A failed opening is stored too, so the file is not tried again on each call while the entry
  // stays.
  fonts_[key] = {f, ++uses_};
  return f;
}

// Returns an index into faces_, or -1 when no face has the character. `previous` is the face of
// the character before, or negative when there is none.
int TextEngine::pickFace(char32_t c, int previous, int px) {
  auto provides = [&](int face) {
    TTF_Font* f = font(face, px);
    return f && TTF_GlyphIsProvided32(f, c);
  };
  const int n = static_cast<int>(faces_.size());
  if (isNeutral(c) && previous >= 0 && provides(previous)) return previous;
  // The two joiners go the Arabic way as well when they could not stay with the previous face.
  if (isArabicScript(c) || c == 0x200C || c == 0x200D) {
    for (int i = 0; i < n; ++i)
      if (provides(i)) return i;
    return -1;
  }
  // Latin and everything else: the fallbacks first, the Persian face last.
  for (int i = 1; i < n; ++i)
    if (provides(i)) return i;
  return n > 0 && provides(0) ? 0 : -1;
}

// The settings stay on the font, which runs of both directions share through the cache, so they
// are set before each measuring and each drawing.
void TextEngine::shapeFor(TTF_Font* f, bool rtl) {
  TTF_SetFontDirection(f, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(f, rtl ? "Arab" : "Zyyy");
}

// Shapes the run just as render does, so that the measured width matches the drawn one. A font or
// text that fails counts as 0 wide.
int TextEngine::runWidth(const TextRun& r, int px) {
  TTF_Font* f = font(r.font, px);
  if (!f) return 0;
  shapeFor(f, r.rtl);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, r.text.c_str(), &w, &h) != 0) return 0;
  return w;
}

TextLine TextEngine::buildLine(const std::u32string& text, const std::vector<int>& levels, size_t from,
                               size_t to, int px) {
  struct Item {
    std::u32string chars;
    int level;
    int face;
  };
  std::vector<Item> items;
  // Spaces and marks at the start of a line take the font of the first letter after them.
  int previousFace = -1;
  for (size_t i = from; i < to && previousFace < 0; ++i)
    if (!isNeutral(text[i])) previousFace = pickFace(text[i], -1, px);
  for (size_t i = from; i < to; ++i) {
    char32_t c = text[i];
    int face = pickFace(c, previousFace, px);
    if (face < 0) {
      // Nothing can draw it (an emoji, say): a blank of the same place.
      c = U' ';
      face = previousFace >= 0 ? previousFace : pickFace(c, -1, px);
      if (face < 0) continue;
    }
    previousFace = face;
    // A run has one direction and one face, so a change of either starts a new item.
    if (items.empty() || items.back().level != levels[i] || items.back().face != face)
      items.push_back({{}, levels[i], face});
    items.back().chars.push_back(c);
  }
  // Visual order (rule L2): from the highest level down to the lowest odd one, reverse every
  // stretch of items at that level or above.
  int maxLevel = 0, minOdd = 1000;
  for (auto& it : items) {
    maxLevel = std::max(maxLevel, it.level);
    if (it.level % 2 == 1) minOdd = std::min(minOdd, it.level);
  }
  for (int lvl = maxLevel; lvl >= minOdd && lvl > 0; --lvl) {
    for (size_t i = 0; i < items.size();) {
      if (items[i].level < lvl) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < items.size() && items[j].level >= lvl) ++j;
      // Only whole items move; the characters inside keep their logical order, and the run's
      // direction lays them out. Items A, B, C at levels 1, 2, 1 become C, B, A: level 2 turns B
      // alone, level 1 turns all three.
      std::reverse(items.begin() + static_cast<long>(i), items.begin() + static_cast<long>(j));
      i = j;
    }
  }
  TextLine line;
  for (auto& it : items) {
    TextRun r;
    r.text = encodeUtf8(it.chars);
    r.rtl = it.level % 2 == 1;
    r.font = it.face;
    // Offset from the line's left edge, taken before this run's width is added.
    r.x = line.width;
    r.width = runWidth(r, px);
    line.width += r.width;
    line.runs.push_back(std::move(r));
  }
  return line;
}

std::vector<TextLine> TextEngine::layoutParagraph(const std::u32string& para, const TextStyle& style) {
  const size_t n = para.size();
  // Without rightToLeft the levels stay 0, so the runs all go left to right in logical order.
  std::vector<int> levels(n, 0);
  if (style.rightToLeft && n > 0) {
    std::vector<FriBidiChar> chars(para.begin(), para.end());
    std::vector<FriBidiCharType> types(n);
    std::vector<FriBidiBracketType> brackets(n);
    std::vector<FriBidiLevel> lv(n);
    fribidi_get_bidi_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data());
    // Needs the types from the call before it; the levels are then worked out from both.
    fribidi_get_bracket_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(n), &base,
                                            lv.data()) != 0) {
      for (size_t i = 0; i < n; ++i) levels[i] = lv[i];
    } else {
      // FriBidi reports failure with 0; the whole paragraph is then taken as right-to-left.
      std::fill(levels.begin(), levels.end(), 1);
    }
  }
  std::vector<TextLine> lines;
  // An empty paragraph still gives one line, so that a blank line keeps its height.
  if (style.maxWidth <= 0 || n == 0) {
    lines.push_back(buildLine(para, levels, 0, n, style.pixelSize));
    return lines;
  }
  // Greedy filling at spaces, in logical order; each line is then ordered on its own.
  size_t start = 0;
  while (start <= n) {
    size_t goodEnd = std::u32string::npos;
    size_t pos = start;
    while (true) {
      size_t end = para.find(U' ', pos);
      if (end == std::u32string::npos) end = n;
      if (end > start) {
        // Measures the whole stretch from the line's start instead of adding up words, since faces
        // and shaping depend on neighbours.
        int w = buildLine(para, levels, start, end, style.pixelSize).width;
        // With maxWidth 100 and stretches of 60, 95 and 140, the line ends after the second word.
        // A first word that is too wide is taken anyway, so each round moves forward.
        if (w > style.maxWidth && goodEnd != std::u32string::npos) break;
        goodEnd = end;
      }
      if (end >= n) break;
      pos = end + 1;
    }
    if (goodEnd == std::u32string::npos) goodEnd = n;  // only spaces left
    lines.push_back(buildLine(para, levels, start, goodEnd, style.pixelSize));
    // The space at the break and those after it are dropped, so a wrapped line does not begin with
    // a gap.
    start = goodEnd + 1;
    while (start < n && para[start] == U' ') ++start;
    if (goodEnd >= n) break;
  }
  return lines;
}

TextLayout TextEngine::layout(const std::string& utf8, const TextStyle& style) {
  TextLayout out;
  out.lineHeight = static_cast<int>(std::lround(style.pixelSize * kLineHeight));
  // Without usable fonts the layout has a line height but no lines.
  if (!ready()) return out;
  std::u32string all = decodeUtf8(utf8);
  size_t start = 0;
  while (true) {
    size_t nl = all.find(U'\n', start);
    std::u32string para = all.substr(start, nl == std::u32string::npos ? std::u32string::npos : nl - start);
    // Text with CR LF line ends would otherwise carry the CR into the line.
    if (!para.empty() && para.back() == U'\r') para.pop_back();
    for (auto& line : layoutParagraph(para, style)) {
      out.width = std::max(out.width, line.width);
      out.lines.push_back(std::move(line));
    }
    if (nl == std::u32string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The size of the line boxes alone, without the pads that render adds around them.
std::pair<int, int> TextEngine::measure(const std::string& utf8, const TextStyle& style) {
  TextLayout l = layout(utf8, style);
  return {l.width, static_cast<int>(l.lines.size()) * l.lineHeight};
}

TextImage TextEngine::render(const std::string& utf8, const TextStyle& asked) {
  TextImage out;
  TextStyle style = asked;
  TextLayout l = layout(utf8, style);
  // A text too long for one picture (a glyph sprite's one line, a text set by code) is drawn
  // smaller, so that its picture stays within kLargestPictureSide on both sides.
  const double side = std::max(l.width * 1.1 + style.pixelSize, static_cast<double>(l.lines.size()) * l.lineHeight * 1.5);
  if (side > kLargestPictureSide) {
    const double f = kLargestPictureSide / side;
    style.pixelSize = std::max(1, static_cast<int>(style.pixelSize * f));
    // The wrapping width shrinks with the letters, so the lines break at about the same places.
    if (style.maxWidth > 0) style.maxWidth = std::max(1, static_cast<int>(style.maxWidth * f));
    l = layout(utf8, style);
  }
  // Taken after the shrinking, so that pads, baselines and fonts follow the size really drawn.
  const int px = style.pixelSize;
  const int padTop = static_cast<int>(std::ceil(px * kPadTop)), padBottom = static_cast<int>(std::ceil(px * kPadBottom));
  const int padSide = static_cast<int>(std::ceil(px * kPadSide)) + 1;
  out.boxTop = padTop;
  out.boxHeight = static_cast<int>(l.lines.size()) * l.lineHeight;
  out.contentWidth = l.width;
  out.image = RgbaImage(l.width + 2 * padSide, padTop + out.boxHeight + padBottom);
  RgbaImage& img = out.image;
  for (auto& p : img.px) p = 255;  // white ...
  for (size_t i = 3; i < img.px.size(); i += 4) img.px[i] = 0;  // ... and clear
  const SDL_Color white{255, 255, 255, 255};
  for (size_t li = 0; li < l.lines.size(); ++li) {
    const TextLine& line = l.lines[li];
    // Lines are aligned within the widest line, not within maxWidth. With a widest line of 200,
    // one of 120 starts at 80 for "right" and at 40 for anything other than "left" or "right".
    int offset = style.alignment == "left" ? 0 : style.alignment == "right" ? l.width - line.width : (l.width - line.width) / 2;
    int baseline = padTop + static_cast<int>(li) * l.lineHeight + static_cast<int>(std::lround(px * kBaseline));
    for (const TextRun& r : line.runs) {
      if (r.text.find_first_not_of(' ') == std::string::npos) continue;
      TTF_Font* f = font(r.font, px);
      if (!f) continue;
      shapeFor(f, r.rtl);
      SDL_Surface* s = TTF_RenderUTF8_Blended(f, r.text.c_str(), white);
      if (!s) continue;
      // The surface's top lies one ascent above the baseline, so runs in different faces stand on
      // the same baseline.
      int x0 = padSide + offset + r.x, y0 = baseline - TTF_FontAscent(f);
      SDL_LockSurface(s);
      for (int y = 0; y < s->h; ++y) {
        int ty = y0 + y;
        if (ty < 0 || ty >= img.h) continue;
        // The pitch is in bytes and may be more than the width needs, so rows are stepped in bytes
        // before the cast.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
          int tx = x0 + x;
          if (tx < 0 || tx >= img.w) continue;
          // Blended surfaces are 32-bit ARGB with alpha in the top byte; colour is ignored because
          // the picture is white already.
          uint8_t a = static_cast<uint8_t>(row[x] >> 24);
          uint8_t& dst = img.at(tx, ty)[3];
          // Runs may overlap at their ends; the larger alpha wins, so the clear part of one does
          // not wipe out the ink of another.
          dst = std::max(dst, a);
        }
      }
      SDL_UnlockSurface(s);
      SDL_FreeSurface(s);
    }
  }
  return out;
}

}  // namespace mv
