// The debug overlay: drawn over the finished frame in window pixels with the built-in bitmap
// font, at the end of every scene before the batch is flushed. Flag 2 shows the timing bars of
// the frame's markers and the frame-rate line, 1 the information panel (8 its settings lines),
// 0x10 and 0x20 the audio panels. A tap sequence on a 10 x 10 grid over the window opens the
// panel; a second one shows its settings lines.
#pragma once

#include <cstdint>

struct DeviceTexture;

constexpr uint32_t kOverlayPanel = 1, kOverlayTiming = 2, kOverlaySettings = 8, kOverlayAudio = 0x10,
                   kOverlaySyncGroup = 0x20;
// One fifteenth of a second spans the window's width in the timing bars.
constexpr float kOverlayFrameBudget = 66666.664f;

void DebugOverlay_Init();
void DebugOverlay_Render();
// Frees the font texture before the device goes; it is made again on the next use.
void DebugOverlay_ReleaseDevice();

// Window-pixel drawing state, also for other overlays drawn at the end of the frame.
void DebugOverlay_SetProjection();
void DebugOverlay_EndDraw();

void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
// Draws at most maxChars characters; returns how far the pen moved.
int32_t DebugFont_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                           int32_t maxChars);
void DebugFont_DrawCentred(float y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DebugFont_DrawPrintf(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Text in the outline colour at the four diagonal one-pixel offsets, then in the text colour;
// returns the advance + 2.
int32_t DebugOverlay_DrawTextOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format,
                                      ...) __attribute__((format(printf, 5, 6)));
int32_t DebugTextWidth(const char* text, int32_t n);
int32_t DebugOverlay_LineHeight();

// One left-button release at a window position (the render feeds the frame's release here).
void DebugOverlay_Tap(float x, float y);
// How many taps of the current sequence have matched.
int32_t DebugOverlay_TapCounter();
struct DebugOverlayTapTarget {
  uint8_t column, row, tolerance;
};
// The two sequences: the first (7 taps) opens the panel, the second (8) shows its settings.
const DebugOverlayTapTarget* DebugOverlay_TapSequence(int32_t which, int32_t* length);

// The overlay's window size (the back buffer's), and the texture of its font (made on first use).
void DebugOverlay_WindowSize(int32_t* w, int32_t* h);
DeviceTexture* DebugOverlay_FontTexture();

// Tests: the tap counter back to 0 and the font texture forgotten.
void DebugOverlay_Reset();

// Fills the display's overlay hooks, the audio panels' primitives and the flag word's start.
void DebugOverlay_Install();
