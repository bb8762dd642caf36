// Whole runs of the engine as it starts (every area installed) on a data file with a sprite: the
// collision event and place_meeting come from the sprite the drawing area loads, and one frame
// runs its stages in order.
#include <functional>
#include <mutex>

#include "script/builtins_rows.h"
#include "world/room_transition.h"
#include "core/console.h"
#include "draw/draw_fixture.h"
#include "script/builtins_resource.h"
#include "support/whole_run.h"
#include "wadbuild/gfx_chunks.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"

namespace {

using namespace wadbuild;

int g_frame = 0;
std::vector<std::vector<std::string>> g_frames;  // what each frame of the fish saw, in order

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_placeMeeting{"place_meeting", 0};
FunctionRef g_osGetInfo{"os_get_info", 0};
FunctionRef g_mapFindValue{"ds_map_find_value", 0};

CInstance* inst(VXObjectBase* o) {
  return static_cast<CInstance*>(o);
}
void note(const std::string& what) {
  if (g_frames.size() <= size_t(g_frame)) g_frames.resize(size_t(g_frame) + 1);
  g_frames[size_t(g_frame)].push_back(what);
}
// place_meeting at (x, y) against the hooks, as a digit.
std::string meeting(VXObjectBase* self, float x, float y) {
  return std::to_string(
      int(Builtin_Real(g_placeMeeting, self, {RValue_Real(x), RValue_Real(y), RValue_Real(1)})));
}

#define HANDLER(fname, body)                                                                  \
  RValue* fname(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) { \
    (void)self;                                                                               \
    (void)other;                                                                              \
    body;                                                                                     \
    return result;                                                                            \
  }

HANDLER(fish_create, inst(self)->SetAlarm(0, 1))
HANDLER(fish_begin, note("begin step"))
HANDLER(fish_alarm, note("alarm 0"))
// What the fish asks of the asset tables in its first step, when a test sets it.
std::function<void()> g_assetProbe;

HANDLER(fish_step, {
  if (g_assetProbe && g_frame == 0) g_assetProbe();
  note("step");
  // Overlapping the near hook where it stands; nothing of the hook's at the room's far corner.
  note("meeting " + meeting(self, inst(self)->x, inst(self)->y) + meeting(self, 150, 150));
})
HANDLER(fish_animation_end, note("animation end"))
HANDLER(fish_collision, note("collision with " + std::to_string(inst(other)->id)))
HANDLER(fish_end, {
  note("end step");
  if (g_frame == 1) Builtin_Do(g_gameEnd, self);
})
HANDLER(fish_draw, {
  note("draw");
  ++g_frame;
})

FunctionRef g_ids[8];
CompiledEntry g_table[] = {
    {"ars_Object_obj_fish_Create_0", fish_create, &g_ids[0]},
    {"ars_Object_obj_fish_Step_1", fish_begin, &g_ids[1]},
    {"ars_Object_obj_fish_Alarm_0", fish_alarm, &g_ids[2]},
    {"ars_Object_obj_fish_Step_0", fish_step, &g_ids[3]},
    {"ars_Object_obj_fish_Other_7", fish_animation_end, &g_ids[4]},
    {"ars_Object_obj_fish_Collision_obj_hook", fish_collision, &g_ids[5]},
    {"ars_Object_obj_fish_Step_2", fish_end, &g_ids[6]},
    {"ars_Object_obj_fish_Draw_0", fish_draw, &g_ids[7]},
};
FunctionRef* g_functions[] = {&g_gameEnd, &g_placeMeeting, &g_osGetInfo, &g_mapFindValue, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 8, g_variables, g_functions, g_table};

// A 4 x 4 sprite solid all over; the fish at (10, 10), one hook over it at (12, 12) and one apart
// at (40, 40).
// withAssets adds a font, a background and a shader, each the second of its kind after a first.
std::vector<uint8_t> gameFile(bool withAssets = false) {
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  auto pages = Wad_WritePages(b, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
  SpriteDesc s;
  s.name = "spr_box";
  s.width = s.height = 4;
  s.bboxRight = s.bboxBottom = 3;
  s.frames = {pages[0]};
  s.masks = {std::vector<uint8_t>(16, 1)};
  s.speed = 1, s.speedType = 1;  // one frame a game frame: the one image wraps every frame
  writeSprt(b, {s});
  if (withAssets) {
    FontDesc font;
    font.page = pages[0];
    font.glyphs = {{65, 0, 0, 4, 4, 5, 0, {}}};
    FontDesc first = font, second = font;
    first.name = first.displayName = "fnt_title";
    second.name = second.displayName = "fnt_score";
    writeFont(b, {first, second});
    BackgroundDesc bg;
    bg.page = pages[0];
    BackgroundDesc sky = bg, water = bg;
    sky.name = "bg_sky";
    water.name = "bg_water";
    writeBgnd(b, {sky, water});
    ShaderDesc plain, wave;
    plain.name = "sh_plain";
    wave.name = "sh_wave";
    writeShdr(b, {plain, wave});
  }
  std::vector<ObjectDesc> objects(2);
  objects[0].name = "obj_fish";
  objects[0].sprite = 0;
  objects[0].events = {{0, 0, 0}, {3, 1, 1}, {2, 0, 2}, {3, 0, 3}, {7, 7, 4}, {4, 1, 5}, {3, 2, 6}, {8, 0, 7}};
  objects[1].name = "obj_hook";
  objects[1].sprite = 0;
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_pond";
  rooms[0].instances = {{10, 10, 0, 100001}, {12, 12, 1, 100002}, {40, 40, 1, 100003}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002, 100003}}};
  writeRoom(b, rooms);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class CollisionRun : public WholeRunTest {
 protected:
  CollisionRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    g_frame = 0;
    g_frames.clear();
    g_assetProbe = nullptr;
  }
};

TEST_F(CollisionRun, OverlappingInstancesCollideAndAFrameRunsItsStagesInOrder) {
  writeGame(gameFile());
  ASSERT_EQ(run(), 0) << log;

  ASSERT_EQ(g_frames.size(), 2u) << log;
  // The one-image sprite wraps as the frame advances the animation, before begin step.
  EXPECT_EQ(g_frames[0], (std::vector<std::string>{"animation end", "begin step", "alarm 0", "step", "meeting 10",
                                                   "collision with 100002", "end step", "draw"}));
  // The alarm is spent; the game ends in the second end step, before that frame draws.
  EXPECT_EQ(g_frames[1], (std::vector<std::string>{"animation end", "begin step", "step", "meeting 10",
                                                   "collision with 100002", "end step"}));
}

// Other threads (the mixer, workers) may write on the debug console while the game runs.
class CaptureConsole : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    written.append(text, length);
  }
  std::mutex mutex;
  std::string written;
};

TEST_F(CollisionRun, TraceWritesEachCodeEntryAsItRuns) {
  writeGame(gameFile());
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "-trace" : "no -trace");
    g_frame = 0;
    g_frames.clear();
    CaptureConsole capture;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &capture;
    Runner_Options() = CommandLineOptions{};
    const int code = run(trace ? "-trace" : "");
    Runner_Shutdown();
    DebugConsole = saved;
    ASSERT_EQ(code, 0) << log;
    const bool created = capture.written.find("script = ars_Object_obj_fish_Create_0\n") != std::string::npos;
    const bool drew = capture.written.find("script = ars_Object_obj_fish_Draw_0\n") != std::string::npos;
    EXPECT_EQ(created, trace) << capture.written;
    EXPECT_EQ(drew, trace) << capture.written;
  }
}

TEST_F(CollisionRun, FontsBackgroundsAndShadersAreFoundByNameAndCounted) {
  writeGame(gameFile(true));
  struct Seen {
    std::string name;
    int32_t index = -2, kind = -2;
    std::string back;
  };
  std::vector<Seen> seen;
  int32_t fonts = -1, backgrounds = -1, shaders = -1;
  std::string adapter;
  g_assetProbe = [&] {
    // The device's renderer reaches os_get_info's adapter record.
    RValue info{}, key{}, found{};
    info.kind = VALUE_UNDEFINED;
    FunctionTable_Call(nullptr, nullptr, &info, 0, g_osGetInfo.id, nullptr);
    RValue_InitCString(&key, "video_adapter_description");
    RValue* findArgs[] = {&info, &key};
    found.kind = VALUE_UNDEFINED;
    FunctionTable_Call(nullptr, nullptr, &found, 2, g_mapFindValue.id, findArgs);
    adapter = RValue_StringText(&found);
    RValue_Release(&found);
    RValue_Release(&key);
    for (const char* name : {"fnt_score", "bg_water", "sh_wave", "no_such_asset"}) {
      Seen s{name, -2, -2, ""};
      s.index = Asset_FindByName(name, &s.kind);
      const char* back = s.index >= 0 ? Asset_GetName(s.index, s.kind) : nullptr;
      s.back = back ? back : "";
      seen.push_back(s);
    }
    fonts = Asset_Count(ASSET_FONT);
    backgrounds = Asset_Count(ASSET_BACKGROUND);
    shaders = Asset_Count(ASSET_SHADER);
  };
  ASSERT_EQ(run(), 0) << log;
  ASSERT_EQ(seen.size(), 4u) << log;
  const struct {
    int32_t index, kind;
    const char* back;
  } want[] = {{1, ASSET_FONT, "fnt_score"}, {1, ASSET_BACKGROUND, "bg_water"}, {1, ASSET_SHADER, "sh_wave"}, {-1, -1, ""}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(seen[i].name);
    EXPECT_EQ(seen[i].index, want[i].index);
    EXPECT_EQ(seen[i].kind, want[i].kind);
    EXPECT_EQ(seen[i].back, want[i].back);
  }
  EXPECT_EQ(fonts, 2);
  EXPECT_EQ(backgrounds, 2);
  EXPECT_EQ(shaders, 2);
  EXPECT_FALSE(adapter.empty());
}

}  // namespace

namespace {
// Rows listed without an implementation take their area's by name when registered; in the real
// start-up with every area installed, none may be left answering "not available".
std::vector<std::string> g_standIns;
bool g_looked = false;
int32_t g_rows = 0;
void collectStandIns() {
  if (g_looked) return;
  g_looked = true;
  g_rows = FunctionTable_Count;
  for (int32_t i = 0; i < FunctionTable_Count; ++i) {
    const char* name = BuiltinFunctionEntry_Name(&FunctionTable[i]);
    int32_t id = -1;
    if (FunctionId_Resolve(name, &id) && id == i && FunctionTable[i].implementation == F_BuiltinNotAvailable)
      g_standIns.push_back(name);
  }
  RequestGameEnd();
}
TEST_F(CollisionRun, EveryRegisteredRowReachesAnImplementation) {
  Neighbours_AddStageHook(RunnerStage::Frame, collectStandIns);
  writeGame(gameFile());
  ASSERT_EQ(run(), 0) << log;
  ASSERT_TRUE(g_looked);
  EXPECT_GT(g_rows, 1000);
  std::string names;
  for (const std::string& n : g_standIns) names += n + " ";
  EXPECT_TRUE(g_standIns.empty()) << g_standIns.size() << " rows keep the stand-in: " << names;
}
}  // namespace
