// A small HTTP/1.1 server on 127.0.0.1 for the HTTP tests: one thread, one connection at a time
// per worker thread it spawns, routes answered by a handler the test gives.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace iotest {

struct HttpRequestSeen {
  std::string method, path;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool contentLength = true;  // false: no length, the connection close ends the body
  int chunkDelayMs = 0;       // > 0: the body goes in 4096-byte pieces with this pause
};

class LoopbackHttp {
 public:
  using Handler = std::function<HttpReply(const HttpRequestSeen&)>;
  explicit LoopbackHttp(Handler handler);
  ~LoopbackHttp();
  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpRequestSeen> Seen();

 private:
  void serve(int fd);
  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> workers_;
  std::vector<HttpRequestSeen> seen_;
};

}  // namespace iotest
