// Window pixels to room coordinates and back, through the view-port records the room render
// filled in the last frame (platform/display_state.h) and the letterbox of the application
// surface. A zero-size client or port maps nothing (the outputs keep their given values).
#pragma once

#include <cstdint>

// The letterbox offsets (ox, oy) of the application surface in the back buffer.
void Window_LetterboxOffsets(int32_t* ox, int32_t* oy);
void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// False (outputs unchanged) for a bad index, an inactive record or a zero-size port or client.
bool ViewPort_WindowToRoom(int32_t index, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry);
void ViewPort_RoomToWindow(int32_t index, float x, float y, int32_t* px, int32_t* py);
// The frame pixel that shows room position (x, y): through the record as ViewPort_RoomToWindow
// (port scales applied), or through the room's size when the record maps nothing, then through
// the letterbox the application surface is shown in.
void ViewPort_RoomToFrame(int32_t index, float x, float y, int32_t* wx, int32_t* wy);
void Window_ToRoom(int32_t wx, int32_t wy, int32_t* rx, int32_t* ry);
int32_t ViewPort_FindAt(int32_t wx, int32_t wy);
int32_t Device_MouseX(int32_t device);
int32_t Device_MouseY(int32_t device);
// Device 0 through one record; 0 when the record maps nothing.
int32_t ViewPort_WindowToRoomX(int32_t index);
int32_t ViewPort_WindowToRoomY(int32_t index);
// The client size the mapping divides by (the main window's).
void ViewPort_ClientSize(int32_t* w, int32_t* h);
