#include <gtest/gtest.h>

#include <functional>

#include "data/buffer_table.h"
#include "engine_fixture.h"

namespace {

class QueuesTest : public AudioEngineTest {
 protected:
  void SetUp() override {
    AudioEngineTest::SetUp();
    LoadWavs({wadbuild::makeWav(Sine16(480, 1), 1, 48000)});
  }
  void TearDown() override {
    AudioEngineTest::TearDown();
    Buffer_FreeAll();
  }
  int32_t FilledBuffer(int32_t bytes, uint8_t value = 0x40, int32_t kind = 0) {
    const int32_t b = Buffer_Create(bytes, kind, 1);
    BufferObject* o = Buffer_Get(b);
    std::memset(o->data, value, static_cast<size_t>(bytes));
    o->used = bytes;
    return b;
  }
  // A buffer of 16-bit samples of 1000 (707 on each output channel when mixed centred).
  int32_t ToneBuffer(int32_t frames, int32_t kind = 0) {
    const int32_t b = Buffer_Create(frames * 2, kind, 1);
    BufferObject* o = Buffer_Get(b);
    auto* p = reinterpret_cast<int16_t*>(o->data);
    for (int32_t i = 0; i < frames; ++i) p[i] = 1000;
    o->used = frames * 2;
    return b;
  }
  static int Heard(const std::vector<int16_t>& out) {
    int n = 0;
    for (int16_t s : out) n += s != 0;
    return n;
  }
};

TEST_F(QueuesTest, BufferSoundLengthsAndLimits) {
  const int32_t b = FilledBuffer(88200);
  const int32_t mono = Audio_CreateBufferSound(b, 4, 44100, 0, 0, 0);
  ASSERT_GE(mono, 100000);
  EXPECT_FLOAT_EQ(Audio_GetSound(mono)->length, 1.0f);
  const int32_t stereo = Audio_CreateBufferSound(b, 4, 44100, 0, 0, 1);
  EXPECT_FLOAT_EQ(Audio_GetSound(stereo)->length, 0.5f);
  EXPECT_EQ(Buffer_Get(b)->pendingCount, 2);

  const int32_t small = FilledBuffer(1000);
  const int32_t tail = Audio_CreateBufferSound(small, 1, 96000, 100, 0, 0);
  int32_t size = 0, freq = 0;
  alGetBufferi(static_cast<uint32_t>(Audio_GetSound(tail)->mixerBuffer), AL_SIZE, &size);
  alGetBufferi(static_cast<uint32_t>(Audio_GetSound(tail)->mixerBuffer), AL_FREQUENCY, &freq);
  EXPECT_EQ(size, 900);
  EXPECT_EQ(freq, 48000);
  EXPECT_EQ(Audio_CreateBufferSound(small, 1, 500, 900, 200, 0), -1);
  EXPECT_TRUE(console.Has("not enough data in buffer to create sound with offset 900 length 200"));
  EXPECT_EQ(Audio_CreateBufferSound(99, 1, 8000, 0, 0, 0), -1);
  EXPECT_TRUE(console.Has("audio_create_buffer_sound: Invalid buffer id: 99\n"));

  EXPECT_TRUE(Audio_FreeBufferSound(mono));
  EXPECT_FALSE(Audio_FreeBufferSound(mono));
  EXPECT_EQ(Buffer_Get(b)->pendingCount, 1);
}

// Freed out of order, both tables hand the lowest free entry out again, then grow past the top;
// freeing all of them starts again at the base.
TEST_F(QueuesTest, TheLowestFreedIdIsTakenFirst) {
  const int32_t b = FilledBuffer(64);
  struct Kind {
    int32_t base;
    std::function<int32_t()> create;
    std::function<bool(int32_t)> free;
  };
  const Kind kinds[] = {
      {100000, [&] { return Audio_CreateBufferSound(b, 1, 8000, 0, 16, 0); }, Audio_FreeBufferSound},
      {200000, [] { return Audio_CreatePlayQueue(1, 8000, 0); }, Audio_FreePlayQueue},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.base);
    for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(k.create(), k.base + i);
    EXPECT_TRUE(k.free(k.base + 3));
    EXPECT_TRUE(k.free(k.base + 1));
    EXPECT_TRUE(k.free(k.base + 4));
    EXPECT_EQ(k.create(), k.base + 1);
    EXPECT_EQ(k.create(), k.base + 3);
    EXPECT_EQ(k.create(), k.base + 4);
    EXPECT_EQ(k.create(), k.base + 5);
  }
  Audio_FreeAllBufferSounds();
  for (const Kind& k : kinds) EXPECT_EQ(k.create(), k.base);
}

TEST_F(QueuesTest, PlayedQueueReportsEachBufferInOrder) {
  const int32_t q = Audio_CreatePlayQueue(4, 48000, 0);
  ASSERT_EQ(q, 200000);
  const int32_t bufs[3] = {FilledBuffer(3200), FilledBuffer(3200), FilledBuffer(3200)};
  int32_t voice = -1;
  for (int32_t b : bufs) voice = Audio_QueueSound(q, b, 0, 0);
  ASSERT_GT(voice, 400000);
  EXPECT_EQ(Audio_QueueSound(q, 77, 0, 0), -1);
  EXPECT_EQ(Audio_QueueSound(200005, bufs[0], 0, 0), -1);
  EXPECT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  EXPECT_EQ(Audio_PlaySoundSimple(q, 1, 0), -1);  // refused while the queue plays
  Tick();
  for (int i = 0; i < 4; ++i) {
    Mix(1600);
    Tick();
  }
  auto ev = Events();
  ASSERT_EQ(ev.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ev[i].kind, 74);
    EXPECT_EQ(MapReal(ev[i].map, "queue_id"), q);
    EXPECT_EQ(MapReal(ev[i].map, "buffer_id"), bufs[i]);
    EXPECT_EQ(MapReal(ev[i].map, "queue_shutdown"), 0);
    EXPECT_EQ(Buffer_Get(bufs[i])->pendingCount, 0);
  }
}

// Each piece is reported with its own script buffer, also when it took the entry of a buffer
// sound freed before it was queued.
TEST_F(QueuesTest, APieceInAReusedEntryReportsItsOwnBuffer) {
  const int32_t q = Audio_CreatePlayQueue(1, 8000, 0);
  const int32_t loose = Audio_CreateBufferSound(FilledBuffer(800), 1, 8000, 0, 0, 0);
  std::vector<int32_t> bufs = {FilledBuffer(800), FilledBuffer(800)};
  for (int32_t b : bufs) Audio_QueueSound(q, b, 0, 0);
  ASSERT_TRUE(Audio_FreeBufferSound(loose));
  bufs.push_back(FilledBuffer(800));
  Audio_QueueSound(q, bufs.back(), 0, 0);  // takes the freed entry
  DrainEvents();
  EXPECT_TRUE(Audio_FreePlayQueue(q));
  auto ev = Events();
  ASSERT_EQ(ev.size(), bufs.size());
  for (size_t i = 0; i < bufs.size(); ++i) EXPECT_EQ(MapReal(ev[i].map, "buffer_id"), bufs[i]) << i;
  for (int32_t b : bufs) EXPECT_EQ(Buffer_Get(b)->pendingCount, 0);
}

TEST_F(QueuesTest, FreeingAQueueReportsWhatIsLeftAsShutdown) {
  const int32_t q = Audio_CreatePlayQueue(1, 8000, 0);
  Audio_QueueSound(q, FilledBuffer(800), 0, 0);
  Audio_QueueSound(q, FilledBuffer(800), 0, 0);
  EXPECT_TRUE(Audio_FreePlayQueue(q));
  EXPECT_FALSE(Audio_FreePlayQueue(q));
  auto ev = Events();
  ASSERT_EQ(ev.size(), 2u);
  for (const auto& e : ev) {
    EXPECT_EQ(MapReal(e.map, "queue_id"), q);
    EXPECT_EQ(MapReal(e.map, "queue_shutdown"), 1);
  }
}

}  // namespace

namespace {

TEST_F(QueuesTest, QueueOutlivesAChannelCountChange) {
  const int32_t q = Audio_CreatePlayQueue(4, 48000, 0);
  ASSERT_GT(Audio_QueueSound(q, FilledBuffer(3200), 0, 0), 0);
  Audio_ChannelNum(16);
  const int32_t voice = Audio_QueueSound(q, FilledBuffer(3200), 0, 0);
  EXPECT_GT(voice, 0);
  EXPECT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
}

}  // namespace

namespace {

// A buffer that moves (a resize, a write past the end of a grow buffer) while its sound plays: the
// sound goes on from the bytes at their new place, and ends where a shrunk buffer now ends.
TEST_F(QueuesTest, PlayingBufferSoundFollowsItsBufferWhenItMoves) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t resizeTo;  // 0: write past the end instead
    int32_t framesLeft;
  };
  const Case cases[] = {{"resized larger", 0, 20000, 4800 - 64},
                        {"grown by a write", 1, 0, 4800 - 64},
                        {"resized smaller", 0, 200, 100 - 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t b = ToneBuffer(4800, c.kind);
    const int32_t snd = Audio_CreateBufferSound(b, 4, 48000, 0, 0, 0);
    ASSERT_GE(snd, 100000);
    const int32_t v = Audio_PlaySoundSimple(snd, 1, 0);
    ASSERT_GT(v, 0);
    auto out = Mix(64);
    EXPECT_NEAR(out[20], 707, 2);
    BufferObject* o = Buffer_Get(b);
    const uint8_t* before = o->data;
    if (c.resizeTo) {
      o->Resize(c.resizeTo);
    } else {
      o->position = o->used;
      const uint8_t more[16] = {};
      o->WriteBlock(more, 1, 16);
    }
    ASSERT_NE(o->data, before) << "the buffer did not move";
    out = Mix(4800);
    EXPECT_NEAR(out[0], 707, 2);
    EXPECT_EQ(Heard(out), 2 * c.framesLeft);
    Tick();
    EXPECT_FALSE(Audio_IsPlaying(v));
    EXPECT_TRUE(Audio_FreeBufferSound(snd));
  }
}

// Freeing a buffer sound while a queue plays it stops the queue's voice: every piece is reported
// as shut down and released once, and the buffer can then go without the mixer reading it.
TEST_F(QueuesTest, FreeingAQueuedBufferSoundStopsTheQueuePlayingIt) {
  const int32_t q = Audio_CreatePlayQueue(4, 48000, 0);
  const int32_t first = ToneBuffer(960), second = ToneBuffer(960);
  Audio_QueueSound(q, first, 0, 0);
  Audio_QueueSound(q, second, 0, 0);
  ASSERT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  EXPECT_NEAR(Mix(64)[20], 707, 2);
  EXPECT_TRUE(Audio_FreeBufferSound(kBufferSoundBase));
  EXPECT_EQ(Buffer_Get(first)->pendingCount, 0);
  EXPECT_EQ(Buffer_Get(second)->pendingCount, 0);
  EXPECT_FALSE(console.Has("Decrementing buffer ref count to less than zero"));
  Buffer_Free(first);
  Buffer_Free(second);
  EXPECT_EQ(Heard(Mix(960)), 0);
  auto ev = Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(MapReal(ev[0].map, "buffer_id"), first);
  EXPECT_EQ(MapReal(ev[1].map, "buffer_id"), second);
  for (const auto& e : ev) EXPECT_EQ(MapReal(e.map, "queue_shutdown"), 1);
  // The queue plays on with what is queued next.
  DrainEvents();
  const int32_t third = ToneBuffer(480);
  ASSERT_GT(Audio_QueueSound(q, third, 0, 0), 0);
  ASSERT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  EXPECT_NEAR(Mix(64)[20], 707, 2);
}

// A queue that ran dry keeps no claim on a voice another sound took: its next buffer gets a voice
// of its own, and its pieces are reported again.
TEST_F(QueuesTest, QueueThatRanDryGivesUpTheVoiceAnotherSoundTook) {
  const int32_t q = Audio_CreatePlayQueue(4, 48000, 0);
  const int32_t first = ToneBuffer(480);
  const int32_t qv = Audio_QueueSound(q, first, 0, 0);
  ASSERT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  Mix(960);
  Tick();
  ASSERT_EQ(Events().size(), 1u);
  DrainEvents();
  const int32_t other = Audio_PlaySoundSimple(0, 1, 1);
  ASSERT_GT(other, 0);
  EXPECT_EQ(Audio_FindVoice(other)->slot, 0) << "the sound takes the queue's idle voice";
  const int32_t second = ToneBuffer(480);
  const int32_t again = Audio_QueueSound(q, second, 0, 0);
  ASSERT_GT(again, 0);
  EXPECT_NE(again, other);
  EXPECT_NE(again, qv);
  ASSERT_GT(Audio_PlaySoundSimple(q, 1, 0), 0);
  EXPECT_EQ(Audio_FindVoice(other)->soundId, 0);
  Mix(960);
  Mix(960);
  Tick();
  auto ev = Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(MapReal(ev[0].map, "queue_id"), q);
  EXPECT_EQ(MapReal(ev[0].map, "buffer_id"), second);
  EXPECT_TRUE(Audio_IsPlaying(other));
}

}  // namespace
