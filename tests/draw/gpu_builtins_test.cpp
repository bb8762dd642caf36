// The "3D.." family: gpu_ state through the render-state cache, the state as a ds map, matrices
// with the matrix stack, and the lights.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "draw/gpu_builtins.h"
#include "gfx/render_state.h"
#include "script/builtins_debug.h"
#include "script/function_table.h"
#include "world/game_header.h"

namespace {

RValue N(double v) {
  return RValue_Real(v);
}

RValue Call(const char* name, std::vector<RValue> args = {}) {
  static bool registered = false;
  if (!registered) {
    GameHeader_Mutable().majorVersion = 2;
    Gpu_RegisterBuiltins();
    GameHeader_Mutable().majorVersion = 0;
    registered = true;
  }
  int32_t id = -1;
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  BuiltinFunction fn = nullptr;
  FunctionTable_Get(id, nullptr, &fn, nullptr);
  RValue r = RValue_Real(0);
  if (fn) fn(r, nullptr, nullptr, int(args.size()), args.data());
  return r;
}

std::string ErrorOf(const char* name, std::vector<RValue> args = {}) {
  try {
    RValue r = Call(name, std::move(args));
    RValue_Release(&r);
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}

std::vector<double> Reals(RValue v) {
  std::vector<double> out;
  if (v.Kind() == VALUE_ARRAY && v.arr)
    for (int32_t i = 0; i < v.arr->length; ++i) out.push_back(RValue_ToReal(&v.arr->elements[i]));
  RValue_Release(&v);
  return out;
}

RValue Matrix(const std::vector<double>& m) {
  RValue v;
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, int32_t(m.size()));
  for (size_t i = 0; i < m.size(); ++i) a->elements[i] = RValue_Real(m[i]);
  RValue_InitArray(&v, a);
  return v;
}

class GpuBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderState_InitDefaults(g_RenderStates);
    Gpu_ResetLights();
    RValue r = Call("matrix_stack_clear");
    (void)r;
  }
};

TEST_F(GpuBuiltins, BlendModesAndFog) {
  Call("gpu_set_blendmode", {N(1)});
  EXPECT_EQ(Call("gpu_get_blendmode").real, 1);
  Call("gpu_set_blendmode_ext_sepalpha", {N(5), N(2), N(1), N(4)});
  EXPECT_EQ(Call("gpu_get_blendmode").real, -1);
  EXPECT_EQ(Reals(Call("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 2, 1, 4}));
  Call("gpu_set_blendmode_ext", {Matrix({1, 4})});
  EXPECT_EQ(Call("gpu_get_blendmode").real, 3);
  EXPECT_NE(ErrorOf("gpu_set_blendmode_ext", {Matrix({1})}).find("invalid array (must be 2 values)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("gpu_set_blendmode_ext", {N(1), N(2), N(3)}).find("should be passed two parameters"),
            std::string::npos);
  Call("gpu_set_fog", {N(1), N(0x102030), N(5), N(50)});
  EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{1, double(0xFF102030u), 5, 50}));
  Call("gpu_set_fog", {N(0), N(0), N(1), N(2)});
  EXPECT_EQ(Reals(Call("gpu_get_fog")), (std::vector<double>{0, double(0xFF102030u), 5, 50}));
  Call("gpu_set_colourwriteenable", {N(1), N(0), N(1), N(0)});
  EXPECT_EQ(Reals(Call("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
  EXPECT_NE(ErrorOf("gpu_get_zfunc", {N(1)}).find("gpu_get_zfunc() - shouldn't take any arguments"),
            std::string::npos);
}

TEST_F(GpuBuiltins, SamplerStatesAndStages) {
  Call("gpu_set_texfilter", {N(0)});
  Call("gpu_set_texfilter_ext", {N(3), N(1)});
  EXPECT_EQ(Call("gpu_get_texfilter_ext", {N(3)}).real, 1);
  EXPECT_EQ(Call("gpu_get_texfilter").real, 0);
  EXPECT_EQ(Call("gpu_get_texfilter_ext", {N(8)}).real, 0);
  EXPECT_EQ(Call("gpu_get_tex_max_mip_ext", {N(8)}).real, -1);
  Call("gpu_set_tex_max_mip", {N(4.5)});
  EXPECT_EQ(Call("gpu_get_tex_max_mip_ext", {N(7)}).real, 4.5);
  Call("gpu_set_texrepeat", {N(0)});
  EXPECT_EQ(Call("gpu_get_tex_repeat").real, 0);
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  DebugConsole = &capture;
  Call("gpu_set_tex_max_aniso", {N(17)});
  DebugConsole = keep;
  EXPECT_EQ(std::string(capture.Text()), "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
  Call("gpu_set_tex_max_aniso_ext", {N(2), N(8)});
  EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {N(2)}).real, 8);
}

TEST_F(GpuBuiltins, StateMapRoundTripsClean) {
  RenderState_FlushAll(g_RenderStates);
  int32_t map = int32_t(Call("gpu_get_state").real);
  CDS_HashMap* m = DSMap_FromIndex(map);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Count(), 98);
  Call("gpu_set_state", {N(map)});
  EXPECT_EQ(g_RenderStates.anyDirty, 0u);
  // Keys with a stage: "maxmip3" is stage 3, "magfilter" alone stage 0, "magfilter9" nothing.
  DSMap_EraseAll(map);
  DSMap_InsertReal(map, "maxmip3", 2.5);
  DSMap_InsertReal(map, "magfilter", 1);
  DSMap_InsertReal(map, "magfilter9", 1);
  DSMap_InsertReal(map, "blendenable", 0);
  DSMap_InsertReal(map, "unknown", 7);
  Call("gpu_set_state", {N(map)});
  EXPECT_EQ(BitsFloat(RenderState_GetSampler(g_RenderStates, 3, SS_MAXMIP)), 2.5f);
  EXPECT_EQ(RenderState_GetSampler(g_RenderStates, 0, SS_MAGFILTER), 1u);
  EXPECT_EQ(Call("gpu_get_blendenable").real, 0);
  DSMap_Destroy(map);
  EXPECT_NE(ErrorOf("gpu_set_state", {N(map)}).find("gpu_set_state() - ds_map index is invalid"), std::string::npos);
  EXPECT_NE(ErrorOf("gpu_set_state").find("should take ds_map"), std::string::npos);
}

// The point (x, y, z) through a matrix result.
std::vector<double> Transform(RValue m, double x, double y, double z) {
  return Reals(Call("matrix_transform_vertex", {m, N(x), N(y), N(z)}));
}

TEST_F(GpuBuiltins, MatrixBuilders) {
  std::vector<double> t = Reals(Call("matrix_build", {N(10), N(20), N(0), N(0), N(0), N(0), N(1), N(1), N(1)}));
  std::vector<double> id = Reals(Call("matrix_build_identity"));
  id[12] = 10, id[13] = 20;
  EXPECT_EQ(t, id);
  RValue rot = Call("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(90), N(1), N(1), N(1)});
  std::vector<double> p = Transform(rot, 1, 0, 0);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], -1, 1e-6);
  RValue move = Call("matrix_build", {N(5), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(1)});
  RValue scale = Call("matrix_build", {N(0), N(0), N(0), N(0), N(0), N(0), N(2), N(2), N(2)});
  EXPECT_EQ(Transform(Call("matrix_multiply", {move, scale}), 1, 0, 0)[0], 12);
  EXPECT_EQ(Transform(Call("matrix_multiply", {scale, move}), 1, 0, 0)[0], 7);
  RValue_Release(&move);
  RValue_Release(&scale);
  RValue_Release(&rot);
  EXPECT_EQ(Transform(Call("matrix_build_identity"), 3, 4, 5), (std::vector<double>{3, 4, 5}));
  EXPECT_NE(ErrorOf("matrix_transform_vertex", {Matrix({1, 2, 3}), N(0), N(0), N(0)}).find("16 elements"),
            std::string::npos);
  EXPECT_NE(ErrorOf("matrix_transform_vertex", {N(1), N(0), N(0), N(0)}).find("Illegal argument type"),
            std::string::npos);
  EXPECT_NE(ErrorOf("matrix_multiply", {N(1)}).find("Illegal argument count expected 2 got 1"), std::string::npos);
  EXPECT_NE(ErrorOf("matrix_build", {N(1)}).find("Illegal argument count or type"), std::string::npos);
  EXPECT_NE(ErrorOf("matrix_get", {N(3)}).find("Illegal matrix type"), std::string::npos);
  EXPECT_NE(ErrorOf("matrix_build_projection_perspective", {N(0), N(1), N(1), N(2)}).find("width or height of zero"),
            std::string::npos);
}

TEST_F(GpuBuiltins, TheMatrixStack) {
  EXPECT_EQ(Call("matrix_stack_is_empty").real, 1);
  RValue move = Call("matrix_build", {N(1), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(1)});
  for (int i = 0; i < 50; ++i) ASSERT_EQ(ErrorOf("matrix_stack_push", {move}), "") << i;
  EXPECT_NE(ErrorOf("matrix_stack_push", {move}).find("matrix_stack_push() - stack is full"), std::string::npos);
  EXPECT_EQ(Reals(Call("matrix_stack_top"))[12], 50);
  RValue_Release(&move);
  EXPECT_EQ(Call("matrix_stack_is_empty").real, 0);
  for (int i = 0; i < 60; ++i) Call("matrix_stack_pop");
  EXPECT_EQ(Reals(Call("matrix_stack_top")), Reals(Call("matrix_build_identity")));
  EXPECT_NE(ErrorOf("matrix_stack_push", {N(3)}).find("argument must be matrix"), std::string::npos);
  EXPECT_NE(ErrorOf("matrix_stack_push", {Matrix({1})}).find("matrix not valid"), std::string::npos);
  EXPECT_NE(ErrorOf("matrix_stack_set", {Matrix({1})}).find("matrix_stack_set() - Illegal matrix"), std::string::npos);
}

TEST_F(GpuBuiltins, Lights) {
  EXPECT_EQ(Call("draw_light_get_ambient").real, double(0xFFFFFFFFu));
  EXPECT_EQ(Reals(Call("draw_light_get", {N(3)})), std::vector<double>(7, 0.0));
  Call("draw_light_define_direction", {N(0), N(0), N(0), N(2), N(0x804020)});
  std::vector<double> l = Reals(Call("draw_light_get", {N(0)}));
  EXPECT_EQ(l, (std::vector<double>{0, 0, -0.0, -0.0, -1, 1, double(0xFF804020u)}));
  Call("draw_light_define_direction", {N(1), N(0), N(0), N(0), N(0)});
  for (double v : Reals(Call("draw_light_get", {N(1)}))) EXPECT_FALSE(std::isnan(v));
  Call("draw_light_define_point", {N(2), N(1), N(2), N(3), N(40), N(0x0000FF)});
  Call("draw_light_enable", {N(2), N(1)});
  EXPECT_EQ(Reals(Call("draw_light_get", {N(2)})), (std::vector<double>{1, 1, 1, 2, 3, 40, double(0xFF0000FFu)}));
  EXPECT_NE(ErrorOf("draw_light_enable", {N(8), N(1)}).find("Light index out of range"), std::string::npos);
  EXPECT_NE(ErrorOf("draw_light_get", {N(9)}).find("draw_light_get() - light index out of range"), std::string::npos);
  Call("draw_set_lighting", {N(1)});
  EXPECT_EQ(Call("draw_get_lighting").real, 1);
}

TEST_F(GpuBuiltins, StackAndLightRowsOnlyWithLayers) {
  int32_t before = FunctionTable_Count;
  GameHeader_Mutable().majorVersion = 0;
  Gpu_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count - before, 86);
  before = FunctionTable_Count;
  GameHeader_Mutable().majorVersion = 2;
  Gpu_RegisterBuiltins();
  EXPECT_EQ(FunctionTable_Count - before, 100);
  GameHeader_Mutable().majorVersion = 0;
}

std::vector<std::string> g_events;

TEST_F(GpuBuiltins, TextureFlushReachesTheDebuggersEventListOnlyWhenDebuggingIsOn) {
  const auto hook = Debug_EventLogAdd;
  const bool on = Debug_MessagesToDebugger;
  g_events.clear();
  Debug_EventLogAdd = [](const char* text, int32_t category) {
    g_events.push_back(std::to_string(category) + " " + text);
  };
  for (bool debugging : {false, true}) {
    Debug_MessagesToDebugger = debugging;
    EXPECT_EQ(Call("draw_texture_flush").real, 0);
  }
  EXPECT_EQ(g_events, (std::vector<std::string>{"4 Flushed all textures"}));
  Debug_MessagesToDebugger = on;
  Debug_EventLogAdd = hook;
}

}  // namespace
