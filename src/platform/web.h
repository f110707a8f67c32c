// Placeholder until the web layer lands: the interface the frame loop drives.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv {

struct WebRequest {
  std::string url, method;
  bool done = false;
  double progress = 0;
  std::string error;
  long status = 0;
  std::map<std::string, std::string> headers;
  std::vector<uint8_t> bytes;
  uint64_t sequence = 0;
  bool networkError = false;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

class WebService {
 public:
  virtual ~WebService() = default;
  virtual std::shared_ptr<WebRequest> get(const std::string& url) = 0;
  virtual std::shared_ptr<WebRequest> head(const std::string& url) = 0;
  virtual void poll(double maxWaitSeconds) = 0;
  virtual void setOffline(bool offline) = 0;
  virtual size_t inFlight() const = 0;
};

}  // namespace mv
