#include "runner/neighbours.h"

#include "runner/engine_wiring.h"

#include "core/gc.h"
#include "script/sys_message.h"

void Window_CreateMain(int32_t, int32_t) {}
void Window_SetColour(uint32_t) {}
void Window_SetCursor(int32_t) {}
bool Window_IsActive() {
  return true;
}
void PumpWindowMessages() {}
void Window_PostQuit() {}
void Display_ChangeSettings(int32_t, int32_t, int32_t, int32_t) {}
bool GR_D3D_Init(int32_t, int32_t, uint32_t) {
  return true;
}
bool Display_BeginFrame() {
  return true;
}
void Display_EndFrame(bool) {}
bool Display_PacesFrames() {
  return false;
}
void SysMessageBox(const char* text) {
  SysMessage_Show(text);
}
void Audio_Tick() {}
void IO_Init() {}
void IO_Update() {}
void IO_Clear() {}
void IO_DispatchKeyEvents() {}
void IO_DispatchMouseEvents() {}
void Async_ProcessRequests() { EngineWiring_AsyncPump(); }
void DrawRoom() {}
void GC_FrameStep() {
  GC_Step(-1);
}
