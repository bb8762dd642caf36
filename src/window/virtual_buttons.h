// On-screen virtual buttons: rectangles in GUI coordinates (from options.ini or virtual_key_add)
// that turn touch points into key or mouse-button state once per frame, are drawn over the game
// when visible, are carried in game saves, and are all removed at every room end. The table is
// the input state's 128 records (Input.virtualButtons, made by IO_InitState).
#pragma once

#include <cstdint>
#include <string>

class BufferObject;
class IniFile;

constexpr int32_t kVirtualButtonSaveTag = 852;

// Reads section "IO_VIRTUAL_BUTTONS" and its "IO_BUTTON_%d" sections.
void IO_LoadVirtualButtons(const IniFile& ini);
// After the take-over of the window side (not during playback): touches over buttons.
void IO_UpdateVirtualButtons();
// The visible buttons as opaque white rectangles in window space.
void IO_DrawVirtualButtons();
// The debug overlay's window-pixel drawing state (set up and restored) for the buttons; without
// it the buttons set the view over the back buffer themselves.
struct VirtualButtonDrawHooks {
  void (*begin)() = nullptr;
  void (*end)() = nullptr;
};
extern VirtualButtonDrawHooks VirtualButton_DrawHooks;
void IO_ClearVirtualButtons();
// The input section of a game save: tag 852, the count, every record.
void IO_WriteGameSave(BufferObject* buffer);
bool IO_ReadGameSave(BufferObject* buffer);
// The texture name from the options file, the last frame's hit mask (tests), and a reset.
const std::string& IO_VirtualButtonTexture();
uint32_t IO_VirtualButtonMask();
void IO_ResetVirtualButtons();
// The options-file value of a button's KEY and BUTTON texts.
int32_t IO_VirtualButtonKeyOf(const std::string& text);
int32_t IO_VirtualButtonMouseOf(const std::string& text);
