// Two games run one after the other in one process, as a game change does: the second takes its
// application surface and GUI sizes from its own header, not from what the first one left.
#include "draw/surface.h"
#include "support/whole_run.h"

namespace {

using namespace wadbuild;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_setGuiSize{"display_set_gui_size", 0};
FunctionRef g_guiWidth{"display_get_gui_width", 0};

bool g_setGui = false;
struct Seen {
  int32_t surfaceWidth, surfaceHeight;
  double guiWidth;
};
std::vector<Seen> g_seen;

RValue* fish_create(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (g_setGui) Builtin_Do(g_setGuiSize, self, {RValue_Real(100), RValue_Real(50)});
  return result;
}
// The application surface exists from the first frame's drawing on: look in the second step.
RValue* fish_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  static int steps = 0;
  if (++steps % 2 == 0) {
    g_seen.push_back({ApplicationSurfaceWidth, ApplicationSurfaceHeight, Builtin_Real(g_guiWidth, self)});
    Builtin_Do(g_gameEnd, self);
  }
  return result;
}

FunctionRef g_ids[2];
CompiledEntry g_table[] = {
    {"ars_Object_obj_fish_Create_0", fish_create, &g_ids[0]},
    {"ars_Object_obj_fish_Step_0", fish_step, &g_ids[1]},
};
FunctionRef* g_functions[] = {&g_gameEnd, &g_setGuiSize, &g_guiWidth, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile(int32_t w, int32_t h) {
  Gen8Fields header;
  header.windowWidth = w, header.windowHeight = h;
  RoomDesc room;
  room.width = w, room.height = h;
  return WholeRun_OneObjectGame("obj_fish", {{0, 0, 0}, {3, 0, 1}}, 10, 10, g_tables, header, room);
}

class SecondGame : public WholeRunTest {
 protected:
  SecondGame() : WholeRunTest(&g_tables) {}
};

TEST_F(SecondGame, TakesItsOwnApplicationSurfaceAndGuiSize) {
  g_seen.clear();
  g_setGui = true;  // the first game sets a GUI size of its own
  writeGame(gameFile(160, 128));
  ASSERT_EQ(run(), 0) << log;
  Runner_Shutdown();
  Runner_Options() = CommandLineOptions{};
  g_setGui = false;
  writeGame(gameFile(320, 240));
  ASSERT_EQ(run(), 0) << log;

  ASSERT_EQ(g_seen.size(), 2u) << log;
  EXPECT_EQ(g_seen[0].surfaceWidth, 160);
  EXPECT_EQ(g_seen[0].surfaceHeight, 128);
  EXPECT_EQ(g_seen[0].guiWidth, 100);
  EXPECT_EQ(g_seen[1].surfaceWidth, 320);
  EXPECT_EQ(g_seen[1].surfaceHeight, 240);
  EXPECT_EQ(g_seen[1].guiWidth, 320) << "the GUI follows the second game's surface";
}

}  // namespace
