// The asynchronous request list: every piece of work that finishes outside the script's own flow
// (HTTP replies, dialogs, socket events, buffer saves, audio events) reaches scripts through it.
//
// A producer links a record into the list; once per frame the pump (AsyncRequests_Process) walks
// the list on the main thread and, for every record in state 7, calls its onComplete, which builds
// the payload map, stores its index through the pointer and returns the event kind. Kinds 60 and
// up are dispatched as the asynchronous "other" event while async_load holds the map; the map is
// destroyed right after, then onCleanup runs and the record is deleted. Records in state 3 yield a
// progress event on every pass.
//
// Locks: "HttpMutex" (the list links) before "DsMutex"; the pump holds both for the whole walk, so
// handlers may post new records. Worker threads write only their own record (state is atomic).
// Producers that already hold a map post it with AsyncEvent_Post / AsyncEvent_PostWithBuffer.
#pragma once

#include <atomic>
#include <cstdint>

class NamedMutex;

enum AsyncRequestState : int32_t {
  kAsyncCreated = 1,
  kAsyncReading = 3,     // reply headers in, body being read: progress events
  kAsyncOpened = 5,
  kAsyncPostOpening = 6,
  kAsyncFinished = 7,    // the pump completes and deletes the record
  kAsyncQueuedPost = 8,
  kAsyncQueuedGet = 9,
  kAsyncQueuedFull = 10,
};

// Event kinds of the asynchronous "other" event.
enum AsyncEventKind : int32_t {
  ev_web_image_load = 60,
  ev_web_sound_load = 61,
  ev_web_async = 62,
  ev_dialog_async = 63,
  ev_web_iap = 66,
  ev_web_cloud = 67,
  ev_web_networking = 68,
  ev_web_steam = 69,
  ev_social = 70,
  ev_push_notification = 71,
  ev_async_save_load = 72,
  ev_audio_recording = 73,
  ev_audio_playback = 74,
  ev_system_event = 75,
};

struct HTTP_REQ_CONTEXT;
// Builds the payload map, stores its index in *asyncLoad and returns the event kind.
using AsyncCompleteFn = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
using AsyncCleanupFn = void (*)(HTTP_REQ_CONTEXT* record);
using AsyncFrameFn = void (*)(HTTP_REQ_CONTEXT* record);

struct HTTP_REQ_CONTEXT {
  // Links the record (tail when append is set and the list is not empty, else head) and gives it
  // the next request id and a fresh header map. data is dataSize bytes of 0xFF (null for 0).
  HTTP_REQ_CONTEXT(const char* url, int32_t dataSize, AsyncCompleteFn onComplete, AsyncCleanupFn onCleanup,
                   void* userData, bool append);
  // Frees data, url and the header map; does not unlink.
  virtual ~HTTP_REQ_CONTEXT();
  // True while a worker thread still writes into the record (it must then outlive the list).
  virtual bool HeldByWorker() const { return false; }
  // The list lets go of a record its worker still holds: true when the worker will delete it,
  // false when the worker ended meanwhile and the caller deletes it.
  virtual bool HandToWorker() { return false; }
  HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
  HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

  HTTP_REQ_CONTEXT* next = nullptr;
  uint8_t* data = nullptr;  // malloc'd
  void* userData = nullptr;
  char* url = nullptr;  // malloc'd copy
  AsyncCompleteFn onComplete = nullptr;
  AsyncCleanupFn onCleanup = nullptr;
  AsyncFrameFn onFrame = nullptr;
  uint8_t active = 1;
  uint32_t walkStamp = 0;  // the pump pass that last handled it (main thread only)
  std::atomic<int32_t> state{kAsyncCreated};
  int32_t id = 0;
  int32_t httpStatus = 200;
  int32_t headerMap = -1;
  int32_t dialogFlag = 0;
  int32_t dataSize = 0;
  std::atomic<int32_t> received{0};
  std::atomic<int32_t> contentLength{-1};
};

// The payload of a posted event.
struct AsyncEventData {
  int32_t mapIndex;
  int32_t kind;
  int32_t bufferIndex;  // -1 for none; freed after the event
};

// Posts a finished record that delivers the map as an event of that kind at the next pump pass
// (appended, so posts arrive in posting order). The map becomes the event's. Thread-safe.
HTTP_REQ_CONTEXT* AsyncEvent_Post(int32_t mapIndex, int32_t kind);
// The same, handing the buffer to the script for the duration of the event.
HTTP_REQ_CONTEXT* AsyncEvent_PostWithBuffer(int32_t mapIndex, int32_t bufferIndex, int32_t kind);
int32_t AsyncEvent_Deliver(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
void AsyncEvent_Release(HTTP_REQ_CONTEXT* record);

// The progress map of a record in state 3: {"id", "status" 1, "url", "contentLength",
// "sizeDownloaded"}; returns ev_web_async.
int32_t Http_ProgressEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);

// The pump, once per frame (the seam's Async_ProcessRequests).
void AsyncRequests_Process();

// What async_load reads: the map index of the event being dispatched, else -1.
int32_t Async_LoadIndex();
// The next request id (the id the next record takes); ids are unique across every source.
int32_t AsyncRequest_PeekId();
// Draws an id from the shared counter (requests that make no record).
int32_t AsyncRequest_TakeId();

NamedMutex& Http_Mutex();
// The list head (under "HttpMutex" unless on the main thread with no worker touching the links).
HTTP_REQ_CONTEXT* AsyncList_Head();
void AsyncList_SetHead(HTTP_REQ_CONTEXT* head);
// Unlinks record (when linked) and deletes it.
void AsyncList_Remove(HTTP_REQ_CONTEXT* record);
// Shutdown: nothing pending is delivered; records are deleted without their events, except those
// a worker still writes into, which are left to it.
void AsyncList_Forget();
// Deletes every record (tests: no worker runs).
void AsyncList_DeleteAll();
int32_t AsyncList_Count();

// Work the pump does first on every pass, in the order added (HTTP reaper, buffer groups); adding
// a hook twice keeps one. Async_ClearBeforeWalk forgets them all (tests).
void Async_AddBeforeWalk(void (*hook)());
void Async_ClearBeforeWalk();
// The event dispatcher (default: the runner's DispatchAsyncEvent).
void Async_SetDispatch(void (*dispatch)(int32_t kind));

// An event whose map holds a secret for one instance: that instance's handler runs with
// privateMap, every other handler with publicMap. Both maps are destroyed afterwards. Used from a
// completion routine, which then returns a kind below 60.
void Async_DispatchPrivate(int32_t kind, int32_t publicMap, int32_t privateMap, int32_t instanceId);
// Test doubles of the two halves: run only that instance / every instance but it.
void Async_SetPrivateDispatch(void (*only)(int32_t kind, int32_t instanceId),
                              void (*except)(int32_t kind, int32_t instanceId));
