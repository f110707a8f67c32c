// The inputs the fuzzers feed the game: each function takes the bytes of one file and hands them
// to the code that reads such files from disk or a download. They are shared by the libFuzzer
// targets and by the replay driver of the ordinary test run, so that every input the fuzzers
// ever broke the game with is read again by every build.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mv::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// A scene file loaded into a fresh headless world, with the installed prefabs and sprite table.
int sceneFile(const std::uint8_t* data, std::size_t size);
// A lesson package as downloaded: opened from its bytes, then its scenes checked.
int lessonPackage(const std::uint8_t* data, std::size_t size);
// A scenario file, parsed whole (nothing of it runs).
int scenarioFile(const std::uint8_t* data, std::size_t size);
// A settings.conf file read over the built-in defaults.
int settingsFile(const std::uint8_t* data, std::size_t size);

// A lesson package arriving as a download: written to its file in pieces while the stream check
// follows it, then opened with what the check saw; aborts when that changes what the open decides.
int streamedPackage(const std::uint8_t* data, std::size_t size);
// A damaged preference file, read page by page: the input is the file, then optionally
// kSalvageLogSeparator and its write-ahead log.
int salvagedPrefs(const std::uint8_t* data, std::size_t size);
inline constexpr std::string_view kSalvageLogSeparator = "\n--molvaren-wal--\n";

// A file of this process in the temporary folder, `name` with the process id in it: the entries
// that read from files rewrite it for every input, so that two runs side by side never read each
// other's input. It is removed when the process ends, with the files that carry its name and a
// suffix (a database's "-wal").
std::filesystem::path processFile(const std::string& name);

// The entry of a target by its name ("scene", "package", "scenario", "settings", "stream",
// "salvage"); null for any other name.
Entry entryNamed(std::string_view target);

}  // namespace mv::fuzz
