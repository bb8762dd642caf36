/*
 * Drives the audio built-ins the way a script does, by name and with numbers as arguments, and
 * checks the values they return. A small helper registers the table once, resolves the name, makes
 * the call and owns the result until it goes out of scope. One test pins places in the table, one
 * covers the engine with audio off, and the last follows calls through to the engine state they
 * change.
 */
#include <gtest/gtest.h>

#include "audio/audio_builtins.h"
#include "engine_fixture.h"
#include "script/function_table.h"

namespace {

// Calls a registered built-in by name. The call releases the result first, so a built-in that
// sets nothing leaves it undefined.
struct Call {
  RValue result{};
  explicit Call(const char* name, std::vector<double> args = {}) {
    static bool registered = false;
    if (!registered) {
      Sound_RegisterBuiltins();
      registered = true;
    }
    // If the name does not resolve, no call is made and this string stays, so Untouched() is false
    // and a misspelt name cannot pass as a built-in that set nothing.
    RValue_InitCString(&result, "untouched");
    int32_t id = -1;
    EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
    std::vector<RValue> values;
    for (double d : args) values.push_back(RValue_Real(d));
    // Pointers are taken only once all values are stored, because a growing vector would move
    // them.
    std::vector<RValue*> ptrs;
    for (RValue& v : values) ptrs.push_back(&v);
    if (id >= 0) FunctionTable_Call(nullptr, nullptr, &result, static_cast<int32_t>(ptrs.size()), id, ptrs.data());
  }
  ~Call() { RValue_Release(&result); }
  bool Untouched() const { return result.Kind() == VALUE_UNDEFINED; }
  double Real() const { return RValue_ToReal(&result); }
  std::string Text() const { return RValue_StringText(&result) ? RValue_StringText(&result) : ""; }
};

// Sampled rows fix both order and count: a row added or removed before one of them shifts its
// name, and 95 is the last of 96.
TEST(AudioBuiltinTable, NinetySixRowsInRegistrationOrder) {
  ASSERT_EQ(Sound_BuiltinCount(), 96);
  EXPECT_STREQ(Sound_BuiltinName(0), "MCI_command");
  EXPECT_STREQ(Sound_BuiltinName(11), "audio_play_sound_at");
  EXPECT_EQ(Sound_BuiltinArgs(11), 9);
  EXPECT_STREQ(Sound_BuiltinName(59), "audio_group_load");
  EXPECT_STREQ(Sound_BuiltinName(85), "audio_play_in_sync_group");
  EXPECT_EQ(Sound_BuiltinArgs(85), 4);
  EXPECT_STREQ(Sound_BuiltinName(95), "audio_debug");
}

using BuiltinsTest = AudioEngineTest;

// The flag is set after the sounds are loaded, so the silence comes from the flag and not from a
// lack of assets. It is cleared again at the end.
TEST_F(BuiltinsTest, NoAudioLeavesResultsAloneExceptTheFour) {
  LoadWavs({wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
  Audio().noAudio = true;
  EXPECT_TRUE(Call("audio_play_sound", {0, 0, 0}).Untouched());
  EXPECT_TRUE(Call("audio_exists", {0}).Untouched());
  EXPECT_EQ(Call("audio_system_is_available").Real(), 1);
  EXPECT_EQ(Call("audio_sound_is_playable", {0}).Real(), 0);
  EXPECT_EQ(Call("audio_stop_recording", {0}).Real(), -1);
  EXPECT_EQ(Call("MCI_command", {0}).Text(), "");
  EXPECT_TRUE(Call("audio_group_load", {2}).Untouched());
  EXPECT_TRUE(Call("audio_group_unload", {2}).Untouched());
  EXPECT_TRUE(Events().empty());
  Audio().noAudio = false;
}

TEST_F(BuiltinsTest, RowsReachTheirOperations) {
  LoadWavs({wadbuild::makeWav(Sine16(4800, 1), 1, 48000)});
  // The returned id lies above 400000 and is passed to the next two calls, which must find the
  // same playing sound.
  Call play("audio_play_sound", {0, 1, 0});
  EXPECT_GT(play.Real(), 400000);
  EXPECT_EQ(Call("audio_is_playing", {play.Real()}).Real(), 1);
  EXPECT_EQ(Call("audio_get_name", {play.Real()}).Text(), "snd0");
  EXPECT_NEAR(Call("audio_sound_length", {0}).Real(), 0.1, 1e-6);
  EXPECT_TRUE(Call("audio_sound_gain", {0, 0.5, 0}).Untouched());
  EXPECT_FLOAT_EQ(static_cast<float>(Call("audio_sound_get_gain", {0}).Real()), 0.5f);
  EXPECT_EQ(Call("audio_emitter_create").Real(), 0);
  // No emitter 5 was created, and its pitch still reads as 1.
  EXPECT_EQ(Call("audio_emitter_get_pitch", {5}).Real(), 1);
  EXPECT_EQ(Call("audio_get_listener_count").Real(), 1);
  EXPECT_EQ(Call("audio_music_is_playing").Real(), 0);
  EXPECT_TRUE(Call("audio_play_music", {0, 1}).Untouched());
  EXPECT_EQ(console.Count("audio_play_music :: deprecated function\n"), 1u);
  EXPECT_EQ(Call("audio_group_name", {0}).Text(), "<undefined>");
  EXPECT_EQ(Call("audio_get_recorder_info", {0}).Real(), -1);
  Call("audio_debug", {1});
  EXPECT_EQ(Audio_OverlaySelector(), 16u);
  // Clears the selector value 16 that the call before it set, so the order of these two calls
  // matters.
  Call("audio_sync_group_debug", {-1});
  EXPECT_EQ(Audio_OverlaySelector(), 0u);
}

}  // namespace
