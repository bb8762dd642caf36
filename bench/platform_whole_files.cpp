// A whole-file replacing write of a 4 KiB save into a folder of 20 files, against a plain
// open-write-close of the same bytes (no flush, no rename), and the one-resolution read of it
// against a plain open and read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/safe_path.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("vx_bench_whole_" + std::to_string(getpid()));
  std::string root = dir.string() + "/";
  std::string bytes = std::string(4096, 's');
  Folder() {
    fs::create_directories(dir);
    for (int i = 0; i < 20; ++i) std::ofstream(dir / ("other" + std::to_string(i) + ".sav")) << "x";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_ReplacingWrite(benchmark::State& state) {
  Folder f;
  const std::string path = f.root + "slot.sav";
  for (auto _ : state) {
    int err = 0;
    benchmark::DoNotOptimize(SafePath_Replace(f.root, path, f.bytes.data(), f.bytes.size(), &err));
  }
}
BENCHMARK(BM_ReplacingWrite)->Unit(benchmark::kMicrosecond);

void BM_PlainWriteBaseline(benchmark::State& state) {
  Folder f;
  const std::string path = f.root + "slot.sav";
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, f.bytes.data(), f.bytes.size()));
    close(fd);
  }
}
BENCHMARK(BM_PlainWriteBaseline)->Unit(benchmark::kMicrosecond);

void BM_OneResolutionRead(benchmark::State& state) {
  Folder f;
  const std::string path = f.root + "a/b/slot.sav";
  int err = 0;
  SafePath_Replace(f.root, path, f.bytes.data(), f.bytes.size(), &err);
  std::string out;
  for (auto _ : state) {
    const int fd = SafePath_OpenRead({f.root}, path, &err);
    benchmark::DoNotOptimize(SafePath_ReadAll(fd, &out));
  }
}
BENCHMARK(BM_OneResolutionRead)->Unit(benchmark::kMicrosecond);

void BM_PlainReadBaseline(benchmark::State& state) {
  Folder f;
  const std::string path = f.root + "a/b/slot.sav";
  int err = 0;
  SafePath_Replace(f.root, path, f.bytes.data(), f.bytes.size(), &err);
  std::string out(8192, '\0');
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(read(fd, out.data(), out.size()));
    close(fd);
  }
}
BENCHMARK(BM_PlainReadBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

// range(0) files written one after another into one new folder, as an unzip writes them: each
// write lists no folder again, so 8x the files costs about 8x (256 against 2048). Run it on a
// tmpfs (TMPDIR=/dev/shm) to see the writes rather than the disk's flushes.
void BM_ManyFilesInOneFolder(benchmark::State& state) {
  const int n = int(state.range(0));
  Folder f;
  int round = 0;
  for (auto _ : state) {
    const std::string sub = f.root + "unzip" + std::to_string(round++) + "/";
    int err = 0;
    for (int i = 0; i < n; ++i)
      benchmark::DoNotOptimize(SafePath_Replace(f.root, sub + "entry" + std::to_string(i), "x", 1, &err));
    state.PauseTiming();
    std::error_code ec;
    fs::remove_all(sub, ec);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ManyFilesInOneFolder)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
