#include "audio/audio_install.h"

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_builtins.h"
#include "audio/audio_internal.h"
#include "io/async_list.h"
#include "runner/command_line.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"

void Audio_PostEvent(int32_t map, int32_t kind) { AsyncEvent_Post(map, kind); }
void Audio_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t kind) {
  AsyncEvent_PostWithBuffer(map, buffer, kind);
}

namespace {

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
  // The audio panels are drawn by the debug overlay, through the primitives it installs.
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
