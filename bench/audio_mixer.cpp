// The mixer: how many voices it mixes per millisecond of 48 kHz stereo output, and Ogg decoding
// through the engine's decoder path against Tremor driven alone.
//
// Counter "realtime_voices": seconds of voice output mixed per second of CPU time, i.e. how many
// such voices one core could keep mixing in real time (the block time itself is per 33.3 ms of
// 48 kHz stereo output).
#include <benchmark/benchmark.h>
#include <tremor/ivorbisfile.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_internal.h"
#include "audio/mixer.h"
#include "audio/ogg_channel.h"
#include "core/console.h"

namespace {

struct Scene {
  ALCdevice_null device;
  ALCcontext* context = nullptr;
  std::vector<int16_t> mono, stereo;
  std::vector<uint32_t> sources;
  uint32_t monoBuffer = 0, stereoBuffer = 0;

  explicit Scene(int voices) {
    Mixer_SetupSpeakers(&device);
    context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    for (int i = 0; i < 48000; ++i) {
      const auto v = static_cast<int16_t>(12000 * std::sin(i * 0.05));
      mono.push_back(v);
      stereo.push_back(v);
      stereo.push_back(static_cast<int16_t>(-v));
    }
    alGenBuffers(1, &monoBuffer);
    alBufferData(monoBuffer, AL_FORMAT_MONO16, mono.data(), static_cast<int32_t>(mono.size() * 2), 44100);
    alGenBuffers(1, &stereoBuffer);
    alBufferData(stereoBuffer, AL_FORMAT_STEREO16, stereo.data(), static_cast<int32_t>(stereo.size() * 2), 48000);
    sources.resize(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int i = 0; i < voices; ++i) {
      const uint32_t s = sources[static_cast<size_t>(i)];
      // A mix of positional mono voices and stereo music-like voices at varied pitch.
      alSourcei(s, AL_BUFFER, static_cast<int32_t>(i % 4 == 0 ? stereoBuffer : monoBuffer));
      alSourcei(s, AL_LOOPING, 1);
      alSourcef(s, AL_PITCH, 0.8f + 0.01f * static_cast<float>(i % 40));
      alSourcei(s, AL_DISTANCE_MODEL, AL_INVERSE_DISTANCE_CLAMPED);
      alSource3f(s, AL_POSITION, static_cast<float>(i % 7) - 3, 0, -2);
      alSourcePlay(s);
    }
  }
  ~Scene() {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
};

void BM_MixVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  Scene scene(voices);
  std::vector<int16_t> out(1600 * 2);
  int64_t blocks = 0;
  for (auto _ : state) {
    Mixer_RenderBlock(&scene.device, out.data(), 1600);
    Mixer_AdvanceSources(&scene.device, 1600);
    benchmark::DoNotOptimize(out.data());
    ++blocks;
  }
  // 1600 frames at 48 kHz are 33.33 ms of output.
  const double audioMs = static_cast<double>(blocks) * 1600.0 / 48.0;
  state.counters["realtime_voices"] = benchmark::Counter(audioMs * voices / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoices)->Arg(1)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> OggFixture() {
  std::ifstream in(std::string(VX_AUDIO_FIXTURES) + "/stereo1p5s.ogg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tremor alone: open from memory and read everything into one block.
void BM_OggRawTremor(benchmark::State& state) {
  const std::vector<uint8_t> ogg = OggFixture();
  std::vector<char> pcm(1 << 20);
  for (auto _ : state) {
    OggMemory m{ogg.data(), ogg.size(), 0};
    OggVorbis_File vf;
    if (ov_open_callbacks(&m, &vf, nullptr, 0, kOggMemoryCallbacks) != 0) {
      state.SkipWithError("fixture does not open");
      return;
    }
    size_t got = 0;
    int bs = 0;
    long n;
    while ((n = ov_read(&vf, pcm.data() + got, static_cast<int>(std::min<size_t>(pcm.size() - got, 16384)), &bs)) > 0)
      got += static_cast<size_t>(n);
    benchmark::DoNotOptimize(got);
    ov_clear(&vf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1 * 44100 * 3 / 2 * 4);
}
BENCHMARK(BM_OggRawTremor)->Unit(benchmark::kMillisecond);

// The engine's path: a sound decoded whole into a mixer buffer (DecompressOgg).
void BM_OggDecompressSound(benchmark::State& state) {
  const std::vector<uint8_t> ogg = OggFixture();
  ALCdevice_null device;
  DummyConsole quiet;
  tagIConsole* saved = DebugConsole;
  DebugConsole = &quiet;
  ALCcontext* ctx = alcCreateContext(&device);
  alcMakeContextCurrent(ctx);
  for (auto _ : state) {
    SoundAsset s;
    s.compressed = true;
    s.oggData = ogg.data();
    s.oggSize = static_cast<int32_t>(ogg.size());
    const uint32_t b = DecompressOgg(&s);
    ALExt_SetBufferOwnsData(b);
    alDeleteBuffers(1, &b);
    s.mixerBuffer = 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1 * 44100 * 3 / 2 * 4);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx);
  DebugConsole = saved;
}
BENCHMARK(BM_OggDecompressSound)->Unit(benchmark::kMillisecond);

}  // namespace
