// CurlWebService: one transfer thread drives a curl multi handle; poll() on the main thread
// collects what it finished. The two sides share only the queues below (under one mutex) and
// the progress counters (atomics); request objects are touched by the main thread alone.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/web.h"

namespace mv {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kBufferSize = 512 * 1024;
constexpr long kMaxRedirects = 5;
const char* const kUserAgent = "molvaren/0.1";

bool startsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

bool isFileAddress(const std::string& url) { return startsWithNoCase(url, "file:"); }

// curl rejects addresses holding spaces or control characters; paths in the data folder may
// hold spaces, so those bytes are escaped here. Existing escapes are left alone.
std::string escapeForCurl(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string trim(std::string s) {
  auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && isSpace(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  return s.substr(i);
}

std::string secondsText(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

// Packages run to tens of megabytes. Filling a fresh buffer that size page by page costs more
// than the loopback transfer itself, so large buffers ask for huge pages where the kernel has
// them on request.
void preferHugePages(const void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = 2u << 20;
  auto begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// One request as the transfer thread sees it. After it is queued as finished, only the main
// thread touches it.
struct Transfer {
  uint64_t sequence = 0;
  std::string url;
  bool head = false;
  bool file = false;
  uint64_t limit = 0;
  // A GET of the start of the body only: bytes kept at most (0: the whole body), and whether
  // the transfer was ended on purpose once they had come.
  uint64_t prefix = 0;
  bool prefixReached = false;

  CURL* easy = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Clock::time_point startedAt;
  Clock::time_point lastData;
  bool reserved = false;
  bool tooLarge = false;
  bool stalled = false;
  // A download to a file: the body goes to fd as it arrives (into toFile).
  std::filesystem::path toFile;
  int fd = -1;
  bool writeFailed = false;
  DownloadWatcher watcher;

  // Results.
  std::vector<uint8_t> body;
  std::string statusLine;
  WebHeaders headers;
  std::string lastHeaderName;
  long status = 0;
  std::string error;
  bool networkError = false;

  std::atomic<uint64_t> received{0};
  std::atomic<uint64_t> expected{0};
};

using TransferPtr = std::shared_ptr<Transfer>;

struct CurlWebService::Impl {
  WebConfig config;

  // Main thread only.
  uint64_t nextSequence = 1;
  bool offline = false;
  struct Active {
    WebRequestPtr request;
    TransferPtr transfer;
  };
  std::map<uint64_t, Active> active;  // by sequence, so in start order

  // Shared with the transfer thread, under mutex.
  mutable std::mutex mutex;
  std::condition_variable finishedChanged;
  std::vector<TransferPtr> pending;   // to be started
  std::vector<uint64_t> cancelled;    // to fail as "no network"
  std::vector<TransferPtr> finished;  // ended, waiting for poll()
  bool stopping = false;

  // Transfer thread only.
  CURLM* multi = nullptr;
  std::unordered_map<CURL*, TransferPtr> running;
  std::thread worker;

  // Every request keeps a timeout and a limit: values that would switch them off fall back to
  // the defaults. Bounded, every value converts to curl's longs and offsets and to clock times
  // without overflow (a time-out of 1e16 s once became one millisecond).
  static WebConfig sane(WebConfig c) {
    WebConfig d;
    if (!(c.connectTimeout > 0)) c.connectTimeout = d.connectTimeout;
    if (!(c.stallTimeout > 0)) c.stallTimeout = d.stallTimeout;
    c.connectTimeout = std::min(c.connectTimeout, kLongestWebTimeout);
    c.stallTimeout = std::min(c.stallTimeout, kLongestWebTimeout);
    if (c.replyLimit == 0) c.replyLimit = d.replyLimit;
    c.replyLimit = std::min<uint64_t>(c.replyLimit, std::numeric_limits<curl_off_t>::max());
    return c;
  }

  explicit Impl(WebConfig c) : config(sane(c)) {
    globalInit();
    multi = curl_multi_init();
    worker = std::thread([this] { run(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    worker.join();
    for (auto& [easy, t] : running) {
      curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      dropFile(*t);
    }
    curl_multi_cleanup(multi);
  }

  WebRequestPtr start(const std::string& url, bool head, const std::filesystem::path& into = {},
                      uint64_t prefix = 0, DownloadWatcher watcher = {}) {
    auto request = std::make_shared<WebRequest>();
    request->url = url;
    request->method = head ? "HEAD" : "GET";
    request->sequence = nextSequence++;
    request->file = into;

    auto t = std::make_shared<Transfer>();
    t->sequence = request->sequence;
    t->url = escapeForCurl(url);
    t->head = head;
    t->file = isFileAddress(url);
    t->limit = config.replyLimit;
    t->prefix = prefix;
    active[t->sequence] = Active{request, t};

    if (!into.empty()) {
      t->toFile = into;
      t->watcher = std::move(watcher);
      t->fd = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (t->fd < 0) {
        t->error = "cannot write " + into.string() + ": " + std::strerror(errno);
        std::lock_guard lock(mutex);
        finished.push_back(t);
        return request;
      }
    }
    if (offline && !t->file) {
      failOffline(*t);
      std::lock_guard lock(mutex);
      finished.push_back(t);
      return request;
    }
    {
      std::lock_guard lock(mutex);
      pending.push_back(t);
    }
    curl_multi_wakeup(multi);
    return request;
  }

  // A download's file goes with a failure: nothing half-received stays on disk.
  static void dropFile(Transfer& t) {
    if (t.fd >= 0) ::close(t.fd);
    t.fd = -1;
    if (!t.toFile.empty()) ::unlink(t.toFile.c_str());
  }

  static void closeFile(Transfer& t) {
    if (t.fd >= 0 && ::close(t.fd) != 0 && t.error.empty()) t.error = "could not store the reply";
    t.fd = -1;
    if (!t.error.empty()) dropFile(t);
  }

  static void failOffline(Transfer& t) {
    dropFile(t);
    t.body.clear();
    t.headers.clear();
    t.status = 0;
    t.error = "no network";
    t.networkError = true;
  }

  // ---- transfer thread ----

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    t->lastData = Clock::now();
    if (line.compare(0, 5, "HTTP/") == 0) {
      // A new response (after a redirect or an interim reply): only the last one counts.
      t->statusLine = trim(line);
      t->headers.clear();
      t->lastHeaderName.clear();
      t->body.clear();
      if (t->fd >= 0 && (::ftruncate(t->fd, 0) != 0 || ::lseek(t->fd, 0, SEEK_SET) != 0)) t->writeFailed = true;
      if (t->fd >= 0 && t->watcher) t->watcher(0);
      t->reserved = false;
      t->received = 0;
      t->expected = 0;
      return n;
    }
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      // Obsolete folded continuation of the previous header.
      if (!t->lastHeaderName.empty()) t->headers[t->lastHeaderName] += " " + trim(line);
      return n;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos) return n;  // blank line ending the block
    std::string name = trim(line.substr(0, colon));
    std::string value = trim(line.substr(colon + 1));
    if (name.empty()) return n;
    auto it = t->headers.find(name);
    if (it == t->headers.end()) {
      t->headers.emplace(name, value);
    } else {
      it->second += ", " + value;
    }
    t->lastHeaderName = name;
    return n;
  }

  static size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    t->lastData = Clock::now();
    if (t->prefix > 0) return keepPrefix(*t, data, n);
    if (!t->reserved) {
      t->reserved = true;
      curl_off_t length = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) {
        t->expected = static_cast<uint64_t>(length);
        if (static_cast<uint64_t>(length) <= t->limit && t->fd < 0) {
          t->body.reserve(static_cast<size_t>(length));
          preferHugePages(t->body.data(), t->body.capacity());
        }
      }
    }
    // The size check up front needs a Content-Length; this one also catches replies without it.
    if (t->received + n > t->limit) {
      t->tooLarge = true;
      return 0;
    }
    if (t->fd >= 0) return writeToFile(*t, data, n) ? n : 0;
    if (t->body.size() + n > t->body.capacity()) {
      // Grown by hand so that the new buffer is advised before the copy touches it.
      std::vector<uint8_t> grown;
      grown.reserve(std::max<size_t>(t->body.size() + n, t->body.capacity() * 2));
      preferHugePages(grown.data(), grown.capacity());
      grown.assign(t->body.begin(), t->body.end());
      t->body.swap(grown);
    }
    t->body.insert(t->body.end(), data, data + n);
    t->received = t->body.size();
    return n;
  }

  // Keeps what still fits of the wanted start; once it is whole, a short count ends the
  // transfer (curl reports a write error, which conclude() takes as the success it is).
  static size_t keepPrefix(Transfer& t, const char* data, size_t n) {
    size_t room = static_cast<size_t>(t.prefix - std::min<uint64_t>(t.prefix, t.body.size()));
    size_t take = std::min(room, n);
    t.body.insert(t.body.end(), data, data + take);
    t.received = t.body.size();
    if (take == n) return n;
    t.prefixReached = true;
    return 0;
  }

  static bool writeToFile(Transfer& t, const char* data, size_t n) {
    size_t done = 0;
    while (done < n && !t.writeFailed) {
      ssize_t w = ::write(t.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) t.writeFailed = true;
      else done += static_cast<size_t>(w);
    }
    if (t.writeFailed) return false;
    t.received += n;
    if (t.watcher) t.watcher(t.received);
    return true;
  }

  void begin(const TransferPtr& t) {
    CURL* e = curl_easy_init();
    t->easy = e;
    t->startedAt = t->lastData = Clock::now();
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A name still being looked up when the service ends is left to its resolver thread rather
    // than waited for: closing the game must not hang on a slow name server.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     std::max(1L, static_cast<long>(std::lround(config.connectTimeout * 1000))));
    // curl's own slow-transfer check averages over several seconds, so it is only a backstop;
    // the exact "no byte for N seconds" check is in checkStalls().
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(std::ceil(config.stallTimeout))));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kBufferSize);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    if (t->head) {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->limit));
    }
    running[e] = t;
    curl_multi_add_handle(multi, e);
  }

  void conclude(Transfer& t, CURLcode code) {
    if (code == CURLE_WRITE_ERROR && t.prefixReached) code = CURLE_OK;
    long response = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    t.status = response;

    if (t.file) {
      if (code == CURLE_OK) {
        t.status = 200;
        if (!t.head && t.headers.find("Content-Length") == t.headers.end()) {
          t.headers["Content-Length"] = std::to_string(t.fd >= 0 ? t.received.load() : t.body.size());
        }
      } else if (code == CURLE_FILE_COULDNT_READ_FILE) {
        t.status = 404;
      }
    }

    if (t.stalled) {
      t.error = "timed out (no data for " + secondsText(config.stallTimeout) + " s)";
    } else if (code == CURLE_OK) {
      if (t.status >= 400) {
        t.error = t.statusLine.empty() ? "HTTP " + std::to_string(t.status) : t.statusLine;
      }
    } else {
      switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
          t.error = "host not found";
          t.networkError = true;
          break;
        case CURLE_COULDNT_CONNECT:
          t.error = "connection failed";
          t.networkError = true;
          break;
        case CURLE_OPERATION_TIMEDOUT:
          if (connectTime == 0 && !t.file) {
            t.error = "connection timed out";
            t.networkError = true;
          } else {
            t.error = "timed out (no data for " + secondsText(config.stallTimeout) + " s)";
          }
          break;
        case CURLE_FILESIZE_EXCEEDED:
          t.error = "reply too large";
          break;
        case CURLE_WRITE_ERROR:
          t.error = t.tooLarge ? "reply too large"
                    : t.writeFailed ? "could not store the reply in " + t.toFile.string()
                                    : "could not store the reply";
          break;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
          t.error = "connection closed before the whole reply arrived";
          break;
        case CURLE_GOT_NOTHING:
          t.error = "empty reply from server";
          break;
        case CURLE_PEER_FAILED_VERIFICATION:
          t.error = "server certificate not trusted";
          break;
        case CURLE_SSL_CONNECT_ERROR:
          t.error = "secure connection failed";
          break;
        case CURLE_UNSUPPORTED_PROTOCOL:
          t.error = "unsupported address";
          break;
        case CURLE_URL_MALFORMAT:
          t.error = "malformed address";
          break;
        case CURLE_TOO_MANY_REDIRECTS:
          t.error = "too many redirects";
          break;
        case CURLE_FILE_COULDNT_READ_FILE:
          t.error = "file not found";
          break;
        default:
          t.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
          break;
      }
    }
    // A reply that did not arrive whole is never handed over as if it had.
    if (!t.error.empty() && (code != CURLE_OK || t.stalled)) t.body.clear();
    closeFile(t);
  }

  void finish(const TransferPtr& t) {
    curl_multi_remove_handle(multi, t->easy);
    running.erase(t->easy);
    curl_easy_cleanup(t->easy);
    t->easy = nullptr;
    {
      std::lock_guard lock(mutex);
      finished.push_back(t);
    }
    finishedChanged.notify_all();
  }

  void checkStalls() {
    if (running.empty()) return;
    auto now = Clock::now();
    auto limit = std::chrono::duration<double>(config.stallTimeout);
    std::vector<TransferPtr> stalled;
    for (auto& [easy, t] : running) {
      curl_off_t connectTime = 0;
      curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
      if (connectTime == 0 && !t->file) continue;  // still connecting: the connect timeout rules
      auto since = std::max(t->lastData, t->startedAt + std::chrono::microseconds(connectTime));
      if (now - since >= limit) stalled.push_back(t);
    }
    for (auto& t : stalled) {
      t->stalled = true;
      conclude(*t, CURLE_OPERATION_TIMEDOUT);
      finish(t);
    }
  }

  void run() {
    while (true) {
      std::vector<TransferPtr> toStart;
      std::vector<uint64_t> toCancel;
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        toStart.swap(pending);
        toCancel.swap(cancelled);
      }
      for (auto& t : toStart) begin(t);
      for (uint64_t seq : toCancel) {
        for (auto& [easy, t] : running) {
          if (t->sequence != seq) continue;
          TransferPtr keep = t;
          failOffline(*keep);
          finish(keep);
          break;
        }
      }

      int still = 0;
      curl_multi_perform(multi, &still);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = running.find(msg->easy_handle);
        if (it == running.end()) continue;
        TransferPtr t = it->second;
        conclude(*t, msg->data.result);
        finish(t);
      }
      checkStalls();

      // Short waits while transfers run so that stalls are seen promptly; new requests and
      // shutdown wake the wait early.
      curl_multi_poll(multi, nullptr, 0, running.empty() ? 1000 : 50, nullptr);
    }
  }

  // ---- main thread ----

  std::vector<WebRequestPtr> poll(double maxWaitSeconds) {
    std::vector<WebRequestPtr> handed;
    if (active.empty()) return handed;
    std::vector<TransferPtr> ended;
    {
      std::unique_lock lock(mutex);
      if (finished.empty() && maxWaitSeconds > 0) {
        // A wait past a day would overflow the clock; nothing waits that long on purpose.
        maxWaitSeconds = std::min(maxWaitSeconds, kLongestWebTimeout);
        finishedChanged.wait_for(lock, std::chrono::duration<double>(maxWaitSeconds),
                                 [&] { return !finished.empty(); });
      }
      ended.swap(finished);
    }
    std::sort(ended.begin(), ended.end(),
              [](const TransferPtr& a, const TransferPtr& b) { return a->sequence < b->sequence; });
    for (auto& t : ended) {
      auto it = active.find(t->sequence);
      if (it == active.end()) continue;
      WebRequest& r = *it->second.request;
      r.status = t->status;
      r.error = std::move(t->error);
      r.networkError = t->networkError;
      r.headers = std::move(t->headers);
      r.bytes = std::move(t->body);
      r.progress = 1;
      r.done = true;
      handed.push_back(it->second.request);
      active.erase(it);
    }
    for (auto& [seq, a] : active) {
      if (a.transfer->head) continue;
      uint64_t expected = a.transfer->expected.load();
      uint64_t received = a.transfer->received.load();
      if (expected > 0) a.request->progress = std::min(1.0, double(received) / double(expected));
    }
    return handed;
  }

  void setOffline(bool value) {
    if (value == offline) return;
    offline = value;
    if (!offline) return;
    {
      std::lock_guard lock(mutex);
      for (auto& [seq, a] : active) {
        if (!a.transfer->file) cancelled.push_back(seq);
      }
      // Requests not yet picked up by the transfer thread fail without being started.
      std::erase_if(pending, [&](const TransferPtr& t) {
        if (t->file) return false;
        failOffline(*t);
        finished.push_back(t);
        return true;
      });
    }
    curl_multi_wakeup(multi);
  }
};

CurlWebService::CurlWebService(WebConfig config) : impl_(std::make_unique<Impl>(config)) {}
CurlWebService::~CurlWebService() = default;

WebRequestPtr CurlWebService::get(const std::string& url) { return impl_->start(url, false); }
WebRequestPtr CurlWebService::head(const std::string& url) { return impl_->start(url, true); }
WebRequestPtr CurlWebService::getPrefix(const std::string& url, size_t maxBytes) {
  return impl_->start(url, false, {}, std::max<uint64_t>(1, maxBytes));
}
WebRequestPtr CurlWebService::download(const std::string& url, const std::filesystem::path& file,
                                       DownloadWatcher watcher) {
  return impl_->start(url, false, file, 0, std::move(watcher));
}
std::vector<WebRequestPtr> CurlWebService::poll(double maxWaitSeconds) {
  return impl_->poll(maxWaitSeconds);
}
void CurlWebService::setOffline(bool offline) { impl_->setOffline(offline); }
bool CurlWebService::offline() const { return impl_->offline; }
size_t CurlWebService::inFlight() const { return impl_->active.size(); }
size_t CurlWebService::readyCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->finished.size();
}
const WebConfig& CurlWebService::config() const { return impl_->config; }

}  // namespace mv
