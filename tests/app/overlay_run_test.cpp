// A whole run with every area installed and the debug overlay switched on by the game: the frame
// step's stages and the text drawing leave their markers, fps_real is the overlay's rate, the
// overlay is drawn over the room in the frame, and -profiledump names the engine regions the
// frame went through.
#include <fstream>
#include <sstream>

#include "core/debug_markers.h"
#include "draw/draw_fixture.h"
#include "runner/frame_loop.h"
#include "script/builtins_debug.h"
#include "support/golden.h"
#include "support/whole_run.h"
#include "wadbuild/gfx_chunks.h"

namespace {

using namespace wadbuild;

constexpr int32_t kW = 640, kH = 480;
int g_frame = 0;
std::vector<float> g_rates;
std::vector<std::string> g_markersInDraw;
int64_t g_updateLength = 0;
std::vector<uint32_t> g_picture;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_showOverlay{"show_debug_overlay", 0};
FunctionRef g_drawText{"draw_text", 0};
FunctionRef g_drawRectangle{"draw_rectangle", 0};

RValue* fish_create(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  Builtin_Do(g_showOverlay, self, {RValue_Real(1)});
  return result;
}

// Each step takes 20 ms of the frame's time; the third keeps the second frame's picture.
RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  g_rates.push_back(FrameLoop().realFps);
  Clock_Advance(20000);
  if (++g_frame == 3) {
    g_picture = Golden_ReadFrame(kW, kH);
    Builtin_Do(g_gameEnd, self, {});
  }
  return result;
}

RValue* label_draw(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  RValue text;
  RValue_InitCString(&text, "HI");
  // A block the bars and the frame-rate line lie over, and a word beside it.
  Builtin_Do(g_drawRectangle, self,
             {RValue_Real(0), RValue_Real(4), RValue_Real(120), RValue_Real(40), RValue_Real(0)});
  Builtin_Do(g_drawText, self, {RValue_Real(140), RValue_Real(30), text});
  g_markersInDraw.clear();
  for (int32_t i = 0; i < DebugMarkers.count; ++i) {
    const DebugMarker& m = DebugMarkers.markers[i];
    g_markersInDraw.emplace_back(m.name);
    if (std::string(m.name) == "Update") g_updateLength = m.end - m.start;
  }
  return result;
}

FunctionRef g_ids[3];
CompiledEntry g_table[] = {
    {"ars_Object_obj_fish_Create_0", fish_create, &g_ids[0]},
    {"ars_Object_obj_fish_Step_0", fish_step, &g_ids[1]},
    {"ars_Object_obj_label_Draw_0", label_draw, &g_ids[2]},
};
FunctionRef* g_functions[] = {&g_gameEnd, &g_showOverlay, &g_drawText, &g_drawRectangle, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 3, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Fields h;
  h.debugOff = 0;
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  h.windowWidth = kW, h.windowHeight = kH;
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  auto pages = Wad_WritePages(b, {{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0}});
  SpriteDesc s;
  s.name = "spr_box";
  s.width = s.height = 4;
  s.bboxRight = s.bboxBottom = 3;
  s.frames = {pages[0]};
  writeSprt(b, {s});
  std::vector<ObjectDesc> objects(2);
  objects[0].name = "obj_fish";
  objects[0].sprite = 0;
  objects[0].events = {{0, 0, 0}, {3, 0, 1}};
  objects[1].name = "obj_label";
  objects[1].events = {{8, 0, 2}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_bank";
  rooms[0].width = kW, rooms[0].height = kH;
  rooms[0].colour = 0x603010;
  rooms[0].instances = {{300, 200, 0, 100001}, {0, 0, 1, 100002}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002}}};
  writeRoom(b, rooms);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class OverlayRun : public WholeRunTest {
 protected:
  OverlayRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    g_frame = 0;
    g_rates.clear();
    g_markersInDraw.clear();
    g_picture.clear();
  }
  void TearDown() override {
    WholeRunTest::TearDown();
    DebugOverlayFlags = 0;
  }
};

TEST_F(OverlayRun, TheGameShowsTheOverlayOverItsRoomAndTheProfilerSeesTheFrame) {
  const std::string dump = (dir / "profile.txt").string();
  writeGame(gameFile());
  ASSERT_EQ(run("-profiledump \"" + dump + "\" 0"), 0) << log;

  // The overlay times the frame from the display's begin to its end: the 20 ms step.
  ASSERT_EQ(g_rates.size(), 3u);
  EXPECT_EQ(g_rates[1], 50.0f);
  EXPECT_EQ(g_rates[2], 50.0f);
  EXPECT_EQ(g_markersInDraw,
            (std::vector<std::string>{"Total", "Garbage Collector", "IO&Vexa", "Update", "Draw", "Text"}));
  EXPECT_EQ(g_updateLength, 20000);
  ASSERT_EQ(g_picture.size(), size_t(kW) * kH);
  EXPECT_TRUE(Golden_Match(g_picture, kW, kH, "vm", "overlay_run", 2));

  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  for (const char* label :
       {"[DoAStep]", "[Start_Frame]", "[End_Frame]", "[HandleInstanceMovement]", "[HandleMouse]",
        "[ParticleSystem_UpdateAll]", "[SpriteDrawSimple]", "[DrawRoom]", "[RoomSpeedSync]"})
    EXPECT_NE(text.str().find(label), std::string::npos) << label << "\n" << text.str();
}

}  // namespace
