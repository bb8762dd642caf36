#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "audio_fixture.h"

namespace {

using AlContextTest = MixerFixture;

TEST_F(AlContextTest, ErrorWordKeepsTheLastErrorUntilRead) {
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alListenerf(AL_POSITION, 1);  // wrong enum
  alDistanceModel(0xD007);      // wrong value
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  alDistanceModel(0);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AlContextTest, SourceParameterRanges) {
  uint32_t s = Source(0, false);
  struct Case {
    int32_t parameter;
    float value;
    int32_t error;
  };
  const Case cases[] = {
      {AL_PITCH, 0.0005f, AL_NO_ERROR},     {AL_PITCH, -1, AL_INVALID_VALUE},
      {AL_GAIN, 0.5f, AL_NO_ERROR},         {AL_MIN_GAIN, 2, AL_INVALID_VALUE},
      {AL_CONE_INNER_ANGLE, 400, AL_INVALID_VALUE}, {AL_DOPPLER_FACTOR, 0.5f, AL_NO_ERROR},
      {0x1234, 1, AL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    alSourcef(s, c.parameter, c.value);
    EXPECT_EQ(alGetError(), c.error) << std::hex << c.parameter << " " << c.value;
  }
  float pitch = 0;
  alGetSourcef(s, AL_PITCH, &pitch);
  EXPECT_FLOAT_EQ(pitch, 0.001f);  // raised, and the refused -1 kept it
  float gain = 0;
  alGetSourcef(s, AL_GAIN, &gain);
  EXPECT_FLOAT_EQ(gain, 1.0f);  // reported once a block has been mixed
  int32_t v = 0;
  alGetSourcei(99, AL_SOURCE_STATE, &v);
  EXPECT_EQ(alGetError(), AL_INVALID_NAME);
  alGetSourcei(s, AL_SOURCE_STATE, nullptr);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
}

TEST_F(AlContextTest, BuffersQueuesAndDeletion) {
  uint32_t b = Buffer({1, 2, 3, 4});
  uint32_t s = Source(b, false);
  int32_t has = 0;
  alGetSourcei(s, AL_BUFFER, &has);
  EXPECT_EQ(has, 1);  // 1, not the buffer's id

  int16_t six[3] = {};
  uint32_t odd = 0;
  alGenBuffers(1, &odd);
  alBufferData(odd, AL_FORMAT_STEREO16, six, 6, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alBufferData(odd, AL_FORMAT_QUAD8, six, 4, 48000);
  EXPECT_EQ(alGetError(), AL_INVALID_ENUM);

  uint32_t q = Source(0, false);
  uint32_t ids[2] = {Buffer({1, 1}), Buffer({2, 2})};
  alSourceQueueBuffers(q, 2, ids);
  uint32_t out[2] = {};
  alSourcePlay(q);
  Render(2);  // leaves the first buffer
  alSourceUnqueueBuffers(q, 2, out);
  EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
  alDeleteBuffers(1, &ids[0]);
  EXPECT_TRUE(alIsBuffer(ids[0]));  // still queued
  alSourceStop(q);
  int32_t processed = 0, queued = 0;
  alGetSourcei(q, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(q, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(processed, queued);
  alSourceUnqueueBuffers(q, 2, out);
  EXPECT_EQ(out[0], ids[0]);
  alDeleteBuffers(1, &ids[0]);
  EXPECT_FALSE(alIsBuffer(ids[0]));
}

// A buffer is in one source's queue at a time, also when it is that queue's only buffer: queued
// on a second source it stays where it is, and only the first holds it until it is unqueued.
TEST_F(AlContextTest, ABufferQueuedAloneOnOneSourceIsNotQueuedOnAnother) {
  const uint32_t b = Buffer({1, 2});
  const uint32_t first = Source(0, false), second = Source(0, false);
  alSourceQueueBuffers(first, 1, &b);
  alSourceQueueBuffers(second, 1, &b);
  int32_t queued = -1;
  alGetSourcei(second, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 0);
  EXPECT_TRUE(ALExt_SourceHoldsBuffer(first, b));
  EXPECT_FALSE(ALExt_SourceHoldsBuffer(second, b));
  alSourceStop(first);
  uint32_t out = 0;
  alSourceUnqueueBuffers(first, 1, &out);
  EXPECT_EQ(out, b);
  EXPECT_FALSE(ALExt_SourceHoldsBuffer(first, b));
  alSourceQueueBuffers(second, 1, &b);
  EXPECT_TRUE(ALExt_SourceHoldsBuffer(second, b));
}

// An offset at or past the buffer's end ends a playing source; it never wraps to near its start.
TEST_F(AlContextTest, OffsetsPastTheEndStopTheSource) {
  struct Case {
    int32_t parameter;
    float value;
  };
  const Case cases[] = {{AL_SEC_OFFSET, 89478.5f},  // x 48000 is 2^32 + 704
                        {AL_SEC_OFFSET, 3.0e38f},
                        {AL_SAMPLE_OFFSET, 4294967396.0f},  // 2^32 as a float
                        {AL_SAMPLE_OFFSET, 1.0e30f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const uint32_t s = Source(Buffer(std::vector<int16_t>(4800, 1000)));
    Render(64);
    alSourcef(s, c.parameter, c.value);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    const auto out = Render(64);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size()));
    EXPECT_EQ(State(s), AL_STOPPED);
  }
}

TEST_F(AlContextTest, DeletedSourceIsGivenBackWithItsValues) {
  uint32_t ids[4];
  alGenSources(4, ids);
  alSourcef(ids[2], AL_PITCH, 1.5f);
  alDeleteSources(1, &ids[2]);
  uint32_t again = 0;
  alGenSources(1, &again);
  EXPECT_EQ(again, ids[2]);
  float pitch = 0;
  alGetSourcef(again, AL_PITCH, &pitch);
  EXPECT_FLOAT_EQ(pitch, 1.5f);
}

TEST(NullDevice, RendersTheBlocksItOwes) {
  ALCdevice_null device;
  Mixer_SetupSpeakers(&device);
  ALCcontext* ctx = alcCreateContext(&device);
  alcMakeContextCurrent(ctx);
  device.ResetClock(0);
  EXPECT_EQ(device.RenderDue(20000), 0);   // less than one block of 33,333 us
  EXPECT_EQ(device.RenderDue(100000), 3);  // a thread waking 100 ms late catches up
  EXPECT_EQ(device.RenderDue(100000), 0);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx);
}

// Samples of the test tone (12000 x 1/sqrt(2) after the mix) in what the disk driver wrote so far.
int toneSamplesIn(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int n = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, &bytes[i], 2);
    if (std::abs(v - 8485) < 4) ++n;
  }
  return n;
}

// Waits by wall time (a loaded machine may be slow) for the device's thread to have written more
// than `count` tone samples; false when it never does.
bool waitForTone(const std::string& file, int count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (toneSamplesIn(file) <= count) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// SDL's disk driver writes what the device plays: a tone played through the SDL device reaches
// the file.
TEST(SdlDevice, PlayedSamplesReachTheOutput) {
  const std::string file = ::testing::TempDir() + "audio_disk_" + std::to_string(::getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  AudioDevice_ForceNull(false);
  ASSERT_TRUE(SoundHardware_OpenDefaultDevice(nullptr, nullptr));
  EXPECT_STREQ(AudioDevice_Current()->KindName(), "sdl");
  EXPECT_FALSE(SoundHardware_OpenDefaultDevice(nullptr, nullptr));  // once only
  std::vector<int16_t> tone(48000, 12000);
  uint32_t b = 0, s = 0;
  alGenBuffers(1, &b);
  alBufferData(b, AL_FORMAT_MONO16, tone.data(), 96000, 48000);
  alGenSources(1, &s);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_LOOPING, 1);
  alSourcePlay(s);
  ASSERT_TRUE(waitForTone(file, 1000));

  // A stream that fails is reopened, and the sources play on.
  auto* sdl = static_cast<ALCdevice_sdl*>(AudioDevice_Current());
  sdl->FailNextCall();
  // The device's thread makes the failing call: waited for by wall time, a loaded machine may be slow.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sdl->StreamFailed() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(sdl->StreamFailed());
  EXPECT_TRUE(AudioDevice_RecoverIfFailed());
  EXPECT_STREQ(AudioDevice_Current()->KindName(), "sdl");
  EXPECT_FALSE(AudioDevice_RecoverIfFailed());
  int32_t state = 0;
  alGetSourcei(s, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  // The new device writes the file afresh.
  EXPECT_TRUE(waitForTone(file, 1000));
  SoundHardware_CloseDefaultDevice();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_GT(toneSamplesIn(file), 1000);
  std::remove(file.c_str());
}

}  // namespace
