// The sign-in library: its state and globals, the watchdog, the authorization request through the
// browser, the loopback redirect listener, the token exchange and refresh, the token-reply handler,
// and its text functions.
#include <netinet/in.h>
#include <openssl/evp.h>

#include <map>
#include <string>

#include "game/online/online.h"
#include "io/net_socket.h"
#include "io/net_table.h"
#include "script/global_vars.h"
#include "script/method_values.h"

using namespace game;
using namespace game::online;

namespace {

constexpr const char* kTag = "kp36-oauth2-ads2: ";
constexpr int64_t kIdle = 0, kAwaitingRedirect = 1, kExchangingCode = 2, kAuthorized = 3, kRefreshing = 4,
                  kOperationPending = 5;
constexpr double kFlowMs = 600000;
constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// A connection to the listener that has not sent its request line within this is dropped, and the
// oldest such makes room when the listener is full: idle local connections cannot lock the
// browser's redirect out.
constexpr int64_t kRequestLineLimitUs = 5000000;

Val error(const char* text) {
  return Val((std::string(kTag) + text).c_str());
}

void log(const Ctx& c, std::initializer_list<Val> args) {
  callScript(c, ars_Script_kp36_debug, args);
}

bool stateIs(int64_t s) {
  return eq(gget(VR_kp36_oauth2_state), Val::Int64(s));
}

void setState(int64_t s) {
  gset(VR_kp36_oauth2_state, Val::Int64(s));
}

Val currentTime(const Ctx& c) {
  return get(c.self, VR_current_time);
}

std::string service() {
  return settings().baseUrl;
}

// Uniform characters of the alphabet from the kernel's random source (rejection keeps it even).
std::string randomText(size_t length, const char* alphabet, unsigned size) {
  std::string out;
  const unsigned limit = 256 - 256 % size;
  while (out.size() < length) {
    uint8_t bytes[64];
    Net_RandomBytes(bytes, sizeof bytes);
    for (uint8_t b : bytes)
      if (b < limit && out.size() < length) out += alphabet[b % size];
  }
  return out;
}

// PKCE (S256): the verifier stays here, the challenge goes with the authorization request.
std::string pkceChallenge(const std::string& verifier) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(verifier.data(), verifier.size(), digest, &n, EVP_sha256(), nullptr);
  static const char b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (unsigned i = 0; i < n; i += 3) {
    const unsigned v = (unsigned(digest[i]) << 16) | (i + 1 < n ? unsigned(digest[i + 1]) << 8 : 0) |
                       (i + 2 < n ? unsigned(digest[i + 2]) : 0);
    out += b64[(v >> 18) & 63];
    out += b64[(v >> 12) & 63];
    if (i + 1 < n) out += b64[(v >> 6) & 63];
    if (i + 2 < n) out += b64[v & 63];
  }
  return out;
}

bool sameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Signed out: the access token and what came with it are no longer good for anything.
void forgetTokens() {
  GlobalVar_Delete(VR_kp36_oauth2_access_token.id, ARRAY_INDEX_NONE);
  GlobalVar_Delete(VR_kp36_oauth2_token_type.id, ARRAY_INDEX_NONE);
  GlobalVar_Delete(VR_kp36_oauth2_refresh_token.id, ARRAY_INDEX_NONE);
  GlobalVar_Delete(VR_kp36_oauth2_code_verifier.id, ARRAY_INDEX_NONE);
}

// Requests still arriving in pieces, by the socket they come on.
std::map<double, std::string>& partialRequests() {
  static std::map<double, std::string> pending;
  return pending;
}

void sendRaw(const Ctx& c, const Val& socket, const std::string& answer, bool zeroByte) {
  const Val message(answer.c_str());
  const Val size = call(c, FN_string_byte_length, {message}) + Val(zeroByte ? 1 : 0);
  const Val buffer = call(c, FN_buffer_create, {size, 0, 1});
  if (zeroByte)
    call(c, FN_buffer_write, {buffer, 11, message});
  else
    call(c, FN_buffer_write, {buffer, 13, message});  // buffer_text: no zero byte
  call(c, FN_network_send_raw, {socket, buffer, call(c, FN_buffer_get_size, {buffer})});
  call(c, FN_buffer_delete, {buffer});
}

// A request the listener does not take: answered, and its connection closed.
void refuse(const Ctx& c, const Val& socket, const std::string& answer) {
  sendRaw(c, socket, answer, false);
  call(c, FN_network_destroy, {socket});
}

Val newLiteralStruct(const Ctx& c, FunctionRef& id, CompiledFunction ctor, const char* className) {
  Val out;
  Struct_NewValue(&out.r);
  if (out.r.kind == VALUE_OBJECT && out.r.obj) {
    if (VXObjectBase* statics = Script_GetStatics(id.id)) Struct_SetPrototype(out.r.obj, statics);
    Struct_SetClassNameOnce(out.r.obj, className);
    Val ignored;
    ctor(out.r.obj, c.self, &ignored.r, 0, nullptr);
  }
  return out;
}

// The token request both grants send: three headers, the form body, a record under the id.
Val postTokenRequest(const Ctx& c, const Val& body) {
  const Val url = Val(service().c_str()) + Val("/oauth/token");
  const Val headers = call(c, FN_ds_map_create);
  MapGuard guard(c, headers);
  call(c, FN_ds_map_set, {headers, "User-Agent", userAgent(c)});
  call(c, FN_ds_map_set, {headers, "Content-Type", "application/x-www-form-urlencoded"});
  call(c, FN_ds_map_set, {headers, "Accept", "application/json"});
  const Val request = call(c, FN_http_request, {url, "POST", headers, body});
  if (lt(request, 0)) return request;
  const Val record = call(c, FN_ds_map_create);
  call(c, FN_ds_map_set, {record, "url", url});
  call(c, FN_ds_map_set, {record, "headers", Val()});
  call(c, FN_ds_map_set, {record, "body", body});
  call(c, FN_ds_map_set, {record, "method", "POST"});
  call(c, FN_ds_map_add, {gget(VR_kp36_oauth2_requests), request, record});
  return request;
}

// A token request that failed or was refused: back to idle (or to authorized after a pending
// operation), the callbacks told with an empty struct, the listener closed.
void tokenRequestFailed(const Ctx& c, const Val& id, const Val& recordCallback) {
  if (stateIs(kOperationPending)) {
    setState(kAuthorized);
  } else {
    setState(kIdle);
    forgetTokens();
  }
  runCallback(c, recordCallback,
              newLiteralStruct(c, ID_ars_Script____struct___0_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth,
                               ars_Script____struct___0_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth,
                               "___struct___0"),
              id);
  runCallback(c, gget(VR_kp36_oauth2_callback),
              newLiteralStruct(c, ID_ars_Script____struct___1_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth,
                               ars_Script____struct___1_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth,
                               "___struct___1"),
              id);
  callScript(c, ars_Script_kp36_oauth2_localhost_destroy);
}

Val member(const Ctx& c, const Val& parsed, const char* name) {
  return call(c, FN_variable_struct_get, {parsed, name});
}

// The members a token reply must carry to be used: an access token, and a lifetime that is a
// number when given.
bool usableTokenReply(const Ctx& c, const Val& parsed) {
  if (!call(c, FN_is_struct, {parsed}).truthy()) return false;
  const Val token = member(c, parsed, "access_token");
  if (!token.isString() || !*token.text()) return false;
  const Val expiresIn = member(c, parsed, "expires_in");
  return expiresIn.isUndefined() || call(c, FN_is_numeric, {expiresIn}).truthy();
}

void storeTokenReply(const Ctx& c, const Val& parsed, bool withRefreshToken) {
  gset(VR_kp36_oauth2_access_token, member(c, parsed, "access_token"));
  const Val type = member(c, parsed, "token_type");
  gset(VR_kp36_oauth2_token_type, type.isString() ? type : Val());
  const Val expiresIn = member(c, parsed, "expires_in");
  gset(VR_kp36_oauth2_expires, expiresIn.isUndefined() ? Val() : currentTime(c) + expiresIn * Val(900));
  if (withRefreshToken) {
    const Val refresh = member(c, parsed, "refresh_token");
    gset(VR_kp36_oauth2_refresh_token, refresh.isString() ? refresh : Val());
  }
}

void handleRedirect(const Ctx& c, const Val& socket, const RedirectRequest& r) {
  if (!r.isRedirect) {
    refuse(c, socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const Val nonce = gget(VR_kp36_oauth2_nonce);
  if (!stateIs(kAwaitingRedirect) || !nonce.isString() || !r.hasState || !sameText(r.state, nonce.text())) {
    // Anything on this machine can reach the port: a redirect that is not ours is turned away and
    // the flow goes on waiting for the real one.
    call(c, FN_show_debug_message, {error("Security failsafe triggered")});
    refuse(c, socket, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const std::string answer =
      "HTTP/1.1 301 Moved Permanently\nLocation: " + service() + "/oauth/authorized\n\n";
  if (r.code.empty()) {
    // The player said no (or the service sent an error): no code to trade.
    log(c, {"Authorization was not granted", Val(r.error.c_str())});
    if (ge(socket, 0)) sendRaw(c, socket, answer, true);
    callScript(c, ars_Script_kp36_oauth2_reset);
    return;
  }
  gset(VR_kp36_oauth2_auth_code, Val(r.code.c_str()));
  log(c, {"Received authorization code", kRedacted});
  callScript(c, ars_Script_kp36_oauth2_exchange_auth_code);
  if (ge(socket, 0)) {
    log(c, {"Sending raw HTTP response"});
    sendRaw(c, socket, answer, true);
  }
  callScript(c, ars_Script_kp36_oauth2_localhost_destroy);
}

}  // namespace

// ---- binding and text functions ---------------------------------------------------------------

GAME_ENTRY(ars_GlobalScript_lib_kp36_oauth) {
  GAME_BEGIN(ars_GlobalScript_lib_kp36_oauth);
  struct Binding {
    const VariableRef* var;
    CompiledFunction fn;
    const char* name;
    bool always;
  };
  const Binding bindings[] = {
#define LB(n)
#define LB_IF(n)
#define OA(n) {&VR_##n, ars_Script_##n, #n, true},
#define OA_IF(n) {&VR_##n, ars_Script_##n, #n, false},
#include "game/online_names.inc"
#undef LB
#undef LB_IF
#undef OA
#undef OA_IF
  };
  for (const Binding& b : bindings) {
    if (!b.always && call(c, FN_asset_get_index, {b.name}).truthy()) continue;
    Val m;
    Method_Bind(&m.r, b.fn, self);
    set(self, *b.var, m);
  }
  return result;
}

// 62 characters of the alphabet. The state value guards the redirect, so it comes from the
// kernel's random source rather than the game's seeded generator.
GAME_ENTRY(ars_Script_kp36_string_random) {
  GAME_BEGIN(ars_Script_kp36_string_random);
  GAME_RETURN(Val(randomText(62, kAlphabet, 62).c_str()));
}

GAME_ENTRY(ars_Script_kp36_nonce) {
  GAME_BEGIN(ars_Script_kp36_nonce);
  GAME_RETURN(callScript(c, ars_Script_kp36_string_random));
}

GAME_ENTRY(ars_Script_snippetlib_string_parse) {
  GAME_BEGIN(ars_Script_snippetlib_string_parse);
  Val rest = c.arg(0);
  const Val separator = c.arg(1);
  const bool dropEmpty = c.arg(2).truthy();
  const Val list = call(c, FN_ds_list_create);
  const Val m = call(c, FN_string_length, {separator});
  while (!eq(call(c, FN_string_length, {rest}), 0)) {
    const Val p = call(c, FN_string_pos, {separator, rest});
    if (p.truthy()) {
      if (!eq(p, 1) || !dropEmpty) call(c, FN_ds_list_add, {list, call(c, FN_string_copy, {rest, 1, p - Val(1)})});
      rest = call(c, FN_string_copy, {rest, p + m, call(c, FN_string_length, {rest})});
    } else {
      call(c, FN_ds_list_add, {list, rest});
      rest = Val("");
    }
  }
  GAME_RETURN(list);
}

GAME_ENTRY(ars_Script_snippetlib_string_trim) {
  GAME_BEGIN(ars_Script_snippetlib_string_trim);
  const Val s = c.arg(0);
  auto trimmed = [&](const Val& at) {
    const double code = call(c, FN_ord, {call(c, FN_string_char_at, {s, at})}).real();
    return (code > 8 && code < 14) || code == 32;
  };
  Val l = 1, r = call(c, FN_string_length, {s});
  for (double n = r.real(); n > 0; --n) {
    if (!trimmed(l)) break;
    l = l + Val(1);
  }
  for (double n = (r - l).real(); n > 0; --n) {
    if (!trimmed(r)) break;
    r = r - Val(1);
  }
  GAME_RETURN(call(c, FN_string_copy, {s, l, r - l + Val(1)}));
}

GAME_ENTRY(ars_Script_kp36_oauth2_authenticated_user) {
  GAME_BEGIN(ars_Script_kp36_oauth2_authenticated_user);
  return result;
}

// ---- state and lifecycle ----------------------------------------------------------------------

GAME_ENTRY(ars_Script_kp36_oauth2_enums) {
  GAME_BEGIN(ars_Script_kp36_oauth2_enums);
  return result;
}

GAME_ENTRY(ars_Script_kp36_oauth2_macros) {
  GAME_BEGIN(ars_Script_kp36_oauth2_macros);
  return result;
}

GAME_ENTRY(ars_Script_kp36_oauth2_globals) {
  GAME_BEGIN(ars_Script_kp36_oauth2_globals);
  // A restart keeps the global and the listener it names: close that listener before forgetting it,
  // or the port stays taken for the rest of the process.
  if (call(c, FN_variable_global_exists, {"kp36_oauth2_localhost_server"}).truthy())
    callScript(c, ars_Script_kp36_oauth2_localhost_destroy);
  setState(kIdle);
  gset(VR_kp36_oauth2_callback, -1);
  gset(VR_kp36_oauth2_localhost_server, -1);
  gset(VR_kp36_oauth2_scope, "");
  gset(VR_kp36_oauth2_nonce, -1);
  gset(VR_kp36_oauth2_requests, call(c, FN_ds_map_create));
  // A start over (a game restart keeps globals) holds no token from before: idle means signed out.
  forgetTokens();
  return result;
}

GAME_ENTRY(ars_Script_kp36_oauth2_init) {
  GAME_BEGIN(ars_Script_kp36_oauth2_init);
  callScript(c, ars_Script_kp36_oauth2_enums);
  callScript(c, ars_Script_kp36_oauth2_macros);
  callScript(c, ars_Script_kp36_oauth2_globals);
  if (c.argc < 2) call(c, FN_show_error, {error("The Client ID and Client Secret arguments must be filled"), true});
  gset(VR_kp36_oauth2_client_id, c.arg(0));
  gset(VR_kp36_oauth2_client_secret, c.arg(1));
  log(c, {"OAuth2 functionality initialized."});
  return result;
}

GAME_ENTRY(ars_Script_kp36_oauth2_keepalive) {
  GAME_BEGIN(ars_Script_kp36_oauth2_keepalive);
  if (!call(c, FN_code_is_compiled).truthy() && !get(self, VR_debug_mode).truthy())
    call(c, FN_show_error,
         {error("You must compile your game using VXC (Vexa Compiler) as otherwise the sensitive Client ID and "
                "Client Secret values can be reverse-engineered and extracted from your game's executable file."),
          true});
  auto passed = [&] {
    const Val deadline = gget(VR_kp36_oauth2_expires);
    return !deadline.isUndefined() && gt(currentTime(c), deadline);
  };
  // A refresh that is never answered times out like the flow itself.
  if (stateIs(kAwaitingRedirect) || stateIs(kExchangingCode) || stateIs(kRefreshing)) {
    if (passed()) {
      log(c, {"Authorization flow expired"});
      callScript(c, ars_Script_kp36_oauth2_reset);
    }
  } else if (stateIs(kAuthorized)) {
    if (passed()) {
      if (gget(VR_kp36_oauth2_refresh_token).isUndefined()) {
        log(c, {"Access token has expired."});
        callScript(c, ars_Script_kp36_oauth2_reset);
      } else {
        callScript(c, ars_Script_kp36_oauth2_refresh_access_token);
      }
    }
  }
  return result;
}

// Back to idle. The stale access token goes too, so that nothing posts with it and a new sign-in
// can start.
GAME_ENTRY(ars_Script_kp36_oauth2_reset) {
  GAME_BEGIN(ars_Script_kp36_oauth2_reset);
  callScript(c, ars_Script_kp36_oauth2_localhost_destroy);
  setState(kIdle);
  gset(VR_kp36_oauth2_expires, Val());
  gset(VR_kp36_oauth2_nonce, Val());
  forgetTokens();
  const Val map = call(c, FN_ds_map_create);
  const Val callback = gget(VR_kp36_oauth2_callback);
  if (!callback.isUndefined() && call(c, FN_script_exists, {callback}).truthy())
    call(c, FN_script_execute, {callback, map});
  call(c, FN_ds_map_destroy, {map});
  gset(VR_kp36_oauth2_callback, Val());
  return result;
}

GAME_ENTRY(ars_Script_kp36_oauth2_localhost_destroy) {
  GAME_BEGIN(ars_Script_kp36_oauth2_localhost_destroy);
  const Val server = gget(VR_kp36_oauth2_localhost_server);
  if (ge(server, 0)) {
    log(c, {"Destroying server"});
    call(c, FN_network_destroy, {server});
    gset(VR_kp36_oauth2_localhost_server, -1);
    partialRequests().clear();
  }
  return result;
}

// The secrets never reach the log: the example callback shows which values are held, not them.
GAME_ENTRY(ars_Script_scr_callback_example) {
  GAME_BEGIN(ars_Script_scr_callback_example);
  // A global never written shows as undefined.
  auto value = [](const VariableRef& v) { return gget(v).isUndefined() ? Val() : gget(v); };
  auto held = [&](const VariableRef& v) { return gget(v).isString() ? Val(kRedacted) : value(v); };
  log(c, {"Callback example called.", held(VR_kp36_oauth2_auth_code), held(VR_kp36_oauth2_access_token),
          value(VR_kp36_oauth2_token_type), value(VR_kp36_oauth2_expires), held(VR_kp36_oauth2_refresh_token),
          value(VR_kp36_oauth2_scope)});
  return result;
}

// ---- authorization request --------------------------------------------------------------------

GAME_ENTRY(ars_Script_kp36_oauth2_authorize) {
  GAME_BEGIN(ars_Script_kp36_oauth2_authorize);
  const Val callback = c.arg(0), scope = c.arg(1);
  if (!stateIs(kIdle)) call(c, FN_show_error, {error("Cannot request access token again"), true});
  {
    const Val create = gget(VR_kp36_oauth2_localhost_create);
    Val created;
    Method_Call(self, other, &created.r, 0, &create.r, nullptr);
    if (!created.truthy()) call(c, FN_show_error, {error("Localhost server could not be created"), true});
  }
  gset(VR_kp36_oauth2_scope, "me leaderboards");
  if (!scope.isUndefined()) gset(VR_kp36_oauth2_scope, scope);
  gset(VR_kp36_oauth2_nonce, callScript(c, ars_Script_kp36_nonce));
  const std::string verifier = randomText(64, kAlphabet, 62);
  gset(VR_kp36_oauth2_code_verifier, Val(verifier.c_str()));
  const Val url = Val(service().c_str()) + Val("/oauth/authorize") + Val("?client_id=") +
                  encoded(gget(VR_kp36_oauth2_client_id)) + Val("&redirect_uri=") +
                  Val(urlEncode(redirectAddress()).c_str()) + Val("&response_type=code") + Val("&scope=") +
                  encoded(gget(VR_kp36_oauth2_scope)) + Val("&state=") + encoded(gget(VR_kp36_oauth2_nonce)) +
                  Val("&code_challenge=") + Val(pkceChallenge(verifier).c_str()) +
                  Val("&code_challenge_method=S256");
  call(c, FN_url_open, {url});
  gset(VR_kp36_oauth2_callback, Val());
  if (!callback.isUndefined()) gset(VR_kp36_oauth2_callback, callback);
  setState(kAwaitingRedirect);
  gset(VR_kp36_oauth2_expires, currentTime(c) + Val(kFlowMs));
  return result;
}

// ---- redirect listener ------------------------------------------------------------------------

// The listener takes connections on the loopback address only: nothing off this machine can
// deliver a redirect.
GAME_ENTRY(ars_Script_kp36_oauth2_localhost_create) {
  GAME_BEGIN(ars_Script_kp36_oauth2_localhost_create);
  const int wanted = settings().redirectPort;
  if (!ge(gget(VR_kp36_oauth2_localhost_server), 0)) {
    const int32_t id = Network_CreateServer(0, wanted, 10, true, INADDR_LOOPBACK);
    gset(VR_kp36_oauth2_localhost_server, id);
    if (id >= 0) {
      setListenPort(Network_ServerPort(id));
      Network_SetServerPendingLimit(id, kRequestLineLimitUs, true);
    }
  }
  const Val server = gget(VR_kp36_oauth2_localhost_server);
  if (lt(server, 0)) {
    log(c, {Val("Failed to create raw TCP server on port ") + text(c, wanted)});
    GAME_RETURN(0);
  }
  log(c, {Val("Created server ") + text(c, server) + Val(" on port ") +
          text(c, Network_ServerPort(int32_t(server.real())))});
  GAME_RETURN(1);
}

// Connections are noted; a request is handled once its request line is whole. Only the redirect
// path with this flow's state leads to the token exchange.
GAME_ENTRY(ars_Script_kp36_oauth2_networking) {
  GAME_BEGIN(ars_Script_kp36_oauth2_networking);
  const Val type = asyncValue(c, "type");
  if (eq(type, 1)) {
    gset(VR_kp36_oauth2_out_socket, asyncValue(c, "socket"));
    log(c, {"New connection on socket ", asyncValue(c, "socket")});
    return result;
  }
  if (eq(type, 2)) {
    partialRequests().erase(asyncValue(c, "socket").real());
    return result;
  }
  if (!eq(type, 3)) return result;
  const Val buffer = asyncValue(c, "buffer");
  if (call(c, FN_is_undefined, {buffer}).truthy()) return result;
  // Data of a socket that is not a client of the listener is none of ours.
  if (!ge(gget(VR_kp36_oauth2_localhost_server), 0)) return result;
  const Val socket = asyncValue(c, "id");
  const Val received = call(c, FN_buffer_read, {buffer, 11});
  std::string& request = partialRequests()[socket.real()];
  if (received.isString()) request += received.text();
  const RedirectRequest r = readRedirectRequest(request);
  if (!r.complete) return result;
  partialRequests().erase(socket.real());
  gset(VR_kp36_oauth2_out_socket, socket);
  if (r.tooLong) {
    refuse(c, socket, "HTTP/1.1 414 URI Too Long\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return result;
  }
  handleRedirect(c, socket, r);
  return result;
}

// ---- token exchange and refresh ---------------------------------------------------------------

GAME_ENTRY(ars_Script_kp36_oauth2_exchange_auth_code) {
  GAME_BEGIN(ars_Script_kp36_oauth2_exchange_auth_code);
  if (!stateIs(kAwaitingRedirect))
    call(c, FN_show_error, {error("Cannot exchange authorization code at this time"), true});
  log(c, {"Exchanging authorization code for access token"});
  Val body = Val("grant_type=authorization_code") + Val("&client_id=") + encoded(gget(VR_kp36_oauth2_client_id)) +
             Val("&client_secret=") + encoded(gget(VR_kp36_oauth2_client_secret)) + Val("&redirect_uri=") +
             Val(urlEncode(redirectAddress()).c_str()) + Val("&code=") + encoded(gget(VR_kp36_oauth2_auth_code));
  const Val verifier = gget(VR_kp36_oauth2_code_verifier);
  if (verifier.isString()) body = body + Val("&code_verifier=") + encoded(verifier);
  const Val request = postTokenRequest(c, body);
  if (lt(request, 0)) {
    log(c, {"Request could not be sent."});
    tokenRequestFailed(c, request, Val());
    GAME_RETURN(request);
  }
  setState(kExchangingCode);
  GAME_RETURN(request);
}

GAME_ENTRY(ars_Script_kp36_oauth2_refresh_access_token) {
  GAME_BEGIN(ars_Script_kp36_oauth2_refresh_access_token);
  if (!stateIs(kAuthorized)) call(c, FN_show_error, {error("Cannot refresh access token right now"), true});
  log(c, {"Refreshing access token"});
  const Val body = Val("grant_type=refresh_token") + Val("&refresh_token=") +
                   encoded(gget(VR_kp36_oauth2_refresh_token)) + Val("&client_id=") +
                   encoded(gget(VR_kp36_oauth2_client_id)) + Val("&client_secret=") +
                   encoded(gget(VR_kp36_oauth2_client_secret)) + Val("&scope=") + encoded(gget(VR_kp36_oauth2_scope));
  const Val request = postTokenRequest(c, body);
  if (lt(request, 0)) {
    log(c, {"Request could not be sent."});
    tokenRequestFailed(c, request, Val());
    GAME_RETURN(request);
  }
  setState(kRefreshing);
  gset(VR_kp36_oauth2_callback, Val());
  gset(VR_kp36_oauth2_expires, currentTime(c) + Val(kFlowMs));
  GAME_RETURN(request);
}

// ---- token-reply handler ----------------------------------------------------------------------

GAME_ENTRY(ars_Script____struct___0_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth) {
  GAME_BEGIN(ars_Script____struct___0_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth);
  return result;
}

GAME_ENTRY(ars_Script____struct___1_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth) {
  GAME_BEGIN(ars_Script____struct___1_kp36_oauth2_http_ars_GlobalScript_lib_kp36_oauth);
  return result;
}

// Replies to the library's token requests. A reply carries the tokens, so its text is never
// logged; a failed, refused, malformed or unusable reply returns the sign-in to idle.
GAME_ENTRY(ars_Script_kp36_oauth2_http) {
  GAME_BEGIN(ars_Script_kp36_oauth2_http);
  const Val id = asyncValue(c, "id");
  const Val requests = gget(VR_kp36_oauth2_requests);
  if (!call(c, FN_ds_exists, {requests, 1}).truthy())
    call(c, FN_show_error, {error("Requests ds_map doesn't exist."), true});
  if (eq(call(c, FN_ds_map_size, {requests}), 0)) {
    log(c, {"HTTP request is not of OAuth2 variant.", id});
    return result;
  }
  const Val record = call(c, FN_ds_map_find_value, {requests, id});
  if (record.isUndefined()) {
    log(c, {"HTTP request is not of OAuth2 variant.", id});
    return result;
  }
  const Val httpStatus = asyncValue(c, "http_status"), status = asyncValue(c, "status"),
            reply = asyncValue(c, "result");
  if (eq(status, 1)) {
    log(c, {"Content is being downloaded.", httpStatus, status, kRedacted});
    return result;
  }
  const Val recordCallback = call(c, FN_ds_map_find_value, {record, "callback"});
  dropRecord(c, requests, id, record);
  if (lt(status, 0)) {
    log(c, {"Something went wrong with request.", httpStatus, status, reply});
    if (stateIs(kExchangingCode) || stateIs(kRefreshing)) tokenRequestFailed(c, id, recordCallback);
    return result;
  }
  const bool json = isJsonText(reply);
  const Val parsed = json ? call(c, FN_json_parse, {reply}) : Val();
  log(c, {"Successful response received.", httpStatus, kRedacted, kRedacted});
  if (lt(httpStatus, 200) || !lt(httpStatus, 300)) {
    log(c, {"Non-successful response.", httpStatus, status, reply});
    tokenRequestFailed(c, id, recordCallback);
    return result;
  }
  if (!json) {
    log(c, {"Reply is not valid JSON.", httpStatus});
    tokenRequestFailed(c, id, recordCallback);
    return result;
  }
  const bool exchanging = stateIs(kExchangingCode), refreshing = stateIs(kRefreshing);
  if ((exchanging || refreshing) && !usableTokenReply(c, parsed)) {
    log(c, {"Reply is not a usable token reply.", httpStatus});
    tokenRequestFailed(c, id, recordCallback);
    return result;
  }
  if (exchanging) {
    gset(VR_kp36_oauth2_auth_code, "");
    storeTokenReply(c, parsed, true);
    log(c, {"Received access token \"", kRedacted, "\", expires ", gget(VR_kp36_oauth2_expires)});
    log(c, {"Ready to make requests!"});
    setState(kAuthorized);
  } else if (refreshing) {
    storeTokenReply(c, parsed, false);
    log(c, {"Received refreshed access token \"", kRedacted, "\", expires ", gget(VR_kp36_oauth2_expires)});
    log(c, {"Ready to make requests!"});
    setState(kAuthorized);
  } else if (stateIs(kOperationPending)) {
    log(c, {"Operation complete"});
    setState(kAuthorized);
  } else {
    log(c, {"Warning: Unexpected Async HTTP event received"});
  }
  runCallback(c, recordCallback, parsed, id);
  runCallback(c, gget(VR_kp36_oauth2_callback), parsed, id);
  return result;
}
