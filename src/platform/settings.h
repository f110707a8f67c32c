// Named settings with built-in defaults: server addresses, store pages, support numbers,
// network limits. Overridden at start from the data folder's "settings.conf" and then from
// `--set NAME=VALUE` on the command line; docs/settings.md lists every setting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

struct SettingInfo {
  std::string name;
  std::string defaultValue;
  std::string description;
};

class Settings {
 public:
  Settings();

  // Rejects unknown names and, for the numeric settings, values that are not positive numbers
  // (whole numbers where the setting counts bytes or is a choice, at most a day where it
  // is a time-out, kLongestWebTimeout); a rejected value changes nothing.
  bool set(const std::string& name, const std::string& value, std::string* error);
  // One "NAME=VALUE" assignment as given to --set.
  bool setAssignment(std::string_view assignment, std::string* error);

  // The value with its placeholders filled in: "{assets}" becomes the file:// address of the
  // assets folder (once setAssetsDir has been called) and "{package_id}" the package
  // identifier. Unknown names give the empty text.
  std::string get(const std::string& name) const;
  // An address a scene names, with a leading "{content_server}" or "{site_server}" replaced by
  // that setting's value, so that one setting moves every address; other texts as they are.
  std::string expandAddress(const std::string& text) const;
  static bool hasServerPlaceholder(const std::string& text);

  // The value read as a number; 0 when it is not one.
  double getNumber(const std::string& name) const;
  int64_t getInt(const std::string& name) const;

  // Reads NAME=VALUE lines. Blank lines and lines starting with '#' are skipped; blanks around
  // the name and the value are dropped; a value in double quotes keeps its blanks. Every good
  // line is applied even when others are wrong; the wrong ones are listed in `error` with
  // their line numbers and make the result false. A missing file is an error too.
  bool loadFile(const std::filesystem::path& path, std::string* error);
  // Loads dataDir/"settings.conf" when it exists (true when it does not).
  bool loadDataDir(const std::filesystem::path& dataDir, std::string* error);

  // Where "{assets}" points; relative folders are taken from the current folder.
  void setAssetsDir(const std::filesystem::path& dir);

  // Every setting in the order of docs/settings.md, defaults unexpanded.
  static const std::vector<SettingInfo>& all();

  // "file://" followed by the absolute path, percent-encoded where an address needs it.
  static std::string fileUrl(const std::filesystem::path& path);

 private:
  std::map<std::string, std::string> values_;
  std::string assetsUrl_;
};

}  // namespace mv
