#include "core/debug_markers.h"

#include "core/clock.h"

DebugMarkerFrame DebugMarkers;
void (*DebugOverlay_FrameBeginHook)() = nullptr;

namespace {

void push(uint32_t colour, const char* name) {
  DebugMarkerFrame& f = DebugMarkers;
  if (f.count >= kDebugMarkerMax || f.depth >= kDebugMarkerOpenMax) return;
  DebugMarker& m = f.markers[f.count];
  m.start = Clock_Now();
  m.end = m.start;
  m.colour = colour;
  m.name = name ? name : "";
  f.open[f.depth++] = f.count++;
}

}  // namespace

void DebugOverlay_BeginFrame() {
  DebugMarkerFrame& f = DebugMarkers;
  f.inFrame = true;
  f.depth = 0;
  f.frameStart = Clock_Now();
  f.count = 0;
  if (DebugOverlay_FrameBeginHook) DebugOverlay_FrameBeginHook();
  push(kMarkerTotal, "Total");
}

void DebugOverlay_PushMarker(uint32_t colour, const char* name) {
  if (!DebugMarkers.inFrame) DebugOverlay_BeginFrame();
  push(colour, name);
}

void DebugOverlay_PopMarker() {
  DebugMarkerFrame& f = DebugMarkers;
  if (f.depth <= 0) return;
  f.markers[f.open[--f.depth]].end = Clock_Now();
}

void DebugOverlay_CloseMarkers() {
  DebugMarkerFrame& f = DebugMarkers;
  if (!f.inFrame) DebugOverlay_BeginFrame();
  // A stage that returned early would leave its marker, and "Total" under it, without an end.
  const int64_t now = Clock_Now();
  while (f.depth > 0) f.markers[f.open[--f.depth]].end = now;
  const int64_t took = f.markers[0].end - f.markers[0].start;
  f.previousFps = f.realFps;
  // A frame the clock did not see pass counts as one microsecond, not a division by zero.
  f.realFps = 1000000.0f / static_cast<float>(took > 0 ? took : 1);
  ++f.frameCounter;
}

void DebugOverlay_EndFrame() {
  DebugMarkers.inFrame = false;
}

void DebugOverlay_ResetMarkers() {
  DebugMarkerFrame& f = DebugMarkers;
  f.inFrame = false;
  f.frameStart = 0;
  f.count = f.depth = 0;
  f.realFps = f.previousFps = 0.0f;
  f.frameCounter = 0;
}
