// The reachability probe: whether the internet can be reached, learnt from a plain GET of a
// well-known page (setting probe_url). The video page counts any reply without an error; the
// rating prompt and the lesson that offers the probe also want the page's marker text (setting
// probe_marker) within its first 80 characters, so that a captive portal or an error page that
// answers in the network's name does not count.
#pragma once
#include <cstddef>
#include <string>

#include "platform/web.h"

namespace mv {

class World;

// Characters of the page the marker is looked for in.
inline constexpr size_t kProbeCharacters = 80;

// Starts the probe's GET; await it in a routine. Only the start of the page is fetched.
WebRequestPtr startReachabilityProbe(World& world);

// The setting probe_marker.
std::string probeMarker(World& world);

// The reply ended without an error (the video page's rule).
bool probeAnswered(const WebRequest& probe);

// The reply ended without an error, its status is 200 to 298, and the marker lies within the
// page's first 80 characters. Those are read once into a buffer of 80 characters; places the
// page does not fill stay zero characters and belong to the text.
bool probeFoundMarker(const WebRequest& probe, const std::string& marker);

// The first kProbeCharacters characters (UTF-8 sequences) of a body, padded with zero
// characters to that count.
std::string probeText(const std::string& body);

}  // namespace mv
