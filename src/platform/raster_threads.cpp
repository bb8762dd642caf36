#include "platform/raster_threads.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

int32_t RasterThreads_For(int32_t w, int32_t h, int32_t cores) {
  constexpr int64_t kPixelsPerThread = 384 * 384;
  const int64_t pixels = int64_t(w > 0 ? w : 1) * int64_t(h > 0 ? h : 1);
  int64_t n = (pixels + kPixelsPerThread - 1) / kPixelsPerThread;
  if (n > 8) n = 8;
  if (cores > 0 && n > cores) n = cores;
  return n < 1 ? 1 : int32_t(n);
}

bool RasterThreads_Choose(int32_t w, int32_t h) {
  if (std::getenv("LP_NUM_THREADS")) return false;
  const int32_t n = RasterThreads_For(w, h, static_cast<int32_t>(std::thread::hardware_concurrency()));
  // One thread's worth is drawn on the calling thread (0): a lone raster thread only adds a
  // hand-off per scene, and in the renderer we run on, its fence signal can still be unlocking
  // the fence's mutex after the waiting thread has seen the count and freed the fence, which
  // corrupts the heap under load (a four-byte zero in a freed block).
  char text[16];
  std::snprintf(text, sizeof text, "%d", n == 1 ? 0 : n);
  return setenv("LP_NUM_THREADS", text, 0) == 0;
}

int32_t RasterThreads_Current() {
  const char* v = std::getenv("LP_NUM_THREADS");
  if (!v || !*v) return -1;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return (*end || n < 0) ? -1 : int32_t(n);
}
