/*
 * Fills two hook tables with small adapters, so the graphics device can act on the window and the
 * window built-ins can act on the device. Installation only stores function pointers; the
 * per-frame step then moves requests from DisplayState and DisplayResetCountdown into the device.
 * With a device present, sizes are read back last, so that they reflect any reset done in the same
 * frame.
 */
#include "window/display_bridge.h"

#include "gfx/display.h"
#include "gfx/gfx_install.h"
#include "platform/display_state.h"
#include "platform/window_system.h"
#include "window/main_window.h"

namespace {

void* sdlWindow() { return Platform_MainSdlWindow(); }
void screenSize(int32_t* w, int32_t* h) { WinSys_ScreenSize(w, h); }
void cursorPos(int32_t* x, int32_t* y) { WinSys_GetCursorPos(x, y); }
void setCursorPos(int32_t x, int32_t y) { WinSys_SetCursorPos(x, y); }
bool windowActive() { return MainWindow.focus; }
void showWindow() { WinSys_Show(true); }

// Client size w x h; x, y < 0 keep the position.
void placeWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
  WinRect outer;
  int32_t cw = 0, ch = 0;
  if (!WinSys_GetWindowRect(&outer) || !WinSys_GetClientSize(&cw, &ch)) return;
  // The frame is the outer size minus the client size; adding it back below makes w and h the
  // client size.
  const int32_t fw = outer.width() - cw, fh = outer.height() - ch;
  int32_t cx = 0, cy = 0;
  WinSys_ClientToScreen(&cx, &cy);
  // A given x is where the client area should start, so the left border comes off: outer left 100,
  // client left 108 and x 200 give 192.
  const int32_t left = x < 0 ? outer.left : x - (cx - outer.left);
  const int32_t top = y < 0 ? outer.top : y - (cy - outer.top);
  WinSys_MoveWindow(left, top, w + fw, h + fh);
}

bool setFullscreen(bool on) {
  WinSys_SetFullscreen(on);
  return true;
}

void* device() { return GR_D3D_Device; }
void* context() { return GR_D3D_Context; }
void* swapChain() { return g_SwapChain; }
bool setAll(int32_t w, int32_t h, int32_t hz, int32_t bits) { return Display_ChangeSettings_Impl(w, h, hz, bits); }
void resetAfterModeChange() {
  if (GR_D3D_Device) Display_ResetAfterModeChange();
}
void setAntialiasVsync(int32_t level, bool vsync) {
  Display_SetAntialias(level);
  Display_SetVsync(vsync);
}

void readBack() {
  DisplayState.displayWidth = Display_GetWidth();
  DisplayState.displayHeight = Display_GetHeight();
  DisplayState.backBufferWidth = Display_GetBackbufferWidth();
  DisplayState.backBufferHeight = Display_GetBackbufferHeight();
  DisplayState.inFullscreen = Display_FullscreenActive();
}

}  // namespace

void DisplayBridge_Install() {
  DisplayWindowHooks w;
  w.mainWindow = sdlWindow;
  w.desktopSize = screenSize;
  w.screenSize = screenSize;
  w.cursorPos = cursorPos;
  w.setCursorPos = setCursorPos;
  w.windowActive = windowActive;
  w.placeWindow = placeWindow;
  w.setFullscreen = setFullscreen;
  w.showWindow = showWindow;
  w.pumpMessages = Window_PumpMessages;
  w.frequency = WinSys_RefreshRate;
  w.compositionRate = WinSys_DesktopRefreshRate;
  w.monitor = WinSys_DisplayIndex;
  Display_SetWindowHooks(w);
  Gfx_SetMainWindowSource(sdlWindow);

  DisplayHooks d;
  d.setSize = Display_SetSize;
  d.setColourDepth = Display_SetColourDepth;
  d.setFrequency = Display_SetFrequency;
  d.setAll = setAll;
  d.testAll = Display_TestSettings;
  d.resetAfterModeChange = resetAfterModeChange;
  d.colourDepth = Display_GetColourDepth;
  d.frequency = Display_GetFrequency;
  d.device = device;
  d.context = context;
  d.swapChain = swapChain;
  d.setAntialiasVsync = setAntialiasVsync;
  d.displayWidth = Display_GetWidth;
  d.displayHeight = Display_GetHeight;
  // These two entries are carried over from the current table, because the assignment below
  // replaces the whole struct and would lose them.
  d.applyGuiTransform = Display_Hooks.applyGuiTransform;
  d.adapterDescription = Display_Hooks.adapterDescription;
  Display_Hooks = d;
}

void DisplayBridge_Frame() {
  DisplayState.deviceAppliesResets = GR_D3D_Device != nullptr;
  if (!DisplayState.deviceAppliesResets) {
    Window_ApplyDisplayRequests();
    return;
  }
  // Requests of the window and its built-ins go to the device's own state.
  if (DisplayState.fullscreenWanted != Display_FullscreenWanted()) {
    // The windowed size must be saved before full screen is requested, while the client size still
    // describes the window.
    if (DisplayState.fullscreenWanted) Display_SetSavedWindowedSize(MainWindow.clientWidth, MainWindow.clientHeight);
    Display_SetFullscreenWanted(DisplayState.fullscreenWanted);
  }
  if (DisplayState.wantedWidth > 0 && DisplayState.wantedHeight > 0) {
    Display_SetPendingSize(DisplayState.wantedWidth, DisplayState.wantedHeight);
    // A size request is consumed once; -1 fails the test above until a new one arrives.
    DisplayState.wantedWidth = DisplayState.wantedHeight = -1;
  }
  if (DisplayResetCountdown > 0) {
    // The device sees the count before and after the decrement. At 1 it holds 1 while the window
    // size is applied, then 0.
    Display_ResetCountdown() = DisplayResetCountdown;
    if (--DisplayResetCountdown == 0) {
      Display_ApplyWindowSize();
      DisplayState.sizeChangePending = false;
      // Starting from the stored size keeps it if the query writes nothing.
      int32_t cw = MainWindow.clientWidth, ch = MainWindow.clientHeight;
      WinSys_GetClientSize(&cw, &ch);
      MainWindow.clientWidth = cw;
      MainWindow.clientHeight = ch;
    }
    Display_ResetCountdown() = DisplayResetCountdown;
  }
  readBack();
}
