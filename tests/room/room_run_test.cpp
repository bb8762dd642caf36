// A whole run of the runner with every area installed: the room's view gets a camera when the
// room loads, the live room a clone of it, and the render makes the camera follow its target.
#include "room/layer_draw.h"
#include "room/room_render.h"
#include "support/whole_run.h"
#include "window/main_window.h"

namespace {

using namespace wadbuild;

int g_frame = 0;
std::vector<double> g_viewX, g_viewY, g_cameras;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_viewCamera{"view_get_camera", 0};
FunctionRef g_camX{"camera_get_view_x", 0};
FunctionRef g_camY{"camera_get_view_y", 0};

RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  double cam = Builtin_Real(g_viewCamera, self, {RValue_Real(0)});
  g_cameras.push_back(cam);
  g_viewX.push_back(Builtin_Real(g_camX, self, {RValue_Real(cam)}));
  g_viewY.push_back(Builtin_Real(g_camY, self, {RValue_Real(cam)}));
  if (++g_frame >= 3) Builtin_Do(g_gameEnd, self);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Step_0", fish_step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_viewCamera, &g_camX, &g_camY, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Fields h;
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
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class RoomRun : public WholeRunTest {
 protected:
  RoomRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    writeGame(gameFile());
  }
};

TEST_F(RoomRun, TheViewCameraFollowsItsTargetInTheRender) {
  g_frame = 0;
  EXPECT_EQ(run(), 0);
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
