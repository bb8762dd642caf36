// The debug overlay's timing markers: the frame's stages open and close named, coloured markers;
// the overlay (in the interpreter's area) turns them into bars at the end of the frame. The first
// marker of a frame, or the display's frame begin, begins the overlay frame with "Total", whose
// length gives the instantaneous frame rate (fps_real). Pure bookkeeping: no allocation.
#pragma once

#include <cstdint>

struct DebugMarker {
  int64_t start = 0, end = 0;  // microseconds of Clock_Now
  uint32_t colour = 0;         // vertex colour word (alpha, blue, green, red from the top byte)
  const char* name = "";
};

constexpr int32_t kDebugMarkerMax = 1024;
// The engine's own markers nest three deep ("Total", a frame-step stage, "Text").
constexpr int32_t kDebugMarkerOpenMax = 16;
constexpr uint32_t kMarkerTotal = 0xFF000080u, kMarkerTimingWait = 0xFF804040u, kMarkerIoVexa = 0xFF00FF00u,
                   kMarkerUpdate = 0xFF0000FFu, kMarkerDraw = 0xFF00FFFFu, kMarkerText = 0x00FFFF00u,
                   kMarkerScroll = 0xFF008080u, kMarkerCollector = 0xFFFF0000u;

struct DebugMarkerFrame {
  bool inFrame = false;
  int64_t frameStart = 0;
  int32_t count = 0;
  DebugMarker markers[kDebugMarkerMax];
  int32_t open[kDebugMarkerOpenMax] = {};
  int32_t depth = 0;
  // The instantaneous frame rate of the last closed frame and of the one before it.
  float realFps = 0.0f, previousFps = 0.0f;
  // Frames ended so far (the glyph cache stamps its cells with it).
  uint64_t frameCounter = 0;
};
extern DebugMarkerFrame DebugMarkers;

// Run at every frame begin (the overlay resets the batch's per-frame counters there).
extern void (*DebugOverlay_FrameBeginHook)();

void DebugOverlay_BeginFrame();
void DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
// End of the overlay frame's bookkeeping: begins the frame if it has not begun, closes every
// marker still open ("Total" last), takes the rate from "Total" and counts the frame. The
// overlay's render calls it first; in frame stays set until DebugOverlay_EndFrame.
void DebugOverlay_CloseMarkers();
void DebugOverlay_EndFrame();
inline uint64_t DebugOverlay_FrameCounter() {
  return DebugMarkers.frameCounter;
}
inline float DebugOverlay_RealFrameRate() {
  return DebugMarkers.realFps;
}
// Forgets the markers, the rates and the counter (tests, process start).
void DebugOverlay_ResetMarkers();

// A marker for the scope's length.
struct DebugMarkerScope {
  DebugMarkerScope(uint32_t colour, const char* name) { DebugOverlay_PushMarker(colour, name); }
  ~DebugMarkerScope() { DebugOverlay_PopMarker(); }
  DebugMarkerScope(const DebugMarkerScope&) = delete;
  DebugMarkerScope& operator=(const DebugMarkerScope&) = delete;
};
