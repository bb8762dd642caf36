// Whole runs of the runner over small data files: what a game reads back of the frame it is drawing
// (the application surface from the GUI events, every frame), the GUI, screen_save and
// draw_getpixel with the application surface letterboxed in the window, and the size of a legacy
// background.
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "gfx/image_codec.h"
#include "platform/save_area.h"
#include "script/builtin_vars_registry.h"
#include "support/golden.h"
#include "support/whole_run.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/gfx_chunks.h"
#include "world/game_header.h"
#include "world/instance.h"

namespace {

using namespace wadbuild;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_setColour{"draw_set_colour", 0};
FunctionRef g_rectangle{"draw_rectangle", 0};
FunctionRef g_surfacePixel{"surface_getpixel", 0};
FunctionRef g_surfaceSave{"surface_save", 0};
FunctionRef g_surfaceResize{"surface_resize", 0};
FunctionRef g_screenSave{"screen_save", 0};
FunctionRef g_drawPixel{"draw_getpixel", 0};

RValue text(const char* t) {
  RValue v;
  RValue_InitCString(&v, t);
  return v;
}

double builtinVariable(VXObjectBase* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
  RValue out = RValue_Undefined();
  const bool got = BuiltinVar_Get(static_cast<CInstance*>(self), BuiltinVar_Find(name), index, &out);
  const double d = got ? RValue_ToReal(&out) : -1;
  RValue_Release(&out);
  return d;
}

void rectangle(VXObjectBase* self, uint32_t colour, double x1, double y1, double x2, double y2) {
  Builtin_Do(g_setColour, self, {RValue_Real(colour)});
  Builtin_Do(g_rectangle, self,
             {RValue_Real(x1), RValue_Real(y1), RValue_Real(x2), RValue_Real(y2), RValue_Real(0)});
}

// ctest runs the cases in parallel over one save area: each process saves under its own name.
std::string ownName(const char* stem) { return std::string(stem) + "-" + std::to_string(getpid()) + ".png"; }

// A PNG the run wrote into its save area, as RGBA rows; empty when there is none.
std::vector<uint32_t> savedPng(const std::string& name, int32_t* w, int32_t* h) {
  std::string path;
  *w = *h = 0;
  if (!SaveArea_MapPath(name.c_str(), &path)) return {};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return {};
  const uint8_t* px = PNG_Decode(bytes.data(), int32_t(bytes.size()), w, h, false);
  std::vector<uint32_t> out;
  if (px)
    out.assign(reinterpret_cast<const uint32_t*>(px),
               reinterpret_cast<const uint32_t*>(px) + size_t(*w) * *h);
  PNG_FreeDecoder();
  std::remove(path.c_str());
  return out;
}

// Every handler of the games below; each game names the ones it uses.
struct Frame {
  uint32_t drawn = 0;         // the colour drawn this frame
  uint32_t surfacePixel = 0;  // surface_getpixel in Draw GUI
  uint32_t savedPixel = 0;    // the same pixel of surface_save in Draw GUI
  int32_t savedW = 0, savedH = 0;
};
std::vector<Frame> g_frames;
int g_frame = 0;
int g_lastFrame = 0;

// ---- this frame's application surface, read from the GUI events ----

constexpr int32_t kBigW = 640, kBigH = 480;

uint32_t frameColour(int k) {
  return uint32_t(40 + 6 * k) | uint32_t(200 - 5 * k) << 8 | uint32_t(17 + 3 * k) << 16;
}

RValue* painter_draw(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  g_frames.push_back(Frame{});
  g_frames.back().drawn = frameColour(g_frame);
  rectangle(self, frameColour(g_frame), 100, 100, 539, 379);
  return result;
}

RValue* painter_gui(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  Frame& f = g_frames.back();
  const double surface = builtinVariable(self, "application_surface");
  f.surfacePixel = uint32_t(
      Builtin_Real(g_surfacePixel, self, {RValue_Real(surface), RValue_Real(320), RValue_Real(240)}));
  const std::string name = ownName("surface");
  Builtin_Do(g_surfaceSave, self, {RValue_Real(surface), text(name.c_str())});
  std::vector<uint32_t> saved = savedPng(name, &f.savedW, &f.savedH);
  if (saved.size() == size_t(kBigW) * kBigH) f.savedPixel = saved[size_t(240) * kBigW + 320] & 0xFFFFFF;
  if (++g_frame >= g_lastFrame) Builtin_Do(g_gameEnd, self);
  return result;
}

// ---- the GUI, screen_save and draw_getpixel with the application surface letterboxed ----

// A 160 x 128 window keeping the aspect of a smaller application surface (the room's size): the
// room is drawn into it with a marker square, the GUI draws a square at GUI (0, 0)-(10, 10), and
// on the third frame the GUI end event reads the frame back.
constexpr int32_t kWinW = 160, kWinH = 128;
constexpr uint32_t kBars = 0x505050, kRoom = 0x203040, kMarker = 0x00C000, kGui = 0xC00000;

struct Letterbox {
  const char* name;
  int32_t surfaceW, surfaceH;
  int32_t left, top, right, bottom;  // where the window shows the surface
};
void PrintTo(const Letterbox& box, std::ostream* os) {
  *os << box.name;
}
const Letterbox* g_box = nullptr;

struct Seen {
  uint32_t marker = 0, gui = 0, room = 0;  // draw_getpixel of the marker, the GUI square, the room
  std::vector<uint32_t> frame;
  std::vector<uint32_t> saved;  // screen_save
  int32_t savedW = 0, savedH = 0;
} g_seen;

RValue* boxed_create(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  Builtin_Do(g_surfaceResize, self,
             {RValue_Real(builtinVariable(self, "application_surface")), RValue_Real(g_box->surfaceW),
              RValue_Real(g_box->surfaceH)});
  return result;
}

uint32_t drawPixel(VXObjectBase* self, double x, double y) {
  return uint32_t(Builtin_Real(g_drawPixel, self, {RValue_Real(x), RValue_Real(y)}));
}

// Set: the room is seen through a view and the Draw event of the third frame reads the frame as
// the second left it (the same picture), through the view being drawn.
bool g_readInDraw = false;

RValue* boxed_draw(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (g_readInDraw && g_frame == 2) {
    g_seen.marker = drawPixel(self, 25, 25);
    g_seen.room = drawPixel(self, 100, 40);
  }
  rectangle(self, kMarker, 24, 24, 27, 27);
  return result;
}

RValue* boxed_gui(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  rectangle(self, kGui, 0, 0, 10, 10);
  return result;
}

RValue* boxed_gui_end(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  if (++g_frame < 3) return result;
  if (!g_readInDraw) {
    g_seen.marker = drawPixel(self, 25, 25);
    g_seen.gui = drawPixel(self, 5, 5);
    g_seen.room = drawPixel(self, 1, g_box->surfaceH - 2);
    const std::string name = ownName("screen");
    Builtin_Do(g_screenSave, self, {text(name.c_str())});
    g_seen.saved = savedPng(name, &g_seen.savedW, &g_seen.savedH);
  }
  g_seen.frame = Golden_ReadFrame(kWinW, kWinH);
  Builtin_Do(g_gameEnd, self);
  return result;
}

// ---- the size of a room's legacy backgrounds ----

// background_width and background_height of slots 0 (a 32 x 8 background), 1 (none) and 2 (an
// index no asset has), and with no index (slot 0).
std::vector<double> g_backgroundSizes;

RValue* reader_step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  g_backgroundSizes.clear();
  for (int32_t slot : {0, 1, 2, int32_t(ARRAY_INDEX_NONE)}) {
    g_backgroundSizes.push_back(builtinVariable(self, "background_width", slot));
    g_backgroundSizes.push_back(builtinVariable(self, "background_height", slot));
  }
  Builtin_Do(g_gameEnd, self);
  return result;
}

// ---- the table of compiled entries ----

FunctionRef g_ids[7];
CompiledEntry g_table[] = {
    {"ars_Object_obj_painter_Draw_0", painter_draw, &g_ids[0]},
    {"ars_Object_obj_painter_Draw_64", painter_gui, &g_ids[1]},
    {"ars_Object_obj_reader_Step_0", reader_step, &g_ids[2]},
    {"ars_Object_obj_boxed_Create_0", boxed_create, &g_ids[3]},
    {"ars_Object_obj_boxed_Draw_0", boxed_draw, &g_ids[4]},
    {"ars_Object_obj_boxed_Draw_64", boxed_gui, &g_ids[5]},
    {"ars_Object_obj_boxed_Draw_75", boxed_gui_end, &g_ids[6]},
};
FunctionRef* g_functions[] = {&g_gameEnd,       &g_setColour,  &g_rectangle, &g_surfacePixel, &g_surfaceSave,
                              &g_surfaceResize, &g_screenSave, &g_drawPixel, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 7, g_variables, g_functions, g_table};

// A window-sized application surface, the room drawn into it and read back in Draw GUI.
std::vector<uint8_t> painterGame() {
  Gen8Fields h;
  h.windowWidth = kBigW, h.windowHeight = kBigH;
  RoomDesc room;
  room.width = kBigW, room.height = kBigH;
  room.colour = 0x102030;
  return WholeRun_OneObjectGame("obj_painter", {{8, 0, 0}, {8, 64, 1}}, 0, 0, g_tables, h, room);
}

// A game of the first major version: a room whose backdrop slots name a 32 x 8 background, no
// background and a background index past the table.
std::vector<uint8_t> backgroundGame() {
  WadBuilder b;
  Gen8Fields h;
  h.majorVersion = 1;
  h = WholeRun_WriteHeader(b, h);
  PageEntryDesc entry;
  entry.label = b.newLabel();
  entry.srcW = entry.tgtW = entry.frameW = 32;
  entry.srcH = entry.tgtH = entry.frameH = 8;
  writeTpag(b, {entry});
  writeTxtr(b, {TexturePageDesc{false, 0, rawPage(32, 8, std::vector<uint32_t>(32 * 8, 0xFF3060A0u))}});
  BackgroundDesc reeds;
  reeds.name = "bg_reeds";
  reeds.page = entry.label;
  writeBgnd(b, {reeds});
  RoomDesc room;
  RoomBackdropDesc slot;
  slot.background = 0;
  room.backdrops = {slot};
  slot.background = -1;
  room.backdrops.push_back(slot);
  slot.background = 7;
  room.backdrops.push_back(slot);
  WholeRun_WriteObjectRoom(b, h.version, "obj_reader", {{3, 0, 2}}, 0, 0, room);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

// view: the room is twice the surface's size and one view shows all of it in a port half the
// surface's size, which the port scale doubles.
std::vector<uint8_t> letterboxGame(const Letterbox& box, bool view = false) {
  WadBuilder b;
  Gen8Fields h;
  h.windowWidth = kWinW, h.windowHeight = kWinH;
  h.optionFlags = 0x10;  // keep the aspect ratio
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  writeGen8(b, h);
  OptnDesc options;
  options.windowColour = kBars;
  writeOptn(b, options);
  RoomDesc room;
  room.width = box.surfaceW, room.height = box.surfaceH;
  room.colour = kRoom;
  if (view) {
    room.width *= 2, room.height *= 2;
    room.flags = 1;
    RoomViewDesc v;
    v.w = room.width, v.h = room.height;
    v.portW = box.surfaceW / 2, v.portH = box.surfaceH / 2;
    room.views = {v};
  }
  WholeRun_WriteObjectRoom(b, h.version, "obj_boxed", {{0, 0, 3}, {8, 0, 4}, {8, 64, 5}, {8, 75, 6}}, 0, 0,
                           room);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class PresentationRun : public WholeRunTest {
 protected:
  PresentationRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    g_frames.clear();
    g_frame = 0;
  }
};

// The renderer may still be drawing the room into the surface when the GUI events read it; every
// read must see this frame's rectangle, never the last frame's. The rasteriser's own threads make
// that happen (LP_NUM_THREADS unset or any count but 0), on a surface of the window's size.
TEST_F(PresentationRun, DrawGuiReadsThisFramesApplicationSurface) {
  g_lastFrame = 30;
  writeGame(painterGame());
  ASSERT_EQ(run(), 0) << log;
  ASSERT_EQ(g_frames.size(), 30u);
  for (size_t k = 0; k < g_frames.size(); ++k) {
    const Frame& f = g_frames[k];
    EXPECT_EQ(f.surfacePixel, f.drawn) << "surface_getpixel, frame " << k;
    EXPECT_EQ(f.savedW, kBigW);
    EXPECT_EQ(f.savedH, kBigH);
    EXPECT_EQ(f.savedPixel, f.drawn) << "surface_save, frame " << k;
  }
}

TEST_F(PresentationRun, BackgroundSizesAreTheAssetsOfTheSlots) {
  writeGame(backgroundGame());
  ASSERT_EQ(run(), 0) << log;
  EXPECT_EQ(g_backgroundSizes, (std::vector<double>{32, 8, 0, 0, 0, 0, 32, 8}));
}

class BoxedRun : public PresentationRun {
 protected:
  void SetUp() override {
    PresentationRun::SetUp();
    g_seen = Seen{};
    g_readInDraw = false;
  }
  void TearDown() override {
    PresentationRun::TearDown();
    // The window and the options keep the game's colour; the render cases after this one clear
    // with white.
    Window_SetColourValue(0xFFFFFF);
    GameOptions().windowColour = 0xFFFFFF;
  }
};

class LetterboxRun : public BoxedRun, public ::testing::WithParamInterface<Letterbox> {
 protected:
  void SetUp() override {
    BoxedRun::SetUp();
    g_box = &GetParam();
  }
};

uint32_t at(const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
  return frame[size_t(y) * kWinW + x] & 0xFFFFFF;
}

// GUI (0, 0) is the letterbox's top-left corner and a GUI unit is a surface pixel as shown;
// screen_save saves just the letterbox; draw_getpixel finds room positions where they are shown.
TEST_P(LetterboxRun, GuiScreenSaveAndGetPixelFollowTheLetterbox) {
  const Letterbox& box = GetParam();
  writeGame(letterboxGame(box));
  ASSERT_EQ(run(), 0) << log;
  ASSERT_EQ(g_seen.frame.size(), size_t(kWinW) * kWinH);
  const std::vector<uint32_t>& f = g_seen.frame;
  const int32_t unit = (box.right - box.left) / box.surfaceW;
  // The GUI square from the corner, and where it ends.
  EXPECT_EQ(at(f, box.left, box.top), kGui);
  EXPECT_EQ(at(f, box.left + 10 * unit, box.top + 10 * unit), kGui);
  EXPECT_EQ(at(f, box.left + 11 * unit, box.top + 5 * unit), kRoom);
  EXPECT_EQ(at(f, box.left + 5 * unit, box.top + 11 * unit), kRoom);
  if (box.top > 0) {
    EXPECT_EQ(at(f, box.left, box.top - 1), kBars);
  }
  if (box.left > 0) {
    EXPECT_EQ(at(f, box.left - 1, box.top), kBars);
  }
  EXPECT_TRUE(Golden_Match(f, kWinW, kWinH, "room", std::string("letterbox_") + box.name, 0));

  ASSERT_EQ(g_seen.savedW, box.right - box.left);
  ASSERT_EQ(g_seen.savedH, box.bottom - box.top);
  for (int32_t y = 0; y < g_seen.savedH; ++y)
    for (int32_t x = 0; x < g_seen.savedW; ++x)
      ASSERT_EQ(g_seen.saved[size_t(y) * g_seen.savedW + x],
                f[size_t(box.top + y) * kWinW + box.left + x] | 0xFF000000u)
          << "screen_save at (" << x << ", " << y << ")";

  EXPECT_EQ(g_seen.marker, kMarker);
  EXPECT_EQ(g_seen.gui, kGui);
  EXPECT_EQ(g_seen.room, kRoom);
}

INSTANTIATE_TEST_SUITE_P(EverySide, LetterboxRun,
                         ::testing::Values(Letterbox{"above_below", 160, 64, 0, 32, 160, 96},
                                           Letterbox{"beside", 64, 128, 48, 0, 112, 128},
                                           Letterbox{"above_below_doubled", 80, 32, 0, 32, 160, 96},
                                           Letterbox{"beside_doubled", 40, 64, 40, 0, 120, 128}),
                         [](const ::testing::TestParamInfo<Letterbox>& p) {
                           return std::string(p.param.name);
                         });

// The room, twice the surface's size, drawn through one view into a port half the surface's size
// (port scale 2) and letterboxed 32 rows down: its marker at (24, 24)-(27, 27) shows at window
// (12, 44)-(13, 45), and draw_getpixel in the view's Draw event finds it there.
TEST_F(BoxedRun, GetPixelInAViewGoesThroughThePortAndTheLetterbox) {
  static const Letterbox box{"view", 160, 64, 0, 32, 160, 96};
  g_box = &box;
  g_readInDraw = true;
  writeGame(letterboxGame(box, true));
  ASSERT_EQ(run(), 0) << log;
  ASSERT_EQ(g_seen.frame.size(), size_t(kWinW) * kWinH);
  EXPECT_EQ(at(g_seen.frame, 12, 44), kMarker);
  EXPECT_EQ(at(g_seen.frame, 13, 45), kMarker);
  EXPECT_EQ(at(g_seen.frame, 14, 44), kRoom);
  EXPECT_EQ(g_seen.marker, kMarker);
  EXPECT_EQ(g_seen.room, kRoom);
}

}  // namespace
