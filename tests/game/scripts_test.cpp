// The game's scripts and managers inside a running game: the helper formulas as tables, the
// transition's fade, the song queue over the null audio device, the settings file and the save file.
#include <fstream>

#include "audio/audio_internal.h"
#include "game_run.h"
#include "platform/save_area.h"
#include "world/room.h"

namespace {

using game::Ctx;
using game::Val;

// Room 0 alone is not enough: object 18's mode_ is nonzero while a fade runs, and a transition
// asked for then would be ignored.
bool atTitle() {
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

double num(const Val& v) {
  return v.real();
}

TEST_F(GameRun, HelperFormulas) {
  struct Case {
    const char* what;
    CompiledFunction fn;
    std::vector<double> args;
    double want;
  };
  // Traced rows: within takes a value, a centre and a distance, so 5 is exactly 5 from 10 and
  // passes, while 4.9 is 5.1 away and fails. smooth_step at 0.25 is 0.25 * 0.25 * (3 - 0.5) =
  // 0.15625. mod2 takes the sign of its divisor: -1 by 3 gives 2, and 1 by -3 gives -2. wrap jumps
  // to the opposite bound instead of carrying the excess, so 6 in 0 to 5 gives 0.
  const Case cases[] = {
      {"within at the bound", ars_Script_within, {5, 10, 5}, 1},
      {"within inside the epsilon", ars_Script_within, {4.99999, 10, 5}, 1},
      {"within outside", ars_Script_within, {4.9, 10, 5}, 0},
      {"within negative range", ars_Script_within, {10, 10, -1}, 0},
      {"normalize middle", ars_Script_normalize, {0, 10, 5}, 0.5},
      {"normalize below", ars_Script_normalize, {0, 10, -3}, 0},
      {"normalize above", ars_Script_normalize, {0, 10, 20}, 1},
      {"normalize reversed", ars_Script_normalize, {10, 0, 2.5}, 0.75},
      {"smooth_step quarter", ars_Script_smooth_step, {0, 1, 0.25}, 0.15625},
      {"smooth_step half", ars_Script_smooth_step, {0, 1, 0.5}, 0.5},
      {"mod2", ars_Script_mod2, {7, 3}, 1},
      {"mod2 negative a", ars_Script_mod2, {-1, 3}, 2},
      {"mod2 negative b", ars_Script_mod2, {1, -3}, -2},
      {"mod2 real", ars_Script_mod2, {5.5, 2}, 1.5},
      {"lerp_smooth snaps", ars_Script_lerp_smooth, {10, 10.0009, 0.5, 0.001}, 10.0009},
      {"lerp_smooth lerps", ars_Script_lerp_smooth, {10, 10.00099, 0.5, 0.001}, 10.000495},
      {"approach", ars_Script_approach, {0, 10, 3}, 3},
      {"approach reaches", ars_Script_approach, {9, 10, 3}, 10},
      {"approach down", ars_Script_approach, {10, 0, 3}, 7},
      {"approach negative step", ars_Script_approach, {0, 10, -1}, -1},
      {"wrap over", ars_Script_wrap, {6, 0, 5}, 0},
      {"wrap under", ars_Script_wrap, {-1, 0, 5}, 5},
      {"wrap top", ars_Script_wrap, {5, 0, 5}, 5},
      {"wrap real", ars_Script_wrap, {5.5, 0, 5}, 5.5},
      {"wrap reversed", ars_Script_wrap, {12, 5, 0}, 0},
      {"any found", ars_Script_any, {3, 1, 2, 3}, 1},
      {"any missing", ars_Script_any, {3, 1, 2}, 0},
      {"any alone", ars_Script_any, {3}, 0},
      {"any within epsilon", ars_Script_any, {1, 1.000001}, 1},
      {"is_even 0", ars_Script_is_even, {0}, 1},
      {"is_even -2", ars_Script_is_even, {-2}, 1},
      {"is_even -3", ars_Script_is_even, {-3}, 0},
      {"is_even 2.5", ars_Script_is_even, {2.5}, 0},
      {"is_even 2.000001", ars_Script_is_even, {2.000001}, 1},
      {"is_even 1.999999", ars_Script_is_even, {1.999999}, 0},
  };
  std::vector<double> got;
  // The scripts need a live instance as self, so they are called inside a run; the results are
  // checked once it has ended.
  run([&](int) {
    VXObjectBase* self = Instance_FirstOfTarget(13);
    const Ctx c{self, self};
    for (const Case& k : cases) {
      RValue vals[8];
      RValue* ptrs[8];
      // A script takes an array of pointers to its arguments, so vals has to live until the call
      // returns. A row may hold at most eight arguments; the longest here has four.
      for (size_t i = 0; i < k.args.size(); ++i) vals[i] = RValue_Real(k.args[i]), ptrs[i] = &vals[i];
      Val out;
      k.fn(self, self, &out.r, int32_t(k.args.size()), ptrs);
      got.push_back(num(out));
    }
    (void)c;
    return true;
  });
  // Results are paired with rows by position. Without this check a run that never reached the
  // callback would leave got empty, and the loop below would pass without comparing anything.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], cases[i].want, 1e-9) << cases[i].what;
}

TEST_F(GameRun, TransitionFadesOutActsAndFadesIn) {
  std::vector<double> alphas;
  int called = -1, arrived = -1, finished = -1;
  double speedAfter = -1;
  run([&](int frame) {
    // The first phase waits for an idle title and makes the calls; later frames only watch. The
    // calling frame returns before alphas is filled, so alphas[0] is the value seen one frame
    // after the call.
    if (called < 0) {
      if (!atTitle()) return false;
      VXObjectBase* tm = Instance_FirstOfTarget(18);
      called = frame;
      const Ctx c{tm, tm};
      // The fourth argument is the room to go to: this call asks for room 3 and the next for room
      // 2, so arriving in room 3 shows that the first call held.
      game::callScript(c, ars_Script_fancy_transition, {Val::Int64(2), Val::Int64(1), Val::Int64(1), 3, 2});
      // A second call while one runs changes nothing.
      game::callScript(c, ars_Script_fancy_transition, {Val::Int64(2), Val::Int64(1), Val::Int64(1), 2, 2});
      return false;
    }
    alphas.push_back(instanceVar(18, VR_alpha_));
    if (arrived < 0 && CurrentRoomIndex == 3) arrived = frame - called;
    // mode_ back at 0 counts as the end only after the room has changed.
    if (arrived >= 0 && instanceVar(18, VR_mode_) == 0) {
      finished = frame - called;
      speedAfter = instanceVar(18, VR_spd_);
      return true;
    }
    return false;
  });
  ASSERT_GE(alphas.size(), 3u);
  // Each alpha goes a fifth of the remaining way to 1.2: 0 + 0.2 * 1.2 = 0.24, then 0.24 + 0.2 *
  // 0.96 = 0.432, then 0.432 + 0.2 * 0.768 = 0.5856.
  EXPECT_NEAR(alphas[0], 0.24, 1e-9);
  EXPECT_NEAR(alphas[1], 0.432, 1e-9);
  EXPECT_NEAR(alphas[2], 0.5856, 1e-9);
  EXPECT_EQ(arrived, 23);
  // Both counts run from the call, so the fade back in takes 23 frames, as long as the fade out.
  EXPECT_EQ(finished, 46);
  EXPECT_NEAR(speedAfter, 0.1, 1e-12);
}

TEST_F(GameRun, SongQueueCutsToANewSongAndStopsTheOldOne) {
  double first = -1, second = -1, previous = -1;
  // Both flags start at the failing answer, so a run that ends before step 2 cannot pass.
  bool oldPlaying = true, newPlaying = false;
  int step = 0;
  run([&](int) {
    if (!atTitle()) return false;
    VXObjectBase* mm = Instance_FirstOfTarget(22);
    const Ctx c{mm, mm};
    if (step == 0) {
      // Read before queueing, because the call moves this track to previous_track_ at once.
      first = instanceVar(22, VR_now_playing_);
      second = game::callScript(c, ars_Script_queue_new_song, {1, 1, 0, 0}).real();
      previous = instanceVar(22, VR_previous_track_);
    } else if (step == 2) {
      // Asked two title frames after the queueing, not in the same frame; step 1 does nothing but
      // let a frame pass.
      oldPlaying = real("audio_is_playing", {first}) != 0;
      newPlaying = real("audio_is_playing", {second}) != 0;
      return true;
    }
    ++step;
    return false;
  });
  EXPECT_GT(first, 0) << "the title music was playing";
  EXPECT_NE(second, first);
  EXPECT_EQ(previous, first);
  EXPECT_FALSE(oldPlaying);
  EXPECT_TRUE(newPlaying);
}

TEST_F(GameRun, SettingsFileVolumes) {
#if defined(__SANITIZE_ADDRESS__)
  // Nine whole runs in one process: LeakSanitizer's tracer itself crashes at exit ("Tracer caught
  // signal 11") before it reports anything. The cases run in the unsanitized build.
  GTEST_SKIP() << "LeakSanitizer's tracer fails at exit after nine whole runs";
#endif
  struct Case {
    const char* what;
    const char* text;  // null: no file
    double music, effects;
  };
  // A label is searched for anywhere in a line and the number is read from the lines after it. A
  // missing label keeps the default, 0.75 or 0.5; a label without a readable number gives 0. In
  // the row with numbers on the label lines, the effects line is used up as the music number, so
  // music is 0 and effects stays at 0.5.
  const Case cases[] = {
      {"no file", nullptr, 0.75, 0.5},
      {"empty file", "", 0.75, 0.5},
      {"four lines", "Music Volume:\n0.3\nEffects Volume:\n0.9\n", 0.3, 0.9},
      {"numbers on the label lines", "Music Volume: 0.3\nEffects Volume: 0.9\n", 0, 0.5},
      {"effects only", "Effects Volume:\n0.2\n", 0.75, 0.2},
      {"lower-case label", "music volume:\n0.3\n", 0.75, 0.5},
      {"label in brackets", "  [Music Volume:]\n0.4\n", 0.4, 0.5},
      {"byte-order mark", "\xEF\xBB\xBFMusic Volume:\n0.6\n", 0.6, 0.5},
      {"garbage", "\x01\x02\xff\n\n", 0.75, 0.5},
      // Only a decimal number is a volume.
      {"not a number", "Music Volume:\nnan\nEffects Volume:\ninf\n", 0, 0},
      {"hexadecimal", "Music Volume:\n0x10\n", 0, 0.5},
      {"decimal forms", "Music Volume:\n+.25E+1 left\nEffects Volume:\n\n  \t-5e-1x\n", 2.5, -0.5},
      {"an unfinished exponent", "Music Volume:\n1e\n", 1, 0.5},
      {"too large", "Music Volume:\n1e999\n", 0, 0.5},
      {"both labels on one line", "Music Volume: Effects Volume:\n0.2 0.7\n", 0.2, 0.7},
      {"no number before the next label", "Music Volume:\nloud\nEffects Volume:\n0.9\n", 0, 0.9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Binary mode keeps the bytes of each row exactly as written, the byte-order mark and line
    // ends included.
    if (k.text) std::ofstream(dir / "settings.ini", std::ios::binary | std::ios::trunc) << k.text;
    double music = -1, effects = -1;
    run([&](int frame) {
      // Overwritten on every frame, so the values of the last frame are the ones compared.
      music = instanceVar(22, VR_mus_vol_), effects = instanceVar(22, VR_sfx_vol_);
      return frame >= 3;
    });
    EXPECT_NEAR(music, k.music, 1e-9);
    EXPECT_NEAR(effects, k.effects, 1e-9);
    // Each row needs a game started afresh, since the file is there before the run begins. Ending
    // on SetUp leaves the fixture ready for its own final TearDown.
    TearDown();
    SetUp();
  }
}

// The settings file kept in the player's save area is found whatever folder the game starts in,
// the home folder (which holds the save area), the root, or the data file's folder.
TEST_F(GameRun, SettingsInTheSaveAreaAreReadFromAnyStartingFolder) {
  namespace fs = std::filesystem;
  // Never the real home: both variables point into the run's folder until the test ends.
  struct Env {
    const char* name;
    bool had;
    std::string value;
    // had tells an unset variable from an empty one, so the destructor can put back either state.
    // It is declared before value, which depends on it, and value keeps a copy because setenv may
    // overwrite the text getenv returned.
    explicit Env(const char* n) : name(n), had(std::getenv(n) != nullptr), value(had ? std::getenv(n) : "") {}
    ~Env() { had ? setenv(name, value.c_str(), 1) : unsetenv(name); }
  } keepHome("HOME"), keepXdg("XDG_DATA_HOME");
  // Apart from the data file's folder, as a real home is.
  const fs::path home = fs::temp_directory_path() / ("vx_home_" + std::to_string(getpid()));
  const fs::path saved = fs::current_path();
  struct Remove {
    fs::path p;
    ~Remove() {
      // The error_code form does not throw on a failed removal, which would end the program from
      // inside a destructor.
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } removeHome{home};
  setenv("HOME", home.c_str(), 1);
  // With XDG_DATA_HOME unset, the standard data folder is .local/share under HOME; the last part
  // has to equal the game name checked below.
  const fs::path area = home / ".local" / "share" / "fishing";
  for (const fs::path& start : {home, fs::path("/"), dir}) {
    SCOPED_TRACE(start.string());
    unsetenv("XDG_DATA_HOME");  // the fixture gives every run a save area of its own
    fs::create_directories(area);
    std::ofstream(area / "settings.ini", std::ios::binary | std::ios::trunc)
        << "Music Volume:\r\n0.25\r\nEffects Volume:\r\n0.125\r\n";
    fs::current_path(start);
    double music = -1, effects = -1;
    std::string gameName;
    run([&](int frame) {
      music = instanceVar(22, VR_mus_vol_), effects = instanceVar(22, VR_sfx_vol_);
      gameName = SaveArea_GameName();
      return frame >= 3;
    });
    // Goes back before TearDown, since the third starting folder is the run's own dir.
    fs::current_path(saved);
    EXPECT_EQ(gameName, "fishing");
    // Both volumes are exact in binary, so plain equality works, and they differ from the defaults
    // 0.75 and 0.5, so an unread file cannot pass.
    EXPECT_EQ(music, 0.25);
    EXPECT_EQ(effects, 0.125);
    const fs::path keep = dir;
    TearDown();
    SetUp();
    // The list of starting folders copied dir before the first pass, so its last entry is right
    // only while SetUp gives the same path again.
    ASSERT_EQ(dir, keep);
  }
}

TEST_F(GameRun, SaveFileRoundTripsAndBadFilesGiveTheDefaults) {
  double loaded = -1, missing = -1, malformed = -1, empty = -1;
  bool fileThere = false, tempGone = false;
  run([&](int) {
    VXObjectBase* self = Instance_FirstOfTarget(13);
    const Ctx c{self, self};
    game::callScript(c, ars_Script_save_game);
    auto score = [&](const Val& s) {
      // No object gives -1, which keeps a failed load apart from a default save with score 0. It
      // is written -1.0 because both returns of the lambda must have the same type.
      if (s.r.kind != VALUE_OBJECT || !s.r.obj) return -1.0;
      return game::get(s.r.obj, VR_current_score).real();
    };
    loaded = score(game::callScript(c, ars_Script_load_game, {"savedata.json"}));
    missing = score(game::callScript(c, ars_Script_load_game, {"no_such_save.json"}));
    // The text breaks off after the colon, so it starts like a save but does not parse.
    std::ofstream(dir / "bad.json") << "{ \"current_score\": ";
    malformed = score(game::callScript(c, ars_Script_load_game, {(dir / "bad.json").string().c_str()}));
    // Opening the stream is enough to create a file of zero length.
    std::ofstream(dir / "empty.json");
    empty = score(game::callScript(c, ars_Script_load_game, {(dir / "empty.json").string().c_str()}));
    // Asked through the game's own file_exists, so the bare names are looked up as a script would
    // look them up. A finished save may leave no .tmp file behind.
    tempGone = !game::call(c, FN_file_exists, {"savedata.json.tmp"}).truthy();
    fileThere = game::call(c, FN_file_exists, {"savedata.json"}).truthy();
    return true;
  });
  EXPECT_TRUE(fileThere);
  EXPECT_TRUE(tempGone);
  EXPECT_EQ(loaded, 0);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(malformed, 0);
  EXPECT_EQ(empty, 0);
}

}  // namespace
