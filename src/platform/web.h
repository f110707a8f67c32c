// Web requests: GET and HEAD of network and file addresses, polled once per frame.
//
// A request object is shared between the caller and the service. The service changes its fields
// only inside poll(), on the thread that calls poll() (the main thread), so game code can read
// them at any time without locks. The transfers themselves run elsewhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mv {

// Header names compare without regard to ASCII letter case ("content-length" finds
// "Content-Length").
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using WebHeaders = std::map<std::string, std::string, CaseInsensitiveLess>;

struct WebRequest {
  std::string url;
  std::string method;  // "GET" or "HEAD"
  bool done = false;
  // 0 to 1. For a GET with a known Content-Length, received / expected while it runs; otherwise
  // 0 until done. Always 1 once done, whatever the outcome.
  double progress = 0;
  // Empty on success. Set for every failure, including an HTTP error status (400 and above),
  // since callers treat a non-empty error as failure.
  std::string error;
  // HTTP status of the last response; 200 for a file that was read, 404 for a missing file;
  // 0 when no response arrived.
  long status = 0;
  // Headers of the last response (after redirects), names as the server sent them. Repeated
  // headers are joined with ", ".
  WebHeaders headers;
  std::vector<uint8_t> bytes;
  // A download to a file: where the body went as it arrived (bytes stays empty). After a success
  // the file holds the whole body; after a failure it is gone.
  std::filesystem::path file;
  // Start order within the service, counting from 1.
  uint64_t sequence = 0;
  // No connection could be made: offline, host not found, connection refused or timed out.
  bool networkError = false;

  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

using WebRequestPtr = std::shared_ptr<WebRequest>;

// Told how many bytes of a download's body lie in its file: after each write, and 0 when the
// file was emptied for a new reply. Called on the transfer thread, which waits for it, so it
// must return at once (hand the work to a thread of its own).
using DownloadWatcher = std::function<void(uint64_t bytesInFile)>;

// All calls come from one thread (the main thread).
class WebService {
 public:
  virtual ~WebService() = default;
  virtual WebRequestPtr get(const std::string& url) = 0;
  virtual WebRequestPtr head(const std::string& url) = 0;
  // A GET whose body is written to `file` (created, or emptied) as it arrives instead of being
  // kept in memory, for replies too large to hold. The file is not synced. A watcher, when
  // given, follows the file as it fills (whoever checks the body as it arrives).
  virtual WebRequestPtr download(const std::string& url, const std::filesystem::path& file,
                                 DownloadWatcher watcher = {}) = 0;
  // A GET that keeps only the first `maxBytes` bytes of the body and then ends the transfer,
  // for callers that look at the start of a page only. A reply cut short this way is a success
  // (its status and headers are those the server sent).
  virtual WebRequestPtr getPrefix(const std::string& url, size_t maxBytes) = 0;
  // Hands finished requests over (sets their fields, done last) and refreshes the progress of
  // the others. While requests are in flight and none has finished, waits up to maxWaitSeconds
  // for one (0: not at all); returns at once when nothing is in flight. Returns the requests
  // handed over by this call, in start order, so that whoever waits on them can be resumed in
  // that order.
  virtual std::vector<WebRequestPtr> poll(double maxWaitSeconds) = 0;
  // Offline: every request to a network address, new or in flight, fails with the error
  // "no network" and networkError set. File addresses always work.
  virtual void setOffline(bool offline) = 0;
  virtual bool offline() const = 0;
  // Requests started and not yet handed over.
  virtual size_t inFlight() const = 0;
};

// The longest time-out a request keeps, in seconds: a day. Longer ones are typos, and far
// longer ones no longer convert to the milliseconds and clock times a transfer counts in.
inline constexpr double kLongestWebTimeout = 86400;

// Zero or negative values mean the default, so that no request runs without a timeout or limit;
// time-outs past kLongestWebTimeout are taken as that.
struct WebConfig {
  double connectTimeout = 10;        // seconds to set up a connection
  double stallTimeout = 20;          // seconds without a single byte before giving up
  uint64_t replyLimit = 512u << 20;  // largest reply body accepted, in bytes
};

// libcurl's multi interface, driven by a transfer thread owned by the service. TLS peers are
// always verified; redirects are followed (at most 5, network addresses only); only http,
// https and file addresses are accepted.
class CurlWebService final : public WebService {
 public:
  explicit CurlWebService(WebConfig config = {});
  ~CurlWebService() override;
  CurlWebService(const CurlWebService&) = delete;
  CurlWebService& operator=(const CurlWebService&) = delete;

  WebRequestPtr get(const std::string& url) override;
  WebRequestPtr head(const std::string& url) override;
  WebRequestPtr download(const std::string& url, const std::filesystem::path& file,
                         DownloadWatcher watcher = {}) override;
  WebRequestPtr getPrefix(const std::string& url, size_t maxBytes) override;
  std::vector<WebRequestPtr> poll(double maxWaitSeconds) override;
  void setOffline(bool offline) override;
  bool offline() const override;
  size_t inFlight() const override;

  // Requests whose transfer has ended but which poll() has not handed over yet. For tests that
  // need several requests finished before one poll.
  size_t readyCount() const;

  const WebConfig& config() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mv
