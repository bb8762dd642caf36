// The game's sign-in listener over outside bytes: what a local process sends to its port, in
// pieces of any size, gathered and read as the listener reads them, and the token endpoint's reply
// as the reply handler takes it (the JSON check, then the parse into a struct). Input: the request
// bytes, a zero byte, the reply text; the first byte gives the size of the request's pieces.
// A request line that does not end within the limit is refused unparsed, reading costs what the
// bytes do, and nothing read is longer than what was sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/json_convert.h"
#include "data/json_tokenizer.h"
#include "game/online/online.h"

namespace {

using game::online::kMaxRequestLine;
using game::online::RedirectRequest;

void checkRequest(const std::string& gathered, const RedirectRequest& r) {
  const size_t lineEnd = gathered.find('\n');
  if (!r.complete) {
    if (lineEnd != std::string::npos || gathered.size() >= kMaxRequestLine) __builtin_trap();
    return;
  }
  if (r.tooLong) {
    if (lineEnd != std::string::npos && lineEnd < kMaxRequestLine) __builtin_trap();
    if (r.isRedirect || r.hasState || !r.code.empty()) __builtin_trap();
    return;
  }
  if (lineEnd == std::string::npos || lineEnd >= kMaxRequestLine) __builtin_trap();
  if (r.isRedirect && gathered.compare(0, 5, "GET /") != 0) __builtin_trap();
  if (!r.isRedirect && (r.hasState || !r.code.empty() || !r.error.empty())) __builtin_trap();
  // Percent-decoding only ever shortens a value.
  if (r.state.size() > lineEnd || r.code.size() > lineEnd || r.error.size() > lineEnd) __builtin_trap();
}

void readReply(const std::string& reply) {
  const game::Val text(reply.c_str());
  if (!game::online::isJsonText(text)) return;
  JsonParseResult r = JsonParseText(reply.c_str());
  if (r.error != 0 || !r.value) __builtin_trap();  // isJsonText said it parses
  RValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  JsonToRValue(r.value, &v);
  RValue_Release(&v);
  JsonRelease(r.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ErrorsSuppressed = true;
  if (size < 1 || size > (1u << 20)) return 0;
  const size_t piece = size_t(data[0]) * 64 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t rest = size - 1;
  const void* zero = std::memchr(bytes, 0, rest);
  const size_t requestSize = zero ? size_t(static_cast<const char*>(zero) - bytes) : rest;
  // Gathered read by read until the listener takes it, as its data events bring it.
  std::string gathered;
  RedirectRequest r;
  for (size_t at = 0; at < requestSize && !r.complete; at += piece) {
    gathered.append(bytes + at, std::min(piece, requestSize - at));
    r = game::online::readRedirectRequest(gathered);
    checkRequest(gathered, r);
  }
  if (zero) readReply(std::string(bytes + requestSize + 1, rest - requestSize - 1));
  DS_FreeAll();
  return 0;
}
