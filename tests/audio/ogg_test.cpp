#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "audio/ogg_channel.h"
#include "engine_fixture.h"
#include "platform/sandbox.h"

namespace {

const std::string kDir = VX_AUDIO_FIXTURES;

class OggTest : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    Sandbox_SetRoots(kDir, kDir);
    mono1s = ReadFile(kDir + "/mono1s.ogg");
    stereo = ReadFile(kDir + "/stereo1p5s.ogg");
    ASSERT_FALSE(mono1s.empty());
    wadbuild::WadBuilder b;
    wadbuild::writeSond(b, {{"kept", 102, "mono1s.ogg", 1, 0, 0},
                            {"decoded", 103, "mono1s.ogg", 1, 0, 0},
                            {"streamed", 100, "stereo1p5s.ogg", 1, 0, 1},
                            {"lost", 100, "nowhere.ogg", 1, 0, 1},
                            {"wave", 101, "w.wav", 1, 0, 2}});
    wadbuild::writeAudo(b, {mono1s, stereo, wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
    Load(b);
  }
  void TearDown() override {
    AudioEngineTest::TearDown();
    Sandbox_Reset();
  }
  // Mixes in 50 ms blocks, giving the streaming thread real time to refill, until done() or
  // the budget of blocks runs out; returns the blocks mixed. A looping voice must still be playing
  // after every block: a block that ran its queue dry would leave a restart to the streaming
  // thread, and where that restart falls against the next tick moves the position.
  template <class Done>
  int MixUntil(Done done, int blocks, std::vector<int16_t>* keep = nullptr, int32_t voice = 0) {
    for (int i = 0; i < blocks; ++i) {
      if (done()) return i;
      if (voice) Settle(voice);
      auto out = Mix(kBlockFrames);
      if (keep) keep->insert(keep->end(), out.begin(), out.end());
      if (AudioVoice* v = voice ? Audio_FindVoice(voice) : nullptr; v && v->loop) {
        EXPECT_EQ(SourceState(v->slot), AL_PLAYING) << "block " << i << " ran the looping stream dry";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      Tick(kBlockUs);
    }
    return blocks;
  }
  // A block at 48 kHz takes 2205 frames of a 44.1 kHz stream, fewer than the 4096 of one stereo
  // half: with both halves queued it never runs the source dry, wherever the first one stands.
  static constexpr int32_t kBlockFrames = 2400;
  static constexpr int64_t kBlockUs = 50000;
  // Waits until the streaming thread has refilled every buffer the source finished, so the next
  // block starts on two queued halves (the machine may be busy).
  // A looping voice is always refilled, so its wait is bounded by wall time, not a count of
  // sleeps: a loaded machine may keep the thread waiting a long while, and mixing before the
  // refill would lose sound and move the position. A voice played once is not refilled near its
  // end, so its wait stays short.
  void Settle(int32_t voice) {
    AudioVoice* v = Audio_FindVoice(voice);
    if (!v) return;
    const bool refilled = v->loop;
    const auto until =
        std::chrono::steady_clock::now() + (refilled ? kThreadWait : std::chrono::milliseconds(400));
    do {
      int32_t processed = 0, queued = 0;
      alGetSourcei(Audio_SlotSource(v->slot), AL_BUFFERS_PROCESSED, &processed);
      alGetSourcei(Audio_SlotSource(v->slot), AL_BUFFERS_QUEUED, &queued);
      // Refilled and playing again: a refill that came late restarts the source after queueing.
      if (processed == 0 && queued == 2 && SourceState(v->slot) == AL_PLAYING) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    if (refilled) ADD_FAILURE() << "the streaming thread never refilled the looping voice's buffers";
  }
  // Waits until the voice's source has started (the thread picked up the play).
  void WaitStarted(int32_t voice) {
    const auto until = std::chrono::steady_clock::now() + kThreadWait;
    do {
      AudioVoice* v = Audio_FindVoice(voice);
      if (v && SourceState(v->slot) == AL_PLAYING) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    FAIL() << "stream did not start";
  }
  // Ticks until done() holds, giving the streaming thread its turn between ticks; false when the
  // thread never got there (bounded by wall time: a loaded machine may keep it waiting).
  template <class Done>
  bool TickUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kThreadWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Tick();
    }
    return true;
  }
  static constexpr std::chrono::seconds kThreadWait{20};
  std::vector<uint8_t> mono1s, stereo;
};

TEST_F(OggTest, DecodedOnLoadBecomesOneBuffer) {
  SoundAsset* d = Audio_GetSound(1);
  ASSERT_GT(d->mixerBuffer, 0);
  EXPECT_NEAR(Audio_GetSoundLength(1), 1.0f, 1e-3);
  EXPECT_EQ(d->sampleRate, 44100);
  EXPECT_TRUE(console.Has("Decoding ogg mono1s.ogg ...\n"));
  // Kept compressed: its length comes from the stream information.
  EXPECT_NEAR(Audio_GetSoundLength(0), 1.0f, 1e-3);
  EXPECT_EQ(Audio_GetType(2), 1);
  EXPECT_NEAR(Audio_GetSoundLength(2), 1.5f, 1e-3);
  const int32_t v = Audio_PlaySoundSimple(1, 1, 0);
  auto out = Mix(4800);
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 5000);
  (void)v;
}

TEST_F(OggTest, StreamPlaysToItsEndAndItsVoiceFinishes) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  ASSERT_GT(v, 0);
  WaitStarted(v);
  std::vector<int16_t> heard;
  const int blocks = MixUntil([&] { return !Audio_IsPlaying(v); }, 80, &heard, v);
  EXPECT_LT(blocks, 80);
  EXPECT_GE(blocks, 20);  // a second of sound
  int peak = 0;
  for (int16_t s : heard) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 5000);
}

TEST_F(OggTest, LoopingStreamWrapsItsTrackPosition) {
  const int32_t v = Audio_PlaySoundSimple(2, 1, 1);
  WaitStarted(v);
  MixUntil([] { return false; }, 40, nullptr, v);  // 2 s of output
  EXPECT_TRUE(Audio_IsPlaying(v));
  Settle(v);
  // 2 s into a 1.5 s loop, to within a tenth of a block.
  EXPECT_NEAR(Audio_GetTrackPos(v), 0.5f, 0.005f);
  Audio_StopVoice(Audio_FindVoice(v), true);
}

// A device thread mixes short blocks while this thread, the game's, reads the position: every
// reading lies between the blocks mixed before it and those begun after it. A reading that a block
// moving the source into its next half, or a refill handing a finished half from the source to the
// channel, cut in two is a half away. Each block waits for the refill and for a reading since the
// last one, so every block is read across whatever the machine's load.
TEST_F(OggTest, TrackPositionReadsOneMomentWhileMixingAndRefilling) {
  const int32_t v = Audio_PlaySoundSimple(2, 1, 1);
  WaitStarted(v);
  const uint32_t src = Audio_SlotSource(Audio_FindVoice(v)->slot);
  constexpr int32_t kFrames = 480, kBlocks = 300;  // 3 s of 10 ms blocks: two wraps, 32 halves
  const double rate = 44100, length = 1.5;
  const double perBlock =
      kFrames * (Mixer_Step(1, 1, 44100, AudioDevice_Current()->frequency) / 16384.0) / rate;
  std::atomic<int32_t> begun{0}, mixed{0}, readings{0};
  std::atomic<bool> stop{false}, stalled{false};
  std::thread device([&] {
    int32_t seen = 0;
    for (int32_t i = 0; i < kBlocks && !stop.load(); ++i) {
      const auto until = std::chrono::steady_clock::now() + kThreadWait;
      for (;;) {
        int32_t processed = 0, queued = 0;
        alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
        if (processed == 0 && queued == 2 && readings.load() > seen) break;
        if (stop.load()) return;
        if (std::chrono::steady_clock::now() >= until) {
          stalled.store(true);
          return;
        }
        std::this_thread::yield();
      }
      seen = readings.load();
      begun.store(i + 1);
      Mix(kFrames);
      mixed.store(i + 1);
    }
  });
  while (mixed.load() < kBlocks && !stalled.load()) {
    const double lo = mixed.load() * perBlock - 0.001;
    const double p = Audio_GetTrackPos(v);
    const double hi = begun.load() * perBlock + 0.001;
    // The reading is the true position folded into the loop: unfold it next to lo.
    const double base = std::floor(lo / length) * length;
    const bool within =
        (p + base >= lo && p + base <= hi) || (p + base + length >= lo && p + base + length <= hi);
    if (!within) {
      ADD_FAILURE() << "position " << p << " read while the stream stood between " << lo << " and " << hi;
      break;
    }
    readings.fetch_add(1);
  }
  stop.store(true);
  device.join();
  EXPECT_FALSE(stalled.load()) << "the streaming thread never refilled the looping voice's buffers";
  Audio_StopVoice(Audio_FindVoice(v), true);
}

TEST_F(OggTest, StartPastTheEndFinishesAtTheNextTick) {
  Audio_GetSoundLength(0);
  Audio_GetSound(0)->startPosition = 2.5f;
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  AudioVoice* voice = Audio_FindVoice(v);
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(TickUntil([&] { return !voice->active; })) << "the voice never finished";
}

TEST_F(OggTest, MissingStreamFileNeverStarts) {
  const int32_t v = Audio_PlaySoundSimple(3, 1, 0);
  EXPECT_GT(v, kFirstVoiceId);  // the new voice's id, though it never plays
  EXPECT_TRUE(console.Has("COggAudio::PlaySound- could not find audio file for sound nowhere.ogg\n"));
  EXPECT_EQ(Audio_FindVoice(v), nullptr);
  EXPECT_FALSE(Audio_IsPlaying(v));
  EXPECT_FALSE(Audio_IsPlaying(3));
  const int32_t next = Audio_PlaySoundSimple(3, 1, 0);
  EXPECT_GT(next, v);
}

// A seek far past the end of a stream ends its voice, as a start there does.
TEST_F(OggTest, SeekFarPastTheEndFinishesTheVoice) {
  const int32_t v = Audio_PlaySoundSimple(0, 1, 0);
  WaitStarted(v);
  AudioVoice* voice = Audio_FindVoice(v);
  ASSERT_NE(voice, nullptr);
  Audio_SetTrackPos(v, 1e12f);
  EXPECT_TRUE(TickUntil([&] { return !voice->active; })) << "the voice never finished";
}

TEST_F(OggTest, CreatedStreamsAndTheirDestruction) {
  EXPECT_EQ(Audio_CreateStream("absent.ogg"), -1);
  EXPECT_TRUE(console.Has("audio_create_stream : could not file file 'absent.ogg'\n"));
  const int32_t s = Audio_CreateStream("mono2s.ogg");
  ASSERT_EQ(s, 300000);
  EXPECT_NEAR(Audio_GetSoundLength(s), 2.0f, 1e-3);
  const int32_t v = Audio_PlaySoundSimple(s, 1, 1);
  WaitStarted(v);
  EXPECT_EQ(Audio_DestroyStream(s), 1);
  EXPECT_EQ(Audio_GetSound(s), nullptr);
  EXPECT_EQ(Audio_DestroyStream(12), -1);
  EXPECT_TRUE(console.Has("audio_destroy_stream : Invalid stream id: 12\n"));
  EXPECT_TRUE(TickUntil([&] { return Audio().streams[0] == nullptr; }))
      << "the stream is freed once its channel closed";
}

TEST_F(OggTest, FreedStreamsAreTakenAgainLowestFirst) {
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(Audio_CreateStream("mono2s.ogg"), 300000 + i);
  for (int32_t i : {3, 1, 4}) EXPECT_EQ(Audio_DestroyStream(300000 + i), 1);
  Tick();  // none of them plays: the tick frees all three
  for (size_t i : {1, 3, 4}) ASSERT_EQ(Audio().streams[i], nullptr) << i;
  for (int32_t expected : {1, 3, 4, 5}) EXPECT_EQ(Audio_CreateStream("mono2s.ogg"), 300000 + expected);
}

TEST(OggMemory, SeekCallbackRules) {
  const uint8_t bytes[10] = {};
  OggMemory m{bytes, 10, 0};
  EXPECT_EQ(kOggMemoryCallbacks.seek_func(&m, 0, 2), 0);
  EXPECT_EQ(m.pos, 10u);
  EXPECT_EQ(kOggMemoryCallbacks.seek_func(&m, 4, 0), 0);
  EXPECT_EQ(kOggMemoryCallbacks.seek_func(&m, 3, 1), 0);
  EXPECT_EQ(kOggMemoryCallbacks.tell_func(&m), 7);
  EXPECT_EQ(kOggMemoryCallbacks.seek_func(&m, 30, 0), -1);
  EXPECT_EQ(m.pos, 10u);
  EXPECT_EQ(kOggMemoryCallbacks.seek_func(&m, 0, 7), -1);
  uint8_t out[20];
  m.pos = 6;
  EXPECT_EQ(kOggMemoryCallbacks.read_func(out, 1, 20, &m), 4u);
}

TEST_F(OggTest, MalformedOggDataFailsOnlyThatSound) {
  Audio_Shutdown();
  std::vector<uint8_t> cut(mono1s.begin(), mono1s.begin() + 200);
  std::vector<uint8_t> garbage(mono1s.size(), 0x5A);
  std::copy(mono1s.begin(), mono1s.begin() + 4, garbage.begin());  // "OggS" and nothing sane after
  wadbuild::WadBuilder b;
  wadbuild::writeSond(
      b,
      {{"cut", 103, "cut.ogg", 1, 0, 0}, {"garbage", 103, "g.ogg", 1, 0, 1}, {"ok", 103, "ok.ogg", 1, 0, 2}});
  wadbuild::writeAudo(b, {cut, garbage, mono1s});
  Load(b);
  EXPECT_LE(Audio_GetSound(0)->mixerBuffer, 0);
  EXPECT_LE(Audio_GetSound(1)->mixerBuffer, 0);
  EXPECT_GT(Audio_GetSound(2)->mixerBuffer, 0);
}

class SyncTest : public OggTest {};

TEST_F(SyncTest, MembersStartTogetherOnOneSource) {
  EXPECT_EQ(Audio_PlayInSyncGroup(0, 4), -1);  // no such group yet... and a WAVE sound
  const int32_t g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(g, 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 4), -1);
  EXPECT_TRUE(console.Has("Error: cannot play uncompressed sounds in a sync group\n"));
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
  EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), 1);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  Audio_StartSyncGroup(g);
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
  // The group's thread starts the members: mixed blocks stay silent until it has.
  std::vector<int16_t> heard;
  const auto until = std::chrono::steady_clock::now() + kThreadWait;
  while (heard.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto out = Mix(1600);
    for (int16_t s : out)
      if (s != 0) {
        heard = out;
        break;
      }
  }
  ASSERT_FALSE(heard.empty()) << "the group never sounded";
  // Two identical members in lock step: each sample is twice one member's (within rounding).
  int peak = 0;
  for (int16_t s : heard) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 15000);
  Audio_StartSyncGroup(g);
  EXPECT_TRUE(
      TickUntil([&] { return console.Has("OggSyncThread already playing, ignoring new play request\n"); }));
  EXPECT_GE(Audio_SyncGroupTrackPos(g), 0.0f);
  Audio_StopSyncGroup(g);
  EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
  Audio_DestroySyncGroup(g);
  EXPECT_EQ(Audio_SyncGroupTrackPos(g), -1.0f);
}

// A stream destroyed while a sync group decodes it stays until the group lets it go.
TEST_F(SyncTest, DestroyedStreamStaysWhileAGroupDecodesIt) {
  const int32_t s = Audio_CreateStream("mono2s.ogg");
  ASSERT_EQ(s, kStreamBase);
  const int32_t g = Audio_CreateSyncGroup(true);
  ASSERT_EQ(Audio_PlayInSyncGroup(g, s), 0);
  Audio_StartSyncGroup(g);
  bool heard = false;
  const auto until = std::chrono::steady_clock::now() + kThreadWait;
  while (!heard && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int16_t x : Mix(1600)) heard = heard || x != 0;
  }
  ASSERT_TRUE(heard) << "the group never sounded";
  EXPECT_EQ(Audio_DestroyStream(s), 1);
  EXPECT_EQ(Audio_GetSound(s), nullptr);
  for (int i = 0; i < 6; ++i) {
    Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Mix(1600);
  }
  EXPECT_NE(Audio().streams[0], nullptr) << "freed while the group still decodes it";
  EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
  Audio_DestroySyncGroup(g);
  Tick();
  EXPECT_EQ(Audio().streams[0], nullptr);
}

TEST_F(SyncTest, GroupTakesAsManyMembersAsAStreamingThreadHasChannels) {
  const int32_t g = Audio_CreateSyncGroup(false);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), i);
  Audio_PlayInSyncGroup(g, 0);
  EXPECT_TRUE(console.Has("Too many sounds added to sync group, not adding this one.\n"));
}

}  // namespace
