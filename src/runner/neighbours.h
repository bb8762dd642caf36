// The least that the runner needs of the subsystems that this build does not have yet (window,
// graphics device, audio, input, asynchronous requests, room drawing). Each is a no-op layer that
// the subsystem's own code replaces: nothing is shown or heard, and input stays empty.
#pragma once

#include <cstdint>

// Window layer.
void Window_CreateMain(int32_t width, int32_t height);
void Window_SetColour(uint32_t colour);
void Window_SetCursor(int32_t cursor);
bool Window_IsActive();
void PumpWindowMessages();
// Asks the window's message loop to end (nothing to post without a window).
void Window_PostQuit();
// Graphics device.
void Display_ChangeSettings(int32_t width, int32_t height, int32_t refresh, int32_t depth);
bool GR_D3D_Init(int32_t width, int32_t height, uint32_t flags);
bool Display_BeginFrame();
void Display_EndFrame(bool present);
// True when the display's vertical sync can pace frames (it presents images).
bool Display_PacesFrames();
// Dialogs.
void SysMessageBox(const char* text);
// Audio.
void Audio_Tick();
// Input.
void IO_Init();
void IO_Update();
void IO_Clear();
void IO_DispatchKeyEvents();
void IO_DispatchMouseEvents();
// Asynchronous requests.
void Async_ProcessRequests();
// Room drawing.
void DrawRoom();
// The collector's time slice of the frame step.
void GC_FrameStep();
