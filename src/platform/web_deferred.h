// A web service made on its first request. Making the real one is the costly part of a web
// service (the transfer library, its TLS stack, a thread, and in the binary the loading of the
// module that holds them), and most runs (a lesson played, a scenario file) never make a
// request at all.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/web.h"

namespace mv {

class DeferredWebService final : public WebService {
 public:
  // Makes the real service; null, with `error` set, when it cannot be had. Called at most once.
  using Maker = std::function<std::unique_ptr<WebService>(std::string* error)>;

  explicit DeferredWebService(Maker make);
  ~DeferredWebService() override;

  WebRequestPtr get(const std::string& url) override;
  WebRequestPtr head(const std::string& url) override;
  WebRequestPtr download(const std::string& url, const std::filesystem::path& file,
                         DownloadWatcher watcher = {}) override;
  WebRequestPtr getPrefix(const std::string& url, size_t maxBytes) override;
  std::vector<WebRequestPtr> poll(double maxWaitSeconds) override;
  void setOffline(bool offline) override;
  bool offline() const override { return offline_; }
  size_t inFlight() const override;

  // Whether the real service has been made (by a request).
  bool made() const { return made_; }

 private:
  WebService& service();

  Maker make_;
  std::unique_ptr<WebService> real_;
  bool made_ = false;
  bool offline_ = false;
};

}  // namespace mv
