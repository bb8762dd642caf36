#include "platform/display_state.h"

DisplayStateData DisplayState;
int32_t DisplayResetCountdown = 0;
DisplayHooks Display_Hooks;
GuiLayoutData GuiLayout;
ViewPortRecord ViewPorts[kViewPortCount];
RoomViewHooks RoomView_Hooks;

void ViewPort_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                  float viewY, float viewWidth, float viewHeight, float angle, int32_t surface, int32_t camera) {
  if (index < 0 || index >= kViewPortCount) return;
  ViewPortRecord& r = ViewPorts[index];
  r.active = true;
  r.portX = portX, r.portY = portY, r.portWidth = portWidth, r.portHeight = portHeight;
  r.viewX = viewX, r.viewY = viewY, r.viewWidth = viewWidth, r.viewHeight = viewHeight;
  r.angle = angle;
  r.surface = surface;
  r.camera = camera;
}

void ViewPort_Clear(int32_t index) {
  if (index >= 0 && index < kViewPortCount) ViewPorts[index].active = false;
}

void ViewPort_ResetAll() {
  for (ViewPortRecord& r : ViewPorts) r.active = false;
  GuiLayout.surfaceEnabled = true;
  GuiLayout.aspectSwitch = true;
}
