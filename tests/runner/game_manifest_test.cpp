// The manifest forms the game's sources use: events, parents, scripts and rooms by name, layers
// with their own instances, views, and the audio groups' files.
#include <gtest/gtest.h>

#include "runner/runner_fixture.h"
#include "script/script_table.h"
#include "wadbuild/wad_writer.h"
#include "world/game_header.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/room_table.h"

namespace {

using wadbuild::buildFromManifest;

// Rooms and objects get their indices from their place in the manifest's lists, while the room
// order is set by name, so the tests below tell the two apart.
class GameManifest : public RunnerTest {};

TEST_F(GameManifest, NamedEventsParentsScriptsAndRoomsReachTheReaders) {
  // rm_title is listed first and becomes room 0, rm_start becomes room 1, and the header's order
  // then puts room 1 first. The scripts appear both as a bare name and as a name with its own code
  // entry.
  const char* manifest = R"({
    "header": {"name": "g", "roomOrder": ["rm_start", "rm_title"]},
    "code": ["ars_Script_first"],
    "globalScripts": ["DEFAULTS"],
    "scripts": ["first", {"name": "second", "code": "ars_Script_second"}],
    "objects": [
      {"name": "par_base", "events": ["PreCreate_0"]},
      {"name": "obj_a", "parent": "par_base", "persistent": true,
       "events": ["Create_0", "Alarm_1", "KeyPress_27", "Other_72", "Draw_75", "CleanUp_0"]}],
    "rooms": [
      {"name": "rm_title", "viewsEnabled": true, "views": [{"w": 160, "h": 128}],
       "layers": [{"name": "Instances", "instances": [{"object": "obj_a", "x": 3, "y": 4}]}]},
      {"name": "rm_start", "layers": [{"name": "Instances", "instances": [{"object": "obj_a"}, {"object": 0}]}]}],
    "chunks": [{"tag": "STRG"}]
  })";
  ASSERT_TRUE(load(buildFromManifest(manifest, ".")));
  EXPECT_EQ(RoomOrder_First(), 1);
  CObjectType* a = ObjectTable_Get(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parentIndex, 0);
  EXPECT_TRUE(a->flags & OBJ_PERSISTENT);
  // Pairs of event kind and subtype, in the order of obj_a's event list: Create_0 is {0, 0},
  // Alarm_1 is {2, 1}, and so on to CleanUp_0 as {12, 0}.
  for (auto [kind, sub] : {std::pair{0, 0}, {2, 1}, {9, 27}, {7, 72}, {8, 75}, {12, 0}})
    EXPECT_TRUE(a->HasEvent(kind, sub)) << kind << "_" << sub;
  // The explicit list first, then each name in the order first met: global script, scripts, events.
  EXPECT_EQ(TheGameWad().codeCount, 10u);
  // The bare "first" shares the listed ars_Script_first and adds no code entry. The count of ten
  // is therefore 1 listed, 1 global script, 1 for "second" and 7 events.
  EXPECT_GE(Script_FindByName("first"), 0);
  EXPECT_GE(Script_FindByName("second"), 0);
  // Instances without ids take those after the header's last id, which then counts them.
  EXPECT_EQ(GameHeader().lastInstanceId, 100003);
  // Ids follow the rooms list, not the room order: rm_title's one instance takes 100001, and
  // rm_start's two take 100002 and 100003.
  CGameRoom* title = RoomTable_Get(0);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->viewsEnabled);
  EXPECT_EQ(title->views[0].viewW, 160);
  EXPECT_EQ(title->views[0].viewH, 128);
  ASSERT_EQ(title->instanceRecords.size(), 1u);
  EXPECT_EQ(title->instanceRecords[0].id, 100001);
  EXPECT_EQ(RoomTable_Get(1)->instanceRecords[1].id, 100003);
}

TEST_F(GameManifest, NamesThatNameNothingAreBuildErrors) {
  // In turn: an unknown event kind, a subtype that is no number, then an unknown parent, room and
  // object, and last a group 2 where two groups allow only 0 and 1.
  const char* bad[] = {
      R"({"objects": [{"name": "o", "events": ["Wobble_0"]}]})",
      R"({"objects": [{"name": "o", "events": ["Create_x"]}]})",
      R"({"objects": [{"name": "o", "parent": "par_none"}]})",
      R"({"header": {"roomOrder": ["rm_none"]}, "rooms": [{"name": "rm_a"}]})",
      R"({"rooms": [{"name": "rm_a", "layers": [{"name": "L", "instances": [{"object": "obj_none"}]}]}]})",
      R"({"sounds": [{"name": "s", "group": 2, "tone": {"seconds": 0.1}}], "audioGroups": ["a", "b"]})",
  };
  for (const char* m : bad) EXPECT_THROW(buildFromManifest(m, "."), wadbuild::BuildError) << m;
}

TEST_F(GameManifest, GroupSoundsGoToTheirGroupFiles) {
  const char* manifest = R"({
    "audioGroups": ["audiogroup_default", "audiogroup1", "audiogroup2"],
    "sounds": [null,
      {"name": "song", "group": 1, "synth": {"voices": [{"notes": "C4/1 E4/1"}]}},
      {"name": "blip", "group": 2, "synth": {"voices": [{"wave": "noise", "notes": "x/0.1"}]}},
      {"name": "tick", "group": 2, "tone": {"seconds": 0.05}}],
    "chunks": [{"tag": "STRG"}]
  })";
  std::map<std::string, std::vector<uint8_t>> files;
  // The group files come back in the map, keyed by file name. Three groups give two files, as the
  // default group gets none here.
  buildFromManifest(manifest, ".", &files);
  ASSERT_EQ(files.size(), 2u);
  // The tag AUDO follows the 8-byte form header, its length sits at 12 and the sound count at 16.
  // Two bytes of the count are enough for these small numbers.
  auto count = [&](const char* name) {
    const std::vector<uint8_t>& f = files.at(name);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "FORM");
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "AUDO");
    return uint32_t(f[16]) | uint32_t(f[17]) << 8;
  };
  EXPECT_EQ(count("audiogroup1.dat"), 1u);
  EXPECT_EQ(count("audiogroup2.dat"), 2u);
}

}  // namespace
