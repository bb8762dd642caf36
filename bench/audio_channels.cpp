// Changing the channel count with every source busy: the old sources, their voices and the Ogg
// channels are torn down and the new sources made. The cost must grow with the count, not its
// square: compare the 4096 and 16384 rows (4x the sources should cost at most 5x the time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "runner/command_line.h"
#include "wadbuild/sounds.h"
#include "wadbuild/wad_writer.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "support/null_audio.h"

namespace {

void BM_ChannelCountChange(benchmark::State& state) {
  Bench_StartNullAudio();
  const auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Audio_ChannelNum(count);
    for (int32_t i = 0; i + 1 < count; ++i) Audio_PlaySoundSimple(0, 1, 0);
    state.ResumeTiming();
    // The teardown of every busy source and voice, and the next count's sources.
    Audio_ChannelNum(count == 4 ? 8 : 4);
  }
  state.SetComplexityN(count);
}
// A fixed number of runs: the untimed set-up (every source playing) costs far more than the timed part.
BENCHMARK(BM_ChannelCountChange)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
