#include "runner/game_builtins_vars.h"
#include "core/debug_markers.h"

#include <cmath>

#include "collision_fixture.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "runner/frame_loop.h"
#include "runner/frame_step.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "script/builtin_vars_registry.h"
#include "world/clock_now.h"

namespace {

class InstanceVariables : public CollisionRoomTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "o";
    o[0].sprite = 0;
    Build(o);
    Sprite(0, 10, 10);
    collision_fixture::Sprites()[0].width = 10;
    collision_fixture::Sprites()[0].height = 12;
    Runner_ProvideBuiltinVars();
    BuiltinVar_RegisterAll();
    inst = Add(0, 0, 0);
  }
  void TearDown() override {
    BuiltinVar_ClearProvided();
    BuiltinVar_ClearAll();
    CollisionRoomTest::TearDown();
  }
  void Set(const char* name, double v, int32_t index = ARRAY_INDEX_NONE) {
    RValue value = RValue_Real(v);
    BuiltinVar_Set(inst, BuiltinVar_Find(name), index, &value);
  }
  double Get(const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    EXPECT_TRUE(BuiltinVar_Get(inst, BuiltinVar_Find(name), index, &out)) << name;
    return out.real;
  }
  CInstance* inst = nullptr;
};

TEST_F(InstanceVariables, PositionIsAFloatFieldThatMovesTheBox) {
  Set("x", 10.1);
  EXPECT_EQ(Get("x"), static_cast<double>(10.1f));
  EXPECT_TRUE(inst->flags & INST_BOX_DIRTY);
  EXPECT_EQ(Get("bbox_left"), 10.0);
  EXPECT_EQ(Get("bbox_right"), 19.0);
  Set("xprevious", 99);
  EXPECT_EQ(inst->x, 10.1f);
  Set("hspeed", 0);
  Set("vspeed", 3);
  EXPECT_EQ(Get("direction"), 270.0);
  EXPECT_EQ(Get("speed"), 3.0);
}

TEST_F(InstanceVariables, AlarmsFlagsAndDepth) {
  Set("alarm", 2.7, 3);
  EXPECT_EQ(inst->GetAlarm(3), 2);
  Set("alarm", -0.5, 3);
  EXPECT_EQ(inst->GetAlarm(3), -1);  // floor
  Set("alarm", 4, 12);               // index 12 is slot 0
  EXPECT_EQ(Get("alarm", 12), 4.0);
  Set("solid", -1);
  EXPECT_TRUE(inst->flags & INST_SOLID);
  Set("solid", 0.5);
  EXPECT_FALSE(inst->flags & INST_SOLID);
  PendingDepthList.clear();
  Set("depth", inst->depth);
  EXPECT_TRUE(PendingDepthList.empty());
  Set("depth", 5);
  Set("depth", 6);
  EXPECT_EQ(PendingDepthList.size(), 1u);
  PendingDepthList.clear();
  Set("layer", 424242);  // no such layer: on none, id kept
  EXPECT_EQ(Get("layer"), -1.0);
}

TEST_F(InstanceVariables, SpriteAndImage) {
  Set("sprite_index", 2.9);
  EXPECT_EQ(inst->spriteIndex, 2);
  EXPECT_EQ(Get("sprite_width"), 0.0);  // no sprite 2
  Set("sprite_index", 0);
  Set("image_xscale", -1);
  EXPECT_EQ(Get("sprite_width"), -10.0);
  Set("mask_index", 2.5);
  EXPECT_EQ(inst->maskIndex, 2);
  Set("mask_index", 3.5);
  EXPECT_EQ(inst->maskIndex, 4);
  Set("image_single", 3);
  EXPECT_EQ(inst->imageSpeed, 0.0f);
  EXPECT_EQ(Get("image_single"), 3.0);
  Set("image_single", -1);
  EXPECT_EQ(inst->imageSpeed, 1.0f);
  EXPECT_EQ(Get("image_single"), -1.0);
  RValue out;
  BuiltinVar_Get(inst, BuiltinVar_Find("sequence_instance"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(Get("in_sequence"), 0.0);
}

TEST_F(InstanceVariables, PathAndTimelineDefaults) {
  EXPECT_EQ(Get("path_index"), -1.0);
  EXPECT_EQ(Get("path_scale"), 0.0);
  EXPECT_EQ(Get("timeline_index"), -1.0);
  EXPECT_EQ(Get("timeline_position"), -1.0);
  EXPECT_EQ(Get("timeline_speed"), -1.0);
  Set("path_speed", 2);
  EXPECT_EQ(Get("path_index"), -1.0);
  EXPECT_EQ(Get("timeline_position"), 0.0);  // the record's defaults now
  EXPECT_EQ(Get("timeline_speed"), 1.0);
  Set("timeline_running", 0.5);
  EXPECT_FALSE(inst->flags & INST_TIMELINE_RUNNING);
  Set("timeline_running", 0.6);
  EXPECT_TRUE(inst->flags & INST_TIMELINE_RUNNING);
  Set("timeline_index", 1.5);
  EXPECT_EQ(Get("timeline_index"), 2.0);
  Set("timeline_index", 2.5);
  EXPECT_EQ(Get("timeline_index"), 2.0);
}

TEST_F(InstanceVariables, RoomAndGameState) {
  Set("score", 2.5);
  EXPECT_EQ(Get("score"), 2.0);
  Set("score", 3.5);
  EXPECT_EQ(Get("score"), 4.0);
  Set("view_wport", 320.7, 9);  // index 9 writes view 0
  EXPECT_EQ(room->views[0].portW, 321);
  Set("view_wport", 320.5);
  EXPECT_EQ(room->views[0].portW, 320);
  Set("transition_kind", 5);
  EXPECT_EQ(Get("transition_kind"), 0.0);
  EXPECT_TRUE(logHas("D:BUG: Room transitions don't function well"));
  EXPECT_EQ(Get("instance_id", 0), static_cast<double>(inst->id));
  EXPECT_EQ(Get("instance_id"), -4.0);
  room->colour = 0xFF000000u;
  EXPECT_EQ(Get("background_colour"), 4278190080.0);
  try {
    Set("room_speed", 0.4);
    ADD_FAILURE() << "no error";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "Trying to set the room speed to a value <= 0.");
  }
}

TEST_F(InstanceVariables, GameFoldersErrorsAndPageSize) {
  WorkingDirectory_Reset();  // an earlier whole run in this process kept its own folder
  WorkingDirectory_Init("/play/x/data.win");
  WorkingDirectory_Init("/elsewhere/data.win");  // only the first call counts
  RValue out;
  BuiltinVar_Get(inst, BuiltinVar_Find("working_directory"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(std::string(RValue_StringText(&out)), "/play/x/");
  RValue_Release(&out);
  BuiltinVar_Get(inst, BuiltinVar_Find("temp_directory"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(std::string(RValue_StringText(&out)).back(), '/');
  RValue_Release(&out);
  BuiltinVar_Get(inst, BuiltinVar_Find("font_texture_page_size"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(out.Kind(), uint32_t(VALUE_INT64));
  EXPECT_EQ(out.i64, 1024);
  Set("font_texture_page_size", 512);
  BuiltinVar_Get(inst, BuiltinVar_Find("font_texture_page_size"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(out.i64, 512);
  Set("font_texture_page_size", 1024);
  Set("error_occurred", 0.49);
  EXPECT_EQ(Get("error_occurred"), 0.0);
  RValue yes = RValue_Bool(true);
  BuiltinVar_Set(inst, BuiltinVar_Find("error_occurred"), ARRAY_INDEX_NONE, &yes);
  EXPECT_EQ(Get("error_occurred"), 1.0);
  Set("error_occurred", 0);
  EXPECT_GE(Get("current_year"), 2024.0);
  BuiltinVar_Get(inst, BuiltinVar_Find("caption_health"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(std::string(RValue_StringText(&out)), "Health: ");
  RValue_Release(&out);
  Set("caption_score", 5);  // not a string: no caption
  BuiltinVar_Get(inst, BuiltinVar_Find("caption_score"), ARRAY_INDEX_NONE, &out);
  EXPECT_EQ(std::string(RValue_StringText(&out)), "");
  RValue_Release(&out);
  WorkingDirectory_Reset();
}

// fps_real times the frame's own work (step and drawing), not the wait before it: the overlay's
// "Total" marker runs from the display's frame begin to its end.
TEST_F(InstanceVariables, RealFrameRateIsTheLastFramesWorkTime) {
  static int64_t drawMicros = 0;
  GraphicsLayer g;
  g.beginFrame = [] {
    DebugOverlay_BeginFrame();
    return true;
  };
  g.endFrame = [](bool) {
    Clock_Advance(drawMicros);
    DebugOverlay_CloseMarkers();
    DebugOverlay_EndFrame();
  };
  Neighbours_SetGraphicsLayer(g);
  Clock_UseManual(true, 1000000);
  Run_Running = true;
  RunLoop_Begin();
  EXPECT_EQ(Get("fps_real"), 0.0);  // before a frame is drawn
  for (int64_t micros : {2500, 4000}) {
    drawMicros = micros;
    RunLoop_Frame();
    EXPECT_FLOAT_EQ(static_cast<float>(Get("fps_real")), 1000000.0f / static_cast<float>(micros));
  }
  Run_Running = false;
  Clock_UseManual(false);
  Neighbours_ResetAll();
}

}  // namespace
