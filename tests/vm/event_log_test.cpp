#include <gtest/gtest.h>

#include <cstring>

#include "core/console.h"
#include "script/function_table.h"
#include "vm/debug_log.h"
#include "vm/vm_fixture.h"
#include "world/game_state.h"
#include "world/room_transition.h"

namespace {

// An interpreted game whose header leaves debugging on, so the engine's events reach the list.
class EventLog : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    DebugLog_Reset();
  }
  void TearDown() override {
    DebugOutput_CaptureOn = false;
    DebugLog_Reset();
    VmTest::TearDown();
  }
  static void DebugEvent(const char* text) {
    int32_t id = -1;
    ASSERT_TRUE(FunctionId_Resolve("debug_event", &id));
    BuiltinFunction fn = nullptr;
    FunctionTable_Get(id, nullptr, &fn, nullptr);
    RValue arg = RValue_Undefined();
    RValue_InitCString(&arg, text);
    RValue result = RValue_Undefined();
    fn(result, nullptr, nullptr, 1, &arg);
    RValue_Release(&arg);
  }
  static std::string CaptureReply() {
    std::vector<uint8_t> out;
    DebugOutput_WriteReply(&out);
    uint32_t n;
    std::memcpy(&n, out.data(), 4);
    return std::string(reinterpret_cast<const char*>(out.data()) + 4, n - 1);
  }
};

TEST_F(EventLog, GameRestartAndDebugEventTextsReachTheList) {
  debugOff = 0;
  ASSERT_TRUE(build({{"code", "ret.v"}}));
  ASSERT_TRUE(DebugLog_Enabled());
  const int32_t saved = Run_RoomChange;
  RequestGameRestart();
  Run_RoomChange = saved;
  DebugEvent("100%d sure");
  const auto& e = DebugLog_Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].category, DEBUGLOG_GAME);
  EXPECT_EQ(e[0].text, "Game restarted");
  EXPECT_EQ(e[1].category, DEBUGLOG_SCRIPT);
  EXPECT_EQ(e[1].text, "100%d sure");
}

TEST_F(EventLog, AHeaderThatDisablesDebuggingAddsNothing) {
  ASSERT_TRUE(build({{"code", "ret.v"}}));
  ASSERT_FALSE(DebugLog_Enabled());
  const int32_t saved = Run_RoomChange;
  RequestGameRestart();
  Run_RoomChange = saved;
  DebugEvent("VMTraceOf");
  EXPECT_TRUE(DebugLog_Entries().empty());
}

TEST_F(EventLog, ConsoleOutputIsCapturedOnlyWhileSwitchedOn) {
  ASSERT_TRUE(build({{"code", "ret.v"}}));
  Console_Debug().WriteFormatted("before %d\n", 1);
  DebugOutput_CaptureOn = true;
  Console_Debug().WriteFormatted("kept %d\n", 2);
  DebugOutput_CaptureOn = false;
  Console_Debug().WriteFormatted("after %d\n", 3);
  EXPECT_EQ(CaptureReply(), "kept 2\n");
  EXPECT_EQ(CaptureReply(), "");
}

}  // namespace
