/*
 * Serves HTTP on a loopback port the system picks, with one request and one reply per connection.
 * The acceptor thread starts a worker for each connection, and serve reads the request there, logs
 * it, asks the handler for a reply and closes. lock_ guards seen_ and workers_, but the handler
 * runs outside it and may run on several workers at once, so it has to protect state of its own.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>

namespace iotest {

namespace {

bool sendAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection the
    // client has closed into an error return instead of a SIGPIPE that would end the test program.
    const ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += size_t(n);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

LoopbackHttp::LoopbackHttp(Handler handler) : handler_(std::move(handler)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listen_, 64);
  socklen_t len = sizeof a;
  // The bind above asked for port 0, so the number the system chose is read back here for Url and
  // Port.
  getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stop_ even when no client ever connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

LoopbackHttp::~LoopbackHttp() {
  stop_ = true;
  // The acceptor goes first because it alone adds to workers_; after that the list can be walked
  // without the lock.
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
  ::close(listen_);
}

std::string LoopbackHttp::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequestSeen> LoopbackHttp::Seen() {
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

void LoopbackHttp::serve(int fd) {
  std::string in;
  char buf[8192];
  // One limit covers head and body together; sending the reply is not bound by it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    size_t end = in.find("\r\n\r\n");
    if (end != std::string::npos) {
      HttpRequestSeen req;
      const std::string head = in.substr(0, end);
      size_t lineEnd = head.find("\r\n");
      const std::string first = head.substr(0, lineEnd);
      // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the path is the 6 characters from
      // 4.
      const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
      req.method = first.substr(0, sp1);
      req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
      size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        const std::string line = head.substr(pos, e - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
          size_t v = colon + 1;
          while (v < line.size() && line[v] == ' ') ++v;
          req.headers[name] = line.substr(v);
        }
        pos = e + 2;
      }
      size_t want = 0;
      if (auto it = req.headers.find("content-length"); it != req.headers.end()) want = std::stoul(it->second);
      // The head's length, 4 bytes for the blank line and the body: a 50-byte head with a 5-byte
      // body needs 59. Body bytes that came along with the head already count.
      while (in.size() < end + 4 + want && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
      }
      req.body = in.substr(end + 4, want);
      {
        // Logged before the reply goes out, so a client holding its answer finds the request in
        // Seen. The block ends the lock before the handler runs, which may therefore call Seen
        // itself.
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(req);
      }
      const HttpReply reply = handler_(req);
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
      for (const auto& h : reply.headers) out += h.first + ": " + h.second + "\r\n";
      if (reply.contentLength && reply.status != 204)
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n";
      if (reply.chunkDelayMs <= 0) {
        sendAll(fd, out + reply.body);
      } else {
        sendAll(fd, out);
        // A 10000-byte body goes out as 4096, 4096 and 1808 bytes, with the pause before the first
        // piece too.
        for (size_t off = 0; off < reply.body.size(); off += 4096) {
          std::this_thread::sleep_for(std::chrono::milliseconds(reply.chunkDelayMs));
          if (!sendAll(fd, reply.body.substr(off, 4096))) break;
        }
      }
      break;
    }
    // stop_ is looked at only while the head is incomplete; a request already being answered runs
    // to its end and the destructor waits for it.
    if (std::chrono::steady_clock::now() > deadline || stop_) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, size_t(n));
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace iotest
