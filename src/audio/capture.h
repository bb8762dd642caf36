// Capture: the byte ring buffer that a capture device's thread fills and the game thread drains,
// and the capture device over SDL audio capture (queue mode, SDL_DequeueAudio on the device's own
// thread). Whatever the endpoint delivers is converted to 16-bit mono at 16000 Hz.
//
// RingBuffer invariant: read and write lie in 0..capacity-1; readable bytes are
// (capacity + write - read) mod capacity; one byte always stays free, so at most capacity-1 bytes
// are held. On overflow the newest bytes are dropped and what was held is kept.
#pragma once

#include <cstdint>

#include "audio/al_device.h"
#include "core/named_mutex.h"

class RingBuffer {
 public:
  explicit RingBuffer(int64_t capacity);
  ~RingBuffer();
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;
  int32_t Available();
  int32_t Read(void* destination, int32_t n);
  int32_t Write(const void* source, int32_t n);

 private:
  NamedMutex mutex_;
  uint8_t* data_ = nullptr;
  int64_t capacity_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

class ALCdevice_capture final : public ALCdevice_struct {
 public:
  ~ALCdevice_capture() override;
  void OpenCapture(int32_t frequency, int32_t bufferSamples) override;
  void CloseCapture() override;
  void StartCapture() override { capturing_.store(true); }
  void StopCapture() override { capturing_.store(false); }
  int32_t CaptureSamples(void* buffer, int32_t samples) override;
  int32_t AvailableSamples() override;
  const char* KindName() const override { return "capture"; }
  bool IsOpen() const { return sdlDevice_ != 0 && ring_ != nullptr; }
  // The SDL device name of the endpoint (set before OpenCapture).
  const char* endpoint = nullptr;

 private:
  static int32_t ThreadMain(WorkerThread* thread);
  RingBuffer* ring_ = nullptr;
  uint32_t sdlDevice_ = 0;
  int32_t captureFrequency_ = 16000;
  int32_t channels_ = 1;
  int32_t bits_ = 32;
  std::atomic<bool> capturing_{false};
  float packet_[2048] = {};
  int16_t output_[2048] = {};
};

// Converts one packet of captured frames to 16-bit mono at 16000 Hz; at most maxOut samples.
// Returns the samples made, or -1 for a format it does not handle (logged).
int32_t Capture_Convert(const void* input, int32_t frames, int32_t channels, int32_t bits, int32_t frequency,
                        int16_t* out, int32_t maxOut);

// The names of the capture endpoints, each followed by a NUL, ended by an empty name.
const char* Capture_ListDevices();
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t frequency, int32_t format, int32_t bufferSize);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples);
