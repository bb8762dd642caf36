// Touch gestures: the pointer devices 0-9 (down while button 1 is held) become tap, double-tap,
// drag, flick, pinch and rotate events for the instances under the gesture's starting point and,
// as global gesture events, for every instance that has them. Thresholds are physical (inches by
// the display's DPI, seconds, degrees). Runs once per frame from the mouse stage of layered games.
#pragma once

#include <cstdint>

struct GestureSettings {
  int64_t dragTime = 160000;  // microseconds
  float dragDistance = 0.1f;  // inches
  float flickSpeed = 2.0f;    // inches per second
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;  // degrees
  float pinchAngleAway = 45.0f;
  float pinchOppositionAngle = 45.0f;
  int64_t rotateTime = 160000;
  float rotateAngle = 5.0f;
  bool tapCount = true;
};
extern GestureSettings Gesture_Settings;

// The clock the step reads (Clock_Now; tests give their own).
extern int64_t (*Gesture_Clock)();

void Gesture_Step();
void Gesture_StepAt(int64_t now);
// Deletes every gesture and pending event (with its map).
void Gesture_Shutdown();
// The same, and the touch histories, counters and settings as at start (process exit, tests).
void Gesture_Reset();
// The map of the gesture event being dispatched, -1 at other times.
int32_t Gesture_EventData();
void InitGestureFunctions();

// For tests: the gestures and touches alive, and the events the last step posted (type and map).
int32_t Gesture_ActiveCount();
int32_t Gesture_HistoryCount();
int32_t Gesture_PendingCount();
int32_t Gesture_PendingAt(int32_t index, int32_t* type);

// Window position to GUI position through the GUI matrix, unrounded; a device's window position
// (0 outside 0-9).
void GuiTransform_WindowToGui(float x, float y, float* gx, float* gy);
int32_t Device_MouseWindowX(int32_t device);
int32_t Device_MouseWindowY(int32_t device);
