/*
 * These tests feed window messages and typed characters into the input layer, then call frame() to
 * take them over. The IO_ queries answer from the state as that frame left it. Edges (pressed,
 * released) last for one frame, while held flags persist until the key goes up. Anything sent
 * between two frames is therefore judged together, which is where most of the cases below lie.
 */
#include <cstring>
#include <vector>

#include "window/window_fixture.h"

namespace {

using InputStateTest = WindowTest;

TEST_F(InputStateTest, ATapBetweenFramesGivesBothEdgesAndNoHold) {
  keyMsg('A', true);
  keyMsg('A', false);
  frame();
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyReleased('A'));
  EXPECT_FALSE(IO_KeyHeld('A'));
  frame();
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_KeyReleased('A'));
}

// Unlike a key tap, the release cancels the press edge when both arrive before the same frame.
TEST_F(InputStateTest, AClickBetweenFramesLeavesOnlyTheReleasedEdge) {
  send(WM_LBUTTONDOWN, 0, point(3, 4));
  send(WM_LBUTTONUP, 0, point(3, 4));
  frame();
  EXPECT_FALSE(IO_MousePressed(1, 0));
  EXPECT_TRUE(IO_MouseReleased(1, 0));
  EXPECT_EQ(Input.button[0], 0);
}

// B went down last but is up again, so the current key returns to A, which is still held. The last
// key is kept separately and stays B even after every key is up.
TEST_F(InputStateTest, TheCurrentKeyFallsBackToAStillHeldKey) {
  keyMsg('A', true);
  keyMsg('B', true);
  keyMsg('B', false);
  frame();
  EXPECT_EQ(IO_GetKey(), 'A');
  keyMsg('A', false);
  frame();
  EXPECT_EQ(IO_GetKey(), 0);
  EXPECT_EQ(IO_GetLastKey(), 'B');
}

TEST_F(InputStateTest, ARepeatNeverSetsThePressedEdgeAgain) {
  keyMsg('A', true);
  frame();
  EXPECT_TRUE(IO_KeyPressed('A'));
  send(WM_KEYDOWN, 'A', kKeyRepeatBit);
  frame();
  EXPECT_FALSE(IO_KeyPressed('A'));
  EXPECT_TRUE(IO_KeyHeld('A'));
}

TEST_F(InputStateTest, KeyboardStringRules) {
  // The string holds at most 1023 characters. One more keeps only the previous last character and
  // the new one: 1022 % 26 is 8, so the result is "iZ".
  for (int i = 0; i < 1023; ++i) WinInput_Char('a' + i % 26);
  WinInput_Char('Z');
  frame();
  EXPECT_EQ(IO_GetKeyboardString(), std::string(1, char('a' + 1022 % 26)) + "Z");
  IO_SetKeyboardString(nullptr);
  // Backspace on an empty string leaves it empty, and a tab is not appended, though it still
  // becomes the last character.
  WinInput_Char(8);
  WinInput_Char(9);
  frame();
  EXPECT_EQ(IO_GetKeyboardString(), "");
  EXPECT_EQ(IO_GetLastChar(), 9);
  IO_SetKeyboardString("h\xC3\xA9");
  // The length counts characters, not bytes: the second character takes two bytes in UTF-8.
  EXPECT_EQ(KeyboardStringLength, 2);
  WinInput_Char('!');
  frame();
  EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9!");
}

// Typed text arrives in UTF-16 units: a character above U+FFFF comes as two halves.
TEST_F(InputStateTest, SurrogatePairsBecomeOneCharacterOfTheKeyboardString) {
  struct Case {
    const char* what;
    std::vector<int32_t> units;
    const char* string;
    int32_t lastChar;
  };
  // D83D and DE00 join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A half without its partner
  // becomes U+FFFD, the bytes EF BF BD. The literals are split before "b" because b is a hex digit
  // and would extend the escape.
  const Case cases[] = {
      {"a pair between two letters",
       {'a', 0xD83D, 0xDE00, 'b'},
       "a\xF0\x9F\x98\x80"
       "b",
       'b'},
      {"a pair last", {'a', 0xD83D, 0xDE00}, "a\xF0\x9F\x98\x80", 0x1F600},
      {"a backspace takes the whole character", {'a', 0xD83D, 0xDE00, 8}, "a", 8},
      {"a first half alone",
       {0xD83D, 'b'},
       "\xEF\xBF\xBD"
       "b",
       'b'},
      {"a second half alone",
       {0xDE00, 'b'},
       "\xEF\xBF\xBD"
       "b",
       'b'},
      {"two first halves", {0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80", 0x1F600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    IO_SetKeyboardString(nullptr);
    for (int32_t u : k.units) WinInput_Char(u);
    frame();
    EXPECT_EQ(IO_GetKeyboardString(), k.string);
    EXPECT_EQ(IO_GetLastChar(), k.lastChar);
  }
}

TEST_F(InputStateTest, AKeyMappedOutOfRangeIsInvisibleAndMappingRedirects) {
  // 300 lies beyond the 256 key codes, so the press reaches no key, and key 0, which stands for
  // "no key", reads as held.
  IO_SetKeyMap('A', 300);
  keyMsg('A', true);
  frame();
  EXPECT_FALSE(IO_KeyboardCheck('A'));
  EXPECT_TRUE(IO_KeyboardCheck(0)) << "no key is held";
  IO_SetKeyMap('A', 37);
  keyMsg('A', true);
  frame();
  EXPECT_TRUE(IO_KeyboardCheck(37));
  EXPECT_EQ(IO_GetKeyMap(-4), -4);
}

TEST_F(InputStateTest, SettingKeyboardKeyLastsUntilTheNextTakeOver) {
  keyMsg('C', true);
  frame();
  // The override only replaces the current value; the next frame works it out again from the held
  // keys and finds C.
  IO_SetKey('Q');
  EXPECT_EQ(IO_GetKey(), 'Q');
  frame();
  EXPECT_EQ(IO_GetKey(), 'C');
}

TEST_F(InputStateTest, ShiftSidesArePolledEachFrame) {
  key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
  pump();
  frame();
  EXPECT_TRUE(IO_KeyPressed(VK_RSHIFT));
  EXPECT_TRUE(IO_KeyHeld(16));
  EXPECT_FALSE(IO_KeyHeld(VK_LSHIFT));
  frame();
  EXPECT_FALSE(IO_KeyPressed(VK_RSHIFT));
  EXPECT_TRUE(IO_KeyHeld(VK_RSHIFT));
  key(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, false);
  pump();
  frame();
  EXPECT_TRUE(IO_KeyReleased(VK_RSHIFT));
  EXPECT_FALSE(IO_KeyHeld(VK_RSHIFT));
}

TEST_F(InputStateTest, ButtonTestsOverDevicesAndPseudoButtons) {
  send(WM_RBUTTONDOWN, 0, point(1, 1));
  frame();
  // Button -1 means any button and 0 means none. A device index out of range, such as 10, answers
  // false.
  EXPECT_TRUE(IO_MouseCheckButton(-1, 0));
  EXPECT_FALSE(IO_MouseCheckButton(0, 0));
  EXPECT_TRUE(IO_MouseCheckButton(2, 0));
  EXPECT_FALSE(IO_MouseCheckButton(4, 0));
  EXPECT_FALSE(IO_MouseCheckButton(2, 10));
  EXPECT_TRUE(IO_MouseCheckButton(0, 3)) << "another device holds nothing";
  IO_ClearMouseButton(2, 0);
  EXPECT_FALSE(IO_MouseCheckButton(2, 0));
}

}  // namespace
