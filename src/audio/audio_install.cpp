#include "audio/audio_install.h"

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_builtins.h"
#include "audio/audio_internal.h"
#include "draw/draw2d.h"
#include "draw/text.h"
#include "io/async_list.h"
#include "runner/command_line.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"

void Audio_PostEvent(int32_t map, int32_t kind) { AsyncEvent_Post(map, kind); }
void Audio_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t kind) {
  AsyncEvent_PostWithBuffer(map, buffer, kind);
}

namespace {

// Overlay colour words are alpha, blue, green, red from the top byte down: the low 24 bits are
// a drawing colour as it stands.
void overlayText(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
  const float oa = static_cast<float>(outline >> 24) / 255.0f;
  const uint32_t oc = outline & 0xFFFFFF;
  if (oa > 0) {
    const float d[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& o : d) Text_DrawColour(x + o[0], y + o[1], text, -1, -1, oc, oc, oc, oc, oa);
  }
  const uint32_t c = colour & 0xFFFFFF;
  Text_DrawColour(x, y, text, -1, -1, c, c, c, c, static_cast<float>(colour >> 24) / 255.0f);
}

void overlayRect(float x, float y, float w, float h, uint32_t colour) {
  const auto c = static_cast<int32_t>(colour & 0xFFFFFF);
  Draw2D_RectangleColours(x, y, x + w, y + h, c, c, c, c, false);
}

float overlayWidth(const char* text) { return static_cast<float>(Text_Width(text, -1, -1)); }

// The overlays are drawn last in the frame, just before the picture is presented.
void (*g_previousEndFrame)(bool) = nullptr;
void endFrameWithOverlays(bool present) {
  const uint32_t selector = Audio_OverlaySelector();
  if (selector & 16) Audio_DrawDebugOverlay();
  if (selector & 32) Audio_DrawSyncDebug();
  if (g_previousEndFrame) g_previousEndFrame(present);
}

void beforeChunks() { Audio_Shutdown(); }

// Audio starts once rooms are prepared; every sound of group 0 is prepared right after.
void prepare() {
  // -audiodebug shows the sources overlay from the start.
  if (Runner_Options().debugOverlayFlags & 16) Audio_SetOverlaySelector(Audio_OverlaySelector() | 16);
  Audio_Init();
  Audio_PrepareAllSounds();
  if (Audio_IsAvailable()) Audio_PostSystemStatusEvent();
}

}  // namespace

void Audio_Install() {
  AudioLayer layer;
  layer.tick = Audio_RunTick;
  Neighbours_SetAudioLayer(layer);
  AudioOverlayPrimitives draw;
  draw.text = overlayText;
  draw.rect = overlayRect;
  draw.textWidth = overlayWidth;
  draw.lineHeight = 16;
  Audio_SetOverlayPrimitives(draw);
  if (Neighbours.graphics.endFrame != endFrameWithOverlays) {
    g_previousEndFrame = Neighbours.graphics.endFrame;
    GraphicsLayer graphics = Neighbours.graphics;
    graphics.endFrame = endFrameWithOverlays;
    Neighbours_SetGraphicsLayer(graphics);
  }
  Asset_SetTable(ASSET_SOUND, Audio_FindSoundByName, Audio_GetSoundName);
  Asset_SetCount(ASSET_SOUND, Audio_GetSoundCount);
  Neighbours_AddChunkReader("SOND", Audio_Load);
  Neighbours_AddChunkReader("AGRP", AudioGroup_Load);
  Neighbours_AddChunkReader("AUDO", Audio_WAVs);
  Neighbours_AddFamily(FamilyStep::Sound, Sound_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::PrepareGraphics, prepare);
  Neighbours_AddStageHook(RunnerStage::EndGame, Audio_StopAllImmediate);
  Neighbours_AddStageHook(RunnerStage::Shutdown, Audio_Shutdown);
}
