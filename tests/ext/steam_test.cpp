// The Steam layer without a library (the path this machine takes) and through the tests' stand-in
// library: start-up, callbacks and call results run by the tick, events of kind 69, shutdown.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/clock.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "ext/ext_test_support.h"
#include "ext/steam.h"
#include "ext/steam_builtins.h"
#include "platform/module_services.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"

namespace {

using namespace ext_test;

// A name not in the table is recorded as a test failure, but ADD_FAILURE does not stop the test:
// the caller still gets a null pointer back. Names passed here must therefore match a table row
// exactly.
Builtin row(const char* name) {
  for (size_t i = 0; i < SteamBuiltins_Count(); ++i)
    if (std::strcmp(SteamBuiltins_Row(i).name, name) == 0) return SteamBuiltins_Row(i).implementation;
  ADD_FAILURE() << name;
  return nullptr;
}

// Turns a result into text that keeps its kind visible, so a real -1 ("-1") and a 64-bit -1
// ("i64:-1") compare as different, and an empty string ("''") differs from undefined.
std::string shown(const RValue& v) {
  switch (v.kind & KIND_MASK) {
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_STRING: return "'" + text(v) + "'";
    case VALUE_INT64: return "i64:" + std::to_string(v.i64);
    // Every other kind is read through its real field; %g drops trailing zeros, so 480.0 becomes
    // "480" and 0 becomes "0".
    default: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", v.real);
      return buf;
    }
  }
}

class SteamTest : public ::testing::Test {
 protected:
  // The reset comes before the capture starts, so nothing it may print ends up in log and tests
  // can compare the whole log from the start.
  void SetUp() override {
    Steam_Reset();
    RunnerLog_Capture(&log);
  }
  void TearDown() override {
    // The layer is reset while the capture is still on, and the library path is cleared afterwards
    // so that the next test starts without one set.
    Steam_Reset();
    Steam_SetLibraryPath("");
    // log is a member of the fixture and dies with it, so the runner must let go of the pointer
    // here.
    RunnerLog_Capture(nullptr);
    // Events a test left unpumped, and maps or lists it created, would otherwise be seen by the
    // next test.
    AsyncList_DeleteAll();
    DS_FreeAll();
  }
  // Substring match: it proves that a line was written, not how often or in what order. Tests that
  // care about those compare log itself.
  bool logHas(const std::string& s) const { return log.find(s) != std::string::npos; }
  Caller call;
  std::string log;
};

TEST_F(SteamTest, WithoutTheLibraryEveryBuiltinAnswersItsNotInitialisedValue) {
  // The path names no file, so loading fails at the first step and nothing after it can run.
  Steam_SetLibraryPath("/nonexistent/libsteam_api.so");
  Steam_Init(480);
  // Matched only up to the word "error", because the rest of the line is not fixed here.
  EXPECT_TRUE(logHas("D:ERROR: Failed to load steam_api.dll error "));
  EXPECT_TRUE(logHas("D:Failed LoadSteamLib() call: Error loading steam_api.dll\n"));
  EXPECT_TRUE(logHas("D:SteamInit failed: Error loading steam_api.dll\n"));
  EXPECT_FALSE(Steam_IsInitialised());
  log.clear();
  // The failed attempt counts as the one start: a second call only logs a line and does not try
  // the library again, even though Steam_IsInitialised stays false.
  Steam_Init(480);
  EXPECT_EQ(log, "D:Steam already initialised\n");

  // Builtins whose answer without Steam is not the real -1, written in the form that shown gives.
  // A name missing from this map is expected to answer "-1", so a new builtin with another answer
  // needs an entry.
  const std::map<std::string, std::string> exceptions = {
      {"steam_initialised", "0"},
      {"steam_reset_all_stats", "undefined"},
      {"steam_reset_all_stats_achievements", "undefined"},
      {"steam_file_read", "''"},
      {"steam_ugc_start_item_update", "undefined"},
      {"steam_ugc_create_query_all", "i64:-1"},
      {"steam_ugc_create_query_all_ex", "i64:-1"},
      {"steam_ugc_create_query_user", "i64:-1"},
      {"steam_ugc_create_query_user_ex", "i64:-1"},
      {"steam_activate_overlay_browser", "0"},
      {"steam_activate_overlay_store", "0"},
      {"steam_activate_overlay_user", "0"},
      {"steam_get_persona_name", "''"},
      {"steam_get_user_persona_name", "0"},
      {"steam_get_user_steam_id", "i64:-1"},
      {"steam_current_game_language", "''"},
      {"steam_available_languages", "''"},
  };
  // The exact count makes a builtin added or removed stop the test here, so that its uninitialised
  // answer gets looked at too.
  ASSERT_EQ(SteamBuiltins_Count(), 81u);
  for (size_t i = 0; i < SteamBuiltins_Count(); ++i) {
    const BuiltinRow& r = SteamBuiltins_Row(i);
    std::vector<RValue> args;
    // Every argument is the string "x", also where a number is wanted: the check for a running
    // Steam has to come before arguments are converted, or error would be set below. A negative
    // count adds no arguments.
    for (int32_t a = 0; a < r.argumentCount; ++a) args.push_back(s("x"));
    const auto it = exceptions.find(r.name);
    // The row name is added to the message because one loop covers the whole table and the values
    // alone would not tell which builtin differed.
    EXPECT_EQ(shown(call(r.implementation, args)), it == exceptions.end() ? "-1" : it->second) << r.name;
    EXPECT_EQ(call.error, "") << r.name;
  }
  log.clear();
  // After a start that failed, shutdown has nothing to undo and says so in a single line, without
  // the numbered steps of a real shutdown.
  Steam_Shutdown();
  EXPECT_EQ(log, "R:Not shutting down steam as it is not initialised\n");
}

TEST_F(SteamTest, ApplicationIdZeroStartsNothing) {
  // The library here is one that can start, so the id of zero is the sole reason that nothing
  // happens, and the empty log shows that not even loading was tried.
  Steam_SetLibraryPath(VX_FAKE_STEAM);
  Steam_Init(0);
  EXPECT_EQ(log, "");
  EXPECT_EQ(call(row("steam_initialised")).real, 0);
}

// The stand-in library's control API, reached through a handle of the test's own.
struct Fake {
  // Opening a file that is already loaded gives the same library with one more reference, so what
  // is set through this handle is the state that the Steam layer meets through its own.
  void* h = dlopen(VX_FAKE_STEAM, RTLD_NOW | RTLD_LOCAL);
  template <class Fn>
  Fn get(const char* name) {
    // The address is copied byte by byte because C++ does not guarantee a cast from an object
    // pointer to a function pointer. The result is not checked, so the name must be one that the
    // library exports.
    Fn f;
    void* p = dlsym(h, name);
    std::memcpy(&f, &p, sizeof f);
    return f;
  }
  // Drops only this object's reference; if the Steam layer still holds the library, it stays
  // loaded with its state.
  ~Fake() { dlclose(h); }
  void reset() { get<void (*)()>("fake_reset")(); }
  std::string log() { return get<const char* (*)()>("fake_log")(); }
  void clearLog() { get<void (*)()>("fake_clear_log")(); }
  void set(const char* what, int64_t v) { get<void (*)(const char*, int64_t)>("fake_set")(what, v); }
  void persona(uint64_t id, const char* name) { get<void (*)(uint64_t, const char*)>("fake_set_persona")(id, name); }
  void details(int32_t entry, std::vector<int32_t> d) {
    get<void (*)(int32_t, const int32_t*, int32_t)>("fake_set_details")(entry, d.data(), int32_t(d.size()));
  }
  void board(const char* name, uint64_t handle) { get<void (*)(const char*, uint64_t)>("fake_add_board")(name, handle); }
  // Counts calls still waiting for an answer whose label begins with prefix: "find:board" means
  // one board, while "find:" covers the search for any board.
  int32_t pending(const char* prefix) { return get<int32_t (*)(const char*)>("fake_pending_count")(prefix); }
  // Gives the handle of the i-th waiting call with that prefix, the value that complete needs to
  // answer it.
  uint64_t call(const char* prefix, int32_t i = 0) {
    return get<uint64_t (*)(const char*, int32_t)>("fake_pending_call")(prefix, i);
  }
  // Answers a waiting call with the raw bytes of record, so T must be the struct that the layer
  // expects for that call. With io set the answer counts as an input/output failure. Tests run
  // Steam_Tick afterwards, since that is when the layer handles it.
  template <class T>
  void complete(uint64_t c, const T& record, bool io = false) {
    get<void (*)(uint64_t, const void*, int32_t, bool)>("fake_complete")(c, &record, int32_t(sizeof record), io);
  }
  // Sends a callback that belongs to no call. The number comes from the record type's own kId, so
  // the id and the layout cannot get out of step. It is also handled in the next Steam_Tick.
  template <class T>
  void fire(const T& record) {
    get<void (*)(int32_t, const void*, int32_t)>("fake_fire")(T::kId, &record, int32_t(sizeof record));
  }
  void installed(uint64_t id, uint32_t state, const char* folder) {
    get<void (*)(uint64_t, uint32_t, const char*)>("fake_install")(id, state, folder);
  }
  void subscribe(uint64_t id) { get<void (*)(uint64_t)>("fake_subscribe")(id); }
  int32_t registered(int32_t id) { return get<int32_t (*)(int32_t)>("fake_registered")(id); }
};

// Two ways to fail after the library file itself has loaded: the first library has none of the
// Steam entries, the second has them but its init call is refused.
TEST_F(SteamTest, ALibraryWithoutTheEntriesOrWithoutARunningClientFailsStartUp) {
  struct Case {
    const char* library;
    // Also tells the two cases apart below: true is the library without entries, where the client
    // setting plays no part.
    bool clientRunning;
    const char* error;
  };
  const Case cases[] = {{VX_EXT_FIXTURE, true, "Failed to find steam api functions"},
                        {VX_FAKE_STEAM, false, "Steam must be running to play this game (SteamAPI_InitSafe() failed)"}};
  for (const Case& c : cases) {
    // A failed start still counts as started, so without this reset the second case would only log
    // "already initialised".
    Steam_Reset();
    log.clear();
    Fake fake;
    fake.reset();
    fake.set("initSafe", c.clientRunning ? 1 : 0);
    Steam_SetLibraryPath(c.library);
    Steam_Init(480);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_TRUE(logHas(std::string("D:SteamInit failed: ") + c.error + "\n")) << log;
    if (c.clientRunning) {
      // Two different names are looked for in the log, which shows that the lookup goes on after
      // the first missing entry and reports each, rather than stopping there.
      EXPECT_TRUE(logHas("D:ERROR: Failed to find function SteamAPI_Init error "));
      EXPECT_TRUE(logHas("D:ERROR: Failed to find function SteamAPI_UnregisterCallResult error "));
      EXPECT_TRUE(logHas("D:Failed LoadSteamLib() call: Failed to find steam api functions\n"));
    } else {
      // One string for three lines, so their order and the absence of lines between them are
      // checked too.
      EXPECT_TRUE(logHas("D:Steam - SteamAPI_InitSafe\nD:SteamAPI_InitSafe() failed\nD:Steam_Init\n")) << log;
    }
    // The setting lives in the library, which may stay loaded beyond this loop; left at 0 it could
    // make a later start fail.
    fake.set("initSafe", 1);
  }
}

// Fixture for tests that need a running Steam: each test body begins after a successful start as
// application 480, with stats not yet received.
class SteamFake : public SteamTest {
 protected:
  void SetUp() override {
    SteamTest::SetUp();
    // A failed ASSERT in SetUp makes the test framework skip the test body, so no test calls
    // through a null handle.
    ASSERT_NE(fake.h, nullptr) << dlerror();
    fake.reset();
    // The path has to be set before Steam_Init, which loads the library. The log is not cleared
    // afterwards, so tests can still look at the start-up lines.
    Steam_SetLibraryPath(VX_FAKE_STEAM);
    Steam_Init(480);
    ASSERT_TRUE(Steam_IsInitialised()) << log;
  }
  // Both halves are needed: firing only queues the callback, and the tick hands it to the layer.
  // The application id must be the 480 that SetUp started with, or the stats are ignored.
  void receiveStats() {
    fake.fire(UserStatsReceived_t{480, 1});
    Steam_Tick();
  }
  // Finds board (answering the pending find) with handle.
  void answerFind(const char* name, uint64_t handle, bool found = true) {
    // A board that is found must exist in the library before the answer is handled, since the tick
    // below may at once send requests that were waiting for it.
    if (found) fake.board(name, handle);
    // Answers the first waiting find for this name, so a request for the board must have been made
    // before and not yet answered. When found is false the handle carries no meaning and tests
    // pass 0.
    fake.complete(fake.call((std::string("find:") + name).c_str()), LeaderboardFindResult_t{handle, uint8_t(found)});
    Steam_Tick();
  }
  Fake fake;
};

TEST_F(SteamFake, StartUpWritesTheAppIdAndGetsEveryInterface) {
  EXPECT_TRUE(logHas("D:LoadSteamLib and _steamInit both ok\n"));
  EXPECT_TRUE(logHas("D:g_bSteamInitialised being set to true\n"));
  // Read as binary so that the comparison covers every byte: the file holds the digits and no line
  // end.
  std::ifstream f(Module_ExecutableFolder() + "steam_appid.txt", std::ios::binary);
  std::stringstream content;
  content << f.rdbuf();
  EXPECT_EQ(content.str(), "480");
  EXPECT_FALSE(std::ifstream(Module_ExecutableFolder() + "steam_appid.txt." + std::to_string(getpid())).good())
      << "the file written beside is renamed, not left";
  // An ASSERT, because the next line reads through the pointer.
  ASSERT_NE(g_SteamContext, nullptr);
  EXPECT_NE(g_SteamContext->video, nullptr);  // the last interface asked for
  // Searched as one string, which also checks that the three calls follow each other directly and
  // in this order.
  EXPECT_NE(fake.log().find("SetWarningMessageHook\nRequestCurrentStats\nHookScreenshots(1)\n"), std::string::npos);
  EXPECT_EQ(call(row("steam_initialised")).real, 1);
  EXPECT_EQ(call(row("steam_get_app_id")).real, 480);
}

TEST_F(SteamFake, StatsChangeOnlyAfterTheyArriveAndAreStoredNextFrame) {
  // Before the stats arrive a write is refused with 0, not kept for later.
  EXPECT_EQ(call(row("steam_set_stat_int"), {s("fish"), n(3)}).real, 0);
  EXPECT_EQ(call(row("steam_stats_ready")).real, 0);
  fake.fire(UserStatsReceived_t{481, 1});  // another game's stats
  Steam_Tick();
  EXPECT_EQ(call(row("steam_stats_ready")).real, 0);
  receiveStats();
  EXPECT_TRUE(logHas("D:Received stats and achievements from Steam\n"));
  // The same call as at the start now succeeds, so the arrival of the stats is what made the
  // difference.
  EXPECT_EQ(call(row("steam_set_stat_int"), {s("fish"), n(3)}).real, 1);
  EXPECT_EQ(call(row("steam_get_stat_int"), {s("fish")}).real, 3);
  EXPECT_EQ(call(row("steam_set_stat_float"), {s("depth"), n(2.5)}).real, 1);
  EXPECT_EQ(call(row("steam_get_stat_float"), {s("depth")}).real, 2.5);
  EXPECT_EQ(call(row("steam_set_achievement"), {s("first_fish")}).real, 1);
  EXPECT_EQ(call(row("steam_get_achievement"), {s("first_fish")}).real, 1);
  // Three values have been changed by now; clearing the log here lets the next comparison show
  // that one tick stores them with a single StoreStats.
  log.clear();
  // The library now refuses to store. The line is logged all the same, since it reports the call
  // and not its outcome.
  fake.set("storeResult", 0);
  Steam_Tick();
  EXPECT_EQ(log, "D:StoreStats called\n");
  Steam_Tick();  // a refused store is tried again
  // With this the third attempt is accepted, which ends the retries: the tick after it has nothing
  // to store and logs nothing.
  fake.set("storeResult", 1);
  Steam_Tick();
  log.clear();
  Steam_Tick();
  EXPECT_EQ(log, "");
}

TEST_F(SteamFake, TwoDownloadsStartOneFindAndAreSentNewestFirst) {
  const double a = call(row("steam_download_scores"), {s("board"), n(1), n(10)}).real;
  const double b = call(row("steam_download_scores"), {s("board"), n(1), n(20)}).real;
  // Request ids go up by one per request, even while both wait for the same find.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(fake.pending("find:board"), 1);
  fake.clearLog();
  answerFind("board", 77);
  // The request up to 20 was made second and is sent first. The find's answer releases both, each
  // with its own range.
  EXPECT_EQ(fake.log(), "DownloadLeaderboardEntries(board,0,1,20)\nDownloadLeaderboardEntries(board,0,1,10)\n");
  EXPECT_TRUE(logHas("D:found leaderboard: board\n"));
  // Known now: the next download goes at once.
  fake.clearLog();
  call(row("steam_download_friends_scores"), {s("board")});
  // The friends variant differs in the request type (2 instead of 0) and in its range, which is 0
  // to 0.
  EXPECT_EQ(fake.log(), "DownloadLeaderboardEntries(board,2,0,0)\n");
}

TEST_F(SteamFake, ABoardThatDoesNotExistEndsItsDownloadsWithStatusMinusOne) {
  const double id = call(row("steam_download_scores"), {s("gone"), n(1), n(10)}).real;
  // The upload waits for the same find as the download, so one answer ends both.
  call(row("steam_upload_score"), {s("gone"), n(5)});
  answerFind("gone", 0, false);
  EXPECT_TRUE(logHas("D:Failed to find leaderboard \"gone\"\n"));
  std::vector<Event> events = Pump({"event_type", "id", "status", "lb_name", "num_entries", "entries"});
  ASSERT_EQ(events.size(), 1u);  // the upload posts nothing
  // With status -1 there is no result to describe: lb_name, num_entries and entries all read as 0,
  // and only the id connects the event to its request.
  EXPECT_EQ(events[0].values,
            (std::vector<std::string>{"leaderboard_download", std::to_string(int(id)), "-1", "0", "0", "0"}));
  // A failed find is not remembered as a result, so the board may be created later and then be
  // found.
  call(row("steam_download_scores"), {s("gone"), n(1), n(10)});
  EXPECT_EQ(fake.pending("find:gone"), 1);  // looked up afresh
}

TEST_F(SteamFake, DownloadedEntriesBecomeTheEntriesText) {
  fake.board("board", 77);
  // This first download exists to make the board known, so that those in the loop are sent at once
  // without another find.
  call(row("steam_download_scores"), {s("board"), n(1), n(10)});
  answerFind("board", 77);
  struct Case {
    int32_t count;
    size_t lines;
  };
  // 250 entries are cut to 100, none gives an empty list, and 2 is small enough to compare the
  // text in full.
  for (const Case c : {Case{250, 100}, Case{0, 0}, Case{2, 2}}) {
    // The name holds a quote, a backslash and a line end, the characters that would break the JSON
    // text if they were copied as they are.
    fake.persona(1000, "Say \"hi\"\\\n");
    // Details belong to entry 1, the second one. Stored low byte first, the two numbers are the
    // bytes 1 2 3 4 5 6 0 0, which is "AQIDBAUGAAA=" in base64.
    fake.details(1, {0x04030201, 0x0605});
    call(row("steam_download_scores"), {s("board"), n(1), n(10)});
    fake.complete(fake.call("download"), LeaderboardScoresDownloaded_t{77, 5, c.count});
    Steam_Tick();
    std::vector<Event> events = Pump({"event_type", "status", "lb_name", "num_entries", "entries"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].values[0], "leaderboard_download");
    EXPECT_EQ(events[0].values[1], "0");
    EXPECT_EQ(events[0].values[2], "board");
    // num_entries follows the entries written, not the count in the answer: for 250 it is 100.
    EXPECT_EQ(events[0].values[3], std::to_string(c.lines));
    const std::string& json = events[0].values[4];
    if (c.count == 0) {
      EXPECT_EQ(json, "{\n\"entries\": [\n]}");
    }
    if (c.count == 2) {
      EXPECT_EQ(json,
                "{\n\"entries\": [\n"
                "{ \"name\":\"Say \\\"hi\\\"\\\\\\u000a\" , \"score\":100 , \"rank\":1 },\n"
                "{ \"name\":\"someone\" , \"score\":99 , \"rank\":2, \"data\":\"AQIDBAUGAAA=\" }\n]}");
    }
    // Counts how many entries begin in the text. A quote inside a name is escaped, so a name
    // cannot be mistaken for the start of an entry.
    size_t lines = 0;
    for (size_t at = json.find("{ \"name\""); at != std::string::npos; at = json.find("{ \"name\"", at + 1)) ++lines;
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(SteamFake, UploadsTakeTheirDetailsFromTheBufferUpToItsPosition) {
  fake.board("board", 77);
  // This plain upload takes post id 1 and makes the board known, which is why the uploads below
  // answer 2 and 3 and are sent at once.
  call(row("steam_upload_score"), {s("board"), n(1)});
  answerFind("board", 77);
  const int32_t buffer = Buffer_Create(512, eBuffer_Fixed, 1);
  BufferObject* b = Buffer_Get(buffer);
  // Byte i holds i + 1, so each detail number shows which bytes it was made from and in which
  // order.
  for (int32_t i = 0; i < 512; ++i) b->data[i] = uint8_t(i + 1);
  b->position = 10;
  fake.clearLog();
  EXPECT_EQ(call(row("steam_upload_score_buffer"), {s("board"), n(50), n(buffer)}).real, 2);
  // Ten bytes make three numbers, low byte first: 1 2 3 4 is 67305985, 5 6 7 8 is 134678021, and
  // the last two, 9 and 10, are filled up with zeros to 2569. Nothing behind the position is sent.
  EXPECT_EQ(fake.log(), "UploadLeaderboardScore(board,1,50,[67305985,134678021,2569])\n");
  b->position = 300;
  fake.clearLog();
  // The last argument of the _ext form selects the method: 1 is sent as method 2, where the plain
  // form sent 1.
  EXPECT_EQ(call(row("steam_upload_score_buffer_ext"), {s("board"), n(60), n(buffer), n(1)}).real, 3);
  EXPECT_TRUE(logHas("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"));
  const std::string l = fake.log();
  // 256 bytes are 64 numbers of four bytes, and 64 numbers have 63 commas between them.
  EXPECT_EQ(std::count(l.begin(), l.end(), ','), 3 + 63);  // name, method, score, then 64 details
  EXPECT_EQ(l.rfind("UploadLeaderboardScore(board,2,60,[", 0), 0u);
  Buffer_Free(buffer);

  // Answers the upload that has waited longest, the one with post id 1. It was sent with score 1
  // but the answer says 50, so the event below shows that post_id comes from the request and score
  // from the answer.
  fake.complete(fake.call("upload"), LeaderboardScoreUploaded_t{1, 77, 50, 1, 3, 9});
  Steam_Tick();
  std::vector<Event> events = Pump({"event_type", "lb_name", "success", "updated", "post_id", "score"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values, (std::vector<std::string>{"leaderboard_upload", "board", "1", "1", "1", "50"}));
  EXPECT_TRUE(logHas("uploaded score 50 to lb board - score was updated\n"));
}

TEST_F(SteamFake, CloudFilesWriteReadAndNeverReadPastTheirString) {
  EXPECT_EQ(call(row("steam_file_write"), {s("save.txt"), s("abc"), n(3)}).real, 1);
  // The order matters: the old cloud state is dropped first, then the file is written, and the
  // sync setting is applied to a file that exists.
  EXPECT_EQ(fake.log().find("FileForget(save.txt)\nFileWrite(save.txt,3)\nSetSyncPlatforms(save.txt,-1)\n") !=
                std::string::npos,
            true);
  EXPECT_EQ(call(row("steam_file_exists"), {s("save.txt")}).real, 1);
  EXPECT_EQ(call(row("steam_file_persisted"), {s("save.txt")}).real, 1);
  EXPECT_EQ(call(row("steam_file_size"), {s("save.txt")}).real, 3);
  EXPECT_EQ(text(call(row("steam_file_read"), {s("save.txt")})), "abc");
  // The caller asks for 4000 bytes from a string of two. The length is cut to the string, so 2
  // bytes are stored and no memory behind it is read.
  call(row("steam_file_write"), {s("long.txt"), s("ab"), n(4000)});
  EXPECT_EQ(call(row("steam_file_size"), {s("long.txt")}).real, 2);
  // A missing file reads as an empty string, so a script has to ask steam_file_exists to tell it
  // from an empty file.
  EXPECT_EQ(text(call(row("steam_file_read"), {s("missing.txt")})), "");
  EXPECT_TRUE(logHas("D:File read failed: file does not exist\n"));
  EXPECT_EQ(call(row("steam_file_share"), {s("unwritten.txt")}).real, 0);
  EXPECT_TRUE(logHas("D:File share failed: \"unwritten.txt\" does not exist, must write first\n"));
  EXPECT_EQ(call(row("steam_get_quota_free")).real, 999000);
}

TEST_F(SteamFake, AQueryWithNoResultsHasNoListAndIsReleased) {
  RValue handle = call(row("steam_ugc_create_query_all"), {n(0), n(0), n(1)});
  EXPECT_EQ(shown(handle), "i64:55");
  // The handle names the query, while the returned id names this sending of it; the event carries
  // both.
  const double id = call(row("steam_ugc_send_query"), {RValue_Int64(55)}).real;
  fake.complete(fake.call("query"), SteamUGCQueryCompleted_t{55, 1, 0, 0, 0});
  Steam_Tick();
  std::vector<Event> events = Pump({"event_type", "id", "result", "num_results", "results_list", "ugc_query_handle"});
  ASSERT_EQ(events.size(), 1u);
  // Without results the results_list key is left out, so a script cannot find an empty list there
  // and must look at num_results first.
  EXPECT_EQ(events[0].values,
            (std::vector<std::string>{"ugc_query", std::to_string(int(id)), "1", "0", "<absent>", "i64:55"}));
  // The layer gives the query back to Steam once its answer has been handled; scripts have no
  // release of their own to make here.
  EXPECT_NE(fake.log().find("ReleaseQueryUGCRequest(55)"), std::string::npos);
}

TEST_F(SteamFake, WorkshopNotificationsOfAnotherApplicationAreIgnored) {
  // The same item is sent twice and only the application id differs, so the id alone decides
  // whether an event is posted.
  fake.fire(RemoteStoragePublishedFileSubscribed_t{12, 999});
  Steam_Tick();
  EXPECT_TRUE(Pump({"event_type"}).empty());
  fake.fire(RemoteStoragePublishedFileSubscribed_t{12, 480});
  Steam_Tick();
  std::vector<Event> events = Pump({"event_type", "published_file_id"});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].values, (std::vector<std::string>{"ugc_item_subscribed", "i64:12"}));
}

TEST_F(SteamFake, ContentAndDownloadNamesLeavingTheSaveAreaAreRefusedUnsent) {
  fake.clearLog();
  // One name climbs out of the folder and the other is absolute. The two builtins refuse
  // differently: 0 for the content, -1 for the download.
  for (const char* name : {"../outside", "/etc"}) {
    EXPECT_EQ(call(row("steam_ugc_set_item_content"), {RValue_Int64(3), s(name)}).real, 0);
    EXPECT_TRUE(logHas(std::string("ERROR:failed to find content directory ") + name));
    EXPECT_EQ(call(row("steam_ugc_download"), {RValue_Int64(3), s(name)}).real, -1);
  }
  // The library's own log stays empty, so the refusal happens before any Steam call.
  EXPECT_EQ(fake.log(), "");
  // Tags that are not an array are dropped in the same way, without a call.
  call(row("steam_ugc_set_item_tags"), {RValue_Int64(3), n(1)});
  EXPECT_EQ(fake.log(), "");
}

TEST_F(SteamFake, OverlayDialogsAndTheScreenshotFlag) {
  // 5 is the last dialog number; 6 and -1 lie just outside the range on either side and answer 0.
  EXPECT_EQ(call(row("steam_activate_overlay"), {n(5)}).real, 1);
  EXPECT_EQ(call(row("steam_activate_overlay"), {n(6)}).real, 0);
  EXPECT_EQ(call(row("steam_activate_overlay"), {n(-1)}).real, 0);
  EXPECT_NE(fake.log().find("ActivateGameOverlay(Achievements)\n"), std::string::npos);
  // Searches on from the one expected call, to show that the two refused numbers opened no dialog
  // after it.
  EXPECT_EQ(fake.log().find("ActivateGameOverlay(", fake.log().find("Achievements")), std::string::npos);
  fake.fire(GameOverlayActivated_t{1});
  Steam_Tick();
  EXPECT_EQ(call(row("steam_is_overlay_activated")).real, 1);
  EXPECT_TRUE(logHas("D:Steam overlay now active\n"));

  EXPECT_EQ(call(row("steam_is_screenshot_requested")).real, 0);
  // Two requests before one tick set a single flag: the first read answers 1 and clears it, the
  // second answers 0.
  fake.fire(ScreenshotRequested_t{});
  fake.fire(ScreenshotRequested_t{});
  Steam_Tick();
  EXPECT_EQ(call(row("steam_is_screenshot_requested")).real, 1);
  EXPECT_EQ(call(row("steam_is_screenshot_requested")).real, 0);
}

TEST_F(SteamFake, PersonaNamesAtHandPostAnEventWithTheirRequestId) {
  fake.persona(7, "Marlin");
  // Asking twice for the same user gives two ids and two events; requests are not merged.
  const double a = call(row("steam_get_user_persona_name"), {RValue_Int64(7)}).real;
  const double b = call(row("steam_get_user_persona_name"), {RValue_Int64(7)}).real;
  EXPECT_NE(a, b);
  std::vector<Event> events = Pump({"id", "event_type", "persona_name", "steamid"});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].values, (std::vector<std::string>{std::to_string(int(a)), "user_persona_name", "Marlin", "i64:7"}));
  // A name Steam must fetch first: an id, and no event.
  fake.set("requestUserInfo", 1);
  call(row("steam_get_user_persona_name"), {RValue_Int64(8)});
  EXPECT_TRUE(Pump({"id"}).empty());
  // The account id is the low 32 bits of the 64-bit user id: 76561198000000042 modulo 2^32 is
  // 39734314.
  EXPECT_EQ(call(row("steam_get_user_account_id")).real, double(76561198000000042ull % 4294967296ull));
}

TEST_F(SteamFake, ShutdownRunsItsNineStepsAndWaitsOneSecond) {
  // Makes sure that there is something to unregister, or the zeros at the end would prove nothing.
  EXPECT_GT(fake.registered(UserStatsReceived_t::kId), 0);
  // The layer's wait reads this clock, so the second passes in counted time and the test can
  // measure it.
  ManualClock clock(0, 1000);
  Clock_SetBackend(&clock);
  log.clear();
  Steam_Shutdown();
  // The clock is a local object and must be taken out again before it goes out of scope.
  Clock_SetBackend(nullptr);
  std::string expected;
  for (int i = 1; i <= 9; ++i) expected += "R:Steam_Shutdown" + std::to_string(i) + "\n";
  EXPECT_EQ(log, expected);
  // The clock counts microseconds, so 1000000 is the full second.
  EXPECT_GE(clock.Now(), 1000000);
  EXPECT_FALSE(Steam_IsInitialised());
  // One callback each for stats, items and the overlay: a callback left registered would be called
  // on an object of a layer that has shut down.
  EXPECT_EQ(fake.registered(UserStatsReceived_t::kId), 0);
  EXPECT_EQ(fake.registered(ItemInstalled_t::kId), 0);
  EXPECT_EQ(fake.registered(GameOverlayActivated_t::kId), 0);
}

TEST_F(SteamFake, AFindThatFailsOnIOIsMadeAgainAndQueuedUploadsKeepTheirMethod) {
  // The board is unknown, so the upload waits for a find; its method and score must survive the
  // failed attempt.
  call(row("steam_upload_score_ext"), {s("board"), n(9), n(1)});
  const uint64_t first = fake.call("find:board");
  fake.complete(first, LeaderboardFindResult_t{0, 0}, true);
  Steam_Tick();
  EXPECT_TRUE(logHas("D:IO Error finding leaderboard \"board\" - retrying\n"));
  ASSERT_EQ(fake.pending("find:board"), 1);
  // The retry is a new call with its own handle, and an answer to the first handle would no longer
  // reach it.
  EXPECT_NE(fake.call("find:board"), first);
  fake.clearLog();
  answerFind("board", 77);
  // Method 2 and score 9 arrive as they were asked for, although a failed find lay between; an
  // upload without a buffer has an empty detail list.
  EXPECT_EQ(fake.log(), "UploadLeaderboardScore(board,2,9,[])\n");
  // Post ids count uploads only, whatever the request ids do.
  call(row("steam_download_scores"), {s("board"), n(1), n(2)});
  // The first upload was 1. The download in between used up a request id, yet this upload is 2.
  EXPECT_EQ(call(row("steam_upload_score"), {s("board"), n(1)}).real, 2);
  EXPECT_EQ(call(row("steam_upload_score"), {s("board"), n(1)}).real, 3);
}

TEST_F(SteamFake, LeaderboardCallsNeedTheUserLoggedOn) {
  fake.set("loggedOn", 0);
  // Refusal has two values: creating answers 0, while downloads and uploads answer -1.
  EXPECT_EQ(call(row("steam_create_leaderboard"), {s("board"), n(1), n(1)}).real, 0);
  EXPECT_EQ(call(row("steam_download_scores"), {s("board"), n(1), n(2)}).real, -1);
  EXPECT_EQ(call(row("steam_upload_score"), {s("board"), n(1)}).real, -1);
  EXPECT_TRUE(logHas("D:Create leaderboard failed: must be logged on\n"));
  EXPECT_TRUE(logHas("D:Download scores failed: must be logged on\n"));
  EXPECT_TRUE(logHas("D:Upload score failed: must be logged on\n"));
  // No find was started, so nothing would be sent later if the user logged on.
  EXPECT_EQ(fake.pending("find:"), 0);
}

TEST_F(SteamFake, QueryResultsThatFailToReadAreLeftOut) {
  // Makes reading the result at index 1 fail, the middle one of three.
  fake.set("failResult", 1);
  call(row("steam_ugc_send_query"), {RValue_Int64(55)});
  fake.complete(fake.call("query"), SteamUGCQueryCompleted_t{55, 1, 3, 3, 0});
  Steam_Tick();
  std::vector<Event> events = Pump({"num_results", "#results_list"});
  ASSERT_EQ(events.size(), 1u);
  // num_results keeps the 3 that Steam reported, while the list holds the 2 that could be read. A
  // script has to go by the size of the list when it walks through it.
  EXPECT_EQ(events[0].values, (std::vector<std::string>{"3", "2"}));
}

TEST_F(SteamFake, InstalledItemsWhitelistTheirFolderOnce) {
  // The whitelist outlives a test, so it is emptied here and again at the end; an entry left from
  // before would keep the "Adding" line from being logged.
  Sandbox_Reset();
  fake.installed(21, 4, "/workshop/21");
  // The extra bit 2 marks an item in the old form, whose path is a single file rather than a
  // folder.
  fake.installed(22, 4 | 2, "/workshop/legacy/22.bin");
  // No map is given here, and the folder is whitelisted all the same: that does not depend on a
  // place for the details.
  EXPECT_EQ(call(row("steam_ugc_get_item_install_info"), {RValue_Int64(21), n(-1)}).real, 1);
  EXPECT_TRUE(SandboxWhitelist_MatchPrefix(WhitelistKind::Save, "/workshop/21/level.txt"));
  EXPECT_TRUE(logHas("D:Adding Workshop Item to whitelist: /workshop/21\n"));
  log.clear();
  call(row("steam_ugc_get_item_install_info"), {RValue_Int64(21), n(-1)});
  EXPECT_EQ(log, "");  // already covered
  const int32_t map = DSMap_New();
  EXPECT_EQ(call(row("steam_ugc_get_item_install_info"), {RValue_Int64(22), n(map)}).real, 1);
  EXPECT_EQ(mapValue(map, "legacy_item"), "1");
  EXPECT_EQ(mapValue(map, "folder"), "/workshop/legacy/22.bin");
  // For a single-file item it is the folder around the file that is whitelisted, so a neighbouring
  // file matches as well.
  EXPECT_TRUE(SandboxWhitelist_MatchPrefix(WhitelistKind::Save, "/workshop/legacy/other.bin"));
  // Item 23 is not installed. The map was filled for item 22 just before, and its folder entry is
  // gone afterwards, so a script cannot take old details for those of 23.
  EXPECT_EQ(call(row("steam_ugc_get_item_install_info"), {RValue_Int64(23), n(map)}).real, 0);
  EXPECT_EQ(mapValue(map, "folder"), "<absent>");

  fake.subscribe(21);
  fake.subscribe(22);
  // A list that does not exist answers 0, although two items are subscribed.
  EXPECT_EQ(call(row("steam_ugc_get_subscribed_items"), {n(-1)}).real, 0);
  const int32_t list = DSList_New();
  EXPECT_EQ(call(row("steam_ugc_get_subscribed_items"), {n(list)}).real, 2);
  EXPECT_EQ(DSList_FromIndex(list)->Count(), 2);
  Sandbox_Reset();
}

TEST_F(SteamFake, ItemTagsPassOnlyTheStringsOfTheArray) {
  RValue tags{};
  RValue_InitArray(&tags, RValue_ArrayCreate());
  // The number sits between two strings, so leaving it out must not cut the array short.
  RValue values[3] = {s("river"), n(7), s("night")};
  for (int32_t i = 0; i < 3; ++i) RValue_ArraySetElement(&tags, &values[i], nullptr, i);
  // The array holds its own references by now, so the local ones are released and the strings stay
  // alive through tags.
  for (RValue& v : values) RValue_Release(&v);
  fake.clearLog();
  EXPECT_EQ(call(row("steam_ugc_set_item_tags"), {RValue_Int64(3), tags}).real, 1);
  EXPECT_EQ(fake.log(), "SetItemTags(river,night)\n");
  RValue numbers{};
  RValue_InitArray(&numbers, RValue_ArrayCreate());
  RValue one = n(1);
  RValue_ArraySetElement(&numbers, &one, nullptr, 0);
  fake.clearLog();
  // With no string left there is nothing to send: the answer is 0 and Steam is not called, where
  // an empty call might clear the tags.
  EXPECT_EQ(call(row("steam_ugc_set_item_tags"), {RValue_Int64(3), numbers}).real, 0);
  EXPECT_EQ(fake.log(), "");
}

TEST_F(SteamFake, ItemDetailsCarryTheirKeysOnlyWhenTheResultIsOne) {
  // 1 is success; 2 serves as one failing value, sent with the same filled-in details.
  for (int32_t result : {1, 2}) {
    const double id = call(row("steam_ugc_request_item_details"), {RValue_Int64(9001), n(0)}).real;
    SteamUGCRequestUGCDetailsResult_t r{};
    r.details.fileId = 9001;
    r.details.result = result;
    // The upper half is set to 1 so that a cut to the low 32 bits shows: account_id_owner must
    // read 77.
    r.details.owner = (uint64_t(1) << 32) | 77u;
    std::snprintf(r.details.title, sizeof r.details.title, "Pike");
    r.details.score = 0.5f;
    fake.complete(fake.call("details"), r);
    Steam_Tick();
    std::vector<Event> events =
        Pump({"id", "event_type", "result", "published_file_id", "title", "account_id_owner", "score"});
    ASSERT_EQ(events.size(), 1u);
    // When the result is not 1 the details were filled in all the same, so their absence from the
    // event is the layer's choice and not a lack of data.
    const std::vector<std::string> expected =
        result == 1 ? std::vector<std::string>{std::to_string(int(id)), "ugc_item_details", "1", "i64:9001", "Pike", "77",
                                               "0.5"}
                    : std::vector<std::string>{std::to_string(int(id)), "ugc_item_details", "2", "<absent>",
                                               "<absent>", "<absent>", "<absent>"};
    EXPECT_EQ(events[0].values, expected);
  }
}

}  // namespace
