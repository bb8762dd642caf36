/*
 * Exercises surface creation, the render-target stack and the surface_* script functions against a
 * fake graphics device. The fixture clears the surface state and then fills the global hook table,
 * so calls to the surface code end in counters and arrays the tests can read. Raised errors arrive
 * as exceptions, which a helper turns into strings for comparison. Later tests look the script
 * functions up by name and call them with argument arrays, and the last one also captures the
 * debugger events they emit.
 */
#include "draw/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime_error.h"

namespace {

// A device of render-target levels (at most 8 pushed) that records what was asked of it.
struct FakeDevice {
  // The hooks are lambdas without captures, so they find the installed device through this static
  // pointer. install() has to set it before a hook runs.
  static FakeDevice*& current() {
    static FakeDevice* d = nullptr;
    return d;
  }
  // Starts away from 0, where the tests expect surface ids to begin, so a texture id is not easily
  // mistaken for a surface id.
  int32_t nextTexture = 10;
  int32_t levels = 0;
  // Counts successful pushes and is never lowered by a pop, unlike levels.
  int32_t pushes = 0;
  int32_t viewport[4] = {0, 0, 640, 480};
  float view[5] = {0, 0, 640, 480, 0};
  void install() {
    current() = this;
    // Starts from an empty table, so hooks not assigned below keep their default values.
    Surface_Device = SurfaceDevice{};
    Surface_Device.hasDevice = [] { return true; };
    Surface_Device.createTarget = [](int32_t, int32_t) { return current()->nextTexture++; };
    Surface_Device.freeTexture = [](int32_t) {};
    Surface_Device.pushTarget = [] {
      if (current()->levels >= 8) return false;
      ++current()->levels;
      ++current()->pushes;
      return true;
    };
    Surface_Device.popTarget = [] {
      if (current()->levels == 0) return false;
      --current()->levels;
      return true;
    };
    Surface_Device.setTarget = [](int32_t, int32_t) { return true; };
    Surface_Device.getViewport = [](int32_t out[4]) {
      for (int i = 0; i < 4; ++i) out[i] = current()->viewport[i];
    };
    Surface_Device.setViewport = [](int32_t x, int32_t y, int32_t w, int32_t h) {
      current()->viewport[0] = x, current()->viewport[1] = y, current()->viewport[2] = w, current()->viewport[3] = h;
    };
    Surface_Device.getViewArea = [](float out[5]) {
      for (int i = 0; i < 5; ++i) out[i] = current()->view[i];
    };
    Surface_Device.setViewArea = [](float x, float y, float w, float h, float a) {
      float v[5] = {x, y, w, h, a};
      for (int i = 0; i < 5; ++i) current()->view[i] = v[i];
    };
  }
  // Clears the hooks, since they would otherwise reach a destroyed device through current().
  ~FakeDevice() { Surface_Device = SurfaceDevice{}; }
};

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Surface_ResetAll();
    dev.install();
  }
  void TearDown() override {
    // The fixture's device is still alive here, so the reset can use its hooks; dev is destroyed
    // only after TearDown.
    Surface_ResetAll();
    // These flags are globals, so a value left set would carry over into the next test.
    ErrorsSuppressed = false;
    ErrorPending = false;
  }
  // Runs f with errors suppressed; the error text raised, or "" for none.
  template <class F>
  std::string error(F f) {
    try {
      f();
    } catch (const VXARSException& e) {
      // Only this exception type becomes text; another type would escape to the test framework and
      // fail the test.
      return e.message;
    }
    return "";
  }
  FakeDevice dev;
};

TEST_F(SurfaceTest, IdsAreNeverReused) {
  EXPECT_EQ(Surface_Create(8, 8, -1), 0);
  EXPECT_EQ(Surface_Create(8, 8, -1), 1);
  EXPECT_EQ(Surface_Create(8, 8, -1), 2);
  Surface_Free(1, false);
  EXPECT_FALSE(SurfaceTable_Contains(1));
  // Id 1 is free again, yet the counter moves on to 3.
  EXPECT_EQ(Surface_Create(8, 8, -1), 3);
  EXPECT_EQ(Surface_GetWidth(7), -1);
}

TEST_F(SurfaceTest, SettingTheSameSurfaceTwicePushesOneLevel) {
  int32_t s = Surface_Create(32, 16, -1);
  EXPECT_TRUE(Surface_PushTarget(0, s));
  EXPECT_EQ(dev.viewport[2], 32);
  EXPECT_TRUE(Surface_PushTarget(0, s));
  // The second push adds a stack entry but asks the device for nothing, because the surface is
  // already the target.
  EXPECT_EQ(dev.pushes, 1);
  EXPECT_EQ(Surface_GetTarget(), s);
  EXPECT_TRUE(Surface_PopTarget());
  // The first pop removes only the repeated entry. The second gives up the device level and brings
  // back the 640x480 viewport and view.
  EXPECT_EQ(dev.levels, 1);
  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_EQ(dev.levels, 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_EQ(dev.viewport[2], 640);
  EXPECT_FLOAT_EQ(dev.view[3], 480);
  EXPECT_EQ(Surface_GetTargetExt(4), -1);
}

TEST_F(SurfaceTest, StackLimitsAndUnbalancedPops) {
  int32_t s = Surface_Create(4, 4, -1);
  // Repeating one surface uses a single device level, so 17 entries fit and the 18th meets the
  // stack's own limit rather than the device's eight.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(Surface_PushTarget(0, s)) << i;
  EXPECT_EQ(error([&] { Surface_PushTarget(0, s); }),
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(Surface_PopTarget());
  EXPECT_EQ(error([] { Surface_PopTarget(); }),
            "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
  // Nine different surfaces: the device has room for eight levels.
  std::string last;
  for (int i = 0; i < 9; ++i) last = error([&] { Surface_PushTarget(0, Surface_Create(4, 4, -1)); });
  // This text begins with a lower-case letter, unlike the one above, so the comparison also tells
  // which of the two limits was hit.
  EXPECT_EQ(last, "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
  // The ninth entry stays and pops without touching the targets.
  EXPECT_EQ(Surface_StackDepth(), 9);
  EXPECT_TRUE(Surface_PopTarget());
  EXPECT_EQ(dev.levels, 8);
  // The device is still full with eight levels, so this message shows that the surface's existence
  // is checked before a level is requested.
  EXPECT_EQ(error([] { Surface_PushTarget(0, 999); }), "Trying to set a surface target that does not exist.");
}

TEST_F(SurfaceTest, ResizeAndFreeRespectTheStack) {
  int32_t s = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  EXPECT_NE(error([&] { Surface_Resize(s, 8, 8); }).find("can not be resized"), std::string::npos);
  ASSERT_TRUE(Surface_PopTarget());
  EXPECT_TRUE(Surface_Resize(s, 8, 8));
  EXPECT_EQ(Surface_GetWidth(s), 8);
  EXPECT_EQ(Surface_Create(4, 4, 55), -1);  // re-creating needs an existing record
  ApplicationSurface = Surface_Create(160, 128, -1);
  // An ordinary free leaves the application surface in place; freeing the whole table removes it
  // and resets the global id.
  Surface_Free(ApplicationSurface, false);
  EXPECT_TRUE(SurfaceTable_Contains(ApplicationSurface));
  SurfaceTable_FreeAll();
  EXPECT_FALSE(SurfaceTable_Contains(s));
  EXPECT_EQ(ApplicationSurface, kApplicationSurfaceNone);
}

// A game that ends with a surface set as its target twice (and never reset) still frees every
// surface: the whole target stack is reset first, so the device holds none of them as a target.
TEST_F(SurfaceTest, FreeingEverySurfaceResetsTargetsLeftSet) {
  const int32_t s = Surface_Create(4, 4, -1), t = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  ASSERT_TRUE(Surface_PushTarget(0, s));
  ASSERT_TRUE(Surface_PushTarget(0, t));
  // Three stack entries hold two device levels here, as the repeated push of s took none.
  EXPECT_EQ(error([] { SurfaceTable_FreeAll(); }), "");
  EXPECT_EQ(dev.levels, 0);
  EXPECT_EQ(Surface_GetTarget(), -1);
  EXPECT_NE(error([] { Surface_PopTarget(); }), "");  // nothing left to pop
}

}  // namespace

#include "core/value_ops.h"
#include "draw/draw_builtins.h"

namespace {

RValue CallRow(const char* name, std::vector<RValue> args) {
  BuiltinFunction fn = Draw_OwnBuiltin(name);
  EXPECT_NE(fn, nullptr) << name;
  RValue r{};
  r.kind = VALUE_UNDEFINED;
  // EXPECT_NE does not stop the test, so an unknown name must be skipped here; the result then
  // stays undefined.
  if (fn) fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return r;
}

TEST_F(SurfaceTest, BuiltinChecks) {
  EXPECT_EQ(error([] { CallRow("surface_create", {RValue_Real(0), RValue_Real(10)}); }),
            "Can't create a surface with either a width or height of 0");
  // With errors suppressed the surface is made all the same.
  ErrorsSuppressed = true;
  // Id 0 shows that the refused call above used up no id.
  EXPECT_EQ(CallRow("surface_create", {RValue_Real(0), RValue_Real(10)}).real, 0);
  ErrorsSuppressed = false;
  // Surface 0 exists from the call above, so the error concerns the size and not the id.
  EXPECT_EQ(error([] { CallRow("surface_resize", {RValue_Real(0), RValue_Real(8193), RValue_Real(10)}); }),
            "Invalid surface dimensions");
  EXPECT_EQ(error([] { CallRow("surface_free", {RValue_Real(-1)}); }), "");
  EXPECT_EQ(error([] { CallRow("surface_getpixel", {RValue_Real(42), RValue_Real(0), RValue_Real(0)}); }),
            "Trying to use non-existing surface.");
  int32_t s = Surface_Create(4, 4, -1);
  ASSERT_TRUE(Surface_PushTarget(0, s));
  EXPECT_NE(error([&] { CallRow("surface_free", {RValue_Real(s)}); }).find("can not be freed"), std::string::npos);
  EXPECT_TRUE(SurfaceTable_Contains(s));
  EXPECT_EQ(CallRow("surface_get_target_ext", {RValue_Real(4)}).real, -1);
  EXPECT_EQ(CallRow("surface_reset_target", {}).real, 1);
  CallRow("surface_depth_disable", {RValue_Real(1)});
  EXPECT_EQ(CallRow("surface_get_depth_disable", {}).real, 1);
}

}  // namespace

#include "script/builtins_debug.h"

namespace {

// Lives at namespace scope so the capture-free event hook can reach it.
std::vector<std::string> g_events;

// The debugger's event list as the surface rows fill it, for a data file that leaves debugging on.
TEST_F(SurfaceTest, SurfaceRowsReportToTheDebuggersEventList) {
  // TearDown does not restore these two globals, so the test saves them and puts them back at the
  // end.
  const auto hook = Debug_EventLogAdd;
  const bool on = Debug_MessagesToDebugger;
  g_events.clear();
  Debug_EventLogAdd = [](const char* text, int32_t category) {
    // Puts the category first, so a creation in category 4 reads "4 Create 8x4 surface (id 0)" for
    // id 0.
    g_events.push_back(std::to_string(category) + " " + text);
  };
  Debug_MessagesToDebugger = true;
  const int32_t s = static_cast<int32_t>(CallRow("surface_create", {RValue_Real(8), RValue_Real(4)}).real);
  CallRow("surface_resize", {RValue_Real(s), RValue_Real(16), RValue_Real(8)});
  ASSERT_TRUE(Surface_PushTarget(0, s));
  // Refused while on the stack: neither is reported.
  error([&] { CallRow("surface_resize", {RValue_Real(s), RValue_Real(32), RValue_Real(8)}); });
  error([&] { CallRow("surface_free", {RValue_Real(s)}); });
  ASSERT_TRUE(Surface_PopTarget());
  CallRow("surface_free", {RValue_Real(s)});
  // Freeing -1 is silent too, so six calls leave three events.
  CallRow("surface_free", {RValue_Real(-1)});
  const std::string id = std::to_string(s);
  EXPECT_EQ(g_events, (std::vector<std::string>{"4 Create 8x4 surface (id " + id + ")",
                                                "4 Resize surface to 16x8 (id " + id + ")",
                                                "4 Free surface (id " + id + ")"}));
  // A data file that turns the debugger off keeps the list empty.
  g_events.clear();
  Debug_MessagesToDebugger = false;
  CallRow("surface_free", {RValue_Real(CallRow("surface_create", {RValue_Real(2), RValue_Real(2)}).real)});
  EXPECT_TRUE(g_events.empty());
  Debug_MessagesToDebugger = on;
  Debug_EventLogAdd = hook;
}

}  // namespace
