// Whole runs with every area installed on a data file whose room has a physics world: a box
// falls under the room's gravity onto a static floor, the world's step moves it instead of its
// speed, and the collision events come from the world's contacts, once each way per frame.
#include <cmath>

#include "draw/draw_fixture.h"
#include "physics/physics.h"
#include "support/whole_run.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using namespace wadbuild;

struct Seen {
  int frame = 0;
  std::vector<float> boxY;
  std::vector<float> boxAngle;
  int boxHits = 0, floorHits = 0;
  int firstHitFrame = -1;
  bool floorMoved = false;
  int hitsInFrame[400] = {};
  int points = -1, subSteps = -1, rate = -1, manifolds = 0, twoPointManifolds = 0;
} g;

FunctionRef g_gameEnd{"game_end", 0};

CInstance* inst(VXObjectBase* o) {
  return static_cast<CInstance*>(o);
}

#define HANDLER(fname, body)                                                                  \
  RValue* fname(VXObjectBase* self, VXObjectBase* other, RValue* result, int32_t, RValue**) { \
    (void)self;                                                                               \
    (void)other;                                                                              \
    body;                                                                                     \
    return result;                                                                            \
  }

HANDLER(box_step, {
  g.boxY.push_back(inst(self)->y);
  g.boxAngle.push_back(inst(self)->imageAngle);
})
HANDLER(box_hits_floor, {
  ++g.boxHits;
  ++g.hitsInFrame[g.frame];
  if (g.firstHitFrame < 0) {
    g.firstHitFrame = g.frame;
    PhysicsWorld* w = Physics_CurrentWorld();
    g.points = w ? w->GetCollisionPointCount(inst(self)) : -1;
    g.subSteps = w ? w->lastSubSteps : -1;
    if (w && w->currentContact) {
      g.manifolds = w->currentContact->manifoldCount;
      for (int i = 0; i < g.manifolds; ++i) g.twoPointManifolds += w->currentContact->manifolds[i].pointCount == 2;
    }
    g.rate = Physics_FrameRate();
  }
})
HANDLER(floor_hits_box, ++g.floorHits)
HANDLER(floor_end_step, {
  if (inst(self)->x != 80 || inst(self)->y != 120) g.floorMoved = true;
  if (++g.frame == 150) Builtin_Do(g_gameEnd, self);
})

FunctionRef g_ids[4];
CompiledEntry g_table[] = {
    {"ars_Object_obj_box_Step_0", box_step, &g_ids[0]},
    {"ars_Object_obj_box_Collision_obj_floor", box_hits_floor, &g_ids[1]},
    {"ars_Object_obj_floor_Collision_obj_box", floor_hits_box, &g_ids[2]},
    {"ars_Object_obj_floor_Step_2", floor_end_step, &g_ids[3]},
};
FunctionRef* g_functions[] = {&g_gameEnd, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 4, g_variables, g_functions, g_table};

std::vector<std::pair<float, float>> box(float hw, float hh) {
  // Clockwise on screen, about the instance's origin.
  return {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
}

// A 16 x 16 box at (40, 20) over a floor 160 x 16 centred at (80, 120); 0.1 m per unit,
// gravity 10 m/s² down, at the game's 60 frames per second.
std::vector<uint8_t> gameFile() {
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
  writeSprt(b, {s});
  std::vector<ObjectDesc> objects(2);
  objects[0].name = "obj_box";
  objects[0].sprite = 0;
  objects[0].physics = true;
  objects[0].density = 0.5f;
  objects[0].restitution = 0;
  objects[0].points = box(8, 8);
  objects[0].events = {{3, 0, 0}, {4, 1, 1}};
  objects[1].name = "obj_floor";
  objects[1].sprite = 0;
  objects[1].physics = true;
  objects[1].density = 0;
  objects[1].restitution = 0;
  objects[1].points = box(80, 8);
  objects[1].events = {{4, 0, 2}, {3, 2, 3}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_tank";
  rooms[0].speed = 60;
  rooms[0].physicsWorld = true;
  rooms[0].gravityX = 0;
  rooms[0].gravityY = 10;
  rooms[0].pixelsToMetres = 0.1f;
  rooms[0].instances = {{40, 20, 0, 100001}, {80, 120, 1, 100002}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001, 100002}}};
  writeRoom(b, rooms);
  WholeRun_WriteCode(b, h.version, g_tables);
  return b.build();
}

class PhysicsRun : public WholeRunTest {
 protected:
  PhysicsRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    g = Seen{};
  }
};

TEST_F(PhysicsRun, ABoxFallsOntoTheFloorAndTheWorldRaisesTheCollisions) {
  writeGame(gameFile());
  ASSERT_EQ(run(), 0) << log;
  ASSERT_GE(g.boxY.size(), 100u) << log;
  // Free fall first: after 30 frames (0.5 s) about g t² / 2 = 1.25 m = 12.5 units below 20.
  EXPECT_NEAR(g.boxY[30], 20 + 12.5f, 1.5f);
  EXPECT_GT(g.boxY[20], g.boxY[10]);
  // At rest on the floor's top (112) less its half height: 104, upright.
  EXPECT_NEAR(g.boxY.back(), 104, 1.0f);
  EXPECT_NEAR(g.boxAngle.back(), 0, 0.5f);
  EXPECT_FALSE(g.floorMoved);
  // Events both ways, once a frame each, once they touch (8.4 m of fall: about frame 78).
  ASSERT_GE(g.firstHitFrame, 70);
  ASSERT_LE(g.firstHitFrame, 85);
  EXPECT_EQ(g.boxHits, g.floorHits);
  for (int f = g.firstHitFrame; f < 140; ++f) EXPECT_LE(g.hitsInFrame[f], 1) << f;
  // A face on a face touches at two points; the step's continuous pass may record the pair again.
  EXPECT_EQ(g.rate, 60);
  EXPECT_EQ(g.subSteps, 1);
  ASSERT_GE(g.manifolds, 1);
  EXPECT_EQ(g.twoPointManifolds, g.manifolds);
  EXPECT_EQ(g.points, 2 * g.manifolds);
}

}  // namespace
