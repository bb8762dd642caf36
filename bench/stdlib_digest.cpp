// SHA-1 and MD5 throughput against OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "core/digest.h"

namespace {

// Hashes the same bytes with the engine's digests and with OpenSSL's, each at 64 bytes and at 1
// MB, and reports bytes per second. Data keeps one static buffer and refills it only when the
// requested size changes, so a reference from an earlier call sees the new contents. It is called
// before the timed loops, which keeps the fill out of the results.
const std::vector<unsigned char>& Data(size_t n) {
  static std::vector<unsigned char> data;
  if (data.size() != n) {
    data.resize(n);
    // The cast keeps the low eight bits: i = 2 gives 269, stored as 13.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  }
  return data;
}

void BM_Sha1_Engine(benchmark::State& st) {
  const auto& d = Data(size_t(st.range(0)));
  for (auto _ : st) {
    Sha1Context ctx;
    Sha1_Reset(&ctx);
    Sha1_Add(&ctx, d.data(), d.size());
    Sha1_Finish(&ctx);
    benchmark::DoNotOptimize(ctx.digest[0]);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_Sha1_Engine)->Arg(64)->Arg(1 << 20);

void BM_Md5_Engine(benchmark::State& st) {
  const auto& d = Data(size_t(st.range(0)));
  for (auto _ : st) {
    Md5Context ctx;
    Md5_Init(&ctx);
    Md5_Update(&ctx, d.data(), d.size());
    Md5_Final(&ctx);
    benchmark::DoNotOptimize(ctx.digest[0]);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}
BENCHMARK(BM_Md5_Engine)->Arg(64)->Arg(1 << 20);

void OpenSsl(benchmark::State& st, const EVP_MD* md) {
  const auto& d = Data(size_t(st.range(0)));
  // One context serves all iterations, since each init call starts a new digest; allocation
  // therefore stays outside the timing.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : st) {
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, d.data(), d.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out[0]);
  }
  EVP_MD_CTX_free(ctx);
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_Sha1_OpenSSL(benchmark::State& st) {
  OpenSsl(st, EVP_sha1());
}
BENCHMARK(BM_Sha1_OpenSSL)->Arg(64)->Arg(1 << 20);

void BM_Md5_OpenSSL(benchmark::State& st) {
  OpenSsl(st, EVP_md5());
}
BENCHMARK(BM_Md5_OpenSSL)->Arg(64)->Arg(1 << 20);

}  // namespace
