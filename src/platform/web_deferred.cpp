/*
 * Puts off making the real web service until a request is started, then forwards requests and
 * polls to it. service() runs the maker at most once. When the maker yields nothing, a substitute
 * takes its place and fails each request with the maker's reason, so callers learn of it through
 * poll() like any other failure. Polling or counting requests never triggers the making.
 */
#include "platform/web_deferred.h"

#include <utility>

namespace mv {

namespace {

// Stands in for a service that could not be made: every request ends with the reason, handed
// over by the next poll as the real service would hand over a failure.
class UnavailableWebService final : public WebService {
 public:
  explicit UnavailableWebService(std::string reason) : reason_(std::move(reason)) {}

  WebRequestPtr get(const std::string& url) override { return fail(url, "GET", {}); }
  WebRequestPtr head(const std::string& url) override { return fail(url, "HEAD", {}); }
  WebRequestPtr download(const std::string& url, const std::filesystem::path& file,
                         DownloadWatcher) override {
    return fail(url, "GET", file);
  }
  WebRequestPtr getPrefix(const std::string& url, size_t) override { return fail(url, "GET", {}); }
  std::vector<WebRequestPtr> poll(double) override {
    for (auto& r : waiting_) {
      r->error = reason_;
      r->progress = 1;
      r->done = true;
    }
    // Leaves waiting_ empty, so a request is handed over once and inFlight() falls back to 0.
    // fail() appends, so the result is in start order.
    return std::exchange(waiting_, {});
  }
  void setOffline(bool offline) override { offline_ = offline; }
  bool offline() const override { return offline_; }
  size_t inFlight() const override { return waiting_.size(); }

 private:
  // The request goes back with done still false; its error appears only at the next poll(). The
  // file path is just recorded, and nothing is created on disk.
  WebRequestPtr fail(const std::string& url, const char* method, const std::filesystem::path& file) {
    auto r = std::make_shared<WebRequest>();
    r->url = url;
    r->method = method;
    r->file = file;
    r->sequence = ++sequence_;
    waiting_.push_back(r);
    return r;
  }

  std::string reason_;
  std::vector<WebRequestPtr> waiting_;
  uint64_t sequence_ = 0;
  bool offline_ = false;
};

}  // namespace

DeferredWebService::DeferredWebService(Maker make) : make_(std::move(make)) {}
DeferredWebService::~DeferredWebService() = default;

WebService& DeferredWebService::service() {
  if (!made_) {
    made_ = true;
    std::string error;
    // Calling an empty std::function would throw, so a missing maker counts as one that made
    // nothing.
    real_ = make_ ? make_(&error) : nullptr;
    if (!real_) real_ = std::make_unique<UnavailableWebService>("no web service: " + (error.empty() ? "none made" : error));
    // Must precede the first forwarded request, or that one could go out although offline was set.
    real_->setOffline(offline_);
  }
  return *real_;
}

WebRequestPtr DeferredWebService::get(const std::string& url) { return service().get(url); }
WebRequestPtr DeferredWebService::head(const std::string& url) { return service().head(url); }
WebRequestPtr DeferredWebService::download(const std::string& url, const std::filesystem::path& file,
                                           DownloadWatcher watcher) {
  return service().download(url, file, std::move(watcher));
}
WebRequestPtr DeferredWebService::getPrefix(const std::string& url, size_t maxBytes) {
  return service().getPrefix(url, maxBytes);
}

// Before the first request there is nothing to hand over or wait for.
std::vector<WebRequestPtr> DeferredWebService::poll(double maxWaitSeconds) {
  return real_ ? real_->poll(maxWaitSeconds) : std::vector<WebRequestPtr>{};
}

void DeferredWebService::setOffline(bool offline) {
  // Remembered even without a service, for service() to apply later.
  offline_ = offline;
  if (real_) real_->setOffline(offline);
}

size_t DeferredWebService::inFlight() const { return real_ ? real_->inFlight() : 0; }

}  // namespace mv
