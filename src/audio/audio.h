// The audio area's outward face: the chunk readers, start, the per-frame tick and the lookups
// other areas use. Everything else of audio is reached through the audio built-ins.
#pragma once

#include <cstddef>
#include <cstdint>

// Chunk readers (body offset and length in the data file).
void Audio_Load(uint32_t body, uint32_t length);           // SOND
void AudioGroup_Load(uint32_t body, uint32_t length);      // AGRP, only while audio is enabled
void Audio_WAVs(uint32_t body, uint32_t length);           // AUDO of the data file (group 0)
// AUDO body inside an image (the data file or an audio-group file) for one group.
void Audio_WAVsImage(const uint8_t* image, size_t imageSize, size_t body, uint32_t length, int32_t group);
// A RIFF WAVE image to a mixer buffer that refers to the samples in place; 0 on failure.
uint32_t WavReader_Parse(const uint8_t* bytes, uint32_t size);

void Audio_Init();
void Audio_PrepareAllSounds();
void Audio_PostSystemStatusEvent();
// The per-frame audio tick (the seam's Audio_Tick forwards here).
void Audio_RunTick();
// Game end: every voice stopped at once.
void Audio_StopAllImmediate();
// Shutdown of a pass: every sound, voice, emitter, group, queue, stream and recorder freed,
// the device closed.
void Audio_Shutdown();

int32_t Audio_FindSoundByName(const char* name);
const char* Audio_GetSoundName(int32_t index);
int32_t Audio_GetSoundCount();
int32_t Audio_CountEmitters();
bool Audio_IsAvailable();

// Debug overlays: the drawing primitives they need, filled by the drawing side.
struct AudioOverlayPrimitives {
  void (*text)(float x, float y, uint32_t outline, uint32_t colour, const char* text) = nullptr;
  void (*rect)(float x, float y, float w, float h, uint32_t colour) = nullptr;
  float (*textWidth)(const char* text) = nullptr;
  float lineHeight = 16;
};
void Audio_SetOverlayPrimitives(const AudioOverlayPrimitives& primitives);
// The overlay selector byte (16 audio, 32 sync group).
uint32_t Audio_OverlaySelector();
void Audio_SetOverlaySelector(uint32_t value);
void Audio_DrawDebugOverlay();
void Audio_DrawSyncDebug();
