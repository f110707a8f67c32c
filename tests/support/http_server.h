// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks, written on raw sockets so that
// it can misbehave on purpose: cut a body short, stall, leave out Content-Length, refuse HEAD.
// One thread per connection; every reply closes its connection.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mv::test {

struct Reply {
  enum class Body {
    Whole,         // Content-Length and the whole body
    NoLength,      // no Content-Length; the end of the body is the end of the connection
    CloseHalfway,  // the full Content-Length, half the body, then the connection closes
    StallHalfway,  // the full Content-Length, half the body, then nothing until the server stops
  };

  int status = 200;
  std::shared_ptr<const std::string> body = std::make_shared<std::string>();
  Body mode = Body::Whole;
  bool refuseHead = false;  // HEAD gets 405 Method Not Allowed; GET is served
  bool gated = false;       // the reply waits until open(path) is called
  bool gateGetOnly = false; // with gated: HEAD is answered at once, only GET waits
  std::vector<std::pair<std::string, std::string>> headers;  // sent after the standard ones

  static Reply text(std::string s, int status = 200);
  static Reply bytes(std::shared_ptr<const std::string> s, int status = 200);
};

class HttpServer {
 public:
  HttpServer();  // listens on an ephemeral port at once
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

  // Unknown paths get 404 with a short body.
  void route(const std::string& path, Reply reply);
  // Lets the gated replies of path go (those waiting and those to come).
  void open(const std::string& path);
  // Requests seen so far, as "METHOD /path".
  std::vector<std::string> requests() const;
  // Replies to gated paths currently held back.
  size_t waiting() const;

  void stop();

 private:
  void acceptLoop();
  void serve(int fd);
  bool sendAll(int fd, const char* data, size_t size);

  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, Reply> routes_;
  std::set<std::string> openGates_;
  size_t waiting_ = 0;
  std::vector<std::string> requests_;
  std::set<int> connections_;
  std::vector<std::thread> workers_;
};

}  // namespace mv::test
