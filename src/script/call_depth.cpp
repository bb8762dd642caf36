#include "script/call_depth.h"

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace {

// Room kept below the last nested run: the error report, the unwinding and the catch that follow.
// Sanitized builds take several times the stack per frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMargin = 2u << 20;
#else
constexpr size_t kMargin = 512u << 10;
#endif

// The lowest address a nested run may start from, per thread (0: not yet found; 1: unknown).
thread_local uintptr_t t_floor = 0;

uintptr_t FindFloor() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    if (pthread_attr_getstack(&attr, &low, &size) != 0) low = nullptr;
    pthread_attr_destroy(&attr);
  }
  if (low == nullptr || size == 0) return 1;
  const size_t margin = size / 4 < kMargin ? size / 4 : kMargin;
  return reinterpret_cast<uintptr_t>(low) + margin;
}

}  // namespace

bool ScriptDepth_NativeStackLow() {
  if (t_floor == 0) t_floor = FindFloor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < t_floor;
}
