// The platform family: its registration order with the other platforms' names, and the built-ins
// that answer from this machine.
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_core.h"
#include "gfx/vertex_buffer.h"
#include "platform/os_services.h"
#include "platform/sandbox.h"
#include "script/builtins_rows.h"
#include "script/constants.h"
#include "script/runtime_flags.h"
#include "script/function_table.h"
#include "window/window_fixture.h"

namespace {

// Rebuilds the function table with the platform rows only, in the order that decides their ids,
// and calls built-ins straight through it. Tests that need other families register them on top.
class PlatformFamilyTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FunctionTable_Free();
    InitVexaFunctions();
    InitWin8Functions();
    InitPushFunctions();
  }
  // Results live until here, so a test may keep using what call() returned. The opener override is
  // process-wide and would otherwise reach the next test.
  void TearDown() override {
    for (RValue& r : results) RValue_Release(&r);
    FunctionTable_Free();
    Os_SetUrlOpenerForTests(nullptr);
    WindowTest::TearDown();
  }
  // The id is the row's position in the table, so comparing two ids compares registration order. A
  // name that is not registered gives -1.
  static int32_t idOf(const char* name) {
    for (int32_t i = 0; i < FunctionTable_Count; ++i)
      if (std::strcmp(BuiltinFunctionEntry_Name(&FunctionTable[i]), name) == 0) return i;
    return -1;
  }
  // Calls row name; a script error is caught and its text kept in error.
  RValue& call(const char* name, std::vector<RValue> args = {}) {
    // A missing row is reported as a test failure and then skipped, so the test goes on with an
    // undefined result instead of indexing the table with -1.
    const int32_t id = idOf(name);
    EXPECT_GE(id, 0) << name;
    results.emplace_back();
    RValue& out = results.back();
    // Both the result and the error text are set afresh, so a built-in that writes nothing reads
    // as undefined and an earlier error cannot be mistaken for this call's.
    out = RValue_Undefined();
    error.clear();
    if (id >= 0) {
      // The implementation is reached directly through the table here, so the current row has to
      // be set by hand first.
      CurrentBuiltin = &FunctionTable[id];
      try {
        FunctionTable[id].implementation(out, nullptr, nullptr, int(args.size()), args.data());
      } catch (const VXARSException& e) {
        // The script error's own text is the framed message's last line.
        error = e.what();
        const size_t cut = error.rfind('\n');
        if (cut != std::string::npos) error = error.substr(cut + 1);
      }
    }
    // call() owns its arguments. The exception is caught above, so they are released after a
    // script error too.
    for (RValue& a : args) RValue_Release(&a);
    return out;
  }
  static RValue n(double v) { return RValue_Real(v); }
  // Passes the length explicitly, so a string with zero bytes inside, as in the digest test,
  // arrives whole.
  static RValue s(const std::string& t) {
    RValue v{};
    RValue_InitStringN(&v, t.data(), t.size());
    return v;
  }
  // Anything that is not a string gives "?", which keeps it apart from a valid empty string.
  static std::string text(const RValue& v) {
    return v.Kind() == VALUE_STRING && v.str && v.str->text ? std::string(v.str->text, size_t(v.str->length)) : "?";
  }
  // A deque keeps references to its elements valid when it grows at the end. A vector could move
  // them and leave an earlier call()'s reference dangling.
  std::deque<RValue> results;
  std::string error;
};

TEST_F(PlatformFamilyTest, TheFamilyIsRegisteredInItsOrder) {
  const char* order[] = {"Vexa_AddVirtualKey", "virtual_key_hide", "achievement_post", "cloud_synchronise",
                         "url_open", "url_get_domain", "ads_enable", "shop_leave_rating", "get_timer",
                         "os_get_info", "code_is_compiled", "display_get_dpi_x", "display_set_gui_maximize",
                         "Vexa_OF_IsOnline", "openfeint_send_result", "Vexa_MouseCheckButton",
                         "device_mouse_y_to_gui", "os_is_paused", "window_has_focus", "base64_encode",
                         "sha1_file", "os_lock_orientation", "analytics_event_ext",
                         "winphone_tile_small_background_image", "ars_release_mode", "extension_stubfunc_string",
                         "ps4_share_screenshot_enable", "xboxone_get_user_count", "switch_mask_profanity",
                         "win8_livetile_tile_notification", "uwp_device_touchscreen_available",
                         "push_local_notification", "push_set_application_badge_number"};
  // Starting at -1 also catches an unregistered name, since -1 is not greater than -1. If a later
  // name is missing, last falls back to -1 and the remaining names are still checked.
  int32_t last = -1;
  for (const char* name : order) {
    const int32_t id = idOf(name);
    EXPECT_GT(id, last) << name;
    last = id;
  }
  EXPECT_EQ(PlatformStubs_NotSupportedCount(), 336u);
  // The blank is part of the registered name, and a lookup must spell it the same way.
  EXPECT_GE(idOf("switch_controller_get_default joycon_assignment"), 0) << "the name with the blank";
  // The other platforms' lists interleave as registered: xboxlive's first 29, uwp, the rest.
  EXPECT_LT(idOf("xboxlive_get_file_error"), idOf("uwp_was_terminated"));
  EXPECT_LT(idOf("uwp_check_privilege"), idOf("xboxlive_fire_event"));
  EXPECT_LT(idOf("psn_user_for_pad"), idOf("matchmaking_reset_create_params"));
  EXPECT_LT(idOf("matchmaking_join_invite"), idOf("psn_set_content_restriction"));
  EXPECT_LT(idOf("psn_show_error_dialog"), idOf("ps4_gamepad_reset_colour"));
}

TEST_F(PlatformFamilyTest, StubsAnswerTheirFixedValues) {
  std::string log;
  EXPECT_EQ(call("xboxone_get_user_count").real, -1);
  EXPECT_EQ(call("switch_get_operation_mode", {n(1), n(2)}).real, -1);
  EXPECT_EQ(call("win8_share_text", {s("x")}).real, 0);
  EXPECT_EQ(call("winphone_tile_title", {n(3)}).real, 0);
  EXPECT_EQ(call("push_get_first_local_notification", {n(0)}).real, -1);
  // Slots 5 and -1 are refused and 4 is accepted, which checks both ends of the range.
  call("ads_disable", {n(5)});
  EXPECT_EQ(error, "Illegal advertising slot number");
  call("ads_disable", {n(-1)});
  EXPECT_EQ(error, "Illegal advertising slot number");
  call("ads_disable", {n(4)});
  EXPECT_EQ(error, "");
  // Parameters after the event name are read in pairs. "k", 1 is a good pair, but 2, 3 has a
  // number where the key string belongs. In the next call the 9 has no partner and is skipped.
  call("analytics_event_ext", {s("ev"), s("k"), n(1), n(2), n(3)});
  EXPECT_EQ(error, "malformed analytics parameter must be string, number pair");
  call("analytics_event_ext", {s("ev"), s("k"), n(1), n(9)});
  EXPECT_EQ(error, "") << "an unpaired last argument is not read";
  // This row accepts a variable number of arguments, so its implementation itself has to refuse an
  // empty call.
  call("winphone_tile_cycle_images");
  EXPECT_EQ(error, "Illegal argument count");
}

TEST_F(PlatformFamilyTest, ArsReleaseModeBindsTheCheckedOrTheFastAccessors) {
  // These families must be in the table before ars_release_mode runs, because it swaps the
  // implementations of their existing rows.
  DS_RegisterGrids();
  VertexBuffer_RegisterBuiltins();
  const char* switched[] = {"ds_grid_get", "ds_grid_set", "vertex_position", "vertex_colour"};
  auto implementations = [&] {
    std::vector<BuiltinFunction> out;
    // The id is looked up on every call, so the lambda reads the implementation bound at that
    // moment. A missing row gives null.
    for (const char* name : switched) out.push_back(idOf(name) >= 0 ? FunctionTable[idOf(name)].implementation : nullptr);
    return out;
  };
  const std::vector<BuiltinFunction> checked = implementations();
  call("ars_release_mode", {n(1)});  // true: release mode, the fast forms
  EXPECT_FALSE(Platform_CheckedMode);
  const std::vector<BuiltinFunction> fast = implementations();
  for (size_t i = 0; i < fast.size(); ++i) EXPECT_NE(fast[i], checked[i]) << switched[i];
  // Leaving release mode must bring back exactly the implementations that were bound at
  // registration, along with the data structure checks.
  call("ars_release_mode", {n(0)});
  EXPECT_TRUE(Platform_CheckedMode);
  EXPECT_EQ(implementations(), checked);
  EXPECT_TRUE(DS_ChecksEnabled);
}

// Rows carry their own argument counts, also where another area provides the implementation.
TEST_F(PlatformFamilyTest, ProvidedRowsKeepTheirArgumentCounts) {
  // A count of -1 marks a row that takes a variable number of arguments.
  const struct {
    const char* name;
    int32_t count;
  } cases[] = {{"achievement_post", 2}, {"achievement_send_challenge", 5}, {"cloud_file_save", 2},
               {"cloud_synchronise", 0}, {"Vexa_OF_SetURL", 1}, {"achievement_map_leaderboard", -1},
               {"display_set_gui_maximise", 2}, {"virtual_key_add", 5}, {"winphone_tile_title", 1},
               {"winphone_tile_cycle_images", -1}, {"ads_move", 3}, {"analytics_event_ext", -1}};
  for (const auto& c : cases) {
    // -2 matches no expected count, so a lookup that writes nothing fails the comparison.
    int32_t count = -2;
    FunctionTable_Get(idOf(c.name), nullptr, nullptr, &count);
    EXPECT_EQ(count, c.count) << c.name;
  }
}

TEST_F(PlatformFamilyTest, GuiSizeAndMaximise) {
  // With no GUI size set, the width is that of the surface. Setting a size overrides it, and
  // maximising drops that size again, so the width returns from 320 to 160. Offsets left out of
  // the call are stored as kGuiNoOffset.
  GuiLayout.surfaceWidth = 160;
  EXPECT_EQ(call("display_get_gui_width").real, 160);
  call("display_set_gui_size", {n(320), n(240)});
  EXPECT_EQ(call("display_get_gui_width").real, 320);
  call("display_set_gui_maximise", {n(2), n(3)});
  EXPECT_EQ(call("display_get_gui_width").real, 160);
  EXPECT_EQ(GuiLayout.maximiseOffsetX, kGuiNoOffset);
  EXPECT_EQ(GuiLayout.maximiseScaleY, 3.0f);
  // Window to GUI rounds down: -0.5 gives -1.
  GuiLayout.m00 = 0.5f;
  // Mouse x 1 becomes 1 * 0.5 - 1 = -0.5. Rounding down gives -1, where truncation would give 0.
  GuiLayout.tx = -1.0f;
  Input.mouseX[0] = 1;
  EXPECT_EQ(call("device_mouse_x_to_gui", {n(0)}).real, -1);
  // Device 10 is out of range. The GUI query answers undefined, while the raw one answers 0.
  EXPECT_EQ(call("device_mouse_x_to_gui", {n(10)}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(call("device_mouse_raw_x", {n(10)}).real, 0);
}

TEST_F(PlatformFamilyTest, VirtualKeysHandOutHandlesFromOne) {
  EXPECT_EQ(call("virtual_key_add", {n(0), n(0), n(10), n(10), n(65)}).real, 1);
  EXPECT_EQ(call("virtual_key_add", {n(0), n(0), n(10), n(10), n(66)}).real, 2);
  call("virtual_key_show", {n(2)});
  // A handle is the record's index plus one, so handle 2 is virtualButtons[1] and handle 0 is
  // never valid.
  EXPECT_EQ(Input.virtualButtons[1].flags, 3u);
  call("virtual_key_delete", {n(0)});
  EXPECT_EQ(error, "Illegal virtual key handle");
  call("virtual_key_delete", {n(1)});
  EXPECT_EQ(call("virtual_key_add", {n(0), n(0), n(1), n(1), n(67)}).real, 1) << "a freed record is reused";
}

TEST_F(PlatformFamilyTest, DigestsAndBase64) {
  EXPECT_EQ(text(call("md5_string_utf8", {s("")})), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(text(call("sha1_string_utf8", {s("abc")})), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // "a" as one 16-bit unit: 61 00.
  EXPECT_EQ(text(call("md5_string_unicode", {s("a")})), "4144e195f46de78a3623da7364d04f11");
  // U+1F600 as low 16 bits then the rest: 00 F6 01 00.
  const std::string units("\x00\xF6\x01\x00", 4);
  // This layout is not UTF-16: 0x1F600 is written as its low 16 bits, F600, then the remaining 1,
  // each low byte first. A surrogate pair would give 3D D8 00 DE and another digest. The expected
  // bytes contain zeros, hence the explicit length of 4.
  EXPECT_EQ(text(call("sha1_string_unicode", {s("\xF0\x9F\x98\x80")})),
            text(call("sha1_string_utf8", {s(units)})));
  EXPECT_EQ(text(call("base64_encode", {s("fish")})), "ZmlzaA==");
  // Decoding ends at the padding, so the valid group after it is ignored.
  EXPECT_EQ(text(call("base64_decode", {s("ZmlzaA==Zm9v")})), "fish");
  EXPECT_EQ(text(call("md5_file", {s("no such file.txt")})), "");
}

TEST_F(PlatformFamilyTest, UrlOpenRules) {
  // The command "true" exits successfully without opening anything. url_open answers 0 when the
  // launch worked and 1 when it did not.
  Os_SetUrlOpenerForTests("true");
  EXPECT_EQ(call("url_open", {s("https://example.org/a")}).real, 0);
  EXPECT_EQ(error, "");
  // Without a scheme the text is tried as a saved or included file, and no such file exists here.
  call("url_open", {s("example.org")});
  EXPECT_EQ(error,
            "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
            "file.");
  // The scheme is matched without regard to case, so mixed case does not get a file URL through.
  call("url_open", {s("FiLe:/etc/passwd")});
  EXPECT_EQ(error, "file URI protocol not support.");
  call("url_open", {n(3)});
  EXPECT_EQ(error, "Illegal argument type");
  call("url_open_full", {s("https://example.org"), s("_blank"), s("opts")});
  EXPECT_EQ(error, "");
  EXPECT_EQ(call("url_open", {s("https://example.org/\nx")}).real, 1);
  EXPECT_EQ(error, "Could not launch openUrl") << "control characters are refused";
  Os_SetUrlOpenerForTests("/nonexistent/opener");
  EXPECT_EQ(call("url_open", {s("https://example.org")}).real, 1);
  EXPECT_EQ(error, "Could not launch openUrl");
  EXPECT_EQ(text(call("url_get_domain", {n(0)})), "localhost");
}

std::string g_handedOver;
// Replaces the system's URL handler: it keeps the URL for the test to compare and reports a
// successful start.
int32_t takeUrl(const std::string& url) {
  g_handedOver = url;
  return kOpenUrlStarted;
}
int32_t noOpener(const std::string&) { return kOpenUrlNoOpener; }

TEST_F(PlatformFamilyTest, UrlOpenOfASavedFileHandsOverAFileUrlOfTheWholePath) {
  // The ASSERTs come before the handler is installed, so a failed one cannot leave it behind.
  // TearDown clears the opener only, which is why the test resets the handler itself.
  ASSERT_TRUE(LoadSave_WriteSaveFile("opened/notes.txt", "x", 1));
  std::string path;
  ASSERT_EQ(LoadSave_SavePath(&path, 2048, "opened/notes.txt"), 0);
  ASSERT_EQ(path[0], '/');
  Os_SetUrlHandlerForTests(takeUrl);
  g_handedOver.clear();
  // The game's backslash path must find the file written with a forward slash.
  EXPECT_EQ(call("url_open", {s("opened\\notes.txt")}).real, 0);
  EXPECT_EQ(error, "");
  // The path begins with a slash, so the URL has three slashes and an empty host. With only two,
  // the first folder would be taken for the host name.
  EXPECT_EQ(g_handedOver, "file://" + path) << "no folder of the path reads as a host";
  Os_SetUrlHandlerForTests(nullptr);
  LoadSave_DeleteSaveFile("opened/notes.txt");
}

TEST_F(PlatformFamilyTest, AMachineWithoutAnyOpenerAnswersOneWithoutAnError) {
  // Having no opener at all differs from an opener that fails to start: both answer 1, but only
  // the failure raises a script error.
  Os_SetUrlHandlerForTests(noOpener);
  EXPECT_EQ(call("url_open", {s("https://example.org")}).real, 1);
  EXPECT_EQ(error, "") << "the game goes on";
  Os_SetUrlHandlerForTests(nullptr);
}

TEST_F(PlatformFamilyTest, LanguageCodesFollowTheTable) {
  // Codes are normalised through a table, so the answer can differ from the input. Unknown and
  // empty codes both give "--".
  EXPECT_STREQ(Os_LanguageCodeOf("da"), "da");
  EXPECT_STREQ(Os_LanguageCodeOf("hsb"), "dsb") << "Upper Sorbian shares the identifier";
  EXPECT_STREQ(Os_LanguageCodeOf("nb"), "no");
  EXPECT_STREQ(Os_LanguageCodeOf("xx"), "--");
  EXPECT_STREQ(Os_LanguageCodeOf(""), "--");
}

TEST_F(PlatformFamilyTest, InformationBuiltins) {
  EXPECT_EQ(call("code_is_compiled").real, 1);
  EXPECT_EQ(call("Vexa_GetDevice").real, -1);
  EXPECT_EQ(text(call("os_get_config")), "Default");
  EXPECT_EQ(call("display_get_dpi_x").real, 96) << "the dummy display";
  EXPECT_EQ(call("os_is_paused").real, 0);
  EXPECT_GE(call("get_timer").real, 0);
}

}  // namespace

namespace {

// A missing constant gives -12345, which none of the expected numbers equals, so the check fails
// instead of reading through null.
double constant(const char* name) {
  RValue* v = Constant_Find(name);
  return v ? v->real : -12345;
}

TEST(OsConstants, TheLayeredFlagGatesPspAndTheVirtualKeyboardConstants) {
  const bool saved = Game_Version2;
  // The hook has to be in place before registration, which runs it to add the OS constants.
  // Registration also depends on Game_Version2, so the table is freed and rebuilt after each
  // change of the flag.
  Constant_OsConstantsHook = InitOsConstants;
  Game_Version2 = false;  // the first start-up pass: no data file read yet
  Constant_FreeAll();
  Constant_RegisterBuiltins();
  EXPECT_EQ(constant("os_psp"), 2);
  EXPECT_EQ(Constant_Find("kbv_type_default"), nullptr);
  EXPECT_EQ(constant("device_tablet"), constant("device_ios_ipad"));
  EXPECT_EQ(constant("os_llvm_winphone"), 65543);
  EXPECT_EQ(constant("ds_type_priority"), 6);
  EXPECT_EQ(constant("browser_not_a_browser"), -1);
  Game_Version2 = true;
  Constant_FreeAll();
  Constant_RegisterBuiltins();
  EXPECT_EQ(Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(constant("kbv_returnkey_emergency"), 11);
  // Leaves the table empty and the flag and hook as other tests expect them.
  Constant_FreeAll();
  Game_Version2 = saved;
  Constant_OsConstantsHook = nullptr;
}

}  // namespace
