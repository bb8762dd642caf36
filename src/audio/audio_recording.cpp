// Recorders: 16-bit mono capture at 16000 Hz from the system's capture devices, delivered by the
// tick in new buffers through events of kind 73 once more than a tenth of a second is waiting.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/capture.h"
#include "core/console.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"

namespace {

struct AudioRecorder {
  int32_t sampleRate = 16000;
  int32_t format = AL_FORMAT_MONO16;
  char* deviceName = nullptr;
  bool recording = false;
  ALCdevice_struct* device = nullptr;
};

std::vector<AudioRecorder*> g_recorders;
std::vector<std::string> g_deviceNames;

void freeRecorder(size_t i) {
  AudioRecorder* r = g_recorders[i];
  if (!r) return;
  if (r->device) {
    alcCaptureStop(r->device);
    alcCaptureCloseDevice(r->device);
  }
  std::free(r->deviceName);
  delete r;
  g_recorders[i] = nullptr;
}

}  // namespace

int32_t Audio_EnumerateRecorders() {
  g_deviceNames.clear();
  const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) g_deviceNames.emplace_back(p);
  return static_cast<int32_t>(g_deviceNames.size());
}

int32_t Audio_RecorderInfo(int32_t device) {
  const int32_t n = static_cast<int32_t>(g_deviceNames.size());
  if (device >= 0 && device < n && !g_deviceNames[static_cast<size_t>(device)].empty()) {
    const int32_t map = DSMap_New();
    DSMap_InsertText(map, "name", g_deviceNames[static_cast<size_t>(device)].c_str());
    DSMap_InsertReal(map, "index", device);
    DSMap_InsertReal(map, "data_format", 4);
    DSMap_InsertReal(map, "sample_rate", 16000);
    DSMap_InsertReal(map, "channels", 0);
    return map;
  }
  if (device >= 0 && device <= n) DebugConsole->WriteFormatted("audio_get_recorder_info: device %d no longer attached\n", device);
  else DebugConsole->WriteFormatted("audio_get_recorder_info: device %d not available\n", device);
  return -1;
}

int32_t Audio_StartRecording(int32_t device) {
  const int32_t n = static_cast<int32_t>(g_deviceNames.size());
  if (device < 0 || device > n) {
    DebugConsole->WriteFormatted("audio_start_recording: device %d out of range\n", device);
    return -1;
  }
  if (device == n) {
    DebugConsole->WriteFormatted("audio_start_recording: device %d not available\n", device);
    return -1;
  }
  const std::string& name = g_deviceNames[static_cast<size_t>(device)];
  AudioRecorder* r = nullptr;
  for (AudioRecorder* x : g_recorders)
    if (x && x->deviceName && name == x->deviceName) r = x;
  if (r && r->recording) {
    DebugConsole->WriteFormatted("audio_start_recording: device %d already recording\n", device);
    return -1;
  }
  if (!r) {
    size_t entry = g_recorders.size();
    for (size_t i = 0; i < g_recorders.size(); ++i)
      if (!g_recorders[i]) {
        entry = i;
        break;
      }
    if (entry == g_recorders.size()) g_recorders.push_back(nullptr);
    ALCdevice_struct* dev = alcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    Audio_CheckError("alcCaptureOpenDevice");
    if (!dev) {
      DebugConsole->WriteFormatted("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    r = new AudioRecorder();
    r->device = dev;
    r->deviceName = strdup(name.c_str());
    g_recorders[entry] = r;
  }
  alcCaptureStart(r->device);
  Audio_CheckError("alcCaptureStart");
  r->recording = true;
  for (size_t i = 0; i < g_recorders.size(); ++i)
    if (g_recorders[i] == r) return static_cast<int32_t>(i);
  DebugConsole->WriteFormatted("audio_start_recording: error finding recording device\n");
  return -1;
}

int32_t Audio_StopRecording(int32_t recorder) {
  if (recorder >= 0 && static_cast<size_t>(recorder) < g_recorders.size() && g_recorders[recorder] &&
      g_recorders[recorder]->recording) {
    freeRecorder(static_cast<size_t>(recorder));
    return 0;
  }
  DebugConsole->WriteFormatted("audio_stop_recording : recorder %d is not currently recording\n", recorder);
  return -1;
}

void Audio_DeliverRecordings() {
  for (size_t i = 0; i < g_recorders.size(); ++i) {
    AudioRecorder* r = g_recorders[i];
    if (!r || !r->recording) continue;
    int32_t n = 0;
    alcGetIntegerv(r->device, ALC_CAPTURE_SAMPLES, 1, &n);
    if (!(static_cast<float>(n) / static_cast<float>(r->sampleRate) > 0.1f)) continue;
    const int32_t buffer = Buffer_Create(2 * n, 3, 0);
    BufferObject* b = Buffer_Get(buffer);
    if (!b) continue;
    alcCaptureSamples(r->device, b->data, n);
    b->used = std::min(2 * n, b->size);
    const int32_t map = DSMap_New();
    DSMap_InsertReal(map, "buffer_id", buffer);
    DSMap_InsertReal(map, "channel_index", static_cast<double>(i));
    DSMap_InsertReal(map, "data_len", 2.0 * n);
    Audio_PostEventWithBuffer(map, buffer, 73);
  }
}

void Audio_FreeRecorders() {
  for (size_t i = 0; i < g_recorders.size(); ++i) freeRecorder(i);
  g_recorders.clear();
}
