/*
 * Resolves the online settings and supplies the encoding, parsing and request helpers the online
 * scripts share. loadSettings replaces the built-in values in g_settings, which settings() hands
 * out by reference. The same call resets g_listenPort, from which redirectAddress builds its text,
 * so a port given to setListenPort must be set after loading. signInFromButton and postRoundScore
 * are gated by the same global access token: the first stops when it exists, the second when it
 * does not.
 */
#include "game/online/online.h"

#include <string_view>

#include <cstdlib>

#include "core/console.h"
#include "data/json_tokenizer.h"
#include "data/json_value.h"
#include "io/http.h"
#include "script/method_values.h"

namespace game::online {

namespace {

// The game's registration with the service. These are the values the game ships with; a settings
// file or the environment replaces them, so nothing depends on a secret in the code.
constexpr const char* kDefaultBaseUrl = "https://online.example.com";
constexpr const char* kDefaultClientId = "42e07b9f-446a-41ed-94b3-51581e105b31";
constexpr const char* kDefaultClientSecret = "QljXyI0j7LjwSmakFSUxTv0hE4If93CgMrQtwCUr";
constexpr const char* kDefaultGameApiToken =
    "6F48NOJlhEcdpUW24gnafCvJgrqVgd39WE2J9dwW6FwBn2PpVXulYoRN5ILpBtAhgPzhkuIzjDfq0bmf";
constexpr const char* kSettingsFile = "online.ini";

Settings g_settings{kDefaultBaseUrl, kDefaultClientId, kDefaultClientSecret, kDefaultGameApiToken};
// Kept apart from the configured redirectPort, because with 0 there the actual port becomes known
// later and arrives through setListenPort.
int g_listenPort = 8888;

// The first non-empty value wins: environment, then file, then fallback. An empty variable or key
// counts as absent, so a setting cannot be blanked that way. haveFile must mean that the ini file
// is open at this moment.
std::string lookup(const Ctx& c, bool haveFile, const char* env, const char* key, const char* fallback) {
  const Val fromEnv = call(c, FN_environment_get_variable, {env});
  if (fromEnv.isString() && *fromEnv.text()) return fromEnv.text();
  if (haveFile) {
    const Val fromFile = call(c, FN_ini_read_string, {"online", key, fallback});
    if (fromFile.isString() && *fromFile.text()) return fromFile.text();
  }
  return fallback;
}

// The whole text must be a number within low to high, otherwise the fallback is used; nothing is
// clamped. For the port, "8080" gives 8080, while "8080x" and "70000" both give 8888. A number too
// big for long comes back from strtol as its limit and fails the range test.
int number(const std::string& text, int fallback, int low, int high) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end || v < low || v > high) return fallback;
  return int(v);
}

}  // namespace

// The reference stays valid across a reload and then shows the new values.
const Settings& settings() {
  return g_settings;
}

void loadSettings(const Ctx& c) {
  const bool haveFile = call(c, FN_file_exists, {kSettingsFile}).truthy();
  // The ini functions work on the one file currently open, so all lookups have to happen before
  // ini_close.
  if (haveFile) call(c, FN_ini_open, {kSettingsFile});
  // Filled as a local and assigned at the end, so g_settings does not hold an unchecked address in
  // between.
  Settings s;
  s.baseUrl = lookup(c, haveFile, "VX_ONLINE_BASE_URL", "base_url", kDefaultBaseUrl);
  s.clientId = lookup(c, haveFile, "VX_ONLINE_CLIENT_ID", "client_id", kDefaultClientId);
  s.clientSecret = lookup(c, haveFile, "VX_ONLINE_CLIENT_SECRET", "client_secret", kDefaultClientSecret);
  s.gameApiToken = lookup(c, haveFile, "VX_ONLINE_GAME_API_TOKEN", "game_api_token", kDefaultGameApiToken);
  // 0 is within the range here, since it asks for a port picked by the system.
  s.redirectPort = number(lookup(c, haveFile, "VX_ONLINE_REDIRECT_PORT", "redirect_port", "8888"), 8888, 0, 65535);
  s.requestTimeoutMs =
      number(lookup(c, haveFile, "VX_ONLINE_REQUEST_TIMEOUT_MS", "request_timeout_ms", "30000"), 30000, 100, 600000);
  if (haveFile) call(c, FN_ini_close);
  // The tokens and the secret go to this address: only over TLS.
  while (!s.baseUrl.empty() && s.baseUrl.back() == '/') s.baseUrl.pop_back();
  // The unsigned char matters: bytes of 128 and above count as greater than 32 and pass, while
  // control characters and spaces fail.
  bool plain = true;  // it goes into the listener's raw answer too: no spaces or line breaks
  for (const unsigned char ch : s.baseUrl) plain = plain && ch > 32 && ch != 127;
  if (s.baseUrl.compare(0, 8, "https://") != 0 || s.baseUrl.size() == 8 || !plain) {
    if (DebugConsole)
      DebugConsole->WriteFormatted("kp36: the service address must be an https address; using %s\n", kDefaultBaseUrl);
    s.baseUrl = kDefaultBaseUrl;
  }
  g_settings = s;
  // Overwrites whatever port setListenPort had stored.
  g_listenPort = s.redirectPort;
  // A request the service never answers ends as a failed one instead of waiting for ever.
  Http_SetTimeouts(s.requestTimeoutMs < 10000 ? s.requestTimeoutMs : 10000, s.requestTimeoutMs);
}

std::string redirectAddress() {
  return "http://127.0.0.1:" + std::to_string(g_listenPort) + "/";
}

void setListenPort(int port) {
  g_listenPort = port;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "é" turns into %C3%A9 and a
// space into %20. Unsigned bytes keep the hex index between 0 and 15.
std::string urlEncode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char ch : text) {
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                       ch == '-' || ch == '.' || ch == '_' || ch == '~';
    if (plain) {
      out += char(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

Val encoded(const Val& v) {
  if (!v.isString()) return v;
  return Val(urlEncode(v.text()).c_str());
}

// Reverses form encoding too, turning "+" into a space: "a%20b+c" gives "a b c". A "%" without two
// hex digits after it is kept as it stands, so "100%" passes through unchanged.
std::string urlDecode(const std::string& text) {
  auto hexValue = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '+') {
      out += ' ';
    } else if (ch == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += ch;
    }
  }
  return out;
}

Val text(const Ctx& c, const Val& v) {
  return call(c, FN_string, {v});
}

Val userAgent(const Ctx& c) {
  return Val("ardent:") + get(c.self, VR_game_display_name) + Val(":") + Val("1.0.0.0");
}

// async_load refers to a map that exists only during an asynchronous event, so call this from such
// an event.
Val asyncValue(const Ctx& c, const char* key) {
  return call(c, FN_ds_map_find_value, {get(c.self, VR_async_load), key});
}

RedirectRequest readRedirectRequest(const std::string& received) {
  RedirectRequest r;
  const size_t lineEnd = received.find('\n');
  // No line end yet and still under the limit: complete stays false and the caller has to read
  // more before asking again.
  if (lineEnd == std::string::npos && received.size() < kMaxRequestLine) return r;
  r.complete = true;
  // The position of the line end is tested as well as the total size, so a long line that arrived
  // whole in one read is refused like one that came in pieces.
  if (lineEnd == std::string::npos || lineEnd >= kMaxRequestLine) {
    r.tooLong = true;
    return r;
  }
  std::string_view line = std::string_view(received).substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // From here on, a return with isRedirect still false means a complete line that is not the
  // redirect, such as another method.
  if (line.substr(0, 4) != "GET ") return r;
  const size_t targetEnd = line.find(' ', 4);
  if (targetEnd == std::string_view::npos || line.substr(targetEnd, 6) != " HTTP/") return r;
  const std::string_view target = line.substr(4, targetEnd - 4);
  const size_t q = target.find('?');
  // Without a "?" q is npos and the whole target is compared. A browser's own request for
  // "/favicon.ico" is thus not taken for the sign-in answer.
  if (target.substr(0, q) != "/") return r;
  // Set before the query is looked at: a bare "GET / HTTP/1.1" is a redirect with hasState false,
  // so callers have to check the fields too.
  r.isRedirect = true;
  if (q == std::string_view::npos) return r;
  // Each piece is looked at once: copying what is left of the query for every piece would make a
  // line of many "&" cost the square of its length.
  const std::string_view query = target.substr(q + 1);
  // The last piece sets at to size + 1, which ends the loop. For "code=a&state=b", 14 characters
  // long, at takes the values 0, 7 and 15.
  for (size_t at = 0; at <= query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view p = query.substr(at, end - at);
    at = end + 1;
    if (p.empty()) continue;
    // A piece without "=" is all key with an empty value, so a lone "state" still sets hasState.
    const size_t eqPos = p.find('=');
    const std::string key = urlDecode(std::string(p.substr(0, eqPos)));
    // The key is decoded before this comparison, so an escaped spelling of a name matches as well.
    if (key != "state" && key != "code" && key != "error") continue;
    const std::string value = eqPos == std::string_view::npos ? "" : urlDecode(std::string(p.substr(eqPos + 1)));
    if (key == "state") r.hasState = true, r.state = value;
    if (key == "code") r.code = value;
    if (key == "error") r.error = value;
  }
  return r;
}

bool isJsonText(const Val& v) {
  if (!v.isString()) return false;
  // The text "null" parses without an error but to no value, and json_parse refuses it.
  JsonParseResult r = JsonParseText(v.text());
  // The verdict is taken before the release, and a value is released even when an error came with
  // it.
  const bool value = r.error == 0 && r.value;
  if (r.value) JsonRelease(r.value);
  return value;
}

void runCallback(const Ctx& c, const Val& callback, const Val& parsed, const Val& id) {
  // An undefined callback is allowed and means that nobody waits for the result.
  if (callback.isUndefined() || !call(c, FN_script_exists, {callback}).truthy()) return;
  call(c, FN_script_execute, {callback, parsed, id});
}

void dropRecord(const Ctx& c, const Val& requests, const Val& id, const Val& record) {
  // The id leaves the map before the record is destroyed, so a lookup cannot return a dead handle.
  // The existence test covers a record that has already been freed.
  call(c, FN_ds_map_delete, {requests, id});
  if (call(c, FN_ds_exists, {record, 1}).truthy()) call(c, FN_ds_map_destroy, {record});
}

void signInFromButton(const Ctx& c) {
  if (call(c, FN_variable_global_exists, {"kp36_oauth2_access_token"}).truthy()) return;
  // The global holds the integer 0 while no sign-in is under way; anything else makes another
  // press do nothing.
  if (!eq(gget(VR_kp36_oauth2_state), Val::Int64(0))) return;
  const Val create = gget(VR_kp36_oauth2_localhost_create);
  Val created;
  // The global holds a method value, so it is called through Method_Call. If no result is written,
  // created stays undefined and the function stops before authorizing.
  Method_Call(c.self, c.other, &created.r, 0, &create.r, nullptr);
  if (!created.truthy()) return;
  // The callback script is looked up by name at run time.
  callScript(c, ars_Script_kp36_oauth2_authorize, {call(c, FN_asset_get_index, {"scr_callback_example"}), Val()});
}

void postRoundScore(const Ctx& c) {
  if (!call(c, FN_variable_global_exists, {"kp36_oauth2_access_token"}).truthy()) return;
  // The body runs as the instances of object 5, because the leaderboard id is read from self. With
  // no such instance nothing is sent.
  withObject(c, 5, [](const Ctx& lb) {
    const Val save = gget(VR_CURRENT_SAVE_DATA);
    const Val score = save.r.kind == VALUE_OBJECT && save.r.obj ? get(save.r.obj, VR_current_score) : Val();
    callScript(lb, ars_Script_kp36_leaderboards_add_score, {get(lb.self, VR_leaderboardId), score, Val(), Val()});
    callScript(lb, ars_Script_kp36_debug, {"Sent score to online leaderboard", score});
  });
}

MapGuard::~MapGuard() {
  // The sending script may already have destroyed the map; the test keeps it from being destroyed
  // a second time.
  if (call(c_, FN_ds_exists, {map_, 1}).truthy()) call(c_, FN_ds_map_destroy, {map_});
}

}  // namespace game::online
