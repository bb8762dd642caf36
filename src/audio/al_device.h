// Output and capture devices. An output device drives the mixer from a thread of its own:
// Mixer_RenderBlock of n frames, then Mixer_AdvanceSources by the same n.
//
// Two output kinds: the SDL device (SDL audio in queue mode, fed from the engine's own device
// thread, which ends at the first failing call) and the null device, which paces itself by the
// clock in blocks of 1600 frames and discards what it renders. alcOpenDevice tries SDL first and
// falls back to the null device; so does the audio tick when a running SDL stream has failed.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/al.h"
#include "core/worker_thread.h"

struct ALCdevice_struct {
  ALCdevice_struct() = default;
  virtual ~ALCdevice_struct() = default;
  ALCdevice_struct(const ALCdevice_struct&) = delete;
  ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;

  virtual void OpenPlayback(const char*) {}
  virtual void ClosePlayback() {}
  virtual void ResetPlayback() {}
  virtual void StartPlayback() {}
  virtual void StopPlayback() {}
  virtual void OpenCapture(int32_t, int32_t) {}
  virtual void CloseCapture() {}
  virtual void StartCapture() {}
  virtual void StopCapture() {}
  virtual int32_t CaptureSamples(void*, int32_t) { return 0; }
  virtual int32_t AvailableSamples() { return 0; }
  // True once a running stream has failed and its thread has ended (never for the null device).
  virtual bool StreamFailed() const { return false; }
  virtual const char* KindName() const { return "base"; }

  int32_t format = AL_FORMAT_STEREO16;
  int32_t frequency = 48000;
  int32_t updateSize = 1600;
  uint32_t listenerMask = 1;
  int32_t outputChannels = 2;
  int32_t outputOrder[9] = {};
  float panning[512][9] = {};
  WorkerThread thread;
  uint8_t* block = nullptr;
};

class ALCdevice_null final : public ALCdevice_struct {
 public:
  ~ALCdevice_null() override;
  void StartPlayback() override;
  void StopPlayback() override;
  const char* KindName() const override { return "null"; }
  // One pass of the thread's loop body at the given time: renders every block owed since t0
  // (tests drive it without the thread). Returns the blocks rendered.
  int32_t RenderDue(int64_t now);
  void ResetClock(int64_t t0) { t0_ = t0; }
  void EnsureBlock();

 private:
  static int32_t ThreadMain(WorkerThread* thread);
  int64_t t0_ = 0;
};

class ALCdevice_sdl final : public ALCdevice_struct {
 public:
  ~ALCdevice_sdl() override;
  void OpenPlayback(const char* name) override;
  void ClosePlayback() override;
  void ResetPlayback() override;
  void StartPlayback() override;
  void StopPlayback() override;
  bool StreamFailed() const override { return failed_.load(std::memory_order_acquire); }
  const char* KindName() const override { return "sdl"; }
  // Test hook: the thread's next device call counts as failed (as when the endpoint goes away).
  void FailNextCall() { failNext_.store(true); }

 private:
  static int32_t ThreadMain(WorkerThread* thread);
  uint32_t sdlDevice_ = 0;
  int32_t bufferFrames_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<bool> failNext_{false};
};

// Tests may force the null device even when an SDL driver would open; a manual null device
// starts no thread, and the test renders its blocks itself.
void AudioDevice_ForceNull(bool on, bool manual = false);

// The open output device (null before audio start).
ALCdevice_struct* AudioDevice_Current();
// When the running stream of the current device has failed: logs, closes it and opens a new
// device on the same context (SDL again, else the null device). True when it reopened.
bool AudioDevice_RecoverIfFailed();
