// The tile probe, the collision resolver and the nine-slice box inside a running game: the round
// room's hidden "Collisions" layer (8-pixel cells) with cells set per case, solids made of scaled
// par_solid instances, and a mover made of an obj_water instance (both the 1x1 pixel scaled).
#include <cmath>

#include "core/console.h"
#include "core/runtime_error.h"
#include "game_run.h"
#include "script/function_table.h"
#include "world/bbox.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using game::Ctx;
using game::Val;

// The title room is up once the fade from the start-up room has ended.
bool atTitle() {
  // Also false while the fade is still running, so callers ask again each frame until it holds.
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

// The first three are object numbers, for the solids, the mover and the tile probe; kRound is the
// number of a room.
constexpr double kSolid = 1, kWater = 10, kChecker = 19, kRound = 2;

// Creates an instance and sizes it through its scale. As the sprite is one pixel, w and h are
// pixels: 8 x 8 at (40, 40) covers 40 to 47 both ways.
CInstance* box(double object, double x, double y, float w, float h) {
  const double id = GameRun::real("instance_create_depth", {x, y, 0, object});
  // The script function returns an id, which is turned back into the instance so that its fields
  // can be set directly.
  auto* inst = dynamic_cast<CInstance*>(Instance_FirstOfTarget(int32_t(id)));
  inst->imageXScale = w, inst->imageYScale = h;
  // The scale was written straight into the fields, so the box is computed again here; otherwise a
  // collision test could use the old size.
  Compute_BoundingBox(inst, true);
  return inst;
}

// Runs the destroy function as the instance itself, which is how a script would call it without
// arguments.
void destroy(CInstance* inst) {
  const Ctx c{inst, inst};
  game::call(c, FN_instance_destroy);
}

// Looks the tile map up by its layer name through the engine's function table. A negative result
// means that the current room has no such layer.
double collisionsMap() {
  RValue name = RValue_Undefined();
  RValue_InitCString(&name, "Collisions");
  int32_t id = -1;
  FunctionId_Resolve("layer_tilemap_get_id", &id);
  RValue* args[] = {&name};
  RValue out = RValue_Undefined();
  FunctionTable_Call(GlobalObject, GlobalObject, &out, 1, id, args);
  const double d = RValue_ToReal(&out);
  RValue_Release(&out);
  RValue_Release(&name);
  return d;
}

// Columns and rows count cells of 8 pixels, so {5, 6} begins at pixel (40, 48).
struct Cell {
  int col, row, tile;
};

void setCells(double map, std::initializer_list<Cell> cells) {
  // The whole map is emptied first, so a case sees its own cells and none of the room's or of the
  // case before.
  GameRun::real("tilemap_clear", {map, 0});
  for (const Cell& k : cells) GameRun::real("tilemap_set", {map, double(k.tile), double(k.col), double(k.row)});
}

// Runs the script as the mover, since tile_meeting works with the box of the instance that calls
// it.
double tileMeeting(CInstance* self, std::initializer_list<Val> args) {
  const Ctx c{self, self};
  return game::callScript(c, ars_Script_tile_meeting, args).real();
}

class CollisionRun : public GameRun {
 protected:
  // Runs body once in the round room, after the title has come up.
  template <typename Body>
  void inRound(Body body) {
    // Two stages over several frames: 0 waits for the title, 1 waits for the round room. The
    // function given to run is called again until it returns true.
    int step = 0;
    run([&](int) {
      if (step == 0) {
        if (!atTitle()) return false;
        real("room_goto", {kRound});
        step = 1;
        // The room does not change in the middle of a frame, so the body has to wait for a later
        // call.
        return false;
      }
      if (CurrentRoomIndex != kRound) return false;
      body();
      return true;
    });
    // Still 0 if the run ended before the title came up; without this a body that was not run
    // could pass unnoticed.
    EXPECT_EQ(step, 1);
  }
};

// Collects console output for as long as the object lives and puts the old console back when it
// goes, also when a script error leaves the scope.
struct Captured {
  TErrStreamConsole capture;
  tagIConsole* keep = ReleaseConsole;
  Captured() { ReleaseConsole = &capture; }
  ~Captured() { ReleaseConsole = keep; }
  int count(const std::string& line) const {
    const std::string text = capture.Text();
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  }
};

// Compared letter by letter with what the script prints, so the spelling has to stay.
constexpr const char* kNoLayer = "Checking for collisions on non-existant layer / tilemap";

// Boxes count whole pixels: moved to x 44 the box is 44 to 51 and touches columns 5 and 6. Tile 2
// has its platform on the cell's top row and tile 3 on a middle row, y 52 for row 6, so a box at y
// 41 (down to 48) misses it and one at y 45 (down to 52) meets it.
TEST_F(CollisionRun, TileMeetingReadsTheCellsUnderTheMovedBox) {
  struct Case {
    const char* what;
    std::initializer_list<Cell> cells;
    // The first pair is where the mover stands, the second is the place asked about; the script
    // must not need the mover to be there.
    double moverX, moverY, atX, atY;
    int index;  // 0: the index is not passed
    double want;
  };
  // The mover is 8 x 8; at (40, 40) it covers cell (5, 5) exactly.
  const Case cases[] = {
      {"solid under the box", {{5, 5, 1}}, 40, 40, 40, 40, 1, 1},
      {"solid under the moved part only", {{6, 5, 1}}, 40, 40, 44, 40, 1, 1},
      {"solid just beside", {{6, 5, 1}}, 40, 40, 40, 40, 1, 0},
      {"a platform is no solid", {{5, 5, 2}}, 40, 40, 40, 40, 1, 0},
      {"a solid is no platform", {{5, 5, 1}}, 40, 40, 40, 40, 2, 0},
      {"platform top row met", {{5, 6, 2}}, 40, 40, 40, 41, 2, 1},
      {"platform cell covered, shape missed", {{5, 6, 3}}, 40, 40, 40, 41, 3, 0},
      {"platform middle row met", {{5, 6, 3}}, 40, 40, 40, 45, 3, 1},
      {"right edge past the map: empty range", {{19, 5, 1}}, 150, 40, 156, 40, 1, 0},
      {"left edge before the map: range from -1", {{0, 5, 1}}, 10, 40, -4, 40, 1, 1},
      {"present y above the map", {{5, 5, 1}}, 40, -20, 40, 40, 1, 0},
      {"index not passed", {{5, 5, 1}}, 40, 40, 40, 40, 0, 0},
  };
  // Results are collected during the run and compared after it, where a failure can name its case.
  std::vector<double> got;
  double probeX = 0, probeY = 0, probeFrame = -1;
  inRound([&] {
    const double map = collisionsMap();
    // A failed ASSERT leaves only this function, so the size check after the run is what stops the
    // comparison of missing results.
    ASSERT_GE(map, 0) << "the round room has its Collisions tile layer";
    CInstance* mover = box(kWater, 40, 40, 8, 8);
    for (const Case& k : cases) {
      setCells(map, k.cells);
      mover->SetPosition(float(k.moverX), float(k.moverY));
      Compute_BoundingBox(mover, true);
      // Leaves the fourth argument out altogether rather than passing 0, to show how the script
      // treats a missing index.
      got.push_back(k.index ? tileMeeting(mover, {"Collisions", k.atX, k.atY, Val::Int64(k.index)})
                            : tileMeeting(mover, {"Collisions", k.atX, k.atY}));
    }
    // After a scan the one probe is parked, keeping the frame of the last cell it stood on.
    setCells(map, {{5, 5, 3}});
    mover->SetPosition(40, 40);
    Compute_BoundingBox(mover, true);
    tileMeeting(mover, {"Collisions", 40, 40, Val::Int64(2)});
    probeX = instanceVar(int(kChecker), VR_x), probeY = instanceVar(int(kChecker), VR_y);
    probeFrame = instanceVar(int(kChecker), VR_image_index);
    // All the calls above share a single probe; a script that made a new one per call would leave
    // many behind.
    EXPECT_EQ(instances(int(kChecker)), 1);
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].what;
  // Parked outside the room, where it cannot meet anything between two scans.
  EXPECT_EQ(probeX, -32);
  EXPECT_EQ(probeY, -32);
  // The frame is the tile number of the cell, since the probe takes on the shape of the tile that
  // it stands for.
  EXPECT_EQ(probeFrame, 3);
}

TEST_F(CollisionRun, TileMeetingPlacesTheProbeWithTheLayerOffset) {
  double above = -1, on = -1;
  inRound([&] {
    const double map = collisionsMap();
    CInstance* mover = box(kWater, 40, 40, 8, 8);
    // A middle-row platform in cell (5, 6) of a layer moved 4 down: its row lies at y 56.
    setCells(map, {{5, 6, 3}});
    const Ctx c{mover, mover};
    // This function has no ready-made reference, so one is built with an unknown id and filled in
    // by name.
    FunctionRef layerY{"layer_y", -1};
    FunctionId_Resolve("layer_y", &layerY.id);
    game::call(c, layerY, {"Collisions", 4});
    // The platform row is at 6 * 8 + 4, which is 52, and the layer adds 4 for 56. This box covers
    // 46 to 53: it would meet 52, but not 56.
    above = tileMeeting(mover, {"Collisions", 40, 46, Val::Int64(3)});  // box down to 53
    on = tileMeeting(mover, {"Collisions", 40, 49, Val::Int64(3)});     // box down to 56
    // Put back so that the moved layer does not affect what runs after this in the same game.
    game::call(c, layerY, {"Collisions", 0});
  });
  EXPECT_EQ(above, 0) << "a probe placed without the layer's offset would meet it";
  EXPECT_EQ(on, 1);
}

TEST_F(CollisionRun, TileMeetingOnAMissingLayerLogsAndStillMakesTheProbe) {
  double result = -1, probeX = -1, probeY = -1;
  int lines = 0, probes = -1;
  // Runs in the title room on purpose, because that room has no collision layer.
  run([&](int) {
    if (!atTitle()) return false;
    CInstance* mover = box(kWater, 40, 40, 8, 8);
    Captured log;
    result = tileMeeting(mover, {"NoSuchLayer", 40, 40, Val::Int64(1)});
    tileMeeting(mover, {"Collisions", 40, 40, Val::Int64(1)});  // the title room has none either
    lines = log.count(kNoLayer);
    probes = instances(int(kChecker));
    probeX = instanceVar(int(kChecker), VR_x), probeY = instanceVar(int(kChecker), VR_y);
    return true;
  });
  EXPECT_EQ(result, 0);
  // One line for each of the two calls: the message is not held back after the first.
  EXPECT_EQ(lines, 2);
  // The second call finds the probe that the first one made, so there is still one. It stays at
  // its starting point because no cell was scanned.
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(probeX, 0) << "created at (0, 0) and never moved";
  EXPECT_EQ(probeY, 0);
}

struct Solid {
  double x, y;
  float w, h;
};

// A blocked axis is shortened by whole steps: with a wall at x 49 and a right edge at 47, 2.5 goes
// to 1.5 and then to 0.5, not to 1. An embedded mover stops at 0 and is not pushed out. Platforms
// stop a fall that begins above them and let rising, walking and a fall from inside pass.
TEST_F(CollisionRun, MoveWithCollisionsShrinksEachAxisInItsOrder) {
  struct Case {
    const char* what;
    std::initializer_list<Solid> solids;
    std::initializer_list<Cell> cells;
    double moverX, moverY, dx, dy;
    // The movement that is left over, not a position: with a tile at y 56 and the lower edge at
    // 47, a fall of 12 is cut to 8.
    double wantX, wantY;
  };
  // The mover is 8 x 8 at (40, 40) unless a case says otherwise: box 40..47 both ways.
  const Case cases[] = {
      {"nothing in the way", {}, {}, 40, 40, 2.5, -1.5, 2.5, -1.5},
      {"a wall: whole steps keep the fraction", {{49, 0, 1, 120}}, {}, 40, 40, 2.5, 0, 0.5, 0},
      {"falling beside a wall onto a floor", {{49, 20, 1, 29}, {30, 50, 30, 1}}, {}, 40, 40, 3, 4, 1, 2},
      {"rising under a ceiling", {{20, 38, 40, 1}}, {}, 40, 40, -1.5, -2, -1.5, -1},
      {"down corner: dy gives", {{49, 49, 4, 4}}, {}, 40, 40, 2, 2, 2, 1},
      {"up corner: dx gives", {{49, 36, 4, 4}}, {}, 40, 40, 2, -2, 1, -2},
      {"embedded, falling", {{30, 30, 30, 30}}, {}, 40, 40, 3, 2, 0, 0},
      {"embedded, rising", {{30, 30, 30, 30}}, {}, 40, 40, 3, -2, 0, 0},
      {"solid tile to the right", {}, {{6, 5, 1}}, 40, 40, 3, 0, 0, 0},
      {"solid tile below", {}, {{5, 7, 1}}, 40, 40, 0, 12, 0, 8},
      {"falling onto a platform", {}, {{5, 6, 2}}, 40, 40, 0, 3, 0, 0},
      {"falling onto a middle platform", {}, {{5, 6, 3}}, 40, 40, 1, 9, 1, 4},
      {"rising through a platform", {}, {{5, 6, 2}}, 40, 50, 0, -3, 0, -3},
      {"falling while inside a platform", {}, {{5, 6, 2}}, 40, 42, 0, 3, 0, 3},
      {"walking into a platform", {}, {{6, 5, 2}}, 40, 40, 8, 0, 8, 0},
  };
  std::vector<std::pair<double, double>> got;
  // One flag for all cases; once false it stays false, so a wrong kind of result in any of them is
  // noticed.
  bool arrays = true;
  inRound([&] {
    const double map = collisionsMap();
    CInstance* mover = box(kWater, 40, 40, 8, 8);
    for (const Case& k : cases) {
      setCells(map, k.cells);
      std::vector<CInstance*> made;
      // Solids are kept in a list so that they can be removed at the end of the case; one left
      // over would block the next mover.
      for (const Solid& s : k.solids) made.push_back(box(kSolid, s.x, s.y, s.w, s.h));
      mover->SetPosition(float(k.moverX), float(k.moverY));
      Compute_BoundingBox(mover, true);
      const Ctx c{mover, mover};
      const Val out = game::callScript(c, ars_Script_move_with_collisions, {kSolid, k.dx, k.dy});
      // The length is asked for only if the value really is an array.
      arrays = arrays && (out.r.kind & KIND_MASK) == VALUE_ARRAY &&
               game::call(c, FN_array_length, {out}).real() == 2;
      got.emplace_back(game::call(c, FN_array_get, {out, 0}).real(), game::call(c, FN_array_get, {out, 1}).real());
      // The script only computes the allowed movement; applying it is left to its caller.
      EXPECT_EQ(mover->x, float(k.moverX)) << k.what << ": the mover stays put";
      for (CInstance* s : made) destroy(s);
    }
  });
  EXPECT_TRUE(arrays);
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    // A comparison with a small tolerance, since the fractions come from repeated subtraction.
    EXPECT_DOUBLE_EQ(got[i].first, cases[i].wantX) << cases[i].what;
    EXPECT_DOUBLE_EQ(got[i].second, cases[i].wantY) << cases[i].what;
  }
}

// Each question about tiles logs one line when the layer is missing, so the lines count the
// questions. Falling asks about three tile indices, while standing and rising ask about one.
TEST_F(CollisionRun, MoveWithCollisionsWithoutACollisionsLayerAsksEachTileIndexOnce) {
  struct Case {
    double dy;
    int lines;
  };
  // 0.000001 is so small that it counts as no fall, the same as 0.
  const Case cases[] = {{1, 3}, {0.000001, 1}, {0, 1}, {-1, 1}};
  std::vector<int> got;
  run([&](int) {
    if (!atTitle()) return false;
    CInstance* mover = box(kWater, 40, 40, 8, 8);
    const Ctx c{mover, mover};
    for (const Case& k : cases) {
      // A new capture for every case, so the counts do not add up.
      Captured log;
      game::callScript(c, ars_Script_move_with_collisions, {-4, 1, k.dy});
      got.push_back(log.count(kNoLayer));
    }
    return true;
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].lines) << "dy " << cases[i].dy;
}

// The nine-slice box: the sprite width the engine answers is set per case, and the pieces are
// recorded where the script would draw them.
struct Piece {
  double sprite, frame, left, top, w, h, x, y;
};
// Globals, because the two replacements below are plain function pointers and cannot carry any
// state of their own.
std::vector<Piece> g_pieces;
double g_width = 48;
BuiltinFunction g_realWidth = nullptr;

// Has to match the type of game::drawSpritePart. It only records, so no sprite is needed and
// nothing reaches the screen.
void recordPart(VXObjectBase*, int32_t sprite, int32_t frame, float left, float top, float w, float h, float x,
                float y) {
  g_pieces.push_back({double(sprite), double(frame), left, top, w, h, x, y});
}
// Answers the same width for every sprite. The old result is released before it is overwritten, in
// case it holds a reference.
void fakeWidth(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
  RValue_Release(&result);
  result = RValue_Real(g_width);
}

class NineSlice : public CollisionRun {
 protected:
  // The pieces are global and would otherwise still hold those of the previous test.
  void SetUp() override {
    GameRun::SetUp();
    g_pieces.clear();
  }
  // Draws one box from inside a running game and gives back its pieces.
  std::vector<Piece> draw(double width, double x, double y, double w, double h, double frame = 0) {
    std::vector<Piece> out;
    run([&](int) {
      if (!atTitle()) return false;
      int32_t widthId = -1;
      FunctionId_Resolve("sprite_get_width", &widthId);
      // Only the function itself is wanted, so the other outputs are passed as null. It is kept to
      // be put back after the drawing.
      FunctionTable_Get(widthId, nullptr, &g_realWidth, nullptr);
      auto* realPart = game::drawSpritePart;
      game::drawSpritePart = recordPart;
      FunctionTable_Replace("sprite_get_width", fakeWidth);
      g_width = width;
      // Its size does not matter: the script takes the box from its arguments and the frame from
      // this instance.
      CInstance* self = box(kWater, 0, 0, 1, 1);
      self->imageIndex = float(frame);
      const Ctx c{self, self};
      game::callScript(c, ars_Script_draw_9slice, {12, x, y, w, h});
      // Both replacements are taken out within the same frame, before the game itself draws or
      // asks for a width again.
      game::drawSpritePart = realPart;
      FunctionTable_Replace("sprite_get_width", g_realWidth);
      out = g_pieces;
      return true;
    });
    return out;
  }
};

// The slice is 48 / 3, so 16 pixels. Inside the corners 48 x 32 remain, room for three columns and
// two rows: 6 centre pieces, 3 above, 3 below, 2 on each side and 4 corners, 20 in all. They are
// compared in drawing order, which decides what lies on top.
TEST_F(NineSlice, PiecesOfAnEightyBySixtyFourBox) {
  const std::vector<Piece> got = draw(48, 100, 50, 80, 64);
  // centre rows, top, bottom, left, right, then the corners
  const double want[][4] = {
      {16, 16, 116, 66}, {16, 16, 132, 66}, {16, 16, 148, 66}, {16, 16, 116, 82}, {16, 16, 132, 82},
      {16, 16, 148, 82}, {16, 0, 116, 50},  {16, 0, 132, 50},  {16, 0, 148, 50},  {16, 32, 116, 98},
      {16, 32, 132, 98}, {16, 32, 148, 98}, {0, 16, 100, 66},  {0, 16, 100, 82},  {32, 16, 164, 66},
      {32, 16, 164, 82}, {0, 0, 100, 50},   {32, 0, 164, 50},  {0, 32, 100, 98},  {32, 32, 164, 98},
  };
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].sprite, 12);
    // Pieces are repeated, not stretched, so each keeps the size of a slice.
    EXPECT_EQ(got[i].w, 16);
    EXPECT_EQ(got[i].h, 16);
    EXPECT_EQ(got[i].left, want[i][0]);
    EXPECT_EQ(got[i].top, want[i][1]);
    EXPECT_EQ(got[i].x, want[i][2]);
    EXPECT_EQ(got[i].y, want[i][3]);
  }
}

// At 70 wide 38 pixels remain between the corners. Columns start at 0, 16 and 32, so the third
// begins at x 48 and runs to 64, under the right corner that starts at 54. A 16-pixel sprite gives
// slices of 5.33; rounding must not turn the 21.33 left of 32 into a fifth column.
TEST_F(NineSlice, PieceCountsOfOddSizes) {
  struct Case {
    const char* what;
    double spriteWidth, w, h;
    // Written as a sum: centre, top and bottom, both sides, then the four corners.
    size_t pieces;
    double lastCentreX;  // -1: no centre piece
  };
  const Case cases[] = {
      {"70 wide: a third column overreaching", 48, 70, 64, 3 * 2 + 3 * 2 + 2 * 2 + 4, 48},
      {"a 16 sprite, 32 wide: four columns, not five", 16, 32, 16, 4 * 1 + 4 * 2 + 1 * 2 + 4, 5.3333333 * 4},
      {"exactly two slices wide", 48, 32, 64, 0 + 0 + 2 * 2 + 4, -1},
      {"smaller than the corners", 48, 20, 20, 4, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<Piece> got = draw(k.spriteWidth, 0, 0, k.w, k.h);
    EXPECT_EQ(got.size(), k.pieces);
    double lastCentre = -1;
    const double s = k.spriteWidth / 3;
    // A centre piece is known by its source, one slice in from the left and from the top; the
    // largest x among them is the last column.
    for (const Piece& p : got)
      if (std::abs(p.left - s) < 1e-4 && std::abs(p.top - s) < 1e-4) lastCentre = std::max(lastCentre, p.x);
    EXPECT_NEAR(lastCentre, k.lastCentreX, 1e-4);
    // Each draw runs a whole game, so the fixture is taken down and built again by hand. This also
    // empties the recorded pieces, and it ends set up, as the test framework's own TearDown
    // expects.
    TearDown();
    SetUp();
  }
}

// The right and lower corners are placed from the far edge: 10 + 20 - 16 is 14, so they overlap
// those at 10. Frame 2.7 is cut to 2 and not rounded to 3.
TEST_F(NineSlice, SmallBoxCornersOverlapAndTheFrameIsTruncated) {
  const std::vector<Piece> got = draw(48, 10, 10, 20, 20, 2.7);
  ASSERT_EQ(got.size(), 4u);
  const double corners[][2] = {{10, 10}, {14, 10}, {10, 14}, {14, 14}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].x, corners[i][0]);
    EXPECT_EQ(got[i].y, corners[i][1]);
    EXPECT_EQ(got[i].frame, 2);
  }
}

TEST_F(CollisionRun, NineSliceOfAMissingSpriteIsTheDrawError) {
  std::string error;
  bool ended = false;
  run([&](int) {
    if (!atTitle()) return false;
    CInstance* self = box(kWater, 0, 0, 1, 1);
    const Ctx c{self, self};
    // Caught inside the frame, so the run goes on and the second half can follow.
    try {
      game::callScript(c, ars_Script_draw_9slice, {9999, 0, 0, 64, 64});
    } catch (const VXARSException& e) {
      error = e.message;
    }
    // With errors suppressed the slice is negative and no counter would reach its limit.
    const bool keep = ErrorsSuppressed, pending = ErrorPending;
    ErrorsSuppressed = true;
    game::callScript(c, ars_Script_draw_9slice, {9999, 0, 0, 64, 64});
    // Reached only if the script returns, which is the point: loops over a negative slice have to
    // end.
    ended = true;
    ErrorsSuppressed = keep, ErrorPending = pending;
    return true;
  });
  EXPECT_NE(error.find("Unable to render sprite 9999"), std::string::npos) << error;
  EXPECT_TRUE(ended);
}

}  // namespace
