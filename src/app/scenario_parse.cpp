/*
 * Turns the text of a scenario into a list of commands, with one error entry for each line that
 * can't be used. Each line is cut into words that remember which characters stood in quotes. The
 * first word picks the command, and the words after it are read as numbers, targets or checks.
 * Quoting matters down to the target reader, where punctuation separates parts only when unquoted.
 * Nothing is run here: settings are tried on a probe object, and class and field names are looked
 * up in the component registry, so component classes have to be registered before a script naming
 * them is parsed.
 */
#include "app/scenario_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/component.h"
#include "platform/settings.h"

namespace mv::scn {

// ---------------------------------------------------------------- words and numbers

bool splitWords(std::string_view line, std::vector<Word>& out, std::string* error) {
  // The caller's vector is reused from line to line, so the words of the previous line must go
  // first. On an unterminated quote the words already finished stay in `out`, and the false return
  // is what tells the caller not to use them.
  out.clear();
  size_t i = 0;
  const size_t n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n) {
    while (i < n && blank(line[i])) ++i;
    // A '#' starts a comment only where a word would begin. Inside a word it is an ordinary
    // character, which is what lets a target such as Enemy#2 carry an index.
    if (i >= n || line[i] == '#') break;
    Word w;
    size_t start = i;
    bool inQuotes = false;
    // A quote toggles a state instead of delimiting the word, so quoted and bare parts join up:
    // "Main Menu"/Play is one word with the text Main Menu/Play, whose first nine characters are
    // marked quoted. A pair of quotes with nothing between them still makes a word, with empty
    // text.
    while (i < n && (inQuotes || !blank(line[i]))) {
      char c = line[i];
      if (c == '"') {
        inQuotes = !inQuotes;
        // Most words have no quotes and so no marks: what stood before the first quote is
        // marked unquoted only once there is one.
        if (!w.hadQuotes) w.quoted.assign(w.text.size(), false);
        w.hadQuotes = true;
        ++i;
        continue;
      }
      if (inQuotes && c == '\\' && i + 1 < n && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        c = line[i + 1];
        i += 2;
      } else {
        ++i;
      }
      w.text.push_back(c);
      // From the first quote on, `quoted` grows in step with `text`, one mark per character. Code
      // that adds to one has to add to the other, or the marks shift against the characters they
      // describe.
      if (w.hadQuotes) w.quoted.push_back(inQuotes);
    }
    if (inQuotes) {
      if (error) *error = "unterminated quote in " + std::string(line.substr(start));
      return false;
    }
    // `raw` keeps the quotes and backslashes just as written. Error messages use it so that the
    // author of a scenario can find the word again.
    w.raw = std::string(line.substr(start, i - start));
    out.push_back(std::move(w));
  }
  return true;
}

// Succeeds only when the whole text is one finite decimal. A leading '+' passes the character
// filter but is refused by from_chars, and 1e400 fails as out of range. `out` may be changed even
// on failure: for 1.5.2 it receives 1.5 before the leftover text makes the result false.
bool parseNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes "inf", "nan" and hex digits after 0x only in its own formats; a scenario
  // number is a plain decimal.
  for (const char* p = b; p != e; ++p) {
    char c = *p;
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+'))
      return false;
  }
  auto r = std::from_chars(b, e, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

// Decimal digits with an optional minus sign, using up the whole text: 12x and 3.0 are refused,
// and so is a value that doesn't fit 64 bits. As with parseNumber, `out` is meaningful only after
// a true return.
bool parseInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Quotes force a text, so "5" and "true" in quotes are compared as words while bare 5 is a number.
// A failed parse can leave a partial value in `number`, so readers have to look at `kind` first.
Literal literalFrom(std::string_view text, bool quoted) {
  Literal l;
  l.text = std::string(text);
  if (quoted) return l;
  if (text == "true" || text == "false") {
    l.kind = Literal::Kind::Bool;
    l.boolean = text == "true";
  } else if (parseNumber(text, l.number)) {
    l.kind = Literal::Kind::Number;
  }
  return l;
}

// One quoted character anywhere makes the whole word a text, since `hadQuotes` speaks for the word
// and not for single characters.
Literal literalFrom(const Word& w) { return literalFrom(w.text, w.hadQuotes); }

// Leaves `out` untouched when the word is no operator. It accepts every operator, so a check that
// supports fewer has to narrow the result itself, as `pref` does by refusing `contains`.
bool parseOp(std::string_view s, Op& out) {
  if (s == "==") out = Op::Eq;
  else if (s == "!=") out = Op::Ne;
  else if (s == "<") out = Op::Lt;
  else if (s == "<=") out = Op::Le;
  else if (s == ">") out = Op::Gt;
  else if (s == ">=") out = Op::Ge;
  else if (s == "contains") out = Op::Contains;
  else return false;
  return true;
}

// The reverse of parseOp, used to word the description of a check. A new operator needs an entry
// in both; without one here, the description would show a question mark.
const char* opText(Op op) {
  switch (op) {
    case Op::Eq: return "==";
    case Op::Ne: return "!=";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "contains";
  }
  return "?";
}

// ---------------------------------------------------------------- targets

namespace {

// Reads one word from left to right with a single cursor, `pos_`. The helpers leave the cursor on
// the character that stopped them, and the caller then decides what that character means. The word
// is held by reference and must outlive the reader, and a reader serves for one word because the
// cursor is never reset.
class TargetReader {
 public:
  TargetReader(const Word& w, std::string* error) : w_(w), error_(error) {}

  bool read(Target& t) {
    t.source = w_.raw;
    if (w_.text.empty()) return fail("an empty target");
    // The prefix counts only when all four characters are unquoted, so an object whose name begins
    // with tag: can still be reached by quoting it. The tag itself may be quoted, as in tag:"big
    // door".
    if (startsWithUnquoted("tag:")) {
      pos_ = 4;
      t.head = Target::Head::Tag;
      bool q = false;
      t.name = segment("/#.", &q);
      if (t.name.empty()) return fail("a tag after \"tag:\"");
      if (special('#') && !index(t.index)) return false;
    } else {
      bool q = false;
      std::string name = segment("/#.(", &q);
      if (name.empty() && !q) return fail("a name or a class at the start");
      // Decides between an object name and a component class. A bare word followed by '#', '.' or
      // '(' is a class; a bare word alone or followed by '/' is a name, and so is a head with
      // quoted characters. Thus Door#1 asks for the class Door, "Door"#1 for an object named Door,
      // and Door/Handle starts from an object name.
      bool cls = !q && (special('#') || special('.') || special('('));
      if (!cls) {
        t.name = std::move(name);
        t.head = Target::Head::Name;
        if (special('#')) {
          t.head = Target::Head::NameAt;
          if (!index(t.index)) return false;
        }
      } else {
        t.head = Target::Head::Class;
        t.name = std::move(name);
        // The class has to be found before the conditions are read, because `conditions` looks up
        // each field through `t.cls`. Conditions also come before the index: Enemy(hp=3)#1 is
        // read, while in Enemy#1(hp=3) the parenthesis reaches the loop below and is refused.
        t.cls = Registry::global().find(t.name);
        if (!t.cls) return fail("a registered component class, not \"" + t.name + "\"");
        if (special('(') && !conditions(t)) return false;
        if (special('#') && !index(t.index)) return false;
      }
    }
    // Each pass begins on a '/' or '.' and either moves the cursor past it or returns, so the loop
    // ends. Any other leftover character is an error, which means a target is accepted only when
    // the whole word was understood.
    while (pos_ < w_.text.size()) {
      if (special('/')) {
        ++pos_;
        PathStep s;
        // /#2 picks a child by number alone, while /Row#2 is a child name with an index added. The
        // two are told apart by whether the '#' comes straight after the slash.
        if (special('#')) {
          s.kind = PathStep::Kind::ChildIndex;
          if (!index(s.index)) return false;
        } else {
          bool q = false;
          s.kind = PathStep::Kind::ChildName;
          s.name = segment("/#.", &q);
          if (s.name.empty() && !q) return fail("a child name or #index after '/'");
          if (special('#') && !index(s.index)) return false;
        }
        t.steps.push_back(std::move(s));
      } else if (special('.')) {
        ++pos_;
        PathStep s;
        s.kind = PathStep::Kind::Field;
        bool q = false;
        s.name = segment("/.[", &q);
        if (s.name.empty()) return fail("a field name after '.'");
        // For .items[2] the cursor stands on '[', steps over it, collects 2 and must then find an
        // unquoted ']'. A negative number is refused because fieldFits takes an index below zero
        // to mean that no item number was written.
        if (special('[')) {
          ++pos_;
          std::string digits = segment("]", &q);
          if (!special(']') || !parseInt(digits, s.index) || s.index < 0)
            return fail("an item number like [2] after field '" + s.name + "'");
          ++pos_;
        }
        // The first field after a class can be checked now; later ones depend on what the
        // scene holds.
        if (t.head == Target::Head::Class && t.steps.empty() && !fieldFits(*t.cls, s)) return false;
        t.steps.push_back(std::move(s));
      } else {
        return fail(std::string("'/' or '.' where \"") + w_.text.substr(pos_) + "\" is");
      }
    }
    return true;
  }

 private:
  bool startsWithUnquoted(std::string_view p) const {
    if (w_.text.size() < p.size() || w_.text.compare(0, p.size(), p) != 0) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (w_.isQuoted(i)) return false;
    return true;
  }
  // A quoted character is never special, which is how names containing '/', '.' or '#' are
  // written. The test is also false at the end of the word, so callers needn't check the bounds
  // first.
  bool special(char c) const { return pos_ < w_.text.size() && w_.text[pos_] == c && !w_.isQuoted(pos_); }
  // Characters up to the next unquoted stop character.
  std::string segment(std::string_view stops, bool* quoted) {
    // `*quoted` is set when a collected character was quoted but is never cleared here, so the
    // caller must start it at false. The stop character is not consumed, and the result may be
    // empty; each caller decides whether that is allowed.
    std::string out;
    while (pos_ < w_.text.size()) {
      char c = w_.text[pos_];
      bool q = w_.isQuoted(pos_);
      if (!q && stops.find(c) != std::string_view::npos) break;
      if (q) *quoted = true;
      out.push_back(c);
      ++pos_;
    }
    return out;
  }
  // Expects the cursor on the '#'. Taking digits alone rules out signs, so #-1 fails for want of a
  // number, and so does a run of digits too long for 64 bits.
  bool index(int64_t& out) {
    ++pos_;  // '#'
    size_t start = pos_;
    while (pos_ < w_.text.size() && !w_.isQuoted(pos_) && std::isdigit(static_cast<unsigned char>(w_.text[pos_]))) ++pos_;
    if (start == pos_ || !parseInt(std::string_view(w_.text).substr(start, pos_ - start), out))
      return fail("a number after '#'");
    return true;
  }
  // Reads (field=value,...) with the cursor on the '('. An unquoted blank ends the word in
  // splitWords, so the list is written without blanks, as in Enemy(hp=3,state=idle). An empty list
  // or a comma with nothing after it fails on the missing field name.
  bool conditions(Target& t) {
    ++pos_;  // '('
    for (;;) {
      bool q = false;
      Condition c;
      c.field = segment("=,)", &q);
      if (c.field.empty() || !special('=')) return fail("conditions like (field=value, ...) after " + t.name);
      ++pos_;
      // Cleared between the field name and the value, so that quotes around the field name don't
      // turn a number after the '=' into a text.
      q = false;
      // The value runs to the next unquoted comma or parenthesis. One that contains either has to
      // be quoted, and quoting also keeps it a text: hp="3" is not the number 3.
      std::string value = segment(",)", &q);
      c.value = literalFrom(value, q);
      const FieldInfo* f = t.cls->field(c.field);
      if (!f) return fail("a field of " + t.name + ", not \"" + c.field + "\"");
      if (f->array) return fail("a plain field in a condition; " + t.name + "." + c.field + " is a list");
      t.conditions.push_back(std::move(c));
      if (special(',')) {
        ++pos_;
        continue;
      }
      if (special(')')) {
        ++pos_;
        return true;
      }
      return fail("a ')' closing the conditions of " + t.name);
    }
  }
  // A list field must come with an item number and a plain field without one. `read` calls this
  // only when the field directly follows the class head; after a child step the object, and so its
  // components, can't be known from the word.
  bool fieldFits(const ClassInfo& cls, const PathStep& s) {
    const FieldInfo* f = cls.field(s.name);
    if (!f) return fail("a field of " + cls.name + ", not \"" + s.name + "\"");
    if (f->array && s.index < 0) return fail("an item number: " + cls.name + "." + s.name + " is a list (write " + s.name + "[0])");
    if (!f->array && s.index >= 0) return fail("no item number: " + cls.name + "." + s.name + " is not a list");
    return true;
  }
  // Returns false so that a caller can report and give up in one statement. Callers pass only what
  // was wanted; the target as written is put in front. The error pointer may be null, and then the
  // message is dropped.
  bool fail(const std::string& wanted) {
    if (error_) *error_ = "bad target " + w_.raw + ": expected " + wanted;
    return false;
  }

  const Word& w_;
  std::string* error_;
  size_t pos_ = 0;
};

}  // namespace

bool parseTarget(const Word& w, Target& out, std::string* error) {
  // Starts from an empty target so that nothing from an earlier parse survives in a reused one.
  // After a failure `out` can be partly filled and should not be used.
  out = Target{};
  return TargetReader(w, error).read(out);
}

// ---------------------------------------------------------------- checks and commands

namespace {

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Relative, and never climbing out of the data folder.
bool safeRelative(const std::string& p) {
  if (p.empty()) return false;
  std::filesystem::path path(p);
  // A path can carry a drive or a leading separator without counting as absolute: on Windows C:x
  // and \x are such cases. Either would replace or bypass the folder it is joined to, hence the
  // two extra tests.
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
  // Whole path parts are compared, so a name like a..b passes while a/../b is refused, even though
  // it would end up inside the folder.
  for (auto& part : path)
    if (part == "..") return false;
  return true;
}

// How far the numbers of a scenario may reach. A day of play is far beyond any test and still
// a frame count; screens and points stay within what pixels and float fields hold.
constexpr double kLongestPlay = 86400;
// Turns the limit on seconds into one on frames: 86400 * 60 = 5184000 frames at most.
constexpr double kFramesPerSecond = 60;
constexpr double kLargestScreen = 16384;
constexpr double kFarthestPoint = 1e6;
// Slider values get a wide range that still lies below the largest 32-bit float, about 3.4e38.
constexpr double kLargestSlide = 1e30;

std::string boundText(double most) {
  char buf[32];
  // Sixteen digits print the whole-number limits without an exponent, so a message says 86400 or
  // 1000000; the slide limit comes out as 1e+30.
  std::snprintf(buf, sizeof buf, "%.16g", most);
  return buf;
}

// Reads the words of one line. Every reading method writes its message and returns false on a
// fault, so calls chained with && stop at the first one and that message is the one reported.
// Words and error text belong to the caller and must outlive the parser. Unlike in TargetReader,
// the error pointer may not be null.
class LineParser {
 public:
  LineParser(const std::vector<Word>& words, std::string* error) : w_(words), error_(error) {}

  bool fail(const std::string& m) {
    *error_ = m;
    return false;
  }
  // Counts the words from `from` up to `n`, including the command or check word itself. For
  // "expect pref KEY OP INT" the check starts at word 1 of 5, so 4 words are counted and both
  // limits are 4.
  bool arity(size_t from, size_t n, size_t min, size_t max, const char* usage) {
    size_t have = n - from;
    if (have < min || have > max) return fail(std::string("usage: ") + usage);
    return true;
  }
  bool number(const Word& w, double& out, const char* what) {
    if (w.hadQuotes || !parseNumber(w.text, out)) return fail(std::string("expected ") + what + ", not " + w.raw);
    return true;
  }
  bool nonNegative(const Word& w, double& out, const char* what) {
    if (!number(w, out, what)) return false;
    if (out < 0) return fail(std::string("expected ") + what + " of 0 or more, not " + w.raw);
    return true;
  }
  // A number the runner turns into frames, pixels or a float field: past its bound it would
  // no longer convert (a wait of 1e300 s became no frame at all).
  bool bounded(const Word& w, double& out, const char* what, double most) {
    // The limit holds in both directions, so negative values down to -most pass. Callers that need
    // a lower end add their own test. NaN can't slip past the comparison because parseNumber
    // refuses it.
    if (!number(w, out, what)) return false;
    if (std::fabs(out) > most) return fail(std::string("expected ") + what + " within " + boundText(most) + ", not " + w.raw);
    return true;
  }
  bool seconds(const Word& w, double& out) {
    // Two passes over the same word give the range 0 to 86400. The sign is tested first, so -5 is
    // reported as negative and not as out of bounds.
    return nonNegative(w, out, "seconds") && bounded(w, out, "seconds", kLongestPlay);
  }
  bool integer(const Word& w, int64_t& out, const char* what) {
    if (w.hadQuotes || !parseInt(w.text, out)) return fail(std::string("expected ") + what + ", not " + w.raw);
    return true;
  }
  bool count(const Word& w, int64_t& out, const char* what) {
    if (!integer(w, out, what)) return false;
    if (out < 0) return fail(std::string("expected ") + what + " of 0 or more, not " + w.raw);
    return true;
  }
  bool frameCount(const Word& w, int64_t& out) {
    if (!count(w, out, "a frame count")) return false;
    if (out > kLongestPlay * kFramesPerSecond)
      return fail("expected a frame count within " + boundText(kLongestPlay * kFramesPerSecond) + ", not " + w.raw);
    return true;
  }
  bool target(const Word& w, Target& out) { return parseTarget(w, out, error_); }
  bool onOff(const Word& w, bool& out, const char* on, const char* off) {
    if (w.is(on)) out = true;
    else if (w.is(off)) out = false;
    else return fail(std::string("expected ") + on + " or " + off + ", not " + w.raw);
    return true;
  }
  // A target word, or two numbers (a screen point).
  bool aim(size_t from, size_t to, Aim& out) {
    out = Aim{};
    // The number of words alone decides: two are a screen point, one is a target. Two words that
    // aren't numbers are therefore reported as a bad screen x or y, not as a bad target.
    if (to - from == 2) {
      out.isPoint = true;
      if (!bounded(w_[from], out.x, "a screen x", kFarthestPoint) ||
          !bounded(w_[from + 1], out.y, "a screen y", kFarthestPoint))
        return false;
      out.source = "(" + w_[from].text + ", " + w_[from + 1].text + ")";
      return true;
    }
    if (to - from != 1) return fail("expected a target or a screen point X Y");
    out.source = w_[from].raw;
    return target(w_[from], out.target);
  }

  // Reads the words from `from` up to but not including `to`, so `wait-for` can hold back its time
  // limit. Each kind fills only the fields it uses and leaves the others alone, so `c` has to be
  // freshly made. `what` is the readable description of the expected state.
  bool check(size_t from, size_t to, Check& c) {
    if (from >= to) return fail("expected a check after expect");
    const Word& k = w_[from];
    const std::string& kind = k.text;
    // A view compares by length first: most of the keywords below are passed over at once.
    const std::string_view kindWord = kind;
    size_t n = to - from;
    // a[0] is the check word and a[1] its first argument. No argument may be read before `arity`
    // has passed, since that call is what guarantees the words exist.
    const Word* a = &w_[from];
    // The tolerance is an optional last word. When it is missing the check keeps the tolerance it
    // was constructed with, and the result is true so that the chain goes on.
    auto tol = [&](size_t at) { return n > at ? nonNegative(a[at], c.tolerance, "a tolerance") : true; };
    using K = Check::Kind;
    if (k.hadQuotes) return fail("unknown check " + k.raw);
    if (kindWord == "scene") {
      if (!arity(from, to, 2, 2, "expect scene NAME")) return false;
      c.kind = K::Scene;
      c.key = a[1].text;
      c.what = "scene " + quote(c.key);
    } else if (kindWord == "pref") {
      if (!arity(from, to, 4, 4, "expect pref KEY OP INT")) return false;
      c.kind = K::Pref;
      c.key = a[1].text;
      // `contains` makes no sense between integers, so it is refused although parseOp knows it.
      if (!parseOp(a[2].text, c.op) || c.op == Op::Contains) return fail("expected ==, !=, <, <=, > or >=, not " + a[2].raw);
      if (!integer(a[3], c.count, "an integer")) return false;
      c.what = "pref " + c.key + " " + opText(c.op) + " " + std::to_string(c.count);
    } else if (kindWord == "pref-text") {
      if (!arity(from, to, 4, 4, "expect pref-text KEY ==|!=|contains \"TEXT\"")) return false;
      c.kind = K::PrefText;
      c.key = a[1].text;
      if (!parseOp(a[2].text, c.op) || (c.op != Op::Eq && c.op != Op::Ne && c.op != Op::Contains))
        return fail("expected ==, != or contains, not " + a[2].raw);
      c.text = a[3].text;
      c.what = "pref-text " + c.key + " " + opText(c.op) + " " + quote(c.text);
    } else if (kindWord == "absent" || kindWord == "present") {
      if (!arity(from, to, 2, 2, "expect absent|present KEY")) return false;
      c.kind = kindWord == "absent" ? K::Absent : K::Present;
      c.key = a[1].text;
      c.what = "pref " + c.key + " " + kind;
    } else if (kindWord == "log" || kindWord == "no-log") {
      if (!arity(from, to, 2, 2, "expect log|no-log \"TEXT\"")) return false;
      c.kind = kindWord == "log" ? K::Log : K::NoLog;
      c.key = a[1].text;
      c.what = (kindWord == "log" ? "a log line containing " : "no log line containing ") + quote(c.key);
    } else if (kindWord == "active" || kindWord == "inactive" || kindWord == "missing") {
      if (!arity(from, to, 2, 2, "expect active|inactive|missing TARGET")) return false;
      c.kind = kindWord == "active" ? K::Active : kindWord == "inactive" ? K::Inactive : K::Missing;
      // Makes an empty target for the call below to fill. The same step is needed in every branch
      // with a target, and `at` asks for two.
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      c.what = kindWord == "missing" ? "no object for " + a[1].raw : a[1].raw + " " + kind;
    } else if (kindWord == "collider" || kindWord == "animator") {
      if (!arity(from, to, 3, 3, "expect collider|animator TARGET on|off")) return false;
      c.kind = kindWord == "collider" ? K::Collider : K::AnimatorOn;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0]) || !onOff(a[2], c.flag, "on", "off")) return false;
      c.what = "the " + kind + " of " + a[1].raw + (c.flag ? " on" : " off");
    } else if (kindWord == "flag") {
      if (!arity(from, to, 4, 4, "expect flag TARGET NAME true|false")) return false;
      c.kind = K::Flag;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0]) || !onOff(a[3], c.flag, "true", "false")) return false;
      c.key = a[2].text;
      c.what = "animator flag " + c.key + " of " + a[1].raw + (c.flag ? " true" : " false");
    } else if (kindWord == "state") {
      if (!arity(from, to, 3, 3, "expect state TARGET \"STATE\"")) return false;
      c.kind = K::State;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      c.text = a[2].text;
      c.what = "animator state " + quote(c.text) + " started on " + a[1].raw;
    } else if (kindWord == "playing" || kindWord == "silent") {
      if (!arity(from, to, 2, 2, "expect playing|silent TARGET")) return false;
      c.kind = kindWord == "playing" ? K::Playing : K::Silent;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      c.what = a[1].raw + " " + kind;
    } else if (kindWord == "text") {
      if (!arity(from, to, 4, 4, "expect text TARGET ==|contains \"TEXT\"")) return false;
      c.kind = K::Text;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      if (!parseOp(a[2].text, c.op) || (c.op != Op::Eq && c.op != Op::Ne && c.op != Op::Contains))
        return fail("expected ==, != or contains, not " + a[2].raw);
      c.text = a[3].text;
      c.what = "the text of " + a[1].raw + " " + opText(c.op) + " " + quote(c.text);
    } else if (kindWord == "value") {
      if (!arity(from, to, 4, 4, "expect value TARGET.FIELD OP VALUE")) return false;
      c.kind = K::Value;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      // A target may also name a whole object, which has no single value to compare, so the last
      // step has to be a field.
      if (!c.targets[0].endsWithField()) return fail("expect value wants TARGET.FIELD, not " + a[1].raw);
      if (!parseOp(a[2].text, c.op)) return fail("expected ==, !=, <, <=, >, >= or contains, not " + a[2].raw);
      if (!valueSide(a[3], c)) return false;
      c.what = a[1].raw + " " + opText(c.op) + " " + a[3].raw;
    } else if (kindWord == "position" || kindWord == "scale") {
      if (!arity(from, to, 4, 5, "expect position|scale TARGET X Y [TOL]")) return false;
      c.kind = kindWord == "position" ? K::Position : K::Scale;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0]) || !number(a[2], c.numbers[0], "a number") ||
          !number(a[3], c.numbers[1], "a number") || !tol(4))
        return false;
      c.what = kind + " of " + a[1].raw + " (" + a[2].text + ", " + a[3].text + ")";
    } else if (kindWord == "at") {
      if (!arity(from, to, 3, 4, "expect at TARGET TARGET [TOL]")) return false;
      c.kind = K::At;
      c.targets.resize(2);
      if (!target(a[1], c.targets[0]) || !target(a[2], c.targets[1]) || !tol(3)) return false;
      c.what = a[1].raw + " where " + a[2].raw + " is";
    } else if (kindWord == "alpha" || kindWord == "fill" || kindWord == "volume") {
      if (!arity(from, to, 3, 4, "expect alpha|fill|volume TARGET VALUE [TOL]")) return false;
      c.kind = kindWord == "alpha" ? K::Alpha : kindWord == "fill" ? K::Fill : K::Volume;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0]) || !number(a[2], c.numbers[0], "a number") || !tol(3)) return false;
      c.what = kind + " of " + a[1].raw + " " + a[2].text;
    } else if (kindWord == "notifications") {
      if (!arity(from, to, 2, 2, "expect notifications N")) return false;
      c.kind = K::Notifications;
      if (!count(a[1], c.count, "a count")) return false;
      c.what = std::to_string(c.count) + " notifications pending";
    } else if (kindWord == "quit" || kindWord == "running") {
      if (!arity(from, to, 1, 1, "expect quit|running")) return false;
      c.kind = kindWord == "quit" ? K::Quit : K::Running;
      c.what = kindWord == "quit" ? "the app to have asked to quit" : "the app running";
    } else if (kindWord == "viewport") {
      if (!arity(from, to, 6, 7, "expect viewport TARGET X Y W H [TOL]")) return false;
      c.kind = K::Viewport;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      // Words 2 to 5 are X, Y, W and H and land in numbers[0] to numbers[3]; a tolerance, if
      // given, is word 6.
      for (int i = 0; i < 4; ++i)
        if (!number(a[2 + i], c.numbers[i], "a number")) return false;
      if (!tol(6)) return false;
      c.what = "viewport of " + a[1].raw + " (" + a[2].text + ", " + a[3].text + ", " + a[4].text + ", " + a[5].text + ")";
    } else if (kindWord == "tagged") {
      if (!arity(from, to, 3, 3, "expect tagged TAG N")) return false;
      c.kind = K::Tagged;
      c.key = a[1].text;
      if (!count(a[2], c.count, "a count")) return false;
      c.what = std::to_string(c.count) + " objects tagged " + quote(c.key);
    } else if (kindWord == "opened" || kindWord == "not-opened") {
      if (!arity(from, to, 2, 2, "expect opened|not-opened \"PREFIX\"")) return false;
      c.kind = kindWord == "opened" ? K::Opened : K::NotOpened;
      c.key = a[1].text;
      c.what = (kindWord == "opened" ? "an address opened starting with " : "no address opened starting with ") + quote(c.key);
    } else if (kindWord == "intent") {
      if (!arity(from, to, 3, 3, "expect intent \"ACTION\" \"TEXT\"")) return false;
      c.kind = K::Intent;
      c.key = a[1].text;
      c.text = a[2].text;
      c.what = "an intent " + quote(c.key) + " with " + quote(c.text);
    } else if (kindWord == "toast") {
      if (!arity(from, to, 2, 2, "expect toast \"TEXT\"")) return false;
      c.kind = K::Toast;
      c.key = a[1].text;
      c.what = "a toast " + quote(c.key);
    } else if (kindWord == "event") {
      if (!arity(from, to, 2, 2, "expect event NAME")) return false;
      c.kind = K::Event;
      c.key = a[1].text;
      c.what = "event " + quote(c.key) + " logged";
    } else if (kindWord == "events") {
      if (!arity(from, to, 3, 3, "expect events NAME N")) return false;
      c.kind = K::Events;
      c.key = a[1].text;
      if (!count(a[2], c.count, "a count")) return false;
      c.what = "event " + quote(c.key) + " logged " + std::to_string(c.count) + " times";
    } else if (kindWord == "skeleton") {
      if (!arity(from, to, 3, 3, "expect skeleton TARGET \"ANIMATION\"")) return false;
      c.kind = K::Skeleton;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      c.text = a[2].text;
      c.what = "skeleton animation " + quote(c.text) + " on " + a[1].raw;
    } else if (kindWord == "video") {
      if (!arity(from, to, 3, 3, "expect video TARGET playing|stopped|frame|camera")) return false;
      c.kind = K::Video;
      c.targets.resize(1);
      if (!target(a[1], c.targets[0])) return false;
      c.key = a[2].text;
      if (c.key != "playing" && c.key != "stopped" && c.key != "frame" && c.key != "camera")
        return fail("expected playing, stopped, frame or camera, not " + a[2].raw);
      c.what = "video on " + a[1].raw + (c.key == "frame" || c.key == "camera" ? " drawn on the " + c.key : " " + c.key);
    } else if (kindWord == "file") {
      if (!arity(from, to, 3, 3, "expect file \"REL-PATH\" exists|absent")) return false;
      c.kind = K::File;
      c.key = a[1].text;
      // The same path test as for the `file` command, so a check can't name a file that the
      // command would refuse to place.
      if (!safeRelative(c.key)) return fail("expected a path inside the data folder, not " + a[1].raw);
      if (!onOff(a[2], c.flag, "exists", "absent")) return false;
      c.what = "file " + quote(c.key) + (c.flag ? " to exist" : " absent");
    } else if (kindWord == "frame") {
      if (!arity(from, to, 2, 2, "expect frame N")) return false;
      c.kind = K::Frame;
      if (!count(a[1], c.count, "a frame number")) return false;
      c.what = "frame " + std::to_string(c.count);
    } else {
      return fail("unknown check " + k.raw);
    }
    return true;
  }

  // The right side of `expect value`: a literal, or a second TARGET.FIELD.
  bool valueSide(const Word& w, Check& c) {
    // Sorts the word into a literal or a field of another target. Numbers and true/false leave
    // early, so the point in 2.5 isn't taken for a field separator. A word wholly in quotes is a
    // text, even an empty one. What remains is a target if it has unquoted target punctuation:
    // Player.hp is one, idle is a text, and a text such as v1.0 must be quoted.
    c.rhs = literalFrom(w);
    // `hadQuotes` isn't enough here, because "Score Panel".x is partly quoted and still a target.
    // Only a word with every character in quotes is settled as a text.
    bool allQuoted = w.hadQuotes;
    for (size_t i = 0; i < w.text.size(); ++i)
      if (!w.isQuoted(i)) allQuoted = false;
    if (allQuoted || c.rhs.kind != Literal::Kind::Text) return true;
    bool looksLikeTarget = false;
    for (size_t i = 0; i < w.text.size(); ++i)
      if (!w.isQuoted(i) && (w.text[i] == '.' || w.text[i] == '#' || w.text[i] == '/' || w.text[i] == '('))
        looksLikeTarget = true;
    if (!looksLikeTarget) return true;  // a bare text
    if (!target(w, c.rhsTarget)) return false;
    if (!c.rhsTarget.endsWithField())
      return fail("expected a number, true/false, a text or TARGET.FIELD to compare with, not " + w.raw);
    c.rhsIsField = true;
    return true;
  }

 private:
  const std::vector<Word>& w_;
  std::string* error_;
};

// These kinds leave `driving` off. Any other command that parses turns it on, and from then on
// `screen` and `seed` are refused. A new command that merely prepares the run belongs in this
// list.
bool isSetup(Command::Kind k) {
  using K = Command::Kind;
  return k == K::Pref || k == K::PrefText || k == K::Set || k == K::Screen || k == K::File;
}

}  // namespace

// Goes through the whole text even after a fault, so one run reports every bad line. A bad line
// adds an error and no command, which means the command list is complete only when `errors` is
// empty.
Script parseScript(std::string_view content) {
  Script script;
  // One command a line at most: the commands are made in place, never moved as the list grows.
  script.commands.reserve(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1);
  std::vector<Word> w;
  int lineNo = 0;
  bool driving = false;
  size_t at = 0;
  Settings settingsProbe;  // validates `set` names and values before anything runs
  // The comparison is <= so that the text after the last newline is also visited, even if empty.
  // For "a\nb", of size 3, the passes start at 0 and 2, then `at` becomes 4 and the loop ends. An
  // empty script gives one blank line and no commands.
  while (at <= content.size()) {
    size_t end = content.find('\n', at);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    std::string err;
    auto error = [&](const std::string& m) { script.errors.push_back({lineNo, m}); };
    if (!splitWords(line, w, &err)) {
      error(err);
      continue;
    }
    if (w.empty()) continue;
    Command c;
    c.line = lineNo;
    std::string_view trimmed = line;
    while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    c.source = std::string(trimmed);
    LineParser p(w, &err);
    const std::string& cmd = w[0].text;
    const std::string_view cmdWord = cmd;  // compared by length first, like a check's kind
    const size_t n = w.size();
    using K = Command::Kind;
    bool ok = true;
    // Command words have to be bare; "launch" in quotes is an unknown command. Checks treat their
    // first word the same way.
    if (w[0].hadQuotes) {
      ok = p.fail("unknown command " + w[0].raw);
    } else if (cmdWord == "pref") {
      c.kind = K::Pref;
      ok = p.arity(0, n, 3, 3, "pref KEY INT") && p.integer(w[2], c.integer, "an integer");
      // The word was read as a 64-bit integer, so 2147483648 gets this far and is refused here
      // instead of being cut down to 32 bits later.
      if (ok && (c.integer < INT32_MIN || c.integer > INT32_MAX)) ok = p.fail("a preference holds a 32-bit integer, not " + w[2].raw);
      if (ok) c.a = w[1].text;
    } else if (cmdWord == "pref-text") {
      c.kind = K::PrefText;
      ok = p.arity(0, n, 3, 3, "pref-text KEY \"TEXT\"");
      if (ok) c.a = w[1].text, c.b = w[2].text;
    } else if (cmdWord == "set") {
      c.kind = K::Set;
      ok = p.arity(0, n, 3, 3, "set NAME \"VALUE\"");
      if (ok) {
        c.a = w[1].text;
        c.b = w[2].text;
        std::string why;
        // The probe's own message becomes the error of the line, so an unknown name or a bad value
        // is reported with its line number.
        if (!settingsProbe.set(c.a, c.b, &why)) ok = p.fail(why);
      }
    } else if (cmdWord == "screen") {
      c.kind = K::Screen;
      ok = p.arity(0, n, 3, 3, "screen W H") && p.bounded(w[1], c.width, "a width", kLargestScreen) &&
           p.bounded(w[2], c.height, "a height", kLargestScreen);
      // `bounded` lets through zero, negative numbers and fractions below one, so the lower end is
      // tested here. Together the two tests allow 1 to 16384 in each direction.
      if (ok && (c.width < 1 || c.height < 1)) ok = p.fail("a screen is at least 1 by 1 pixels");
      if (ok && driving) ok = p.fail("screen must come before launch or load");
    } else if (cmdWord == "seed") {
      c.kind = K::Seed;
      ok = p.arity(0, n, 2, 2, "seed N") && p.count(w[1], c.integer, "a seed");
      if (ok && driving) ok = p.fail("seed must come before launch or load");
    } else if (cmdWord == "file") {
      c.kind = K::File;
      ok = p.arity(0, n, 3, 3, "file \"REL-PATH\" \"SOURCE\"");
      if (ok) {
        c.a = w[1].text;
        c.b = w[2].text;
        if (!safeRelative(c.a)) ok = p.fail("expected a path inside the data folder, not " + w[1].raw);
        else if (c.b.empty()) ok = p.fail("expected a source file");
      }
    } else if (cmdWord == "launch" || cmdWord == "restart" || cmdWord == "release" || cmdWord == "focus") {
      c.kind = cmdWord == "launch" ? K::Launch : cmdWord == "restart" ? K::Restart : cmdWord == "release" ? K::Release : K::Focus;
      ok = p.arity(0, n, 1, 1, cmdWord == "launch" ? "launch" : cmdWord == "restart" ? "restart" : cmdWord == "release" ? "release" : "focus");
    } else if (cmdWord == "load") {
      c.kind = K::Load;
      ok = p.arity(0, n, 2, 2, "load SCENE");
      if (ok) c.a = w[1].text;
    } else if (cmdWord == "wait" || cmdWord == "until") {
      c.kind = cmdWord == "wait" ? K::Wait : K::Until;
      ok = p.arity(0, n, 2, 2, cmdWord == "wait" ? "wait SECONDS" : "until SECONDS") && p.seconds(w[1], c.number);
    } else if (cmdWord == "frames") {
      c.kind = K::Frames;
      ok = p.arity(0, n, 2, 2, "frames N") && p.frameCount(w[1], c.integer);
    } else if (cmdWord == "wait-for") {
      c.kind = K::WaitFor;
      size_t end = n;
      // Sixty seconds unless the line ends in "within SECONDS". For "wait-for quit within 5" there
      // are 4 words, `end` becomes 2, and the check sees just `quit`. Without that cut the two
      // extra words would fail the check's word count.
      c.number = 60;
      if (n >= 4 && w[n - 2].is("within")) {
        ok = p.seconds(w[n - 1], c.number);
        end = n - 2;
      }
      ok = ok && p.check(1, end, c.check);
    } else if (cmdWord == "tap" || cmdWord == "press" || cmdWord == "move") {
      c.kind = cmdWord == "tap" ? K::Tap : cmdWord == "press" ? K::Press : K::Move;
      ok = n >= 2 && n <= 3 ? p.aim(1, n, c.from) : p.fail("usage: " + cmd + " TARGET | " + cmd + " X Y");
    } else if (cmdWord == "drag") {
      c.kind = K::Drag;
      c.number = 0.5;
      // Zero stands for no `to` found, which works because word 0 is the command itself. The first
      // `to` splits the line.
      size_t toAt = 0;
      for (size_t i = 1; i < n; ++i)
        if (w[i].is("to")) {
          toAt = i;
          break;
        }
      size_t end = n;
      // The optional time is cut off before the aims are read, as either side may be one word or
      // two. For "drag 10 20 to 300 20 in 2" `toAt` is 3 and `end` is 6, so the drag runs from
      // words 1 and 2 to words 4 and 5 in 2 seconds instead of the default 0.5.
      if (n >= 2 && w[n - 2].is("in")) {
        ok = p.seconds(w[n - 1], c.number);
        end = n - 2;
      }
      if (ok && (toAt == 0 || toAt >= end)) ok = p.fail("usage: drag TARGET to TARGET [in SECONDS]");
      ok = ok && p.aim(1, toAt, c.from) && p.aim(toAt + 1, end, c.to);
    } else if (cmdWord == "click") {
      c.kind = K::Click;
      // Passing a single word to `aim` rules out a screen point: `click` needs an object, as do
      // `slide`, `type` and `call`.
      ok = p.arity(0, n, 2, 2, "click TARGET") && p.aim(1, 2, c.from);
    } else if (cmdWord == "slide") {
      c.kind = K::Slide;
      ok = p.arity(0, n, 3, 3, "slide TARGET VALUE") && p.aim(1, 2, c.from) && p.bounded(w[2], c.number, "a value", kLargestSlide);
    } else if (cmdWord == "type") {
      c.kind = K::Type;
      ok = p.arity(0, n, 3, 3, "type TARGET \"TEXT\"") && p.aim(1, 2, c.from);
      if (ok) c.a = w[2].text;
    } else if (cmdWord == "call") {
      c.kind = K::Call;
      ok = n >= 3 ? p.aim(1, 2, c.from) : p.fail("usage: call TARGET OPERATION [ARG...]");
      if (ok) {
        c.a = w[2].text;
        // Arguments are passed on as plain text with their quotes removed, so whether one was
        // quoted is lost at this point.
        for (size_t i = 3; i < n; ++i) c.args.push_back(w[i].text);
      }
    } else if (cmdWord == "key") {
      c.kind = K::KeyBack;
      ok = p.arity(0, n, 2, 2, "key back") && (w[1].is("back") || p.fail("the only key is back, not " + w[1].raw));
    } else if (cmdWord == "net") {
      c.kind = K::Net;
      ok = p.arity(0, n, 2, 2, "net off|on") && p.onOff(w[1], c.on, "on", "off");
    } else if (cmdWord == "expect") {
      c.kind = K::Expect;
      ok = p.check(1, n, c.check);
    } else {
      ok = p.fail("unknown command " + w[0].raw);
    }
    if (!ok) {
      error(err);
      continue;
    }
    // Reached only by lines that parsed, so a faulty `launch` doesn't bring further errors on a
    // `screen` line after it.
    if (!isSetup(c.kind)) driving = true;
    script.commands.push_back(std::move(c));
  }
  return script;
}

}  // namespace mv::scn
