/*
 * Pushes synthetic SDL events into the window layer and checks the Win32-style messages that come
 * out. WinSys_PeekMessage turns queued events into messages, WinSys_TranslateMessage adds
 * character messages for keys, and drain() runs both until nothing is left. Taking a message does
 * not handle it: tests that need handling pass it to WinSys_SendMessage or WinSys_DefWindowProc
 * themselves. The layer's state is global, so it is shut down and started again around each test.
 */
#include "platform/window_system.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The layer on SDL's dummy driver with a window, fed with synthetic SDL events.
class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinSys_Shutdown();
    WinSys_Init(true);
    ASSERT_TRUE(WinSys_CreateWindow(WinRect{0, 0, 320, 240}, WS_CAPTION_SYSMENU_MINIMIZE, true));
    // Creating the window can queue messages of its own. They are discarded here so that tests can
    // count exactly what their events produce.
    drain();
  }
  void TearDown() override { WinSys_Shutdown(); }

  std::vector<WinMsg> drain(bool translate = true) {
    std::vector<WinMsg> out;
    WinMsg m;
    while (WinSys_PeekMessage(&m)) {
      // Translation happens inside the loop, so a character message it queues is picked up by a
      // later peek and returned in the same list, after its key message.
      if (translate) WinSys_TranslateMessage(m);
      out.push_back(m);
    }
    return out;
  }
  static void pushKey(SDL_Scancode sc, SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
};

TEST_F(WindowSystemTest, KeysBecomeVirtualKeyMessagesWithTheExtendedBitForRightHandModifiers) {
  struct Case {
    SDL_Scancode sc;
    SDL_Keycode sym;
    uint64_t vk;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 17, true},   {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 17, false},
      {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 16, false}, {SDL_SCANCODE_A, SDLK_a, 65, false},
      {SDL_SCANCODE_Q, SDLK_a, 65, false},  // an AZERTY 'a' is the A key
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 13, true}, {SDL_SCANCODE_LEFT, SDLK_LEFT, 37, true},
      {SDL_SCANCODE_F5, SDLK_F5, 116, false},
  };
  for (const Case& c : cases) {
    pushKey(c.sc, c.sym, true);
    pushKey(c.sc, c.sym, false);
    // Untranslated, because the A key would otherwise add a character message and break the count
    // of two.
    std::vector<WinMsg> msgs = drain(false);
    ASSERT_EQ(msgs.size(), 2u) << c.vk;
    EXPECT_EQ(msgs[0].message, WM_KEYDOWN);
    EXPECT_EQ(msgs[0].wParam, c.vk);
    EXPECT_EQ((msgs[0].lParam & kKeyExtendedBit) != 0, c.extended) << c.vk;
    EXPECT_EQ(msgs[1].message, WM_KEYUP);
    EXPECT_EQ(msgs[1].wParam, c.vk);
  }
}

TEST_F(WindowSystemTest, ShiftSidesKeepTheirOwnKeyState) {
  pushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
  pushKey(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
  // The right key is still held at this point, so the side-neutral VK_SHIFT must stay down.
  pushKey(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
  drain();
  EXPECT_FALSE(WinSys_KeyDown(VK_LSHIFT));
  EXPECT_TRUE(WinSys_KeyDown(VK_RSHIFT));
  EXPECT_TRUE(WinSys_KeyDown(VK_SHIFT));
}

TEST_F(WindowSystemTest, AltEnterBecomesTheKeyMenuCommandThroughDefaultHandling) {
  std::vector<WinMsg> seen;
  // A lambda without captures can still use a static variable, which is how it reaches the local
  // list. The handler is removed again below, before that list goes out of scope.
  static std::vector<WinMsg>* sink;
  sink = &seen;
  WinSys_SetWindowProc([](uint32_t m, uint64_t w, int64_t l) -> int64_t {
    sink->push_back(WinMsg{m, w, l});
    return WinSys_DefWindowProc(m, w, l);
  });
  pushKey(SDL_SCANCODE_LALT, SDLK_LALT, true);
  pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN, true);
  // The drained list holds three messages: two key presses and the WM_SYSCHAR. The fourth one
  // seen, WM_SYSCOMMAND, is sent by the default handling of WM_SYSCHAR while this loop runs, and
  // carries the character 13.
  for (const WinMsg& m : drain()) WinSys_SendMessage(m.message, m.wParam, m.lParam);
  WinSys_SetWindowProc(nullptr);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(seen[0].wParam, 18u);
  EXPECT_EQ(seen[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(seen[1].wParam, 13u);
  EXPECT_EQ(seen[2].message, WM_SYSCHAR);
  EXPECT_EQ(seen[3].message, WM_SYSCOMMAND);
  EXPECT_EQ(seen[3].wParam, SC_KEYMENU);
  EXPECT_EQ(seen[3].lParam, 13);
}

TEST_F(WindowSystemTest, MousePositionsAreSignedSixteenBitWords) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = -5;
  e.button.y = 300;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 0;
  e.wheel.x = 1;
  SDL_PushEvent(&e);
  std::vector<WinMsg> msgs = drain();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].message, WM_LBUTTONUP);
  // x = -5 is stored as 0xFFFB in the low word and y = 300 as 0x012C in the high word. Without the
  // 16-bit cast x would read as 65531.
  EXPECT_EQ(int16_t(msgs[0].lParam & 0xFFFF), -5);
  EXPECT_EQ(int16_t((msgs[0].lParam >> 16) & 0xFFFF), 300);
  EXPECT_EQ(msgs[1].message, WM_MOUSEWHEEL);
  // A purely sideways wheel step still gives a message, with a vertical distance of 0.
  EXPECT_EQ(int16_t(msgs[1].wParam >> 16), 0);
}

TEST_F(WindowSystemTest, TextInputArrivesAsUtf16Units) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, "a\xC3\xA9\xF0\x9F\x98\x80", sizeof e.text.text);  // a, e-acute, an emoji
  SDL_PushEvent(&e);
  std::vector<WinMsg> msgs = drain();
  // Seven UTF-8 bytes make four units. The emoji is U+1F600, above 0xFFFF, so it is split: 0xF600
  // remains after subtracting 0x10000, its upper bits 0x3D give 0xD83D and its lower ten bits
  // 0x200 give 0xDE00.
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].wParam, 'a');
  EXPECT_EQ(msgs[1].wParam, 0xE9u);
  EXPECT_EQ(msgs[2].wParam, 0xD83Du);
  EXPECT_EQ(msgs[3].wParam, 0xDE00u);
}

TEST_F(WindowSystemTest, ClipboardRoundTripsText) {
  EXPECT_TRUE(WinSys_SetClipboardText("caf\xC3\xA9"));
  EXPECT_TRUE(WinSys_ClipboardHasText());
  EXPECT_EQ(WinSys_ClipboardText(), "caf\xC3\xA9");
}

TEST_F(WindowSystemTest, ClosingTheWindowDestroysItThroughDefaultHandling) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  std::vector<WinMsg> msgs = drain();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs[0].message, WM_CLOSE);
  // The close event only produces a message. The window goes when that message gets its default
  // handling.
  WinSys_DefWindowProc(WM_CLOSE, 0, 0);
  EXPECT_FALSE(WinSys_HasWindow());
}

}  // namespace
