// Files in the persistent data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mv {

// $XDG_DATA_HOME/molvaren when that is set to an absolute path, else
// $HOME/.local/share/molvaren (the home folder of the user's account when HOME is unset).
std::filesystem::path defaultDataDir();

// Replaces the file at `path` with `bytes` so that a reader, a killed process or a power loss
// sees either the old content or the whole new one, never a part: the bytes go to a temporary
// file in the same folder, which is synced and then renamed over `path`, and the folder is
// synced so that the rename itself lasts. The folder must exist. On failure the old file is
// untouched, the temporary file is removed, and `error` (when given) says what went wrong.
bool writeFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error);

// Looks at the synced temporary file before it takes the final name; false (with the reason in
// *why) keeps it from doing so.
using StagedFileCheck = std::function<bool(const std::filesystem::path& temp, std::string* why)>;

// As above, but the synced temporary file must first pass `check` (a download verified as it lies
// on disk, for example); when it does not, the temporary file is removed, the old file stays and
// `error` holds the reason.
bool writeFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error, const StagedFileCheck& check);

// The pieces of writeFileAtomic for a file that is written by someone else (a download, as it
// arrives): a fresh temporary name beside `path` (a dot name, so that a file left by a crash
// never looks like a finished one), a sync of the written file, and the rename onto `path` with
// the folder synced. moveStagedFile removes the temporary file when the rename fails.
std::filesystem::path stagingFileFor(const std::filesystem::path& path);
bool syncFile(const std::filesystem::path& file, std::string* error);
bool moveStagedFile(const std::filesystem::path& temp, const std::filesystem::path& path, std::string* error);

// Whether a relative path stays inside the folder it is taken from: not empty, not absolute, and
// without ".." parts. Paths that scenes or downloads name are only used under the data folder
// when they pass.
bool staysInside(const std::string& relative);

// The whole content of a regular file; nothing when it is missing, a folder or unreadable.
std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path);

// True for a regular file (or a link to one); false for folders and missing paths.
bool fileExists(const std::filesystem::path& path);

// Creates the folder and its missing parents; true when the folder exists afterwards.
bool createFolder(const std::filesystem::path& path);

// Removes a file; true only when a file was there and has been removed. Never removes folders.
bool deleteFile(const std::filesystem::path& path);

}  // namespace mv
