// What the two online libraries share: their settings, the service's addresses, form and query
// encoding, and the small pieces of script work both do (log lines, records, callbacks).
#pragma once

#include <cstddef>
#include <string>

#include "game/refs.h"

namespace game::online {

// The settings: environment (VX_ONLINE_*), then "online.ini" [online] in the save area or beside
// the data file, then the built-in values. Read again by each manager's Create event.
struct Settings {
  std::string baseUrl;  // https origin, no trailing slash
  std::string clientId;
  std::string clientSecret;
  std::string gameApiToken;
  int redirectPort = 8888;  // 0: a port the system picks (tests)
  int requestTimeoutMs = 30000;
};
const Settings& settings();
void loadSettings(const Ctx& c);

// The redirect address the listener answers on ("http://127.0.0.1:<port>/").
std::string redirectAddress();
void setListenPort(int port);

// Percent-encoding of one query or form value (everything but A-Z a-z 0-9 - . _ ~).
std::string urlEncode(const std::string& text);
// A string value encoded; any other value unchanged, so the runtime's + refuses it as it would.
Val encoded(const Val& v);
std::string urlDecode(const std::string& text);

// What the sign-in listener reads of the bytes a connection sent so far. The request line must end
// within kMaxRequestLine bytes, however the bytes came (one read may bring far more): a longer one
// is tooLong and nothing of it is parsed. A complete request line "GET /?query HTTP/1.x" (the path
// "/") is a redirect; its query is split at "&" in one walk from left to right (empty pieces
// dropped) and the values of state, code and error percent-decoded (the last of a name counts).
constexpr size_t kMaxRequestLine = 8192;
struct RedirectRequest {
  bool complete = false;  // the line ended, or the limit was reached without an end
  bool tooLong = false;
  bool isRedirect = false;
  bool hasState = false;
  std::string state, code, error;
};
RedirectRequest readRedirectRequest(const std::string& received);

// Text standing in for a secret in every log line.
constexpr const char* kRedacted = "<redacted>";

Val text(const Ctx& c, const Val& v);  // string(v)
Val userAgent(const Ctx& c);
Val asyncValue(const Ctx& c, const char* key);
bool isJsonText(const Val& v);
// Runs callback(parsed, id) when it names a script.
void runCallback(const Ctx& c, const Val& callback, const Val& parsed, const Val& id);
// Takes the record of a finished request out of its map and frees it.
void dropRecord(const Ctx& c, const Val& requests, const Val& id, const Val& record);

// What the game's menus and round call. The ENABLE LEADERBOARD release (after its sound): a
// sign-in starts unless a token is held, one is under way, or the listener cannot open.
void signInFromButton(const Ctx& c);
// A finished round, when signed in: its score goes to the game's leaderboard as the leaderboard
// manager. Call it once a round: every call posts again.
void postRoundScore(const Ctx& c);

// Destroys a header map however the sending script leaves.
class MapGuard {
 public:
  MapGuard(const Ctx& c, const Val& map) : c_(c), map_(map) {}
  ~MapGuard();
  MapGuard(const MapGuard&) = delete;
  MapGuard& operator=(const MapGuard&) = delete;

 private:
  Ctx c_;
  Val map_;
};

}  // namespace game::online
