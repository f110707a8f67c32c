// The web service's transfers (libcurl with its TLS and name libraries, some twenty shared
// libraries in all) as a module of its own, molvaren-web.so. The binary loads it only when the
// first request starts, so that runs that make none (a lesson played, most scenario files,
// packing) neither load those libraries nor run their start-up. The module is built against
// the binary that loads it and takes the engine from it, as the window module does.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/web.h"

namespace mv {

// What the module offers, handed out by its one exported function; the version tells a module
// of another build.
struct WebModule {
  int version;
  std::unique_ptr<WebService> (*open)(const WebConfig& config);
};

inline constexpr int kWebModuleVersion = 1;
inline constexpr const char* kWebModuleFile = "molvaren-web.so";
inline constexpr const char* kWebModuleEntry = "molvaren_web_module";

// The app's web service, made on its first request (platform/web_deferred.h). In the binary the
// real service comes from the module, found as the window module is (beside the binary, then in
// lib/molvaren of its prefix); without it every request fails with the reason. Programs that
// link the transfers themselves (the tests, the benchmarks) get them directly.
std::unique_ptr<WebService> openAppWebService(const WebConfig& config);

}  // namespace mv
