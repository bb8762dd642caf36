#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "audio/capture.h"
#include "audio_fixture.h"

namespace {

using MixerTest = MixerFixture;

std::vector<int16_t> Constant(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }

TEST_F(MixerTest, MonoSourceAheadGetsAmbientShareOnBothChannels) {
  uint32_t s = Source(Buffer(Constant(4800, 16384)));
  auto out = Render(100);
  // 0.5 x 1/sqrt(2) on each side.
  EXPECT_NEAR(out[0], 16384 * 0.70710678, 2);
  EXPECT_NEAR(out[1], 16384 * 0.70710678, 2);
  EXPECT_EQ(out[198], out[199]);
  (void)s;
}

TEST_F(MixerTest, GainRampsOverOneBlockThenHolds) {
  uint32_t s = Source(Buffer(Constant(48000, 16384)));
  Render(100);
  alSourcef(s, AL_GAIN, 0.0f);
  float reported = -1;
  alGetSourcef(s, AL_GAIN, &reported);
  EXPECT_FLOAT_EQ(reported, 1.0f);  // the target takes effect after the next block
  auto out = Render(100);
  EXPECT_GT(out[0], out[100]);
  EXPECT_GT(out[100], 0);
  auto silent = Render(100);
  EXPECT_EQ(silent[0], 0);
  alGetSourcef(s, AL_GAIN, &reported);
  EXPECT_FLOAT_EQ(reported, 0.0f);
}

TEST_F(MixerTest, StereoSourceKeepsItsSidesAndPanTableIsCosSin) {
  std::vector<int16_t> lr;
  for (int i = 0; i < 1000; ++i) {
    lr.push_back(8000);
    lr.push_back(-8000);
  }
  uint32_t s = Source(Buffer(lr, AL_FORMAT_STEREO16));
  auto out = Render(10);
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[1], 0);
  EXPECT_EQ(out[0], -out[1]);
  // A source hard right (relative, x > 0) on a stereo device.
  alSource3f(s, AL_POSITION, 10, 0, 0);
  EXPECT_NEAR(device->panning[128][1], 1.0f, 1e-5);
  EXPECT_NEAR(device->panning[0][0], std::cos(3.14159265f / 4), 1e-5);
}

TEST_F(MixerTest, PitchResamplesByInterpolation) {
  // A ramp 0, 100, 200, ... at 24000 Hz on a 48000 Hz device: every other output frame lies
  // half-way between two input frames.
  std::vector<int16_t> ramp;
  for (int i = 0; i < 1000; ++i) ramp.push_back(static_cast<int16_t>(i * 16));
  uint32_t s = Source(Buffer(ramp, AL_FORMAT_MONO16, 24000));
  EXPECT_EQ(Mixer_Step(1, 1, 24000, 48000), 8192u);
  alSourcef(s, AL_GAIN, 1.0f);
  auto out = Render(8);
  const double k = 0.70710678;
  EXPECT_NEAR(out[2 * 1], 8 * k, 1);
  EXPECT_NEAR(out[2 * 2], 16 * k, 1);
  EXPECT_NEAR(out[2 * 3], 24 * k, 1);
  int32_t pos = 0;
  alGetSourcei(s, AL_SAMPLE_OFFSET, &pos);
  EXPECT_EQ(pos, 4);
  // Pitch 2 on the same buffer: one input frame per output frame.
  alSourcef(s, AL_PITCH, 2.0f);
  Render(10);
  alGetSourcei(s, AL_SAMPLE_OFFSET, &pos);
  EXPECT_EQ(pos, 14);
}

TEST_F(MixerTest, LoopingWrapsAndPlainSourceStops) {
  uint32_t loopBuf = Buffer(Constant(100, 1000));
  uint32_t a = Source(loopBuf, false);
  alSourcei(a, AL_LOOPING, 1);
  alSourcePlay(a);
  alSourcef(a, AL_SAMPLE_OFFSET, 99);
  Render(3);
  int32_t pos = -1;
  alGetSourcei(a, AL_SAMPLE_OFFSET, &pos);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(State(a), AL_PLAYING);

  uint32_t b = Source(Buffer(Constant(100, 1000)));
  Render(150);
  EXPECT_EQ(State(b), AL_STOPPED);
  alGetSourcei(b, AL_SAMPLE_OFFSET, &pos);
  EXPECT_EQ(pos, 0);
}

TEST_F(MixerTest, QueueRunsThroughBuffersAndEndsProcessed) {
  uint32_t b1 = Buffer(Constant(50, 1000)), b2 = Buffer(Constant(50, -1000));
  uint32_t s = Source(0, false);
  uint32_t ids[2] = {b1, b2};
  alSourceQueueBuffers(s, 2, ids);
  alSourcePlay(s);
  auto out = Render(75);
  EXPECT_GT(out[2 * 10], 0);
  EXPECT_LT(out[2 * 60], 0);
  int32_t processed = 0, queued = 0;
  alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
  EXPECT_EQ(processed, 1);
  Render(75);
  alGetSourcei(s, AL_BUFFERS_PROCESSED, &processed);
  alGetSourcei(s, AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(State(s), AL_STOPPED);
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(queued, 2);
}

TEST_F(MixerTest, UnheardAndUnmixableSourcesStillAdvance) {
  uint32_t masked = Source(Buffer(Constant(3200, 1000)), false);
  ALExt_SetPlayListenerMask(2);
  alSourcePlay(masked);
  ALExt_SetPlayListenerMask(1);
  std::vector<double> doubles(3200, 0.25);
  uint32_t db = 0;
  alGenBuffers(1, &db);
  alBufferData(db, AL_FORMAT_MONO_DOUBLE_EXT, doubles.data(), 3200 * 8, 48000);
  uint32_t unmixable = Source(db);
  auto out = Render(1600);
  EXPECT_EQ(out[0], 0);
  Render(1600);
  EXPECT_EQ(State(masked), AL_STOPPED);
  EXPECT_EQ(State(unmixable), AL_STOPPED);
}

TEST_F(MixerTest, SourceStartingInsideABlockBeginsAtItsTime) {
  Mixer_LastBlockTime.store(1000000);
  Audio_TickTime.store(1010000);  // 10 ms after the last block
  Source(Buffer(Constant(4800, 16000)));
  auto out = Render(1000);
  EXPECT_EQ(out[2 * 479], 0);
  EXPECT_NE(out[2 * 480], 0);
}

TEST_F(MixerTest, OutputClampsTo16Bits) {
  std::vector<float> loud(100, 1.5f), low(100, -2.0f);
  uint32_t a = 0, b = 0;
  alGenBuffers(1, &a);
  alGenBuffers(1, &b);
  alBufferData(a, AL_FORMAT_MONO_FLOAT32, loud.data(), 400, 48000);
  alBufferData(b, AL_FORMAT_MONO_FLOAT32, low.data(), 400, 48000);
  uint32_t s = Source(a);
  alSourcei(s, AL_SOURCE_UNPANNED, 1);
  auto out = Render(10);
  EXPECT_EQ(out[0], 32767);
  alSourceStop(s);
  alSourcei(s, AL_BUFFER, static_cast<int32_t>(b));
  alSourcePlay(s);
  out = Render(10);
  EXPECT_EQ(out[0], -32768);
}

// A source read at one frame a step from a whole frame is copied instead of interpolated; the
// output must be the interpolation's to the bit, through loop wraps, queues and a source's end,
// and the same with the baseline and the wide block loops.
struct StraightRunCase {
  const char* name;
  int32_t format;
  int32_t frames;  // in the buffer
  bool looping;
  bool queued;  // the buffer twice in a queue instead
};

// Four blocks of 700 frames of one source on a fresh context with float output.
std::vector<float> RenderStraightRunCase(const StraightRunCase& c, bool straight, bool wide) {
  ALCdevice_null device;
  device.format = AL_FORMAT_STEREO_FLOAT32;
  Mixer_SetupSpeakers(&device);
  ALCcontext* context = alcCreateContext(&device);
  alcMakeContextCurrent(context);
  Mixer_LastBlockTime.store(0);
  Mixer_UseStraightRuns(straight);
  Mixer_UseWideVectors(wide);

  const int32_t channels = Mixer_ChannelsOfFormat(c.format), bytes = Mixer_BytesPerSample(c.format);
  std::vector<uint8_t> data(static_cast<size_t>(c.frames * channels * bytes));
  for (size_t i = 0; i < data.size() / bytes; ++i) {
    const double v = std::sin(static_cast<double>(i) * 0.37) * (i % 5 == 0 ? 1.0 : 0.6);
    if (bytes == 1) data[i] = static_cast<uint8_t>(128 + std::lround(v * 127));
    if (bytes == 2) {
      const int16_t x = i == 3 ? -32768 : static_cast<int16_t>(std::lround(v * 32767));
      std::memcpy(&data[i * 2], &x, 2);
    }
    if (bytes == 4) {
      const float x = static_cast<float>(v * 1.1);
      std::memcpy(&data[i * 4], &x, 4);
    }
  }
  uint32_t buffers[2] = {};
  alGenBuffers(2, buffers);
  for (uint32_t b : buffers) alBufferData(b, c.format, data.data(), static_cast<int32_t>(data.size()), 48000);
  uint32_t s = 0;
  alGenSources(1, &s);
  alSourcei(s, AL_SOURCE_RELATIVE, 1);
  alSourcei(s, AL_DISTANCE_MODEL, AL_NONE);
  alSource3f(s, AL_POSITION, 0.4f, 0, -1);
  alSourcef(s, AL_GAIN, 0.8f);
  if (c.queued) alSourceQueueBuffers(s, 2, buffers);
  else alSourcei(s, AL_BUFFER, static_cast<int32_t>(buffers[0]));
  alSourcei(s, AL_LOOPING, c.looping ? 1 : 0);
  alSourcePlay(s);

  std::vector<float> out;
  for (int block = 0; block < 4; ++block) {
    if (block == 2) alSourcef(s, AL_GAIN, 0.3f);  // a ramp over the third block
    std::vector<float> samples(700 * 2);
    Mixer_RenderBlock(&device, samples.data(), 700);
    Mixer_AdvanceSources(&device, 700);
    out.insert(out.end(), samples.begin(), samples.end());
  }
  Mixer_UseStraightRuns(true);
  Mixer_UseWideVectors(true);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  Mixer_LastBlockTime.store(0);
  return out;
}

TEST(MixerStraightRuns, MatchInterpolationAtOneFrameAStepExactlyAtEveryWidth) {
  ASSERT_EQ(Mixer_Step(1, 1, 48000, 48000), 16384u);
  const StraightRunCase cases[] = {
      {"mono16 looping, wraps inside a block", AL_FORMAT_MONO16, 1000, true, false},
      {"stereo16 looping", AL_FORMAT_STEREO16, 333, true, false},
      {"mono8 ends inside a block", AL_FORMAT_MONO8, 1500, false, false},
      {"stereo float", AL_FORMAT_STEREO_FLOAT32, 900, true, false},
      {"mono16 queue of two", AL_FORMAT_MONO16, 800, false, true},
  };
  for (const StraightRunCase& c : cases) {
    const std::vector<float> interpolated = RenderStraightRunCase(c, false, false);
    // The scene is heard (the comparison is not of silence).
    EXPECT_NE(*std::max_element(interpolated.begin(), interpolated.end()), 0.0f) << c.name;
    for (const bool straight : {true, false}) {
      for (const bool wide : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + (straight ? ", copied" : ", interpolated") +
                     (wide ? ", wide" : ", baseline"));
        const std::vector<float> out = RenderStraightRunCase(c, straight, wide);
        ASSERT_EQ(out.size(), interpolated.size());
        EXPECT_EQ(std::memcmp(out.data(), interpolated.data(), out.size() * sizeof(float)), 0);
      }
    }
  }
}

struct AttenuationCase {
  int32_t model;
  float distance, ref, max, rolloff, expected;
};

TEST(MixerMath, DistanceModels) {
  const AttenuationCase cases[] = {
      {AL_INVERSE_DISTANCE_CLAMPED, 5, 1, 10, 1, 0.2f},  {AL_INVERSE_DISTANCE_CLAMPED, 50, 1, 10, 1, 0.1f},
      {AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1, 10, 1, 1},  {AL_INVERSE_DISTANCE, 50, 1, 10, 1, 1 / 50.0f},
      {AL_LINEAR_DISTANCE, 5, 5, 5, 1, 1},               {AL_LINEAR_DISTANCE, 55, 10, 100, 1, 0.5f},
      {AL_LINEAR_DISTANCE_CLAMPED, 200, 10, 100, 1, 0},  {AL_EXPONENT_DISTANCE, 4, 1, 10, 2, 1 / 16.0f},
      {AL_EXPONENT_DISTANCE_CLAMPED, 40, 1, 10, 1, 0.1f}, {AL_NONE, 1000, 1, 10, 1, 1},
      {-1, 1000, 1, 10, 1, 1},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Mixer_Attenuation(c.model, c.distance, c.ref, c.max, c.rolloff), c.expected, 1e-5)
        << std::hex << c.model << std::dec << " at " << c.distance;
}

TEST(MixerMath, PanIndexQuadrants) {
  EXPECT_EQ(Mixer_PanIndex(1, 0), 0);
  EXPECT_EQ(Mixer_PanIndex(0, 1), 128);
  EXPECT_EQ(Mixer_PanIndex(-1, 0), 256);
  EXPECT_EQ(Mixer_PanIndex(0, -1), 384);
  EXPECT_NEAR(Mixer_PanIndexToAngle(128), 3.14159265f / 2, 1e-5);
}

TEST_F(MixerTest, FalloffAtReferenceAndMaximumDistance) {
  // A listener-space source on the right at the reference distance, then past the maximum.
  uint32_t s = Source(Buffer(Constant(48000, 16384)), false);
  alSourcei(s, AL_SOURCE_RELATIVE, 0);
  alSourcei(s, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED);
  alSourcef(s, AL_REFERENCE_DISTANCE, 100);
  alSourcef(s, AL_MAX_DISTANCE, 1000);
  alSource3f(s, AL_POSITION, 100, 0, 0);
  alSourcePlay(s);
  auto at = Render(10);
  EXPECT_NEAR(at[1], 16384, 2);  // full gain, all of it on the right
  EXPECT_EQ(at[0], 0);
  alSource3f(s, AL_POSITION, 5000, 0, 0);
  Render(10);  // ramp block
  auto far = Render(10);
  EXPECT_NEAR(far[1], 16384 * 0.1, 2);
}

TEST(RingBufferTest, OverflowKeepsHeldBytesAndWraps) {
  RingBuffer ring(64000);
  std::vector<uint8_t> big(70000, 7);
  EXPECT_EQ(ring.Write(big.data(), 70000), 63999);
  EXPECT_EQ(ring.Available(), 63999);
  EXPECT_EQ(ring.Write(big.data(), 1), 0);

  RingBuffer small(8);
  uint8_t in[6] = {1, 2, 3, 4, 5, 6}, out[10] = {};
  small.Write(in, 6);
  EXPECT_EQ(small.Read(out, 4), 4);
  small.Write(in, 5);  // crosses the end
  EXPECT_EQ(small.Read(out, 10), 7);
  const uint8_t expect[7] = {5, 6, 1, 2, 3, 4, 5};
  EXPECT_EQ(std::memcmp(out, expect, 7), 0);
  EXPECT_EQ(small.Available(), 0);
}

TEST(CaptureConvertTest, ResamplesFloatPackets) {
  std::vector<float> mono(480, 0.5f);
  int16_t out[2048];
  EXPECT_EQ(Capture_Convert(mono.data(), 480, 1, 32, 48000, out, 2048), 160);
  EXPECT_EQ(out[0], 16383);
  std::vector<float> stereo;
  for (int i = 0; i < 160; ++i) {
    stereo.push_back(0.5f);
    stereo.push_back(-0.5f);
  }
  EXPECT_EQ(Capture_Convert(stereo.data(), 160, 2, 32, 16000, out, 2048), 160);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(Capture_Convert(stereo.data(), 160, 3, 32, 16000, out, 2048), -1);
}

// Samples that are not numbers become silence; those past full scale are clipped.
TEST(CaptureConvertTest, OddFloatSamplesClampBeforeTheCast) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float in[] = {nan, inf, -inf, 3.0f, -3.0f};
  int16_t out[8] = {};
  ASSERT_EQ(Capture_Convert(in, 5, 1, 32, 16000, out, 8), 5);
  const int16_t want[] = {0, 32767, -32768, 32767, -32768};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
  const float pair[] = {nan, 0.5f};
  ASSERT_EQ(Capture_Convert(pair, 1, 2, 32, 16000, out, 8), 1);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
