// The audio and sync-group debug overlays, drawn through primitives the drawing side provides.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/audio_overlay.h"
#include "script/builtins_debug.h"


namespace {

// Draws a live table of mixer sources through hooks kept in this one struct, which
// Audio_SetOverlayPrimitives fills. Text and rectangles are dropped while their hook is missing,
// so the overlay can run before the drawing side is connected.
AudioOverlayPrimitives g_draw;

}  // namespace

void Overlay_Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  if (!g_draw.text) return;
  // Longer text is cut to 511 characters plus the terminator.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_draw.text(x, y, outline, colour, line);
}

float Overlay_Width(const char* s) {
  // Without a measuring hook each character counts as 8 units, so "MMM" is 24 wide.
  return g_draw.textWidth ? g_draw.textWidth(s) : 8.0f * static_cast<float>(std::char_traits<char>::length(s));
}

void Overlay_Rect(float x, float y, float w, float h, uint32_t colour) {
  if (g_draw.rect) g_draw.rect(x, y, w, h, colour);
}

float Overlay_LineHeight() { return g_draw.lineHeight; }


void Audio_SetOverlayPrimitives(const AudioOverlayPrimitives& p) { g_draw = p; }
uint32_t Audio_OverlaySelector() { return DebugOverlayFlags; }
void Audio_SetOverlaySelector(uint32_t value) { DebugOverlayFlags = value; }
// Overwrites all the flags, not just the bit for 16.
void Audio_Debug(bool enable) { DebugOverlayFlags = enable ? 16 : 0; }

void Audio_DrawDebugOverlay() {
  ALCcontext* c = alcGetCurrentContext();
  if (!c) return;
  // Held for the whole drawing, so that the source list and the queues cannot change while they
  // are walked.
  NamedMutexLock hold(c->mutex);
  const float w3 = Overlay_Width("MMM"), w5 = Overlay_Width("MMMMM"), w8 = Overlay_Width("MMMMMMMM");
  const float line = Overlay_LineHeight();
  Overlay_Text(10, 100, 0x0FF00000, 0xFFFFFFFF, "Audio Debug!");
  Overlay_Text(10, 100 + line, 0x0FF00000, 0xFFFFFFFF, "Active Sources");
  float y = 100 + 2 * line;
  const auto& voices = Audio().voices;
  for (MixerSource* s = c->sourceHead; s; s = s->next) {
    if (s->state == AL_INITIAL) continue;
    const uint32_t colour = s->state == AL_PLAYING ? 0xFFFFFFFF : s->state == AL_PAUSED ? 0xFF00FFFF : 0xFF0000FF;
    // Source ids start at 1 and voices at 0. An id of 0 would wrap to a huge index and fail the
    // range check.
    const size_t vi = s->id - 1;
    const bool owned = vi < voices.size() && voices[vi] && voices[vi]->active;
    const MixerBuffer* b = owned ? s->current : nullptr;
    float x = 10;
    Overlay_Text(x, y, 0, colour, "%d", static_cast<int>(s->id));
    x += w3;
    Overlay_Text(x, y, 0, colour, "%d", b ? static_cast<int>(b->id) : -1);
    x += w3;
    Overlay_Text(x, y, 0, colour, "%d", s->processed);
    x += w3;
    Overlay_Text(x, y, 0, colour, "%d", s->queued);
    x += w3;
    // Shown as an integer with 65536 for full gain, so 0.5 reads 32768.
    Overlay_Text(x, y, 0, colour, "%d", static_cast<int>(s->currentGain * 65536.0f));
    x += w5;
    Overlay_Text(x, y, 0, colour, "%-10s", b ? (b->name ? b->name : "test") : "none");
    x += 2 * w8;
    Overlay_Text(x, y, 0, colour, "%08x", s->playPos);
    x += w8;
    for (const MixerBuffer* q = s->queueHead; q; q = q->queueNext) {
      Overlay_Rect(x, y, 100, line, colour);
      Overlay_Text(x + 40, y, 0, 0xFFFF0000, "%d", static_cast<int>(q->id));
      // The cursor marks the played share of the 100 wide box: 2205 of 8820 frames puts it at 25.
      // The frame count test avoids a division by zero.
      if (q == s->current && q->frameCount > 0)
        Overlay_Rect(x + static_cast<float>(s->playPos) * 100.0f / static_cast<float>(q->frameCount), y, 1, line, 0xFFFF0000);
      // Box width of 100 plus a gap of 5.
      x += 105;
    }
    y += line;
  }
}

