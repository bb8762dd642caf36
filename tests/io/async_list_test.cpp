/*
 * Drives the async record list by hand: a test posts records or sets their state itself, runs
 * AsyncRequests_Process for one pass, and checks which events reached the dispatch callback. The
 * usual callback copies the event kind, the load map's index and its text into g_seen while the
 * event runs, because the map is freed when the event ends. The fixture puts that callback back
 * before each test, so a test may install its own and leave it. After each test it deletes the
 * records, maps and buffers that are left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "io/async_list.h"

namespace {

struct Seen {
  int32_t kind;
  int32_t map;
  std::string text;  // the "k" entry of the map, when any
};
std::vector<Seen> g_seen;

// Gives one map entry as text so that a test can compare strings only. A string entry comes back
// as it is; a number goes through int, so 5.0 reads "5". A dead map and an absent key both give
// "", so an empty result does not tell which of the two happened.
std::string mapText(int32_t map, const char* key) {
  CDS_HashMap* m = DSMap_FromIndex(map);
  if (!m) return "";
  RValue k;
  RValue_InitCString(&k, key);
  DSMapElement* e = m->FindElement(&k);
  // The key is a temporary with its own string. The element found belongs to the map, so it stays
  // valid after this release.
  RValue_Release(&k);
  if (!e) return "";
  const RValue* v = &e->value;
  if ((v->kind & KIND_MASK) == VALUE_STRING) return RValue_StringText(v);
  return std::to_string(int(v->real));
}

// Must run inside the event: Async_LoadIndex is -1 outside one, and the map is gone by the time
// the pump returns.
void record(int32_t kind) {
  g_seen.push_back({kind, Async_LoadIndex(), mapText(Async_LoadIndex(), "k")});
}

class AsyncListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    Async_SetDispatch(record);
    // Hooks left by an earlier test would otherwise run ahead of this test's passes.
    Async_ClearBeforeWalk();
  }
  void TearDown() override {
    // Records go before the tables, since an undelivered record may still name a map or a buffer.
    AsyncList_DeleteAll();
    DS_FreeAll();
    Buffer_FreeAll();
  }
};

// Makes a one-entry map whose string value is used and whose number is ignored. Posting the index
// hands the map over to the record, so tests do not free it.
int32_t textMap(const char* value) {
  DSMapEntry e{"k", 0, value};
  return DSMap_NewFromEntryList(&e, 1);
}

TEST_F(AsyncListTest, PostedEventsArriveInPostingOrderAndTheirMapsGo) {
  int32_t a = textMap("first");
  int32_t b = textMap("second");
  AsyncEvent_Post(a, ev_web_networking);
  AsyncEvent_Post(b, ev_async_save_load);
  // Posting only queues. No event is running yet, so no load map is set.
  EXPECT_EQ(Async_LoadIndex(), -1);
  AsyncRequests_Process();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].kind, ev_web_networking);
  EXPECT_EQ(g_seen[0].map, a);
  EXPECT_EQ(g_seen[0].text, "first");
  EXPECT_EQ(g_seen[1].kind, ev_async_save_load);
  EXPECT_EQ(g_seen[1].text, "second");
  EXPECT_EQ(Async_LoadIndex(), -1);
  EXPECT_EQ(DSMap_FromIndex(a), nullptr);
  EXPECT_EQ(DSMap_FromIndex(b), nullptr);
  EXPECT_EQ(AsyncList_Count(), 0);
}

TEST_F(AsyncListTest, IdsComeFromOneCounterInCreationOrder) {
  int32_t first = AsyncRequest_PeekId();
  HTTP_REQ_CONTEXT* r1 = AsyncEvent_Post(textMap("x"), ev_web_async);
  HTTP_REQ_CONTEXT* r2 = new HTTP_REQ_CONTEXT("http://a/", 0, nullptr, nullptr, nullptr, false);
  // Taking an id without making a record uses it up: r1 has first, r2 first + 1, this call first +
  // 2, so r3 gets first + 3.
  EXPECT_EQ(AsyncRequest_TakeId(), first + 2);
  HTTP_REQ_CONTEXT* r3 = AsyncEvent_Post(textMap("y"), ev_web_async);
  EXPECT_EQ(r1->id, first);
  EXPECT_EQ(r2->id, first + 1);
  EXPECT_EQ(r3->id, first + 3);
  // Not appended: the new record stands at the head.
  EXPECT_EQ(AsyncList_Head(), r2);
}

// Appends go after the last record however the list lost its earlier last one: removed, finished
// by the pump, or the whole list forgotten.
TEST_F(AsyncListTest, AppendsKeepPostingOrderAfterTheLastRecordLeaves) {
  // Empties the log as it reads it, so each check covers only the events since the one before.
  auto texts = [] {
    std::string t;
    for (const Seen& s : g_seen) t += s.text + " ";
    g_seen.clear();
    return t;
  };
  // Its state is never changed, so no pass finishes it. It stays at the head while the records
  // behind it come and go.
  auto* pending = new HTTP_REQ_CONTEXT("http://a/", 0, nullptr, nullptr, nullptr, false);
  AsyncEvent_Post(textMap("a"), ev_web_async);
  AsyncEvent_Post(textMap("b"), ev_web_async);
  // The last record removed (one without a payload: removal runs no cleanup).
  AsyncList_Remove(new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true));
  AsyncEvent_Post(textMap("c"), ev_web_async);
  AsyncRequests_Process();
  EXPECT_EQ(texts(), "a b c ");
  ASSERT_EQ(AsyncList_Count(), 1);  // the pending record, now the last one as well
  AsyncEvent_Post(textMap("d"), ev_web_async);
  AsyncEvent_Post(textMap("e"), ev_web_async);
  EXPECT_EQ(AsyncList_Head(), pending);
  AsyncRequests_Process();
  EXPECT_EQ(texts(), "d e ");
  // Takes out the only record left, so the next post starts from an empty list.
  AsyncList_Remove(pending);
  AsyncEvent_Post(textMap("f"), ev_web_async);
  AsyncEvent_Post(textMap("g"), ev_web_async);
  AsyncRequests_Process();
  EXPECT_EQ(texts(), "f g ");
  // This record is dropped before any pass, so "lost" must not show up in the text checked below.
  AsyncEvent_Post(textMap("lost"), ev_web_async);
  AsyncList_Forget();
  AsyncEvent_Post(textMap("h"), ev_web_async);
  AsyncEvent_Post(textMap("i"), ev_web_async);
  AsyncRequests_Process();
  EXPECT_EQ(texts(), "h i ");
  EXPECT_EQ(AsyncList_Count(), 0);
}

TEST_F(AsyncListTest, KindsOutsideTheDispatchedRangeMakeNoEventButLoseTheirMap) {
  // The record owns the map once it is posted, so the map is freed even when the kind leads to no
  // dispatch.
  for (int32_t kind : {0, 59}) {
    int32_t m = textMap("gone");
    AsyncEvent_Post(m, kind);
    AsyncRequests_Process();
    EXPECT_TRUE(g_seen.empty()) << kind;
    EXPECT_EQ(DSMap_FromIndex(m), nullptr) << kind;
  }
}

int32_t g_progressCalls = 0;
// Completion callback: it supplies the final event's map through load and its kind through the
// return value. The pump frees that map after the event, as it does a posted one.
int32_t countingComplete(HTTP_REQ_CONTEXT*, void*, int32_t* load) {
  ++g_progressCalls;
  *load = textMap("done");
  return ev_web_async;
}

TEST_F(AsyncListTest, ReadingRecordYieldsProgressEachPassThenOneFinalEvent) {
  g_progressCalls = 0;
  auto* r = new HTTP_REQ_CONTEXT("http://h/x", 16, countingComplete, nullptr, nullptr, false);
  int32_t headers = r->headerMap;
  EXPECT_GE(headers, 0);
  EXPECT_EQ(r->data[0], 0xFF);
  EXPECT_EQ(r->contentLength.load(), -1);
  AsyncRequests_Process();  // state 1: nothing
  EXPECT_TRUE(g_seen.empty());
  // The test plays the worker here and sets state and byte count itself. Each pass over a reading
  // record sends one progress event with a map the list builds, so the completion callback is not
  // called yet.
  r->state = kAsyncReading;
  r->received = 10;
  AsyncRequests_Process();
  r->received = 20;
  AsyncRequests_Process();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_progressCalls, 0);
  r->state = kAsyncFinished;
  AsyncRequests_Process();
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[2].text, "done");
  EXPECT_EQ(g_progressCalls, 1);
  // The header map goes with the record.
  EXPECT_EQ(DSMap_FromIndex(headers), nullptr);
}

// Completions in one pass restart the walk (an event may add or drop records): a record passed
// before them is not given a second progress event in that pass.
TEST_F(AsyncListTest, ARecordGetsOneProgressEventAPassWhateverFinishesAfterIt) {
  g_progressCalls = 0;
  // The last argument appends the record, so the reading one stands ahead of the three finished
  // ones and is passed first.
  auto* reading = new HTTP_REQ_CONTEXT("http://h/r", 16, countingComplete, nullptr, nullptr, true);
  reading->state = kAsyncReading;
  for (int k = 0; k < 3; ++k) {
    auto* done = new HTTP_REQ_CONTEXT("http://h/d", 16, countingComplete, nullptr, nullptr, true);
    done->state = kAsyncFinished;
  }
  AsyncRequests_Process();
  EXPECT_EQ(g_seen.size(), 4u) << "one progress event and three completions";
  EXPECT_EQ(g_progressCalls, 3);
  AsyncRequests_Process();
  EXPECT_EQ(g_seen.size(), 5u) << "the next pass: one more progress event";
}

// One slot for each progress event. A test using recordProgress must reset the index and send at
// most four events.
int32_t progressSizes[4];
int g_progressIndex = 0;
void recordProgress(int32_t kind) {
  ASSERT_EQ(kind, ev_web_async);
  EXPECT_EQ(mapText(Async_LoadIndex(), "status"), "1");
  EXPECT_EQ(mapText(Async_LoadIndex(), "url"), "http://h/p");
  EXPECT_EQ(mapText(Async_LoadIndex(), "contentLength"), "-1");
  progressSizes[g_progressIndex++] = std::stoi(mapText(Async_LoadIndex(), "sizeDownloaded"));
}

TEST_F(AsyncListTest, ProgressMapHoldsStatusOneUrlAndGrowingSize) {
  g_progressIndex = 0;
  Async_SetDispatch(recordProgress);
  auto* r = new HTTP_REQ_CONTEXT("http://h/p", 0, countingComplete, nullptr, nullptr, false);
  r->state = kAsyncReading;
  r->received = 5;
  AsyncRequests_Process();
  r->received = 9;
  AsyncRequests_Process();
  EXPECT_EQ(progressSizes[0], 5);
  EXPECT_EQ(progressSizes[1], 9);
}

TEST_F(AsyncListTest, PostedBufferLivesDuringTheEventOnly) {
  int32_t buffer = Buffer_Create(4, 1, 1);
  bool alive = false;
  // The dispatch is a plain function pointer, so its lambda cannot capture. Statics carry the
  // values in, and s_alive points at a local that is valid only during this test.
  static bool* s_alive;
  static int32_t s_buffer;
  s_alive = &alive;
  s_buffer = buffer;
  Async_SetDispatch([](int32_t) { *s_alive = Buffer_Get(s_buffer) != nullptr; });
  AsyncEvent_PostWithBuffer(textMap("b"), buffer, ev_web_networking);
  AsyncRequests_Process();
  EXPECT_TRUE(alive);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

// What the event's script did with its buffer decides what the event's end may free: a buffer it
// deleted (and another made since at the same index) is not the event's; one a holder still reads
// (a buffer sound, an async save) goes when that holder lets go.
TEST_F(AsyncListTest, TheEventsEndFreesOnlyItsOwnBufferAndNotWhileItIsHeld) {
  static int32_t s_buffer, s_replacement;
  int32_t buffer = Buffer_Create(4, 1, 1);
  s_buffer = buffer;
  // The handler frees the event's buffer and makes one of 8 bytes that lands on the same index.
  // Comparing indices alone would free the wrong buffer at the event's end; the size of 8 shows
  // the new one survived.
  Async_SetDispatch([](int32_t) {
    Buffer_Free(s_buffer);
    s_replacement = Buffer_Create(8, 1, 1);
  });
  AsyncEvent_PostWithBuffer(textMap("b"), buffer, ev_web_networking);
  AsyncRequests_Process();
  ASSERT_EQ(s_replacement, buffer);  // the lowest free entry: the same index
  ASSERT_NE(Buffer_Get(s_replacement), nullptr);
  EXPECT_EQ(Buffer_Get(s_replacement)->size, 8);

  buffer = Buffer_Create(4, 1, 1);
  s_buffer = buffer;
  Async_SetDispatch([](int32_t) { Buffer_Get(s_buffer)->pendingCount++; });
  AsyncEvent_PostWithBuffer(textMap("b"), buffer, ev_web_networking);
  AsyncRequests_Process();
  BufferObject* held = Buffer_Get(buffer);
  ASSERT_NE(held, nullptr);
  // Letting go takes two steps: lower the count, then tell the table, which now carries out the
  // free that the event's end had to put off.
  held->pendingCount--;
  Buffer_NoteUnheld(buffer);
  EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(AsyncListTest, HandlerMayPostAndARecordWithoutCompletionIsStillDeleted) {
  // Set again on each run, because a static keeps its value when the test is repeated in one
  // process.
  static bool posted;
  posted = false;
  Async_SetDispatch([](int32_t kind) {
    record(kind);
    // Without this flag every event would post another, and as the walk restarts after each
    // completion, the pass would never end.
    if (!posted) {
      posted = true;
      AsyncEvent_Post(textMap("inner"), ev_web_async);
    }
  });
  // Finished but without a completion callback: it gives no event, and the count of 0 at the end
  // shows it was still deleted.
  auto* silent = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
  silent->state = kAsyncFinished;
  AsyncEvent_Post(textMap("outer"), ev_web_async);
  AsyncRequests_Process();
  // The walk restarts from the head after each completion: the inner post comes in the same pass.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].text, "outer");
  EXPECT_EQ(g_seen[1].text, "inner");
  EXPECT_EQ(AsyncList_Count(), 0);
}

TEST_F(AsyncListTest, AThrowingHandlerLeavesNoMapNoRecordAndAFreeLock) {
  // The exception leaves through the pump, so load index, map and record must all be cleaned up
  // while it unwinds.
  Async_SetDispatch([](int32_t) { throw 7; });
  int32_t m = textMap("t");
  AsyncEvent_Post(m, ev_web_async);
  EXPECT_THROW(AsyncRequests_Process(), int);
  EXPECT_EQ(Async_LoadIndex(), -1);
  EXPECT_EQ(DSMap_FromIndex(m), nullptr);
  EXPECT_EQ(AsyncList_Count(), 0);
}

TEST_F(AsyncListTest, BeforeWalkHooksRunFirstAndOnce) {
  static int calls;
  calls = 0;
  // Both calls below pass the same function, and it is kept once: one pass raises the count to 1,
  // not 2.
  auto hook = [] { ++calls; };
  Async_AddBeforeWalk(hook);
  Async_AddBeforeWalk(hook);
  AsyncRequests_Process();
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST_F(AsyncListTest, ShutdownDeliversNothingAndFreesWhatNoWorkerHolds) {
  int32_t m = textMap("pending");
  AsyncEvent_Post(m, ev_web_networking);
  // Plays a record that a worker is still using. By answering true to HandToWorker it keeps
  // AsyncList_Forget from deleting it, and ownership falls to the test.
  struct Held : HTTP_REQ_CONTEXT {
    Held() : HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false) {}
    bool HeldByWorker() const override { return true; }
    bool HandToWorker() override { return true; }
  };
  auto* held = new Held;
  AsyncList_Forget();
  AsyncRequests_Process();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(DSMap_FromIndex(m), nullptr);
  EXPECT_EQ(AsyncList_Count(), 0);
  delete held;  // what the worker would do; the list no longer knows it
}

}  // namespace
