// Feeds arbitrary bytes to the Ogg Vorbis decoder as a sound kept in memory: its stream
// information and a whole decode must fail cleanly or stay inside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio_internal.h"
#include "audio/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static ALCdevice_null* device = [] {
    auto* d = new ALCdevice_null();
    Mixer_SetupSpeakers(d);
    alcMakeContextCurrent(alcCreateContext(d));
    return d;
  }();
  (void)device;
  std::vector<uint8_t> bytes(data, data + size);
  SoundAsset sound;
  sound.compressed = true;
  sound.oggData = bytes.data();
  sound.oggSize = static_cast<int32_t>(bytes.size());
  OggAudio_GetInfo(&sound);
  const uint32_t buffer = DecompressOgg(&sound);
  if (buffer) {
    ALExt_SetBufferOwnsData(buffer);
    alDeleteBuffers(1, &buffer);
  }
  sound.mixerBuffer = 0;
  alGetError();
  return 0;
}
