#include "ext/social.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/named_mutex.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "platform/sandbox.h"
#include "script/builtins_rows.h"
#include "script/script_table.h"
#include "world/runner_log.h"

SocialQueueState SocialQueue;

namespace {

SocialBackEnd g_backEnd;
NamedMutex g_queueMutex;
NamedMutex g_callbackMutex;

const char* playerId() { return g_backEnd.playerId ? g_backEnd.playerId() : "player"; }

std::string cacheName(const char* player) {
  char name[256];
  std::snprintf(name, sizeof name, "%sachievementcache.dat", player);
  return name;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(in[at + size_t(i)])) << (8 * i);
  return v;
}

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

void Social_SetBackEnd(const SocialBackEnd& backEnd) {
  g_backEnd = backEnd;
  Social_UseHooks(backEnd);
}

void Social_AppendRequest(SocialRequest* r) {
  r->next = nullptr;
  r->previous = SocialQueue.tail;
  if (SocialQueue.tail)
    SocialQueue.tail->next = r;
  else
    SocialQueue.head = r;
  SocialQueue.tail = r;
  ++SocialQueue.count;
}

void Social_UnlinkRequest(SocialRequest* r) {
  if (r->previous)
    r->previous->next = r->next;
  else
    SocialQueue.head = r->next;
  if (r->next)
    r->next->previous = r->previous;
  else
    SocialQueue.tail = r->previous;
  r->next = r->previous = nullptr;
  --SocialQueue.count;
}

namespace {

// A new request at the tail; false when the queue is full or no memory is left.
bool appendNew(int32_t kind, const char* name, uint32_t value) {
  if (SocialQueue.count > 2048) return false;
  const size_t length = name ? std::strlen(name) : 0;
  // One allocation holds the record and its name.
  void* block = std::malloc(sizeof(SocialRequest) + length + 1);
  if (!block) return false;
  auto* r = new (block) SocialRequest;
  r->name = static_cast<char*>(block) + sizeof(SocialRequest);
  if (length) std::memcpy(r->name, name, length);
  r->name[length] = '\0';
  r->kind = kind;
  r->value = value;
  Social_AppendRequest(r);
  return true;
}

}  // namespace

void Social_EnqueueRequest(int32_t kind, const char* name, uint32_t value) {
  if (appendNew(kind, name, value)) Social_SaveAchievementCache();
}

void Social_RemoveRequest(SocialRequest* r) {
  Social_UnlinkRequest(r);
  if (SocialQueue.current == r) SocialQueue.current = nullptr;
  r->~SocialRequest();
  std::free(r);
  Social_SaveAchievementCache();
}

void Social_SaveAchievementCache() {
  size_t total = 0;
  for (SocialRequest* r = SocialQueue.head; r; r = r->next) total += std::strlen(r->name) + 9;
  const char* player = playerId();
  if (!player) return;
  // An empty queue writes nothing: the file written earlier stays.
  if (total == 0) return;
  std::vector<uint8_t> out;
  out.reserve(total);
  for (SocialRequest* r = SocialQueue.head; r; r = r->next) {
    put32(out, uint32_t(r->kind));
    out.insert(out.end(), r->name, r->name + std::strlen(r->name) + 1);
    put32(out, r->value);
  }
  LoadSave_WriteSaveFile(cacheName(player).c_str(), out.data(), out.size());
}

void Social_LoadAchievementCache() {
  if (SocialQueue.count != 0) return;
  const char* player = playerId();
  if (!player) return;
  std::string data;
  if (!LoadSave_ReadSaveFile(cacheName(player).c_str(), &data)) return;
  Social_ParseAchievementCache(data);
}

// The records are queued first and the cache written once at the end: a write (and its flush to
// disk) per record made loading a long cache quadratic.
void Social_ParseAchievementCache(const std::string& data) {
  size_t at = 0;
  bool added = false;
  while (at < data.size()) {
    // A record cut short at the end of the file is dropped.
    if (data.size() - at < 4) break;
    const int32_t kind = int32_t(get32(data, at));
    const size_t nameStart = at + 4;
    const size_t zero = data.find('\0', nameStart);
    if (zero == std::string::npos || data.size() - (zero + 1) < 4) break;
    const std::string name = data.substr(nameStart, zero - nameStart);
    const uint32_t value = get32(data, zero + 1);
    added = appendNew(kind, name.c_str(), value) || added;
    at = zero + 5;
  }
  if (added) Social_SaveAchievementCache();
}

void Social_ProcessRequests() {
  if (!SocialQueue.available || SocialQueue.count == 0) return;
  NamedMutexLock lock(g_queueMutex);
  SocialQueueState& q = SocialQueue;
  switch (q.state) {
    case kSocialIdle: {
      SocialRequest* r = q.head;
      if (!r) break;
      q.current = r;
      q.state = kSocialSubmitted;
      if (r->kind == 1) {
        if (g_backEnd.sendInt) g_backEnd.sendInt(r->name, int32_t(r->value));
      } else if (r->kind == 2 || r->kind == 3) {
        if (g_backEnd.sendReal) g_backEnd.sendReal(r->name, bitsFloat(r->value));
      } else {
        Social_RemoveRequest(r);
        q.wait = 600;
        q.state = kSocialWaiting;
      }
      break;
    }
    case kSocialSubmitted: break;
    case kSocialAccepted:
      if (q.current) Social_RemoveRequest(q.current);
      q.current = nullptr;
      q.state = kSocialIdle;
      break;
    case kSocialRefused:
      q.wait = 600;
      q.state = kSocialWaiting;
      if (q.current) {
        Social_UnlinkRequest(q.current);
        Social_AppendRequest(q.current);
        Social_SaveAchievementCache();
      }
      q.current = nullptr;
      break;
    case kSocialWaiting:
      if (q.wait > 0) --q.wait;
      if (q.wait == 0) q.state = kSocialIdle;
      break;
    default: break;
  }
}

void Social_RunScriptCallbacks() {
  NamedMutexLock lock(g_callbackMutex);
  const int32_t queue = SocialQueue.callbackQueue;
  if (queue < 0) return;
  while (DSQueue_Count(queue) > 0) {
    RValue v = RValue_Undefined();
    DSQueue_Pop(queue, &v);
    if ((v.kind & KIND_MASK) != VALUE_REAL || v.real < 0) {
      RValue_Release(&v);
      continue;
    }
    const int32_t script = int32_t(v.real);
    RValue count = RValue_Undefined();
    DSQueue_Pop(queue, &count);
    const int32_t n = (count.kind & KIND_MASK) == VALUE_REAL && count.real > 0 ? int32_t(count.real) : 0;
    std::vector<RValue> args(size_t(n), RValue_Undefined());
    for (int32_t i = 0; i < n; ++i) DSQueue_Pop(queue, &args[size_t(i)]);
    // A script error raised by the script leaves through here with its own message.
    RValue result = RValue_Undefined();
    Script_Run(script, nullptr, nullptr, n, &result, args.data());
    RValue_Release(&result);
    for (RValue& a : args) RValue_Release(&a);
  }
}

void Social_SaveAchievementCacheHook() { Social_SaveAchievementCache(); }

void Social_Reset() {
  while (SocialQueue.head) {
    SocialRequest* r = SocialQueue.head;
    Social_UnlinkRequest(r);
    r->~SocialRequest();
    std::free(r);
  }
  SocialQueue = SocialQueueState{};
}

void Social_Init() {
  g_queueMutex.Init("comsachievementcache");
  g_callbackMutex.Init("comsarscallbacks");
  Social_Reset();
  Social_LoadAchievementCache();
  SocialQueue.available = false;
}

CloudRequest::CloudRequest(int32_t size, int32_t offset_)
    : HTTP_REQ_CONTEXT(nullptr, size, CloudFuncAsync, nullptr, nullptr, true), offset(offset_) {}

int32_t CloudFuncAsync(HTTP_REQ_CONTEXT* request, void*, int32_t* asyncLoad) {
  auto* r = static_cast<CloudRequest*>(request);
  const int32_t size = r->data ? r->dataSize : 0;
  int32_t offset = r->offset;
  if (offset < 0) offset = 0;
  if (offset > size) offset = size;
  const char* bytes = reinterpret_cast<const char*>(r->data);
  // The buffer need not end in a zero: it is written bounded by its size.
  RUN_RELEASE("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %.*s.\n", r->dataSize, r->offset,
              size, bytes ? bytes : "");
  const std::string description(bytes ? bytes : "", size_t(offset));
  const std::string reply = size > offset ? std::string(bytes + offset, size_t(size - offset)) : std::string();
  const int32_t status = r->httpStatus;
  const DSMapEntry entries[] = {
      {"id", double(r->id), nullptr},
      {"errorString", 0, status < 0 ? reply.c_str() : nullptr},
      {"resultString", 0, status == 0 ? reply.c_str() : nullptr},
      {"status", double(status), nullptr},
      {"description", 0, status >= 0 ? description.c_str() : nullptr},
  };
  *asyncLoad = DSMap_NewFromEntryList(entries, 5);
  return 67;
}
