// The keyboard and mouse stages of the frame step: key, key-press and key-release events for
// every key of the frame, then the mouse button, global, enter/leave and wheel events of pointer
// device 0 at its room position.
#pragma once

#include <cstdint>

void IO_DispatchKeyEventsNow();
void HandleMouse();
// Every eligible instance of every object that has (kind, sub-kind) performs it.
void Event_DispatchToAll(int32_t kind, int32_t subKind);
// Kind 6 events for the instances whose mask contains the mouse room position.
void Event_DispatchAtMouse(int32_t subKind);
void Mouse_UpdateEnterLeave();
// The gesture step of layered games (touch gestures fill it); null does nothing.
extern void (*Gesture_StepHook)();
