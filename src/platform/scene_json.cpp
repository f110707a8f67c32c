#include "platform/scene_json.h"

#include <vector>

namespace mv {

using json = nlohmann::json;

namespace {

// The DOM builder of the library, stopped at the depth bound. It also follows the object entries
// ("objects", "children" and a prefab's "object") and their names, so the error can say where
// in the tree the depth ran out. sax_parse calls these members statically, so hiding the base
// class's members is enough.
class BoundedDom : public nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  explicit BoundedDom(json& out) : Base(out, true) {}

  bool start_object(std::size_t n) {
    if (!enter(true)) return false;
    return Base::start_object(n);
  }
  bool end_object() {
    frames_.pop_back();
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    if (!enter(false)) return false;
    return Base::start_array(n);
  }
  bool end_array() {
    frames_.pop_back();
    return Base::end_array();
  }
  bool key(json::string_t& k) {
    frames_.back().key = k;
    return Base::key(k);
  }
  bool string(json::string_t& s) {
    Frame& f = frames_.back();
    if (f.object && f.entry && f.key == "name" && !f.named) {
      f.name = s;
      f.named = true;
    }
    return Base::string(s);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = JsonReadError{false, {}, ex.what()};
    return false;
  }

  std::optional<JsonReadError> error() const { return error_; }

 private:
  struct Frame {
    bool object = false;
    bool entry = false;  // an object entry of the scene tree
    bool named = false;
    std::string key;     // objects: the key being read
    std::string name;
  };

  bool enter(bool object) {
    if (frames_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
      error_ = JsonReadError{true, where(), "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
      return false;
    }
    Frame f;
    f.object = object;
    f.entry = object && isEntryPlace();
    frames_.push_back(std::move(f));
    return true;
  }

  // An object is an entry when it is an item of an "objects" or "children" list, or the "object"
  // of a prefab file.
  bool isEntryPlace() const {
    if (frames_.empty()) return false;
    const Frame& parent = frames_.back();
    if (parent.object) return frames_.size() == 1 && parent.key == "object";
    if (frames_.size() < 2) return false;
    const Frame& holder = frames_[frames_.size() - 2];
    return holder.object && (holder.key == "children" || (frames_.size() == 2 && holder.key == "objects"));
  }

  std::string where() const {
    std::string path;
    for (const Frame& f : frames_) {
      if (!f.entry) continue;
      if (!path.empty()) path += '/';
      path += f.named ? f.name : "?";
    }
    if (!path.empty()) return "object \"" + path + "\"";
    std::string keys;
    for (std::size_t i = 0; i < frames_.size() && i < 2; ++i)
      if (frames_[i].object) keys += (keys.empty() ? "\"" : " \"") + frames_[i].key + "\"";
    return keys.empty() ? std::string("the top value") : keys;
  }

  std::vector<Frame> frames_;
  std::optional<JsonReadError> error_;
};

}  // namespace

std::optional<JsonReadError> readBoundedJson(std::string_view text, json& out) {
  BoundedDom dom(out);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &dom);
  } catch (const json::exception& e) {
    return JsonReadError{false, {}, e.what()};
  }
  if (ok) return std::nullopt;
  if (auto e = dom.error()) return e;
  return JsonReadError{false, {}, "not valid JSON"};
}

std::string describe(const JsonReadError& e) {
  return e.tooDeep ? e.where + ": " + e.message : "not valid JSON: " + e.message;
}

}  // namespace mv
