// A whole run with every area installed: a game saved in one room, changed, loaded and played on
// into the persistent room it had kept, which comes back with its instance, layers and camera.
#include "support/whole_run.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

// fish_step calls its built-ins through these references; g_functions below lists the same ones
// and ends in a null entry.
FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_roomGoto{"room_goto", 0};
FunctionRef g_bufferCreate{"buffer_create", 0};
FunctionRef g_save{"game_save_buffer", 0};
FunctionRef g_load{"game_load_buffer", 0};
FunctionRef g_viewCamera{"view_get_camera", 0};
FunctionRef g_camWidth{"camera_get_view_width", 0};
FunctionRef g_layerId{"layer_get_id", 0};

RValue text(const char* t) {
  RValue v;
  RValue_InitCString(&v, t);
  return v;
}

// Counts the fish's Step events across both rooms. It lives in the test, not in the game, so
// loading the save does not wind it back: the step after the load is stage 3, not stage 1 again.
int g_stage = 0;
double g_buffer = -1;
// Filled in while the game runs and checked once run() has returned. The starting values fail the
// checks, so a stage that was not reached cannot pass unnoticed.
struct Seen {
  int32_t room = -1;
  float x = 0;
  double saved = 0, cameraWidth = -1, waterLayer = -1;
} g_seen;

// Both rooms hold an obj_fish, so this one handler drives the run wherever the game is: pond,
// shore, pond, shore, pond for stages 0 to 4.
RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  auto* me = static_cast<CInstance*>(self);
  switch (g_stage++) {
    case 0:  // the persistent pond: the fish moves, then the shore
      // The pond places the fish at x 40, so 111 marks the room that was left and kept, as opposed
      // to one built afresh from the file.
      me->x = 111;
      Builtin_Do(g_roomGoto, self, {RValue_Real(1)});
      break;
    case 1:  // the shore: saved here
      g_buffer = Builtin_Real(g_bufferCreate, self, {RValue_Real(1024), RValue_Real(1), RValue_Real(1)});
      g_seen.saved = Builtin_Real(g_save, self, {RValue_Real(g_buffer)});
      Builtin_Do(g_roomGoto, self, {RValue_Real(0)});
      break;
    case 2:  // back at the pond, which moves on; then the load is asked for
      // Set after the save was made. Stage 4 would read 222 if the load left the pond in memory
      // alone, 40 if the pond were rebuilt, and 111 if it came from the save.
      me->x = 222;
      Builtin_Do(g_load, self, {RValue_Real(g_buffer)});
      break;
    case 3:  // the loaded game runs in the shore again
      g_seen.room = CurrentRoomIndex;
      Builtin_Do(g_roomGoto, self, {RValue_Real(0)});
      break;
    default:  // the pond as the save kept it
      g_seen.x = me->x;
      g_seen.cameraWidth =
          Builtin_Real(g_camWidth, self, {RValue_Real(Builtin_Real(g_viewCamera, self, {RValue_Real(0)}))});
      g_seen.waterLayer = Builtin_Real(g_layerId, self, {text("Water")});
      Builtin_Do(g_gameEnd, self, {});
      break;
  }
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_fish_Step_0", fish_step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_roomGoto, &g_bufferCreate, &g_save, &g_load,
                              &g_viewCamera, &g_camWidth, &g_layerId, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0, 1};
  // Kept above the ids 100001 and 100002 that the rooms give their own instances.
  h.lastInstanceId = 100010;
  h.majorVersion = 2;
  writeGen8(b, h);
  writeOptn(b, OptnDesc{});
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "obj_fish";
  objects[0].events = {{3, 0, 0}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(2);
  rooms[0].name = "rm_pond";
  // Only the pond is persistent; without this its fish would start at x 40 on each return and the
  // test would have nothing to compare.
  rooms[0].persistent = true;
  rooms[0].width = 320, rooms[0].height = 240;
  rooms[0].flags = 1;
  RoomViewDesc v;
  v.w = 160, v.h = 120, v.portW = 160, v.portH = 120, v.follow = -1;
  rooms[0].views = {v};
  rooms[0].instances = {{40, 30, 0, 100001}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001}}};
  RoomDrawLayerDesc water;
  water.name = "Water", water.id = 2, water.type = 1, water.depth = 100;
  water.background.colour = 0xFF804020;
  rooms[0].drawLayers = {water};
  rooms[1].name = "rm_shore";
  rooms[1].instances = {{5, 5, 0, 100002}};
  rooms[1].layers = {{"Instances", 1, 2, 0, {100002}}};
  writeRoom(b, rooms);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class RoomSaveRun : public WholeRunTest {
 protected:
  RoomSaveRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    writeGame(gameFile());
  }
};

TEST_F(RoomSaveRun, ALoadedGameReturnsToTheRoomItKept) {
  g_stage = 0;
  g_seen = Seen{};
  EXPECT_EQ(run(), 0) << "stage " << g_stage;
  // Five steps, stages 0 to 4, leave the counter at 5. A lower count means the run ended early, so
  // the values in g_seen would say nothing.
  ASSERT_EQ(g_stage, 5) << "buffer " << g_buffer;
  EXPECT_EQ(g_seen.saved, 1);
  EXPECT_EQ(g_seen.room, 1) << "the load went back to the room it was saved in";
  EXPECT_EQ(g_seen.x, 111) << "the kept room is the saved one, not the one played on";
  EXPECT_EQ(g_seen.cameraWidth, 160) << "its view still names its camera";
  EXPECT_GE(g_seen.waterLayer, 0);
}

}  // namespace
