/*
 * Locates the data folder and reads, replaces and deletes files. An atomic write fills a temporary
 * file beside the target, syncs it, runs an optional check, then renames it over the target and
 * syncs the folder, so the target holds either the old content or the whole new one. Code that
 * produces a file in its own way can take the same steps with stagingFileFor, syncFile and
 * moveStagedFile, in that order. Failures come back as false or an empty result.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace mv {

namespace fs = std::filesystem;

namespace {

// Takes the error number as a value, since calls made on the way here may overwrite errno.
std::string errnoText(const std::string& what, const fs::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

int closeChecked(int fd) {
  // close() may report a delayed write error; EINTR leaves the descriptor closed on Linux.
  int rc = ::close(fd);
  // Reads as (rc == 0 || errno == EINTR) ? 0 : -1.
  return rc == 0 || errno == EINTR ? 0 : -1;
}

}  // namespace

fs::path defaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "molvaren";
  const char* home = std::getenv("HOME");
  // Without HOME the user database is asked, and the working directory is the last resort.
  if (!home || !*home) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  fs::path base = home && *home ? fs::path(home) : fs::current_path();
  return base / ".local" / "share" / "molvaren";
}

bool writeFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, std::string* error) {
  return writeFileAtomic(path, bytes, error, StagedFileCheck{});
}

bool writeFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, std::string* error,
                     const StagedFileCheck& check) {
  static std::atomic<unsigned> counter{0};
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!path.has_filename()) {
    setError(error, "no file name in " + path.string());
    return false;
  }

  // A dot name in the same folder: the rename stays within one file system, and a temporary
  // file left by a crash never looks like a finished one to code that lists the folder.
  fs::path temp;
  int fd = -1;
  // O_EXCL refuses an existing name, such as one left by an earlier process with the same id; the
  // counter then gives the next name. Other errors end the loop at once. For "save.json" in
  // process 4242 the first name is ".save.json.tmp.4242.0".
  for (int attempt = 0; fd < 0; ++attempt) {
    std::string name = ".";
    name += path.filename().string();
    name += ".tmp.";
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter++);
    temp = folder / name;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) {
      setError(error, errnoText("cannot create", temp, errno));
      return false;
    }
  }

  auto fail = [&](const std::string& what, const fs::path& where) {
    // Saved first, because close and unlink may overwrite it. So fail must be called right after
    // the call that failed.
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    setError(error, errnoText(what, where, err));
    return false;
  };

  const uint8_t* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", temp);
    }
    // write may take only part: with 10 bytes left and 4 written, the loop goes on with the
    // remaining 6.
    data += n;
    left -= static_cast<size_t>(n);
  }
  // Has to come before the rename; otherwise a power cut could leave the final name on incomplete
  // data.
  if (::fsync(fd) != 0) return fail("cannot sync", temp);
  int rc = closeChecked(fd);
  // Keeps fail from closing the descriptor a second time.
  fd = -1;
  if (rc != 0) return fail("cannot close", temp);
  // Runs while the target is still untouched, so a refusal leaves the old file as it was.
  if (check) {
    std::string why;
    if (!check(temp, &why)) {
      ::unlink(temp.c_str());
      setError(error, why.empty() ? "the written file failed its check" : why);
      return false;
    }
  }
  return moveStagedFile(temp, path, error);
}

// Only makes up a name and creates nothing. It lies in the target's folder because rename cannot
// cross file systems.
fs::path stagingFileFor(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return folder / ("." + path.filename().string() + ".part." + std::to_string(::getpid()) + "." +
                   std::to_string(counter++));
}

bool syncFile(const fs::path& file, std::string* error) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setError(error, errnoText("cannot open", file, errno));
    return false;
  }
  // fsync works on the file, not just on what this descriptor wrote, so a read-only one will do.
  int rc = ::fsync(fd);
  int err = errno;
  ::close(fd);
  if (rc != 0) setError(error, errnoText("cannot sync", file, err));
  return rc == 0;
}

// Takes over the temporary file: it becomes the target, or is deleted if the rename fails. False
// does not prove that the old file is still there, since syncing the folder can fail after the
// replacement.
bool moveStagedFile(const fs::path& temp, const fs::path& path, std::string* error) {
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    setError(error, errnoText("cannot rename onto", path, err));
    return false;
  }

  // Without this the rename may be lost in a power cut even though the data blocks are safe.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    setError(error, errnoText("file replaced, but cannot open folder to sync it", folder, errno));
    return false;
  }
  int rc = ::fsync(dirFd);
  int err = errno;
  ::close(dirFd);
  // Some file systems cannot sync a folder at all; there is nothing more to do on those.
  if (rc != 0 && err != EINVAL && err != EROFS) {
    setError(error, errnoText("file replaced, but cannot sync folder", folder, err));
    return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // A folder can be opened for reading too, so the type is checked, on the opened file itself
  // rather than on the path.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> out;
  // Only a first guess: the loop reads to the end even if the file has grown since. An empty file
  // gives an empty vector, not null.
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

bool fileExists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool createFolder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // The outcome decides, not the call above, so a folder that already existed counts as success.
  return fs::is_directory(path, ec);
}

bool deleteFile(const fs::path& path) {
  std::error_code ec;
  // Does not follow links: a link is removed itself, even when its target is missing or a folder.
  fs::file_status st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st) || fs::is_directory(st)) return false;
  return ::unlink(path.c_str()) == 0;
}

// Judges the text alone, without looking at the disk. Any ".." part is refused, even in "a/../b",
// while "a..b" passes because whole parts are compared. A NUL is refused because system calls
// would end the path there.
bool staysInside(const std::string& relative) {
  if (relative.empty() || relative.find('\0') != std::string::npos) return false;
  const std::filesystem::path path(relative);
  if (path.is_absolute() || path.has_root_name()) return false;
  for (const auto& part : path)
    if (part == "..") return false;
  return true;
}

}  // namespace mv
