#include "platform/reachability.h"

#include "platform/settings.h"
#include "platform/world.h"

namespace mv {

namespace {

// Room for 80 characters of up to four bytes each: the page is cut at a byte count, and the
// characters are counted afterwards.
constexpr size_t kProbeBytes = kProbeCharacters * 4;

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

WebRequestPtr startReachabilityProbe(World& world) {
  return world.web().getPrefix(world.settings().get("probe_url"), kProbeBytes);
}

std::string probeMarker(World& world) { return world.settings().get("probe_marker"); }

bool probeAnswered(const WebRequest& probe) { return probe.done && probe.error.empty(); }

std::string probeText(const std::string& body) {
  size_t characters = 0;
  size_t end = 0;
  while (end < body.size()) {
    if (!isContinuationByte(static_cast<unsigned char>(body[end]))) {
      if (characters == kProbeCharacters) break;
      ++characters;
    }
    ++end;
  }
  std::string text = body.substr(0, end);
  text.append(kProbeCharacters - characters, '\0');
  return text;
}

bool probeFoundMarker(const WebRequest& probe, const std::string& marker) {
  if (!probeAnswered(probe)) return false;
  if (probe.status < 200 || probe.status > 298) return false;
  return probeText(probe.text()).find(marker) != std::string::npos;
}

}  // namespace mv
