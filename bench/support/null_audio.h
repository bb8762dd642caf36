// The mixer on the manual null device with one short mono sound loaded, once per program: the
// audio benchmarks' common start.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "runner/command_line.h"
#include "wadbuild/sounds.h"
#include "wadbuild/wad_writer.h"
#include "world/game_header.h"
#include "world/game_wad.h"

inline void Bench_StartNullAudio() {
  static bool started = false;
  if (started) return;
  started = true;
  AudioDevice_ForceNull(true, true);
  Audio().noAudio = false;
  Runner_Options().noAudio = false;
  GameOptions().audioFlag = true;
  wadbuild::WadBuilder b;
  wadbuild::writeSond(b, {{"snd", 101, "snd.wav", 1.0f, 0, 0}});
  wadbuild::writeAudo(b, {wadbuild::makeWav(std::vector<int16_t>(4800, 1000), 1, 48000)});
  GameWad_SetData(b.build());
  for (const WadChunk& c : GameWad_Chunks(TheGameWad())) {
    if (c.tag == "SOND")
      Audio_Load(c.body, c.length);
    else if (c.tag == "AUDO")
      Audio_WAVs(c.body, c.length);
  }
  Audio_Init();
  Audio_PrepareAllSounds();
}
