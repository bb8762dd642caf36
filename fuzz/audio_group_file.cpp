// Arbitrary bytes as an audio group's file ("audiogroup1.dat") under a running audio engine whose
// data file puts four sounds in that group: a WAVE sound, an Ogg sound kept compressed, one
// decoded on load and an 8-bit WAVE. Each run loads the group, plays every sound of it, mixes a
// few blocks, unloads the group and waits until the unload has ended and its image is gone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/mixer.h"
#include "core/runtime_error.h"
#include "io/async_list.h"
#include "platform/save_area.h"
#include "runner/command_line.h"
#include "wadbuild/sounds.h"
#include "wadbuild/wad_writer.h"
#include "world/game_header.h"
#include "world/game_wad.h"

namespace {

std::string startAudio() {
  std::string p;
  SaveArea_MapPath("fuzz_audio_group/audiogroup1.dat", &p);
  SaveArea_MakeParentFolders(p);
  AudioDevice_ForceNull(true, true);
  Audio().noAudio = false;
  Runner_Options().noAudio = false;
  GameOptions().audioFlag = true;
  wadbuild::WadBuilder b;
  wadbuild::writeSond(b, {{"base", 101, "base.wav", 1, 0, 0},
                          {"wav", 101, "a.wav", 1, 1, 0},
                          {"ogg", 102, "b.ogg", 1, 1, 1},
                          {"decoded", 103, "c.ogg", 1, 1, 2},
                          {"wav8", 101, "d.wav", 1, 1, 3}});
  wadbuild::writeAgrp(b, {"audiogroup_default", "fuzzed"});
  wadbuild::writeAudo(b, {wadbuild::makeWav(std::vector<int16_t>(480, 100), 1, 48000)});
  GameWad_SetData(b.build());
  for (const WadChunk& c : GameWad_Chunks(TheGameWad())) {
    if (c.tag == "SOND")
      Audio_Load(c.body, c.length);
    else if (c.tag == "AGRP")
      AudioGroup_Load(c.body, c.length);
    else if (c.tag == "AUDO")
      Audio_WAVs(c.body, c.length);
  }
  Audio_Init();
  Audio_PrepareAllSounds();
  // The Ogg workers run until audio shuts down, which must come before the process's own
  // teardown joins them.
  std::atexit([] { Audio_Shutdown(); });
  AudioGroup_SetFolder(p.substr(0, p.rfind('/')).c_str());
  return p;
}

void dropEvents() {
  for (HTTP_REQ_CONTEXT* r = AsyncList_Head(); r;) {
    HTTP_REQ_CONTEXT* next = r->next;
    if (r->onCleanup) r->onCleanup(r);
    AsyncList_Remove(r);
    r = next;
  }
}

// Ticks until done() holds; the load runs on a worker, which a bad image must not hang.
template <class Done>
void tickUntil(Done done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Audio_RunTick();
  }
  if (!done()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = startAudio();
  if (size > (1u << 20)) return 0;
  ErrorsSuppressed = true;
  if (!SaveArea_WriteFile(path, size ? data : reinterpret_cast<const uint8_t*>(""), size)) return 0;
  if (AudioGroup_StartLoad(1)) {
    tickUntil([] { return AudioGroup_IsLoaded(1); });
    for (int32_t sound = 1; sound <= 4; ++sound) Audio_PlaySoundSimple(sound, 1, sound == 2 ? 1 : 0);
    ALCdevice_struct* d = AudioDevice_Current();
    std::vector<int16_t> out(size_t(256) * size_t(d->outputChannels));
    for (int block = 0; block < 4; ++block) {
      Mixer_RenderBlock(d, out.data(), 256);
      Mixer_AdvanceSources(d, 256);
      Audio_RunTick();
    }
    Audio_StopAll(true);
    AudioGroup_Unload(1);
    // Until the unload has ended, not only begun: a load asked while the group is still unloading
    // would start only then, from the next input's file.
    tickUntil([] { return AudioGroup_State(1) == 0; });
  }
  Audio_StopAll(true);
  dropEvents();
  ErrorsSuppressed = false;
  ErrorPending = false;
  return 0;
}
