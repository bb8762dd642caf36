// The online sign-in and the leaderboard inside the running game, against a local stand-in for the
// service: the whole sign-in from the button's calls to a held token, the redirects the listener
// refuses, expiry and refresh, score posts and fetches, and failed, malformed and missing replies.
// Nothing secret may reach the log.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/console.h"
#include "game/online/online.h"
#include "game_run.h"
#include "io/http.h"
#include "online_service.h"
#include "platform/os_services.h"
#include "script/method_values.h"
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

class Capture final : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override {
    std::lock_guard<std::mutex> g(lock_);
    text_.append(text, length);
  }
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
  bool follow = true;
  Browser* browser = nullptr;
  std::string ca;
};
Opened g_opened;

int32_t openInTestBrowser(const std::string& url) {
  std::lock_guard<std::mutex> g(g_opened.lock);
  g_opened.urls.push_back(url);
  if (g_opened.follow && g_opened.browser) g_opened.browser->open(url, g_opened.ca);
  return 0;
}

bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

Val gval(const VariableRef& v) {
  return game::gget(v);
}
std::string globalText(const VariableRef& v) {
  const Val g = gval(v);
  return g.isString() ? g.text() : "";
}
double state() {
  return gval(VR_kp36_oauth2_state).real();
}
Ctx managerCtx(int object) {
  VXObjectBase* self = Instance_FirstOfTarget(object);
  return Ctx{self, self};
}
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
    service = std::make_unique<Service>();
    setenv("VX_ONLINE_BASE_URL", service->base().c_str(), 1);
    setenv("VX_ONLINE_CLIENT_ID", Service::kClientId, 1);
    setenv("VX_ONLINE_CLIENT_SECRET", Service::kClientSecret, 1);
    setenv("VX_ONLINE_GAME_API_TOKEN", Service::kGameToken, 1);
    setenv("VX_ONLINE_REDIRECT_PORT", "0", 1);  // tests run side by side: no fixed port
    setenv("VX_ONLINE_REQUEST_TIMEOUT_MS", "1500", 1);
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
  void TearDown() override {
    restoreConsoles();
    Os_SetUrlHandlerForTests(nullptr);
    browser.join();
    for (const char* v : {"VX_ONLINE_BASE_URL", "VX_ONLINE_CLIENT_ID", "VX_ONLINE_CLIENT_SECRET",
                          "VX_ONLINE_GAME_API_TOKEN", "VX_ONLINE_REDIRECT_PORT", "VX_ONLINE_REQUEST_TIMEOUT_MS"})
      unsetenv(v);
    Http_JoinAll();
    Http_SetCaFile("");
    Http_SetTimeouts(30000, 0);
    GameRun::TearDown();
    service.reset();
  }

  // Runs the steps in turn, one call a frame; the first waits for the title and turns the
  // libraries' debug log on, into the capture.
  void play(std::vector<Step> steps) {
    size_t at = 0;
    bool started = false;
    run([&](int) {
      if (!started) {
        if (!atTitle()) return false;
        GameHeader_Mutable().debugOff = 0;
        captureConsoles();
        started = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      while (at < steps.size() && steps[at]()) ++at;
      return at == steps.size();
    });
    EXPECT_EQ(at, steps.size()) << "the play stopped at step " << at;
    restoreConsoles();
  }

  // What the ENABLE LEADERBOARD button does: the listener through its global method value, then
  // the authorization request with the example callback.
  static void pressLeaderboardButton() {
    const Ctx c = managerCtx(0);
    const Val create = gval(VR_kp36_oauth2_localhost_create);
    Val created;
    Method_Call(c.self, c.other, &created.r, 0, &create.r, nullptr);
    const Val example = game::call(c, FN_asset_get_index, {"scr_callback_example"});
    game::callScript(c, ars_Script_kp36_oauth2_authorize, {example, Val()});
  }

  // The steps of a whole sign-in, up to the held token.
  std::vector<Step> signIn() {
    return {[] {
              pressLeaderboardButton();
              return true;
            },
            [this] {
              if (state() == 3 && tokenTime < 0) tokenTime = game::get(managerCtx(0).self, VR_current_time).real();
              return browser.done() && state() == 3;
            }};
  }

  static std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  void captureConsoles() {
    if (savedRelease) return;
    savedRelease = ReleaseConsole, savedDebug = DebugConsole;
    ReleaseConsole = DebugConsole = &log;
  }
  void restoreConsoles() {
    if (!savedRelease) return;
    ReleaseConsole = savedRelease, DebugConsole = savedDebug;
    savedRelease = savedDebug = nullptr;
  }

  // No secret of the sign-in, in any form the libraries send it, appears in the log.
  void expectNoSecretInLog() {
    const std::string text = log.text();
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

std::string encode(const std::string& s) {
  return game::online::urlEncode(s);
}

TEST_F(Online, ASignInFromTheButtonToAHeldTokenThenAScorePostAndTwoFetches) {
  std::string nonce, redirect, openedUrl;
  double expiresAt = 0, timeAtToken = 0, listenerAfter = 0;
  bool callbackRan = false;
  std::vector<Step> steps = signIn();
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
    const Ctx c = managerCtx(5);
    game::callScript(c, ars_Script_kp36_leaderboards_add_score, {game::get(c.self, VR_leaderboardId), 150});
    game::callScript(c, ars_Script_kp36_leaderboards_get_my_scores, {16});
    game::callScript(c, ars_Script_kp36_leaderboards_get_all_scores, {16});
    return true;
  });
  steps.push_back([&] { return mapSize(VR_kp36_leaderboards_requests) == 0; });
  play(steps);

  // The authorization address, every value encoded, the PKCE challenge last.
  ASSERT_EQ(nonce.size(), 62u);
  const std::string challenge = online_test::pkceChallengeOf(verifier);
  EXPECT_EQ(openedUrl, service->base() + "/oauth/authorize?client_id=" + Service::kClientId +
                           "&redirect_uri=" + encode(redirect) + "&response_type=code&scope=me%20leaderboards&state=" +
                           nonce + "&code_challenge=" + challenge + "&code_challenge_method=S256");
  EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(service->challenge(), challenge);

  // The listener's answer: the raw redirect to the service's page, with its zero byte.
  const std::string answer = "HTTP/1.1 301 Moved Permanently\nLocation: " + service->base() + "/oauth/authorized\n\n";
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

  const std::string text = log.text();
  EXPECT_NE(text.find("kp36: Ready to make requests!"), std::string::npos);
  EXPECT_NE(text.find("Successful response received."), std::string::npos);
  EXPECT_NE(text.find("HTTP request is not of OAuth2 variant."), std::string::npos)
      << "the sign-in handler passes the leaderboard's replies by";
  EXPECT_NE(text.find("HTTP request is not of Leaderboards variant."), std::string::npos);
  EXPECT_NE(text.find("<redacted>"), std::string::npos);
  expectNoSecretInLog();
}

}  // namespace
