// Whole runs of the runner on small data files: the real life cycle and frame loop, with the
// game's code as C++ functions under their entry names, bound by the link step.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "core/runtime_error.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "world/clock_now.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/room_transition.h"

namespace {

using namespace wadbuild;

std::vector<std::string> g_events;
int g_frames = 0;
int g_endAfterFrames = 3;
int32_t g_exitArgument = -1;

CInstance* inst(VXObjectBase* o) {
  return static_cast<CInstance*>(o);
}
void note(const std::string& what, VXObjectBase* self) {
  g_events.push_back(what + ":" +
                     std::to_string(self && self->objectKind == OBJECT_KIND_INSTANCE ? inst(self)->id : 0));
}

FunctionRef g_gameEndRef{"game_end", 0};
FunctionRef g_roomGotoRef{"room_goto", 0};

void callBuiltin(const FunctionRef& ref, VXObjectBase* self, std::vector<double> args) {
  std::vector<RValue> values(args.size());
  std::vector<RValue*> ptrs;
  for (size_t i = 0; i < args.size(); ++i) {
    values[i].kind = VALUE_REAL;
    values[i].flags = 0;
    values[i].real = args[i];
    ptrs.push_back(&values[i]);
  }
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  FunctionTable_Call(self, self, &result, static_cast<int32_t>(args.size()), ref.id, ptrs.data());
}

#define HANDLER(fname, body)                                                                  \
  RValue* fname(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) { \
    (void)other;                                                                              \
    body;                                                                                     \
    return result;                                                                            \
  }

HANDLER(a_create, {
  note("create", self);
  inst(self)->SetAlarm(0, 2);
})
HANDLER(a_step, {
  note("step", self);
  if (inst(self)->objectIndex == 0 && CurrentRoomIndex == 1 && ++g_frames >= g_endAfterFrames) {
    if (g_exitArgument >= 0)
      callBuiltin(g_gameEndRef, self, {double(g_exitArgument)});
    else
      callBuiltin(g_gameEndRef, self, {});
  }
})
HANDLER(a_alarm, {
  note("alarm", self);
  if (CurrentRoomIndex == 0 && inst(self)->objectIndex == 0) callBuiltin(g_roomGotoRef, self, {1});
})
HANDLER(b_create, { note("createB", self); })
// What the error context named while the room's creation code ran.
EventContext g_roomCodeContext;
HANDLER(room_code, {
  g_events.push_back("roomcode");
  g_roomCodeContext = CurrentEventContext;
})
HANDLER(a_roomstart, { note("roomstart", self); })
HANDLER(a_gameend, { note("gameend", self); })
HANDLER(a_precreate, { note("precreate", self); })
HANDLER(a_instcode, { note("instcode", self); })
HANDLER(a_gamestart, { note("gamestart", self); })
HANDLER(a_roomend, { note("roomend", self); })

FunctionRef g_ids[11];
CompiledEntry g_table[] = {
    {"ars_Object_obj_a_Create_0", a_create, &g_ids[0]},
    {"ars_Object_obj_a_Step_0", a_step, &g_ids[1]},
    {"ars_Object_obj_a_Alarm_0", a_alarm, &g_ids[2]},
    {"ars_Object_obj_b_Create_0", b_create, &g_ids[3]},
    {"ars_Room_rm_first_Create", room_code, &g_ids[4]},
    {"ars_Object_obj_a_Other_4", a_roomstart, &g_ids[5]},
    {"ars_Object_obj_a_Other_3", a_gameend, &g_ids[6]},
    {"ars_Object_obj_a_PreCreate_0", a_precreate, &g_ids[7]},
    {"ars_Instance_100001_Create", a_instcode, &g_ids[8]},
    {"ars_Object_obj_a_Other_2", a_gamestart, &g_ids[9]},
    {"ars_Object_obj_a_Other_5", a_roomend, &g_ids[10]},
};
FunctionRef* g_functions[] = {&g_gameEndRef, &g_roomGotoRef, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 11, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile(bool extraUnknownChunk = false, int32_t parentOfA = -1) {
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0, 1};
  h.lastInstanceId = 100010;
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  std::vector<ObjectDesc> objects(2);
  objects[0].name = "obj_a";
  objects[0].parent = parentOfA;
  objects[0].events = {{0, 0, 0}, {3, 0, 1},  {2, 0, 2}, {7, 4, 5},
                       {7, 3, 6}, {14, 0, 7}, {7, 2, 9}, {7, 5, 10}};
  objects[1].name = "obj_b";
  objects[1].parent = 0;
  objects[1].events = {{0, 0, 3}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(2);
  rooms[0].name = "rm_first";
  rooms[0].creationCode = 4;
  RoomInstanceDesc a{10, 10, 0, 100001};
  a.creationCode = 8;
  a.preCreateCode = -1;
  RoomInstanceDesc bi{20, 20, 1, 100002};
  rooms[0].instances = {a, bi};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002}}};
  rooms[1].name = "rm_second";
  rooms[1].instances = {{5, 5, 0, 100003}};
  rooms[1].layers = {{"Instances", 2, 2, 0, {100003}}};
  writeRoom(b, rooms);
  std::vector<CodeEntryDesc> code;
  for (const CompiledEntry& e : g_table) code.push_back({e.name, {}, {}, {}});
  CodeSection(h.version).writeCode(b, code);
  if (extraUnknownChunk) b.add("QQQQ").u32(0);
  return b.build();
}

class RunIntegration : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    g_events.clear();
    g_frames = 0;
    g_endAfterFrames = 3;
    g_exitArgument = -1;
    dir = std::filesystem::temp_directory_path() /
          ("vx_run_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    Runner_ExecutablePath = (dir / "runner").string();
    CompiledCode_SetTables(&g_tables);
    Clock_UseManual(true, 1000000);
  }
  void TearDown() override {
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    RunnerTest::TearDown();
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  int run(const std::string& args) {
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" " + args;
    return Runner_Main();
  }
  size_t indexOf(const std::string& e) const {
    auto it = std::find(g_events.begin(), g_events.end(), e);
    return it == g_events.end() ? SIZE_MAX : static_cast<size_t>(it - g_events.begin());
  }
  std::filesystem::path dir;
};

// An error in a room's creation code is reported for that room's code (the report is chosen by
// the context's kind).
TEST_F(RunIntegration, RoomCreationCodeRunsUnderItsOwnErrorContext) {
  std::string path = write("game.win", gameFile());
  g_roomCodeContext = EventContext{};
  EXPECT_EQ(run("-game \"" + path + "\""), 0);
  EXPECT_EQ(g_roomCodeContext.kind, EventContext::kRoomCreationCode);
  EXPECT_EQ(g_roomCodeContext.roomIndex, 0);
  EXPECT_EQ(g_roomCodeContext.objectIndex, -1);
}

TEST_F(RunIntegration, FirstRoomEventOrderRoomChangeAlarmAndGameEnd) {
  std::string path = write("game.win", gameFile());
  EXPECT_EQ(run("-game \"" + path + "\""), 0);

  // First room: per placed instance pre-create, create and creation code; then game start for
  // all, the room's creation code, room start for all.
  std::vector<std::string> start(g_events.begin(), g_events.begin() + 10);
  EXPECT_EQ(start,
            (std::vector<std::string>{
                "precreate:100001", "create:100001", "instcode:100001", "precreate:100002", "createB:100002",
                "gamestart:100001", "gamestart:100002", "roomcode", "roomstart:100001", "roomstart:100002"}));
  // Alarm 0 set to 2 in the create event fires in the second frame's alarm stage; the handler
  // asks for room 1, so that frame's step events never run after it.
  size_t alarm = indexOf("alarm:100001");
  ASSERT_NE(alarm, SIZE_MAX);
  EXPECT_EQ(std::count(g_events.begin(), g_events.begin() + alarm, "step:100001"), 1);
  // b inherits a's alarm, but with the room change pending it is gated (neither b nor the room
  // is persistent).
  EXPECT_EQ(indexOf("alarm:100002"), SIZE_MAX);
  std::vector<std::string> change(g_events.begin() + alarm + 1, g_events.begin() + alarm + 6);
  EXPECT_EQ(change, (std::vector<std::string>{"roomend:100001", "roomend:100002", "precreate:100003",
                                              "create:100003", "roomstart:100003"}));
  // The game ends in the third step of room 1; the game end event runs once.
  EXPECT_EQ(g_frames, 3);
  EXPECT_EQ(g_events.back(), "gameend:100003");
  EXPECT_EQ(g_events[g_events.size() - 2], "roomend:100003");

  // Start-up stages and the room switch are logged in order.
  const char* lines[] = {"Create Error Form",
                         "Vexa Games Runner v1.0(999)[r32908]",
                         "RunnerLoadGame",
                         "Get Resolution",
                         "InitARSFunctions",
                         "Create Window",
                         "Init Graphics",
                         "Do The Work",
                         "LoadGameData()",
                         "PrepareGame()",
                         "Run_Start",
                         "Entering main loop.",
                         "Room switch from rm_first to rm_second"};
  size_t at = 0;
  for (const char* l : lines) {
    size_t found = log.find(l, at);
    ASSERT_NE(found, std::string::npos) << l;
    at = found;
  }
}

TEST_F(RunIntegration, ExitCodeComesFromGameEnd) {
  g_exitArgument = 3;
  std::string path = write("game.win", gameFile());
  EXPECT_EQ(run("-game \"" + path + "\""), 3);
}

TEST_F(RunIntegration, HeadlessRunsTheFirstRoomsCreateEventsAndNoFrame) {
  std::string path = write("game.win", gameFile());
  EXPECT_EQ(run("-headless -game \"" + path + "\""), 0);
  EXPECT_NE(indexOf("create:100001"), SIZE_MAX);
  EXPECT_NE(indexOf("roomstart:100002"), SIZE_MAX);
  EXPECT_EQ(indexOf("step:100001"), SIZE_MAX);
  EXPECT_EQ(indexOf("gameend:100001"), SIZE_MAX);
  EXPECT_EQ(indexOf("roomend:100001"), SIZE_MAX);
}

TEST_F(RunIntegration, DataWinBesideTheRunnerIsTheDefaultGame) {
  write("data.win", gameFile());
  EXPECT_EQ(run("-headless"), 0);
  EXPECT_NE(indexOf("create:100001"), SIZE_MAX);
}

TEST_F(RunIntegration, FailuresToLoadEndWithExitCodeOne) {
  std::string unknown = write("unknown.win", gameFile(true));
  EXPECT_EQ(run("-game \"" + unknown + "\""), 1);
  EXPECT_TRUE(logHas("unknown Chunk QQQQ"));
  EXPECT_TRUE(logHas("Failed to load the game"));
  EXPECT_EQ(indexOf("create:100001"), SIZE_MAX);

  EXPECT_EQ(run("-game \"" + (dir / "missing.win").string() + "\""), 1);
  EXPECT_TRUE(logHas("FAILED to load File"));

  auto bad = gameFile();
  bad[4] ^= 1;  // form length
  std::string form = write("form.win", bad);
  EXPECT_EQ(run("-game \"" + form + "\""), 1);
  EXPECT_TRUE(logHas("does not match the file size"));

  std::string cycle = write("cycle.win", gameFile(false, 1));  // a's parent is b, b's parent is a
  EXPECT_EQ(run("-game \"" + cycle + "\""), 1);
  EXPECT_TRUE(logHas("is its own ancestor"));

  EXPECT_EQ(run("-headless"), 1);  // no game file at all
}

// A FIFO or a folder is no game file: refused at once (a FIFO with no writer would hold the
// open for ever) with the unreadable file's report and exit code 1.
TEST_F(RunIntegration, AGameFileThatIsNotAFileIsRefusedWithoutWaiting) {
  const std::string fifo = (dir / "fifo.win").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (dir / "folder.win").string();
  std::filesystem::create_directories(folder);
  for (const std::string& game : {fifo, folder}) {
    SCOPED_TRACE(game);
    log.clear();
    EXPECT_EQ(run("-game \"" + game + "\""), 1);
    EXPECT_TRUE(logHas("FAILED to load File " + game));
    EXPECT_TRUE(logHas("Unable to find game!!: " + game));
  }
  // A FIFO named data.win beside the runner is not taken as the default game: the one -game
  // names runs.
  ASSERT_EQ(mkfifo((dir / "data.win").c_str(), 0600), 0);
  const std::string good = write("good.win", gameFile());
  EXPECT_EQ(run("-headless -game \"" + good + "\""), 0);
  EXPECT_NE(indexOf("create:100001"), SIZE_MAX);
  EXPECT_EQ(run("-headless"), 1);  // and alone it is no game
}

std::string g_picked;
int g_picks = 0;

TEST_F(RunIntegration, WithNoGameFileThePlayerIsAskedForOne) {
  g_picked = write("chosen.win", gameFile());
  g_picks = 0;
  DialogLayer d;
  d.pickAnyFile = [](char* out, int32_t size) {
    ++g_picks;
    if (g_picked.empty() || int32_t(g_picked.size()) >= size) return false;
    std::memcpy(out, g_picked.c_str(), g_picked.size() + 1);
    return true;
  };
  Neighbours_SetDialogLayer(d);
  EXPECT_EQ(run("-headless"), 0);
  EXPECT_EQ(g_picks, 1);
  EXPECT_NE(indexOf("create:100001"), SIZE_MAX);
  // Cancelled: the run ends.
  g_picked.clear();
  EXPECT_EQ(run("-headless"), 1);
  EXPECT_EQ(g_picks, 2);
  Neighbours_SetDialogLayer(DialogLayer{});
}

TEST_F(RunIntegration, ExitOptionRunsASecondGameInASecondPass) {
  std::string first = write("first.win", gameFile());
  std::string second = write("second.win", gameFile());
  EXPECT_EQ(run("-game \"" + first + "\" -exit \"" + second + "\""), 0);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "gameend:100003"), 2);
  EXPECT_TRUE(logHas("RunnerLoadGame: " + second));
}

}  // namespace

namespace {

TEST_F(RunIntegration, AFailedPreparationEndsWithExitCodeOne) {
  WadBuilder b;
  writeGen8(b, Gen8Fields{});
  OptnDesc o;
  o.constants = {{"@@SleepMargin", "2"}, {"good", "1"}, {"not a name!", "1"}};
  writeOptn(b, o);
  std::vector<uint8_t> bytes = b.build();
  std::string path = write("bad_constants.win", bytes);
  EXPECT_EQ(run("-game \"" + path + "\""), 1);
  EXPECT_TRUE(logHas("Failed to define the constants."));
  // The refusal names the chunk and the damaged constant's entry: the third of the list.
  const std::string bad = "not a name!";
  auto text = std::search(bytes.begin(), bytes.end(), bad.begin(), bad.end());
  ASSERT_NE(text, bytes.end());
  uint32_t textAt = static_cast<uint32_t>(text - bytes.begin());
  uint32_t entry = 0;
  for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    if (v == textAt) entry = static_cast<uint32_t>(at);
  }
  ASSERT_NE(entry, 0u);
  EXPECT_TRUE(logHas("data file: chunk OPTN at offset " + std::to_string(entry) + ": constant name is not valid"));
}

}  // namespace
