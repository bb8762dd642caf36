// Sequence elements in the room render: the element's place, the sequence's origin and the
// evaluated track values decide where and how a graphic key's sprite is drawn.
#include <gtest/gtest.h>

#include "platform/display_state.h"
#include "room/camera.h"
#include "room/room_render.h"
#include "room_gpu_fixture.h"
#include "script/runtime_hooks.h"
#include "script/variable_names.h"
#include "timeline/sequence.h"
#include "timeline/sequence_layer.h"
#include "world/game_header.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

class SequenceRoomRender : public RoomGpuTest {
 protected:
  void SetUp() override {
    RoomGpuTest::SetUp();
    savedHeader_ = GameHeader();
    GameHeader_Mutable().majorVersion = 2;
    CameraPool.FreeAll();
    CameraPool.slots.assign(1, nullptr);
    CameraCache_Reset();
    Camera_CreateDefault();
    RoomRender_Reset();
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = true;
    ScriptRuntime_InstallHooks();
    SequenceLayer_Install();
  }
  void TearDown() override {
    SetCurrentRoom(nullptr);
    Layer_FreeAll(&room_);
    Sequence_FreeAll();
    SeqScript_ForgetPrototypes();
    CameraPool.FreeAll();
    GameHeader_Mutable() = savedHeader_;
    GuiLayout = GuiLayoutData{};
    DisplayState.keepAspect = false;
    RoomGpuTest::TearDown();
    VarName_Reset();
  }
  // The room pixel (x, y) in the window: a 64 x 32 room letterboxed at twice its size, top 16.
  static uint32_t At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {
    return px[size_t(16 + 2 * y) * kW + size_t(2 * x)] & 0xFFFFFF;
  }
  // A sequence showing sprite for frames 0 to 9 in a graphic track, under a group whose colour
  // multiply track is given (none when 0).
  static CSequence* Showing(int32_t sprite, float xorigin, float yorigin, uint32_t multiply) {
    CSequence* s = SequenceManager::NewSequence();
    s->length = 10;
    s->xorigin = xorigin;
    s->yorigin = yorigin;
    auto* graphic = new CSequenceBaseTrack(TRACK_GRAPHIC);
    auto* key = new CTrackKey(TRACK_GRAPHIC);
    key->channel = 0;
    key->spriteIndex = sprite;
    graphic->store->AddKeyframe(0, 10, false, false, {{0, key}});
    if (multiply) {
      auto* colour = new CSequenceBaseTrack(TRACK_COLOUR);
      colour->SetName("blend_multiply");
      auto* c = new CTrackKey(TRACK_COLOUR);
      c->channel = 0;
      c->colour = multiply;
      colour->store->AddKeyframe(0, 10, true, false, {{0, c}});
      graphic->PushFront(colour);
    }
    s->PushFrontTrack(graphic);
    return s;
  }
  void Place(CRoomLayer* layer, CSequence* s, float x, float y) {
    auto* e = static_cast<CRoomLayerSequence*>(Layer_NewElement(kLayerSequence));
    e->sequenceIndex = s->index;
    e->x = x;
    e->y = y;
    Layer_AddElement(&room_, layer, e, true);
  }
  GameHeaderInfo savedHeader_;
  CGameRoom room_;
};

TEST_F(SequenceRoomRender, ElementsDrawTheirGraphicKeysAtTheirPlace) {
  GuiLayout.surfaceWidth = 64, GuiLayout.surfaceHeight = 32;
  room_.width = 64, room_.height = 32;
  room_.colour = 0x000000;
  CRoomLayer* layer = Layer_Create(&room_, 0, "seq");
  SetCurrentRoom(&room_);
  const int32_t red = Room_Sprite({"rrrr", "rrrr", "rrrr", "rrrr"});
  // The sequence's origin (2, 2) lands on the element at (20, 10).
  Place(layer, Showing(red, 2, 2, 0), 20, 10);
  // A white sprite multiplied by a green-only colour (0xAABBGGRR with alpha 255).
  const int32_t white = Room_Sprite({"wwww", "wwww", "wwww", "wwww"});
  Place(layer, Showing(white, 0, 0, 0xFF00FF00), 40, 20);
  SequenceInstances_Step(&room_);
  DrawRoom();
  std::vector<uint32_t> px = Frame();
  EXPECT_EQ(At(px, 18, 8), 0x0000FFu);
  EXPECT_EQ(At(px, 21, 11), 0x0000FFu);
  EXPECT_EQ(At(px, 22, 12), 0u);
  EXPECT_EQ(At(px, 17, 7), 0u);
  EXPECT_EQ(At(px, 41, 21), 0x00FF00u);
}

}  // namespace
