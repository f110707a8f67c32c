// Password digests for the parents' password: Argon2id with a random salt, both kept in one
// text (libsodium's string form, which also carries the cost parameters), so that the
// preference store never holds the password itself.
#pragma once
#include <string>

namespace mv {

// The digest text of a password; empty if the digest could not be made (out of memory).
std::string passwordDigest(const std::string& password);

// Whether `typed` is the password a digest was made of. The comparison takes the same time
// whatever the text; a value that is not a digest matches nothing.
bool passwordMatches(const std::string& digest, const std::string& typed);

// Whether a stored value has the digest form (rather than a clear text of an earlier version).
bool isPasswordDigest(const std::string& stored);

}  // namespace mv
