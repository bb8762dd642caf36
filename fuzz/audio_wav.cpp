// Feeds arbitrary bytes to the WAVE reader as a sound's data, and plays what it accepts for a few
// blocks, so a header that lies about its sizes shows up as a read outside the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static ALCdevice_null* device = [] {
    auto* d = new ALCdevice_null();
    Mixer_SetupSpeakers(d);
    alcMakeContextCurrent(alcCreateContext(d));
    return d;
  }();
  // A copy of exactly the input's size, so reading past it is caught.
  std::vector<uint8_t> image(data, data + size);
  const uint32_t buffer = WavReader_Parse(image.data(), static_cast<uint32_t>(image.size()));
  if (buffer) {
    uint32_t source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(buffer));
    alSourcef(source, AL_PITCH, 1.7f);
    alSourcePlay(source);
    int16_t out[2 * 256];
    for (int i = 0; i < 4; ++i) {
      Mixer_RenderBlock(device, out, 256);
      Mixer_AdvanceSources(device, 256);
    }
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
  }
  alGetError();
  return 0;
}
