// The leaderboard library: its globals, the game API token, the debug log both online libraries
// write through, the score post and the two fetches, and the reply handler.
#include "game/online/online.h"
#include "script/method_values.h"

using namespace game;
using namespace game::online;

namespace {

constexpr const char* kTag = "kp36-leaderboards-ads2: ";

Val error(const char* text) {
  return Val((std::string(kTag) + text).c_str());
}

void bindAll(const Ctx& c, VXObjectBase* self) {
  struct Binding {
    const VariableRef* var;
    CompiledFunction fn;
    const char* name;
    bool always;
  };
  const Binding bindings[] = {
#define LB(n) {&VR_##n, ars_Script_##n, #n, true},
#define LB_IF(n) {&VR_##n, ars_Script_##n, #n, false},
#define OA(n)
#define OA_IF(n)
#include "game/online_names.inc"
#undef LB
#undef LB_IF
#undef OA
#undef OA_IF
  };
  for (const Binding& b : bindings) {
    // Conditional names are bound only when the asset lookup finds nothing, so an existing asset
    // of that name keeps its place.
    if (!b.always && call(c, FN_asset_get_index, {b.name}).truthy()) continue;
    Val m;
    Method_Bind(&m.r, b.fn, self);
    set(self, *b.var, m);
  }
}

// The id is encoded because it becomes a path segment. A tail of "/scores" gives the base URL,
// then /api/v4/leaderboards/, the id and /scores, so the base should not end in a slash.
Val leaderboardUrl(const Ctx& c, const Val& id, const char* tail) {
  return Val(settings().baseUrl.c_str()) + Val("/api/v4/leaderboards/") + encoded(text(c, id)) + Val(tail);
}

// The four (GET) or five (POST) headers, in their order.
Val headerMap(const Ctx& c, bool post) {
  // The caller owns the returned map and puts it under a MapGuard. Both tokens are read afresh for
  // each request, so a newly set one is used from the next request on.
  const Val headers = call(c, FN_ds_map_create);
  call(c, FN_ds_map_set, {headers, "User-Agent", userAgent(c)});
  call(c, FN_ds_map_set, {headers, "Authorization", Val("Bearer ") + text(c, gget(VR_kp36_oauth2_access_token))});
  if (post) call(c, FN_ds_map_set, {headers, "Content-Type", "application/x-www-form-urlencoded"});
  call(c, FN_ds_map_set, {headers, "Accept", "application/json"});
  call(c, FN_ds_map_set, {headers, "Game-Token", callScript(c, ars_Script_kp36_get_game_api_token)});
  return headers;
}

// Tests for a string because an unset game token is either -1, from the globals script, or
// undefined when the global does not exist. The true passed to show_error makes the error fatal.
void requireTokens(const Ctx& c) {
  if (!call(c, FN_is_string, {gget(VR_kp36_oauth2_access_token)}).truthy())
    call(c, FN_show_error, {error("OAuth2 Access token is required."), true});
  if (!call(c, FN_is_string, {callScript(c, ars_Script_kp36_get_game_api_token)}).truthy())
    call(c, FN_show_error, {error("Game API Token is required."), true});
}

// Files the request's record. The header map is gone once the request is sent, so the record
// keeps no index of it.
void fileRecord(const Ctx& c, const Val& request, const Val& url, const Val& body, const char* method,
                const Val& callback) {
  // Refused before sending (a header value with a line break): no reply will come for a record.
  if (lt(request, 0)) {
    callScript(c, ars_Script_kp36_debug, {"Request could not be sent.", url});
    return;
  }
  const Val record = call(c, FN_ds_map_create);
  call(c, FN_ds_map_set, {record, "url", url});
  call(c, FN_ds_map_set, {record, "headers", Val()});
  call(c, FN_ds_map_set, {record, "body", body});
  call(c, FN_ds_map_set, {record, "method", method});
  // Without a callback the key is left out, and the reply handler's lookup then gives undefined.
  if (!callback.isUndefined()) call(c, FN_ds_map_set, {record, "callback", callback});
  // Keyed by the request id, which the async event carries back as "id"; that is how a reply finds
  // its record.
  call(c, FN_ds_map_add, {gget(VR_kp36_leaderboards_requests), request, record});
}

Val fetch(const Ctx& c, const char* tail) {
  const Val id = c.arg(0), callback = c.arg(1);
  requireTokens(c);
  const Val url = leaderboardUrl(c, id, tail);
  const Val headers = headerMap(c, false);
  // Lives until the function returns, so the header map still exists while http_request reads it.
  MapGuard guard(c, headers);
  const Val request = call(c, FN_http_request, {url, "GET", headers, ""});
  fileRecord(c, request, url, Val(), "GET", callback);
  callScript(c, ars_Script_kp36_debug, {"Request sent to Leaderboards API", url});
  return request;
}

}  // namespace

GAME_ENTRY(ars_GlobalScript_lib_kp36_leaderboards) {
  GAME_BEGIN(ars_GlobalScript_lib_kp36_leaderboards);
  bindAll(c, self);
  return result;
}

GAME_ENTRY(ars_Script_kp36_leaderboards_init) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_init);
  // The OAuth2 library is looked up by the name of its init script; debug mode lets the game start
  // without it.
  if (!call(c, FN_asset_get_index, {"kp36_oauth2_init"}).truthy() && !get(self, VR_debug_mode).truthy())
    call(c, FN_show_error, {error("OAuth2 Library is required."), true});
  // Has to come before the callback is stored, because it resets the callback to -1 and creates
  // the request map.
  callScript(c, ars_Script_kp36_leaderboards_globals);
  if (!c.arg(0).isUndefined()) gset(VR_kp36_leaderboards_callback, c.arg(0));
  callScript(c, ars_Script_kp36_leaderboards_macros);
  callScript(c, ars_Script_kp36_debug, {"Leaderboards functionality initialized."});
  return result;
}

GAME_ENTRY(ars_Script_kp36_leaderboards_globals) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_globals);
  gset(VR_kp36_leaderboards_callback, -1);
  gset(VR_kp36_leaderboards_requests, call(c, FN_ds_map_create));
  // A token set before initialization is kept; -1 is written only when the global does not exist
  // yet.
  if (!call(c, FN_variable_global_exists, {"kp36_game_api_token"}).truthy()) gset(VR_kp36_game_api_token, -1);
  return result;
}

GAME_ENTRY(ars_Script_kp36_leaderboards_macros) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_macros);
  return result;
}

GAME_ENTRY(ars_Script_kp36_debug) {
  GAME_BEGIN(ars_Script_kp36_debug);
  if (!get(self, VR_debug_mode).truthy()) GAME_RETURN(-1);
  if (c.argc == 1) {
    call(c, FN_show_debug_message, {Val("kp36: ") + text(c, c.arg(0))});
    return result;
  }
  // Several arguments are numbered one to a line: "a" and "b" print as (0) a and (1) b below the
  // heading.
  Val lines("");
  for (int32_t i = 0; i < c.argc; ++i)
    lines = lines + Val("(") + text(c, i) + Val(") ") + text(c, c.arg(i)) + Val("\n");
  call(c, FN_show_debug_message, {Val("kp36:\n") + lines});
  return result;
}

GAME_ENTRY(ars_Script_kp36_get_game_api_token) {
  GAME_BEGIN(ars_Script_kp36_get_game_api_token);
  if (!call(c, FN_variable_global_exists, {"kp36_game_api_token"}).truthy()) GAME_RETURN(Val());
  GAME_RETURN(gget(VR_kp36_game_api_token));
}

GAME_ENTRY(ars_Script_kp36_set_game_api_token) {
  GAME_BEGIN(ars_Script_kp36_set_game_api_token);
  gset(VR_kp36_game_api_token, c.arg(0));
  return result;
}

GAME_ENTRY(ars_Script_kp36_retrieve_request) {
  GAME_BEGIN(ars_Script_kp36_retrieve_request);
  // An id with no record gives undefined, which the reply handler takes as a request from
  // elsewhere.
  GAME_RETURN(call(c, FN_ds_map_find_value, {c.arg(0), c.arg(1)}));
}

GAME_ENTRY(ars_Script_kp36_leaderboards_add_score) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_add_score);
  const Val id = c.arg(0), score = c.arg(1), meta = c.arg(2), callback = c.arg(3);
  requireTokens(c);
  const Val url = leaderboardUrl(c, id, "/scores");
  const Val headers = headerMap(c, true);
  MapGuard guard(c, headers);
  // The body is form encoded, so each value is escaped separately: a score of 1200 with meta
  // becomes value=1200&meta= followed by the escaped JSON.
  Val body = Val("value=") + encoded(text(c, score));
  if (!meta.isUndefined()) {
    // Meta may be a struct or a ds_map. A map's id is just a number, so it is accepted only if a
    // map with that id exists.
    if (call(c, FN_is_struct, {meta}).truthy()) {
      body = body + Val("&meta=") + encoded(call(c, FN_json_stringify, {meta}));
    } else if (call(c, FN_is_real, {meta}).truthy() && call(c, FN_ds_exists, {meta, 1}).truthy()) {
      body = body + Val("&meta=") + encoded(text(c, call(c, FN_json_encode, {meta})));
      // The map is used up by this call, so the caller must not touch or destroy it afterwards. A
      // struct is left alone.
      call(c, FN_ds_map_destroy, {meta});
    } else {
      // Not fatal: the score is still sent, without its meta.
      call(c, FN_show_error, {error("Meta data is wrong data type. It must be a struct or ds_map."), false});
    }
  }
  const Val request = call(c, FN_http_request, {url, "POST", headers, body});
  fileRecord(c, request, url, body, "POST", callback);
  callScript(c, ars_Script_kp36_debug, {"Request sent to Leaderboards API", url, body});
  GAME_RETURN(request);
}

GAME_ENTRY(ars_Script_kp36_leaderboards_get_my_scores) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_get_my_scores);
  GAME_RETURN(fetch(c, "/me"));
}

GAME_ENTRY(ars_Script_kp36_leaderboards_get_all_scores) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_get_all_scores);
  GAME_RETURN(fetch(c, ""));
}

// Every Async HTTP event reaches here; only replies to this library's requests are handled. A
// request's record stays in the map after its final reply (the game removes none); a reply that is
// not JSON is logged and goes no further.
GAME_ENTRY(ars_Script_kp36_leaderboards_http) {
  GAME_BEGIN(ars_Script_kp36_leaderboards_http);
  const Val id = asyncValue(c, "id");
  const Val requests = gget(VR_kp36_leaderboards_requests);
  if (!call(c, FN_ds_exists, {requests, 1}).truthy())
    call(c, FN_show_error, {error("Requests ds_map doesn't exist."), true});
  if (eq(call(c, FN_ds_map_size, {requests}), 0)) {
    callScript(c, ars_Script_kp36_debug, {"HTTP request is not of Leaderboards variant.", id});
    return result;
  }
  // Other parts of the game may send HTTP requests too, so an id without a record is logged and
  // left alone.
  const Val record = callScript(c, ars_Script_kp36_retrieve_request, {requests, id});
  if (record.isUndefined()) {
    callScript(c, ars_Script_kp36_debug, {"HTTP request is not of Leaderboards variant.", id});
    return result;
  }
  const Val httpStatus = asyncValue(c, "http_status"), status = asyncValue(c, "status"),
            reply = asyncValue(c, "result");
  if (lt(status, 0)) {
    callScript(c, ars_Script_kp36_debug, {"Something went wrong with request.", httpStatus, status, reply});
    return result;
  }
  // Status 1 marks progress, not the end. The record stays, so the final event for the same id is
  // still recognized.
  if (eq(status, 1)) {
    callScript(c, ars_Script_kp36_debug, {"Content is being downloaded.", httpStatus, status, reply});
    return result;
  }
  // Accepts 200 to 299. The negated lt matters for an undefined status: both orderings are then
  // false, so it is turned away here, where ge would let it through.
  if (lt(httpStatus, 200) || !lt(httpStatus, 300)) {
    callScript(c, ars_Script_kp36_debug, {"Non-successful response.", httpStatus, status, reply});
    return result;
  }
  // Checked before parsing because json_parse raises an error on malformed text.
  if (!isJsonText(reply)) {
    callScript(c, ars_Script_kp36_debug, {"Reply is not valid JSON.", httpStatus, status, reply});
    return result;
  }
  const Val parsed = call(c, FN_json_parse, {reply});
  callScript(c, ars_Script_kp36_debug, {"Successful response received.", httpStatus, reply, parsed});
  const Val callback = call(c, FN_ds_map_find_value, {record, "callback"});
  // The request's own callback runs first, then the library-wide one, and both receive the same
  // parsed value and request id.
  runCallback(c, callback, parsed, id);
  runCallback(c, gget(VR_kp36_leaderboards_callback), parsed, id);
  return result;
}
