// Typed buffer writes and reads, per megabyte of data.
#include <benchmark/benchmark.h>

#include "core/value_ops.h"
#include "data/buffer.h"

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

}  // namespace
