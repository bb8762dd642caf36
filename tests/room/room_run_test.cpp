// A whole run of the runner with every area installed: the room's view gets a camera when the
// room loads, the live room a clone of it, and the render makes the camera follow its target.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "core/value_ops.h"
#include "platform/window_system.h"
#include "room/layer_draw.h"
#include "room/room_render.h"
#include "window/main_window.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "world/clock_now.h"

namespace {

using namespace wadbuild;

int g_frame = 0;
std::vector<double> g_viewX, g_viewY, g_cameras;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_viewCamera{"view_get_camera", 0};
FunctionRef g_camX{"camera_get_view_x", 0};
FunctionRef g_camY{"camera_get_view_y", 0};

double call(const FunctionRef& ref, VXObjectBase* self, int argc, double a) {
  RValue arg = RValue_Real(a);
  RValue* args[] = {&arg};
  RValue result = RValue_Undefined();
  FunctionTable_Call(self, self, &result, argc, ref.id, args);
  return result.kind == VALUE_REAL ? result.real : -99;
}

RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  double cam = call(g_viewCamera, self, 1, 0);
  g_cameras.push_back(cam);
  g_viewX.push_back(call(g_camX, self, 1, cam));
  g_viewY.push_back(call(g_camY, self, 1, cam));
  if (++g_frame >= 3) call(g_gameEnd, self, 0, 0);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Step_0", fish_step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_viewCamera, &g_camX, &g_camY, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Spec h;
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  h.majorVersion = 2;
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "obj_fish";
  objects[0].events = {{3, 0, 0}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_deep";
  rooms[0].width = 640, rooms[0].height = 480;
  rooms[0].flags = 1;
  RoomViewDesc v;
  v.w = 160, v.h = 120, v.portW = 160, v.portH = 120, v.follow = 0;
  rooms[0].views = {v};
  rooms[0].instances = {{400, 300, 0, 100001}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001}}};
  RoomDrawLayerDesc back;
  back.name = "Water", back.id = 2, back.type = 1, back.depth = 100;
  back.background.colour = 0xFF804020;
  rooms[0].drawLayers = {back};
  writeRoom(b, rooms);
  std::vector<CodeEntryDesc> code;
  for (const CompiledEntry& e : g_table) code.push_back({e.name, {}, {}, {}});
  CodeSection(h.version).writeCode(b, code);
  return b.build();
}

class RoomRun : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    App_InstallAreas();
    dir = std::filesystem::temp_directory_path() / ("vx_roomrun_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Runner_ExecutablePath = (dir / "runner").string();
    CompiledCode_SetTables(&g_tables);
    Clock_UseManual(true, 1000000);
    game = (dir / "game.win").string();
    const std::vector<uint8_t> bytes = gameFile();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  void TearDown() override {
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    WinSys_Shutdown();
  }
  std::filesystem::path dir;
  std::string game;
};

TEST_F(RoomRun, TheViewCameraFollowsItsTargetInTheRender) {
  g_frame = 0;
  Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + game + "\"";
  EXPECT_EQ(Runner_Main(), 0);
  ASSERT_EQ(g_viewX.size(), 3u);
  EXPECT_GE(g_cameras[0], 1) << "slot 0 is the default camera";
  EXPECT_EQ(g_cameras[0], g_cameras[2]);
  // Before the first frame is drawn the view is where the room put it; the render then moves it
  // so the fish stays 32 pixels inside: 400 + 32 - 160 and 300 + 32 - 120.
  EXPECT_EQ(g_viewX[0], 0);
  EXPECT_EQ(g_viewX[1], 272);
  EXPECT_EQ(g_viewY[1], 212);
}

// With the areas installed, the render clears with the window's colour as window_set_colour
// leaves it (not the options chunk's), and layers with a shader go through the shader table.
TEST_F(RoomRun, TheRenderSeesTheRunTimeWindowColourAndLayerShaders) {
  ASSERT_NE(RoomRender_Hooks.windowColour, nullptr);
  Window_SetColourValue(0x123456);
  EXPECT_EQ(RoomRender_Hooks.windowColour(), 0x123456u);
  Window_SetColourValue(0xFFFFFF);
  EXPECT_NE(Layer_SetShaderHook, nullptr);
  EXPECT_NE(Layer_ResetShaderHook, nullptr);
}

}  // namespace
