// CRC-32 against zlib's, and Base64 throughput.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/base64.h"
#include "core/checksum.h"

namespace {

std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 1;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return v;
}

void BM_Crc32_Bytes(benchmark::State& state) {
  const auto data = Bytes(size_t(state.range(0)));
  Crc32_InitTable();
  for (auto _ : state) benchmark::DoNotOptimize(Crc32_Bytes(data.data(), int32_t(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Zlib_Crc32(benchmark::State& state) {
  const auto data = Bytes(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, data.data(), uInt(data.size())));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_HashCString(benchmark::State& state) {
  const std::string name(size_t(state.range(0)), 'v');
  for (auto _ : state) benchmark::DoNotOptimize(HashCString(name.c_str()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64_Encode(benchmark::State& state) {
  const auto data = Bytes(size_t(state.range(0)));
  std::vector<char> out(size_t(Base64_EncodedSize(int64_t(data.size()))));
  for (auto _ : state) {
    Base64_Encode(data.data(), int64_t(data.size()), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Base64_Decode(benchmark::State& state) {
  const auto data = Bytes(size_t(state.range(0)));
  std::vector<char> text(size_t(Base64_EncodedSize(int64_t(data.size()))));
  Base64_Encode(data.data(), int64_t(data.size()), text.data());
  std::vector<uint8_t> out(data.size() + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Base64_Decode(text.data(), int32_t(out.size()), out.data(), true));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Crc32_Bytes)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Zlib_Crc32)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_HashCString)->Arg(8)->Arg(32);
BENCHMARK(BM_Base64_Encode)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Base64_Decode)->Arg(4096)->Arg(1 << 20);

}  // namespace
