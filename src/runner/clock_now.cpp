#include "runner/clock_now.h"

#include <chrono>
#include <thread>

namespace {
bool g_manual = false;
int64_t g_manualNow = 0;
}  // namespace

int64_t Clock_NowMicros() {
  if (g_manual) return g_manualNow;
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void Clock_UseManual(bool on, int64_t start) {
  g_manual = on;
  g_manualNow = start;
}

void Clock_Advance(int64_t micros) {
  g_manualNow += micros;
}

void Clock_WaitMicros(int64_t micros, int32_t sleepMarginMs) {
  if (micros <= 0) return;
  if (micros > 3000000) micros = 3000000;
  if (g_manual) {
    g_manualNow += micros;
    return;
  }
  int64_t until = Clock_NowMicros() + micros;
  int64_t sleepMs = (micros / 1000) - sleepMarginMs;
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  while (Clock_NowMicros() < until) std::this_thread::yield();
}
