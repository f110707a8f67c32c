// Reading the JSON of scene, prefab and sprite-table files, which may come from a download: the
// nesting is bounded while the text is parsed, so a deeply nested file is an error naming where
// it got too deep, never a stack overflow in the parser or in whatever walks the value later
// (copies, comparisons and dumps of a JSON value recurse on its depth).
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Arrays and objects inside one another, counting the file's top value as 1. Object entries at
// the deepest level a scene allows (platform/prefab.h) stay well inside it.
constexpr int kMaxJsonDepth = 256;

struct JsonReadError {
  bool tooDeep = false;
  // For a file nested too deep: where it got too deep, as `object "a/b/c"` (the names of the
  // object entries around that point) or as the keys from the top (`"sprites" "deep"`).
  std::string where;
  std::string message;  // the parser's message, or "JSON nested deeper than 256 levels"
};

// Parses `text` into *out; on an error *out is unspecified.
std::optional<JsonReadError> readBoundedJson(std::string_view text, nlohmann::json& out);

// The error as the scene loader words it after the file's label: "not valid JSON: ..." or
// `object "a/b": JSON nested deeper than 256 levels`.
std::string describe(const JsonReadError& e);

}  // namespace mv
