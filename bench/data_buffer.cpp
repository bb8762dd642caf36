// Typed buffer writes and reads, per megabyte of data.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "data/buffer.h"
#include "data/buffer_table.h"

#include <vector>

namespace {

constexpr int32_t kMB = 1 << 20;

void BM_Buffer_TypedWriteRead(benchmark::State& state) {
  const int32_t type = int32_t(state.range(0));
  const int32_t size = Buffer_DataTypeSize(type);
  Buffer_Standard b(kMB, eBuffer_Fixed, 1);
  RValue v = RValue_Real(123);
  RValue out = RValue_Real(0);
  for (auto _ : state) {
    b.Seek(eSeek_Start, 0);
    for (int32_t i = 0; i < kMB / size; ++i) b.Write(BufferDataType(type), &v);
    b.Seek(eSeek_Start, 0);
    for (int32_t i = 0; i < kMB / size; ++i) b.Read(BufferDataType(type), &out);
    benchmark::DoNotOptimize(out.i64);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kMB) * 2);
}
BENCHMARK(BM_Buffer_TypedWriteRead)
    ->Arg(eBuffer_U8)
    ->Arg(eBuffer_U32)
    ->Arg(eBuffer_F32)
    ->Arg(eBuffer_F64)
    ->Unit(benchmark::kMillisecond);

void BM_Buffer_GrowWrites(benchmark::State& state) {
  RValue v = RValue_Real(7);
  for (auto _ : state) {
    Buffer_Standard b(1, eBuffer_Grow, 1);
    for (int32_t i = 0; i < kMB / 4; ++i) b.Write(eBuffer_S32, &v);
    benchmark::DoNotOptimize(b.size);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kMB));
}
BENCHMARK(BM_Buffer_GrowWrites)->Unit(benchmark::kMillisecond);

// A fill of 2^31 - 1 bytes into a wrap buffer of 1 byte, 4 KB and 1 MB: the cost follows the
// buffer's size, not the fill's.
void BM_Buffer_WrapFillFarPastTheEnd(benchmark::State& state) {
  RValue v = RValue_Real(7);
  Buffer_Standard b(int32_t(state.range(0)), eBuffer_Wrap, 1);
  for (auto _ : state) {
    b.Fill(0, 0x7FFFFFFF, eBuffer_U16, &v, 0, true);
    benchmark::DoNotOptimize(b.data[0]);
  }
}
BENCHMARK(BM_Buffer_WrapFillFarPastTheEnd)->Arg(1)->Arg(4096)->Arg(kMB)->Unit(benchmark::kMicrosecond);

}  // namespace

// N live buffers made one after another, then freed: each creation takes the lowest free entry,
// so 8x the buffers costs about 8x, not 64x (4096 and 32768, the network step's packets of a frame).
void BM_Buffer_CreateManyLive(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  std::vector<int32_t> made(size_t(n), -1);
  for (auto _ : state) {
    for (int32_t i = 0; i < n; ++i) made[size_t(i)] = Buffer_Create(16, eBuffer_Fixed, 1);
    benchmark::DoNotOptimize(made.back());
    state.PauseTiming();
    for (int32_t b : made) Buffer_Free(b);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Buffer_CreateManyLive)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);
