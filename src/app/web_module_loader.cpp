// The binary's web service: the transfers come from the web module, loaded by the first request.
#include "app/module_loader.h"
#include "app/web_module.h"
#include "platform/web_deferred.h"

namespace mv {

std::unique_ptr<WebService> openAppWebService(const WebConfig& config) {
  return std::make_unique<DeferredWebService>([config](std::string* error) -> std::unique_ptr<WebService> {
    auto module = loadModuleOnce<WebModule, kWebModuleVersion>(kWebModuleFile, kWebModuleEntry, "web module", error);
    return module ? module->open(config) : nullptr;
  });
}

}  // namespace mv
