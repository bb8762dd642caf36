// SDL key events to virtual-key codes (0-255, the values scripts compare with).
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>

// The virtual key of a key event, 0 when it has none. *extended is set for the keys the desktop
// system marks as extended (right Ctrl and Alt, the navigation block, keypad Enter and divide).
// Keypad digits give the navigation keys while Num Lock is off, as they do there.
int32_t SdlKeys_ToVirtualKey(SDL_Scancode scancode, SDL_Keycode sym, bool numLock, bool* extended);
// For a modifier key, its side-specific code (160-165), else 0.
int32_t SdlKeys_SideKey(SDL_Scancode scancode);
// The side-specific code of the other hand's key (VK_LSHIFT <-> VK_RSHIFT, ...).
int32_t SdlKeys_OtherSide(int32_t sideKey);
