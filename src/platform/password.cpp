#include "platform/password.h"

#include <sodium.h>

namespace mv {

namespace {

// The interactive limits: a fraction of a second and 64 MiB on a phone, which makes guessing a
// 4-character password from a copied store slow without holding up the button press for long.
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;

bool ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::string passwordDigest(const std::string& password) {
  if (!ready()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOps, kMemory, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return out;
}

bool passwordMatches(const std::string& digest, const std::string& typed) {
  if (!ready() || !isPasswordDigest(digest)) return false;
  return crypto_pwhash_str_verify(digest.c_str(), typed.data(), typed.size()) == 0;
}

bool isPasswordDigest(const std::string& stored) {
  return stored.rfind("$argon2id$", 0) == 0 && stored.size() < crypto_pwhash_STRBYTES;
}

}  // namespace mv
