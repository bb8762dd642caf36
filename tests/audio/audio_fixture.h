// A current context on a null device that the test drives block by block (no thread), so mixed
// samples can be checked exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/al.h"
#include "audio/al_device.h"
#include "audio/mixer.h"

class MixerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    device = new ALCdevice_null();
    Mixer_SetupSpeakers(device);
    context = alcCreateContext(device);
    alcMakeContextCurrent(context);
    alGetError();
    Mixer_LastBlockTime.store(0);
    Audio_TickTime.store(0);
  }
  void TearDown() override {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    delete device;
    Mixer_LastBlockTime.store(0);
  }

  // Renders one block of n frames and advances the sources, as a device thread does.
  std::vector<int16_t> Render(int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * device->outputChannels);
    Mixer_RenderBlock(device, out.data(), frames);
    Mixer_AdvanceSources(device, frames);
    return out;
  }

  uint32_t Buffer(const std::vector<int16_t>& samples, int32_t format = AL_FORMAT_MONO16, int32_t rate = 48000) {
    uint32_t id = 0;
    alGenBuffers(1, &id);
    auto* copy = new std::vector<int16_t>(samples);
    kept.emplace_back(copy);
    alBufferData(id, format, copy->data(), static_cast<int32_t>(copy->size() * 2), rate);
    return id;
  }

  // A relative source straight ahead with no attenuation, playing the buffer.
  uint32_t Source(uint32_t buffer, bool play = true) {
    uint32_t id = 0;
    alGenSources(1, &id);
    alSourcei(id, AL_SOURCE_RELATIVE, 1);
    alSourcei(id, AL_DISTANCE_MODEL, AL_NONE);
    if (buffer) alSourcei(id, AL_BUFFER, static_cast<int32_t>(buffer));
    if (play) alSourcePlay(id);
    return id;
  }

  int32_t State(uint32_t source) {
    int32_t v = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &v);
    return v;
  }

  ALCdevice_null* device = nullptr;
  ALCcontext* context = nullptr;
  std::vector<std::unique_ptr<std::vector<int16_t>>> kept;
};
