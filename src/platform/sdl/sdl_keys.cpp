/*
 * Turns SDL key positions and symbols into virtual-key codes. The main conversion tries its cases
 * in order and the first match wins: the layout's letters and digits, then letters, digits and
 * function keys by position, then the keypad table, then the general table. Separate helpers give
 * the left or right code of a modifier and swap one side for the other. No state is kept here; the
 * caller passes in Num Lock.
 */
#include "platform/sdl/sdl_keys.h"

#include "platform/window_system.h"

namespace {

// Both Enter keys share code 13 and both Ctrl keys 17, so extended is what separates them. The two
// Shift keys match in both fields and differ only through SdlKeys_SideKey().
struct Row {
  SDL_Scancode scancode;
  uint8_t vk;
  bool extended;
};

// Keys that are not letters or digits, by position.
const Row kRows[] = {
    {SDL_SCANCODE_RETURN, 13, false},     {SDL_SCANCODE_ESCAPE, 27, false},
    {SDL_SCANCODE_BACKSPACE, 8, false},   {SDL_SCANCODE_TAB, 9, false},
    {SDL_SCANCODE_SPACE, 32, false},      {SDL_SCANCODE_MINUS, 189, false},
    {SDL_SCANCODE_EQUALS, 187, false},    {SDL_SCANCODE_LEFTBRACKET, 219, false},
    {SDL_SCANCODE_RIGHTBRACKET, 221, false}, {SDL_SCANCODE_BACKSLASH, 220, false},
    {SDL_SCANCODE_NONUSHASH, 220, false}, {SDL_SCANCODE_SEMICOLON, 186, false},
    {SDL_SCANCODE_APOSTROPHE, 222, false}, {SDL_SCANCODE_GRAVE, 192, false},
    {SDL_SCANCODE_COMMA, 188, false},     {SDL_SCANCODE_PERIOD, 190, false},
    {SDL_SCANCODE_SLASH, 191, false},     {SDL_SCANCODE_CAPSLOCK, 20, false},
    {SDL_SCANCODE_PRINTSCREEN, 44, true}, {SDL_SCANCODE_SCROLLLOCK, 145, false},
    {SDL_SCANCODE_PAUSE, 19, false},      {SDL_SCANCODE_INSERT, 45, true},
    {SDL_SCANCODE_HOME, 36, true},        {SDL_SCANCODE_PAGEUP, 33, true},
    {SDL_SCANCODE_DELETE, 46, true},      {SDL_SCANCODE_END, 35, true},
    {SDL_SCANCODE_PAGEDOWN, 34, true},    {SDL_SCANCODE_RIGHT, 39, true},
    {SDL_SCANCODE_LEFT, 37, true},        {SDL_SCANCODE_DOWN, 40, true},
    {SDL_SCANCODE_UP, 38, true},          {SDL_SCANCODE_NUMLOCKCLEAR, 144, true},
    {SDL_SCANCODE_KP_DIVIDE, 111, true},  {SDL_SCANCODE_KP_MULTIPLY, 106, false},
    {SDL_SCANCODE_KP_MINUS, 109, false},  {SDL_SCANCODE_KP_PLUS, 107, false},
    {SDL_SCANCODE_KP_ENTER, 13, true},    {SDL_SCANCODE_NONUSBACKSLASH, 226, false},
    {SDL_SCANCODE_APPLICATION, 93, true}, {SDL_SCANCODE_LCTRL, 17, false},
    {SDL_SCANCODE_LSHIFT, 16, false},     {SDL_SCANCODE_LALT, 18, false},
    {SDL_SCANCODE_LGUI, 91, true},        {SDL_SCANCODE_RCTRL, 17, true},
    {SDL_SCANCODE_RSHIFT, 16, false},     {SDL_SCANCODE_RALT, 18, true},
    {SDL_SCANCODE_RGUI, 92, true},        {SDL_SCANCODE_MODE, 18, true},
};

// Keypad 1-9, 0 and the decimal point: with Num Lock, without it.
struct PadRow {
  SDL_Scancode scancode;
  uint8_t withLock, withoutLock;
};
const PadRow kPad[] = {
    {SDL_SCANCODE_KP_1, 97, 35},  {SDL_SCANCODE_KP_2, 98, 40}, {SDL_SCANCODE_KP_3, 99, 34},
    {SDL_SCANCODE_KP_4, 100, 37}, {SDL_SCANCODE_KP_5, 101, 12}, {SDL_SCANCODE_KP_6, 102, 39},
    {SDL_SCANCODE_KP_7, 103, 36}, {SDL_SCANCODE_KP_8, 104, 38}, {SDL_SCANCODE_KP_9, 105, 33},
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_PERIOD, 110, 46},
};

}  // namespace

int32_t SdlKeys_ToVirtualKey(SDL_Scancode scancode, SDL_Keycode sym, bool numLock, bool* extended) {
  *extended = false;
  // The layout's letter comes before the position: on a French keyboard the key in the US Q
  // position sends 'a' and gives 65, not 81.
  if (sym >= 'a' && sym <= 'z') return int32_t(sym - 'a' + 'A');
  if (sym >= '0' && sym <= '9' && scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return int32_t(sym);
  // Reached when the symbol is no Latin letter, as on a Cyrillic layout. The key in the C position
  // then gives 'A' + 2 = 67.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  // SDL places 0 after 9, so the sum above would give '1' + 9, a colon.
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + (scancode - SDL_SCANCODE_F1);
  // SDL numbers F13 to F24 apart from F1 to F12, but the results run on: F12 gives 123 and F13
  // gives 124.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 124 + (scancode - SDL_SCANCODE_F13);
  // Keypad matches leave extended false: with Num Lock off, keypad 7 gives 36 like Home, but Home
  // itself is extended.
  for (const PadRow& r : kPad)
    if (r.scancode == scancode) return numLock ? r.withLock : r.withoutLock;
  for (const Row& r : kRows)
    if (r.scancode == scancode) {
      *extended = r.extended;
      return r.vk;
    }
  return 0;
}

int32_t SdlKeys_SideKey(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_MODE: return VK_RMENU;
    default: return 0;
  }
}

// Left codes are even and right codes odd, so flipping the lowest bit swaps them. Pass only 160 to
// 165: the 0 that SdlKeys_SideKey() gives for other keys would become 1.
int32_t SdlKeys_OtherSide(int32_t sideKey) {
  return sideKey ^ 1;  // 160/161, 162/163, 164/165
}
