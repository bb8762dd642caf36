#include "vm/debug_overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/debug_markers.h"
#include "draw/draw_state.h"
#include "draw/embedded_images.h"
#include "draw/text.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/vertex_batch.h"
#include "gfx/view.h"
#include "runner/command_line.h"
#include "runner/neighbours.h"
#include "script/builtins_debug.h"
#include "script/builtins_matrix.h"
#include "vm/debug_link.h"
#include "window/input_state.h"
#include "window/virtual_buttons.h"
#include "world/game_header.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

constexpr int32_t kFirstGlyph = 32, kLastGlyph = 136;
constexpr float kSheetW = 256.0f, kSheetH = 128.0f;
// A text longer than one batch's worth of quads is cut there.
constexpr int32_t kMaxTextChars = kBatchMaxVertices / 6;

// Corners, sides and the centre: taps on a 10 x 10 grid, each with one cell of slack.
const DebugOverlayTapTarget kOpenPanel[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1},
                                             {0, 0, 1}, {9, 9, 1}, {0, 0, 1}};
const DebugOverlayTapTarget kShowSettings[8] = {{5, 5, 1}, {0, 0, 1}, {9, 0, 1}, {5, 5, 1},
                                                {0, 9, 1}, {9, 9, 1}, {5, 5, 1}, {0, 0, 1}};

struct Overlay {
  DeviceTexture* font = nullptr;
  int32_t lineHeight = 15;
  int32_t tapCounter = 0;
  // The drawing state DebugOverlay_SetProjection replaced.
  uint32_t states[4] = {};
  float view[16] = {}, projection[16] = {};
  GfxViewport port;
  int32_t baseStage = 0;
};
Overlay g;

constexpr int32_t kKeptStates[4] = {RS_ZENABLE, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE};

const uint8_t* glyph(uint32_t code) {
  if (code < kFirstGlyph || code > kLastGlyph) return nullptr;
  return Text_DefaultMetrics(false) + 4 * (code - kFirstGlyph);
}

void resetDrawCounters() {
  VertexBatch_Counters() = VertexBatchCounters{};
}

// The frame's tap: the left button's release, at the mouse scaled from the window to the room
// (or view 0's port when the room shows views).
void handleTaps() {
  if (!IO_MouseReleased(1, 0)) return;
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  float sw = float(ww), sh = float(wh);
  if (CurrentRoom) {
    const CRoomView& v0 = CurrentRoom->views[0];
    if (CurrentRoom->viewsEnabled && v0.visible) {
      sw = float(v0.portW), sh = float(v0.portH);
    } else {
      sw = float(CurrentRoom->width), sh = float(CurrentRoom->height);
    }
  }
  DebugOverlay_Tap(float(Input.mouseX[0]) * sw / float(ww), float(Input.mouseY[0]) * sh / float(wh));
}

void advance(const DebugOverlayTapTarget* seq, int32_t length, float x, float y, uint32_t completes) {
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  if (ww <= 0 || wh <= 0) return;
  const double cx = std::floor(double(x) / ww * 10), cy = std::floor(double(y) / wh * 10);
  if (cx < 0 || cx > 9 || cy < 0 || cy > 9) return;
  if (g.tapCounter >= length) g.tapCounter = 0;
  const DebugOverlayTapTarget& t = seq[g.tapCounter];
  if (std::fabs(cx - t.column) <= t.tolerance && std::fabs(cy - t.row) <= t.tolerance) {
    if (++g.tapCounter >= length) {
      g.tapCounter = 0;
      DebugOverlayFlags |= completes;
    }
  } else {
    g.tapCounter = 0;
  }
}

Vertex16* quad16(Vertex16* v, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  const float c[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
  for (const auto& p : c) *v++ = Vertex16{p[0], p[1], z, colour};
  return v;
}

void drawTimingBars() {
  const DebugMarkerFrame& f = DebugMarkers;
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  const float scale = float(ww) / kOverlayFrameBudget;
  if (f.count > 0) {
    auto* v = static_cast<Vertex16*>(VertexBatch_Alloc(4, nullptr, 16, 6 * f.count));
    if (v) {
      for (int32_t i = 0; i < f.count; ++i) {
        const DebugMarker& m = f.markers[i];
        v = quad16(v, float(m.start - f.frameStart) * scale, 10, float(m.end - f.frameStart) * scale, 20,
                   0.5f, m.colour);
      }
    }
  }
  auto* l = static_cast<Vertex16*>(VertexBatch_Alloc(2, nullptr, 16, 10));
  if (!l) return;
  const int32_t q = ww / 4;
  for (int32_t i = 0; i < 5; ++i) {
    *l++ = Vertex16{float(i * q), 8, 0.4f, 0xFFFFFFFFu};
    *l++ = Vertex16{float(i * q), 20, 0.4f, 0xFFFFFFFFu};
  }
}

void drawPanel() {
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  const uint32_t white = 0xFFFFFFFFu;
  DebugOverlay_FillRect(0, 0, float(ww), 100, 0xC0000000u);
  DebugFont_DrawCentred(40, ww, white, "Vexa Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                        ObjectType_SpriteTagSeen ? '*' : ' ');
  if (GameHeader().present)
    DebugFont_DrawCentred(54, ww, white, "Game : %s v%d.%d", GameHeader().gameName.c_str(),
                          GameOptions().versionMajor, GameOptions().versionMinor);
  DebugFont_DrawPrintf(float(ww - 80), 80, white, "CLOSE");
  if (DebugOverlayFlags & kOverlaySettings) {
    DebugFont_DrawPrintf(10, 10, white, "%s",
                         (DebugOverlayFlags & kOverlayTiming) ? "FPS : ON" : "FPS : OFF");
    DebugFont_DrawPrintf(10, 30, white, "%s",
                         (DebugOverlayFlags & kOverlayAudio) ? "AUDIO : ON" : "AUDIO : OFF");
  }
}

// Audio panels draw through the overlay's text and rectangles.
void audioText(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
  DebugOverlay_DrawTextOutlined(x, y, outline, colour, "%s", text);
}
float audioWidth(const char* text) {
  return float(DebugTextWidth(text, int32_t(std::strlen(text))));
}

// The command line and the options file decide the flag word once the header is read.
void startFlags() {
  DebugOverlayFlags = Runner_Options().debugOverlayFlags;
}

int32_t formatInto(char* buf, size_t size, const char* format, va_list ap) {
  int n = std::vsnprintf(buf, size, format, ap);
  if (n < 0) return 0;
  return n < int(size) ? n : int(size) - 1;
}

}  // namespace

void DebugOverlay_WindowSize(int32_t* w, int32_t* h) {
  *w = Display_GetBackbufferWidth();
  *h = Display_GetBackbufferHeight();
}

DeviceTexture* DebugOverlay_FontTexture() {
  if (!g.font && Display_DeviceReady()) {
    EmbeddedImages_Ensure();
    g.font = EmbeddedImage_CreateTexture(kEmbeddedFontSheet);
  }
  return g.font;
}

void DebugOverlay_Init() {
  DebugMarkers.depth = 0;
  DebugOverlay_FontTexture();
  const uint8_t* at = glyph('@');
  g.lineHeight = at[3] + 2;
}

int32_t DebugOverlay_LineHeight() {
  return g.lineHeight;
}

void DebugOverlay_ReleaseDevice() {
  if (g.font) {
    VertexBatch_ForgetTexture(g.font);
    DeviceTexture_Free(g.font);
  }
  g.font = nullptr;
}

void DebugOverlay_Reset() {
  g.tapCounter = 0;
  DebugOverlay_ReleaseDevice();
}

void DebugOverlay_SetProjection() {
  RenderState_PushStack(g_RenderStates);
  for (int i = 0; i < 4; ++i) g.states[i] = RenderState_Get(g_RenderStates, kKeptStates[i]);
  Gfx_GetMatrix(0, g.view);
  Gfx_GetMatrix(1, g.projection);
  g.port = Gfx_Viewport();
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  const float w = float(ww), h = float(wh);
  float world[16], view[16], projection[16];
  Matrix_Identity(world);
  Matrix_Identity(view);
  // One unit is one window pixel, y growing downward.
  view[12] = -w / 2 - (w != 0 ? 1 / w : 0);
  view[13] = -h / 2 + (h != 0 ? 1 / h : 0);
  view[14] = 16000;
  Matrix_Ortho(projection, w, -h, 1, 32000);
  Gfx_SetMatrices(world, view, projection);
  Gfx_ApplyViewport(0, 0, ww, wh);
  for (int32_t id : kKeptStates) RenderState_Set(g_RenderStates, id, 0);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
  g.baseStage = BaseTextureStage;
  BaseTextureStage = 0;
  DeviceTexture_SetStage(0, DebugOverlay_FontTexture());
}

void DebugOverlay_EndDraw() {
  VertexBatch_Flush();
  DeviceTexture_SetStage(0, nullptr);
  BaseTextureStage = g.baseStage;
  for (int i = 0; i < 4; ++i) RenderState_Set(g_RenderStates, kKeptStates[i], g.states[i]);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1);
  Gfx_SetMatrix(0, g.view);
  Gfx_SetMatrix(1, g.projection);
  if (g.port.w >= 0) Gfx_ApplyViewport(g.port.x, g.port.y, g.port.w, g.port.h);
  RenderState_PopStack(g_RenderStates);
}

void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour) {
  auto* v = static_cast<Vertex16*>(VertexBatch_Alloc(5, nullptr, 16, 4));
  if (!v) return;
  v[0] = Vertex16{x, y + h, 0, colour};
  v[1] = Vertex16{x, y, 0, colour};
  v[2] = Vertex16{x + w, y + h, 0, colour};
  v[3] = Vertex16{x + w, y, 0, colour};
}

int32_t DebugFont_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                           int32_t maxChars) {
  if (!text) return 0;
  int32_t n = 0;
  while (text[n] && (maxChars < 0 || n < maxChars) && n < kMaxTextChars) ++n;
  if (n == 0) return 0;
  DeviceTexture* font = DebugOverlay_FontTexture();
  auto* v = font ? static_cast<Vertex24*>(VertexBatch_Alloc(4, font, 24, 6 * n)) : nullptr;
  const float x0 = std::trunc(x);
  float pen = x0;
  const float top = std::trunc(y);
  int32_t used = 0;
  for (int32_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '\t') {
      pen = (std::floor(pen / 64) + 1) * 64;
      continue;
    }
    const uint8_t* m = glyph(c);
    if (!m) continue;
    const float w = float(m[2]) * xscale, h = float(m[3]) * yscale;
    if (c != ' ' && v) {
      const float u0 = m[0] / kSheetW, v0 = m[1] / kSheetH, u1 = (m[0] + m[2]) / kSheetW,
                  v1 = (m[1] + m[3]) / kSheetH;
      const float r = pen + w, b = top + h;
      const Vertex24 q[6] = {{u0, v0, colour, pen, top, 0.7f}, {u1, v0, colour, r, top, 0.7f},
                             {u1, v1, colour, r, b, 0.7f},     {u1, v1, colour, r, b, 0.7f},
                             {u0, v1, colour, pen, b, 0.7f},   {u0, v0, colour, pen, top, 0.7f}};
      std::memcpy(v + 6 * used, q, sizeof q);
      ++used;
    }
    pen += w;
  }
  if (v && used < n) VertexBatch_Unreserve(6 * (n - used));
  return static_cast<int32_t>(pen - x0);
}

void DebugFont_DrawCentred(float y, int32_t width, uint32_t colour, const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  const int32_t n = formatInto(buf, sizeof buf, format, ap);
  va_end(ap);
  const int32_t left = (width + 1 - DebugTextWidth(buf, n)) / 2;
  DebugFont_DrawText(float(left), y, 1, 1, colour, buf, n);
}

void DebugFont_DrawPrintf(float x, float y, uint32_t colour, const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  const int32_t n = formatInto(buf, sizeof buf, format, ap);
  va_end(ap);
  DebugFont_DrawText(x, y, 1, 1, colour, buf, n);
}

int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format,
                                      ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  const int32_t n = formatInto(buf, sizeof buf, format, ap);
  va_end(ap);
  const float d[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (const auto& o : d) DebugFont_DrawText(x + o[0], y + o[1], 1, 1, outline, buf, n);
  return DebugFont_DrawText(x, y, 1, 1, colour, buf, n) + 2;
}

int32_t DebugTextWidth(const char* text, int32_t n) {
  if (!text) return 0;
  int32_t w = 0;
  for (int32_t i = 0; text[i] && (n < 0 || i < n); ++i)
    if (const uint8_t* m = glyph(static_cast<uint8_t>(text[i]))) w += m[2];
  return w;
}

void DebugOverlay_Tap(float x, float y) {
  int32_t ww, wh;
  DebugOverlay_WindowSize(&ww, &wh);
  uint32_t& flags = DebugOverlayFlags;
  if (flags & kOverlayPanel) {
    if (x > float(ww - 80) && x < float(ww - 16) && y >= 81 && y <= 95)
      flags &= ~(kOverlayPanel | kOverlaySettings);
    if (flags & kOverlaySettings) {
      if (x >= 11 && x <= 73) {
        if (y >= 11 && y <= 25)
          flags ^= kOverlayTiming;
        else if (y >= 31 && y <= 45)
          flags ^= kOverlayAudio;
      }
      return;
    }
    advance(kShowSettings, 8, x, y, kOverlaySettings);
    return;
  }
  advance(kOpenPanel, 7, x, y, kOverlayPanel);
}

int32_t DebugOverlay_TapCounter() {
  return g.tapCounter;
}

const DebugOverlayTapTarget* DebugOverlay_TapSequence(int32_t which, int32_t* length) {
  *length = which == 0 ? 7 : 8;
  return which == 0 ? kOpenPanel : kShowSettings;
}

void DebugOverlay_Render() {
  DebugOverlay_CloseMarkers();
  handleTaps();
  const uint32_t flags = DebugOverlayFlags;
  if ((flags & (kOverlayPanel | kOverlayTiming | kOverlayAudio | kOverlaySyncGroup)) &&
      Display_DeviceReady()) {
    // Counted before the overlay adds its own draws.
    const VertexBatchCounters counts = VertexBatch_Counters();
    DebugOverlay_SetProjection();
    if (flags & kOverlayTiming) {
      if (!DebugPaused) drawTimingBars();
      DebugOverlay_DrawTextOutlined(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)",
                                    static_cast<int32_t>(std::fmin(DebugMarkers.previousFps, 2147483520.0f)),
                                    counts.reservations, counts.drawCalls);
    }
    if (flags & kOverlayPanel) drawPanel();
    if (flags & kOverlayAudio) Audio_DrawDebugOverlay();
    if (flags & kOverlaySyncGroup) Audio_DrawSyncDebug();
    DebugOverlay_EndDraw();
  }
  DebugOverlay_EndFrame();
}

void DebugOverlay_Install() {
  DisplayOverlayHooks hooks;
  hooks.init = DebugOverlay_Init;
  hooks.render = DebugOverlay_Render;
  hooks.releaseDevice = DebugOverlay_ReleaseDevice;
  Display_SetOverlayHooks(hooks);
  DebugOverlay_FrameBeginHook = resetDrawCounters;
  AudioOverlayPrimitives audio;
  audio.text = audioText;
  audio.rect = DebugOverlay_FillRect;
  audio.textWidth = audioWidth;
  audio.lineHeight = float(g.lineHeight);
  Audio_SetOverlayPrimitives(audio);
  VirtualButton_DrawHooks = {DebugOverlay_SetProjection, DebugOverlay_EndDraw};
  Neighbours_AddStageHook(RunnerStage::AfterHeader, startFlags);
}
