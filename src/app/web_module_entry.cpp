// The one function the web module exports; the binary finds it by name with dlsym.
#include "app/web_module.h"

namespace {
std::unique_ptr<mv::WebService> openCurl(const mv::WebConfig& config) {
  return std::make_unique<mv::CurlWebService>(config);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) const mv::WebModule* molvaren_web_module() {
  static const mv::WebModule module{mv::kWebModuleVersion, &openCurl};
  return &module;
}
