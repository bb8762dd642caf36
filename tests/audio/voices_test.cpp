#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_fixture.h"

namespace {

class VoicesTest : public AudioEngineTest {
 protected:
  // Sound 0: a constant half-scale mono tone of one second at 48 kHz; sound 1: stereo, 24 kHz.
  void SetUp() override {
    AudioEngineTest::SetUp();
    std::vector<int16_t> half(48000, 16384);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 24000; ++i) {
      ramp.push_back(static_cast<int16_t>((i % 1000) * 16));
      ramp.push_back(static_cast<int16_t>(-(i % 1000) * 16));
    }
    LoadWavs({wadbuild::makeWav(half, 1, 48000), wadbuild::makeWav(ramp, 2, 24000)});
  }
};

TEST_F(VoicesTest, PlayedSoundIsMixedWithSoundAndVoiceGain) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  ASSERT_GE(v, 400001);
  EXPECT_TRUE(Audio_IsPlaying(v));
  EXPECT_TRUE(Audio_IsPlaying(0));
  auto out = Mix(64);
  EXPECT_NEAR(out[10], 16384 * 0.7071, 2);
  EXPECT_EQ(out[10], out[11]);
  Audio_SoundGain(0, 0.5f, 0);  // the sound's gain, applied at once
  Mix(64);                       // the ramp block
  out = Mix(64);
  EXPECT_NEAR(out[10], 8192 * 0.7071, 2);
  Audio_SoundGain(v, 0.5f, 0);  // times the voice's own
  Mix(64);
  out = Mix(64);
  EXPECT_NEAR(out[10], 4096 * 0.7071, 2);
  Audio_SetMasterGain(0, 0.5f);
  Tick();
  Mix(64);
  out = Mix(64);
  EXPECT_NEAR(out[10], 2048 * 0.7071, 2);
}

// A gain that is not a number (or not finite) becomes 0 at every setter: nothing of it reaches the
// mix, and the sound plays on silent instead of carrying NaN into every later gain.
TEST_F(VoicesTest, AGainThatIsNotANumberMutesInsteadOfReachingTheMix) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  ASSERT_GE(v, 400001);
  for (const float bad : {std::nanf(""), -std::nanf(""), INFINITY}) {
    SCOPED_TRACE(bad);
    Audio_SoundGain(0, 1, 0), Audio_SoundGain(v, 1, 0), Audio_SetMasterGain(0, 1);
    Audio_SoundGain(0, bad, 0);
    EXPECT_EQ(Audio_SoundGetGain(0), 0.0f);
    Audio_SoundGain(0, 1, 0);
    Audio_SoundGain(v, bad, 0);
    EXPECT_EQ(Audio_SoundGetGain(v), 0.0f);
    Audio_SoundGain(v, 1, 0);
    Audio_SetMasterGain(0, bad);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    Audio_SetMasterGain(0, 1);
    Audio_SoundGain(v, bad, 1000);  // a fade towards it
    Tick();
    EXPECT_EQ(Audio_SoundGetGain(v), Audio_SoundGetGain(v)) << "NaN";
  }
  Audio_SoundGain(0, 1, 0), Audio_SoundGain(v, 1, 0);
  Audio_SoundGain(0, std::nanf(""), 0);
  Mix(64);  // the ramp block
  EXPECT_EQ(Mix(64)[10], 0) << "the NaN gain was not taken as silence";
}

TEST_F(VoicesTest, PitchResamplesAStereoSound) {
  const int32_t v = Audio_PlaySoundSimple(1, 1, 0);
  Audio_SoundPitch(v, 2.0f);
  Mix(100);
  float pos = Audio_GetTrackPos(v);
  // 100 output frames at pitch 2 from a 24 kHz buffer on a 48 kHz device: 100 source frames.
  EXPECT_NEAR(pos, 100.0f / 24000, 1e-6);
  auto out = Mix(4);
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[1], 0);
  Audio_SoundPitch(v, 0);
  EXPECT_FLOAT_EQ(Audio_SoundGetPitch(v), 0.0039f);
  Audio_SoundPitch(0, 1000);
  EXPECT_FLOAT_EQ(Audio_SoundGetPitch(0), 256.0f);
}

TEST_F(VoicesTest, LoopingSoundKeepsPlayingPastItsEnd) {
  const int32_t once = Audio_PlaySoundSimple(1, 1, 0);
  const int32_t looped = Audio_PlaySoundSimple(1, 1, 1);
  for (int i = 0; i < 31; ++i) Mix(1600);  // a little over a second
  EXPECT_FALSE(Audio_IsPlaying(once));
  EXPECT_TRUE(Audio_IsPlaying(looped));
  EXPECT_NEAR(Audio_GetTrackPos(looped), std::fmod(31 * 1600 / 48000.0, 1.0), 1e-3);
}

TEST_F(VoicesTest, GentleStopSilencesAtOnceAndStopsTwoTicksLater) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  AudioVoice* voice = Audio_FindVoice(v);
  ASSERT_NE(voice, nullptr);
  Audio_StopSound(v);
  EXPECT_EQ(Audio_FindVoice(v), nullptr);
  Mix(64);
  auto out = Mix(64);
  EXPECT_EQ(out[10], 0);
  Tick();
  EXPECT_EQ(SourceState(voice->slot), AL_PLAYING);
  Tick();
  EXPECT_EQ(SourceState(voice->slot), AL_STOPPED);
  EXPECT_FALSE(voice->active);
}

TEST_F(VoicesTest, PriorityStealsOnlyFromLowerPriorities) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 128; ++i) ids.push_back(Audio_PlaySoundSimple(0, 5, 1));
  for (int32_t id : ids) ASSERT_GT(id, 0);
  EXPECT_EQ(Audio_PlaySoundSimple(0, 5, 1), -1);
  const int32_t stolen = Audio_PlaySoundSimple(0, 6, 1);
  ASSERT_GT(stolen, 0);
  EXPECT_EQ(Audio_FindVoice(ids[0]), nullptr);
  EXPECT_EQ(Audio_FindVoice(stolen)->slot, 0);
  EXPECT_NE(Audio_FindVoice(ids[1]), nullptr);
}

TEST_F(VoicesTest, SoundFadeReachesItsTargetAtItsEnd) {
  Audio_SoundGain(0, 1, 0);
  Audio_SoundGain(0, 0, 1000);
  const int32_t v = Audio_PlaySoundSimple(0, 1, 1);
  Tick(500000);
  EXPECT_NEAR(Audio_SoundGetGain(0), 0.5f, 1e-3);
  Mix(64);
  auto out = Mix(64);
  EXPECT_NEAR(out[10], 8192 * 0.7071, 4);
  Tick(500001);
  EXPECT_EQ(Audio_SoundGetGain(0), 0.0f);
  Mix(64);
  out = Mix(64);
  EXPECT_EQ(out[10], 0);
  bool ended = false;
  EXPECT_FLOAT_EQ(Audio_FadeGain(1, 0, 0, 1000000, 250000, &ended), 0.75f);
  EXPECT_FALSE(ended);
  (void)v;
}

// A fade longer than any clock reaches (a time past every integer) holds near its start.
TEST_F(VoicesTest, FadeOfAnEndlessTimeBarelyMoves) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 1);
  for (float ms : {3.0e38f, std::numeric_limits<float>::infinity(), 1.0e16f}) {
    SCOPED_TRACE(ms);
    Audio_SoundGain(0, 1, 0);
    Audio_SoundGain(v, 1, 0);
    Audio_SoundGain(0, 0, ms);
    Audio_SoundGain(v, 0, ms);
    Tick(10000000);
    EXPECT_NEAR(Audio_SoundGetGain(0), 1.0f, 1e-3);
    EXPECT_NEAR(Audio_SoundGetGain(v), 1.0f, 1e-3);
  }
}

TEST_F(VoicesTest, CrossFadeBetweenTwoVoices) {
  const int32_t a = Audio_PlaySoundSimple(0, 1, 1);
  const int32_t b = Audio_PlaySoundSimple(0, 1, 1);
  Audio_SoundGain(b, 0, 0);
  Audio_SoundGain(a, 0, 1000);
  Audio_SoundGain(b, 1, 1000);
  Tick(250000);
  Mix(64);
  auto out = Mix(64);
  // 0.75 + 0.25 of the same tone: the sum holds.
  EXPECT_NEAR(out[10], 16384 * 0.7071, 4);
  EXPECT_NEAR(Audio_SoundGetGain(a), 0.75f, 1e-3);
  EXPECT_NEAR(Audio_SoundGetGain(b), 0.25f, 1e-3);
  Tick(800000);
  EXPECT_EQ(Audio_SoundGetGain(a), 0.0f);
  EXPECT_EQ(Audio_SoundGetGain(b), 1.0f);
}

TEST_F(VoicesTest, PauseResumeAndTrackPosition) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  Mix(4800);
  Audio_PauseSound(v);
  EXPECT_TRUE(Audio_IsPaused(v));
  EXPECT_TRUE(Audio_IsPlaying(v));  // a paused voice counts as playing
  Mix(4800);
  EXPECT_NEAR(Audio_GetTrackPos(v), 0.1f, 1e-4);
  Audio_ResumeSound(v);
  Mix(4800);
  EXPECT_NEAR(Audio_GetTrackPos(v), 0.2f, 1e-4);
  Audio_SetTrackPos(v, 0.5f);
  EXPECT_NEAR(Audio_GetTrackPos(v), 0.5f, 1e-4);

  // A sound's start position: the length itself changes nothing, 0 resets it.
  Audio_SetTrackPos(0, 0.25f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
  Audio_SetTrackPos(0, 1.0f);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.25f);
  const int32_t w = Audio_PlaySoundSimple(0, 1, 0);
  EXPECT_NEAR(Audio_GetTrackPos(w), 0.25f, 1e-4);  // the next play starts there
  Audio_SetTrackPos(0, 0);
  EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), 0.0f);
}

TEST_F(VoicesTest, FailedStartAnswersAVoiceThatNeverPlays) {
  // A sound whose data is not a WAVE image has no buffer: each play answers its new voice's id,
  // and that voice stays inactive.
  Audio_Shutdown();
  wadbuild::WadBuilder b;
  wadbuild::writeSond(b, {{"broken", 101, "b.wav", 1, 0, 0}});
  wadbuild::writeAudo(b, {std::vector<uint8_t>(64, 7)});
  Load(b);
  const int32_t e = Audio_CreateEmitter();
  const int32_t ids[] = {Audio_PlaySoundSimple(0, 1, 0), Audio_PlaySoundAt(0, 0, 0, 0, 1, 10, 1, 0, 1),
                         Audio_PlaySound(e, 0, 0, 1)};
  for (int32_t id : ids) {
    EXPECT_GT(id, kFirstVoiceId);
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_FALSE(Audio_IsPlaying(id));
  }
  EXPECT_LT(ids[0], ids[1]);
  EXPECT_LT(ids[1], ids[2]);
  EXPECT_FALSE(Audio_IsPlaying(0));
  EXPECT_EQ(Audio().voices.size(), 1u) << "the idle voice is taken again";
  EXPECT_EQ(Audio_PlaySoundSimple(9, 1, 0), 0);
  EXPECT_TRUE(console.Has("Error: no sound exists for soundid 9\n"));
}

TEST_F(VoicesTest, ChannelCountRoundsAndRebuildsSources) {
  struct Case {
    int32_t asked, sources;
  };
  // Counts beyond the largest mixer are held to it, without overflowing the rounding.
  const Case cases[] = {{5, 6},
                        {1, 4},
                        {6, 8},
                        {8, 8},
                        {128, 128},
                        {INT32_MAX, kAudioMaxSources},
                        {kAudioMaxSources + 3, kAudioMaxSources},
                        {INT32_MIN, 4}};
  for (const Case& c : cases) {
    Audio_ChannelNum(c.asked);
    EXPECT_EQ(Audio().sourceCount, c.sources) << c.asked;
    EXPECT_EQ(static_cast<int32_t>(Audio().sources.size()), c.sources);
  }
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  EXPECT_GT(v, 0);
}

TEST_F(VoicesTest, ListenerMaskOfAVoiceDecidesWhetherItIsHeard) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 1);
  Audio_SoundSetListenerMask(v, 2);
  EXPECT_EQ(Audio_SoundGetListenerMask(v), 2u);
  EXPECT_EQ(Audio_SoundGetListenerMask(0), 1u);
  auto out = Mix(64);
  EXPECT_EQ(out[10], 0);
}

}  // namespace
