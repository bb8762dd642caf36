// The whole-game save: game_save / game_save_buffer write the running game into a buffer at once;
// game_load / game_load_buffer queue a buffer that the next frame step reads back.
//
// Image, from the buffer's position, little-endian: the game-state block (s32 852, game id, room,
// pending room change, transition kind, score, show_score, show_score assigned, caption_score\0,
// lives, show_lives, caption_lives\0, f64 health, show_health, caption_health\0, cursor sprite,
// cursor frame, draw-event switch), the global variables, the camera block (s32 count, 0 here),
// the room block (s32 live-room slots, last instance id, last tile id, then per slot s32 1 and the
// room's record (world/room.h) or s32 0) and the input block (s32 0 unless the input hooks below
// write their section).
//
// A load that fails part-way puts back the state from before the load.
#pragma once

#include <cstdint>

class BufferObject;

// The camera section (the room-drawing area fills these; null: an empty section, s32 0).
struct GameSaveCameraHooks {
  void (*write)(BufferObject* buffer) = nullptr;
  bool (*read)(BufferObject* buffer) = nullptr;  // false: the image is refused
};
extern GameSaveCameraHooks GameSave_Cameras;
// The input section (the window area fills these; null: an empty section, s32 0).
struct GameSaveInputHooks {
  void (*write)(BufferObject* buffer) = nullptr;
  bool (*read)(BufferObject* buffer) = nullptr;  // false: the image is refused
};
extern GameSaveInputHooks GameSave_Input;
// After the rooms of an image are read and the current room is set (the room-drawing area fits
// the window to its views).
extern void (*GameSave_RoomsRead)();

bool GameSave_ToBuffer(BufferObject* buffer);
void GameSave_ToFile(const char* name);
void GameLoad_FromFile(const char* name);
bool GameLoad_FromBuffer(int32_t index);
// The frame step's game-load slot; true when a load was carried out (successfully or rolled back).
bool GameLoad_Process();
// Drops a queued load (shutdown, tests).
void GameLoad_Reset();
// Provides the four built-ins by name (their rows belong to the game family).
void GameSave_ProvideBuiltins();
