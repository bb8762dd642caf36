// The window area's built-ins, called through the implementations it hands over by name and
// through the rows it registers.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/value_ops.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "window/builtins_input.h"
#include "window/builtins_window.h"
#include "window/window_fixture.h"

namespace {

// Calls the keyboard, mouse, window, display and clipboard built-ins by name and compares what
// they return with the state behind them. SetUp clears the table of provided implementations and
// fills it again on top of the window fixture. call looks a name up there first, falls back to the
// function table, and keeps the result until TearDown releases it. Input tests feed messages, run
// frame() and then check.
class BuiltinsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Builtin_ClearProvided();
    InputBuiltins_Provide();
    WindowBuiltins_ProvideAll();
    PlatformBuiltins_Provide();
  }
  void TearDown() override {
    for (RValue& r : results) RValue_Release(&r);
    Builtin_ClearProvided();
    WindowTest::TearDown();
  }
  // Calls a built-in with number or text arguments; the result lives until the test ends.
  RValue& call(const char* name, std::vector<RValue> args = {}) {
    // A name without a handed-over implementation is resolved to an id, and the id is checked
    // against the table's bounds before it is used as an index.
    BuiltinFunction fn = Builtin_Provided(name);
    if (!fn) {
      int32_t id = -1;
      if (FunctionId_Resolve(name, &id) && id >= 0 && id < FunctionTable_Count) fn = FunctionTable[id].implementation;
    }
    EXPECT_NE(fn, nullptr) << name;
    results.emplace_back();
    RValue& out = results.back();
    // Set before the call, so that a name with no implementation still leaves a defined value to
    // read here and to release in TearDown.
    out = RValue_Undefined();
    if (fn) fn(out, nullptr, nullptr, int(args.size()), args.data());
    for (RValue& a : args) RValue_Release(&a);
    return out;
  }
  static RValue n(double v) { return RValue_Real(v); }
  static RValue s(const char* t) {
    RValue v{};
    RValue_InitStringN(&v, t, std::strlen(t));
    return v;
  }
  static std::string text(const RValue& v) {
    // Any other kind gives "?", so a wrong result kind shows as a plain mismatch and str is not
    // read as a pointer. The stored length is used, which keeps a zero byte inside the text.
    return v.Kind() == VALUE_STRING && v.str && v.str->text ? std::string(v.str->text, size_t(v.str->length)) : "?";
  }
  // Adding at the end of a deque leaves references to earlier elements valid. call hands out such
  // references, and a vector could move its elements when it grows.
  std::deque<RValue> results;
};

TEST_F(BuiltinsTest, KeyboardChecksOverPseudoKeysAndRange) {
  // With nothing held, code 0 (no key) reads 1 and code 1 (any key) reads 0; one key down swaps
  // the two.
  EXPECT_EQ(call("keyboard_check", {n(0)}).real, 1);
  EXPECT_EQ(call("keyboard_check", {n(1)}).real, 0);
  keyMsg('K', true);
  frame();
  struct Case {
    const char* name;
    double key, want;
  };
  // Codes outside 0 to 255 read 0. keyboard_check_direct stays 0 for a key that came in through
  // keyMsg, while the synthetic press further down makes it 1.
  const Case cases[] = {
      {"keyboard_check", 0, 0},          {"keyboard_check", 1, 1},          {"keyboard_check", 'K', 1},
      {"keyboard_check", 256, 0},        {"keyboard_check", -1, 0},         {"keyboard_check_pressed", 1, 1},
      {"keyboard_check_pressed", 0, 0},  {"keyboard_check_released", 0, 1}, {"keyboard_check_direct", 'K', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.name, {n(c.key)}).real, c.want) << c.name << " " << c.key;
  frame();
  EXPECT_EQ(call("keyboard_check_pressed", {n(1)}).real, 0) << "the edge lasts one frame";
}

TEST_F(BuiltinsTest, MouseClearOfAnyClearsAllThreeButtons) {
  send(WM_LBUTTONDOWN, 0, point(1, 1));
  send(WM_RBUTTONDOWN, 0, point(1, 1));
  frame();
  // Button -1 stands for any button and 0 for none, so after the last clear button 0 reads 1 at
  // once.
  EXPECT_EQ(call("mouse_check_button", {n(-1)}).real, 1);
  call("mouse_clear", {n(1)});
  EXPECT_EQ(call("mouse_check_button", {n(1)}).real, 0);
  EXPECT_EQ(call("mouse_check_button", {n(2)}).real, 1);
  call("mouse_clear", {n(-1)});
  EXPECT_EQ(call("mouse_check_button", {n(0)}).real, 1);
  frame();
  EXPECT_EQ(call("mouse_check_button", {n(2)}).real, 0) << "the window side was cleared too";
}

TEST_F(BuiltinsTest, KeyMapMakesOneKeyReadAsAnother) {
  call("keyboard_set_map", {n(65), n(37)});
  EXPECT_EQ(call("keyboard_get_map", {n(65)}).real, 37);
  keyMsg('A', true);
  frame();
  EXPECT_EQ(call("keyboard_check", {n(37)}).real, 1);
  call("keyboard_unset_map");
  EXPECT_EQ(call("keyboard_get_map", {n(65)}).real, 65);
}

TEST_F(BuiltinsTest, SyntheticKeysArriveThroughTheQueue) {
  call("keyboard_key_press", {n('M')});
  // The press travels as a queued event, so pump() has to deliver it before frame() can take it
  // into the key state.
  pump();
  frame();
  EXPECT_EQ(call("keyboard_check", {n('M')}).real, 1);
  EXPECT_EQ(call("keyboard_check_direct", {n('M')}).real, 1);
  call("keyboard_key_release", {n('M')});
  pump();
  frame();
  EXPECT_EQ(call("keyboard_check_released", {n('M')}).real, 1);
}

TEST_F(BuiltinsTest, WindowAndDisplayBuiltins) {
  call("window_set_caption", {s("Fish!")});
  EXPECT_EQ(text(call("window_get_caption")), "Fish!");
  EXPECT_EQ(call("window_get_width").real, 320);
  EXPECT_EQ(call("window_get_visible").real, 1);
  call("display_set_timing_method", {n(1)});
  // The value 2 is refused and leaves the 1 set just before.
  call("display_set_timing_method", {n(2)});
  EXPECT_EQ(call("display_get_timing_method").real, 1);
  EXPECT_EQ(call("display_get_width").real, 640) << "before the display reports its size";
  EXPECT_EQ(call("display_set_size", {n(800), n(600)}).real, 0) << "no display-mode hook";
  // 0x104 comes out as 4, so the bit above the low byte is dropped. The call itself does not
  // finish the reset; it leaves a countdown of 1.
  call("display_reset", {n(0x104), n(1)});
  EXPECT_EQ(DisplayState.antialias, 4);
  EXPECT_TRUE(DisplayState.vsync);
  EXPECT_EQ(DisplayResetCountdown, 1);
  RValue& rects = call("window_get_visible_rects", {n(0), n(0), n(10), n(10)});
  ASSERT_EQ(rects.Kind(), VALUE_ARRAY);
  EXPECT_EQ(RValue_ArrayElementPtr(&rects, 2)->real, 10);
  EXPECT_NE(RValue_ArrayElementPtr(&rects, 7), nullptr) << "eight numbers per monitor";
  EXPECT_EQ(RValue_ArrayElementPtr(&rects, 8), nullptr);
}

TEST_F(BuiltinsTest, ClipboardBuiltins) {
  call("clipboard_set_text", {s("bait")});
  EXPECT_EQ(call("clipboard_has_text").real, 1);
  EXPECT_EQ(text(call("clipboard_get_text")), "bait");
  call("clipboard_set_text", {s("")});
  EXPECT_EQ(call("clipboard_has_text").real, 0);
  // Without an argument the built-in returns 0 and does not fail.
  EXPECT_EQ(call("clipboard_set_text").real, 0);
}

TEST_F(BuiltinsTest, KeyboardStringAndLastChar) {
  keyMsg('Z', true);
  WinInput_Char('z');
  frame();
  // The string is built from the character message, not from the key code: key 'Z' with character
  // 'z' gives "z".
  EXPECT_EQ(IO_GetKeyboardString(), "z");
  IO_SetLastChar('A');
  EXPECT_EQ(IO_GetLastChar(), 'A');
}

// keyboard_lastchar written with a character past ASCII reads back the same character.
TEST_F(BuiltinsTest, KeyboardLastCharTakesTheWholeFirstCharacter) {
  BuiltinVar_ClearAll();
  BuiltinVar_RegisterAll();
  const int32_t id = BuiltinVar_Find("keyboard_lastchar");
  ASSERT_GE(id, 0);
  // One character of each UTF-8 length, from one to four bytes. The "tail" added behind it must be
  // dropped when the variable is set.
  for (const std::string want : {"A", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    RValue v;
    RValue_InitCString(&v, (want + "tail").c_str());
    EXPECT_TRUE(BuiltinVar_Set(nullptr, id, ARRAY_INDEX_NONE, &v));
    RValue_Release(&v);
    RValue out = RValue_Undefined();
    EXPECT_TRUE(BuiltinVar_Get(nullptr, id, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(text(out), want);
    RValue_Release(&out);
  }
  BuiltinVar_ClearAll();
}

}  // namespace
