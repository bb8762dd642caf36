/*
 * Starts HTTP requests for scripts and turns each finished record into a result map. A built-in
 * that starts a request presets its result to -1, checks its arguments, peeks the id the new
 * record will get and then starts it, so no other record may be made between peek and start. The
 * completion passed along decides where the reply goes: text in the map, a file or a buffer. A
 * target passed as user data is deleted by the matching cleanup.
 */
#include "io/http_builtins.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "io/http.h"
#include "io/io_builtin_util.h"
#include "platform/sandbox.h"

namespace {

bool schemeAllowed(const char* url) {
  return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Tells whether the transfer itself worked: a 404 answer that arrived whole gives 0 here, with 404
// in http_status. The cast needs a record made by the Http_ functions.
double statusOf(HTTP_REQ_CONTEXT* r) {
  return static_cast<HttpRecord*>(r)->failed.load() ? -1 : 0;
}

int32_t textComplete(HTTP_REQ_CONTEXT* r, void*, int32_t* load) {
  // The map's text is made straight from the body buffer, ended in place: a large reply is held
  // once more, not twice.
  int32_t n = std::max(r->received.load(), 0);
  // A body that fills the buffer leaves no room for the ending zero: 200000 bytes announced and
  // received grow the block to 200001. A 10-byte body in the initial buffer just gets its zero at
  // index 10.
  if (r->data && n >= r->dataSize) {
    auto* grown = static_cast<uint8_t*>(std::realloc(r->data, size_t(n) + 1));
    if (grown) {
      r->data = grown;
      r->dataSize = n + 1;
    } else {
      n = r->dataSize - 1;  // no room for the end: the last byte gives way
    }
  }
  if (r->data) r->data[n] = 0;
  const char* text = r->data ? reinterpret_cast<const char*>(r->data) : "";
  DSMapEntry e[] = {
      {"id", double(r->id), nullptr},
      {"url", 0, r->url ? r->url : ""},
      {"result", 0, text},
      {"http_status", double(r->httpStatus), nullptr},
      {"response_headers", double(r->headerMap), nullptr},
      {"status", statusOf(r), nullptr},
  };
  *load = DSMap_NewFromEntryList(e, 6);
  return 62;
}

struct FileTarget {
  std::string path;
};

int32_t fileComplete(HTTP_REQ_CONTEXT* r, void* user, int32_t* load) {
  auto* t = static_cast<FileTarget*>(user);
  double status = statusOf(r);
  // A failed download leaves an existing file as it was.
  if (status == 0) {
    const int32_t n = r->received.load();
    // A failed write turns the status to -1 even when http_status is 200. A 404 page counts as
    // received, so it is written like any other body.
    if (!LoadSave_WritePath(t->path, r->data, size_t(n > 0 ? n : 0))) status = -1;
  }
  DSMapEntry e[] = {
      {"id", double(r->id), nullptr},
      {"url", 0, r->url ? r->url : ""},
      {"result", 0, t->path.c_str()},
      {"http_status", double(r->httpStatus), nullptr},
      {"response_headers", double(r->headerMap), nullptr},
      {"status", status, nullptr},
  };
  *load = DSMap_NewFromEntryList(e, 6);
  return 62;
}

void fileCleanup(HTTP_REQ_CONTEXT* r) {
  delete static_cast<FileTarget*>(r->userData);
  r->userData = nullptr;
}

struct BufferTarget {
  int32_t buffer;
};

int32_t bufferComplete(HTTP_REQ_CONTEXT* r, void* user, int32_t* load) {
  auto* t = static_cast<BufferTarget*>(user);
  const int32_t n = r->received.load();
  double position = 0;
  if (BufferObject* b = Buffer_Get(t->buffer)) {
    // The reply lands at the buffer's current position, and a negative end leaves that position
    // alone. The script gets the position after the copy as its result, or 0 if the buffer no
    // longer exists.
    const int32_t end = Buffer_CopyIn(b, r->data, n, 0, n, b->position, b->kind == eBuffer_Grow,
                                      b->kind == eBuffer_Wrap, false);
    if (end >= 0) b->position = end;
    position = b->position;
    if (--b->pendingCount < 0) {
      DebugConsole->WriteFormatted("Decrementing buffer ref count to less than zero\n");
      b->pendingCount = 0;
    }
    Buffer_NoteUnheld(t->buffer);
  }
  DSMapEntry e[] = {
      {"id", double(r->id), nullptr},
      {"url", 0, r->url ? r->url : ""},
      {"result", position, nullptr},
      {"http_status", double(r->httpStatus), nullptr},
      {"response_headers", double(r->headerMap), nullptr},
      {"contentLength", double(n), nullptr},
      {"sizeDownloaded", double(n), nullptr},
      {"status", statusOf(r), nullptr},
  };
  *load = DSMap_NewFromEntryList(e, 8);
  return 62;
}

void bufferCleanup(HTTP_REQ_CONTEXT* r) {
  delete static_cast<BufferTarget*>(r->userData);
  r->userData = nullptr;
}

bool hasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

// bodyLength comes in as the known size, or negative for unknown, and is lowered to the map's
// Content-Length: 100 with 40 gives 40, 100 with 500 stays 100, and -1 with 500 gives 500. An
// index without a map yields no headers and is not an error.
bool HttpHeaders_FromMap(int32_t mapIndex, int32_t* bodyLength, std::string* out) {
  out->clear();
  DsLock lock;
  CDS_HashMap* m = DSMap_FromIndex(mapIndex);
  if (!m) return true;
  for (DSMapNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
    const RValue& k = n->element->key;
    if ((k.kind & KIND_MASK) == VALUE_STRING && std::strcmp(RValue_StringText(&k), "Content-Length") == 0) {
      const int32_t v = RValue_ToInt32(&n->element->value);
      if (*bodyLength < 0 || v < *bodyLength) *bodyLength = v;
    }
  }
  // The first walk has settled the length, so Content-Length is written with that figure instead
  // of the map's own.
  for (DSMapNode* n = m->FirstNode(); n; n = m->NextNode(n)) {
    const std::string key = Io_ValueText(&n->element->key);
    std::string value = Io_ValueText(&n->element->value);
    if (key == "Content-Length") value = std::to_string(*bodyLength);
    // A line break would let a value start a header of its own.
    if (hasLineBreak(key) || hasLineBreak(value)) {
      out->clear();
      return false;
    }
    *out += key + ": " + value + "\r\n";
  }
  return true;
}

IO_BUILTIN(F_HttpGet) {
  Http_SetInUse();
  Io_SetReal(result, -1);
  const char* url = RValue_ArgString(args, 0);
  if (!schemeAllowed(url)) return;
  const int32_t id = AsyncRequest_PeekId();
  Http_Get(url, textComplete, nullptr, nullptr);
  Io_SetReal(result, id);
}

IO_BUILTIN(F_HttpGetFile) {
  Http_SetInUse();
  Io_SetReal(result, -1);
  const std::string url = RValue_ArgString(args, 0);
  if (!schemeAllowed(url.c_str())) return;
  // Made only after the scheme check, so the early return has nothing to free.
  auto* t = new FileTarget;
  // Mapped once here; the folders are made when the file is written.
  LoadSave_SavePath(&t->path, 1024, RValue_ArgString(args, 1));
  const int32_t id = AsyncRequest_PeekId();
  Http_Get(url.c_str(), fileComplete, fileCleanup, t);
  Io_SetReal(result, id);
}

IO_BUILTIN(F_HttpPostString) {
  Http_SetInUse();
  Io_SetReal(result, -1);
  const std::string url = RValue_ArgString(args, 0);
  if (!schemeAllowed(url.c_str())) return;
  const std::string body = RValue_ArgString(args, 1);
  const int32_t id = AsyncRequest_PeekId();
  // The body goes as a C string, so it ends at its first zero byte.
  Http_Post(url.c_str(), body.c_str(), textComplete, nullptr, nullptr);
  Io_SetReal(result, id);
}

IO_BUILTIN(F_HttpRequest) {
  Http_SetInUse();
  Io_SetReal(result, -1);
  int32_t bodyLength = -1;
  std::string headers;
  BufferObject* buffer = nullptr;
  int32_t bufferIndex = -1;
  // Anything but a string is taken as a buffer index. A filled buffer is sent and the reply comes
  // as text; an empty one receives the reply; an index without a buffer sends no body and gets
  // text.
  if (!Io_IsString(args[3])) {
    bufferIndex = RValue_ToInt32(&args[3]);
    buffer = Buffer_Get(bufferIndex);
    if (buffer && buffer->used > 0) bodyLength = buffer->used;
  }
  if (!HttpHeaders_FromMap(RValue_ArgInt32(args, 2), &bodyLength, &headers)) {
    DebugConsole->WriteFormatted("http_request: a header name or value holds a line break; not sent\n");
    return;
  }
  const std::string url = RValue_ArgString(args, 0);
  if (!schemeAllowed(url.c_str())) return;
  const std::string method = RValue_ArgString(args, 1);
  // The method goes into the request line as it is: a line break or space would write a header.
  if (!Http_MethodIsToken(method)) {
    DebugConsole->WriteFormatted("http_request: the method is not an HTTP token; not sent\n");
    return;
  }
  const int32_t id = AsyncRequest_PeekId();
  if (Io_IsString(args[3])) {
    const std::string body = RValue_StringText(&args[3]);
    // A body longer than its own Content-Length header would spill into the next request.
    int32_t n = int32_t(body.size());
    if (bodyLength >= 0 && bodyLength < n) n = bodyLength;
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), body.data(), textComplete, nullptr, nullptr, n);
  } else if (buffer && buffer->used > 0) {
    const int32_t n = bodyLength >= 0 && bodyLength < buffer->used ? bodyLength : buffer->used;
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), buffer->data, textComplete, nullptr, nullptr, n);
  } else if (buffer) {
    // Counts the buffer as awaited until bufferComplete lowers the number again. The filled buffer
    // above needs no such hold, as the record copies its bytes before Http_Request returns.
    buffer->pendingCount++;
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, bufferComplete, bufferCleanup,
                 new BufferTarget{bufferIndex}, 0);
  } else {
    Http_Request(url.c_str(), method.c_str(), headers.c_str(), nullptr, textComplete, nullptr, nullptr, 0);
  }
  Io_SetReal(result, id);
}

// Reads no stored setting: the setter below keeps nothing, so the answer is the same for every
// call.
IO_BUILTIN(F_HttpGetRequestCrossOrigin) {
  Io_SetText(result, "");
}

IO_BUILTIN(F_HttpSetRequestCrossOrigin) {}
