#include "platform/file_identity.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace mv {

namespace {

// Well beyond the kernel's stamping steps (milliseconds) and the coarsest file system times
// (two seconds), so that a file this old has a change time no later write can repeat.
constexpr std::int64_t kSettleNs = 3'000'000'000;

std::int64_t nanoseconds(const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileIdentity identityOf(const struct stat& st) {
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size), nanoseconds(st.st_mtim),
          nanoseconds(st.st_ctim)};
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<FileIdentity> identifyFile(const std::filesystem::path& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return identityOf(st);
}

bool identitySettled(const FileIdentity& identity) {
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t latest = std::max(identity.changedNs, identity.modifiedNs);
  return nanoseconds(now) - latest > kSettleNs;
}

std::optional<FileDigest> hashFile(const std::filesystem::path& file) {
  static const bool ready = sodium_init() >= 0;
  if (!ready) return std::nullopt;
  Descriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return std::nullopt;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof(FileDigest));
  unsigned char piece[64 << 10];
  for (;;) {
    const ssize_t n = ::read(in.fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    crypto_generichash_update(&state, piece, std::size_t(n));
  }
  FileDigest digest;
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

std::optional<FileSnapshot> FileSnapshot::take(const std::filesystem::path& file) {
  auto identity = identifyFile(file);
  if (!identity) return std::nullopt;
  FileSnapshot snapshot;
  snapshot.identity_ = *identity;
  if (!identitySettled(*identity)) {
    snapshot.digest_ = hashFile(file);
    if (!snapshot.digest_) return std::nullopt;
  }
  return snapshot;
}

bool FileSnapshot::stillHolds(const std::filesystem::path& file) {
  auto now = identifyFile(file);
  if (!now || *now != identity_) return false;
  if (!digest_) return true;
  // Settled before the hash is taken: a write after this point changes the identity, one
  // before it changes the hash.
  const bool settled = identitySettled(*now);
  if (hashFile(file) != digest_) return false;
  if (settled) digest_.reset();
  return true;
}

}  // namespace mv
