/*
 * Compares header names with ASCII capitals folded to lower case, so spellings differing only in
 * case share one map entry.
 */
#include "platform/web.h"

#include <algorithm>

namespace mv {

namespace {
unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Unsigned bytes make values above 127 sort after ASCII on every platform.
    return lowerAscii(static_cast<unsigned char>(x)) < lowerAscii(static_cast<unsigned char>(y));
  });
}

}  // namespace mv
