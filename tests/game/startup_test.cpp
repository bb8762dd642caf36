// The start-up of the game's own data file: the managers, the audio groups, the title room.
#include <fstream>

#include "audio/audio_internal.h"
#include "game_run.h"
#include "world/room.h"

namespace {

// The managers, by object index: input, camera, transitions, sign-in, leaderboard, music.
constexpr int kManagers[] = {13, 24, 18, 0, 5, 22};

bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

TEST_F(GameRun, StartUpReachesTheTitleWithEveryManagerAndBothGroups) {
  bool reached = false, groups = false, music = false;
  double musVolume = -1, sfxVolume = -1, debug = -1, guiWidth = -1, guiHeight = -1;
  int counts[6] = {};
  run([&](int) {
    if (!atTitle()) return false;
    reached = true;
    for (int i = 0; i < 6; ++i) counts[i] = instances(kManagers[i]);
    groups = AudioGroup_IsLoaded(1) && AudioGroup_IsLoaded(2);
    music = real("audio_is_playing", {11}) != 0;
    musVolume = global(VR_MUS_VOLUME), sfxVolume = global(VR_SFX_VOLUME), debug = global(VR_DEBUG);
    guiWidth = instanceVar(18, VR_g_width_), guiHeight = instanceVar(18, VR_g_height_);
    return true;
  });
  ASSERT_TRUE(reached);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(counts[i], 1) << "manager object " << kManagers[i];
  EXPECT_TRUE(groups);
  EXPECT_TRUE(music) << "the title music plays";
  EXPECT_EQ(musVolume, 0.75);
  EXPECT_EQ(sfxVolume, 0.5);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(guiWidth, 160);
  EXPECT_EQ(guiHeight, 128);
}

// A group that cannot load must not keep the game in the start-up room.
TEST_F(GameRun, AGroupThatCannotLoadStillLeavesTheStartUpRoom) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
    const char* args;
  };
  const Case cases[] = {
      {"missing group file",
       [](const std::filesystem::path& d) { std::filesystem::remove(d / "audiogroup2.dat"); }, ""},
      {"malformed group file",
       [](const std::filesystem::path& d) {
         std::ofstream(d / "audiogroup1.dat", std::ios::trunc) << "not a group";
       },
       ""},
      {"audio off", [](const std::filesystem::path&) {}, "-noaudio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil(dir);
    bool reached = false;
    run([&](int) { return reached = atTitle(); }, c.args);
    EXPECT_TRUE(reached);
    TearDown();
    SetUp();
  }
}

}  // namespace
