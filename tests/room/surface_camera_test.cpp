// The cameras behind surfaces, with the room area installed: popping a surface sets up the port of
// the camera active then and leaves it active, so a game that changes cameras while it draws into
// a surface keeps its choice.
#include <gtest/gtest.h>

#include "draw/surface.h"
#include "room/camera.h"
#include "room/room_install.h"
#include "room_gpu_fixture.h"
#include "runner/neighbours.h"
#include "script/runtime_flags.h"

namespace {

class SurfaceCamera : public RoomGpuTest {
 protected:
  void SetUp() override {
    RoomGpuTest::SetUp();
    savedVersion2_ = Game_Version2;
    Game_Version2 = true;
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CameraCache_Reset();
    Camera_CreateDefault();
    Room_Install();
  }
  void TearDown() override {
    Neighbours_ResetAll();
    CameraPool.FreeAll();
    Game_Version2 = savedVersion2_;
    RoomGpuTest::TearDown();
  }
  bool savedVersion2_ = false;
};

TEST_F(SurfaceCamera, APoppedSurfaceKeepsTheActiveCamera) {
  const int32_t far = CameraPool.CreateFromView(100, 100, 64, 32, -1, -1, 0, 0, -1);
  const int32_t other = CameraPool.CreateFromView(0, 0, 32, 32, -1, -1, 0, 0, -1);
  const int32_t dst = Surface_Create(16, 16, -1);
  CameraPool.SetActive(far);
  ASSERT_TRUE(Surface_PushTarget(0, dst));
  CameraPool.SetActive(other);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(CameraPool.GetActive(), CameraPool.Find(other));
}

}  // namespace
