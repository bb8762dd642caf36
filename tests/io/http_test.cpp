#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "io/async_list.h"
#include "io/http.h"
#include "io_test_support.h"
#include "loopback_http.h"

namespace {

using iotest::Call;
using iotest::EventLog;
using iotest::HttpReply;
using iotest::HttpRequestSeen;
using iotest::LoopbackHttp;
using iotest::SeenEvent;

// "/gated" answers once the test opens the gate.
std::atomic<bool> g_gateOpen{true};

HttpReply route(const HttpRequestSeen& r) {
  HttpReply out;
  if (r.path == "/gated") {
    for (int i = 0; i < 20000 && !g_gateOpen.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    out.headers = {{"X-Late", "1"}};
    out.body = "late";
  } else if (r.path == "/hello") {
    out.headers = {{"X-Twice", "first"}, {"X-Twice", "second"}};
    out.body = "hi there";
  } else if (r.path == "/echo") {
    out.body = r.method + "|" + r.body + "|";
    for (const auto& h : r.headers) out.body += h.first + "=" + h.second + ";";
  } else if (r.path == "/redirect") {
    out.status = 302;
    out.headers = {{"Location", "/hello"}};
  } else if (r.path == "/empty") {
    out.status = 204;
  } else if (r.path == "/missing") {
    out.status = 404;
    out.body = "nope";
  } else if (r.path == "/big") {
    out.body = std::string(300000, 'b');
  } else if (r.path == "/stream") {
    out.body = std::string(150000, 's');
    out.contentLength = false;
  } else if (r.path == "/slow") {
    out.body = std::string(40000, 'w');
    out.chunkDelayMs = 15;
  }
  return out;
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    iotest::RecordEvents();
    Async_ClearBeforeWalk();
    Async_AddBeforeWalk(Http_ReapThreads);
    Http_SetTimeouts(5000, 20000);
  }
  void TearDown() override {
    Http_JoinAll();
    Http_SetStallSeconds(kHttpDefaultStallSeconds);
    AsyncList_DeleteAll();
    DS_FreeAll();
    Buffer_FreeAll();
  }
  const SeenEvent* finalFor(double id) {
    for (const SeenEvent& e : EventLog())
      if (e["id"] == std::to_string(int(id)) && e["status"] != "1") return &e;
    return nullptr;
  }
  const SeenEvent* await(double id) {
    EXPECT_TRUE(iotest::PumpUntil([&] { return finalFor(id) != nullptr; })) << "request " << id;
    return finalFor(id);
  }
  LoopbackHttp server{route};
  iotest::SandboxFolders folders;
};

TEST_F(Http, GetDeliversTextStatusAndHeadersInOneEvent) {
  const double a = Call("http_get", {server.Url("/hello")}).Real();
  const double b = Call("http_get", {server.Url("/missing")}).Real();
  EXPECT_EQ(b, a + 1);
  const SeenEvent* e = await(a);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ev_web_async);
  EXPECT_EQ((*e)["result"], "hi there");
  EXPECT_EQ((*e)["http_status"], "200");
  EXPECT_EQ((*e)["status"], "0");
  EXPECT_EQ((*e)["url"], server.Url("/hello"));
  EXPECT_NE((*e)["response_headers"], "<none>");
  const SeenEvent* m = await(b);
  EXPECT_EQ((*m)["http_status"], "404");
  EXPECT_EQ((*m)["result"], "nope");
  EXPECT_EQ((*m)["status"], "0");
}

TEST_F(Http, ResponseHeaderMapKeepsTheFirstOfARepeatedNameAndLivesOnlyInTheEvent) {
  static std::string first;
  static int32_t headerMap = -1;
  first.clear();
  Async_SetDispatch([](int32_t) {
    iotest::EventLog().push_back({62, {{"id", "x"}}});
    headerMap = int32_t(iotest::MapReal(Async_LoadIndex(), "response_headers"));
    first = iotest::MapText(headerMap, "X-Twice");
  });
  Call("http_get", {server.Url("/hello")});
  ASSERT_TRUE(iotest::PumpUntil([] { return !first.empty(); }));
  EXPECT_EQ(first, "first");
  EXPECT_EQ(DSMap_FromIndex(headerMap), nullptr);
}

// The game ends (or restarts) while a worker still waits for its reply: what the worker later
// receives lands in its own record only, never in a map the next game made at the same index, and
// the record goes with the worker.
TEST_F(Http, AReplyArrivingAfterTheGameEndedTouchesNothingOfTheNextGame) {
  g_gateOpen = false;
  Call("http_get", {server.Url("/gated")});
  ASSERT_TRUE(iotest::PumpUntil([&] { return !server.Seen().empty(); }));
  Http_Detach();
  AsyncList_Forget();
  DS_FreeAll();
  const int32_t fresh = DSMap_New();
  EXPECT_EQ(Http_OrphanedRecords(), 1);
  g_gateOpen = true;
  ASSERT_TRUE(iotest::PumpUntil([] { return Http_OrphanedRecords() == 0; }));
  EXPECT_NE(DSMap_FromIndex(fresh), nullptr) << "the record's end freed the next game's map";
  EXPECT_EQ(iotest::MapText(fresh, "X-Late"), "");
  DSMap_Free(fresh);
}

TEST_F(Http, RedirectsAreFollowedAnd204IsASuccess) {
  const SeenEvent* r = await(Call("http_get", {server.Url("/redirect")}).Real());
  EXPECT_EQ((*r)["result"], "hi there");
  EXPECT_EQ((*r)["http_status"], "200");
  const SeenEvent* e = await(Call("http_get", {server.Url("/empty")}).Real());
  EXPECT_EQ((*e)["http_status"], "204");
  EXPECT_EQ((*e)["result"], "");
  EXPECT_EQ((*e)["status"], "0");
}

TEST_F(Http, AFailureBeforeAnyReplyIsStatusMinusOneAndNot200) {
  // A port nobody listens on: take one from a socket that is closed again.
  int port;
  {
    LoopbackHttp gone(route);
    port = gone.Port();
  }
  iotest::ConsoleCapture log;
  const SeenEvent* e = await(Call("http_get", {"http://127.0.0.1:" + std::to_string(port) + "/x"}).Real());
  EXPECT_EQ((*e)["status"], "-1");
  EXPECT_EQ((*e)["http_status"], "0");
  EXPECT_NE(log.Text().find("HttpError:HttpSendRequest: "), std::string::npos);
}

TEST_F(Http, RefusedSchemesStartNothing) {
  for (const char* url : {"ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "file:///etc/passwd", ""})
    EXPECT_EQ(Call("http_get", {url}).Real(), -1) << url;
  EXPECT_EQ(AsyncList_Count(), 0);
}

TEST_F(Http, PostStringSendsAFormBody) {
  const SeenEvent* e = await(Call("http_post_string", {server.Url("/echo"), "a=1&b=2"}).Real());
  const std::string body = (*e)["result"];
  EXPECT_EQ(body.rfind("POST|a=1&b=2|", 0), 0u) << body;
  EXPECT_NE(body.find("content-type=application/x-www-form-urlencoded;"), std::string::npos);
  EXPECT_NE(body.find("user-agent=Ardent HTTP;"), std::string::npos);
}

TEST_F(Http, RequestWithHeaderMapMethodsAndBodies) {
  const int32_t headers = DSMap_New();
  DSMap_InsertText(headers, "X-Token", "abc");
  DSMap_InsertReal(headers, "X-Number", 42);
  const SeenEvent* put = await(Call("http_request", {server.Url("/echo"), "PUT", double(headers), "payload"}).Real());
  EXPECT_EQ((*put)["result"].rfind("PUT|payload|", 0), 0u) << (*put)["result"];
  EXPECT_NE((*put)["result"].find("x-token=abc;"), std::string::npos);
  EXPECT_NE((*put)["result"].find("x-number=42;"), std::string::npos);

  // A buffer body is cut to the map's smaller Content-Length.
  DSMap_InsertText(headers, "Content-Length", "5");
  const int32_t buf = Buffer_Create(16, 1, 1);
  Buffer_AppendBytes(buf, "0123456789", 10);
  const SeenEvent* post = await(Call("http_request", {server.Url("/echo"), "POST", double(headers), double(buf)}).Real());
  EXPECT_EQ((*post)["result"].rfind("POST|01234|", 0), 0u) << (*post)["result"];
  EXPECT_NE((*post)["result"].find("content-length=5;"), std::string::npos);

  // Lower-case "post" is a method of its own.
  const SeenEvent* lower = await(Call("http_request", {server.Url("/echo"), "post", -1, "x"}).Real());
  EXPECT_EQ((*lower)["result"].rfind("post|x|", 0), 0u) << (*lower)["result"];
}

TEST_F(Http, HeaderWithALineBreakIsRefused) {
  const int32_t headers = DSMap_New();
  DSMap_InsertText(headers, "X-Evil", "a\r\nInjected: yes");
  iotest::ConsoleCapture log;
  EXPECT_EQ(Call("http_request", {server.Url("/echo"), "GET", double(headers), ""}).Real(), -1);
  EXPECT_EQ(AsyncList_Count(), 0);
  const int32_t names = DSMap_New();
  DSMap_InsertText(names, "X-Evil\nInjected", "v");
  EXPECT_EQ(Call("http_request", {server.Url("/echo"), "GET", double(names), ""}).Real(), -1);
}

// The method is written into the request line as it stands: only an HTTP token is sent.
TEST_F(Http, AMethodThatIsNoTokenIsRefused) {
  iotest::ConsoleCapture log;
  for (const char* method : {"GET\r\nX-Injected: yes", "GET /other HTTP/1.1\r\n", "PO ST", "DELETE\n", ""}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Call("http_request", {server.Url("/echo"), method, -1, ""}).Real(), -1);
  }
  EXPECT_EQ(AsyncList_Count(), 0);
  EXPECT_NE(log.Text().find("http_request: the method is not an HTTP token; not sent"), std::string::npos);
  const SeenEvent* odd = await(Call("http_request", {server.Url("/echo"), "M-SEARCH", -1, ""}).Real());
  EXPECT_EQ((*odd)["result"].rfind("M-SEARCH||", 0), 0u) << (*odd)["result"];
  EXPECT_EQ(server.Seen().size(), 1u);
}

// A reply past the bound fails the request, announced or not, and the body buffer never grows
// past the bound on the way.
TEST_F(Http, RepliesPastTheBoundFailAndTheBufferStaysWithinIt) {
  struct Restore {
    ~Restore() { Http_SetMaxReplyBytes(kHttpDefaultMaxReply); }
  } restore;
  EXPECT_EQ(Http_MaxReplyBytes(), kHttpDefaultMaxReply);
  const struct {
    const char* path;
    int64_t bound;
    const char* status;
    size_t length;
  } cases[] = {
      {"/big", 299999, "-1", 0},      // announced: refused at its first byte
      {"/big", 300000, "0", 300000},  // exactly the bound
      {"/stream", 149999, "-1", 0},   // no length: refused as it arrives
      {"/stream", 150000, "0", 150000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.bound));
    Http_SetMaxReplyBytes(c.bound);
    iotest::ConsoleCapture log;
    const SeenEvent* e = await(Call("http_get", {server.Url(c.path)}).Real());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((*e)["status"], c.status);
    EXPECT_EQ((*e)["result"].size(), c.length);
    if (c.length == 0) {
      EXPECT_NE(log.Text().find("larger than the reply bound"), std::string::npos);
    }
  }
  static int32_t grownTo = 0;
  Http_SetMaxReplyBytes(150000);
  Http_Get(
      server.Url("/stream").c_str(),
      [](HTTP_REQ_CONTEXT* r, void*, int32_t*) {
        grownTo = r->dataSize;
        return 0;
      },
      nullptr, nullptr);
  ASSERT_TRUE(iotest::PumpUntil([] { return grownTo != 0; }));
  EXPECT_LE(grownTo, 150001) << "growth by halves stops at the bound";
}

TEST_F(Http, AnEmptyBufferReceivesTheReply) {
  const int32_t buf = Buffer_Create(4, 1, 1);
  const SeenEvent* e = await(Call("http_request", {server.Url("/hello"), "GET", -1, double(buf)}).Real());
  EXPECT_EQ((*e)["result"], "8");
  EXPECT_EQ((*e)["sizeDownloaded"], "8");
  EXPECT_EQ((*e)["contentLength"], "8");
  BufferObject* b = Buffer_Get(buf);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b->data), 8), "hi there");
  EXPECT_EQ(b->pendingCount, 0);
}

TEST_F(Http, BodyBufferGrowsByTheAnnouncedLengthOrByHalves) {
  static std::vector<int32_t> sizes;
  sizes.clear();
  HttpRecord* big = Http_Get(server.Url("/big").c_str(), [](HTTP_REQ_CONTEXT* r, void*, int32_t*) {
    sizes.push_back(r->dataSize);
    return 0;
  }, nullptr, nullptr);
  HttpRecord* stream = Http_Get(server.Url("/stream").c_str(), [](HTTP_REQ_CONTEXT* r, void*, int32_t*) {
    sizes.push_back(-r->dataSize);
    return 0;
  }, nullptr, nullptr);
  (void)big;
  (void)stream;
  ASSERT_TRUE(iotest::PumpUntil([] { return sizes.size() == 2; }));
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes[0], -196608);  // 131072 * 3 / 2 once 150000 bytes came without a length
  EXPECT_EQ(sizes[1], 300000);   // data holds length + 1 bytes
}

TEST_F(Http, ProgressEventsReportAGrowingSizeBeforeTheFinalEvent) {
  const double id = Call("http_get", {server.Url("/slow")}).Real();
  await(id);
  std::vector<int> progress;
  for (const SeenEvent& e : EventLog())
    if (e["status"] == "1") {
      EXPECT_EQ(e["contentLength"], "40000");
      progress.push_back(std::stoi(e["sizeDownloaded"]));
    }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LT(progress.front(), 40000);
  EXPECT_EQ(finalFor(id)->values.at("result").size(), 40000u);
}

TEST_F(Http, TheNinthRequestWaitsForAFreeThread) {
  std::vector<double> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Call("http_get", {server.Url("/slow")}).Real());
  EXPECT_EQ(Http_RunningThreads(), kHttpMaxThreads);
  int queued = 0;
  for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r; r = r->next) queued += r->state == kAsyncQueuedGet;
  EXPECT_EQ(queued, 2);
  for (double id : ids) EXPECT_TRUE(await(id)) << id;
  EXPECT_EQ(Http_RunningThreads(), 0);
}

// Eight servers that take the request and never answer no longer hold every worker for ever: each
// stalled request ends with its one final event (status -1), and the ninth request, queued behind
// them, then runs and succeeds. The silent servers are one listening socket that never accepts:
// the system completes each connection and takes each request, and nothing more ever comes.
TEST_F(Http, StalledRequestsEndWithOneFailureAndFreeTheirWorkers) {
  Http_SetStallSeconds(1);
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(silent, 64), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/never";
  std::vector<double> stalled;
  for (int i = 0; i < kHttpMaxThreads; ++i) stalled.push_back(Call("http_get", {url}).Real());
  const double last = Call("http_get", {server.Url("/hello")}).Real();
  const SeenEvent* e = await(last);
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["status"], "0");
  EXPECT_EQ((*e)["result"], "hi there");
  for (double id : stalled) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(await(id));
    int finals = 0;
    for (const SeenEvent& s : EventLog())
      if (s["id"] == std::to_string(int(id))) {
        EXPECT_EQ(s["status"], "-1");
        ++finals;
      }
    EXPECT_EQ(finals, 1);
  }
  close(silent);
}

TEST_F(Http, GetFileWritesIntoTheSaveAreaAndAFailureKeepsTheOldFile) {
  const SeenEvent* ok = await(Call("http_get_file", {server.Url("/hello"), "dl/hello.txt"}).Real());
  EXPECT_EQ((*ok)["status"], "0");
  EXPECT_EQ((*ok)["result"], (folders.save / "dl" / "hello.txt").string());
  EXPECT_EQ(iotest::SandboxFolders::Read(folders.save / "dl" / "hello.txt"), "hi there");
  int port;
  {
    LoopbackHttp gone(route);
    port = gone.Port();
  }
  const SeenEvent* bad =
      await(Call("http_get_file", {"http://127.0.0.1:" + std::to_string(port) + "/", "dl/hello.txt"}).Real());
  EXPECT_EQ((*bad)["status"], "-1");
  EXPECT_EQ(iotest::SandboxFolders::Read(folders.save / "dl" / "hello.txt"), "hi there");
}

// The download's name is mapped once: from a working folder that holds the save area the file
// still lands where the event says, not in a copy of the path nested inside the save area.
TEST_F(Http, GetFileLandsWhereTheEventSaysFromAnyWorkingFolder) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(folders.root);
  const SeenEvent* ok = await(Call("http_get_file", {server.Url("/hello"), "dl/again.txt"}).Real());
  std::filesystem::current_path(saved);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ((*ok)["status"], "0");
  const std::filesystem::path expected = folders.save / "dl" / "again.txt";
  EXPECT_EQ((*ok)["result"], expected.string());
  EXPECT_EQ(iotest::SandboxFolders::Read(expected), "hi there");
}

}  // namespace
