// A whole run of the runner with the installed areas: the data file's sounds are read by the
// audio readers, audio starts on the null device, a script plays a sound and sees it playing,
// and the audio status event reaches the game; with -noaudio the play leaves its result alone.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "audio/al_device.h"
#include "audio/audio_internal.h"
#include "core/value_ops.h"
#include "platform/window_system.h"
#include "runner/neighbours.h"
#include "runner/runner_fixture.h"
#include "script/function_table.h"
#include "wadbuild/sounds.h"
#include "world/clock_now.h"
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

RValue call(const FunctionRef& ref, VXObjectBase* self, std::vector<double> args) {
  std::vector<RValue> values;
  for (double d : args) values.push_back(RValue_Real(d));
  std::vector<RValue*> ptrs;
  for (RValue& v : values) ptrs.push_back(&v);
  RValue result{};
  result.kind = VALUE_UNDEFINED;
  FunctionTable_Call(self, self, &result, static_cast<int32_t>(ptrs.size()), ref.id, ptrs.data());
  return result;
}

RValue* step(VXObjectBase* self, VXObjectBase*, RValue* result, int32_t, RValue**) {
  ++g_frame;
  if (g_frame == 1) {
    RValue r = call(g_play, self, {0, 1, 1});  // looped: the check does not depend on how fast frames run
    g_playedWasSet = r.kind == VALUE_REAL;
    g_played = g_playedWasSet ? r.real : -2;
  }
  if (g_frame == 3 && g_played > 0) g_playing = call(g_isPlaying, self, {g_played}).real;
  if (g_frame >= 4) call(g_gameEnd, self, {});
  return result;
}

FunctionRef g_ids[1];
CompiledEntry g_table[] = {{"ars_Object_obj_sound_Step_0", step, &g_ids[0]}};
FunctionRef* g_functions[] = {&g_gameEnd, &g_play, &g_isPlaying, nullptr};
VariableRef* g_variables[] = {nullptr};
CompiledTables g_tables{0, 0, 1, g_variables, g_functions, g_table};

std::vector<uint8_t> gameFile() {
  WadBuilder b;
  Gen8Spec h;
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
  std::vector<CodeEntryDesc> code;
  for (const CompiledEntry& e : g_table) code.push_back({e.name, {}, {}, {}});
  CodeSection(h.version).writeCode(b, code);
  std::vector<int16_t> tone(48000, 8000);
  writeAudo(b, {makeWav(tone, 1, 48000)});
  return b.build();
}

class AudioRun : public RunnerTest {
 protected:
  void SetUp() override {
    RunnerTest::SetUp();
    App_InstallAreas();
    AudioDevice_ForceNull(true);
    dir = std::filesystem::temp_directory_path() / ("vx_audiorun_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Runner_ExecutablePath = (dir / "runner").string();
    CompiledCode_SetTables(&g_tables);
    Clock_UseManual(true, 1000000);
    game = (dir / "game.win").string();
    const std::vector<uint8_t> bytes = gameFile();
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  void TearDown() override {
    Clock_UseManual(false);
    std::filesystem::remove_all(dir);
    RunnerTest::TearDown();
    Neighbours_ResetAll();
    WinSys_Shutdown();
    AudioDevice_ForceNull(false);
  }
  void run(const std::string& args) {
    g_frame = 0;
    g_played = g_playing = -2;
    g_playedWasSet = false;
    Runner_CommandLine = "\"" + Runner_ExecutablePath + "\" -game \"" + game + "\" " + args;
    EXPECT_EQ(Runner_Main(), 0);
  }
  std::filesystem::path dir;
  std::string game;
};

TEST_F(AudioRun, AScriptPlaysASoundOfTheDataFile) {
  run("");
  EXPECT_GT(g_played, 400000);
  EXPECT_EQ(g_playing, 1);
  // Everything audio made is gone after the run.
  EXPECT_TRUE(Audio().sounds.empty());
  EXPECT_EQ(AudioDevice_Current(), nullptr);
}

TEST_F(AudioRun, NoAudioLeavesThePlayUnanswered) {
  run("-noaudio");
  EXPECT_FALSE(g_playedWasSet);
  EXPECT_EQ(g_playing, -2);
}

}  // namespace
