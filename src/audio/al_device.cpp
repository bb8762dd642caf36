// Output devices: the SDL queue-mode device, the null device, opening with fall-back.
#include "audio/al_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "audio/capture.h"
#include "audio/mixer.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/memory_manager.h"

namespace {

// Opens an output device, runs the thread that pulls blocks from the mixer, and holds the current
// device and context. For the SDL attempt, alcOpenDevice calls OpenPlayback, Mixer_SetupSpeakers,
// ResetPlayback and StartPlayback in that order and reads the AL error code after each. Stopping
// has two halves: StopPlayback only raises the stop request, and the destructor joins the thread
// before it frees the block that thread renders into. A stream that dies sets a flag, which
// AudioDevice_RecoverIfFailed uses to replace the device.
std::atomic<bool> g_forceNull{false};
std::atomic<bool> g_manualNull{false};
ALCdevice_struct* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_openDone = false;

void stopThread(WorkerThread& t) {
  NamedMutexLock hold(*t.TermMutex());
  t.RequestStop();
}

}  // namespace

void AudioDevice_ForceNull(bool on, bool manual) {
  g_forceNull.store(on);
  // Manual mode counts only together with the forced null device, so turning the force off also
  // clears it.
  g_manualNull.store(on && manual);
}
ALCdevice_struct* AudioDevice_Current() { return g_device; }

// ---- null device --------------------------------------------------------------------------------

ALCdevice_null::~ALCdevice_null() {
  // The join does not itself ask the loop to end, so StopPlayback must have run first, as
  // alcCloseDevice does.
  thread.Join();
  MemMgr_Free(block);
}

void ALCdevice_null::EnsureBlock() {
  if (!block) {
    const size_t bytes = static_cast<size_t>(Mixer_BytesPerSample(format)) * Mixer_ChannelsOfFormat(format) * updateSize;
    block = static_cast<uint8_t*>(MemMgr_Alloc(bytes, __FILE__, __LINE__));
  }
}

int32_t ALCdevice_null::RenderDue(int64_t now) {
  EnsureBlock();
  // The clock counts microseconds. With 100000 elapsed at 48000 Hz, 4800 frames are due, which is
  // three blocks of 1600.
  int64_t due = (now - t0_) * frequency / 1000000;
  int32_t blocks = 0;
  while (due >= updateSize) {
    Mixer_RenderBlock(this, block, updateSize);
    Mixer_AdvanceSources(this, updateSize);
    // The start time moves by whole blocks only, so a part block stays owed to the next call. One
    // block of 1600 frames at 48000 Hz moves it by 33333.
    t0_ += static_cast<int64_t>(updateSize) * 1000000 / frequency;
    due -= updateSize;
    ++blocks;
  }
  return blocks;
}

int32_t ALCdevice_null::ThreadMain(WorkerThread* t) {
  auto* self = reinterpret_cast<ALCdevice_null*>(t->UserValue());
  self->EnsureBlock();
  self->ResetClock(Clock_Now());
  while (!t->StopRequested()) {
    // Sleeps only when nothing was due, so a late thread catches up without pausing.
    if (self->RenderDue(Clock_Now()) == 0) SDL_Delay(1);
  }
  return 0;
}

void ALCdevice_null::StartPlayback() {
  // No thread is started in manual mode; the caller drives RenderDue itself, which allocates the
  // block when needed.
  if (g_manualNull.load()) return;
  thread.Start(ThreadMain, reinterpret_cast<uint64_t>(this), "ALCdevice_null thread", WorkerThread::kPriorityNormal);
}

void ALCdevice_null::StopPlayback() { stopThread(thread); }

// ---- SDL device ---------------------------------------------------------------------------------

ALCdevice_sdl::~ALCdevice_sdl() {
  stopThread(thread);
  thread.Join();
  ClosePlayback();
  MemMgr_Free(block);
}

void ALCdevice_sdl::OpenPlayback(const char*) {
  // The force flag is tested first, so a forced null device never initialises SDL audio. Failure
  // is reported through the AL error code, which alcOpenDevice reads.
  if (g_forceNull.load() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;  // queue mode: the device thread pushes blocks
  // Only the rate may differ from the request. SDL converts format and channel count, so the
  // four-byte stereo frame assumed by ThreadMain holds.
  sdlDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (sdlDevice_ == 0) {
    DebugConsole->WriteFormatted("SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
    // The handle is still 0 here, so ClosePlayback would return early; the subsystem reference has
    // to be given back now.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  frequency = have.freq > 0 ? have.freq : 48000;
  format = AL_FORMAT_STEREO16;
  outputChannels = 2;
  bufferFrames_ = std::max<int32_t>(have.samples, 256);
}

void ALCdevice_sdl::ResetPlayback() {
  // SDL opens a device paused, so without this call queued blocks would never play.
  if (sdlDevice_) SDL_PauseAudioDevice(sdlDevice_, 0);
}

void ALCdevice_sdl::ClosePlayback() {
  // A zero handle makes a second call harmless, which matters because both alcCloseDevice and the
  // destructor call this.
  if (!sdlDevice_) return;
  SDL_CloseAudioDevice(sdlDevice_);
  sdlDevice_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t ALCdevice_sdl::ThreadMain(WorkerThread* t) {
  auto* self = reinterpret_cast<ALCdevice_sdl*>(t->UserValue());
  const int32_t frameBytes = 4;
  // Keep about two device periods queued: low latency without starving the device.
  const int32_t target = self->bufferFrames_ * 2;
  // Half a device period, at least 1 ms. For 1024 frames at 48000 Hz, 1024000 / 48000 gives 21,
  // and half of that is 10 ms.
  const int32_t waitMs = std::max(1, self->bufferFrames_ * 1000 / self->frequency / 2);
  while (!t->StopRequested()) {
    if (self->failNext_.load() || SDL_GetAudioDeviceStatus(self->sdlDevice_) == SDL_AUDIO_STOPPED) break;
    const int32_t queued = static_cast<int32_t>(SDL_GetQueuedAudioSize(self->sdlDevice_)) / frameBytes;
    // Tops the queue up to the target. With a target of 2048 frames and 1500 queued, 548 are
    // rendered; n can never exceed the target, which is the size of the block.
    const int32_t n = target - queued;
    if (n <= 0) {
      SDL_Delay(static_cast<uint32_t>(waitMs));
      continue;
    }
    Mixer_RenderBlock(self, self->block, n);
    Mixer_AdvanceSources(self, n);
    if (SDL_QueueAudio(self->sdlDevice_, self->block, static_cast<uint32_t>(n * frameBytes)) != 0) break;
  }
  // Leaving the loop on a stop request is a normal close; any other exit is a stream failure. The
  // release store pairs with the acquire load in StreamFailed.
  if (!t->StopRequested()) self->failed_.store(true, std::memory_order_release);
  return 0;
}

void ALCdevice_sdl::StartPlayback() {
  if (!sdlDevice_) return;
  // Room for two periods of four-byte frames, matching the target in ThreadMain: 1024 frames need
  // 8192 bytes. Change both together.
  if (!block) block = static_cast<uint8_t*>(MemMgr_Alloc(static_cast<size_t>(bufferFrames_) * 2 * 4, __FILE__, __LINE__));
  thread.Start(ThreadMain, reinterpret_cast<uint64_t>(this), "ALCdevice_sdl playback",
               WorkerThread::kPriorityTimeCritical);
}

void ALCdevice_sdl::StopPlayback() { stopThread(thread); }

// ---- opening ------------------------------------------------------------------------------------

ALCdevice_struct* alcOpenDevice(const char*) {
  ALCdevice_struct* dev = new ALCdevice_sdl();
  bool ok = true;
  dev->OpenPlayback("null");
  ok = ok && alGetError() == 0;
  if (ok) {
    Mixer_SetupSpeakers(dev);
    ok = alGetError() == 0;
  }
  if (ok) {
    dev->ResetPlayback();
    ok = alGetError() == 0;
  }
  if (ok) {
    dev->StartPlayback();
    ok = alGetError() == 0;
  }
  if (ok) return dev;
  // The destructor stops and joins the thread and closes SDL, so this works whichever step failed.
  delete dev;
  ReleaseConsole->WriteFormatted("Could not initialize audio output device.  Falling back to use dummy output.\n");
  dev = new ALCdevice_null();
  dev->OpenPlayback("null");
  Mixer_SetupSpeakers(dev);
  dev->ResetPlayback();
  dev->StartPlayback();
  // The null device's steps are not checked, so callers get a device even when SDL fails.
  return dev;
}

void alcCloseDevice(ALCdevice_struct* dev) {
  if (!dev) return;
  dev->StopPlayback();
  dev->ClosePlayback();
  delete dev;
}

bool SoundHardware_OpenDefaultDevice(int* argc, char** argv) {
  // Refuses a second open until SoundHardware_CloseDefaultDevice has run, and requires both
  // arguments or neither.
  if (g_openDone || ((argc == nullptr) != (argv == nullptr))) return false;
  ALCdevice_struct* dev = alcOpenDevice(nullptr);
  ALCcontext* ctx = dev ? alcCreateContext(dev) : nullptr;
  if (!ctx) {
    alcCloseDevice(dev);
    return false;
  }
  alcMakeContextCurrent(ctx);
  g_device = dev;
  g_context = ctx;
  g_openDone = true;
  return true;
}

void SoundHardware_CloseDefaultDevice() {
  // The device goes first: deleting it joins its thread, so that thread has ended before the
  // context is destroyed.
  if (g_device) alcCloseDevice(g_device);
  g_device = nullptr;
  if (g_context) alcDestroyContext(g_context);
  g_context = nullptr;
  g_openDone = false;
  Mixer_LastBlockTime.store(0);
  Audio_TickTime.store(0);
}

bool AudioDevice_RecoverIfFailed() {
  if (!g_device || !g_device->StreamFailed() || !g_context) return false;
  ReleaseConsole->WriteFormatted("Audio output stream failed; reopening the output device.\n");
  alcCloseDevice(g_device);
  g_device = alcOpenDevice(nullptr);
  // The context object is kept across the reopen; only its device pointer changes.
  g_context->device = g_device;
  return true;
}

const char* alcGetString(ALCdevice_struct* device, int32_t parameter) {
  if (parameter == ALC_DEVICE_SPECIFIER) return device ? "DUDiraRA Device" : nullptr;
  if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
    if (!device) return Capture_ListDevices();
    DebugConsole->WriteFormatted(
        "DUDiraRa alcGetString currently does not support getting the name of a device\n");
    return nullptr;
  }
  DebugConsole->WriteFormatted("DUDiraRa alcGetString currently does not support parameter %d\n", parameter);
  return nullptr;
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out) {
  if (parameter != ALC_CAPTURE_SAMPLES) {
    DebugConsole->WriteFormatted("DUDiraRa alcGetIntegerv currently does not support parameter %d\n", parameter);
    return;
  }
  // A null device reports zero samples, and nothing is written when the caller has no room for one
  // value.
  if (out && size >= 1) *out = device ? device->AvailableSamples() : 0;
}
