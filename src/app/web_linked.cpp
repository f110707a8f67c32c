// The app's web service in programs that link the transfers themselves (tests, benchmarks,
// fuzzers): the same deferred making as in the binary, without a module to load.
#include "app/web_module.h"
#include "platform/web_deferred.h"

namespace mv {

std::unique_ptr<WebService> openAppWebService(const WebConfig& config) {
  return std::make_unique<DeferredWebService>(
      [config](std::string*) -> std::unique_ptr<WebService> { return std::make_unique<CurlWebService>(config); });
}

}  // namespace mv
