/*
 * Implements the script functions for the window, the display, the mouse position and the
 * clipboard. The functions are thin: they convert the script arguments, call the window, viewport
 * or window system layer and put the answer in result. Display queries and mode changes go through
 * the optional callbacks in Display_Hooks, with a fallback when a callback is not set. Constant
 * tables tie script names to the functions. WindowBuiltins_ProvideAll offers these by name, and
 * WindowBuiltins_RegisterMissing later adds display and window rows that the function table still
 * lacks.
 */
#include "window/builtins_window.h"

#include <string>

#include "core/array.h"
#include "core/clock.h"
#include "core/value_ops.h"
#include "platform/display_state.h"
#include "platform/window_system.h"
#include "window/builtins_common.h"
#include "window/main_window.h"
#include "window/viewport.h"

namespace {

int32_t argInt(RValue* args, int i) { return RValue_ArgInt32(args, i); }

VX_BUILTIN(F_WindowCenter) { Window_Center(); }
// Does not touch result, so the script gets whatever the caller put there beforehand.
VX_BUILTIN(F_Nothing) {}
// F_Zero and F_One give fixed answers for properties that are not tracked here.
VX_BUILTIN(F_Zero) { Builtin_SetReal(result, 0); }
VX_BUILTIN(F_One) { Builtin_SetReal(result, 1); }
VX_BUILTIN(F_WindowGetCaption) { Builtin_SetString(result, Window_GetCaption()); }
VX_BUILTIN(F_WindowGetColour) { Builtin_SetReal(result, Window_GetColour()); }
VX_BUILTIN(F_WindowGetCursor) { Builtin_SetReal(result, Window_GetCursor()); }
VX_BUILTIN(F_WindowGetFullscreen) { Builtin_SetReal(result, Truth(Window_GetFullscreen())); }
VX_BUILTIN(F_WindowGetWidth) { Builtin_SetReal(result, Window_GetClientWidth()); }
VX_BUILTIN(F_WindowGetHeight) { Builtin_SetReal(result, Window_GetClientHeight()); }
VX_BUILTIN(F_WindowGetX) { Builtin_SetReal(result, Window_GetX()); }
VX_BUILTIN(F_WindowGetY) { Builtin_SetReal(result, Window_GetY()); }
VX_BUILTIN(F_WindowSetCaption) {
  // Called without arguments, it sets an empty caption instead of reading args[0].
  const char* text = argc > 0 ? RValue_ArgString(args, 0) : "";
  Window_SetCaptionText(text);
}
VX_BUILTIN(F_WindowSetColour) { Window_SetColourValue(RValue_ArgUInt32(args, 0)); }
VX_BUILTIN(F_WindowSetCursor) { Window_SetCursorConstant(argInt(args, 0)); }
VX_BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreenWanted(RValue_ArgBool(args, 0)); }
VX_BUILTIN(F_WindowSetMinWidth) { Window_SetMinWidth(argInt(args, 0)); }
VX_BUILTIN(F_WindowSetMaxWidth) { Window_SetMaxWidth(argInt(args, 0)); }
VX_BUILTIN(F_WindowSetMinHeight) { Window_SetMinHeight(argInt(args, 0)); }
VX_BUILTIN(F_WindowSetMaxHeight) { Window_SetMaxHeight(argInt(args, 0)); }
VX_BUILTIN(F_WindowSetPosition) { Window_SetPosition(argInt(args, 0), argInt(args, 1)); }
VX_BUILTIN(F_WindowSetSize) { Window_SetSize(argInt(args, 0), argInt(args, 1)); }
VX_BUILTIN(F_WindowSetRectangle) {
  Window_SetRectangle(argInt(args, 0), argInt(args, 1), argInt(args, 2), argInt(args, 3));
}
VX_BUILTIN(F_WindowMouseGetX) { Builtin_SetReal(result, Window_GetMouseX()); }
VX_BUILTIN(F_WindowMouseGetY) { Builtin_SetReal(result, Window_GetMouseY()); }
VX_BUILTIN(F_WindowMouseSet) { Window_SetMousePosition(argInt(args, 0), argInt(args, 1)); }
VX_BUILTIN(F_WindowViewMouseGetX) { Builtin_SetReal(result, ViewPort_WindowToRoomX(argInt(args, 0))); }
VX_BUILTIN(F_WindowViewMouseGetY) { Builtin_SetReal(result, ViewPort_WindowToRoomY(argInt(args, 0))); }
VX_BUILTIN(F_WindowViewsMouseGetX) { Builtin_SetReal(result, Device_MouseX(0)); }
VX_BUILTIN(F_WindowViewsMouseGetY) { Builtin_SetReal(result, Device_MouseY(0)); }

// Returns a flat array with eight numbers per monitor: the part of the given rectangle on that
// monitor, then the monitor's own bounds, both as left, top, right, bottom. Take monitors
// 0,0,1920,1080 and 1920,0,3840,1080 and the rectangle 1800,100,2000,300. The first monitor gives
// 1800,100,1920,300 and the second 1920,100,2000,300, each followed by its bounds, so the array
// has 16 entries.
VX_BUILTIN(F_WindowGetVisibleRects) {
  const double x1 = RValue_ArgReal(args, 0), y1 = RValue_ArgReal(args, 1), x2 = RValue_ArgReal(args, 2),
               y2 = RValue_ArgReal(args, 3);
  RefDynamicArrayOfRValue* array = RValue_ArrayCreate();
  RValue_Release(&result);
  // The new array goes into result before it is filled, because the element writes below go
  // through result.
  RValue_InitArray(&result, array);
  int32_t n = 0;
  for (const WinRect& o : WinSys_Monitors()) {
    // The first four stay zero when the rectangle misses this monitor. It still takes its eight
    // places, so monitor m always starts at index 8 * m.
    double v[8] = {0, 0, 0, 0, double(o.left), double(o.top), double(o.right), double(o.bottom)};
    // The comparisons are strict: a rectangle that merely touches an edge, such as x1 = 1920
    // against right = 1920, does not count as overlapping.
    if (x2 > o.left && x1 < o.right && y2 > o.top && y1 < o.bottom) {
      v[0] = x1 > o.left ? x1 : o.left;
      v[1] = y1 > o.top ? y1 : o.top;
      v[2] = x2 < o.right ? x2 : o.right;
      v[3] = y2 < o.bottom ? y2 : o.bottom;
    }
    for (double d : v) {
      const RValue r = RValue_Real(d);
      // n runs on across monitors and is not reset per monitor.
      RValue_ArraySetElement(&result, &r, self, n++);
    }
  }
}

// The old content of result is released before the pointer replaces it.
VX_BUILTIN(F_WindowHandle) { RValue_Release(&result), result = RValue_Pointer(Platform_MainSdlWindow()); }
VX_BUILTIN(F_WindowDevice) {
  RValue_Release(&result);
  // Without a device callback the script gets a null pointer.
  result = RValue_Pointer(Display_Hooks.device ? Display_Hooks.device() : nullptr);
}

VX_BUILTIN(F_DisplayGetWidth) {
  // The callback's answer wins; the size kept in DisplayState is used only when none is set.
  Builtin_SetReal(result, Display_Hooks.displayWidth ? Display_Hooks.displayWidth() : DisplayState.displayWidth);
}
VX_BUILTIN(F_DisplayGetHeight) {
  Builtin_SetReal(result, Display_Hooks.displayHeight ? Display_Hooks.displayHeight() : DisplayState.displayHeight);
}
// -1 tells the script that the depth is unknown because no callback is set; the frequency below
// works the same way.
VX_BUILTIN(F_DisplayGetColourDepth) { Builtin_SetReal(result, Display_Hooks.colourDepth ? Display_Hooks.colourDepth() : -1); }
VX_BUILTIN(F_DisplayGetFrequency) { Builtin_SetReal(result, Display_Hooks.frequency ? Display_Hooks.frequency() : -1); }
VX_BUILTIN(F_DisplayMouseGetX) {
  int32_t x, y;
  // The call fills both coordinates, so y is needed even though only x is returned.
  WinSys_GetCursorPos(&x, &y);
  Builtin_SetReal(result, x);
}
VX_BUILTIN(F_DisplayMouseGetY) {
  int32_t x, y;
  WinSys_GetCursorPos(&x, &y);
  Builtin_SetReal(result, y);
}
VX_BUILTIN(F_DisplayMouseSet) { WinSys_SetCursorPos(argInt(args, 0), argInt(args, 1)); }

// Shared end of the mode setters. The reset callback runs whether or not the change succeeded, and
// after the answer has been stored.
void afterModeChange(RValue& result, bool ok) {
  Builtin_SetReal(result, Truth(ok));
  if (Display_Hooks.resetAfterModeChange) Display_Hooks.resetAfterModeChange();
}
VX_BUILTIN(F_DisplaySetSize) {
  const int32_t w = argInt(args, 0), h = argInt(args, 1);
  // A callback that is not set counts as a failed change: && stops at the null pointer and the
  // script gets 0.
  afterModeChange(result, Display_Hooks.setSize && Display_Hooks.setSize(w, h));
}
VX_BUILTIN(F_DisplaySetColourDepth) {
  const int32_t bits = argInt(args, 0);
  afterModeChange(result, Display_Hooks.setColourDepth && Display_Hooks.setColourDepth(bits));
}
VX_BUILTIN(F_DisplaySetFrequency) {
  const int32_t rate = argInt(args, 0);
  afterModeChange(result, Display_Hooks.setFrequency && Display_Hooks.setFrequency(rate));
}
VX_BUILTIN(F_DisplaySetAll) {
  const int32_t w = argInt(args, 0), h = argInt(args, 1), rate = argInt(args, 2), bits = argInt(args, 3);
  // The callback takes the rate before the bits, in the same order as the script arguments.
  afterModeChange(result, Display_Hooks.setAll && Display_Hooks.setAll(w, h, rate, bits));
}
VX_BUILTIN(F_DisplayTestAll) {
  const int32_t w = argInt(args, 0), h = argInt(args, 1), rate = argInt(args, 2), bits = argInt(args, 3);
  // Only asks whether the mode would work, so it does not go through afterModeChange and triggers
  // no reset.
  Builtin_SetReal(result, Truth(Display_Hooks.testAll && Display_Hooks.testAll(w, h, rate, bits)));
}
VX_BUILTIN(F_DisplayReset) {
  // Only the low 8 bits are kept, so 264 becomes 8. A missing argument means 0 here and false for
  // vsync.
  DisplayState.antialias = argc > 0 ? (argInt(args, 0) & 0xFF) : 0;
  DisplayState.vsync = argc > 1 && RValue_ArgBool(args, 1);
  // Passes on the stored values, so the callback sees the masked level and not the raw argument.
  if (Display_Hooks.setAntialiasVsync) Display_Hooks.setAntialiasVsync(DisplayState.antialias, DisplayState.vsync);
  // Set even when no callback is installed, and after the new settings are in place.
  DisplayResetCountdown = 1;
}
VX_BUILTIN(F_DisplayGetSleepMargin) { Builtin_SetReal(result, Clock_SleepMargin()); }
VX_BUILTIN(F_DisplaySetSleepMargin) { Clock_SetSleepMargin(argInt(args, 0)); }
VX_BUILTIN(F_DisplayGetTimingMethod) { Builtin_SetReal(result, DisplayState.timingMethod); }
VX_BUILTIN(F_DisplaySetTimingMethod) {
  const int32_t m = argInt(args, 0);
  // Numbers other than 0 and 1 are ignored, and the method set before stays in force.
  if (m == 0 || m == 1) DisplayState.timingMethod = m;
}

// The orientation row always answers 0.
const BuiltinRow kDisplayRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_Zero, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_ui_visibility", F_Zero, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
};

// Both spellings of colour share one function. Where a setter is F_Nothing, its getter gives a
// constant: after window_set_visible(0), window_get_visible still returns 1.
const BuiltinRow kWindowRows[] = {
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_One, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showborder", F_Nothing, 1},
    {"window_get_showborder", F_Zero, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_get_showicons", F_Zero, 0},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_stayontop", F_Zero, 0},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_sizeable", F_Zero, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_Nothing, 2},
};

VX_BUILTIN(F_ClipboardHasText) { Builtin_SetReal(result, Truth(WinSys_ClipboardHasText())); }
VX_BUILTIN(F_ClipboardGetText) { Builtin_SetString(result, WinSys_ClipboardText()); }
VX_BUILTIN(F_ClipboardSetText) {
  // Without an argument the clipboard stays as it is and the script gets 0. With one, result is
  // left untouched.
  if (argc < 1) {
    Builtin_SetReal(result, 0);
    return;
  }
  WinSys_SetClipboardText(std::string(Builtin_ArgText(args, 0)));
}

// These rows are offered by name only; WindowBuiltins_RegisterMissing does not add them to the
// table.
const BuiltinRow kMiscRows[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

}  // namespace

// An implementation that another area has already provided under the same name is kept, so the
// order in which areas call in decides which one is used.
void WindowBuiltins_ProvideAll() {
  WindowBuiltins_Provide(kDisplayRows);
  WindowBuiltins_Provide(kWindowRows);
  WindowBuiltins_Provide(kMiscRows);
}

// Belongs after the owning families have registered: names already in the table are skipped, and a
// row added here uses the provided implementation if there is one.
void WindowBuiltins_RegisterMissing() {
  WindowBuiltins_AddMissing(kDisplayRows);
  WindowBuiltins_AddMissing(kWindowRows);
}
