// Clocks the benchmarks report with: wall seconds on the steady clock, and CPU seconds of the
// whole process (every thread: the renderer's and the mixer's count too) or of the calling thread.
#pragma once

#include <time.h>

inline double Bench_Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
inline double Bench_SteadySeconds() {
  return Bench_Seconds(CLOCK_MONOTONIC);
}
inline double Bench_ProcessCpuSeconds() {
  return Bench_Seconds(CLOCK_PROCESS_CPUTIME_ID);
}
inline double Bench_ThreadCpuSeconds() {
  return Bench_Seconds(CLOCK_THREAD_CPUTIME_ID);
}
