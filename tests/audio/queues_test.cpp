#include <gtest/gtest.h>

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
  int32_t FilledBuffer(int32_t bytes, uint8_t value = 0x40) {
    const int32_t b = Buffer_Create(bytes, 0, 1);
    BufferObject* o = Buffer_Get(b);
    std::memset(o->data, value, static_cast<size_t>(bytes));
    o->used = bytes;
    return b;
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
