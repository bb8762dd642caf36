// A main window on SDL's dummy driver with fresh input and display state, and helpers that feed
// it synthetic SDL events or window messages.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/display_state.h"
#include "platform/window_system.h"
#include "window/input_state.h"
#include "window/main_window.h"
#include "window/platform_builtins.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinSys_Shutdown();
    MainWindow_Reset();
    InputState_Reset();
    PlatformServices_Reset();
    DisplayState = DisplayStateData{};
    Display_Hooks = DisplayHooks{};  // a runner case before this one leaves the device's hooks installed
    DisplayResetCountdown = 0;
    GuiLayout = GuiLayoutData{};
    Window_GameInfo() = WindowGameInfo{};
    Window_GameInfo().headless = true;
    Window_GameInfo().infoFlags = kInfoShowCursor;
    Window_DeviceHooks = WindowDeviceHooks{};
    Window_DeviceHooks.requestPauseEvent = Platform_RequestPauseEvent;
    Window_CreateMainWindow(320, 240);
    ASSERT_TRUE(MainWindow.handle);
    IO_InitState();
    pump();
    frame();  // the first take-over syncs the window side from the game side
  }
  void TearDown() override {
    IO_ShutdownState();
    MainWindow_Reset();
    WinSys_Shutdown();
  }
  static void pump() { Window_PumpMessages(); }
  static int64_t send(uint32_t m, uint64_t w = 0, int64_t l = 0) { return MainWindowProc(m, w, l); }
  static int64_t point(int32_t x, int32_t y) {
    return int64_t((uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x)));
  }
  static void key(SDL_Scancode sc, SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
  static void keyMsg(int32_t vk, bool down) { send(down ? WM_KEYDOWN : WM_KEYUP, uint64_t(vk), 0); }
  static void frame() { IO_UpdateState(); }
};
