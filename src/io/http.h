// The HTTP client: each request is a record of the asynchronous request list carried out on a
// worker thread of its own with a libcurl easy handle (redirects followed, TLS peers verified
// against the system's CA store). At most eight threads run at once; further requests wait in
// the list (states 8 POST, 9 GET, 10 full request) and start, oldest first, as threads end.
//
// On the thread: the reply's status and headers (kept in the record, and moved into its header map,
// first of a repeated name kept, by the main thread's reaper: a worker never touches the engine's
// maps) arrive, the record goes to state 3 (progress events), the announced length
// grows the body buffer to length + 1, and the body is appended, the buffer growing by half when
// a chunk does not fit. The main thread's reaper (before every pump walk) marks records whose
// thread ended with state 7; their completion then builds the result map.
//
// Every record starts with a 131072-byte body buffer. A failure before any reply leaves
// httpStatus 0 and sets failed; its error text ("<call>: <reason>\n") goes to the debug console.
// A reply longer than the reply bound (announced or as it arrives) ends the transfer: the request
// fails with what arrived dropped. An https request follows redirects to https addresses only, so
// its body and headers never go out in clear.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "io/async_list.h"

struct HttpRecord : HTTP_REQ_CONTEXT {
  HttpRecord(const char* url, AsyncCompleteFn onComplete, AsyncCleanupFn onCleanup, void* userData,
             const void* body, int32_t bodyLength);
  ~HttpRecord() override;
  bool HeldByWorker() const override { return threadStarted.load() && !threadDone.load(); }
  bool HandToWorker() override;

  int32_t bodyLength = 0;
  std::string errorText;
  std::string method;   // empty: GET or POST by the routine
  std::string headers;  // "Name: value\r\n" lines
  bool full = false;
  bool post = false;
  std::atomic<bool> failed{false};
  std::atomic<bool> threadStarted{false};
  std::atomic<bool> threadDone{false};
  // The reply's headers, taken on the worker (which never touches the engine's maps) and moved
  // into headerMap on the main thread once headersTaken is set.
  std::vector<std::pair<std::string, std::string>> replyHeaders;
  std::atomic<bool> headersTaken{false};
  bool headersPublished = false;
  // Who deletes the record: the list, or (once the list let go) the worker as it ends.
  std::atomic<int32_t> handoff{0};
  // A forgotten record's transfer ends at its next progress call.
  std::atomic<bool> abandoned{false};
};

constexpr int32_t kHttpInitialBuffer = 131072;
constexpr int32_t kHttpMaxThreads = 8;

// The three ways in; each returns the record (null when none was made).
HttpRecord* Http_Get(const char* url, AsyncCompleteFn onComplete, AsyncCleanupFn onCleanup, void* userData);
HttpRecord* Http_Post(const char* url, const char* body, AsyncCompleteFn onComplete, AsyncCleanupFn onCleanup,
                      void* userData);
// A negative bodyLength means body is a text whose length is counted.
HttpRecord* Http_Request(const char* url, const char* method, const char* headers, const void* body,
                         AsyncCompleteFn onComplete, AsyncCleanupFn onCleanup, void* userData,
                         int32_t bodyLength);

// The reply's raw header block as name/value pairs: every CR or LF ends a token, a token with
// ": " is a header (names as sent), others (the status line) are skipped.
void Http_ParseHeaderText(const std::string& text, std::vector<std::pair<std::string, std::string>>* out);

// Main thread, before every pump walk.
void Http_ReapThreads();
int32_t Http_RunningThreads();
// Set by every built-in that starts a request: enables the reaper's error line.
void Http_SetInUse();
// Waits for every running thread (tests); their records stay in the list.
void Http_JoinAll();
// Lets every running thread go on alone (shutdown): AsyncList_Forget then hands each record a
// thread still holds to it, and the thread deletes the record as it ends.
void Http_Detach();
// Records handed to their threads and not yet deleted.
int32_t Http_OrphanedRecords();

// Time limits of every request (milliseconds; 0 none): connect, and the whole transfer.
void Http_SetTimeouts(int32_t connectMs, int32_t totalMs);
// How long a transfer may stall (no byte moving either way, the reply awaited included) before it
// ends as a failure with its one final event (status -1); 0 none.
constexpr int32_t kHttpDefaultStallSeconds = 30;
void Http_SetStallSeconds(int32_t seconds);
// A CA bundle file to trust instead of the system store (tests with their own CA); empty: system.
void Http_SetCaFile(const std::string& path);
// The most bytes a reply body may hold (at least 1; kHttpDefaultMaxReply unless set).
constexpr int64_t kHttpDefaultMaxReply = int64_t(32) << 20;
void Http_SetMaxReplyBytes(int64_t bytes);
int64_t Http_MaxReplyBytes();
// A method is an HTTP token: visible ASCII letters, digits and !#$%&'*+-.^_`|~, at least one.
bool Http_MethodIsToken(const std::string& method);
