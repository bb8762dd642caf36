#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

class EmittersTest : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    LoadWavs({wadbuild::makeWav(std::vector<int16_t>(48000, 16384), 1, 48000)});
  }
  float SourcePitch(int32_t voice) {
    float p = 0;
    alGetSourcef(Audio_SlotSource(Audio_FindVoice(voice)->slot), AL_PITCH, &p);
    return p;
  }
};

TEST_F(EmittersTest, FreedSlotIsTakenAgainReset) {
  const int32_t a = Audio_CreateEmitter(), b = Audio_CreateEmitter(), c = Audio_CreateEmitter();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(c, 2);
  Audio_SetEmitterPosition(b, 5, 6, 7);
  Audio_SetEmitterGain(b, 0.25f);
  Audio_FreeEmitter(b);
  EXPECT_FALSE(Audio_EmitterExists(b));
  EXPECT_EQ(Audio_CreateEmitter(), 1);
  EXPECT_EQ(Audio_GetEmitterField(1, 2), 0);
  EXPECT_EQ(Audio_GetEmitterField(1, 0), 1);
  Audio_SetEmitterGain(1, -1);
  EXPECT_EQ(Audio_GetEmitterField(1, 0), 1);
  EXPECT_EQ(Audio_GetEmitterField(40, 1), 1);  // pitch of an invalid emitter
  EXPECT_EQ(Audio_GetEmitterListenerMask(40), 1u);
  for (int i = 0; i < 6; ++i) Audio_CreateEmitter();
  EXPECT_EQ(Audio_CountEmitters(), 9);  // records are made on first use of a slot
  EXPECT_EQ(Audio().emitters.size(), 16u);  // the table grew by 8
}

TEST_F(EmittersTest, FreedOutOfOrderTheLowestIsTakenFirst) {
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(Audio_CreateEmitter(), i);
  Audio_FreeEmitter(3);
  Audio_FreeEmitter(1);
  Audio_FreeEmitter(4);
  for (int32_t expected : {1, 3, 4, 5}) EXPECT_EQ(Audio_CreateEmitter(), expected);
}

TEST_F(EmittersTest, EmitterPitchGainAndMovesReachTheVoice) {
  const int32_t e = Audio_CreateEmitter();
  Audio_SoundPitch(0, 1.5f);
  const int32_t v = Audio_PlaySound(e, 0, 1, 1);
  ASSERT_GT(v, 0);
  Audio_SetEmitterPitch(e, 2);
  EXPECT_FLOAT_EQ(SourcePitch(v), 3.0f);
  Audio_SetEmitterPosition(e, 50, 0, 0);
  Tick();
  float pos[3] = {};
  const MixerSource* s = AL_FindSource(alcGetCurrentContext(), Audio_SlotSource(Audio_FindVoice(v)->slot));
  pos[0] = s->position[0];
  EXPECT_FLOAT_EQ(pos[0], 50.0f);
  Audio_SetEmitterGain(e, 0.5f);
  Tick();
  float gain = 0;
  Mix(16);
  alGetSourcef(Audio_SlotSource(Audio_FindVoice(v)->slot), AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 0.5f);
  EXPECT_EQ(Audio_PlaySound(7, 0, 0, 1), -1);
  EXPECT_TRUE(console.Has("Audio_PlaySound Attempting to play sound on inactive emitter 7\n"));
}

TEST_F(EmittersTest, EndedVoiceLeavesTheEmitterAtTheNextTick) {
  const int32_t e = Audio_CreateEmitter();
  const int32_t v = Audio_PlaySound(e, 0, 0, 1);
  AudioVoice* voice = Audio_FindVoice(v);
  ASSERT_NE(voice, nullptr);
  for (int i = 0; i < 31; ++i) Mix(1600);
  EXPECT_EQ(voice->emitter, Audio_EmitterAt(e));
  Tick();
  EXPECT_EQ(voice->emitter, nullptr);
  EXPECT_FALSE(voice->active);
  EXPECT_EQ(Audio_EmitterAt(e)->voices[0], nullptr);
}

TEST_F(EmittersTest, FalloffModelsAttenuateEmitterVoices) {
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterFalloff(e, 100, 1000, 1);
  Audio_SetEmitterPosition(e, 0, 0, -200);  // straight ahead of the listener (looking down +z)
  Audio_SetListener(2, std::vector<float>{0, 0, -1, 0, 1, 0}.data());
  Tick();
  // No model set: no attenuation at all.
  int32_t v = Audio_PlaySound(e, 0, 1, 1);
  auto out = Mix(16);
  EXPECT_NEAR(out[4] + out[5], 2 * 16384 * 0.7071, 8);
  Audio_StopVoice(Audio_FindVoice(v), true);
  Audio_FalloffSetModel(2);  // inverse distance clamped
  v = Audio_PlaySound(e, 0, 1, 1);
  out = Mix(16);
  EXPECT_NEAR(out[4], 16384 * 0.5 * 0.7071, 8);
  Audio_FalloffSetModel(9);
  EXPECT_EQ(console.Count("Attempting to set audio falloff to unknown model\n"), 1u);
  Audio_PlaySound(e, 0, 0, 1);
  Audio_PlaySound(e, 0, 0, 1);
  EXPECT_EQ(console.Count("Audio falloff is an unknown model\n"), 2u);
}

TEST_F(EmittersTest, ListenerDataAndMasks) {
  const float at[3] = {1, 2, 3};
  Audio_SetListener(0, at);
  const int32_t map = Audio_ListenerData(0);
  EXPECT_EQ(MapReal(map, "y"), 2);
  EXPECT_EQ(MapReal(map, "lookat_z"), 1);
  EXPECT_EQ(MapReal(map, "up_y"), 1);
  EXPECT_EQ(Audio_ListenerData(1), -1);
  const int32_t info = Audio_ListenerInfo(0);
  EXPECT_EQ(MapText(info, "name"), "default");
  EXPECT_EQ(MapReal(info, "mask"), 1);
  EXPECT_EQ(Audio_ListenerInfo(1), -1);
  Audio_SetMasterGain(0, -3);
  EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
  Audio_SetMasterGain(1, 0.5f);
  EXPECT_EQ(Audio_GetMasterGain(1), 0.0f);
  const int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterListenerMask(e, 6);
  const int32_t v = Audio_PlaySound(e, 0, 1, 1);
  EXPECT_EQ(Audio_SoundGetListenerMask(v), 6u);
}

}  // namespace
