// Scenario files as data: words, targets, checks and commands (shared/scenario-language.md).
// A file is parsed whole before anything runs, so a typo on line 90 fails the file at once
// instead of after a minute of play.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {
struct ClassInfo;
}

namespace mv::scn {

// One word of a line. Quotes are removed and escapes resolved; `quoted` marks, per byte of
// `text`, what stood inside quotes, so that `"myt"#3` (a name and an index) stays apart from
// `myt#3` (a class and an index) and a quoted '/' is never a path separator. A word without
// quotes has no marks at all.
struct Word {
  std::string text;
  std::vector<bool> quoted;
  std::string raw;  // as written, for messages
  bool hadQuotes = false;
  bool isQuoted(size_t i) const { return i < quoted.size() && quoted[i]; }
  // Unquoted and equal to `s`: a keyword.
  bool is(std::string_view s) const { return !hadQuotes && text == s; }
};

// Splits a line into words; a `#` at the start of a word starts a comment. False (with a
// reason) on an unterminated quote.
bool splitWords(std::string_view line, std::vector<Word>& out, std::string* error);

// A number written with a dot; no blanks, no hex, finite.
bool parseNumber(std::string_view s, double& out);
bool parseInt(std::string_view s, int64_t& out);

// A value written in a check or a condition: a number, true/false or a text. `text` always
// holds the word as written, so any literal can also be compared as a text.
struct Literal {
  enum class Kind { Number, Bool, Text };
  Kind kind = Kind::Text;
  double number = 0;
  bool boolean = false;
  std::string text;
};
Literal literalFrom(const Word& w);
Literal literalFrom(std::string_view text, bool quoted);

struct Condition {
  std::string field;
  Literal value;
};

struct PathStep {
  enum class Kind { ChildIndex, ChildName, Field };
  Kind kind = Kind::ChildName;
  std::string name;
  // ChildIndex: the child's index. ChildName: the k-th child of that name (-1: the first active
  // one, else the first). Field: the item of a list field (-1: a plain field).
  int64_t index = -1;
};

struct Target {
  enum class Head { Name, NameAt, Tag, Class };
  Head head = Head::Name;
  std::string name;  // object name, tag or class name
  const ClassInfo* cls = nullptr;
  int64_t index = -1;  // `#k`; -1 when not written
  std::vector<Condition> conditions;
  std::vector<PathStep> steps;
  std::string source;  // as written
  bool endsWithField() const { return !steps.empty() && steps.back().kind == PathStep::Kind::Field; }
};

// Parses a target word. Class names and the first field after a class are checked against
// the registered classes, so misspellings are parse errors.
bool parseTarget(const Word& w, Target& out, std::string* error);

enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Contains };
bool parseOp(std::string_view s, Op& out);
const char* opText(Op op);

// Where a pointer command aims: a target, or a screen point in pixels from the top-left.
struct Aim {
  bool isPoint = false;
  double x = 0, y = 0;
  Target target;
  std::string source;
};

struct Check {
  enum class Kind {
    Scene, Pref, PrefText, Absent, Present, Log, NoLog, Active, Inactive, Missing, Collider, Flag,
    AnimatorOn, State, Playing, Silent, Text, Value, Position, At, Scale, Alpha, Fill,
    Notifications, Quit, Running, Viewport, Tagged, Opened, NotOpened, Intent, Toast, Event, Events,
    Skeleton, File, Frame, Video, Volume
  };
  Kind kind = Kind::Scene;
  std::vector<Target> targets;  // 0, 1 or 2 (`at`)
  std::string key;              // scene, pref key, log text, flag name, tag, event, path, ...
  std::string text;             // a second text (intent extras, expected text, state, animation)
  Op op = Op::Eq;
  double numbers[4] = {0, 0, 0, 0};
  double tolerance = 0.01;
  int64_t count = 0;  // pref integer, notification/tag/event counts, frame number
  bool flag = true;   // on / true / exists
  // `expect value`: the other side, a literal or a second field.
  bool rhsIsField = false;
  Literal rhs;
  Target rhsTarget;
  std::string what;  // "scene \"menu\"": the part after "expected"
};

struct Command {
  enum class Kind {
    Pref, PrefText, Set, Screen, Seed, File, Launch, Load, Restart, Wait, Until, Frames, WaitFor, Tap,
    Press, Release, Move, Drag, Click, Slide, Type, Call, KeyBack, Focus, Net, Expect
  };
  Kind kind = Kind::Launch;
  int line = 0;
  std::string source;  // the line as written (for --verbose)
  std::string a, b;    // keys, names, values, texts, paths, operation
  int64_t integer = 0;
  double number = 0;   // seconds, slide value
  double width = 0, height = 0;
  bool on = false;     // net on
  Aim from, to;        // pointer commands; `from` is also the target of click/slide/type/call
  std::vector<std::string> args;
  Check check;
};

struct ParseError {
  int line = 0;
  std::string message;
};

struct Script {
  std::vector<Command> commands;
  std::vector<ParseError> errors;
};

Script parseScript(std::string_view content);

}  // namespace mv::scn
