// Virtual buttons: touches (the left button drives touch point 0) over GUI rectangles read as
// keys or mouse buttons, the options-file loader, and the game-save section.
#include <memory>

#include "data/buffer.h"
#include "draw/draw_fixture.h"
#include "gfx/display.h"
#include "platform/ini_file.h"
#include "script/constants.h"
#include "window/virtual_buttons.h"
#include "window/window_fixture.h"

namespace {

// The named constants for the tests that look names up, freed again at the end.
struct Constants {
  // Registration has to come before any lookup by name: the VK_ and MB_ names are read from this
  // table.
  Constants() { Constant_RegisterBuiltins(); }
  ~Constants() { Constant_FreeAll(); }
};

// Starts each test with no virtual buttons and with the button update hooked into the input code,
// so a touch sent by press() is matched against the rectangles when frame() next runs.
class VirtualButtonsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    IO_ResetVirtualButtons();
    // The base set-up has already run a frame, at a time when this hook was still empty, so no
    // button was tested before the test begins.
    Input_Hooks.updateVirtualButtons = IO_UpdateVirtualButtons;
  }
  void TearDown() override {
    // The hook is global and would outlive the fixture, so it is taken out before the window and
    // input state go.
    Input_Hooks.updateVirtualButtons = nullptr;
    WindowTest::TearDown();
  }
  // Fills a record by hand. right and bottom are stored beside the size and must agree with it: x
  // = 10 and w = 40 give right = 50, the first column outside. The flags stay as the allocation
  // set them.
  static VirtualButton* add(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t mouse = 0) {
    VirtualButton* b = IO_AllocVirtualButton();
    b->x = x, b->y = y, b->width = w, b->height = h, b->right = x + w, b->bottom = y + h;
    b->key = key;
    b->mouseButton = mouse;
    return b;
  }
  // The move goes first, so the pointer is already at the point when the button goes down there.
  static void press(int32_t x, int32_t y) {
    send(WM_MOUSEMOVE, 0, point(x, y));
    send(WM_LBUTTONDOWN, 0, point(x, y));
  }
  static void release(int32_t x, int32_t y) { send(WM_LBUTTONUP, 0, point(x, y)); }
};

TEST_F(VirtualButtonsTest, AKeyButtonPressesHoldsAndReleases) {
  add(10, 10, 40, 40, 32);
  press(20, 20);
  frame();
  EXPECT_TRUE(Input.keyPressed[32]);
  EXPECT_FALSE(Input.keyHeld[32]) << "the first frame of a touch is pressed without held";
  frame();
  EXPECT_FALSE(Input.keyPressed[32]);
  EXPECT_TRUE(Input.keyHeld[32]);
  release(20, 20);
  frame();
  EXPECT_TRUE(Input.keyReleased[32]);
  EXPECT_FALSE(Input.keyHeld[32]);
  frame();
  EXPECT_FALSE(Input.keyReleased[32]);
}

TEST_F(VirtualButtonsTest, HitsFollowTheGuiMatrixAndTheRightAndBottomEdgesAreOutside) {
  add(10, 10, 40, 40, 65);
  GuiLayout.m00 = GuiLayout.m11 = 0.5f;  // window twice the GUI size
  press(99, 99);                         // GUI 49.5 -> 49: inside
  frame();
  EXPECT_TRUE(Input.keyPressed[65]);
  // A release and a frame come between the two presses, so the second press is a new touch and
  // keyPressed[65] cannot be left over from the first.
  release(99, 99);
  frame();
  press(100, 100);  // GUI 50: the right edge
  frame();
  EXPECT_FALSE(Input.keyPressed[65]);
  EXPECT_EQ(IO_VirtualButtonMask(), 0u);
}

TEST_F(VirtualButtonsTest, AButtonWithoutAKeyReadsAsItsMouseButtonAndOverlapsBothHit) {
  // Key 0 means the record has no key, so its mouse button counts: 2 is the right button, read at
  // index 1 below.
  add(0, 0, 100, 100, 0, 2);
  add(50, 50, 100, 100, 66);
  add(0, 0, 10, 10, 67);  // not under the touch
  press(60, 60);
  frame();
  EXPECT_TRUE(Input.mousePressed[0][1]) << "the right button of device 0";
  EXPECT_TRUE(Input.mousePressed[0][0]) << "the live left button stays";
  EXPECT_TRUE(Input.keyPressed[66]);
  EXPECT_FALSE(Input.keyPressed[67]);
  // The mask has one bit for each record hit: records 0 and 1 give 1 + 2 = 3, and record 2 would
  // have added 4.
  EXPECT_EQ(IO_VirtualButtonMask(), 3u);
  frame();
  EXPECT_TRUE(Input.mouseHeld[0][1]);
}

TEST_F(VirtualButtonsTest, RecordsPastTheThirtySecondNeverReactAndRoomEndClearsAll) {
  // The fillers take indexes 0 to 31 and lie away from the touch, so the next record is the first
  // one past the limit although its rectangle covers the point.
  for (int32_t i = 0; i < 32; ++i) add(500, 500, 1, 1, 70);
  VirtualButton* late = add(0, 0, 100, 100, 71);
  EXPECT_EQ(late->index, 32);
  press(10, 10);
  frame();
  EXPECT_FALSE(Input.keyPressed[71]);
  IO_ClearVirtualButtons();
  EXPECT_EQ(IO_AllocVirtualButton()->index, 0) << "no button remains";
}

TEST_F(VirtualButtonsTest, ButtonsAreNotTestedDuringPlayback) {
  add(0, 0, 100, 100, 72);
  InputRec.playback = true;
  press(10, 10);
  frame();
  // The flag is global state, so it is put back before the test ends.
  InputRec.playback = false;
  EXPECT_FALSE(Input.keyPressed[72]);
}

TEST_F(VirtualButtonsTest, OptionsTextsGiveKeysAndButtons) {
  Constants constants;
  // Each text goes through both lookups, so a key name must also give 0 as a mouse button, and a
  // button name 0 as a key. A single character stands for its own code (A is 65, a is 97), while a
  // named constant is found in lower case too; " B" is two characters and no name, so it gives 0.
  struct Case {
    const char* text;
    int32_t key, mouse;
  } cases[] = {
      {"VK_SPACE", 32, 0}, {"vk_left", 37, 0}, {"VK_NOSUCH", 0, 0}, {"A", 65, 0}, {"a", 97, 0},
      {"MB_RIGHT", 0, 2},  {"MB_NOSUCH", 0, 0}, {" B", 0, 0},        {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IO_VirtualButtonKeyOf(c.text), c.key) << c.text;
    EXPECT_EQ(IO_VirtualButtonMouseOf(c.text), c.mouse) << c.text;
  }
}

TEST_F(VirtualButtonsTest, TheOptionsFileLoadsEachButtonIntoAFreeRecord) {
  Constants constants;
  // With record 0 in use, buttons 0 and 1 of the file must land in records 1 and 2.
  add(0, 0, 1, 1, 1);  // record 0 already taken
  std::unique_ptr<IniFile> ini = IniFile::FromText(
      "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=pad.png\n"
      "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_UP\n"
      "[IO_BUTTON_1]\nX=1\nBUTTON=MB_MIDDLE\n");
  IO_LoadVirtualButtons(*ini);
  const VirtualButton& a = Input.virtualButtons[1];
  EXPECT_EQ(a.flags, 1) << "in use, not visible";
  // The file holds no edges; the loader works them out: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(a.right, 40);
  EXPECT_EQ(a.bottom, 60);
  EXPECT_EQ(a.u, 5);
  EXPECT_EQ(a.key, 38);
  const VirtualButton& b = Input.virtualButtons[2];
  EXPECT_EQ(b.flags, 1);
  EXPECT_EQ(b.width, 0) << "missing keys read 0";
  EXPECT_EQ(b.mouseButton, 3);
  EXPECT_EQ(IO_VirtualButtonTexture(), "pad.png");
}

TEST_F(VirtualButtonsTest, TheSaveSectionRoundTripsAndRefusesOtherTags) {
  VirtualButton* b = add(1, 2, 3, 4, 65, 0);
  b->flags = 3;
  BufferObject saved(64, 1, 1);
  IO_WriteGameSave(&saved);
  // 8 bytes come ahead of 128 records of 44 bytes each, 5640 in all. Every record is written, used
  // or not, and the buffer must grow from its first 64 bytes.
  EXPECT_EQ(saved.position, 8 + 128 * 44);
  IO_ClearVirtualButtons();
  // The key is wiped by hand, so the 65 expected below can come only from the saved section.
  Input.virtualButtons[0].key = 0;
  saved.Seek(0, 0);
  ASSERT_TRUE(IO_ReadGameSave(&saved));
  EXPECT_EQ(Input.virtualButtons[0].flags, 3);
  EXPECT_EQ(Input.virtualButtons[0].key, 65);
  EXPECT_EQ(Input.virtualButtons[0].bottom, 6);

  BufferObject other(64, 1, 1);
  // The tag is read as a little-endian number: 0x55 is 85, and 3 x 256 = 768 makes 853.
  const uint8_t wrongTag[4] = {0x55, 3, 0, 0};  // 853
  other.WriteBlock(wrongTag, 1, 4);
  other.Seek(0, 0);
  EXPECT_FALSE(IO_ReadGameSave(&other));
  EXPECT_EQ(other.position, 4) << "nothing past the tag is read";

  // A section cut short inside a record changes no record.
  BufferObject cut(64, 1, 1);
  // The cut keeps the first 8 bytes, record 0 whole and 10 bytes of record 1. Record 0 could be
  // read, yet its key must stay 99: the section has to be complete before any record is changed.
  cut.WriteBlock(saved.data, 1, 8 + 44 + 10);
  cut.Seek(0, 0);
  Input.virtualButtons[0].key = 99;
  EXPECT_FALSE(IO_ReadGameSave(&cut));
  EXPECT_EQ(Input.virtualButtons[0].key, 99);
}

}  // namespace

namespace {

TEST_F(VirtualButtonsTest, VisibleButtonsDrawAsWhiteTrianglesScaledFromGuiToBackBuffer) {
  BatchRecorder rec;
  DrawState_Init();
  rec.install();
  IO_DrawVirtualButtons();
  add(0, 0, 5, 5, 1);  // in use, hidden
  IO_DrawVirtualButtons();
  EXPECT_TRUE(rec.batches.empty()) << "nothing is visible";
  VirtualButton* b = add(10, 20, 30, 40, 2);
  // Bit 1 marks the record as in use and bit 2 as visible, so 3 is the value that draws.
  b->flags = 3;
  Display_SetWindowSize(640, 480);
  // A 640 x 480 window over a 320 x 240 GUI doubles each coordinate: the rectangle from (10, 20)
  // to (40, 60) is drawn from (20, 40) to (80, 120).
  GuiLayout.guiWidth = 320, GuiLayout.guiHeight = 240;
  IO_DrawVirtualButtons();
  ASSERT_EQ(rec.batches.size(), 1u);
  const RecordedBatch& t = rec.batches[0];
  ASSERT_EQ(t.count, 6);
  // Two triangles share the diagonal: top left, top right, bottom right, then bottom right, bottom
  // left, top left.
  const float want[6][2] = {{20, 40}, {80, 40}, {80, 120}, {80, 120}, {20, 120}, {20, 40}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(t.x(i), want[i][0]) << i;
    EXPECT_FLOAT_EQ(t.y(i), want[i][1]) << i;
    EXPECT_EQ(t.colour(i) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(t.colour(i) >> 24, 255u);
  }
  EXPECT_FLOAT_EQ(t.v24(0).z, 0.5f);
  EXPECT_FLOAT_EQ(DrawState.depth, 0.0f) << "the draw depth comes back";
}

}  // namespace
