/*
 * Serves canned replies over loopback HTTP, with one thread accepting connections and a further
 * thread for each connection. A single mutex guards the routes, opened gates, request log, open
 * sockets and stop flag, and one condition variable wakes threads held at a gate or in a stalled
 * reply. Stopping sets the flag, shuts the sockets down, wakes the accept loop through a pipe and
 * joins it before the connection threads, so none can be added once their list is taken.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>

namespace mv::test {

namespace {

const char* reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

Reply Reply::text(std::string s, int status) {
  Reply r;
  r.status = status;
  r.body = std::make_shared<const std::string>(std::move(s));
  r.headers.emplace_back("Content-Type", "text/plain");
  return r;
}

// Shares the caller's string instead of copying it. It must not be null, since serve dereferences
// the body.
Reply Reply::bytes(std::shared_ptr<const std::string> s, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(s);
  r.headers.emplace_back("Content-Type", "application/octet-stream");
  return r;
}

HttpServer::HttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which is read back below, so several servers can run
  // side by side.
  addr.sin_port = 0;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("bind/listen failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Started last, because the loop uses the listening socket and the pipe at once.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces an earlier reply for the path; a request already being answered keeps its own copy.
void HttpServer::route(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

// The path stays in the set, so a gate may be opened before its request arrives, and later
// requests pass without waiting.
void HttpServer::open(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    openGates_.insert(path);
  }
  changed_.notify_all();
}

std::vector<std::string> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Counts requests held at a gate, so a caller can tell that one has arrived before opening it.
size_t HttpServer::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void HttpServer::stop() {
  {
    std::lock_guard lock(mutex_);
    // Lets the destructor follow an explicit stop without joining or closing twice.
    if (stopping_) return;
    stopping_ = true;
    // Wakes connection threads blocked in recv or send.
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  char c = 1;
  (void)!::write(wakePipe_[1], &c, 1);
  acceptThread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined without the lock, because each takes it to finish; joining under it
    // would deadlock.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
  ::close(listenFd_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

void HttpServer::acceptLoop() {
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listening socket, so a stop wins over a connection that is still pending.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Tested under the same lock as the insertion below: a socket added after stop had gone
    // through the set would not be shut down, and joining its thread could hang.
    if (stopping_) {
      ::close(fd);
      return;
    }
    connections_.insert(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

bool HttpServer::sendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // gone into an error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void HttpServer::serve(int fd) {
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    // Erased and closed under one lock, so stop cannot shut down a descriptor number that has
    // since been reused.
    connections_.erase(fd);
    ::close(fd);
  };
  auto lineEnd = request.find("\r\n");
  auto sp1 = request.find(' ');
  auto sp2 = sp1 == std::string::npos ? sp1 : request.find(' ', sp1 + 1);
  // "GET /a?x=1 HTTP/1.1" gives method "GET" and path "/a". A second space beyond the line end
  // means the request line is incomplete, and the connection closes without a reply.
  if (lineEnd == std::string::npos || sp2 == std::string::npos || sp2 > lineEnd) {
    finish();
    return;
  }
  std::string method = request.substr(0, sp1);
  std::string target = request.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string path = target.substr(0, target.find('?'));

  Reply reply;
  {
    std::unique_lock lock(mutex_);
    // Logged before the gate, so a held request already shows in requests().
    requests_.push_back(method + " " + path);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      reply = Reply::text("no such page\n", 404);
    } else {
      // A copy, because waiting releases the lock and route may then replace the entry.
      reply = it->second;
    }
    if (reply.gated && !(reply.gateGetOnly && method == "HEAD")) {
      ++waiting_;
      changed_.wait(lock, [&] { return stopping_ || openGates_.count(path) > 0; });
      --waiting_;
    }
    if (stopping_) {
      // finish takes the same mutex, so it must be released first.
      lock.unlock();
      finish();
      return;
    }
  }

  bool head = method == "HEAD";
  if (head && reply.refuseHead) {
    reply = Reply::text("", 405);
    reply.headers.emplace_back("Allow", "GET");
  }
  const std::string& body = *reply.body;
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonFor(reply.status) +
                    "\r\nConnection: close\r\n";
  // Without a length, the client learns where the body ends from the close of the connection.
  if (reply.mode != Reply::Body::NoLength) {
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  for (auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (!sendAll(fd, out.data(), out.size()) || head) {
    finish();
    return;
  }

  switch (reply.mode) {
    case Reply::Body::Whole:
    case Reply::Body::NoLength:
      sendAll(fd, body.data(), body.size());
      break;
    case Reply::Body::CloseHalfway:
      // The header has promised the full size: of 11 bytes, 5 are sent before the connection ends.
      sendAll(fd, body.data(), body.size() / 2);
      break;
    case Reply::Body::StallHalfway: {
      sendAll(fd, body.data(), body.size() / 2);
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_; });
      break;
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes (a close with unread input would
  // reset the connection and could drop the tail of the reply).
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  finish();
}

}  // namespace mv::test
