#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "data/buffer_table.h"
#include "engine_fixture.h"

namespace {

class GroupsTest : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    folder = ::testing::TempDir() + "audio_groups_" + std::to_string(getpid());
    std::string cmd = "mkdir -p " + folder;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    AudioGroup_SetFolder(folder.c_str());
    // Group 0: sound 0 in the data file; group 1: sounds 1 and 2 from audiogroup1.dat; group 2 has
    // a file of the wrong form; group 3 has no file at all.
    wadbuild::WadBuilder b;
    wadbuild::writeSond(b, {{"base", 101, "base.wav", 1, 0, 0},
                            {"g1a", 101, "a.wav", 1, 1, 0},
                            {"g1b", 101, "b.wav", 1, 1, 1},
                            {"g2", 101, "c.wav", 1, 2, 0},
                            {"g3", 101, "d.wav", 1, 3, 0}});
    wadbuild::writeAgrp(b, {"audiogroup_default", "music", "broken", "missing"});
    wadbuild::writeAudo(b, {wadbuild::makeWav(Sine16(4800, 1), 1, 48000)});
    Load(b);
    Write("audiogroup1.dat", wadbuild::makeAudioGroupFile({wadbuild::makeWav(Sine16(4800, 1), 1, 48000),
                                                           wadbuild::makeWav(Sine16(2400, 2), 2, 48000)}));
    auto bad = wadbuild::makeAudioGroupFile({wadbuild::makeWav(Sine16(100, 1), 1, 48000)});
    std::memcpy(bad.data() + 8, "SOND", 4);
    Write("audiogroup2.dat", bad);
  }
  void TearDown() override {
    AudioGroup_SetFolder(nullptr);
    AudioEngineTest::TearDown();
    Buffer_FreeAll();
  }
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Ticks until the group's load is seen finished, bounded by wall time (the loading thread may
  // wait a long while on a loaded machine); the caller checks that it finished.
  void WaitLoaded(int32_t g) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!AudioGroup_IsLoaded(g) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Tick();
    }
  }
  std::string folder;
};

TEST_F(GroupsTest, DefaultGroupIsAlwaysLoaded) {
  EXPECT_FALSE(AudioGroup_StartLoad(0));
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  EXPECT_EQ(AudioGroup_LoadProgress(0), 100);
  EXPECT_STREQ(AudioGroup_Name(1), "music");
  EXPECT_STREQ(AudioGroup_Name(9), "<undefined>");
  EXPECT_GT(Audio_PlaySoundSimple(0, 1, 0), 0);
}

TEST_F(GroupsTest, LoadPreparesSoundsOnAThreadAndPostsItsEvent) {
  EXPECT_EQ(Audio_PlaySoundSimple(1, 1, 0), -1);
  EXPECT_TRUE(console.Has("g1a: Audio Group 1 is not loaded\n"));
  EXPECT_EQ(Audio_PlaySoundAt(1, 0, 0, 0, 1, 2, 1, 0, 1), 0);
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  EXPECT_FALSE(AudioGroup_StartLoad(1));  // already loading: no second read
  WaitLoaded(1);
  ASSERT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_EQ(AudioGroup_LoadProgress(1), 100);
  EXPECT_TRUE(console.Has("Audio group 1 -> Loading...\n"));
  EXPECT_TRUE(console.Has("Audio group 1 -> Loaded\n"));
  auto ev = Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].kind, 72);
  EXPECT_EQ(MapText(ev[0].map, "type"), "audiogroup_load");
  EXPECT_EQ(MapReal(ev[0].map, "group_id"), 1);
  EXPECT_EQ(MapReal(ev[0].map, "status"), 1);
  EXPECT_NEAR(Audio_GetSoundLength(2), 0.05f, 1e-5);
  EXPECT_GT(Audio_PlaySoundSimple(2, 1, 0), 0);
}

TEST_F(GroupsTest, UnloadWaitsForItsVoicesToStop) {
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  WaitLoaded(1);
  Audio_PlaySoundSimple(1, 1, 1);
  Audio_PlaySoundSimple(2, 1, 1);
  ASSERT_TRUE(AudioGroup_Unload(1));
  EXPECT_TRUE(console.Has("Audio group 1 -> Unloading...\n"));
  Tick();
  EXPECT_FALSE(console.Has("Audio group 1 -> Unloaded\n"));
  Tick();
  Tick();
  EXPECT_TRUE(console.Has("Audio group 1 -> Unloaded\n"));
  EXPECT_EQ(Audio_GetSound(1)->mixerBuffer, -1);
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  // A group that went back to unloaded loads again.
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  WaitLoaded(1);
  EXPECT_TRUE(AudioGroup_IsLoaded(1));
}

// Load and unload answer by the group's state: a load only from unloaded, an unload only from
// loaded; neither is remembered for later.
TEST_F(GroupsTest, LoadAndUnloadAnswerByState) {
  EXPECT_FALSE(AudioGroup_Unload(1));  // unloaded
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  EXPECT_FALSE(AudioGroup_Unload(1));  // loading
  WaitLoaded(1);
  ASSERT_TRUE(AudioGroup_IsLoaded(1));
  DrainEvents();
  Audio_PlaySoundSimple(1, 1, 1);
  ASSERT_TRUE(AudioGroup_Unload(1));
  EXPECT_FALSE(AudioGroup_StartLoad(1));  // unloading
  EXPECT_FALSE(AudioGroup_Unload(1));
  for (int i = 0; i < 20 && !console.Has("Audio group 1 -> Unloaded\n"); ++i) Tick();
  ASSERT_TRUE(console.Has("Audio group 1 -> Unloaded\n"));
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(AudioGroup_State(1), 0);
  EXPECT_EQ(console.Count("Audio group 1 -> Loading...\n"), 1u);
  EXPECT_TRUE(Events().empty());
}

TEST_F(GroupsTest, MissingOrMalformedFilePostsNoEvent) {
  EXPECT_FALSE(AudioGroup_StartLoad(3));
  EXPECT_TRUE(console.Has("Failed to load audiogroup3.dat\n"));
  EXPECT_FALSE(AudioGroup_StartLoad(2));
  EXPECT_TRUE(console.Has("Format error loading audiogroup2.dat\n"));
  Tick();
  EXPECT_TRUE(Events().empty());
  EXPECT_FALSE(AudioGroup_IsLoaded(2));
  EXPECT_EQ(AudioGroup_State(2), 0);
  EXPECT_EQ(AudioGroup_LoadProgress(2), 0);
}

// A sound of the group that ended on an emitter: the unload frees the group's image, and the
// queue that takes the ended voice next must play its own samples, not the group's.
TEST_F(GroupsTest, UnloadAfterASoundEndedOnAnEmitter) {
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  WaitLoaded(1);
  ASSERT_TRUE(AudioGroup_IsLoaded(1));
  DrainEvents();
  const int32_t e = Audio_CreateEmitter();
  const int32_t v = Audio_PlaySound(e, 1, 0, 1);
  ASSERT_GT(v, 0);
  const int32_t slot = Audio_FindVoice(v)->slot;
  for (int i = 0; i < 3; ++i) Mix(4800);
  Tick();  // the emitter drops the ended voice
  EXPECT_FALSE(Audio_IsPlaying(v));
  ASSERT_TRUE(AudioGroup_Unload(1));
  Tick();
  ASSERT_TRUE(console.Has("Audio group 1 -> Unloaded\n"));

  const int32_t buf = Buffer_Create(960, 0, 1);
  auto* samples = reinterpret_cast<int16_t*>(Buffer_Get(buf)->data);
  for (int i = 0; i < 480; ++i) samples[i] = 1000;
  Buffer_Get(buf)->used = 960;
  const int32_t q = Audio_CreatePlayQueue(4, 48000, 0);
  const int32_t qv = Audio_QueueSound(q, buf, 0, 0);
  ASSERT_GT(qv, 0);
  EXPECT_EQ(Audio().voices[static_cast<size_t>(slot)]->voiceId, qv) << "the queue takes the ended voice";
  ASSERT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  const auto out = Mix(240);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 707, 2) << "sample " << i;
  Tick();
  EXPECT_TRUE(Events().empty()) << "half of the queued buffer is still to play";
  Mix(480);
  Tick();
  auto ev = Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(MapReal(ev[0].map, "buffer_id"), buf);
}

TEST_F(GroupsTest, GroupGainAndStopReachEverySoundOfTheGroup) {
  ASSERT_TRUE(AudioGroup_StartLoad(1));
  WaitLoaded(1);
  AudioGroup_SetGain(1, 0.25f, 0);
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(1), 0.25f);
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(2), 0.25f);
  EXPECT_FLOAT_EQ(Audio_SoundGetGain(0), 1.0f);
  const int32_t v = Audio_PlaySoundSimple(1, 1, 1);
  const int32_t keep = Audio_PlaySoundSimple(0, 1, 1);
  AudioGroup_StopAll(1);
  EXPECT_EQ(Audio_FindVoice(v), nullptr);
  EXPECT_NE(Audio_FindVoice(keep), nullptr);
}

}  // namespace
