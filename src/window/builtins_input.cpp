// Keyboard and mouse built-ins and the input built-in variables.
#include "window/builtins_input.h"

#include <cstring>

#include "core/console.h"
#include "core/value_ops.h"
#include "platform/window_system.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_utf8.h"
#include "window/builtins_common.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/viewport.h"
#include "world/game_header.h"

namespace {

int32_t argInt(RValue* args, int i) { return RValue_ArgInt32(args, i); }

VX_BUILTIN(F_KeyboardCheck) { Builtin_SetReal(result, Truth(IO_KeyboardCheck(argInt(args, 0)))); }
VX_BUILTIN(F_KeyboardCheckPressed) { Builtin_SetReal(result, Truth(IO_KeyboardCheckPressed(argInt(args, 0)))); }
VX_BUILTIN(F_KeyboardCheckReleased) { Builtin_SetReal(result, Truth(IO_KeyboardCheckReleased(argInt(args, 0)))); }
// Asks the window system for the key's state, where the checks above read the IO state.
VX_BUILTIN(F_KeyboardCheckDirect) { Builtin_SetReal(result, Truth(WinSys_KeyDown(argInt(args, 0)))); }
VX_BUILTIN(F_MouseCheckButton) { Builtin_SetReal(result, Truth(IO_MouseCheckButton(argInt(args, 0), 0))); }
VX_BUILTIN(F_MouseCheckButtonPressed) {
  Builtin_SetReal(result, Truth(IO_MouseCheckButtonPressed(argInt(args, 0), 0)));
}
VX_BUILTIN(F_MouseCheckButtonReleased) {
  Builtin_SetReal(result, Truth(IO_MouseCheckButtonReleased(argInt(args, 0), 0)));
}
VX_BUILTIN(F_MouseWheelUp) { Builtin_SetReal(result, Truth(IO_WheelUp(0))); }
VX_BUILTIN(F_MouseWheelDown) { Builtin_SetReal(result, Truth(IO_WheelDown(0))); }

VX_BUILTIN(F_KeyboardClear) {
  const int32_t key = argInt(args, 0);
  // Pumping comes before the clear, so that input still waiting in the queue is taken in first and
  // wiped too. The other way round, a queued press could set the key again right after the clear.
  Window_PumpMessages();
  IO_ClearKey(key);
  Builtin_SetReal(result, 0);
}

VX_BUILTIN(F_MouseClear) {
  const int32_t button = argInt(args, 0);
  Window_PumpMessages();
  if (button == -1) {
    // -1 stands for all buttons here, which means 1, 2 and 3; any other number is passed on as one
    // button.
    for (int32_t b = 1; b <= 3; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
  Builtin_SetReal(result, 0);
}

VX_BUILTIN(F_IoClear) {
  Window_PumpMessages();
  IO_ClearState();
  Builtin_SetReal(result, 0);
}

VX_BUILTIN(F_KeyboardGetMap) { Builtin_SetReal(result, IO_GetKeyMap(argInt(args, 0))); }
VX_BUILTIN(F_KeyboardSetMap) {
  const int32_t key = argInt(args, 0), to = argInt(args, 1);
  IO_SetKeyMap(key, to);
  Builtin_SetReal(result, 0);
}
VX_BUILTIN(F_KeyboardUnsetMap) {
  // Maps each key code to itself, which removes every remapping at once.
  for (int32_t k = 0; k < kKeyCount; ++k) IO_SetKeyMap(k, k);
  Builtin_SetReal(result, 0);
}

VX_BUILTIN(F_KeyboardGetNumlock) {
  // While the key is held down the answer is false, even if the toggle is already on.
  Builtin_SetReal(result, Truth(WinSys_KeyToggled(VK_NUMLOCK) && !WinSys_KeyDown(VK_NUMLOCK)));
}
VX_BUILTIN(F_KeyboardSetNumlock) {
  const bool on = RValue_ArgBool(args, 0);
  // The key can only flip the state, so it is injected only when the wanted state differs. Asking
  // for on when it is already on sends nothing.
  if (on != WinSys_KeyToggled(VK_NUMLOCK)) {
    // The second argument is true for a release, so this is one full stroke: down, then up.
    WinSys_InjectKey(VK_NUMLOCK, false);
    WinSys_InjectKey(VK_NUMLOCK, true);
  }
}
VX_BUILTIN(F_KeyboardKeyPress) { WinSys_InjectKey(argInt(args, 0), false); }
VX_BUILTIN(F_KeyboardKeyRelease) { WinSys_InjectKey(argInt(args, 0), true); }
// Leaves result as the caller set it up; shared by the rows that exist only so that scripts can
// call them.
VX_BUILTIN(F_Nothing) {}
VX_BUILTIN(F_LoadInfo) {
  DebugConsole->WriteFormatted("load_info(str) not supported\n");
  Builtin_SetReal(result, 0);
}

// Variables.
bool getMouseX(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(Device_MouseX(0));
  return true;
}
bool getMouseY(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(Device_MouseY(0));
  return true;
}
bool getMouseButton(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(IO_GetMouseButton(0));
  return true;
}
// Script numbers are rounded to the nearest integer before they reach the input state; the other
// numeric setters below do the same.
bool setMouseButton(VXObjectBase*, int32_t, const RValue* v) {
  IO_SetMouseButton(BuiltinVar_NearestInt(BuiltinVar_Number(v)), 0);
  return true;
}
bool getLastButton(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(IO_GetLastMouseButton(0));
  return true;
}
bool setLastButton(VXObjectBase*, int32_t, const RValue* v) {
  IO_SetLastMouseButton(BuiltinVar_NearestInt(BuiltinVar_Number(v)), 0);
  return true;
}
bool getKey(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(IO_GetKey());
  return true;
}
bool setKey(VXObjectBase*, int32_t, const RValue* v) {
  IO_SetKey(BuiltinVar_NearestInt(BuiltinVar_Number(v)));
  return true;
}
bool getLastKey(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(IO_GetLastKey());
  return true;
}
bool setLastKey(VXObjectBase*, int32_t, const RValue* v) {
  IO_SetLastKey(BuiltinVar_NearestInt(BuiltinVar_Number(v)));
  return true;
}
// Appends one code point as one to four UTF-8 bytes. The lead byte tells the length and each
// following byte carries six bits under the 0x80 mark.
void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    // For example 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example 0x20AC gives 0xE2, 0x82, 0xAC.
    out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  } else {
    // The mask of 7 keeps the lead byte within 0xF0 to 0xF7, so the four-byte form holds 21 bits.
    out += char(0xF0 | ((c >> 18) & 7)), out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
}
bool getLastChar(VXObjectBase*, int32_t, RValue* out) {
  std::string s;
  const int32_t c = IO_GetLastChar();
  // Zero means no character and gives an empty string instead of a string holding a zero byte. The
  // mask cuts the number to the 21 bits that appendUtf8 can encode.
  if (c != 0) appendUtf8(s, uint32_t(c) & 0x1FFFFF);
  RValue_InitStringN(out, s.data(), s.size());
  return true;
}
// A value that is no string, or an empty string, leaves the last character as it was, and the call
// still returns true.
bool setLastChar(VXObjectBase*, int32_t, const RValue* v) {
  // The whole first character: its first byte alone is no character past ASCII.
  if (v->Kind() == VALUE_STRING && v->str && v->str->text && v->str->length > 0) {
    const char* p = v->str->text;
    // The end pointer bounds the decoding to the string's own bytes. Only the first code point
    // counts: a two-character text starting with 0xC3 0xA9 stores 0xE9.
    IO_SetLastChar(int32_t(Utf8_NextCodePoint(p, p + v->str->length)));
  }
  return true;
}
bool getKeyboardString(VXObjectBase*, int32_t, RValue* out) {
  const std::string s = IO_GetKeyboardString();
  RValue_InitStringN(out, s.data(), s.size());
  return true;
}
bool setKeyboardString(VXObjectBase*, int32_t, const RValue* v) {
  if (v->Kind() == VALUE_STRING && v->str && v->str->text) {
    // Built from the stored length, so the text needs no terminator of its own; c_str then
    // supplies one.
    const std::string text(v->str->text, size_t(v->str->length));
    IO_SetKeyboardString(text.c_str());
  } else {
    // A value that is no string is not converted to text: null is passed on.
    IO_SetKeyboardString(nullptr);
  }
  return true;
}

// Each row holds the script name, the implementation and the argument count.
const BuiltinRow kInputRows[] = {
    {"load_info", F_LoadInfo, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
};
// Kept in a table of its own because these rows are registered only under a condition, see
// InputBuiltins_RegisterMissing.
const BuiltinRow kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_Nothing, 4},
    {"keyboard_virtual_hide", F_Nothing, 0},
    {"keyboard_virtual_status", F_Nothing, 0},
    {"keyboard_virtual_height", F_Nothing, 0},
};
// Separate from kInputRows so that the virtual keyboard rows can be added between the two, which
// fixes the order in which new rows enter the table.
const BuiltinRow kInputTailRows[] = {
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_Nothing, 0},
    {"browser_input_capture", F_Nothing, 1},
};

}  // namespace

// Only offers implementations and adds no rows, so the virtual keyboard names can be offered here
// whatever the game header says.
void InputBuiltins_Provide() {
  WindowBuiltins_Provide(kInputRows);
  WindowBuiltins_Provide(kVirtualKeyboardRows);
  WindowBuiltins_Provide(kInputTailRows);
  // The null setter means no way to write the mouse position is offered.
  BuiltinVar_Provide("mouse_x", getMouseX, nullptr);
  BuiltinVar_Provide("mouse_y", getMouseY, nullptr);
  BuiltinVar_Provide("mouse_button", getMouseButton, setMouseButton);
  BuiltinVar_Provide("mouse_lastbutton", getLastButton, setLastButton);
  BuiltinVar_Provide("keyboard_key", getKey, setKey);
  BuiltinVar_Provide("keyboard_lastkey", getLastKey, setLastKey);
  BuiltinVar_Provide("keyboard_lastchar", getLastChar, setLastChar);
  BuiltinVar_Provide("keyboard_string", getKeyboardString, setKeyboardString);
}

// Must run after the owning family has registered its rows, since a name is added only if the
// table lacks it at this moment.
void InputBuiltins_RegisterMissing() {
  WindowBuiltins_AddMissing(kInputRows);
  // Reads the game header, so the header has to be loaded before this is called.
  if (GameHeader().layered()) WindowBuiltins_AddMissing(kVirtualKeyboardRows);
  WindowBuiltins_AddMissing(kInputTailRows);
}
