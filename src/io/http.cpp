/*
 * Runs blocking libcurl transfers on worker threads, while the main thread starts and collects
 * them. A launch takes a slot in g_slots or, when all are busy, leaves the record queued; the
 * worker then fills the record through the libcurl callbacks and sets threadDone. Http_ReapThreads
 * polls that flag, joins the thread, marks the record finished and gives a freed slot to a waiting
 * request, so queued work depends on its being called. The slot table has no lock and belongs to
 * the main thread.
 */
#include "io/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/console.h"
#include "core/named_mutex.h"
#include "data/ds_interface.h"

namespace {

// Slots 0 to g_count - 1 are in use, without gaps. A thread must be joined or detached before its
// slot is overwritten, since assigning to a joinable std::thread ends the process.
struct ThreadSlot {
  std::thread thread;
  HttpRecord* record = nullptr;
};

ThreadSlot g_slots[kHttpMaxThreads];
int32_t g_count = 0;
bool g_inUse = false;
std::atomic<int32_t> g_connectMs{30000};
std::atomic<int32_t> g_totalMs{0};
std::atomic<int32_t> g_stallSeconds{kHttpDefaultStallSeconds};
std::atomic<int64_t> g_maxReply{kHttpDefaultMaxReply};
std::mutex g_caLock;
std::string g_caFile;

using ThreadRoutine = void (*)(HttpRecord*);

// libcurl, and the TLS, Kerberos and directory libraries it needs, are loaded at the first
// request rather than with the process: a game that never talks HTTP does not pay for loading
// them, and every library loaded at start-up lengthens each symbol lookup the GL driver's own
// loading makes.
struct CurlApi {
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};
// Written once under initCurl's once flag, before any request thread starts; read-only after.
CurlApi g_curl;

template <class F>
bool bindCurl(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(lib, name));
  return *out != nullptr;
}

// The first caller loads the library while others wait in call_once. A failure is final for the
// process: g_curl stays empty, no later call tries again, and runRequest fails the request on the
// null easyInit.
void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"})
      if (!lib) lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    // Filled as a local and copied to g_curl only once every symbol is bound and global init has
    // succeeded, so a non-null easyInit vouches for the whole table.
    CurlApi a;
    if (bindCurl(lib, "curl_global_init", &a.globalInit) && bindCurl(lib, "curl_easy_init", &a.easyInit) &&
        bindCurl(lib, "curl_easy_setopt", &a.easySetopt) && bindCurl(lib, "curl_easy_perform", &a.easyPerform) &&
        bindCurl(lib, "curl_easy_getinfo", &a.easyGetinfo) && bindCurl(lib, "curl_easy_cleanup", &a.easyCleanup) &&
        bindCurl(lib, "curl_easy_strerror", &a.easyStrerror) &&
        bindCurl(lib, "curl_slist_append", &a.slistAppend) && bindCurl(lib, "curl_slist_free_all", &a.slistFreeAll) &&
        a.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK) {
      g_curl = a;
      return;
    }
    dlclose(lib);
  });
}

// libcurl reads the value as a variadic argument, so T must be the type the option expects: a
// number goes in as long (1L), not as a plain int.
template <class T>
CURLcode setopt(CURL* c, CURLoption o, T value) {
  return g_curl.easySetopt(c, o, value);
}

void storeError(HttpRecord* r, const char* api, const char* text) {
  r->errorText = std::string(api) + ": " + text + "\n";
}

// The raw header block of the last response seen (a redirect starts a new one).
struct Transfer {
  HttpRecord* r;
  std::string rawHeaders;
  bool replied = false;  // status, headers and length taken
  CURL* curl;
  int64_t limit;
  bool tooLarge = false;
};

// The bound is met: the transfer ends and what arrived goes, so the failure holds no body.
size_t refuseReply(Transfer* t) {
  t->tooLarge = true;
  t->r->received = 0;
  // A write callback that takes fewer bytes than it was given makes libcurl end the transfer with
  // an error; tooLarge lets runRequest tell this case from the others.
  return 0;
}

// Values of HttpRecord::handoff. The worker and HandToWorker each exchange in their own mark, and
// the second to come finds the other's: a worker finding kOrphaned deletes the record, while
// HandToWorker finding kWorkerEnded returns false and leaves it to its caller.
constexpr int32_t kListHolds = 0, kOrphaned = 1, kWorkerEnded = 2;
std::atomic<int32_t> g_orphans{0};

void parseHeaders(HttpRecord* r, const std::string& text) {
  Http_ParseHeaderText(text, &r->replyHeaders);
  // Set last: once the main thread sees it, replyHeaders is complete and the worker no longer
  // touches it.
  r->headersTaken = true;
}

// Main thread: the worker's headers into the record's map, once.
void publishHeaders(HttpRecord* r) {
  if (r->headersPublished || !r->headersTaken.load()) return;
  r->headersPublished = true;
  for (const auto& h : r->replyHeaders) DSMap_TryInsertText(r->headerMap, h.first.c_str(), h.second.c_str());
  r->replyHeaders.clear();
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<HttpRecord*>(user)->abandoned.load() ? 1 : 0;
}

// Status, headers, state 3 and the announced length, once per request.
void takeReply(Transfer* t) {
  // Called for every body chunk and once more on success, which covers a reply without a body,
  // such as a 204.
  if (t->replied) return;
  t->replied = true;
  HttpRecord* r = t->r;
  long code = 0;
  if (g_curl.easyGetinfo(t->curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
  r->httpStatus = int32_t(code);
  parseHeaders(r, t->rawHeaders);
  r->state = kAsyncReading;
  curl_off_t length = -1;
  if (g_curl.easyGetinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (length > t->limit) t->tooLarge = true;  // refused at its first byte, before any growth
  if (length >= 0 && length <= t->limit) {
    r->contentLength = int32_t(length);
    if (length > r->dataSize) {
      // A failed realloc leaves the old block valid and is no error here, as onBody grows the
      // buffer itself when a chunk does not fit.
      auto* grown = static_cast<uint8_t*>(std::realloc(r->data, size_t(length) + 1));
      if (grown) {
        r->data = grown;
        r->dataSize = int32_t(length);
      }
    }
  }
}

size_t onHeader(char* bytes, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) t->rawHeaders.clear();
  t->rawHeaders.append(bytes, n);
  return n;
}

size_t onBody(char* bytes, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  HttpRecord* r = t->r;
  takeReply(t);
  const size_t n = size * count;
  const int64_t have = r->received.load();
  // This holds have + n at or below the limit, which Http_SetMaxReplyBytes keeps inside int32, so
  // the narrowing casts below cannot overflow.
  if (t->tooLarge || have + int64_t(n) > t->limit) return refuseReply(t);
  // With dataSize 131072, have 131000 and a chunk of 16384, only 72 bytes are free; half as much
  // again gives 196608, enough for the 147384 needed. Where that falls short the exact need is
  // used, so one pass is enough.
  while (int64_t(n) > int64_t(r->dataSize) - have) {
    // By halves, but never past the bound (and one byte more, for the text's end).
    int64_t next = std::min(int64_t(r->dataSize) * 3 / 2, t->limit + 1);
    if (next < have + int64_t(n)) next = have + int64_t(n);
    auto* grown = static_cast<uint8_t*>(std::realloc(r->data, size_t(next)));
    if (!grown) return 0;
    r->data = grown;
    r->dataSize = int32_t(next);
  }
  std::memcpy(r->data + have, bytes, n);
  r->received = int32_t(have + int64_t(n));
  return n;
}

void runRequest(HttpRecord* r) {
  if (r->full && !Http_MethodIsToken(r->method)) {
    storeError(r, "HttpOpenRequest", "the method is not an HTTP token");
    r->failed = true;
    r->httpStatus = 0;
    return;
  }
  if (!g_curl.easyInit) {
    storeError(r, "HttpOpenRequest", "libcurl cannot be loaded");
    r->failed = true;
    r->httpStatus = 0;
    return;
  }
  CURL* c = g_curl.easyInit();
  if (!c) {
    storeError(r, "HttpOpenRequest", "cannot make a request handle");
    r->failed = true;
    r->httpStatus = 0;
    return;
  }
  Transfer t{r, {}, false, c, g_maxReply.load()};
  curl_slist* headers = nullptr;
  const bool isGet = r->full ? r->method == "GET" : !r->post;
  setopt(c, CURLOPT_URL, r->url ? r->url : "");
  setopt(c, CURLOPT_USERAGENT, "Ardent HTTP");
  setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  setopt(c, CURLOPT_MAXREDIRS, 20L);
  // Without this libcurl may use signals for its timeouts, and signals are process-wide, unfit for
  // several transfers on different threads.
  setopt(c, CURLOPT_NOSIGNAL, 1L);
  setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // What an https request sends (secrets, tokens) must not follow a redirect into the clear.
  const bool secure = r->url && std::strncmp(r->url, "https://", 8) == 0;
  setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(g_connectMs.load()));
  setopt(c, CURLOPT_TIMEOUT_MS, long(g_totalMs.load()));
  // A server that takes the request and then sends nothing frees its worker: under one byte a
  // second for the stall limit ends the transfer as a failure, whatever the total limit.
  if (const int32_t stall = g_stallSeconds.load(); stall > 0) {
    setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setopt(c, CURLOPT_LOW_SPEED_TIME, long(stall));
  }
  {
    std::lock_guard<std::mutex> lock(g_caLock);
    if (!g_caFile.empty()) setopt(c, CURLOPT_CAINFO, g_caFile.c_str());
  }
  setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  setopt(c, CURLOPT_HEADERDATA, &t);
  setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  setopt(c, CURLOPT_WRITEDATA, &t);
  setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  setopt(c, CURLOPT_XFERINFODATA, r);
  // libcurl calls the progress function only while NOPROGRESS is off; without this line an
  // abandoned transfer would not stop early.
  setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (r->full) {
    size_t i = 0;
    while (i < r->headers.size()) {
      size_t j = r->headers.find("\r\n", i);
      if (j == std::string::npos) j = r->headers.size();
      if (j > i) headers = g_curl.slistAppend(headers, r->headers.substr(i, j - i).c_str());
      i = j + 2;
    }
    if (r->method != "GET" && r->method != "POST") setopt(c, CURLOPT_CUSTOMREQUEST, r->method.c_str());
    if (r->method == "POST" || r->bodyLength > 0) {
      setopt(c, CURLOPT_POSTFIELDSIZE, long(r->bodyLength));
      setopt(c, CURLOPT_POSTFIELDS, r->bodyLength > 0 ? reinterpret_cast<char*>(r->data) : "");
      // Post fields make libcurl send a POST. The custom name keeps the method as asked, which
      // matters for a GET with a body, since the test above passes GET over.
      if (r->method != "POST") setopt(c, CURLOPT_CUSTOMREQUEST, r->method.c_str());
    }
    // libcurl's own Expect header would delay every body by a round trip.
    headers = g_curl.slistAppend(headers, "Expect:");
    setopt(c, CURLOPT_HTTPHEADER, headers);
  } else if (!isGet) {
    headers = g_curl.slistAppend(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = g_curl.slistAppend(headers, "Expect:");
    setopt(c, CURLOPT_HTTPHEADER, headers);
    setopt(c, CURLOPT_POSTFIELDSIZE, long(r->bodyLength));
    setopt(c, CURLOPT_POSTFIELDS, r->bodyLength > 0 ? reinterpret_cast<char*>(r->data) : "");
  }
  // The body the request sends sits at the start of data; the reply overwrites it from there.
  std::string sent;
  if (r->bodyLength > 0) {
    // libcurl keeps only a pointer to post fields, so this copy has to outlive easyPerform; data
    // cannot serve, as takeReply and onBody may realloc it during the transfer.
    sent.assign(reinterpret_cast<char*>(r->data), size_t(r->bodyLength));
    setopt(c, CURLOPT_POSTFIELDS, sent.data());
  }
  r->state = (r->full && r->method == "POST") ? kAsyncPostOpening : kAsyncOpened;
  const CURLcode rc = g_curl.easyPerform(c);
  if (rc == CURLE_OK) {
    takeReply(&t);
  } else if (t.tooLarge) {
    storeError(r, "InternetReadFile", "the reply is larger than the reply bound");
    r->failed = true;
  } else {
    // Before any reply the request never reached a server that answered.
    const char* api = t.replied ? "InternetReadFile" : "HttpSendRequest";
    storeError(r, api, g_curl.easyStrerror(rc));
    r->failed = true;
    // A connection lost in mid-body keeps its status: a 200 cut short ends with httpStatus 200 and
    // failed set.
    if (!t.replied) r->httpStatus = 0;
  }
  g_curl.slistFreeAll(headers);
  g_curl.easyCleanup(c);
}

void threadMain(HttpRecord* r) {
  runRequest(r);
  r->threadDone = true;
  // After the exchange the worker touches the record only if it found kOrphaned; otherwise the
  // main side may already be deleting it.
  if (r->handoff.exchange(kWorkerEnded) == kOrphaned) {
    delete r;
    g_orphans.fetch_sub(1);
  }
}

bool startThread(HttpRecord* r) {
  if (g_count >= kHttpMaxThreads) return false;
  r->state = kAsyncCreated;
  try {
    r->threadStarted = true;
    g_slots[g_count].thread = std::thread(threadMain, r);
    g_slots[g_count].record = r;
    ++g_count;
  } catch (const std::exception&) {
    r->threadStarted = false;
    DebugConsole->WriteFormatted("Create Http Thread: %s\n", "cannot start a thread");
    AsyncList_Remove(r);
  }
  return true;
}

void startNextQueued() {
  // Keeps the last match of the walk, not the first. As the oldest request is wanted, this rests
  // on newer records standing nearer the head.
  HttpRecord* oldest = nullptr;
  {
    NamedMutexLock http(Http_Mutex());
    for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r; r = r->next) {
      const int32_t s = r->state.load();
      if (r->active && (s == kAsyncQueuedPost || s == kAsyncQueuedGet || s == kAsyncQueuedFull))
        oldest = static_cast<HttpRecord*>(r);
    }
  }
  if (oldest) startThread(oldest);
}

void launch(HttpRecord* r, int32_t queuedState) {
  if (!startThread(r)) r->state = queuedState;
}

}  // namespace

// The first ": " splits a token, so "Location: a: b" gives the name "Location" and the value "a:
// b". The LF after a CR yields an empty token, which j > i drops.
void Http_ParseHeaderText(const std::string& text, std::vector<std::pair<std::string, std::string>>* out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    if (j > i) {
      const std::string token = text.substr(i, j - i);
      const size_t colon = token.find(": ");
      if (colon != std::string::npos) out->emplace_back(token.substr(0, colon), token.substr(colon + 2));
    }
    i = j + 1;
  }
}

HttpRecord::HttpRecord(const char* url, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user,
                       const void* body, int32_t length)
    : HTTP_REQ_CONTEXT(url, kHttpInitialBuffer, complete, cleanup, user, false) {
  // The body is copied, so the caller may free its own once the constructor returns. One of 200000
  // bytes replaces the 131072-byte block; a smaller one uses the start of it.
  if (body && length > 0) {
    if (length > dataSize) {
      std::free(data);
      data = static_cast<uint8_t*>(std::malloc(size_t(length)));
      dataSize = length;
    }
    std::memcpy(data, body, size_t(length));
    bodyLength = length;
  }
}

HttpRecord::~HttpRecord() = default;

bool HttpRecord::HandToWorker() {
  abandoned = true;
  // Counted before the exchange: a worker ending right after it would otherwise subtract first and
  // take the count below zero. The count is taken back when the worker had already ended.
  g_orphans.fetch_add(1);
  if (handoff.exchange(kOrphaned) != kWorkerEnded) return true;
  g_orphans.fetch_sub(1);
  return false;
}

int32_t Http_OrphanedRecords() {
  return g_orphans.load();
}

HttpRecord* Http_Get(const char* url, AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user) {
  initCurl();
  auto* r = new HttpRecord(url, complete, cleanup, user, nullptr, 0);
  launch(r, kAsyncQueuedGet);
  return r;
}

HttpRecord* Http_Post(const char* url, const char* body, AsyncCompleteFn complete, AsyncCleanupFn cleanup,
                      void* user) {
  initCurl();
  auto* r = new HttpRecord(url, complete, cleanup, user, body, body ? int32_t(std::strlen(body)) : 0);
  r->post = true;
  launch(r, kAsyncQueuedPost);
  return r;
}

HttpRecord* Http_Request(const char* url, const char* method, const char* headers, const void* body,
                         AsyncCompleteFn complete, AsyncCleanupFn cleanup, void* user, int32_t length) {
  initCurl();
  if (length < 0) length = body ? int32_t(std::strlen(static_cast<const char*>(body))) : 0;
  auto* r = new HttpRecord(url, complete, cleanup, user, body, length);
  // These fields must be set before launch, because the worker may read them at once.
  r->full = true;
  r->method = method ? method : "GET";
  r->headers = headers ? headers : "";
  r->post = r->method == "POST";
  launch(r, kAsyncQueuedFull);
  return r;
}

void Http_ReapThreads() {
  for (int32_t i = 0; i < g_count; ++i) {
    HttpRecord* r = g_slots[i].record;
    // Done for running threads too, so headers reach the map while the body is still arriving; the
    // call after the join catches headers taken in between.
    publishHeaders(r);
    if (!r->threadDone.load()) continue;
    g_slots[i].thread.join();
    publishHeaders(r);
    if (!r->errorText.empty() && g_inUse) DebugConsole->WriteFormatted("HttpError:%s\n", r->errorText.c_str());
    r->state = kAsyncFinished;
    --g_count;
    g_slots[i] = std::move(g_slots[g_count]);
    g_slots[g_count] = ThreadSlot{};
    // g_count was just lowered, so this holds only if the table was full: with 8 running and one
    // ended, 7 >= 7 starts one waiting request.
    if (g_count >= kHttpMaxThreads - 1) startNextQueued();
    --i;  // the slot moved into i is examined next
  }
}

int32_t Http_RunningThreads() {
  return g_count;
}

void Http_SetInUse() {
  g_inUse = true;
}

void Http_JoinAll() {
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_slots[i].thread.joinable()) g_slots[i].thread.join();
    publishHeaders(g_slots[i].record);
    g_slots[i].record->state = kAsyncFinished;
    g_slots[i] = ThreadSlot{};
  }
  g_count = 0;
}

void Http_Detach() {
  // Records are not marked finished here, since their workers go on writing to them.
  for (int32_t i = 0; i < g_count; ++i) {
    if (g_slots[i].thread.joinable()) g_slots[i].thread.detach();
    g_slots[i] = ThreadSlot{};
  }
  g_count = 0;
}

void Http_SetTimeouts(int32_t connectMs, int32_t totalMs) {
  g_connectMs = connectMs;
  g_totalMs = totalMs;
}

void Http_SetStallSeconds(int32_t seconds) {
  g_stallSeconds = seconds > 0 ? seconds : 0;
}

void Http_SetMaxReplyBytes(int64_t bytes) {
  // The low end keeps the bound positive; the high end leaves room for limit + 1 in the int32
  // sizes onBody works with.
  g_maxReply = std::clamp<int64_t>(bytes, 1, 0x7FFFFFEF);
}

int64_t Http_MaxReplyBytes() {
  return g_maxReply.load();
}

bool Http_MethodIsToken(const std::string& method) {
  if (method.empty()) return false;
  for (const unsigned char ch : method) {
    const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    // strchr also matches the terminating zero of its text, so a zero byte in the method has to be
    // ruled out first.
    if (!alnum && (ch == 0 || !std::strchr("!#$%&'*+-.^_`|~", ch))) return false;
  }
  return true;
}

void Http_SetCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_caLock);
  g_caFile = path;
}
