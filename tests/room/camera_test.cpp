// Cameras: matrices and the visible area they give, following, the pool's slots, the cache of
// built states, the save section and the camera built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/gc_container.h"
#include "core/object.h"
#include "core/value_compare.h"
#include "draw/draw_state.h"
#include "data/buffer.h"
#include "gfx/view.h"
#include "room/camera.h"
#include "room/camera_builtins.h"
#include "script/builtins_call_fixture.h"
#include "script/builtins_matrix.h"
#include "world/game_header.h"
#include "script/runtime_flags.h"
#include "core/array.h"
#include "draw/background.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CameraCache_Reset();
    DefaultCameraId = -1;
  }
  void TearDown() override {
    CameraPool.FreeAll();
    SetCurrentRoom(nullptr);
  }
};

TEST_F(CameraTest, OrthographicViewGivesItsRectangle) {
  CViewCamera* c = CameraPool.Create();
  c->viewW = 320, c->viewH = 240;
  c->BuildMatrices(160, 120);
  EXPECT_TRUE(c->cullable);
  EXPECT_FALSE(c->dirty);
  // The inverse view's translation row is the eye.
  EXPECT_FLOAT_EQ(c->invView[12], 160);
  EXPECT_FLOAT_EQ(c->invView[13], 120);
  EXPECT_FLOAT_EQ(c->invView[14], -16000);
  c->Apply();
  const GfxViewArea& a = Gfx_ViewArea();
  EXPECT_NEAR(a.x, 0, 1e-3);
  EXPECT_NEAR(a.y, 0, 1e-3);
  EXPECT_NEAR(a.w, 320, 1e-2);
  EXPECT_NEAR(a.h, 240, 1e-2);
  EXPECT_NEAR(a.angle, 0, 1e-3);
}

TEST_F(CameraTest, DerivedAngleIsTheCameraAngleTurnedBack) {
  struct Case {
    float angle, derived;
  };
  for (Case k : {Case{0, 0}, Case{90, 270}, Case{270, 90}, Case{45, 315}}) {
    CViewCamera* c = CameraPool.Create();
    c->viewW = 320, c->viewH = 240, c->angle = k.angle;
    c->BuildMatrices(160, 120);
    c->Apply();
    float got = Gfx_ViewArea().angle;
    if (got > 359.99f) got -= 360;
    EXPECT_NEAR(got, k.derived, 0.05) << k.angle;
  }
}

// What a camera derives (view x projection and the inverses) follows whichever matrix changed,
// also when the other is set again unchanged around it, as a camera rebuilt every frame is.
TEST_F(CameraTest, DerivedMatricesFollowTheMatrixThatChanged) {
  float v1[16], v2[16], p1[16], p2[16];
  const float eye1[3] = {160, 120, -16000}, at1[3] = {160, 120, 0}, eye2[3] = {40, 90, -16000},
              at2[3] = {40, 90, 0}, up[3] = {0, 1, 0};
  Matrix_LookAt(v1, eye1, at1, up);
  Matrix_LookAt(v2, eye2, at2, up);
  Matrix_Ortho(p1, 320, 240, 0, 32000);
  Matrix_Ortho(p2, 640, 200, 0, 32000);
  struct Case {
    const char* name;
    const float *view, *proj;  // the second setting of each, after v1 and p1
    bool perspectiveAfter;
  };
  float persp[16];
  Matrix_Perspective(persp, 1, -0.75f, 1, 32000);
  for (const Case& k : {Case{"both again", v1, p1, false}, Case{"new view", v2, p1, false},
                        Case{"new projection", v1, p2, false}, Case{"both new", v2, p2, false},
                        Case{"perspective", v1, persp, true}}) {
    CViewCamera* c = CameraPool.Create();
    c->SetViewMatrix(v1);
    c->SetProjMatrix(p1);
    c->SetViewMatrix(k.view);
    c->SetProjMatrix(k.proj);
    float want[16], inverse[16];
    Matrix_Multiply(want, k.view, k.proj);
    std::memcpy(inverse, want, sizeof inverse);
    Matrix_Invert(inverse);
    for (int i = 0; i < 16; ++i) {
      EXPECT_FLOAT_EQ(c->viewProj[i], want[i]) << k.name << " " << i;
      EXPECT_NEAR(c->invViewProj[i], inverse[i], 1e-3f * (1 + std::fabs(inverse[i]))) << k.name << " " << i;
    }
    EXPECT_FLOAT_EQ(c->invView[12], k.view == v1 ? 160 : 40) << k.name;
    EXPECT_EQ(c->IsPerspective(), k.perspectiveAfter) << k.name;
    EXPECT_EQ(c->cullable, !k.perspectiveAfter) << k.name;
    CameraPool.Remove(c->id);
  }
  // A camera initialised again holds the identity matrices it was not derived from: setting them
  // derives anew.
  CViewCamera* c = CameraPool.Create();
  c->SetViewMatrix(v2);
  c->SetProjMatrix(p2);
  c->Init();
  float id[16];
  Matrix_Identity(id);
  c->SetViewMatrix(id);
  c->SetProjMatrix(id);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(c->viewProj[i], id[i]) << i;
}

TEST_F(CameraTest, PerspectiveProjectionSwitchesTheModel) {
  CViewCamera* c = CameraPool.Create();
  c->viewW = 640, c->viewH = 480;
  c->BuildPerspectiveMatrices(320, 240);
  EXPECT_TRUE(c->IsPerspective());
  EXPECT_FALSE(c->cullable);
  EXPECT_FLOAT_EQ(c->invView[14], -640);
  CGameRoom room;
  room.width = 300, room.height = 200;
  SetCurrentRoom(&room);
  c->Apply();
  EXPECT_FLOAT_EQ(Gfx_ViewArea().w, 300);
  EXPECT_FLOAT_EQ(Gfx_ViewArea().h, 200);
}

TEST_F(CameraTest, FollowPositions) {
  CGameRoom room;
  room.width = 640, room.height = 480;
  SetCurrentRoom(&room);
  struct Case {
    const char* what;
    float tx, vx, vw, border, speed, want;
  };
  const Case cases[] = {
      {"past the right border", 400, 0, 320, 32, -1, 112},
      {"speed-limited", 400, 0, 320, 32, 4, 4},
      {"wide borders centre", 400, 0, 320, 200, -1, 240},
      {"inside the borders stays", 100, 0, 320, 32, -1, 0},
      {"left of the view", 10, 200, 320, 32, -1, 0},
      {"view wider than the room", 300, 0, 800, 32, -1, -160},
  };
  for (const Case& k : cases) {
    float vx = k.vx, vy = 0;
    Camera_FollowPosition(k.tx, 100, k.vw, 240, k.border, 32, k.speed, -1, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, k.want) << k.what;
  }
}

TEST_F(CameraTest, PoolGrowsToFitAnInsertedSlot) {
  struct Case {
    int32_t capacity, slot, grown;
  };
  for (Case k : {Case{16, 40, 56}, Case{16, 20, 32}, Case{16, 3, 16}}) {
    CameraPool.FreeAll();
    CameraPool.slots.assign(size_t(k.capacity), nullptr);
    auto* c = new CViewCamera;
    CameraPool.Insert(c, k.slot);
    EXPECT_EQ(CameraPool.Capacity(), k.grown);
    EXPECT_EQ(c->id, k.slot);
    EXPECT_EQ(CameraPool.Find(k.slot), c);
  }
  // A full pool doubles; a negative slot stores nothing.
  CameraPool.FreeAll();
  CameraPool.slots.assign(1, nullptr);
  EXPECT_EQ(CameraPool.Create()->id, 0);
  EXPECT_EQ(CameraPool.Create()->id, 1);
  EXPECT_EQ(CameraPool.Capacity(), 2);
  CViewCamera stray;
  CameraPool.Insert(&stray, -5);
  EXPECT_EQ(stray.id, -1);
}

TEST_F(CameraTest, CreateTakesTheLowestFreeSlotFromTheSearchStart) {
  for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(CameraPool.Create()->id, i);
  CameraPool.Remove(3);
  CameraPool.Remove(1);
  CameraPool.Remove(4);
  for (int32_t expected : {1, 3, 4, 6}) EXPECT_EQ(CameraPool.Create()->id, expected);
  // Slots below the search start are the rooms': a create passes them by until the start moves.
  CameraPool.Remove(0);
  CameraPool.Remove(2);
  CameraPool.searchStart = 1;
  EXPECT_EQ(CameraPool.Create()->id, 2);
  EXPECT_EQ(CameraPool.Create()->id, 7);
  CameraPool.searchStart = 0;
  EXPECT_EQ(CameraPool.Create()->id, 0);
}

// The pool's script host (self of the camera scripts) is the collector's once its room ends: a
// room change must not leave a pinned instance behind every time. The collector here has the
// pinned objects' container as its one root, as the runner sets it up.
GCObjectContainer* g_pins = nullptr;
int pinRoots(VXObjectBase** out, int max) {
  if (max < 1 || !g_pins) return 0;
  out[0] = g_pins;
  return 1;
}

TEST_F(CameraTest, EachRoomsScriptHostIsCollectedAfterTheRoom) {
  g_pins = new GCObjectContainer(0);
  GC_SetGlobalContainer(g_pins);
  GC_SetExtraRootsHook(pinRoots);
  ObjectTable_AddInternal();  // the host's object, as a loaded game has it
  CGameRoom room;
  SetCurrentRoom(&room);
  auto instances = [] {
    int n = 0;
    for (int32_t i = 0; i < ObjectRegistry.capacity; ++i)
      if (ObjectRegistry.objects[i] && ObjectRegistry.objects[i]->objectKind == OBJECT_KIND_INSTANCE) ++n;
    return n;
  };
  GC_CollectAll();
  const int before = instances();
  for (int k = 0; k < 3; ++k) {
    CameraPool.OnRoomStart();
    ASSERT_NE(CameraPool.scriptHost, nullptr);
    GC_CollectAll();  // the room's host stays while the room runs
    EXPECT_EQ(instances(), before + 1);
    CameraPool.OnRoomEnd();
  }
  GC_CollectAll();
  EXPECT_EQ(instances(), before);
  GC_SetExtraRootsHook(nullptr);
  GC_SetGlobalContainer(nullptr);
  g_pins = nullptr;
  GC_CollectAll();
  ObjectTable_FreeAll();
}

TEST_F(CameraTest, RemovingTheActiveCameraLeavesNone) {
  CViewCamera* c = CameraPool.Create();
  CameraPool.SetActive(c->id);
  EXPECT_EQ(CameraPool.GetActive(), c);
  CameraPool.Remove(c->id);
  EXPECT_EQ(CameraPool.GetActive(), nullptr);
  EXPECT_EQ(CameraPool.Find(0), nullptr);
}

TEST_F(CameraTest, CacheMatchesWithinEpsilonAndReplacesTheOldest) {
  CameraCache_Frame = 1;
  CViewCamera* c = CameraPool.Create();
  View_SetupPort(0, 0, 640, 480, 0, c);
  EXPECT_EQ(CameraCache_Stamp(0), 1);
  CameraCache_Frame = 2;
  EXPECT_NE(CameraCache_Find(0.000001f, 0, 640, 480, 0), nullptr);
  EXPECT_EQ(CameraCache_Stamp(0), 2) << "a hit takes the newer frame";
  EXPECT_EQ(CameraCache_Find(0.001f, 0, 640, 480, 0), nullptr);
  // Fifteen more rectangles fill the cache; a seventeenth replaces the one used longest ago.
  for (int i = 1; i < 16; ++i) {
    CameraCache_Frame = 10 + i;
    View_SetupPort(float(i), 0, 640, 480, 0, c);
  }
  CameraCache_Frame = 100;
  View_SetupPort(500, 0, 640, 480, 0, c);
  EXPECT_EQ(CameraCache_Stamp(0), 100);
  EXPECT_EQ(CameraCache_Find(0, 0, 640, 480, 0), nullptr);
  EXPECT_NE(CameraCache_Find(1, 0, 640, 480, 0), nullptr);
}

TEST_F(CameraTest, DrawDepthClampsOnlyInLayeredFiles) {
  GameHeaderInfo saved = GameHeader();
  struct Case {
    int32_t major;
    float in, out;
  };
  for (Case k : {Case{2, 20000, 16000}, Case{2, -20000, -16000}, Case{2, 50, 50}, Case{1, 20000, 0}}) {
    GameHeader_Mutable().majorVersion = k.major;
    Draw_SetDepth(k.in);
    EXPECT_FLOAT_EQ(DrawState.depth, k.out);
  }
  GameHeader_Mutable() = saved;
  Draw_SetDepth(0);
}

TEST_F(CameraTest, BuildTransformScalesAndPlaces) {
  float m[16];
  Matrix_BuildTransform(m, 5, 6, 7, 0, 0, 0, 2, 3, 4);
  const float want[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], want[i]) << i;
}

TEST_F(CameraTest, SaveSectionRoundTripsAndRefusesWildIds) {
  CViewCamera* a = CameraPool.Create();
  a->viewX = 10, a->viewW = 320, a->viewH = 240, a->target = 100001, a->speedX = 4;
  a->BuildMatrices(170, 120);
  a->SetUpdateScript(RValue_Real(7));
  CameraPool.Create();
  CameraPool.Remove(1);
  Buffer_Standard buf(64, eBuffer_Grow, 1);
  BufferObject* b = &buf;
  CameraPool.WriteToBuffer(b);
  // A stray camera is gone after the read: the section replaces the pool.
  CameraPool.Create();
  b->Seek(eSeek_Start, 0);
  EXPECT_TRUE(CameraPool.ReadFromBuffer(b));
  CViewCamera* back = CameraPool.Find(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(CameraPool.Find(1), nullptr);
  EXPECT_FLOAT_EQ(back->viewX, 10);
  EXPECT_FLOAT_EQ(back->speedX, 4);
  EXPECT_EQ(back->target, 100001);
  EXPECT_FLOAT_EQ(back->invView[12], 170);
  EXPECT_DOUBLE_EQ(back->updateScript.real, 7);

  // Each camera stands in the slot of its id. Any other id is damage: the section is refused and
  // the pool left as it was (an id just under the limit grew the pool to a million slots).
  for (int32_t id : {-3, 1, (1 << 20) - 1, 0x7FFFFFF0}) {
    Buffer_Standard wb(64, eBuffer_Grow, 1);
    BufferObject* w = &wb;
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CViewCamera* c = CameraPool.Create();
    CameraPool.WriteToBuffer(w);
    // Patch the stored id (after capacity and presence).
    w->Seek(eSeek_Start, 8);
    w->m_Scratch = RValue_Real(id);
    w->Write(eBuffer_S32, &w->m_Scratch);
    w->Seek(eSeek_Start, 0);
    EXPECT_FALSE(CameraPool.ReadFromBuffer(w)) << id;
    EXPECT_LE(CameraPool.Capacity(), 16) << id;
    EXPECT_EQ(CameraPool.Find(0), c) << id;
  }

  // A section cut short, or with a wild count, is refused.
  Buffer_Standard cut(8, eBuffer_Grow, 1);
  cut.m_Scratch = RValue_Real(3);
  cut.Write(eBuffer_S32, &cut.m_Scratch);
  cut.m_Scratch = RValue_Real(1);
  cut.Write(eBuffer_S32, &cut.m_Scratch);
  cut.Seek(eSeek_Start, 0);
  EXPECT_FALSE(CameraPool.ReadFromBuffer(&cut));
  Buffer_Standard wild(8, eBuffer_Grow, 1);
  wild.m_Scratch = RValue_Real(-7);
  wild.Write(eBuffer_S32, &wild.m_Scratch);
  wild.Seek(eSeek_Start, 0);
  EXPECT_FALSE(CameraPool.ReadFromBuffer(&wild));
}

class CameraBuiltins : public BuiltinCallTest {
 protected:
  void SetUp() override {
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    Camera_RegisterBuiltins();
  }
  void TearDown() override {
    CameraPool.FreeAll();
    BuiltinCallTest::TearDown();
  }
};

TEST_F(CameraBuiltins, CreateViewGetAndSet) {
  double id = Real("camera_create_view", {R(0), R(0), R(320), R(240), R(0), R(-1), R(4), R(4), R(32), R(32)});
  EXPECT_EQ(Real("camera_get_view_target", {R(id)}), -1);
  EXPECT_EQ(Real("camera_get_view_speed_x", {R(id)}), 4);
  EXPECT_EQ(Real("camera_get_view_border_y", {R(id)}), 32);
  const RValue& p = Call("camera_get_proj_mat", {R(id)});
  ASSERT_EQ(p.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_NEAR(RValue_ArrayElementPtr(&p, 5)->real, -2.0 / 240, 1e-7);
  // A moved view is rebuilt before its matrix is read.
  Call("camera_set_view_pos", {R(id), R(100), R(50)});
  const RValue& v = Call("camera_get_view_mat", {R(id)});
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = float(RValue_ArrayElementPtr(&v, i)->real);
  Matrix_Invert(m);
  EXPECT_NEAR(m[12], 260, 1e-2);
  EXPECT_NEAR(m[13], 170, 1e-2);
  Call("camera_destroy", {R(id)});
  EXPECT_EQ(Real("camera_get_view_x", {R(id)}), -1);
}

TEST_F(CameraBuiltins, DefaultAndErrors) {
  double id = Real("camera_create", {});
  Call("camera_set_default", {R(id)});
  EXPECT_EQ(Real("camera_get_default", {}), id);
  Call("camera_set_default", {R(99)});
  EXPECT_EQ(Real("camera_get_default", {}), id) << "an id naming no camera changes nothing";
  EXPECT_EQ(ErrorOf("camera_create", {R(1)}), "camera_create() - doesn't take any arguments");
  EXPECT_EQ(ErrorOf("camera_create_view", {R(1), R(2)}), "camera_create_view() - must have at least 4 arguments");
  EXPECT_EQ(ErrorOf("camera_set_view_pos", {R(id), R(1)}), "camera_set_view_pos() - wrong number of arguments");
  EXPECT_EQ(ErrorOf("camera_get_view_angle", {}), "camera_get_view_angle() - wrong number of arguments");
  EXPECT_EQ(ErrorOf("camera_set_view_mat", {R(id), R(3)}),
            "camera_set_view_mat() - array invalid (has it been created properly?)");
  RValue shortArray = RValue_Undefined();
  RValue_InitArray(&shortArray, RValue_ArrayCreate());
  owned_.push_back(shortArray);
  EXPECT_EQ(ErrorOf("camera_set_proj_mat", {R(id), shortArray}), "camera_set_proj_mat() - must be 16 entries in array");
  RValue text = S("nope");
  EXPECT_EQ(ErrorOf("camera_set_update_script", {R(id), text}), "camera_set_update_script :: invalid script reference");
  EXPECT_EQ(Camera_BuiltinCount(), 47);
}

}  // namespace
