// State shared between the window, the graphics device and the room render, kept low so that
// each of them can reach it without including the others.
//
// DisplayState: what the window asks of the display (full screen, a new back-buffer size, a reset
// some frames from now) and what the display reports back (its size, the back buffer). The
// graphics device reads the requests each frame and counts DisplayResetCountdown down (a reset is
// due when it reaches 1 -> 0); the window code only ever raises it to 10 or 1.
//
// DisplayHooks: display-mode operations the graphics device fills; a null slot answers failure.
//
// Layout state of the GUI layer and the application surface, and the 32 view-port records the
// room render fills each frame (0-7, one per view) for the mouse mapping of the next frame.
#pragma once

#include <cstdint>

struct DisplayStateData {
  bool fullscreenWanted = false;
  bool inFullscreen = false;  // the display is in full-screen state now
  bool sizeChangePending = false;
  int32_t wantedWidth = -1, wantedHeight = -1;  // wanted back-buffer size, -1 none
  bool resizingSwapChain = false;
  int32_t displayWidth = 640, displayHeight = 480;
  int32_t backBufferWidth = 0, backBufferHeight = 0;
  // Information flag 0x0010: keep the aspect ratio (letterbox the application surface).
  bool keepAspect = false;
  int32_t antialias = 0;
  bool vsync = false;
  // 1 vertical-sync frame timing, 0 sleep-based.
  int32_t timingMethod = 0;
  // Set by a graphics device that carries out the resets itself (styles, sizes, full screen);
  // while clear, the window area applies the requests to the window when the countdown ends.
  bool deviceAppliesResets = false;
};
extern DisplayStateData DisplayState;
extern int32_t DisplayResetCountdown;

struct DisplayHooks {
  bool (*setSize)(int32_t width, int32_t height) = nullptr;
  bool (*setColourDepth)(int32_t bits) = nullptr;
  bool (*setFrequency)(int32_t rate) = nullptr;
  bool (*setAll)(int32_t width, int32_t height, int32_t rate, int32_t bits) = nullptr;
  bool (*testAll)(int32_t width, int32_t height, int32_t rate, int32_t bits) = nullptr;
  // After a mode change, successful or not.
  void (*resetAfterModeChange)() = nullptr;
  int32_t (*colourDepth)() = nullptr;  // -1 unknown
  int32_t (*frequency)() = nullptr;    // -1 unknown
  void* (*device)() = nullptr;
  void* (*context)() = nullptr;
  void* (*swapChain)() = nullptr;
  // The adapter record of os_get_info.
  const char* (*adapterDescription)() = nullptr;
  // Recomputes the GUI transform (during the GUI pass).
  void (*applyGuiTransform)() = nullptr;
  // display_reset's anti-alias level and vsync flag.
  void (*setAntialiasVsync)(int32_t level, bool vsync) = nullptr;
  int32_t (*displayWidth)() = nullptr;
  int32_t (*displayHeight)() = nullptr;
};
extern DisplayHooks Display_Hooks;

// GUI layer and application surface (read by the room render and the GUI transform).
struct GuiLayoutData {
  int32_t guiWidth = -1, guiHeight = -1;
  bool maximise = false;
  float maximiseScaleX = 1.0f, maximiseScaleY = 1.0f;
  float maximiseOffsetX = -1.0f, maximiseOffsetY = -1.0f;
  bool guiPass = false;
  bool surfaceEnabled = true;
  bool surfaceAutoDraw = true;
  int32_t surfaceWidth = 0, surfaceHeight = 0;
  int32_t surfaceRequestedWidth = 0, surfaceRequestedHeight = 0;
  // Window to GUI: gx = x*m00 + y*m10 + tx, gy = x*m01 + y*m11 + ty.
  float m00 = 1, m01 = 0, m10 = 0, m11 = 1, tx = 0, ty = 0;
  // Application-surface size over the box around all visible ports, set by the room render.
  float portScaleX = 1.0f, portScaleY = 1.0f;
  // The switch ViewPort_ResetAll turns on; letterboxing needs it and keepAspect.
  bool aspectSwitch = false;
};
extern GuiLayoutData GuiLayout;
// The value both GUI setters write for "no offset" (2^31).
constexpr float kGuiNoOffset = 2147483648.0f;

struct ViewPortRecord {
  bool active = false;
  float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
  float angle = 0;
  int32_t surface = -1;
  int32_t camera = -1;
};
constexpr int32_t kViewPortCount = 32;
extern ViewPortRecord ViewPorts[kViewPortCount];

void ViewPort_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                  float viewY, float viewWidth, float viewHeight, float angle, int32_t surface, int32_t camera);
void ViewPort_Clear(int32_t index);
// All records off, the application surface on, the aspect switch on.
void ViewPort_ResetAll();

// What the mapping needs of the rooms and cameras; the room area fills these.
struct RoomViewHooks {
  bool (*roomRunning)() = nullptr;
  void (*roomSize)(int32_t* width, int32_t* height) = nullptr;
  // Whether room view slot i (0-7) is visible.
  bool (*viewVisible)(int32_t index) = nullptr;
  // Rooms use cameras (layered data file).
  bool (*usesCameras)() = nullptr;
  // The camera's (inverse) view-projection matrix, 4x4 row-major; false when no such camera.
  bool (*cameraViewProjection)(int32_t camera, float out[16]) = nullptr;
  bool (*cameraInverseViewProjection)(int32_t camera, float out[16]) = nullptr;
};
extern RoomViewHooks RoomView_Hooks;
