#include "online_service.h"
#include "support/loopback.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace online_test {

namespace {

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> form(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const size_t eq = piece.find('=');
    if (!piece.empty()) out[decode(piece.substr(0, eq))] = eq == std::string::npos ? "" : decode(piece.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

std::string pkceChallengeOf(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &n, EVP_sha256(), nullptr);
  unsigned char b64[128];
  const int len = EVP_EncodeBlock(b64, digest, int(n));
  std::string out(reinterpret_cast<char*>(b64), size_t(len));
  for (char& ch : out) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::string Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

Service::Service() {
  key_ = EVP_RSA_gen(2048);
  cert_ = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
  X509_set_pubkey(cert_, key_);
  X509_NAME* name = X509_get_subject_name(cert_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  X509_set_issuer_name(cert_, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert_, cert_, nullptr, nullptr, 0);
  const std::pair<const char*, const char*> exts[] = {{"subjectAltName", "IP:127.0.0.1"},
                                                      {"basicConstraints", "critical,CA:TRUE"}};
  for (const auto& [ext, value] : exts) {
    X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &v3, ext, value);
    X509_add_ext(cert_, e, -1);
    X509_EXTENSION_free(e);
  }
  X509_sign(cert_, key_, EVP_sha256());
  caPath_ = (std::filesystem::temp_directory_path() / ("vx_online_ca_" + std::to_string(getpid()) + ".pem")).string();
  FILE* f = std::fopen(caPath_.c_str(), "w");
  PEM_write_X509(f, cert_);
  std::fclose(f);

  ctx_ = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx_, cert_);
  SSL_CTX_use_PrivateKey(ctx_, key_);
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listenFd_, 16);
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept(listenFd_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  });
}

Service::~Service() {
  stop_ = true;
  releaseRefresh();
  acceptor_.join();
  for (std::thread& t : workers_) t.join();
  close(listenFd_);
  SSL_CTX_free(ctx_);
  X509_free(cert_);
  EVP_PKEY_free(key_);
  std::remove(caPath_.c_str());
}

void Service::override(const std::string& path, const Reply& reply) {
  std::lock_guard<std::mutex> g(lock_);
  overrides_[path] = reply;
}

void Service::clearOverrides() {
  std::lock_guard<std::mutex> g(lock_);
  overrides_.clear();
}

std::vector<Request> Service::requests() {
  std::lock_guard<std::mutex> g(lock_);
  return seen_;
}

std::vector<Request> Service::requestsTo(const std::string& path) {
  std::vector<Request> out;
  for (const Request& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

std::string Service::challenge() {
  std::lock_guard<std::mutex> g(lock_);
  return challenge_;
}

bool Service::verifierMatched() {
  std::lock_guard<std::mutex> g(lock_);
  return verifierMatched_;
}

void Service::serve(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string data;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, size_t(n));
    }
    if (headerEnd != std::string::npos) {
      Request r;
      const std::string head = data.substr(0, headerEnd);
      size_t lineEnd = head.find("\r\n");
      const std::string line = head.substr(0, lineEnd);
      const size_t s1 = line.find(' '), s2 = line.find(' ', s1 + 1);
      r.method = line.substr(0, s1);
      const std::string target = line.substr(s1 + 1, s2 - s1 - 1);
      const size_t q = target.find('?');
      r.path = target.substr(0, q);
      if (q != std::string::npos) r.query = target.substr(q + 1);
      size_t length = 0;
      while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string h = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = h.find(':');
        if (colon != std::string::npos) {
          std::string value = h.substr(colon + 1);
          while (!value.empty() && value[0] == ' ') value.erase(0, 1);
          r.headers.emplace_back(h.substr(0, colon), value);
          if (strcasecmp(h.substr(0, colon).c_str(), "Content-Length") == 0) length = std::stoul(value);
        }
        lineEnd = next;
      }
      r.body = data.substr(headerEnd + 4);
      while (r.body.size() < length) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        r.body.append(buf, size_t(n));
      }
      Reply special;
      const std::string reply = answer(r, &special);
      {
        std::lock_guard<std::mutex> g(lock_);
        seen_.push_back(r);
      }
      if (special.hang) {
        // Until the client gives up or the service stops.
        while (!stop_) {
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, 20) > 0 && SSL_read(ssl, buf, sizeof buf) <= 0) break;
        }
      } else if (!special.drop) {
        SSL_write(ssl, reply.data(), int(reply.size()));
        SSL_shutdown(ssl);
      }
    }
  }
  SSL_free(ssl);
  close(fd);
}

std::string Service::answer(const Request& r, Reply* special) {
  int status = 200;
  std::string body, location;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (auto it = overrides_.find(r.path); it != overrides_.end()) {
      *special = it->second;
      status = it->second.status;
      body = it->second.body;
    }
  }
  if (body.empty() && !special->drop && !special->hang) {
    if (r.path == "/oauth/authorize") {
      auto q = form(r.query);
      {
        std::lock_guard<std::mutex> g(lock_);
        challenge_ = q["code_challenge"];
      }
      status = 302;
      location = q["redirect_uri"] + "?" +
                 (denyAuthorization ? "error=access_denied" : "code=" + std::string("code%2B%2F%3D%26%3Fx")) +
                 "&state=" + q["state"];
    } else if (r.path == "/oauth/token") {
      auto f = form(r.body);
      if (f["client_id"] != kClientId || f["client_secret"] != kClientSecret) {
        status = 401;
        body = R"({"error":"invalid_client"})";
      } else if (f["grant_type"] == "authorization_code" && f["code"] == kCode) {
        std::lock_guard<std::mutex> g(lock_);
        verifierMatched_ = !challenge_.empty() && pkceChallengeOf(f["code_verifier"]) == challenge_;
        body = std::string(R"({"access_token":")") + kAccess1 + R"(","token_type":"Bearer","expires_in":)" + std::to_string(expiresIn) +
               (omitRefreshToken ? "" : std::string(R"(,"refresh_token":")") + kRefresh1 + "\"") + "}";
      } else if (f["grant_type"] == "refresh_token" && f["refresh_token"] == kRefresh1) {
        std::unique_lock<std::mutex> g(lock_);
        refreshReleased_.wait_for(g, std::chrono::seconds(30), [this] { return !refreshHeld_ || stop_.load(); });
        body = std::string(R"({"access_token":")") + kAccess2 +
               R"(","token_type":"Bearer","expires_in":7200,"refresh_token":"refresh-token-two"})";
      } else {
        status = 400;
        body = R"({"error":"invalid_grant"})";
      }
    } else if (r.path.rfind("/api/v4/leaderboards/", 0) == 0) {
      const std::string auth = r.header("Authorization");
      if (auth != std::string("Bearer ") + kAccess1 && auth != std::string("Bearer ") + kAccess2) {
        status = 401;
        body = R"({"message":"Unauthenticated."})";
      } else if (r.method == "POST") {
        status = 201;
        body = R"({"id":7,"value":)" + form(r.body)["value"] + "}";
      } else {
        body = R"({"data":[{"id":7,"value":150}]})";
      }
    } else {
      status = 404;
      body = "{}";
    }
  }
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  if (!location.empty()) out += "Location: " + location + "\r\n";
  out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
  return out;
}

std::string deliver(int port, const std::string& text) {
  const int fd = Loopback_Connect(port);
  std::string got;
  if (fd >= 0) {
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // the listener closes when done
    while (std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    close(fd);
  }
  return got;
}

void Browser::open(const std::string& url, const std::string& caFile) {
  // libcurl's global set-up is not thread-safe, and curl_easy_init on the browser's thread would
  // run it there while the engine's first request runs it on the main thread: here, once, first.
  static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)curlReady;
  join();
  authorizeUrl = url;
  done_ = false;
  thread_ = std::thread([this, caFile] {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, authorizeUrl.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    if (curl_easy_perform(c) == CURLE_OK) {
      char* next = nullptr;
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
      if (next) redirect = next;
    }
    curl_easy_cleanup(c);
    // http://127.0.0.1:PORT/?query
    const std::string prefix = "http://127.0.0.1:";
    if (redirect.rfind(prefix, 0) == 0) {
      const size_t slash = redirect.find('/', prefix.size());
      listenerPort = std::stoi(redirect.substr(prefix.size(), slash - prefix.size()));
      redirectRequest = "GET " + redirect.substr(slash) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                        std::to_string(listenerPort) + "\r\nUser-Agent: scripted-browser\r\nAccept: */*\r\n\r\n";
      answer = deliver(listenerPort, redirectRequest);
    }
    done_ = true;
  });
}

void Browser::join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace online_test
