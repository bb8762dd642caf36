// A whole run of the runner with the installed areas: the data file's sounds are read by the
// audio readers, audio starts on the null device, a script plays a sound and sees it playing,
// and the audio status event reaches the game; with -noaudio the play leaves its result alone.
#include "audio/al_device.h"
#include "audio/audio_internal.h"
#include "support/whole_run.h"
#include "wadbuild/sounds.h"
#include "world/instance.h"

namespace {

using namespace wadbuild;

int g_frame = 0;
double g_played = -2;
double g_playing = -2;
bool g_playedWasSet = false;

FunctionRef g_gameEnd{"game_end", 0};
FunctionRef g_play{"audio_play_sound", 0};
FunctionRef g_isPlaying{"audio_is_playing", 0};

RValue* step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ++g_frame;
  if (g_frame == 1) {
    // Looped: the check does not depend on how fast frames run.
    RValue r = Builtin_Call(g_play, self, {RValue_Real(0), RValue_Real(1), RValue_Real(1)});
    g_playedWasSet = r.kind == VALUE_REAL;
    g_played = g_playedWasSet ? r.real : -2;
  }
  if (g_frame == 3 && g_played > 0) g_playing = Builtin_Call(g_isPlaying, self, {RValue_Real(g_played)}).real;
  if (g_frame >= 4) Builtin_Do(g_gameEnd, self);
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_sound_Step_0", step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_play, &g_isPlaying, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Fields h;
  h.roomOrder = {0};
  h.lastInstanceId = 100010;
  writeGen8(b, h);
  OptnDesc o;
  o.flags |= 4;  // audio on
  writeOptn(b, o);
  writeSond(b, {{"snd_splash", 101, "splash.wav", 1, 0, 0}});
  std::vector<ObjectDesc> objects(1);
  objects[0].name = "obj_sound";
  objects[0].events = {{3, 0, 0}};
  writeObjt(b, h.version, objects);
  std::vector<RoomDesc> rooms(1);
  rooms[0].name = "rm_pond";
  rooms[0].instances = {{40, 40, 0, 100001}};
  rooms[0].layers = {{"Instances", 1, 2, 0, {100001}}};
  writeRoom(b, rooms);
  WholeRun_WriteCode(b, h.version, g_tables);
  std::vector<int16_t> tone(48000, 8000);
  writeAudo(b, {makeWav(tone, 1, 48000)});
  return b.build();
}

class AudioRun : public WholeRunTest {
 protected:
  AudioRun() : WholeRunTest(&g_tables) {}
  void SetUp() override {
    WholeRunTest::SetUp();
    AudioDevice_ForceNull(true);
    writeGame(gameFile());
  }
  void TearDown() override {
    WholeRunTest::TearDown();
    AudioDevice_ForceNull(false);
  }
  void play(const std::string& args) {
    g_frame = 0;
    g_played = g_playing = -2;
    g_playedWasSet = false;
    EXPECT_EQ(run(args), 0);
  }
};

TEST_F(AudioRun, AScriptPlaysASoundOfTheDataFile) {
  play("");
  EXPECT_GT(g_played, 400000);
  EXPECT_EQ(g_playing, 1);
  // Everything audio made is gone after the run.
  EXPECT_TRUE(Audio().sounds.empty());
  EXPECT_EQ(AudioDevice_Current(), nullptr);
}

TEST_F(AudioRun, NoAudioLeavesThePlayUnanswered) {
  play("-noaudio");
  EXPECT_FALSE(g_playedWasSet);
  EXPECT_EQ(g_playing, -2);
}

}  // namespace
