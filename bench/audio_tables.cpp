// Making n buffer sounds, play queues, emitters, streams or sync groups, then freeing them: each
// create takes the lowest free entry of its table, which must not mean a search from entry 0
// every time. The time per create of the 8n row should match the n row's (flat, not 8x).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "io/async_list.h"
#include "platform/sandbox.h"
#include "runner/command_line.h"
#include "wadbuild/sounds.h"
#include "wadbuild/wad_writer.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "support/null_audio.h"

namespace {

constexpr int32_t kU8 = 1;

void perCreate(benchmark::State& state, int64_t n) {
  state.counters["per_create"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BufferSoundCreate(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto n = static_cast<int32_t>(state.range(0));
  static uint8_t bytes[64] = {};
  const int32_t buffer = Buffer_CreateFromData(bytes, sizeof bytes, false, eBuffer_Fixed, 1);
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) ids[size_t(i)] = Audio_CreateBufferSound(buffer, kU8, 8000, 0, 16, 0);
    state.PauseTiming();
    for (int32_t id : ids) Audio_FreeBufferSound(id);
    state.ResumeTiming();
  }
  Buffer_Free(buffer);
  perCreate(state, n);
}
BENCHMARK(BM_BufferSoundCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_PlayQueueCreate(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) ids[size_t(i)] = Audio_CreatePlayQueue(kU8, 8000, 0);
    state.PauseTiming();
    for (int32_t id : ids) Audio_FreePlayQueue(id);
    state.ResumeTiming();
  }
  perCreate(state, n);
}
BENCHMARK(BM_PlayQueueCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// A queue of n pieces freed unplayed: every piece is unqueued, reported and freed, which must
// not mean a search of every buffer sound or of the rest of the queue for each one.
void BM_PlayQueueFreeWithPieces(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto n = static_cast<int32_t>(state.range(0));
  static uint8_t bytes[64] = {};
  const int32_t buffer = Buffer_CreateFromData(bytes, sizeof bytes, false, eBuffer_Fixed, 1);
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t q = Audio_CreatePlayQueue(kU8, 8000, 0);
    for (int32_t i = 0; i < n; ++i) Audio_QueueSound(q, buffer, 0, 16);
    state.ResumeTiming();
    Audio_FreePlayQueue(q);
    state.PauseTiming();
    AsyncList_Forget();  // the n shutdown events
    state.ResumeTiming();
  }
  Buffer_Free(buffer);
  state.counters["per_piece"] =
      benchmark::Counter(double(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayQueueFreeWithPieces)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_EmitterCreate(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) ids[size_t(i)] = Audio_CreateEmitter();
    state.PauseTiming();
    for (int32_t id : ids) Audio_FreeEmitter(id);
    state.ResumeTiming();
  }
  perCreate(state, n);
}
BENCHMARK(BM_EmitterCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// Streams of one file (a create only looks the file up); the tick frees the destroyed ones.
void BM_StreamCreate(benchmark::State& state) {
  Bench_StartNullAudio();
  static const std::string dir = [] {
    char pattern[] = "/tmp/bench_streams_XXXXXX";
    const std::string d = mkdtemp(pattern);
    std::ofstream(d + "/s.ogg") << "x";
    return d;
  }();
  Sandbox_SetRoots(dir, dir);
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) ids[size_t(i)] = Audio_CreateStream("s.ogg");
    state.PauseTiming();
    for (int32_t id : ids) Audio_DestroyStream(id);
    OggAudio_FreeDestroyedStreams();
    state.ResumeTiming();
  }
  Sandbox_Reset();
  perCreate(state, n);
}
BENCHMARK(BM_StreamCreate)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

// Each group starts a thread, so the rows are smaller and the scan matters less.
void BM_SyncGroupCreate(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto n = static_cast<int32_t>(state.range(0));
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) ids[size_t(i)] = Audio_CreateSyncGroup(false);
    state.PauseTiming();
    for (int32_t id : ids) Audio_DestroySyncGroup(id);
    state.ResumeTiming();
  }
  perCreate(state, n);
}
BENCHMARK(BM_SyncGroupCreate)->Arg(64)->Arg(512)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
