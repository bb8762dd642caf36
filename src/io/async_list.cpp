/*
 * Holds the linked list of pending asynchronous work and turns finished records into script
 * events. Records link themselves in on construction; AsyncRequests_Process unlinks the finished
 * ones, runs their completion with async_load set, dispatches the event and deletes them. The list
 * links are guarded by the HTTP mutex, taken before the data-structure lock wherever both are
 * needed. Scope objects do the tidying up, so a throwing handler leaves neither a map nor a record
 * behind. The rest covers shutdown, replaceable dispatchers and events with a private map for one
 * instance.
 */
#include "io/async_list.h"

#include <cstdlib>
#include <cstring>

#include "core/named_mutex.h"
#include "data/buffer_table.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

HTTP_REQ_CONTEXT* g_head = nullptr;
// The last record, so an append costs the same however long the list is (null when empty).
HTTP_REQ_CONTEXT* g_tail = nullptr;
// Atomic because ids are also drawn without the list mutex, by requests that make no record.
std::atomic<int32_t> g_nextId{0};
int32_t g_asyncLoad = -1;
void (*g_dispatch)(int32_t) = DispatchAsyncEvent;
constexpr int kMaxHooks = 8;
void (*g_beforeWalk[kMaxHooks])() = {};
int g_hookCount = 0;

// Accepts -1 and an index whose map is already gone, so a map can be released both by the event
// scope and by the record's cleanup.
void destroyMapAt(int32_t index) {
  if (index >= 0 && DSMap_FromIndex(index)) DSMap_Destroy(index);
}

// Null in gives null out, as does a failed allocation; the destructor releases the copy with free.
char* copyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* c = static_cast<char*>(std::malloc(n));
  if (c) std::memcpy(c, text, n);
  return c;
}

// Runs one completion: the map goes and async_load is -1 again also when a handler throws.
struct EventScope {
  EventScope() { g_asyncLoad = -1; }
  ~EventScope() {
    destroyMapAt(g_asyncLoad);
    g_asyncLoad = -1;
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

// A kind below 60 reaches no handler, yet a map the completion stored is still destroyed when the
// scope ends. Completions use this to say there is nothing to dispatch.
void runEvent(HTTP_REQ_CONTEXT* r, AsyncCompleteFn complete) {
  EventScope scope;
  int32_t kind = complete(r, r->userData, &g_asyncLoad);
  if (kind >= 60 && g_dispatch) g_dispatch(kind);
}

// A finished record is deleted after its event, also when a handler throws.
struct FinishScope {
  HTTP_REQ_CONTEXT* r;
  ~FinishScope() {
    if (r->onCleanup) r->onCleanup(r);
    delete r;
  }
};

}  // namespace

NamedMutex& Http_Mutex() {
  static NamedMutex* m = NamedMutex_Get("HttpMutex");
  return *m;
}

// Both locks are held to the end because the record is linked before its fields are filled; the
// pump cannot walk onto it in between.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url_, int32_t size, AsyncCompleteFn complete,
                                   AsyncCleanupFn cleanup, void* user, bool append) {
  NamedMutexLock http(Http_Mutex());
  DsLock ds;
  if (size > 0) {
    data = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (data) std::memset(data, 0xFF, size_t(size));
  }
  // A failed allocation leaves data null, and the size then says 0 rather than promising bytes.
  dataSize = data ? size : 0;
  if (append && g_head) {
    g_tail->next = this;
    g_tail = this;
  } else {
    next = g_head;
    g_head = this;
    // Only a record put into an empty list becomes the tail here; any other head insertion leaves
    // the tail as it was.
    if (!next) g_tail = this;
  }
  onComplete = complete;
  onCleanup = cleanup;
  userData = user;
  url = copyText(url_);
  id = g_nextId.fetch_add(1);
  headerMap = DSMap_New();
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
  NamedMutexLock http(Http_Mutex());
  std::free(data);
  std::free(url);
  data = nullptr;
  url = nullptr;
  if (headerMap != -1) {
    DsLock ds;
    destroyMapAt(headerMap);
    headerMap = -1;
  }
}

// Without a payload it returns 0, which is below 60, so no event runs.
int32_t AsyncEvent_Deliver(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad) {
  auto* d = static_cast<AsyncEventData*>(userData);
  if (!d) return 0;
  *asyncLoad = d->mapIndex;
  return d->kind;
}

// After a delivered event the map is normally gone already; at shutdown no event ran and this is
// what frees it. Clearing userData makes a second call harmless.
void AsyncEvent_Release(HTTP_REQ_CONTEXT* r) {
  auto* d = static_cast<AsyncEventData*>(r->userData);
  if (!d) return;
  {
    DsLock ds;
    destroyMapAt(d->mapIndex);
  }
  if (d->bufferIndex >= 0) Buffer_ReleaseEventOwned(d->bufferIndex);
  delete d;
  r->userData = nullptr;
}

// The constructor locks the same mutex again, so it has to be re-entrant. The returned record
// belongs to the list, and the pump deletes it after delivery, so the pointer must not be kept
// beyond that.
HTTP_REQ_CONTEXT* AsyncEvent_PostWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t kind) {
  auto* d = new AsyncEventData{mapIndex, kind, bufferIndex};
  Buffer_MarkEventOwned(bufferIndex);
  // The record is linked already finished: the pump may see it as soon as the constructor ends.
  NamedMutexLock http(Http_Mutex());
  auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Deliver, AsyncEvent_Release, d, true);
  r->state.store(kAsyncFinished);
  return r;
}

HTTP_REQ_CONTEXT* AsyncEvent_Post(int32_t mapIndex, int32_t kind) {
  return AsyncEvent_PostWithBuffer(mapIndex, -1, kind);
}

// A missing url is sent as an empty string, and contentLength stays -1 until a size is stored. The
// count passed below has to match the entries.
int32_t Http_ProgressEvent(HTTP_REQ_CONTEXT* r, void*, int32_t* asyncLoad) {
  DSMapEntry e[] = {
      {"id", double(r->id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0, r->url ? r->url : ""},
      {"contentLength", double(r->contentLength.load()), nullptr},
      {"sizeDownloaded", double(r->received.load()), nullptr},
  };
  *asyncLoad = DSMap_NewFromEntryList(e, 5);
  return ev_web_async;
}

void AsyncRequests_Process() {
  // Hooks run before either lock is taken here.
  for (int i = 0; i < g_hookCount; ++i) g_beforeWalk[i]();
  NamedMutexLock http(Http_Mutex());
  DsLock ds;
  // A completion restarts the walk from the head (its event may add or drop records); the
  // records this pass already handled are passed over then.
  static uint32_t pass = 0;
  // Zero is skipped when the counter wraps, because new records carry stamp 0 and would look
  // already handled.
  if (++pass == 0) ++pass;
  HTTP_REQ_CONTEXT* prev = nullptr;
  HTTP_REQ_CONTEXT* r = g_head;
  while (r) {
    HTTP_REQ_CONTEXT* next = r->next;
    if (!r->active || r->walkStamp == pass) {
      prev = r;
      r = next;
      continue;
    }
    r->walkStamp = pass;
    // Runs before the state is read, so a record that finishes in its frame hook is completed in
    // this same pass.
    if (r->onFrame) r->onFrame(r);
    int32_t state = r->state.load();
    if (state == kAsyncReading) {
      if (r->onComplete) runEvent(r, Http_ProgressEvent);
      prev = r;
      r = next;
    } else if (state == kAsyncFinished) {
      // Unlinked before its event runs, so a handler that changes the list cannot reach or delete
      // it a second time. With A reading, B finished and C waiting, B is taken out, the walk
      // restarts, passes over the stamped A and goes on to C.
      if (prev)
        prev->next = next;
      else
        g_head = next;
      if (g_tail == r) g_tail = prev;
      r->next = nullptr;
      {
        // The event's map is destroyed inside runEvent, so cleanup and deletion come after it.
        FinishScope finish{r};
        if (r->onComplete) runEvent(r, r->onComplete);
      }
      prev = nullptr;
      r = g_head;
    } else {
      prev = r;
      r = next;
    }
  }
}

int32_t Async_LoadIndex() {
  return g_asyncLoad;
}

// Only a look: another thread may draw this id before the caller makes a record.
int32_t AsyncRequest_PeekId() {
  return g_nextId.load();
}

int32_t AsyncRequest_TakeId() {
  return g_nextId.fetch_add(1);
}

HTTP_REQ_CONTEXT* AsyncList_Head() {
  return g_head;
}

// Walks to the end to find the new tail, since appends rely on it. Takes no lock itself.
void AsyncList_SetHead(HTTP_REQ_CONTEXT* head) {
  g_head = head;
  g_tail = head;
  while (g_tail && g_tail->next) g_tail = g_tail->next;
}

// Following the link pointer treats the head like any other position. A record that is not in the
// list is left alone, not deleted; a linked one is deleted without its onCleanup.
void AsyncList_Remove(HTTP_REQ_CONTEXT* record) {
  NamedMutexLock http(Http_Mutex());
  HTTP_REQ_CONTEXT** link = &g_head;
  HTTP_REQ_CONTEXT* prev = nullptr;
  while (*link && *link != record) {
    prev = *link;
    link = &(*link)->next;
  }
  if (!*link) return;
  *link = record->next;
  if (g_tail == record) g_tail = prev;
  delete record;
}

void AsyncList_Forget() {
  NamedMutexLock http(Http_Mutex());
  HTTP_REQ_CONTEXT* r = g_head;
  // The list is emptied first, so a cleanup that looks at it finds nothing.
  g_head = nullptr;
  g_tail = nullptr;
  while (r) {
    HTTP_REQ_CONTEXT* next = r->next;
    if (r->onCleanup) r->onCleanup(r);
    if (!r->HeldByWorker()) {
      delete r;
    } else {
      // The worker keeps the record; what the engine lent it goes now, on this thread.
      r->onCleanup = nullptr;
      r->onComplete = nullptr;
      r->userData = nullptr;
      // Set to -1 so that the destructor, perhaps run later by the worker, has no map to touch.
      if (r->headerMap != -1) {
        DsLock ds;
        destroyMapAt(r->headerMap);
        r->headerMap = -1;
      }
      if (!r->HandToWorker()) delete r;
    }
    r = next;
  }
  g_asyncLoad = -1;
}

void AsyncList_DeleteAll() {
  NamedMutexLock http(Http_Mutex());
  while (g_head) {
    HTTP_REQ_CONTEXT* r = g_head;
    // The head moves on before the cleanup runs, and the loop rereads it, so records added by a
    // cleanup are deleted too.
    g_head = r->next;
    if (r->onCleanup) r->onCleanup(r);
    delete r;
  }
  g_tail = nullptr;
  g_asyncLoad = -1;
}

int32_t AsyncList_Count() {
  NamedMutexLock http(Http_Mutex());
  int32_t n = 0;
  for (HTTP_REQ_CONTEXT* r = g_head; r; r = r->next) ++n;
  return n;
}

// Beyond eight distinct hooks a further one is silently ignored.
void Async_AddBeforeWalk(void (*hook)()) {
  for (int i = 0; i < g_hookCount; ++i)
    if (g_beforeWalk[i] == hook) return;
  if (g_hookCount < kMaxHooks) g_beforeWalk[g_hookCount++] = hook;
}

void Async_ClearBeforeWalk() {
  g_hookCount = 0;
}

// Null switches dispatching off; completions still run and their maps are still destroyed.
void Async_SetDispatch(void (*dispatch)(int32_t kind)) {
  g_dispatch = dispatch;
}

namespace {

// The successor is read before fn runs, because an event may unlink the instance it runs on.
// Instances no longer live are skipped.
template <class F>
void eachHandler(int32_t kind, F&& fn) {
  for (int32_t objIndex : EventObjectLists_Get(EV_OTHER, kind)) {
    CObjectType* t = ObjectTable_Get(objIndex);
    if (!t) continue;
    for (SLinkedList::Node* n = t->ownInstances.head; n;) {
      SLinkedList::Node* next = n->next;
      if (n->item->IsLive()) fn(n->item);
      n = next;
    }
  }
}

void dispatchOnly(int32_t kind, int32_t instanceId) {
  eachHandler(kind, [&](CInstance* inst) {
    if (inst->id == instanceId) PerformInstanceEvent(inst, inst, EV_OTHER, kind);
  });
}

void dispatchExcept(int32_t kind, int32_t instanceId) {
  eachHandler(kind, [&](CInstance* inst) {
    if (inst->id != instanceId) PerformInstanceEvent(inst, inst, EV_OTHER, kind);
  });
}

void (*g_only)(int32_t, int32_t) = dispatchOnly;
void (*g_except)(int32_t, int32_t) = dispatchExcept;

}  // namespace

// Done destroys both maps and puts back the earlier async_load on every way out, a throwing
// handler included. A negative instanceId skips the private half.
void Async_DispatchPrivate(int32_t kind, int32_t publicMap, int32_t privateMap, int32_t instanceId) {
  struct Done {
    int32_t a, b, saved;
    ~Done() {
      destroyMapAt(a);
      destroyMapAt(b);
      g_asyncLoad = saved;
    }
  } done{publicMap, privateMap, g_asyncLoad};
  g_asyncLoad = privateMap;
  if (instanceId >= 0) g_only(kind, instanceId);
  g_asyncLoad = publicMap;
  g_except(kind, instanceId);
}

// Null restores the built-in half, so both pointers can be called without a check.
void Async_SetPrivateDispatch(void (*only)(int32_t, int32_t), void (*except)(int32_t, int32_t)) {
  g_only = only ? only : dispatchOnly;
  g_except = except ? except : dispatchExcept;
}
