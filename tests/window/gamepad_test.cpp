// Gamepads: the mapping text format, pad readings, the slot table over a fake back end, the
// built-ins, and SDL's virtual joysticks on the real back end.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "data/ds_map.h"
#include "platform/sandbox.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "window/gamepad.h"
#include "window/gamepad_builtins.h"
#include "window/gamepad_mapping.h"

namespace {

// Tests gamepad support from the mapping text format and the readings of one device up to the slot
// table, the built-ins and SDL's virtual joysticks. The mapping database, back end, hooks, slots
// and function table are shared state, so the fixtures set up what they use and undo it
// afterwards. In the slot tests a device is plugged into a back end, a re-scan or start finds it,
// and polls carry its readings into a slot. Connection changes come back as event maps, which are
// kept as pairs of type and slot.
class TextConsole : public tagIConsole {
 public:
  bool IsAvailable() override { return true; }
  void Write(const char* text, size_t length) override { seen.append(text, length); }
  std::string seen;
};

// Swaps both log consoles for ones that keep what is written.
struct ConsoleSpy {
  ConsoleSpy() : oldDebug(DebugConsole), oldRelease(ReleaseConsole) {
    DebugConsole = &debug;
    ReleaseConsole = &release;
  }
  // Runs before the two text consoles are destroyed, so the global pointers are not left pointing
  // at dead objects. A spy therefore covers exactly the scope it is declared in.
  ~ConsoleSpy() {
    DebugConsole = oldDebug;
    ReleaseConsole = oldRelease;
  }
  TextConsole debug, release;
  tagIConsole *oldDebug, *oldRelease;
};

// The fields are not in the printer's order, which lets the first case below show the reordering.
// A source is a letter and a number: b2 is button 2, a0 is axis 0, and h0.8 is hat 0 with mask 8.
constexpr const char* kAcme =
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,"
    "dpleft:h0.8,dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,"
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,";

std::string printed(const char* line) {
  GamepadMapping* m = GamepadMapping_ParseLine(line);
  if (!m) return "<none>";
  std::string s = GamepadMapping_Print(*m);
  delete m;
  return s;
}

TEST(GamepadMappingText, LinesPrintBackInTargetOrder) {
  // Two commas make a line a mapping: "g,n" gives no record, while "g,," gives one with an empty
  // name. The platform is printed even when the line does not name one.
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {kAcme,
       "8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,"
       "rightshoulder:b6,lefttrigger:b5,righttrigger:b7,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,"
       "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a2,back:b8,"},
      // A later field for one target replaces the earlier one.
      {"g,n,dpup:h0.1,dpup:b11,", "g,n,platform:Windows,dpup:b11,"},
      // Platform names in any case; an unknown one means Windows.
      {"g,n,platform:LINUX,a:b1", "g,n,platform:linux,a:b1,"},
      {"g,n,platform:Mac OS X,", "g,n,platform:Mac OS X,"},
      {"g,n,platform:android,", "g,n,platform:android,"},
      {"g,n,platform:amiga,", "g,n,platform:Windows,"},
      // Sign prefixes, '~' and keys in upper case; unknown keys and empty values ignored.
      {"g,n,LeftX:-a1~,misc:7,b:,", "g,n,platform:Windows,leftx:a1,"},
      // A field without ':' ends the line's fields.
      {"g,n,a:b0,junk,b:b1,", "g,n,platform:Windows,a:b0,"},
      // So does an empty field.
      {"g,n,a:b0,,b:b1,", "g,n,platform:Windows,a:b0,"},
      // The hat index is one digit: hat 12 with mask 4 reads as hat 12, mask 0.
      {"g,n,dpup:h12.4,", "g,n,platform:Windows,dpup:h12.0,"},
      // A hat with nothing after the digit has mask 0, read without running off the value.
      {"g,n,dpup:h1,", "g,n,platform:Windows,dpup:h1.0,"},
      {"g,n", "<none>"},
      {"", "<none>"},
      {"g,,", "g,,platform:Windows,"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.line), c.expected) << c.line;
}

TEST(GamepadMappingText, BadSourceIsReportedAndLeavesTheTarget) {
  ConsoleSpy spy;
  EXPECT_EQ(printed("g,n,a:b3,a:z9,"), "g,n,platform:Windows,a:b3,");
  // The message goes to the release console and has no line break at its end, unlike the one for a
  // whole bad line.
  EXPECT_EQ(spy.release.seen, "Unable to parse gamepad mapping value - z9");
}

// The records hang in one global list, so it is emptied before a case as well as after it; counts
// and the head record would otherwise depend on what ran earlier.
class MappingDatabase : public ::testing::Test {
 protected:
  void SetUp() override { GamepadMapping_ResetDatabase(); }
  void TearDown() override { GamepadMapping_ResetDatabase(); }
  // Reads two hex digits per byte in text order, so "8f0e" becomes 0x8f, 0x0e. The text must have
  // at least 32 digits, because the length is not checked.
  static void guid(const char* hex, uint8_t out[16]) {
    for (int i = 0; i < 16; ++i) {
      unsigned v = 0;
      std::sscanf(hex + 2 * i, "%2x", &v);
      out[i] = uint8_t(v);
    }
  }
};

TEST_F(MappingDatabase, TextLinesCommentsAndMalformedLines) {
  ConsoleSpy spy;
  // The break at the very start gives the empty-line message. Later runs of breaks count as one,
  // the # line is passed over silently, and the line without commas is reported. The two A lines
  // and the B line make 3, although the last has no break after it.
  const std::string text = "\r\n# comment\r\n\r\nnot a mapping\nA,one,a:b1\r\rA,two,a:b2\nB,three,";
  EXPECT_EQ(GamepadMapping_ParseText(text.data(), text.size()), 3);
  EXPECT_EQ(spy.debug.seen,
            "Unable to parse mapping string - \nUnable to parse mapping string - not a mapping\n");
  // Newest first.
  ASSERT_NE(GamepadMapping_Head(), nullptr);
  EXPECT_EQ(GamepadMapping_Head()->name, "three");
  // A null pointer counts as empty text even when a length comes with it.
  EXPECT_EQ(GamepadMapping_ParseText(nullptr, 5), 0);
}

// Lines for other systems are skipped; lines for the system the engine runs on (Linux) match,
// and win over lines without a platform field whatever their order.
TEST_F(MappingDatabase, FindMatchesGuidCaselessAndTheRunningPlatforms) {
  const std::string text =
      "8F0E1200000000000000504944564944,upper,a:b1,\n"
      "2509e803000000000000504944564944,linux only,platform:Linux,\n"
      "03000000de2800000112000001000000,mac only,platform:Mac OS X,a:b1,\n"
      "03000000de2800000211000001000000,android only,platform:Android,a:b1,\n"
      "ffff0000000000000000504944564944,first,\n"
      "ffff0000000000000000504944564944,later,\n"
      "030000005e0400008e02000010010000,linux line,platform:Linux,a:b0,\n"
      "030000005e0400008e02000010010000,plain line,a:b3,\n";
  GamepadMapping_ParseText(text.data(), text.size());
  // Of the two ffff lines the later one wins. Of the two lines for the Linux pad the plain one
  // comes later and still loses, so the platform is weighed before the order. A line without any
  // control fields, such as "linux only", can be found too.
  const struct {
    const char* guid;
    const char* want;  // null: no mapping
  } cases[] = {
      {"8f0e1200000000000000504944564944", "upper"}, {"2509e803000000000000504944564944", "linux only"},
      {"03000000de2800000112000001000000", nullptr}, {"03000000de2800000211000001000000", nullptr},
      {"ffff0000000000000000504944564944", "later"}, {"030000005e0400008e02000010010000", "linux line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid);
    uint8_t g[16];
    guid(c.guid, g);
    const GamepadMapping* m = GamepadMapping_Find(g);
    if (!c.want) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, c.want);
  }
}

TEST_F(MappingDatabase, BuiltinTextAndEnvironmentLineWinsOverIt) {
  // The variable has to be set before GamepadMapping_LoadStartup, which reads it. It is removed
  // straight afterwards so that no later case picks it up.
  setenv("SDL_GAMECONTROLLERCONFIG", "8f0e1200000000000000504944564944,From env,a:b5,", 1);
  GamepadMapping_LoadStartup();
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  uint8_t g[16];
  guid("8f0e1200000000000000504944564944", g);
  ASSERT_NE(GamepadMapping_Find(g), nullptr);
  EXPECT_EQ(GamepadMapping_Find(g)->name, "From env");
  guid("2509e803000000000000504944564944", g);
  ASSERT_NE(GamepadMapping_Find(g), nullptr);
  // The later d-pad fields replace the hat sources.
  const MappingTarget& up = GamepadMapping_Find(g)->targets[12];
  EXPECT_EQ(up.kind, kSourceButton);
  EXPECT_EQ(up.index, 11);
}

// A Linux pad's line as the pad database writes it, given through the environment.
TEST_F(MappingDatabase, EnvironmentLineForLinuxMatches) {
  setenv("SDL_GAMECONTROLLERCONFIG",
         "030000005e0400008e02000010010000,Linux pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,",
         1);
  GamepadMapping_LoadStartup();
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  uint8_t g[16];
  guid("030000005e0400008e02000010010000", g);
  const GamepadMapping* m = GamepadMapping_Find(g);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->name, "Linux pad");
  // Target 0 is a, which this line reads from button 0. The platform field stands last in the line
  // and still applies to the whole record.
  EXPECT_EQ(m->targets[0].kind, kSourceButton);
}

TEST_F(MappingDatabase, LoadFileCountsMappingLines) {
  const char body[] = "# pads\na,one,a:b0,\nb,two,a:b1,\nc,three,a:b2,\n";
  // The size leaves out the zero byte that ends the array, so the file holds just the text. The
  // comment line in it is not counted, which makes the result 3.
  ASSERT_TRUE(LoadSave_WriteSaveFile("pads_test.txt", body, sizeof body - 1));
  EXPECT_EQ(GamepadMapping_LoadFile("pads_test.txt"), 3);
  // A file that cannot be found adds nothing and gives 0, the same answer as a file without
  // mapping lines.
  EXPECT_EQ(GamepadMapping_LoadFile("no_such_pads_file.txt"), 0);
  LoadSave_DeleteSaveFile("pads_test.txt");
}

// A file is read in pieces and bounded lines, yet gives what the same text gives in one piece:
// the same records and the same messages, with lines running across the piece boundaries.
TEST_F(MappingDatabase, AFileReadInBoundedLinesMatchesTheTextParser) {
  const std::string longName(20000, 'n');   // one line longer than any mapping line may be
  std::string many;
  // The lines come to 49,890 bytes. Their length changes with the number of digits, from 14 to 17
  // bytes, and each ends in a two-byte break, so a piece can end at different places in a line or
  // in its break.
  for (int i = 0; i < 3000; ++i) many += "g" + std::to_string(i) + ",pad,a:b1,\r\n";  // crosses pieces
  const std::string texts[] = {
      "\na,one,a:b0,\n",                                  // leading break: one empty-line message
      "a,one,a:b0,\r\n\r\nb,two,a:b1",                       // break runs; no break at the end
      "a,one,a:b0,\ng," + longName + ",a:b2,\nc,three,a:b3,\n",  // over-long line reported, skipped
      many,
      "",
  };
  for (const std::string& text : texts) {
    std::string fromText, fromFile;
    int32_t textCount = 0, fileCount = 0;
    {
      // The spy has its own scope so that it holds the messages of this one run. The file run
      // below gets a fresh one.
      ConsoleSpy spy;
      textCount = GamepadMapping_ParseText(text.data(), text.size());
      fromText = spy.debug.seen;
    }
    std::string names;
    // Joins the ids in list order, so the comparison covers the order of the records and not just
    // their number.
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) names += m->guid + ";";
    // Without this the file's records would be added to those from the text, and the two lists of
    // ids would differ.
    GamepadMapping_ResetDatabase();
    ASSERT_TRUE(LoadSave_WriteSaveFile("pads_bounded.txt", text.data(), text.size()));
    std::string path;
    LoadSave_SavePath(&path, 2048, "pads_bounded.txt");
    {
      ConsoleSpy spy;
      fileCount = GamepadMapping_LoadFileAt(path);
      fromFile = spy.debug.seen;
    }
    std::string fileNames;
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) fileNames += m->guid + ";";
    GamepadMapping_ResetDatabase();
    LoadSave_DeleteSaveFile("pads_bounded.txt");
    // The text is cut to 40 characters in the failure message, since one of the texts holds a line
    // of more than 20,000.
    EXPECT_EQ(fileCount, textCount) << text.substr(0, 40);
    EXPECT_EQ(fileNames, names) << text.substr(0, 40);
    EXPECT_EQ(fromFile, fromText) << text.substr(0, 40);
  }
  // The over-long line's message shows only its head, and the lines after it still count.
  const std::string text = texts[2];
  ConsoleSpy spy;
  EXPECT_EQ(GamepadMapping_ParseText(text.data(), text.size()), 2);
  EXPECT_LT(spy.debug.seen.size(), size_t(5000));
  // A search from the back with position 0 can match only at the very start, so a result of 0
  // means that the message begins with this text.
  EXPECT_EQ(spy.debug.seen.rfind("Unable to parse mapping string - g,nnn", 0), 0u);
}

// ---- readings of one device ----

TEST(GamepadReadings, DeadZoneScalesWhatIsLeftOfTheAxis) {
  // What lies beyond the dead zone is stretched to the full range: 0.625 with a dead zone of 0.25
  // gives (0.625 - 0.25) / (1 - 0.25) = 0.5, and the sign is kept. With a dead zone of 1 nothing
  // is left to stretch, yet full deflection still reads 1 while 0.99 reads 0.
  struct Case {
    float deadZone, raw, expected;
  } cases[] = {
      {0.25f, 0.2f, 0.0f}, {0.25f, 0.625f, 0.5f}, {0.25f, -0.625f, -0.5f}, {0.0f, 0.2f, 0.2f},
      {1.0f, 1.0f, 1.0f},  {1.0f, -1.0f, -1.0f},  {1.0f, 0.99f, 0.0f},
  };
  for (const Case& c : cases) {
    // A new device for each case, so neither the dead zone nor the samples carry over from the
    // case before.
    GamepadDevice pad(4, 2);
    pad.deadZone = c.deadZone;
    const std::vector<float> axes = {c.raw, 0};
    pad.Update(nullptr, &axes, nullptr);
    EXPECT_FLOAT_EQ(pad.AxisValue(0), c.expected) << c.deadZone << " " << c.raw;
    // Bit 0x8000 in an axis code turns the sign round: raw 0.625, which reads 0.5 here, becomes
    // -0.5.
    EXPECT_FLOAT_EQ(pad.AxisValue(0x8000), -c.expected);
  }
}

TEST(GamepadReadings, CodeBitsCrossBetweenButtonsAndAxes) {
  GamepadDevice pad(2, 2);
  pad.deadZone = 0.1f;
  const std::vector<float> buttons = {0.0f, 0.75f}, axes = {-0.8f, 0.05f};
  pad.Update(&buttons, &axes, nullptr);
  // Bit 0x1000 makes a code read the other kind of control. In a button code, 0x2000 then picks
  // the axis's negative half. That half gives 0.8 as it is, whereas AxisValue would stretch it to
  // (0.8 - 0.1) / 0.9, about 0.78; the dead zone just turns small values into 0.
  EXPECT_FLOAT_EQ(pad.AxisValue(0x1001), 0.75f);           // an axis code reading a button
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000), 0.8f);  // negative half of axis 0
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000), 0.0f);           // its positive half
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x4000 | 1), 0.0f);  // inside the dead zone
  EXPECT_TRUE(pad.ButtonDown(0x1000 | 0x2000));
  // Indexes below or beyond the pad's two controls of a kind read 0.
  EXPECT_FLOAT_EQ(pad.ButtonValue(7), 0.0f);
  EXPECT_FLOAT_EQ(pad.AxisValue(-1), 0.0f);
  EXPECT_FLOAT_EQ(pad.AxisValue(2), 0.0f);
  // A threshold of 0 does not make buttons beyond the count read as down.
  pad.threshold = 0.0f;
  EXPECT_FALSE(pad.ButtonDown(9));
}

TEST(GamepadReadings, PressedAndReleasedAtTheThreshold) {
  GamepadDevice pad(1, 1);
  pad.threshold = 0.5f;
  const std::vector<float> up = {0.49f}, down = {0.5f};
  // Edges come from comparing the last two updates, so this first one supplies the earlier sample.
  // A value equal to the threshold already counts as down: 0.49 is up and 0.5 is down. Both lists
  // get the same values, which lets code 0x1000, axis 0 read as a button, show the same edges.
  pad.Update(&up, &up, nullptr);
  pad.Update(&down, &down, nullptr);
  EXPECT_TRUE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonPressed(0x1000));
  EXPECT_FALSE(pad.ButtonReleased(0));
  // The same values once more: the button is still down, but its pressed edge has gone.
  pad.Update(&down, &down, nullptr);
  EXPECT_FALSE(pad.ButtonPressed(0));
  EXPECT_TRUE(pad.ButtonDown(0));
  pad.Update(&up, &up, nullptr);
  EXPECT_TRUE(pad.ButtonReleased(0));
  EXPECT_TRUE(pad.ButtonReleased(0x1000));
}

TEST(GamepadCodes, ConstantsTranslatePerSlotKind) {
  // Slots 0 and 4 stand for the two kinds, standard and raw. 32769 is button 12 on a standard pad
  // and button 0 on a raw one. 32786 is axis 1 on both, but the standard slot adds the sign bit
  // and gives 0x8001. A code with no translation becomes 0 for a standard slot and passes
  // unchanged for a raw one, while a small number such as 3 passes through in both.
  struct Case {
    int32_t slot, code, button, axis;
  } cases[] = {
      {0, 32769, 12, 0},     {4, 32769, 0, 32769},  {0, 32777, 5, 0},        {4, 32777, 8, 32777},
      {0, 32778, 4, 0},      {0, 32781, 0, 0},      {4, 32784, 15, 32784},   {0, 32786, 0, 0x8001},
      {4, 32786, 32786, 1},  {0, 32788, 0, 0x8003}, {0, 40000, 0, 0},        {4, 40000, 40000, 40000},
      {0, 3, 3, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gamepad_MapButton(c.slot, c.code), c.button) << c.slot << " " << c.code;
    EXPECT_EQ(Gamepad_MapAxis(c.slot, c.code), c.axis) << c.slot << " " << c.code;
  }
}

// ---- the slot table over the null back end ----

std::vector<std::pair<std::string, int>>* g_events = nullptr;
// The answer of the windowActive hook. While it is false, a poll leaves the standard pad's last
// samples in place.
bool g_active = true;

// Walks the event's map, keeps its type and pad index as a pair, and then frees the map, because
// nothing after the hook does so here.
void captureEvent(int32_t map) {
  CDS_HashMap* m = DSMap_FromIndex(map);
  std::string type;
  // No slot has this number, so an event without a pad_index entry shows up as a mismatch.
  int slot = -99;
  for (DSMapNode* n = m ? m->FirstNode() : nullptr; n; n = m->NextNode(n)) {
    const DSMapElement& e = *n->element;
    // A key without text becomes an empty string, which matches neither name below.
    const std::string key = RValue_StringText(&e.key) ? RValue_StringText(&e.key) : "";
    if (key == "event_type") type = RValue_StringText(&e.value);
    if (key == "pad_index") slot = int(e.value.real);
  }
  g_events->push_back({type, slot});
  DSMap_Free(map);
}

// Gives each case the built-in mappings, an empty fake back end and freshly allocated slots.
// Gamepad_Start is left to the cases, since some plug devices in first and some start without raw
// slots.
class PadTable : public ::testing::Test {
 protected:
  void SetUp() override {
    GamepadMapping_ResetDatabase();
    GamepadMapping_ParseText(kBuiltinMappingText, std::strlen(kBuiltinMappingText));
    g_events = &events;
    g_active = true;
    Gamepad_Hooks.postEvent = captureEvent;
    Gamepad_Hooks.windowActive = [] { return g_active; };
    Gamepad_SetBackEnd(&fake);
    Gamepad_SetStandardEnabled(true);
    Gamepad_AllocateDevices();
  }
  void TearDown() override {
    // The table is shut down while the back end is still set. The global pointers are cleared
    // next, because fake and events are members and go away with the fixture.
    Gamepad_Shutdown();
    Gamepad_SetBackEnd(nullptr);
    Gamepad_Hooks = GamepadHooks{};
    GamepadMapping_ResetDatabase();
    g_events = nullptr;
  }
  static PadDeviceInfo standard() {
    PadDeviceInfo i;
    i.standard = true;
    i.name = "pad";
    return i;
  }
  // The standard flag is left at its default, which makes this a raw device that takes a slot from
  // 4 upwards.
  static PadDeviceInfo raw(uint16_t vendor, uint16_t product, const char* name) {
    PadDeviceInfo i;
    i.vendor = vendor, i.product = product, i.name = name;
    return i;
  }
  static PadReading reading(std::vector<float> b, std::vector<float> a, std::vector<int32_t> h = {}) {
    return PadReading{std::move(b), std::move(a), std::move(h)};
  }
  // Does what a device change calls for, without reading any controls. A standard pad is connected
  // right after it; before the cases check that a raw one is connected, they poll as well.
  void changeDevices() {
    Gamepad_RescanStandard();
    Gamepad_RescanRaw();
  }
  GamepadBackEnd fake;
  std::vector<std::pair<std::string, int>> events;
};

TEST_F(PadTable, SlotsCountAndKinds) {
  Gamepad_Start(true);
  // Slots 0 to 3 are for standard pads and 4 to 11 for raw ones. Starting without raw devices
  // leaves the first four.
  EXPECT_EQ(Gamepad_Count(), 12);
  Gamepad_Start(false);
  EXPECT_EQ(Gamepad_Count(), 4);
  EXPECT_TRUE(events.empty());
}

TEST_F(PadTable, StandardPadConnectsOnDeviceChangeNotByPoll) {
  Gamepad_Start(true);
  std::vector<float> buttons(16, 0.0f);
  buttons[12] = 1;  // A
  const int32_t id = fake.plug(standard(), reading(buttons, {0, 0.5f, 0, 0}));
  // A poll alone does not pick up a newly plugged standard pad; the re-scan below does.
  Gamepad_Poll();
  EXPECT_FALSE(Gamepad_Slot(0)->connected());
  changeDevices();
  ASSERT_TRUE(Gamepad_Slot(0)->connected());
  EXPECT_EQ(Gamepad_Slot(0)->description(), "XInput STANDARD GAMEPAD");
  EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"gamepad discovered", 0}}));
  Gamepad_Poll();
  GamepadDevice* pad = Gamepad_Slot(0);
  EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButton(0, 32769)));
  // Up on the stick reads negative through gp_axislv.
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxis(0, 32786)), -0.5f);
  // The strengths are stored here and sent by the next poll. 0.5 of 65535 is 32767.5 and is cut to
  // 32767; 2.0 is limited to 1 and gives 65535.
  pad->SetVibration(0.5f, 2.0f);
  Gamepad_Poll();
  EXPECT_EQ(fake.lastRumbleLow(id), 32767);
  EXPECT_EQ(fake.lastRumbleHigh(id), 65535);
  // Not polled while the game window is inactive: the last samples stay.
  g_active = false;
  fake.set(id, reading(std::vector<float>(16, 0.0f), {0, 0, 0, 0}));
  Gamepad_Poll();
  EXPECT_TRUE(pad->ButtonDown(12));
  g_active = true;
  // Loss needs no re-scan, unlike arrival: the next poll notices it. The pointer stays usable
  // because the slot keeps its device object and just empties it.
  fake.unplug(id);
  Gamepad_Poll();
  EXPECT_FALSE(pad->connected());
  EXPECT_EQ(pad->description(), "");
  EXPECT_EQ(pad->ButtonCount(), 0);
  EXPECT_FALSE(pad->ButtonDown(12));
  EXPECT_EQ(events.back(), (std::pair<std::string, int>{"gamepad lost", 0}));
}

TEST_F(PadTable, AStandardWheelTakesItsSubTypeDescription) {
  PadDeviceInfo wheel = standard();
  // The sub-type alone changes the description. The pad still takes slot 0 like any standard pad.
  wheel.subType = 2;
  fake.plug(wheel, reading(std::vector<float>(16, 0.0f), {0, 0, 0, 0}));
  Gamepad_Start(true);
  changeDevices();
  EXPECT_EQ(Gamepad_Slot(0)->description(), "XInput WHEEL");
}

TEST_F(PadTable, StandardPadsNeverConnectWhenTheHeaderDisablesThem) {
  Gamepad_SetStandardEnabled(false);
  fake.plug(standard(), reading(std::vector<float>(16, 0.0f), {0, 0, 0, 0}));
  Gamepad_Start(true);
  changeDevices();
  Gamepad_Poll();
  EXPECT_FALSE(Gamepad_Slot(0)->connected());
}

TEST_F(PadTable, MappedRawPadReadsTheStandardLayout) {
  // Acme: vendor 0x0e8f, product 0x0012; 14 raw buttons, 4 raw axes, one hat.
  std::vector<float> b(14, 0.0f);
  b[8] = 1;   // back
  b[12] = 1;  // not in the mapping: follows the 17 mapped buttons
  // The hat's 9000 is in hundredths of a degree, so it points right. The vendor and product go
  // into the id low byte first: 0x0e8f becomes 8f0e and 0x0012 becomes 1200, which is how the pad
  // finds its line.
  const int32_t id = fake.plug(raw(0x0e8f, 0x0012, "acme stick"), reading(b, {0.1f, 0.2f, 0.3f, 0.4f}, {9000}));
  Gamepad_Start(true);
  Gamepad_Poll();
  GamepadDevice* pad = Gamepad_Slot(4);
  ASSERT_TRUE(pad->connected());
  EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"gamepad discovered", 4}}));
  EXPECT_EQ(pad->Guid(), "8f0e1200000000000000504944564944");
  EXPECT_EQ(pad->description(), "Acme");
  // The line uses raw buttons 0 to 11, so 12 and 13 are left over and follow the 17 mapped ones as
  // 17 and 18. The single hat feeds the d-pad, which is why the pad reports no hats of its own.
  EXPECT_EQ(pad->ButtonCount(), 17 + 2);
  EXPECT_EQ(pad->AxisCount(), 4);
  EXPECT_EQ(pad->ButtonValue(16), 1.0f);                         // back
  EXPECT_EQ(pad->ButtonValue(Gamepad_MapButton(4, 32777)), 0.0f);  // gp_select reads the guide
  EXPECT_EQ(pad->ButtonValue(15), 1.0f);                         // dpright from the hat at 90 degrees
  EXPECT_EQ(pad->ButtonValue(17), 1.0f);                         // raw button 12
  EXPECT_FLOAT_EQ(pad->AxisValue(2), 0.4f);                      // rightx:a3
  EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxis(4, 32786)), 0.2f);  // as delivered, not negated
  EXPECT_EQ(pad->HatCount(), 0);
  // Lost while polled: one message per frame, the slot reports nothing until the re-scan.
  ConsoleSpy spy;
  // The device stays plugged but its reads fail. Each of the two polls reports it, which gives the
  // same message twice.
  fake.setFailing(id, true);
  Gamepad_Poll();
  Gamepad_Poll();
  EXPECT_FALSE(pad->connected());
  EXPECT_EQ(spy.release.seen, "Lost device -> acme stick - 8007001e\nLost device -> acme stick - 8007001e\n");
}

// An axis that only feeds a button target (a trigger on an axis) stays one of the pad's axes.
TEST_F(PadTable, AnAxisUsedOnlyAsAButtonSourceStaysAnAxis) {
  const char* line =
      "11112222000000000000504944564944,Axis trigger pad,a:b0,lefttrigger:a4,leftx:a0,lefty:a1,rightx:a2,"
      "righty:a3,platform:Linux,\n";
  GamepadMapping_ParseText(line, std::strlen(line));
  // Raw axis 4 holds 0.5 and shows up twice: as axis 4 with 0.5 and, through lefttrigger, as
  // button 6 with (0.5 + 1) / 2 = 0.75.
  fake.plug(raw(0x1111, 0x2222, "axis trigger pad"), reading({0, 0}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}));
  Gamepad_Start(true);
  Gamepad_Poll();
  GamepadDevice* pad = Gamepad_Slot(4);
  ASSERT_TRUE(pad->connected());
  EXPECT_EQ(pad->AxisCount(), 5) << "the four stick axes and raw axis 4";
  EXPECT_FLOAT_EQ(pad->AxisValue(4), 0.5f);
  EXPECT_FLOAT_EQ(pad->ButtonValue(6), 0.75f) << "the trigger reads (v + 1) / 2";
  // Of the two raw buttons, the one that a does not use follows the 17 mapped buttons.
  EXPECT_EQ(pad->ButtonCount(), 17 + 1) << "raw button 0 is used by a";
}

TEST_F(PadTable, UnmappedRawPadShowsItsControlsAndHats) {
  fake.plug(raw(0x1234, 0x5678, "odd stick"), reading({1, 0, 1}, {-1, 1}, {4500, -1}));
  Gamepad_Start(true);
  Gamepad_Poll();
  GamepadDevice* pad = Gamepad_Slot(4);
  EXPECT_EQ(pad->description(), "odd stick");
  // Without a mapping the raw controls keep their own order and number, and the hats stay hats.
  // The 4500 of hat 0 reads as 3, up and right together, and an index beyond the last hat reads 0.
  EXPECT_EQ(pad->mapping(), nullptr);
  EXPECT_EQ(pad->ButtonCount(), 3);
  EXPECT_EQ(pad->AxisCount(), 2);
  EXPECT_EQ(pad->HatCount(), 2);
  EXPECT_EQ(pad->HatValue(0), 3);
  EXPECT_EQ(pad->HatValue(5), 0);
  EXPECT_TRUE(pad->ButtonDown(2));
}

TEST(BuiltinMappings, HoldTheirRowsAndLaterDuplicatesWin) {
  GamepadMapping_ResetDatabase();
  EXPECT_EQ(GamepadMapping_ParseText(kBuiltinMappingText, std::strlen(kBuiltinMappingText)), 47);
  int32_t rows = 0;
  for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) {
    // The list keeps every row, later duplicates included, so its length equals the parser's
    // count. Which duplicate counts is settled by GamepadMapping_Find, checked below.
    ++rows;
    EXPECT_EQ(m->platform, 0) << m->name;
    // The first eight digits hold the vendor and product; what follows them is the same in each
    // built-in row.
    EXPECT_EQ(m->guid.substr(8), "000000000000504944564944") << m->name;
  }
  EXPECT_EQ(rows, 47);
  const uint8_t sven[16] = {0xff, 0x11, 0x31, 0x33, 0, 0, 0, 0, 0, 0, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44};
  const uint8_t phantom[16] = {0x79, 0x00, 0x06, 0x00, 0, 0, 0, 0, 0, 0, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44};
  ASSERT_NE(GamepadMapping_Find(sven), nullptr);
  EXPECT_EQ(GamepadMapping_Find(sven)->name, "Gembird JPD-DualForce");
  ASSERT_NE(GamepadMapping_Find(phantom), nullptr);
  EXPECT_EQ(GamepadMapping_Find(phantom)->name, "NGS Phantom");
  GamepadMapping_ResetDatabase();
}

TEST(PadCodes, PointOfViewValuesBecomeHatMasks) {
  // Directions are hundredths of a degree clockwise from up, and the mask bits are 1 up, 2 right,
  // 4 down and 8 left. A value goes to the nearest of eight directions: 2249 is still up, while
  // 2250 is up and right, 3. From 33750 on it is up again. -1, 0xFFFF and 0x1FFFF, whose low 16
  // bits are all set, mean centred and give 0.
  const int32_t cases[][2] = {{0, 1},     {33750, 1}, {4500, 3},  {9000, 2},   {2249, 1},  {2250, 3},
                              {13500, 6}, {18000, 4}, {22500, 12}, {27000, 8}, {31500, 9}, {35999, 1},
                              {0xFFFF, 0}, {-1, 0},    {0x1FFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(Gamepad_PovToMask(c[0]), c[1]) << c[0];
}

TEST(PadCodes, StandardPadsAreDescribedByCapabilitySubType) {
  // Several guitar sub-types share one text, and a sub-type without a text of its own, such as 0
  // or 9, gets the general one.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "XInput STANDARD GAMEPAD"}, {2, "XInput WHEEL"}, {3, "XInput ARCADE STICK"}, {4, "XInput FLIGHT STICK"},
      {5, "XInput DANCE PAD"},       {6, "XInput GUITAR"}, {7, "XInput GUITAR"},        {11, "XInput GUITAR"},
      {8, "XInput DRUM KIT"},        {19, "XInput ARCADE PAD"}, {0, "XInput device"},   {9, "XInput device"}};
  for (const auto& [subType, text] : cases) EXPECT_STREQ(Gamepad_StandardDescription(subType), text) << subType;
}

TEST_F(PadTable, RawPadsTakeFreedSlotsFirst) {
  Gamepad_Start(true);
  const int32_t a = fake.plug(raw(1, 1, "a"), reading({0}, {0}));
  fake.plug(raw(2, 2, "b"), reading({0}, {0}));
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(Gamepad_Slot(4)->description(), "a");
  EXPECT_EQ(Gamepad_Slot(5)->description(), "b");
  // The re-scan alone empties slot 4. The next device then goes there and not to slot 6, although
  // b still sits in slot 5.
  fake.unplug(a);
  changeDevices();
  EXPECT_FALSE(Gamepad_Slot(4)->connected());
  EXPECT_EQ(Gamepad_Slot(4)->description(), "");
  fake.plug(raw(3, 3, "c"), reading({0}, {0}));
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(Gamepad_Slot(4)->description(), "c");
  EXPECT_TRUE(Gamepad_Slot(4)->connected());
  // A ninth raw device waits for a free slot.
  for (uint16_t i = 10; i < 17; ++i) fake.plug(raw(i, i, "more"), reading({0}, {0}));
  changeDevices();
  Gamepad_Poll();
  for (int32_t s = 4; s < 12; ++s) EXPECT_TRUE(Gamepad_Slot(s)->connected()) << s;
  // The earlier events are dropped so that the count covers this call alone. It posts one event
  // for each connected pad, in slot order, so the first names slot 4.
  events.clear();
  Gamepad_PostDiscoveredEvents();
  EXPECT_EQ(events.size(), 8u);
  EXPECT_EQ(events.front(), (std::pair<std::string, int>{"gamepad discovered", 4}));
}

TEST_F(PadTable, NoRawDevicesWithoutThem) {
  fake.plug(raw(1, 1, "a"), reading({1}, {0}));
  Gamepad_Start(false);
  changeDevices();
  Gamepad_Poll();
  // Started without raw devices, the table ends at slot 3, and asking for slot 4 gives null. The
  // plugged raw device causes no event either.
  EXPECT_EQ(Gamepad_Slot(4), nullptr);
  EXPECT_TRUE(events.empty());
}

// ---- the built-ins ----

struct Result {
  // Undefined until a call fills it, so the value can still be released when the built-in throws
  // or its name is not found.
  RValue value = RValue_Undefined();
  std::string error;
  // The destructor releases the value, so a copied Result would release it twice. call therefore
  // hands results out by unique_ptr.
  ~Result() { RValue_Release(&value); }
  // A missing text gives a marker of its own, which keeps it apart from a text that is empty.
  std::string text() const {
    return value.Kind() == VALUE_STRING && value.str && value.str->text ? value.str->text : "<no text>";
  }
};

class GamepadBuiltins : public PadTable {
 protected:
  void SetUp() override {
    PadTable::SetUp();
    // The rows of this case's own table: another case may have emptied or filled the table.
    FunctionTable_Free();
    GamepadBuiltins_SetBackEndFactory(nullptr);
    InitGamepadFunctions();
    // Set again after the init call and before the start, so that the cases run on the fixture's
    // fake whatever back end was set in between.
    Gamepad_SetBackEnd(&fake);
    Gamepad_Start(true);
  }
  void TearDown() override {
    FunctionTable_Free();
    PadTable::TearDown();
  }
  static RValue n(double v) { return RValue_Real(v); }
  static RValue s(const char* t) {
    RValue v{};
    RValue_InitStringN(&v, t, std::strlen(t));
    return v;
  }
  // Goes through the function table by id, the way a registered row is called, and keeps the
  // message of a thrown runtime error so that the cases can compare it.
  std::unique_ptr<Result> call(const char* name, std::vector<RValue> args = {}) {
    auto r = std::make_unique<Result>();
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    // These point into args, which must not grow or move until the call has returned.
    std::vector<RValue*> ptrs;
    for (RValue& a : args) ptrs.push_back(&a);
    // A failed EXPECT does not end the function, so an unresolved name has to be kept away from
    // the table here.
    if (id >= 0) {
      try {
        FunctionTable_Call(nullptr, nullptr, &r->value, int32_t(args.size()), id, ptrs.data());
      } catch (const VXARSException& e) {
        r->error = e.message;
      }
    }
    // Reached after a runtime error as well, since it was caught above, so the arguments are
    // released either way.
    for (RValue& a : args) RValue_Release(&a);
    return r;
  }
};

TEST_F(GamepadBuiltins, RangeAndDefaults) {
  EXPECT_EQ(call("gamepad_get_device_count")->value.real, 12);
  EXPECT_EQ(call("gamepad_is_supported")->value.real, 1);
  // An empty slot in range, a number outside the range and a pad without a mapping each have their
  // own text. The description of an out-of-range slot has no text value at all.
  EXPECT_EQ(call("gamepad_get_guid", {n(0)})->text(), "none");
  EXPECT_EQ(call("gamepad_get_guid", {n(99)})->text(), "device index out of range");
  EXPECT_EQ(call("gamepad_get_mapping", {n(-1)})->text(), "device index out of range");
  EXPECT_EQ(call("gamepad_get_mapping", {n(4)})->text(), "no mapping");
  EXPECT_EQ(call("gamepad_get_description", {n(99)})->text(), "<no text>");
  EXPECT_EQ(call("gamepad_get_button_threshold", {n(0)})->value.real, 0.5);
  EXPECT_EQ(call("gamepad_button_check", {n(99), n(32769)})->value.real, 0);
  EXPECT_EQ(call("gamepad_get_option", {n(0), s("x")})->value.Kind(), uint32_t(VALUE_UNDEFINED));
  const auto set = call("gamepad_set_option", {n(0), s("x"), n(1)});
  EXPECT_EQ(set->value.Kind(), uint32_t(VALUE_BOOL));
  EXPECT_EQ(set->value.i64 & 1, 0);
}

TEST_F(GamepadBuiltins, SettersRefuseValuesOutsideZeroToOne) {
  struct Case {
    const char* setter;
    const char* getter;
    double value;
    const char* error;
  } cases[] = {
      {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 1.5, "Axis dead zone is outside the accepted range"},
      {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 1.0, ""},
      {"gamepad_set_button_threshold", "gamepad_get_button_threshold", -0.1,
       "Button threshold is outside the accepted range"},
      {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 0.0, ""},
  };
  for (const Case& c : cases) {
    const double before = call(c.getter, {n(0)})->value.real;
    const auto r = call(c.setter, {n(0), n(c.value)});
    EXPECT_NE(r->error.find(c.error), std::string::npos) << c.setter << " " << c.value << ": " << r->error;
    // A refused value must leave the old one in place. Both ends of the range, 0 and 1, are
    // accepted.
    EXPECT_EQ(call(c.getter, {n(0)})->value.real, *c.error ? before : c.value);
  }
}

TEST_F(GamepadBuiltins, MappingsThroughTheBuiltins) {
  fake.plug(raw(0x1234, 0x5678, "odd"), reading({0, 1}, {0}));
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(call("gamepad_get_guid", {n(4)})->text(), "34127856000000000000504944564944");
  call("gamepad_test_mapping", {n(4), s("34127856000000000000504944564944,Mine,a:b1,")});
  EXPECT_EQ(call("gamepad_get_mapping", {n(4)})->text(), "34127856000000000000504944564944,Mine,platform:Windows,a:b1,");
  // The poll reads the pad again under the new mapping. Raw button 1 is held and a:b1 makes it
  // button 0, which is what 32769 means for a raw slot.
  Gamepad_Poll();
  EXPECT_EQ(call("gamepad_button_check", {n(4), n(32769)})->value.real, 1);
  {
    ConsoleSpy spy;
    // A line that cannot be parsed removes the pad's mapping and logs nothing, whereas adding a
    // bad line to the database below is reported on the release console.
    call("gamepad_test_mapping", {n(4), s("too,few")});
    EXPECT_EQ(spy.debug.seen + spy.release.seen, "");
  }
  EXPECT_EQ(call("gamepad_get_mapping", {n(4)})->text(), "no mapping");
  {
    ConsoleSpy spy;
    call("gamepad_add_hardware_mapping_from_string", {s("nope")});
    EXPECT_EQ(spy.release.seen, "Unable to parse mapping string - nope\n");
  }
  call("gamepad_add_hardware_mapping_from_string", {s("g1,Added,a:b0,")});
  const std::string all = call("gamepad_get_hardware_mappings")->text();
  // New records go to the front, so the added line is printed before the built-in ones, with the
  // platform filled in.
  EXPECT_EQ(all.rfind("g1,Added,platform:Windows,a:b0,\n", 0), 0u) << all;
  EXPECT_EQ(call("gamepad_add_hardware_mapping_from_file", {s("missing_pad_db.txt")})->value.real, 0);
}

// ---- the SDL back end on virtual joysticks ----

class SdlPads : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running. TearDown still runs, with nothing attached and
  // a null back end, which delete accepts.
  void SetUp() override {
    backEnd = SdlGamepad_Create();
    if (!backEnd) GTEST_SKIP() << "no SDL joystick subsystem";
  }
  void TearDown() override {
    for (int index : attached) SDL_JoystickDetachVirtual(index);
    delete backEnd;
  }
  // Attaches a virtual device with the given controls and returns its device index, which TearDown
  // uses to detach it.
  int attach(uint16_t vendor, uint16_t product, int buttons, int axes, int hats) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = uint16_t(axes), d.nbuttons = uint16_t(buttons), d.nhats = uint16_t(hats);
    d.vendor_id = vendor, d.product_id = product;
    d.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    attached.push_back(index);
    return index;
  }
  GamepadBackEnd* backEnd = nullptr;
  std::vector<int> attached;
};

TEST_F(SdlPads, RawJoystickButtonsAxesAndHats) {
  const int index = attach(0x0e8f, 0x0012, 12, 4, 1);
  // The handle is what the SDL_JoystickSetVirtual calls take; the back end finds the device by
  // itself.
  SDL_Joystick* j = SDL_JoystickOpen(index);
  ASSERT_NE(j, nullptr);
  std::vector<PadDeviceInfo> list;
  backEnd->devices(&list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].vendor, 0x0e8f);
  EXPECT_EQ(list[0].product, 0x0012);
  struct Hat {
    // Each SDL hat position is paired with its direction in hundredths of a degree, so left and
    // down together is 22500 and centred is -1.
    Uint8 sdl;
    int32_t pov;
  } hats[] = {{SDL_HAT_UP, 0}, {SDL_HAT_RIGHTUP, 4500}, {SDL_HAT_RIGHT, 9000}, {SDL_HAT_LEFTDOWN, 22500},
              {SDL_HAT_CENTERED, -1}};
  PadReading r;
  for (const Hat& h : hats) {
    SDL_JoystickSetVirtualHat(j, 0, h.sdl);
    SDL_JoystickSetVirtualButton(j, 3, 1);
    SDL_JoystickSetVirtualAxis(j, 1, -32768);
    // SDL takes over the values set on a virtual joystick when it updates its joysticks, so the
    // poll has to begin before the read.
    backEnd->beginPoll();
    ASSERT_TRUE(backEnd->read(list[0].id, &r));
    if (list[0].standard) GTEST_SKIP() << "SDL reads this virtual pad as a standard one";
    ASSERT_EQ(r.hats.size(), 1u);
    EXPECT_EQ(r.hats[0], h.pov) << int(h.sdl);
    EXPECT_EQ(r.buttons[3], 1.0f);
    EXPECT_EQ(r.axes[1], -1.0f);
  }
  SDL_JoystickClose(j);
  SDL_JoystickDetachVirtual(index);
  // The device has already been detached, so its index is dropped to keep TearDown from detaching
  // it a second time.
  attached.clear();
  backEnd->devices(&list);
  EXPECT_TRUE(list.empty());
}

TEST_F(SdlPads, StandardControllerReadsTheFixedLayout) {
  // A virtual pad with the vendor and product of a standard controller, its buttons and axes in
  // SDL's controller order.
  const int index = attach(0x045e, 0x028e, SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, SDL_CONTROLLER_AXIS_MAX, 0);
  SDL_Joystick* j = SDL_JoystickOpen(index);
  ASSERT_NE(j, nullptr);
  std::vector<PadDeviceInfo> list;
  backEnd->devices(&list);
  ASSERT_EQ(list.size(), 1u);
  if (!list[0].standard) GTEST_SKIP() << "SDL does not report this virtual pad as a standard controller";
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  backEnd->beginPoll();
  PadReading r;
  ASSERT_TRUE(backEnd->read(list[0].id, &r));
  ASSERT_EQ(r.buttons.size(), 16u);
  // Four axes remain because the triggers are delivered as buttons; the right one, fully pressed,
  // reads 1 as button 11.
  ASSERT_EQ(r.axes.size(), 4u);
  EXPECT_EQ(r.buttons[12], 1.0f);  // A
  EXPECT_EQ(r.buttons[2], 1.0f);   // d-pad left
  EXPECT_EQ(r.buttons[13], 0.0f);
  EXPECT_EQ(r.buttons[11], 1.0f);  // right trigger
  // SDL reports a stick pushed up as negative, and the back end turns it round. The slot table's
  // axis code then adds the sign bit, so the built-ins read it as negative again.
  EXPECT_EQ(r.axes[1], 1.0f);      // up positive in the fixed layout
  SDL_JoystickClose(j);
}

}  // namespace

// ---- the pad table and built-ins over SDL's virtual joysticks ----

namespace {

// Puts the built-ins and the slot table on the SDL back end. The base class first starts them on
// the fake, so the back end is swapped and the table started again.
class SdlPadTable : public GamepadBuiltins {
 protected:
  void SetUp() override {
    GamepadBuiltins::SetUp();
    sdl = SdlGamepad_Create();
    if (!sdl) GTEST_SKIP() << "no SDL joystick subsystem";
    Gamepad_SetBackEnd(sdl);
    Gamepad_Start(true);
  }
  void TearDown() override {
    for (SDL_Joystick* j : handles) SDL_JoystickClose(j);
    while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
    GamepadBuiltins::TearDown();
    // Deleted last, because the base TearDown shuts the pad table down while this back end is
    // still set.
    delete sdl;
  }
  // Plugs a virtual raw joystick and hands back a handle to move its controls.
  SDL_Joystick* plug(uint16_t vendor, uint16_t product, const char* name) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    // Of unknown type and not a game controller, because the case needs SDL to leave the device to
    // the raw slots.
    d.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    d.naxes = 2, d.nbuttons = 6, d.nhats = 1;
    d.vendor_id = vendor, d.product_id = product;
    d.name = name;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (j) handles.push_back(j);
    return j;
  }
  void unplug(SDL_Joystick* j) {
    // The id is read while the handle is still open. Device indexes can shift when a joystick
    // goes, but the instance id stays the same, so the loop finds the current index by it.
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    SDL_JoystickClose(j);
    // Taken out of the list so that TearDown does not close the handle again.
    handles.erase(std::find(handles.begin(), handles.end(), j));
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  double real(const char* name, std::vector<RValue> args) { return call(name, std::move(args))->value.real; }
  GamepadBackEnd* sdl = nullptr;
  std::vector<SDL_Joystick*> handles;
};

TEST_F(SdlPadTable, VirtualJoysticksTakeRawSlotsReadThroughTheBuiltinsAndFreeThemWhenUnplugged) {
  SDL_Joystick* first = plug(0x1234, 0x5678, "virtual stick");
  ASSERT_NE(first, nullptr);
  changeDevices();
  Gamepad_Poll();
  if (real("gamepad_is_connected", {n(0)}) == 1) GTEST_SKIP() << "SDL reads the virtual stick as a standard pad";
  ASSERT_EQ(real("gamepad_is_connected", {n(4)}), 1);
  EXPECT_EQ(call("gamepad_get_description", {n(4)})->text(), "virtual stick");
  EXPECT_EQ(call("gamepad_get_guid", {n(4)})->text(), "34127856000000000000504944564944");
  EXPECT_EQ(real("gamepad_button_count", {n(4)}), 6);
  EXPECT_EQ(real("gamepad_axis_count", {n(4)}), 2);
  EXPECT_EQ(real("gamepad_hat_count", {n(4)}), 1);

  call("gamepad_set_axis_deadzone", {n(4), n(0.25)});
  struct Case {
    double raw, expected;
  } cases[] = {{0.2, 0.0}, {0.625, 0.5}, {-0.625, -0.5}, {1.0, 1.0}};
  for (const Case& c : cases) {
    // The cast cuts off the fraction, so the value read back is slightly off; hence the tolerance.
    // With the dead zone of 0.25, 0.625 again comes out as about 0.5.
    SDL_JoystickSetVirtualAxis(first, 0, Sint16(c.raw * 32767));
    Gamepad_Poll();
    EXPECT_NEAR(real("gamepad_axis_value", {n(4), n(0)}), c.expected, 1e-3) << c.raw;
  }
  SDL_JoystickSetVirtualButton(first, 3, 1);
  SDL_JoystickSetVirtualHat(first, 0, SDL_HAT_RIGHTUP);
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_button_check_pressed", {n(4), n(3)}), 1);
  EXPECT_EQ(real("gamepad_hat_value", {n(4), n(0)}), 3);
  // A second poll without any change: the button stays down and its pressed edge ends. Up and
  // right on the hat read as 1 + 2 = 3.
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_button_check", {n(4), n(3)}), 1);
  EXPECT_EQ(real("gamepad_button_check_pressed", {n(4), n(3)}), 0);
  SDL_JoystickSetVirtualButton(first, 3, 0);
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_button_check_released", {n(4), n(3)}), 1);

  // A second stick takes the next slot; unplugging the first frees slot 4 for a third.
  SDL_Joystick* second = plug(0x1234, 0x0001, "second stick");
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_is_connected", {n(5)}), 1);
  unplug(first);
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_is_connected", {n(4)}), 0);
  EXPECT_EQ(real("gamepad_button_count", {n(4)}), 0);
  SDL_Joystick* third = plug(0x0e8f, 0x0012, "mapped stick");  // the built-in text's first row
  changeDevices();
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_is_connected", {n(4)}), 1);
  EXPECT_EQ(call("gamepad_get_description", {n(4)})->text(), "Acme");
  // The mapped layout has 17 buttons even though this stick has just 6, so the count no longer
  // follows the hardware.
  EXPECT_GE(real("gamepad_button_count", {n(4)}), 17);
  SDL_JoystickSetVirtualButton(third, 0, 1);  // a:b0
  Gamepad_Poll();
  EXPECT_EQ(real("gamepad_button_check", {n(4), n(32769)}), 1);  // gp_face1
  EXPECT_EQ(real("gamepad_is_connected", {n(5)}), 1);
  (void)second;
  // The whole run in order: slot 4 is found, lost and found again, while the second stick keeps
  // slot 5 and causes a single event.
  const std::vector<std::pair<std::string, int>> want = {
      {"gamepad discovered", 4}, {"gamepad discovered", 5}, {"gamepad lost", 4}, {"gamepad discovered", 4}};
  EXPECT_EQ(events, want);
}

}  // namespace
