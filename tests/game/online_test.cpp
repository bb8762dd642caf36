// The online sign-in and the leaderboard inside the running game, against a local stand-in for the
// service: the whole sign-in from the button's calls to a held token, the redirects the listener
// refuses, expiry and refresh, score posts and fetches, and failed, malformed and missing replies.
// Nothing secret may reach the log.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "core/console.h"
#include "game/online/online.h"
#include "game_run.h"
#include "io/http.h"
#include "io/net_table.h"
#include "online_service.h"
#include "platform/os_services.h"
#include "play_input.h"
#include "round_recording.h"
#include "script/method_values.h"
#include "support/loopback.h"
#include "world/clock_now.h"
#include "world/game_header.h"
#include "world/room.h"

namespace {

using game::Ctx;
using game::Val;
using online_test::Browser;
using online_test::Reply;
using online_test::Request;
using online_test::Service;

// Stands in for both of the game's consoles while a play runs. The lock lets a line written from
// another thread and a read by the test happen at the same time.
class Capture final : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override {
    std::lock_guard<std::mutex> g(lock_);
    text_.append(text, length);
  }
  // Answers with a copy made under the lock, so a caller can search it while new lines still
  // arrive. A step that polls the log therefore has to call this again every frame.
  std::string text() {
    std::lock_guard<std::mutex> g(lock_);
    return text_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    text_.clear();
  }

 private:
  std::mutex lock_;
  std::string text_;
};

// What url_open hands the "browser".
struct Opened {
  std::mutex lock;
  std::vector<std::string> urls;
  // When false, the address is still recorded but nobody visits it. The flow then stays waiting,
  // and the case can deliver a redirect of its own or let the time run out.
  bool follow = true;
  // Borrowed from the fixture, which points it at its own member in SetUp. TearDown takes the URL
  // handler away before that member goes.
  Browser* browser = nullptr;
  std::string ca;
};
Opened g_opened;

// The address is recorded before it is followed, so a case finds it in the list whether or not the
// browser is let loose. The result is 0 either way, and the lock is held while the browser is
// started.
int32_t openInTestBrowser(const std::string& url) {
  std::lock_guard<std::mutex> g(g_opened.lock);
  g_opened.urls.push_back(url);
  if (g_opened.follow && g_opened.browser) g_opened.browser->open(url, g_opened.ca);
  return 0;
}

// Being in room 0 is not enough: the mode of object 18 must be 0 as well. Steps that start from
// the title, or wait for the return to it, rely on both.
bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

Val gval(const VariableRef& v) {
  return game::gget(v);
}
// A value that is not a string reads as "". A caller that must tell a removed variable from an
// empty one has to use globalExists instead.
std::string globalText(const VariableRef& v) {
  const Val g = gval(v);
  return g.isString() ? g.text() : "";
}
// The sign-in's progress as a number. The cases here meet 0 when idle, 1 while waiting for the
// redirect, 3 with a token held and 4 while a refresh is under way.
double state() {
  return gval(VR_kp36_oauth2_state).real();
}
// Self and other are both the first instance of the object. The cases pass 0 for most library
// calls and 5 where they need the instance that holds leaderboardId and gameApiToken.
Ctx managerCtx(int object) {
  VXObjectBase* self = Instance_FirstOfTarget(object);
  return Ctx{self, self};
}
// Asks the runtime by name, because the cases for dropped tokens expect the variable itself to be
// gone and not merely emptied.
bool globalExists(const char* name) {
  return game::call(managerCtx(0), FN_variable_global_exists, {name}).truthy();
}
double mapSize(const VariableRef& map) {
  return game::call(managerCtx(0), FN_ds_map_size, {gval(map)}).real();
}

// One step of a scripted play: called every frame until it answers true.
using Step = std::function<bool()>;

class Online : public GameRun {
 protected:
  void SetUp() override {
    GameRun::SetUp();
    // Cases that run one after another in one test start with an empty log: a line the case
    // before wrote must not end the next one's play before its own reply.
    log.clear();
    service = std::make_unique<Service>();
    setenv("VX_ONLINE_BASE_URL", service->base().c_str(), 1);
    setenv("VX_ONLINE_CLIENT_ID", Service::kClientId, 1);
    setenv("VX_ONLINE_CLIENT_SECRET", Service::kClientSecret, 1);
    setenv("VX_ONLINE_GAME_API_TOKEN", Service::kGameToken, 1);
    setenv("VX_ONLINE_REDIRECT_PORT", "0", 1);  // tests run side by side: no fixed port
    // Long enough that a loaded machine's TLS handshake never runs into it; the case that waits
    // for a reply that never comes sets its own.
    setenv("VX_ONLINE_REQUEST_TIMEOUT_MS", "20000", 1);
    Http_SetCaFile(service->caFile());
    {
      std::lock_guard<std::mutex> g(g_opened.lock);
      g_opened.urls.clear();
      g_opened.follow = true;
      g_opened.browser = &browser;
      g_opened.ca = service->caFile();
    }
    Os_SetUrlHandlerForTests(openInTestBrowser);
  }
  // The order matters. The URL handler goes first so that no new visit starts, then the browser
  // and the requests still running are joined, and the service is destroyed last because those
  // threads may still be talking to it.
  void TearDown() override {
    restoreConsoles();
    Os_SetUrlHandlerForTests(nullptr);
    browser.join();
    for (const char* v : {"VX_ONLINE_BASE_URL", "VX_ONLINE_CLIENT_ID", "VX_ONLINE_CLIENT_SECRET",
                          "VX_ONLINE_GAME_API_TOKEN", "VX_ONLINE_REDIRECT_PORT", "VX_ONLINE_REQUEST_TIMEOUT_MS"})
      unsetenv(v);
    Http_JoinAll();
    Http_SetCaFile("");
    // Undoes the short limits that the cases with an unanswered request set. They belong to the
    // request layer and not to the fixture, so they would otherwise reach into the next case.
    Http_SetTimeouts(30000, 0);
    GameRun::TearDown();
    service.reset();
  }

  // Runs the steps in turn, one call a frame; the first waits for the title and turns the
  // libraries' debug log on, into the capture.
  void play(std::vector<Step> steps) {
    // The index of the step now being polled, which is also the count of finished steps. It lives
    // outside the frame function so that it survives from frame to frame and still tells, after
    // the run, how far the play got.
    size_t at = 0;
    bool started = false;
    run([&](int) {
      if (!started) {
        if (!atTitle()) return false;
        // Debug output and the capture start together at the title, so lines written while the
        // game was starting are not in the log the cases search.
        GameHeader_Mutable().debugOff = 0;
        captureConsoles();
        started = true;
      }
      // The browser, the service and the requests work on real threads in real time, while the
      // game's clock is a test clock. The short sleep gives them time to get on between two
      // frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // One step a frame at most, so the game runs between two steps.
      if (at < steps.size() && steps[at]()) ++at;
      // The run ends in the very frame in which the last step answers true. Whatever that step
      // sets off is not waited for, so a case that needs the effect adds another step to wait for
      // it.
      return at == steps.size();
    });
    restoreConsoles();
    const std::string text = log.text();
    // A run that ended early shows up here as a step count that is too low. Only the last 3000
    // characters of the log are printed: a log of 5000 starts at 2000, and a shorter one is shown
    // whole, without the subtraction wrapping below zero.
    EXPECT_EQ(at, steps.size()) << "the play stopped at step " << at << "; the log ends:\n"
                                << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
  }

  // What the ENABLE LEADERBOARD button does: the listener through its global method value, then
  // the authorization request with the example callback.
  static void pressLeaderboardButton() { game::online::signInFromButton(managerCtx(0)); }

  // The steps of a whole sign-in, up to the held token.
  std::vector<Step> signIn() {
    return {[] {
              pressLeaderboardButton();
              return true;
            },
            [this] {
              // Taken once, in the first frame that sees state 3, because later frames would read
              // a later clock. The expiry check of the first case measures from this moment.
              if (state() == 3 && tokenTime < 0) tokenTime = game::get(managerCtx(0).self, VR_current_time).real();
              // The browser must be done too: the token can be held while its thread is still
              // reading the listener's answer, and cases compare that answer after the play.
              return browser.done() && state() == 3;
            }};
  }

  // Takes the first list by value and appends to that copy, so the steps of b run after those of
  // a. The table cases put their own steps behind signIn() this way.
  static std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  void captureConsoles() {
    // A second capture must not save the log itself as the console to go back to, or restoring
    // would leave the globals pointing into the fixture. A non-null savedRelease is the mark that
    // the consoles are swapped.
    if (savedRelease) return;
    savedRelease = ReleaseConsole, savedDebug = DebugConsole;
    ReleaseConsole = DebugConsole = &log;
  }
  // May be called at any time and does nothing unless a capture is active. play() calls it when
  // the run ends and TearDown calls it again, so the global consoles do not outlive the log they
  // point at.
  void restoreConsoles() {
    if (!savedRelease) return;
    ReleaseConsole = savedRelease, DebugConsole = savedDebug;
    savedRelease = savedDebug = nullptr;
  }

  // No secret of the sign-in, in any form the libraries send it, appears in the log.
  void expectNoSecretInLog() {
    const std::string text = log.text();
    // The authorization code is looked for both as it is and percent-encoded, since the token
    // request carries the encoded form. The verifier is new for each sign-in, so it is searched
    // for only where the case has stored it. An empty string would be found in any log and is
    // passed over.
    for (const std::string& secret :
         {std::string(Service::kClientSecret), std::string(Service::kGameToken), std::string(Service::kAccess1),
          std::string(Service::kAccess2), std::string(Service::kRefresh1), std::string("refresh-token-two"),
          std::string(Service::kCode), std::string("code%2B%2F%3D%26%3Fx"), verifier})
      if (!secret.empty()) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "the log shows " << secret;
      }
  }

  std::unique_ptr<Service> service;
  Browser browser;
  Capture log;
  std::string verifier;
  double tokenTime = -1;  // current_time in the frame the token arrived
  tagIConsole* savedRelease = nullptr;
  tagIConsole* savedDebug = nullptr;
};

// Finished leaderboard replies the log tells of: the sign-in handler writes the same first line
// for its own token replies, but never their text.
size_t leaderboardSuccesses(const std::string& log) {
  size_t n = 0;
  const std::string head = "(0) Successful response received.\n";
  // For each first line, the nearest following "(2)" line holds the reply's text. The offset 5
  // steps over the newline, the three characters of "(2)" and the blank, and the ten characters
  // after it are compared with the redaction mark. A first line with no "(2)" line after it yet is
  // not counted.
  for (size_t p = log.find(head); p != std::string::npos; p = log.find(head, p + 1)) {
    const size_t text = log.find("\n(2) ", p);
    if (text != std::string::npos && log.compare(text + 5, 10, "<redacted>") != 0) ++n;
  }
  return n;
}

// Expected addresses and bodies are built with the game's own encoder. The scope and the
// authorization code are written out as encoded literals instead, so those pin the encoding
// itself.
std::string encode(const std::string& s) {
  return game::online::urlEncode(s);
}

TEST_F(Online, ASignInFromTheButtonToAHeldTokenThenAScorePostAndTwoFetches) {
  std::string nonce, redirect, openedUrl;
  double expiresAt = 0, timeAtToken = 0, listenerAfter = 0, records = -1;
  bool callbackRan = false;
  std::vector<Step> steps = signIn();
  // Inserted at index 1, this step runs one frame after the press and before the wait for the
  // token begins. It copies the state value, the verifier and the redirect address for the
  // comparisons after the play.
  steps.insert(steps.begin() + 1, [&] {
    nonce = globalText(VR_kp36_oauth2_nonce);
    verifier = globalText(VR_kp36_oauth2_code_verifier);
    redirect = game::online::redirectAddress();
    std::lock_guard<std::mutex> g(g_opened.lock);
    if (!g_opened.urls.empty()) openedUrl = g_opened.urls[0];
    return true;
  });
  steps.push_back([&] {
    expiresAt = gval(VR_kp36_oauth2_expires).real();
    timeAtToken = tokenTime;
    listenerAfter = gval(VR_kp36_oauth2_localhost_server).real();
    callbackRan = log.text().find("Callback example called.") != std::string::npos;
    // The button again while signed in does nothing; the round's end posts its score.
    pressLeaderboardButton();
    const Ctx c = managerCtx(5);
    // The score post takes no score as an argument, so the value is planted in the save data
    // first. The service must then receive value=150.
    game::set(gval(VR_CURRENT_SAVE_DATA).r.obj, VR_current_score, 150);
    game::online::postRoundScore(managerCtx(0));
    game::callScript(c, ars_Script_kp36_leaderboards_get_my_scores, {16});
    game::callScript(c, ars_Script_kp36_leaderboards_get_all_scores, {16});
    return true;
  });
  // Three replies are expected: one for the post and two for the fetches. The reply to the token
  // request is in the log as well, but its text is redacted and so it does not count.
  steps.push_back([&] { return leaderboardSuccesses(log.text()) == 3; });
  steps.push_back([&] {
    records = mapSize(VR_kp36_leaderboards_requests);
    return true;
  });
  play(steps);
  EXPECT_EQ(records, 3) << "every request's record stays after its reply";

  // The authorization address, every value encoded, the PKCE challenge last.
  ASSERT_EQ(nonce.size(), 62u);
  // The challenge is worked out again from the verifier read during the play. It is compared with
  // the opened address and with what the service received, which ties both ends to the same
  // verifier.
  const std::string challenge = online_test::pkceChallengeOf(verifier);
  EXPECT_EQ(openedUrl, service->base() + "/oauth/authorize?client_id=" + Service::kClientId +
                           "&redirect_uri=" + encode(redirect) + "&response_type=code&scope=me%20leaderboards&state=" +
                           nonce + "&code_challenge=" + challenge + "&code_challenge_method=S256");
  // With a start position of 0, rfind can only match at the very beginning, so a result of 0 means
  // "begins with". The port that follows is left open, because SetUp asks for any free one.
  EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(service->challenge(), challenge);

  // The listener's answer: the raw redirect to the service's page, with its zero byte.
  const std::string answer = "HTTP/1.1 301 Moved Permanently\nLocation: " + service->base() + "/oauth/authorized\n\n";
  // The zero byte is appended as a string of length one, since a zero inside a literal would end
  // the text there and the comparison would miss it.
  EXPECT_EQ(browser.answer, answer + std::string(1, '\0'));
  EXPECT_EQ(listenerAfter, -1) << "the listener closes after the redirect";

  // The token request: its headers and the form body, exactly.
  const auto tokens = service->requestsTo("/oauth/token");
  ASSERT_EQ(tokens.size(), 1u);
  const Request& t = tokens[0];
  EXPECT_EQ(t.method, "POST");
  EXPECT_EQ(t.body, std::string("grant_type=authorization_code&client_id=") + Service::kClientId +
                        "&client_secret=" + Service::kClientSecret + "&redirect_uri=" + encode(redirect) +
                        "&code=code%2B%2F%3D%26%3Fx&code_verifier=" + verifier);
  EXPECT_EQ(t.header("User-Agent"), "ardent:Tidal Tug:1.0.0.0");
  EXPECT_EQ(t.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(t.header("Accept"), "application/json");
  EXPECT_TRUE(service->verifierMatched());

  // The token is held until nine tenths of its hour; the code is spent; the callback ran.
  EXPECT_EQ(globalText(VR_kp36_oauth2_access_token), Service::kAccess1);
  EXPECT_EQ(globalText(VR_kp36_oauth2_refresh_token), Service::kRefresh1);
  EXPECT_EQ(globalText(VR_kp36_oauth2_auth_code), "");
  // (the test clock creeps a microsecond a read, so the frame's clock is a little later)
  EXPECT_LE(expiresAt - timeAtToken, 3600 * 900);
  EXPECT_GT(expiresAt - timeAtToken, 3600 * 900 - 20000);
  EXPECT_TRUE(callbackRan);

  // The score post and the fetches, with their headers in order.
  const auto posts = service->requestsTo("/api/v4/leaderboards/16/scores");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].body, "value=150");
  // Looking up a header that was not sent makes an empty entry, so a missing one fails its
  // comparison instead of stopping the case.
  std::map<std::string, std::string> sent;
  for (const auto& [k, v] : posts[0].headers) sent[k] = v;
  EXPECT_EQ(sent["User-Agent"], "ardent:Tidal Tug:1.0.0.0");
  EXPECT_EQ(sent["Authorization"], std::string("Bearer ") + Service::kAccess1);
  EXPECT_EQ(sent["Content-Type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(sent["Accept"], "application/json");
  EXPECT_EQ(sent["Game-Token"], Service::kGameToken);
  const auto mine = service->requestsTo("/api/v4/leaderboards/16/me");
  const auto all = service->requestsTo("/api/v4/leaderboards/16");
  ASSERT_EQ(mine.size(), 1u);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(mine[0].method, "GET");
  EXPECT_EQ(mine[0].body, "");
  EXPECT_EQ(mine[0].header("Content-Type"), "");
  EXPECT_EQ(all[0].header("Game-Token"), Service::kGameToken);

  EXPECT_EQ(g_opened.urls.size(), 1u) << "no second sign-in while signed in";
  const std::string text = log.text();
  EXPECT_NE(text.find("(0) Sent score to online leaderboard\n(1) 150"), std::string::npos);
  EXPECT_NE(text.find("kp36: Ready to make requests!"), std::string::npos);
  EXPECT_NE(text.find("Successful response received."), std::string::npos);
  EXPECT_NE(text.find("HTTP request is not of OAuth2 variant."), std::string::npos)
      << "the sign-in handler passes the leaderboard's replies by";
  EXPECT_NE(text.find("HTTP request is not of Leaderboards variant."), std::string::npos);
  // Goes together with the check for secrets below. It shows that sensitive texts were logged in
  // redacted form, so a log that simply says nothing about them would not pass.
  EXPECT_NE(text.find("<redacted>"), std::string::npos);
  expectNoSecretInLog();
}

// Anything on the machine can reach the listener: requests that are not this flow's redirect are
// answered, closed and forgotten, and the flow goes on to take the real one.
TEST_F(Online, RequestsThatAreNotTheFlowsRedirectAreTurnedAway) {
  // The browser stays out of this case. The test plays every client itself, so it decides what
  // reaches the listener and in which order.
  g_opened.follow = false;
  struct Case {
    const char* what;
    std::string request;  // "NONCE" stands for the flow's state value
    const char* answer;
  };
  // Several rows carry the flow's complete state value but use another path, another method or a
  // line that is too long. They show that the right state alone does not get a request accepted.
  const Case cases[] = {
      {"wrong state", "GET /?code=abc&state=0123456789 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400"},
      {"state one character short", "GET /?code=abc&state=NONCE HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"no state", "GET /?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"empty query", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"another path", "GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
      {"the state on another path", "GET /x?code=abc&state=NONCE! HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
      {"another method", "POST /?code=abc&state=NONCE! HTTP/1.1\r\n\r\n", "HTTP/1.1 404"},
      {"no request line", "\x01\x02\x03\n", "HTTP/1.1 404"},
      // The line must end within 8 KiB: refused unparsed, the flow's own state or not.
      {"8 KiB without a line end", std::string(8192, 'a'), "HTTP/1.1 414"},
      {"a line past 8 KiB in one send", "GET /?" + std::string(20000, '&') + "code=abc&state=NONCE! HTTP/1.1\r\n\r\n",
       "HTTP/1.1 414"},
  };
  std::string nonce;
  int port = 0;
  size_t at = 0;
  std::future<std::string> pending;
  std::vector<std::string> answers;
  std::vector<double> statesAfter, listenersAfter;
  std::string goodAnswer;
  play({[&] {
          pressLeaderboardButton();
          nonce = globalText(VR_kp36_oauth2_nonce);
          const std::string r = game::online::redirectAddress();
          // The last colon is the one in front of the port, because the scheme has a colon of its
          // own earlier in the address.
          port = std::stoi(r.substr(r.rfind(':') + 1));
          return true;
        },
        [&] {
          if (at == std::size(cases)) return true;
          // One case takes several frames: one to send, more to poll, and one to record the
          // answer. get() leaves the future invalid, and that is what makes the next frame start
          // the next case.
          if (!pending.valid()) {
            std::string text = cases[at].request;
            // The marker with the exclamation mark is the whole state value and has to be replaced
            // first, since the shorter marker is part of it. The plain one becomes the value
            // without its first character, so a state of 62 characters arrives with 61.
            if (const size_t n = text.find("NONCE!"); n != std::string::npos) text.replace(n, 6, nonce);
            if (const size_t n = text.find("NONCE"); n != std::string::npos) text.replace(n, 5, nonce.substr(1));
            // Delivered from another thread, because the listener belongs to the running game.
            // Waiting here for the answer would hold up the very frames that produce it.
            pending = std::async(std::launch::async, online_test::deliver, port, text);
            return false;
          }
          if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
          answers.push_back(pending.get());
          // Sampled after each answer and not once at the end, so a request that upset the flow
          // for a moment is pinned to its own row.
          statesAfter.push_back(state());
          listenersAfter.push_back(gval(VR_kp36_oauth2_localhost_server).real());
          ++at;
          return false;
        },
        [&] {
          // The real redirect still works, whatever order its values come in and however many
          // empty pieces the line holds within its limit.
          if (!pending.valid())
            pending = std::async(std::launch::async, online_test::deliver, port,
                                 "GET /?state=" + nonce + std::string(7000, '&') +
                                     "code=code%2B%2F%3D%26%3Fx HTTP/1.1\r\n\r\n");
          // The request line sent above is 12 characters up to the state, 62 of state, 7000
          // separators, 25 for the code and 9 for the protocol. That makes 7108, which is inside
          // the 8192 limit, so it has to be accepted.
          if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
          goodAnswer = pending.get();
          return true;
        },
        [] { return state() == 3; }});
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(answers[i].rfind(cases[i].answer, 0), 0u) << answers[i];
    EXPECT_EQ(statesAfter[i], 1) << "the flow still waits";
    EXPECT_GE(listenersAfter[i], 0) << "the listener stays open";
  }
  EXPECT_EQ(goodAnswer.rfind("HTTP/1.1 301 Moved Permanently\n", 0), 0u);
  EXPECT_EQ(service->requestsTo("/oauth/token").size(), 1u) << "only the real redirect was exchanged";
  EXPECT_NE(log.text().find("kp36-oauth2-ads2: Security failsafe triggered"), std::string::npos);
  expectNoSecretInLog();
}

// Eleven local connections that never send a request line do not lock the browser's redirect
// out of the ten-client listener: the oldest silent one makes room for each newcomer.
TEST_F(Online, SilentConnectionsDoNotLockTheRedirectOut) {
  g_opened.follow = false;
  std::string nonce;
  int port = 0;
  std::vector<int> silent;
  std::future<std::string> pending;
  std::string answer;
  play({[&] {
          pressLeaderboardButton();
          nonce = globalText(VR_kp36_oauth2_nonce);
          const std::string r = game::online::redirectAddress();
          port = std::stoi(r.substr(r.rfind(':') + 1));
          return true;
        },
        [&] {
          // One connection is opened each frame, as the step answers false until there are eleven.
          // The game runs in between and takes the newcomers one after another.
          const int fd = Loopback_Connect(port);
          EXPECT_GE(fd, 0);
          // The count is read before the new connection is added, so the second, fourth and so on
          // up to the tenth send half a line: five of the eleven, while six send nothing.
          // MSG_NOSIGNAL turns a send on a connection the listener has already closed into an
          // error instead of a signal that ends the test process.
          if (silent.size() % 2) send(fd, "GET /", 5, MSG_NOSIGNAL);  // half a request line
          silent.push_back(fd);
          return silent.size() == 11;
        },
        [&] {
          if (!pending.valid())
            pending = std::async(std::launch::async, online_test::deliver, port,
                                 "GET /?state=" + nonce + "&code=code%2B%2F%3D%26%3Fx HTTP/1.1\r\n\r\n");
          if (pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
          answer = pending.get();
          return true;
        },
        [] { return state() == 3; }});
  EXPECT_EQ(answer.rfind("HTTP/1.1 301 Moved Permanently\n", 0), 0u) << answer;
  // They are closed only after the play, so from the test's side they stay open the whole time the
  // real redirect is on its way.
  for (int fd : silent) close(fd);
}

TEST_F(Online, ADeniedSignInReturnsToIdleAndCanStartAgain) {
  service->denyAuthorization = true;
  bool existsAfter = true;
  double listenerAfter = 0, stateAgain = -1;
  play({[] {
          pressLeaderboardButton();
          return true;
        },
        [this] { return browser.done() && state() == 0; },
        [&] {
          existsAfter = globalExists("kp36_oauth2_access_token");
          listenerAfter = gval(VR_kp36_oauth2_localhost_server).real();
          // With nobody following the address, the second press stops at the wait for a redirect.
          // The state read right after it is then 1 and cannot have moved on.
          g_opened.follow = false;
          pressLeaderboardButton();
          stateAgain = state();
          return true;
        }});
  EXPECT_EQ(browser.answer.rfind("HTTP/1.1 301 Moved Permanently\n", 0), 0u);
  EXPECT_TRUE(service->requestsTo("/oauth/token").empty()) << "no code, no exchange";
  EXPECT_FALSE(existsAfter);
  EXPECT_EQ(listenerAfter, -1);
  EXPECT_EQ(stateAgain, 1);
  EXPECT_NE(log.text().find("Authorization was not granted"), std::string::npos);
  EXPECT_NE(log.text().find("Callback example called."), std::string::npos) << "the reset tells the callback";
}

// However the token endpoint fails, the game runs on and the sign-in is back at idle, ready to
// start again, with no token and no request record left.
// The path of ENABLE LEADERBOARD on the real listening port: a sign-in whose redirect reached the
// listener (denied here, so it ends at once) leaves the listener's closed connection waiting out
// its time on the port, and the next press listens on that same port again at once.
int fixedFreePort();
TEST_F(Online, ASecondSignInListensAgainOnThePortItsRedirectReached) {
  service->denyAuthorization = true;
  const int port = fixedFreePort();
  ASSERT_GT(port, 0);
  // Replaces the 0 that SetUp left, and has to happen before the play starts. Both presses then
  // ask for the same port, which is the point of the case.
  setenv("VX_ONLINE_REDIRECT_PORT", std::to_string(port).c_str(), 1);
  double stateAgain = -1, listenerAgain = -1;
  int portAgain = -1;
  play({[] {
          pressLeaderboardButton();
          return true;
        },
        [this] { return browser.done() && state() == 0; },
        [&] {
          g_opened.follow = false;
          pressLeaderboardButton();
          stateAgain = state();
          listenerAgain = gval(VR_kp36_oauth2_localhost_server).real();
          // A listener that could not be opened leaves a negative index, and the port is asked for
          // only when there is one. portAgain then keeps its -1 and the comparison below fails.
          if (listenerAgain >= 0) portAgain = Network_ServerPort(int32_t(listenerAgain));
          return true;
        }});
  EXPECT_EQ(browser.answer.rfind("HTTP/1.1 301 Moved Permanently\n", 0), 0u) << "the redirect reached the listener";
  EXPECT_EQ(stateAgain, 1) << "the second sign-in starts";
  EXPECT_GE(listenerAgain, 0);
  EXPECT_EQ(portAgain, port);
  EXPECT_EQ(log.text().find("Can't bind port"), std::string::npos);
}

TEST_F(Online, TokenEndpointFailuresReturnTheSignInToIdle) {
  struct Case {
    const char* what;
    Reply reply;
    const char* line;
  };
  // A reply is given as its status and its text, then one flag for dropping the connection and one
  // for never answering. The last two rows use those flags, so their status of 200 plays no part.
  const Case cases[] = {
      {"an HTTP error", {500, R"({"error":"server_error"})"}, "Non-successful response."},
      {"a refusal", {400, R"({"error":"invalid_grant"})"}, "Non-successful response."},
      {"a reply that is not JSON", {200, "<html>maintenance</html>"}, "Reply is not valid JSON."},
      {"a reply of null", {200, "null"}, "Reply is not valid JSON."},
      {"JSON without a token",
       {200, R"({"token_type":"Bearer","expires_in":3600})"},
       "Reply is not a usable token reply."},
      {"a lifetime that is no number",
       {200, R"({"access_token":"t","expires_in":"soon"})"},
       "Reply is not a usable token reply."},
      {"a dropped connection", {200, "", true}, "Something went wrong with request."},
      {"no reply at all", {200, "", false, true}, "Something went wrong with request."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    service->override("/oauth/token", k.reply);
    double records = -1, listener = 0;
    bool exists = true, ranOn = false;
    // (a request the client gave up on before the service read it all is never seen there)
    play({[&] {
            // Only the row that is never answered needs short limits. The others keep the twenty
            // seconds from SetUp, so a slow machine does not turn their failure into a timeout.
            if (k.reply.hang) Http_SetTimeouts(2000, 2000);
            pressLeaderboardButton();
            return true;
          },
          [this] { return browser.done() && (!service->requestsTo("/oauth/token").empty() || state() == 0); },
          [] { return state() == 0; },
          [&] {
            records = mapSize(VR_kp36_oauth2_requests);
            listener = gval(VR_kp36_oauth2_localhost_server).real();
            exists = globalExists("kp36_oauth2_access_token");
            return true;
          },
          [&] { return ranOn = true; }});
    // The flag is set by a step of its own, which can only run in a frame after the failure was
    // handled. It being true shows that the game was still running then.
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(listener, -1);
    EXPECT_FALSE(exists);
    EXPECT_NE(log.text().find(k.line), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Callback example called."), std::string::npos);
    expectNoSecretInLog();
    // Each row gets a new fixture. The checks have to stand above this line, since TearDown
    // destroys the service they ask, and the loop ends with SetUp so that the framework's own
    // TearDown finds a fixture that is set up.
    TearDown();
    SetUp();
  }
}

// (Tokens here live 20 seconds, counted as 18: the test clock moves the mixer along with it.)
TEST_F(Online, AnExpiredTokenIsRefreshedOnceAndTheStoredRefreshTokenStays) {
  service->expiresIn = 20;
  // The service keeps the refresh reply back until the play has seen state 4. Without that the
  // reply could come between two polls and the refreshing state would be missed.
  service->holdRefresh();
  double stateDuringRefresh = -1;
  size_t callbacksBefore = 0;
  std::string redirect;
  auto callbacks = [this] {
    const std::string t = log.text();
    size_t n = 0;
    for (size_t p = t.find("Callback example called."); p != std::string::npos; p = t.find("Callback example called.", p + 1))
      ++n;
    return n;
  };
  play(join(signIn(), {[&] {
                         callbacksBefore = callbacks();
                         // The clock is moved in microseconds, so this is 19 seconds. That is past
                         // the 18 for which the token counts as good, and the refresh is due in
                         // the frames that follow.
                         Clock_Advance(int64_t(19) * 1000000);
                         return true;
                       },
                       [&] {
                         if (state() == 4) {
                           stateDuringRefresh = 4;
                           service->releaseRefresh();
                         }
                         // State 3 holds both before the refresh starts and after it is finished,
                         // so the state alone would let this step pass at once. The second token
                         // request is what tells the two apart.
                         return state() == 3 && !service->requestsTo("/oauth/token").empty() &&
                                service->requestsTo("/oauth/token").size() == 2;
                       },
                       [] { return globalText(VR_kp36_oauth2_access_token) == Service::kAccess2; }}));
  EXPECT_EQ(stateDuringRefresh, 4);
  const auto tokens = service->requestsTo("/oauth/token");
  ASSERT_EQ(tokens.size(), 2u) << "exactly one refresh";
  // The body is compared as a whole, so the order of the fields counts too. The refresh token sent
  // here is the one from the first reply, and the check after it shows that the same one is still
  // stored.
  EXPECT_EQ(tokens[1].body, std::string("grant_type=refresh_token&refresh_token=") + Service::kRefresh1 +
                                "&client_id=" + Service::kClientId + "&client_secret=" + Service::kClientSecret +
                                "&scope=me%20leaderboards");
  EXPECT_EQ(globalText(VR_kp36_oauth2_refresh_token), Service::kRefresh1) << "a refresh keeps the refresh token";
  EXPECT_EQ(callbacks(), callbacksBefore) << "no sign-in callback after a refresh";
  EXPECT_NE(log.text().find("Received refreshed access token"), std::string::npos);
  expectNoSecretInLog();
}

TEST_F(Online, ATokenThatExpiresOrCannotBeRefreshedIsDropped) {
  struct Case {
    const char* what;
    bool refreshToken;
    Reply refreshReply;
    const char* line;
    bool startOver = false;  // the library starts again, as after a game restart
  };
  const Case cases[] = {
      {"no refresh token", false, {}, "Access token has expired."},
      {"the library starts over", true, {}, "OAuth2 functionality initialized.", true},
      {"the refresh is never answered", true, {200, "", false, true}, "Something went wrong with request."},
      {"the refresh is refused", true, {401, R"({"error":"invalid_grant"})"}, "Non-successful response."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // These two switches belong to the service, and each row has a new one, so they are set again
    // on every turn before the sign-in begins.
    service->omitRefreshToken = !k.refreshToken;
    service->expiresIn = 20;
    bool existsAfter = true;
    double stateAgain = -1;
    play(join(signIn(), {[&] {
                           if (k.startOver) {
                             // Emptied first, so the "initialized" line the row looks for has to
                             // come from this call and not from an earlier start of the library.
                             log.clear();
                             game::callScript(managerCtx(0), ars_Script_kp36_oauth2_init,
                                              {Service::kClientId, Service::kClientSecret});
                             return true;
                           }
                           // Put in place only after the sign-in is complete. The first token
                           // exchange gets its normal reply, and the failure meets the refresh
                           // alone.
                           if (k.refreshToken) service->override("/oauth/token", k.refreshReply);
                           if (k.refreshReply.hang) Http_SetTimeouts(2000, 2000);
                           Clock_Advance(int64_t(19) * 1000000);
                           return true;
                         },
                         [] { return state() == 0; },
                         [&] {
                           // Asked by name and before the next press, so the answer is about the
                           // token the row let go and not about anything the new sign-in does.
                           existsAfter = globalExists("kp36_oauth2_access_token");
                           g_opened.follow = false;
                           pressLeaderboardButton();
                           stateAgain = state();
                           return true;
                         }}));
    EXPECT_FALSE(existsAfter) << "the stale token is gone, so nothing posts with it";
    EXPECT_EQ(stateAgain, 1) << "a new sign-in starts";
    EXPECT_NE(log.text().find(k.line), std::string::npos) << log.text();
    TearDown();
    SetUp();
  }
}

TEST_F(Online, ASignInWhoseRedirectNeverComesExpiresAfterTenMinutes) {
  g_opened.follow = false;
  double early = -1, late = -1, listener = 0;
  play({[] {
          pressLeaderboardButton();
          return true;
        },
        [&] {
          // The limit is 600 seconds. At 590 the flow must still be waiting, and the 11 added in
          // the next step bring it to 601, just past the end.
          Clock_Advance(int64_t(590) * 1000000);
          return true;
        },
        [&] {
          // Read one step after the clock was moved, so the game has had a frame in which to
          // notice the new time. Reading it in the same step would show the state from before.
          early = state();
          Clock_Advance(int64_t(11) * 1000000);
          return true;
        },
        [&] {
          late = state();
          listener = gval(VR_kp36_oauth2_localhost_server).real();
          return true;
        }});
  EXPECT_EQ(early, 1);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(listener, -1);
  EXPECT_NE(log.text().find("Authorization flow expired"), std::string::npos);
}

TEST_F(Online, LeaderboardRepliesThatFailAreLoggedAndGoNoFurther) {
  struct Case {
    const char* what;
    Reply reply;
    const char* line;
    const char* gameToken = nullptr;
  };
  const Case cases[] = {
      {"an HTTP error", {500, R"({"message":"Server Error"})"}, "Non-successful response."},
      {"a reply that is not JSON", {201, "created!"}, "Reply is not valid JSON."},
      {"a reply of null", {201, "null"}, "Reply is not valid JSON."},
      {"a reply of null between blanks", {200, " null "}, "Reply is not valid JSON."},
      {"a dropped connection", {200, "", true}, "Something went wrong with request."},
      {"a header the request layer refuses", {}, "Request could not be sent.", "token\r\nX-Injected: 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Set before the play so that the game starts with it. The row's token holds a line break,
    // which would start a header of its own, and the request is expected to fail before anything
    // is sent. SetUp puts the ordinary token back for whatever comes next.
    if (k.gameToken) setenv("VX_ONLINE_GAME_API_TOKEN", k.gameToken, 1);
    bool ranOn = false;
    play(join(signIn(), {[&] {
                           // Overridden after the sign-in, for the score address only. The token
                           // exchange is left alone, so the failure is the leaderboard's.
                           service->override("/api/v4/leaderboards/16/scores", k.reply);
                           const Ctx c = managerCtx(5);
                           game::callScript(c, ars_Script_kp36_leaderboards_add_score,
                                            {game::get(c.self, VR_leaderboardId), 90});
                           return true;
                         },
                         [&] { return log.text().find(k.line) != std::string::npos; },
                         [&] { return ranOn = true; }}));
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(state(), 3) << "a failed post leaves the sign-in alone";
    EXPECT_NE(log.text().find(k.line), std::string::npos) << log.text();
    TearDown();
    SetUp();
  }
}

// Uses the list up: it is destroyed once the items are copied, and the caller must not use its
// index again. An item that is not a string becomes "?", so a wrong type shows as a mismatch
// instead of passing for an empty piece.
std::vector<std::string> listItems(const Ctx& c, const Val& list) {
  std::vector<std::string> out;
  const int n = int(game::call(c, FN_ds_list_size, {list}).real());
  for (int i = 0; i < n; ++i) {
    const Val v = game::call(c, FN_ds_list_find_value, {list, i});
    out.push_back(v.isString() ? v.text() : "?");
  }
  game::call(c, FN_ds_list_destroy, {list});
  return out;
}

TEST_F(Online, TheLibrariesTextFunctionsAndDebugLog) {
  struct Parse {
    const char* text;
    bool dropEmpty;
    std::vector<std::string> pieces;
  };
  // The two ends are treated differently. "a&" gives only "a", as nothing follows the last
  // separator, while "&a" keeps the empty piece in front of the first one. An empty text gives no
  // pieces at all, with or without dropping.
  const Parse parses[] = {
      {"a&&b", false, {"a", "", "b"}}, {"a&&b", true, {"a", "b"}}, {"a&", false, {"a"}},
      {"", false, {}},                 {"abc", false, {"abc"}},   {"&a", false, {"", "a"}},
  };
  struct Trim {
    const char* text;
    const char* want;
  };
  // In the first row the text after the tab is "ab". The last row has a no-break space in UTF-8 at
  // both ends, and both must stay: only the plain ASCII blanks are cut off, and blanks inside the
  // text are kept.
  const Trim trims[] = {{" \tab\r\n", "ab"}, {" \t\r\n\v\f", ""}, {"", ""}, {"\xC2\xA0x y\xC2\xA0", "\xC2\xA0x y\xC2\xA0"}};
  std::vector<std::vector<std::string>> parsed;
  std::vector<std::string> trimmed, randoms;
  double quiet = 0;
  std::string quietLog, lines;
  play({[&] {
    const Ctx c = managerCtx(0);
    for (const Parse& p : parses)
      parsed.push_back(listItems(c, game::callScript(c, ars_Script_snippetlib_string_parse,
                                                     {p.text, "&", p.dropEmpty ? 1 : 0})));
    for (const Trim& t : trims) trimmed.push_back(game::callScript(c, ars_Script_snippetlib_string_trim, {t.text}).text());
    randoms.push_back(game::callScript(c, ars_Script_kp36_string_random).text());
    // Called with 5, yet the result is expected to have the same 62 characters as without an
    // argument. The two must still differ from each other.
    randoms.push_back(game::callScript(c, ars_Script_kp36_string_random, {5}).text());
    randoms.push_back(game::callScript(c, ars_Script_kp36_nonce).text());
    // Emptied here so that the text compared further down holds the output of the next three calls
    // and nothing else.
    log.clear();
    game::callScript(c, ars_Script_kp36_debug);
    game::callScript(c, ars_Script_kp36_debug, {5});
    game::callScript(c, ars_Script_kp36_debug, {"a", "b"});
    lines = log.text();
    GameHeader_Mutable().debugOff = 1;
    log.clear();
    // With debug output off, the script must write nothing and answer -1. Both are recorded here,
    // before the switch is put back.
    quiet = game::callScript(c, ars_Script_kp36_debug, {"x"}).real();
    quietLog = log.text();
    GameHeader_Mutable().debugOff = 0;
    return true;
  }});
  for (size_t i = 0; i < std::size(parses); ++i) EXPECT_EQ(parsed.at(i), parses[i].pieces) << parses[i].text;
  for (size_t i = 0; i < std::size(trims); ++i) EXPECT_EQ(trimmed.at(i), trims[i].want) << i;
  for (const std::string& r : randoms) {
    EXPECT_EQ(r.size(), 62u);
    EXPECT_EQ(r.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  }
  EXPECT_NE(randoms[0], randoms[1]);
  // The three calls give three shapes. No argument leaves the name and an empty line, one argument
  // goes on the same line as the name, and several are numbered from 0 on lines of their own with
  // an empty line at the end.
  EXPECT_EQ(lines, "kp36:\n\nkp36: 5\nkp36:\n(0) a\n(1) b\n\n");
  EXPECT_EQ(quiet, -1);
  EXPECT_EQ(quietLog, "");
}

// The managers' start, the libraries' bindings, and the score post's form body with meta data.
TEST_F(Online, TheManagersStartTheLibrariesAndAPostCarriesItsMetaDataEncoded) {
  double leaderboardId = 0, callbackGlobal = 0, mapAlive = 1;
  std::string tokenMatches, recordBody, recordMethod;
  bool unknownIsUndefined = false, headersUndefined = false, noCallback = false, storedCallback = false;
  std::map<std::string, bool> bound;
  std::string metaJson, mapJson;
  play({[&] {
          const Ctx c = managerCtx(5);
          leaderboardId = game::get(c.self, VR_leaderboardId).real();
          const Val token = game::callScript(c, ars_Script_kp36_get_game_api_token);
          // Kept only if the script's answer and the manager's own variable are both strings and
          // equal. Otherwise it stays empty and the comparison after the play fails.
          tokenMatches = token.isString() && game::get(c.self, VR_gameApiToken).isString() &&
                                 std::string(token.text()) == game::get(c.self, VR_gameApiToken).text()
                             ? token.text()
                             : "";
          callbackGlobal = gval(VR_kp36_leaderboards_callback).real();
          const Val requests = gval(VR_kp36_leaderboards_requests);
          unknownIsUndefined = game::callScript(c, ars_Script_kp36_retrieve_request, {requests, 12345}).isUndefined();
          for (const char* name : {"kp36_leaderboards_init", "kp36_leaderboards_http", "kp36_debug",
                                   "kp36_set_game_api_token", "kp36_oauth2_localhost_create", "kp36_nonce",
                                   "snippetlib_string_trim"})
            bound[name] = globalExists(name);
          // Signed in, as far as the post can tell.
          game::gset(VR_kp36_oauth2_access_token, Service::kAccess1);
          // The name holds a blank, an ampersand and an equals sign. Sent without encoding, the
          // last two would break the form body into further fields.
          const Val meta = game::call(c, FN_json_parse, {R"({"name":"a b&c=d"})"});
          metaJson = game::call(c, FN_json_stringify, {meta}).text();
          const Val id = game::callScript(c, ars_Script_kp36_leaderboards_add_score, {16, 150, meta});
          // Read in the same step as the post, before any reply can have been handled, so these
          // are the values the post itself put into the record.
          const Val record = game::call(c, FN_ds_map_find_value, {requests, id});
          recordBody = game::call(c, FN_ds_map_find_value, {record, "body"}).text();
          recordMethod = game::call(c, FN_ds_map_find_value, {record, "method"}).text();
          headersUndefined = game::call(c, FN_ds_map_find_value, {record, "headers"}).isUndefined();
          noCallback = game::call(c, FN_ds_map_find_value, {record, "callback"}).isUndefined();
          const Val map = game::call(c, FN_ds_map_create);
          game::call(c, FN_ds_map_set, {map, "level", 3});
          mapJson = game::call(c, FN_json_encode, {map}).text();
          const Val example = game::call(c, FN_asset_get_index, {"scr_callback_example"});
          // The second post takes a map where the first took a struct, and names a callback as
          // well. Its score shows how a number is written: 2.5 goes out as 2.50, while the whole
          // number 150 gets no decimals.
          const Val second = game::callScript(c, ars_Script_kp36_leaderboards_add_score, {16, 2.5, map, example});
          // (its index may already hold the next map made, the request's record)
          mapAlive = game::call(c, FN_ds_map_find_value, {map, "level"}).isUndefined() ? 0 : 1;
          storedCallback =
              game::call(c, FN_ds_map_find_value, {game::call(c, FN_ds_map_find_value, {requests, second}), "callback"})
                  .real() == example.real();
          return true;
        },
        [this] { return service->requestsTo("/api/v4/leaderboards/16/scores").size() == 2; },
        [this] { return leaderboardSuccesses(log.text()) == 2; }});
  EXPECT_EQ(leaderboardId, 16);
  EXPECT_EQ(tokenMatches, Service::kGameToken);
  EXPECT_EQ(callbackGlobal, -1);
  EXPECT_TRUE(unknownIsUndefined);
  EXPECT_TRUE(bound["kp36_leaderboards_init"]);
  EXPECT_TRUE(bound["kp36_leaderboards_http"]);
  EXPECT_TRUE(bound["kp36_oauth2_localhost_create"]);
  EXPECT_TRUE(bound["snippetlib_string_trim"]);
  EXPECT_FALSE(bound["kp36_debug"]) << "a script of that name exists";
  EXPECT_FALSE(bound["kp36_set_game_api_token"]);
  EXPECT_FALSE(bound["kp36_nonce"]);
  const std::string body = "value=150&meta=" + encode(metaJson);
  EXPECT_EQ(recordBody, body);
  EXPECT_EQ(recordMethod, "POST");
  EXPECT_TRUE(headersUndefined) << "no index of a destroyed header map";
  EXPECT_TRUE(noCallback);
  EXPECT_TRUE(storedCallback);
  EXPECT_EQ(mapAlive, 0) << "a meta map is used up by the post";
  const auto posts = service->requestsTo("/api/v4/leaderboards/16/scores");
  ASSERT_EQ(posts.size(), 2u);
  std::vector<std::string> bodies{posts[0].body, posts[1].body};
  // Both posts leave in the same frame and may reach the service in either order. Sorted, the body
  // with 150 comes first, because "1" sorts before "2".
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"value=150&meta=" + encode(metaJson), "value=2.50&meta=" + encode(mapJson)}));
  EXPECT_NE(log.text().find("Callback example called."), std::string::npos) << "the record's callback ran";
}

// The registration and the service's address come from the environment, then online.ini, then
// the built-in values; an address that is not plain https is never used.
TEST_F(Online, SettingsComeFromTheEnvironmentThenTheFileThenTheDefaults) {
  struct Case {
    const char* what;
    const char* file;    // online.ini beside the data file; null: none
    const char* envUrl;  // VX_ONLINE_BASE_URL; null: unset
    const char* envId;   // VX_ONLINE_CLIENT_ID; null: unset
    // An empty id means that the row does not check it; the rows with a refused address are only
    // about the address.
    std::string url, id;
  };
  // The address ends in a slash here, but the row expects it without one, so that paths can be
  // joined on. The port is given in the file alone.
  const char* kFile = "[online]\nbase_url=https://file.example/\nclient_id=file-id\nredirect_port=9999\n";
  const Case cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, "https://online.example.com", "42e07b9f-446a-41ed-94b3-51581e105b31"},
      {"the file", kFile, nullptr, nullptr, "https://file.example", "file-id"},
      {"the environment over the file", kFile, "https://env.example", "env-id", "https://env.example", "env-id"},
      {"plain http", nullptr, "http://insecure.example", nullptr, "https://online.example.com", ""},
      {"a line break", nullptr, "https://a.example\r\nX: y", nullptr, "https://online.example.com", ""},
      {"a bare scheme", nullptr, "https://", nullptr, "https://online.example.com", ""},
  };
  std::vector<std::string> urls, ids;
  int filePort = 0;
  play({[&] {
    // SetUp has already filled these in, and the environment wins over the file. Left in place,
    // they would hide the file and the defaults from every row that sets no value.
    for (const char* v : {"VX_ONLINE_BASE_URL", "VX_ONLINE_CLIENT_ID", "VX_ONLINE_REDIRECT_PORT"}) unsetenv(v);
    for (const Case& k : cases) {
      // Removed before each row, since the file of the row before would otherwise still be read by
      // the rows that want none.
      std::filesystem::remove(dir / "online.ini");
      if (k.file) std::ofstream(dir / "online.ini") << k.file;
      k.envUrl ? setenv("VX_ONLINE_BASE_URL", k.envUrl, 1) : unsetenv("VX_ONLINE_BASE_URL");
      k.envId ? setenv("VX_ONLINE_CLIENT_ID", k.envId, 1) : unsetenv("VX_ONLINE_CLIENT_ID");
      game::online::loadSettings(managerCtx(0));
      urls.push_back(game::online::settings().baseUrl);
      ids.push_back(game::online::settings().clientId);
      // Only the row with a file and no id from the environment sets this, so 9999 has to come
      // from the file.
      if (k.file && !k.envId) filePort = game::online::settings().redirectPort;
    }
    return true;
  }});
  ASSERT_EQ(urls.size(), std::size(cases));
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(urls[i], cases[i].url);
    if (!cases[i].id.empty()) {
      EXPECT_EQ(ids[i], cases[i].id);
    }
  }
  EXPECT_EQ(filePort, 9999);
}

// A finished round posts its score once: the closing holds on every step of the fade back to the
// title, and each of those steps would otherwise post the same score again.
TEST_F(Online, AFinishedRoundPostsItsScoreOnce) {
  // Counts frames only from the moment the first post has arrived, as the size check before it
  // cuts the count off until then. The play ends when it reaches 31, which leaves time for a
  // second post to show itself.
  int quiet = 0;
  play({[] {
          game::gset(VR_kp36_oauth2_access_token, Service::kAccess1);  // signed in, as the post sees it
          RValue r = callBuiltin("room_goto", {2});
          RValue_Release(&r);
          return true;
        },
        [] { return CurrentRoomIndex == 2 && instances(9) == 1; },
        [] {
          // Two seconds left when the last fish goes: 50 points after the round.
          RValue v = RValue_Real(120);
          Var_Set(Instance_FirstOfTarget(9), VR_timer_.id, ARRAY_INDEX_NONE, &v);
          // Given an object index, the call destroys all instances of that object, so the last of
          // them is gone within this one step.
          RValue r = callBuiltin("instance_destroy", {8});
          RValue_Release(&r);
          return true;
        },
        [] { return CurrentRoomIndex == 0 && instanceVar(18, VR_mode_) == 0; },
        [&] { return service->requestsTo("/api/v4/leaderboards/16/scores").size() >= 1 && ++quiet > 30; }});
  const auto posts = service->requestsTo("/api/v4/leaderboards/16/scores");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, "value=50");
}

// The recorded game played back while signed in: the round's end sends one score post with its
// headers (the header map's own order decides the order on the wire) and its body exactly.
TEST_F(Online, APlayedBackRoundPostsItsScoreWithItsExactHeadersAndBody) {
  const std::filesystem::path rec = dir / "round.rec";
  ASSERT_TRUE(Round_Unpack(std::string(VX_FIXTURES_DIR) + "/" + kRoundRecording, rec));
  // The playback repeats input only. The game must also draw the same random numbers as when it
  // was recorded, so the seed is fixed before the run and released after it.
  game::fixRandomSeed(true, kRoundSeed);
  bool signedIn = false;
  int round = -1, finalTitle = -1;
  size_t recordsAtEnd = 0;
  run(
      [&](int frame) {
        if (!signedIn && CurrentRoomIndex == 0) {
          // Done as soon as room 0 is seen and only once, so the token is there long before the
          // round ends and posts.
          game::gset(VR_kp36_oauth2_access_token, Service::kAccess1);  // as a finished sign-in leaves it
          GameHeader_Mutable().debugOff = 0;  // the libraries' debug log, into the capture
          captureConsoles();
          signedIn = true;
        }
        if (round < 0 && CurrentRoomIndex == 2) round = frame;
        // Room 0 is also where the game starts, so the final title counts only after room 2 has
        // been seen. Both frame numbers are set once and then kept.
        if (round >= 0 && finalTitle < 0 && CurrentRoomIndex == 0) finalTitle = frame;
        // Thirty more frames pass after the return to the title before the end is even considered,
        // so a second post from the fade would be in the list by then and break the count of one.
        if (finalTitle < 0 || frame < finalTitle + 30) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the reply comes in real time
        recordsAtEnd = size_t(mapSize(VR_kp36_leaderboards_requests));
        return !service->requestsTo("/api/v4/leaderboards/16/scores").empty() &&
               leaderboardSuccesses(log.text()) == 1;
      },
      "-noaudio -playback \"" + rec.string() + "\"", 9000);
  game::fixRandomSeed(false);
  restoreConsoles();
  ASSERT_GE(finalTitle, 0) << "the round faded back to the title";
  const auto posts = service->requestsTo("/api/v4/leaderboards/16/scores");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(posts[0].query, "");
  EXPECT_EQ(posts[0].body, "value=100") << "the recorded round's score";
  const std::vector<std::pair<std::string, std::string>> want = {
      {"User-Agent", "ardent:Tidal Tug:1.0.0.0"},
      {"Authorization", std::string("Bearer ") + Service::kAccess1},
      {"Content-Type", "application/x-www-form-urlencoded"},
      {"Accept", "application/json"},
      {"Game-Token", Service::kGameToken},
  };
  std::vector<std::pair<std::string, std::string>> sent;
  // Host and Content-Length are not among the headers the game sets, so they are left out of this
  // comparison; the length is checked separately below.
  for (const auto& h : posts[0].headers)
    if (h.first != "Host" && h.first != "Content-Length") sent.push_back(h);
  std::sort(sent.begin(), sent.end());
  std::vector<std::pair<std::string, std::string>> sortedWant = want;
  std::sort(sortedWant.begin(), sortedWant.end());
  // Full lists of pairs are compared, so an extra header or one sent twice fails here as surely as
  // a missing one.
  EXPECT_EQ(sent, sortedWant);
  // The body "value=100" is nine bytes long.
  EXPECT_EQ(posts[0].header("Content-Length"), "9");
  EXPECT_EQ(recordsAtEnd, 1u) << "the reply was handled and its record stays";
  EXPECT_NE(log.text().find("(0) Sent score to online leaderboard\n(1) 100"), std::string::npos);
  expectNoSecretInLog();
}

// Insert restarts the game while a sign-in waits for its redirect: the restarted libraries close
// the waiting listener, so the next ENABLE LEADERBOARD binds the same port again.
// A free port below the system's range of automatic ports: a port from that range could be
// taken by another test's connection while the restart has it closed.
int fixedFreePort() {
  // Used when the system's setting cannot be opened or read. Ports from this number upward are
  // then treated as automatic ones.
  int low = 32768;
  if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d", &low) != 1) low = 32768;
    std::fclose(f);
  }
  // The process id spreads the starting points, so that tests running side by side seldom try the
  // same port first. An id of 12345 gives 2345, and so a start at 22345.
  const int first = 20000 + int(getpid() % 5000);
  for (int i = 0; i < 5000; ++i) {
    // Walks through all 5000 ports once and wraps at the end. From 22345, the turn with i = 2654
    // tries 24999 and the next one goes back to 20000.
    const int port = 20000 + (first - 20000 + i) % 5000;
    if (port >= low) continue;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The attempt to bind is the test itself, and the socket is closed again whichever way it
    // went. The port is only found free at that moment and not reserved, so the caller should use
    // it soon.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return port;
  }
  // No port could be had. The callers check for a positive number before they put it into the
  // settings.
  return -1;
}

TEST_F(Online, ASignInAfterARestartListensOnThePortAgain) {
  g_opened.follow = false;
  const int port = fixedFreePort();
  ASSERT_GT(port, 0);
  setenv("VX_ONLINE_REDIRECT_PORT", std::to_string(port).c_str(), 1);
  double before = -1, stateAfter = -1, listenerAfter = -1;
  int portAfter = -1;
  play({[&] {
          pressLeaderboardButton();
          before = state();
          return true;
        },
        [] {
          // The old title is still on the screen when this returns. The steps after it therefore
          // wait first for room 0 to be left and then for the title, or the press would land in
          // the game that is about to end.
          game::call(managerCtx(0), FN_game_restart);
          return true;
        },
        [] { return CurrentRoomIndex != 0; }, [] { return atTitle(); },
        [&] {
          pressLeaderboardButton();
          stateAfter = state();
          listenerAfter = gval(VR_kp36_oauth2_localhost_server).real();
          if (listenerAfter >= 0) portAfter = Network_ServerPort(int32_t(listenerAfter));
          return true;
        }});
  EXPECT_EQ(before, 1);
  EXPECT_EQ(stateAfter, 1) << "the second sign-in starts";
  EXPECT_GE(listenerAfter, 0);
  EXPECT_EQ(portAfter, port);
}

// ENABLE LEADERBOARD released under the mouse starts the whole sign-in.
TEST_F(Online, TheEnableLeaderboardButtonStartsTheSignIn) {
  int waited = 0;
  double colour = -1;
  play({[&] {
          // The pointer rests on the button for three frames before it is pressed, so the game has
          // seen it there.
          play::mouseTo(80, 110);
          return ++waited > 2;
        },
        [] {
          // Press and release are separate steps and so fall in different frames. The game gets to
          // see the button held before it sees it let go.
          play::mouseDown(80, 110);
          return true;
        },
        [] {
          play::mouseUp(80, 110);
          return true;
        },
        [&] {
          // Read again in every frame of the wait, so the value compared is the one from the frame
          // in which the sign-in was complete.
          colour = instanceVar(7, VR_color_);
          return browser.done() && state() == 3;
        }});
  // Colours are packed with red in the lowest byte, then green, then blue: 139 + 39680 + 11796480
  // gives 11836299.
  EXPECT_EQ(colour, 139 + 155 * 256.0 + 180 * 65536.0) << "the text keeps the pressed colour";
}

}  // namespace
