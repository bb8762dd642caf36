/*
 * Pulls float packets from an SDL capture queue on a worker thread, converts them and stores them
 * in a ring that the alcCapture functions drain. Opening by name searches what the latest
 * Capture_ListDevices call stored, so a listing has to come first. The thread keeps dequeuing
 * while capture is stopped and stores silence then, so starting and stopping only flip an atomic
 * flag. Closing joins the thread before the SDL device goes away; the ring outlives the close and
 * is freed by the destructor.
 */
#include "audio/capture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"

// ---- ring buffer --------------------------------------------------------------------------------

RingBuffer::RingBuffer(int64_t capacity) : capacity_(capacity > 1 ? capacity : 2) {
  // A capacity below 2 has been raised to 2 by now: with one byte kept free, a smaller ring could
  // hold nothing.
  mutex_.Init("VXRingBufferMutex");
  data_ = static_cast<uint8_t*>(MemMgr_Alloc(static_cast<size_t>(capacity_), __FILE__, __LINE__));
}

RingBuffer::~RingBuffer() { MemMgr_Free(data_); }

int32_t RingBuffer::Available() {
  NamedMutexLock hold(mutex_);
  return static_cast<int32_t>((capacity_ + write_ - read_) % capacity_);
}

// Copies in up to two pieces, to the end of the storage and then from its start. With capacity 10,
// read 8 and write 3, a request for 4 takes 2 bytes at offset 8 and 2 at offset 0, leaving read at
// 2.
int32_t RingBuffer::Read(void* destination, int32_t n) {
  if (n <= 0 || !destination) return 0;
  NamedMutexLock hold(mutex_);
  const int64_t avail = (capacity_ + write_ - read_) % capacity_;
  const int64_t k = std::min<int64_t>(avail, n);
  const int64_t first = std::min<int64_t>(k, capacity_ - read_);
  auto* d = static_cast<uint8_t*>(destination);
  std::memcpy(d, data_ + read_, static_cast<size_t>(first));
  std::memcpy(d + first, data_, static_cast<size_t>(k - first));
  read_ = static_cast<uint32_t>((read_ + k) % capacity_);
  return static_cast<int32_t>(k);
}

int32_t RingBuffer::Write(const void* source, int32_t n) {
  if (n <= 0 || !source) return 0;
  NamedMutexLock hold(mutex_);
  // The - 1 is the free byte. Without it a full ring would have equal positions and look empty.
  const int64_t freeBytes = (capacity_ + read_ - write_ - 1) % capacity_;
  const int64_t k = std::min<int64_t>(freeBytes, n);
  if (k <= 0) return 0;
  const int64_t first = std::min<int64_t>(k, capacity_ - write_);
  const auto* s = static_cast<const uint8_t*>(source);
  std::memcpy(data_ + write_, s, static_cast<size_t>(first));
  std::memcpy(data_, s + first, static_cast<size_t>(k - first));
  write_ = static_cast<uint32_t>((write_ + k) % capacity_);
  return static_cast<int32_t>(k);
}

// ---- conversion ---------------------------------------------------------------------------------

int32_t Capture_Convert(const void* input, int32_t frames, int32_t channels, int32_t bits, int32_t frequency,
                        int16_t* out, int32_t maxOut) {
  maxOut = std::min(maxOut, 2048);
  if (frames <= 0) return 0;
  if (channels == 1 && bits == 16) {
    const int32_t n = std::min(frames, maxOut);
    std::memcpy(out, input, static_cast<size_t>(n) * 2);
    return n;
  }
  if (bits != 32 || (channels != 1 && channels != 2)) {
    DebugConsole->WriteFormatted("Unhandled input format : %d channels, %d bits per sample\n", channels, bits);
    return -1;
  }
  const auto* in = static_cast<const float*>(input);
  // Input frames per output sample with 14 fraction bits: 48000 Hz gives 49152, so the loop takes
  // every third frame, and 2048 mono frames make 683 samples.
  const uint32_t step = static_cast<uint32_t>(static_cast<double>(frequency) / 16000.0 * 16384.0);
  if (step == 0) return 0;
  uint32_t pos = 0, frac = 0;
  int32_t made = 0;
  while (pos < static_cast<uint32_t>(frames) && made < maxOut) {
    float v;
    if (channels == 1) v = in[pos] * 32767.0f;
    else v = (in[pos * 2] * 32767.0f + in[pos * 2 + 1] * 32767.0f) * 0.5f;
    // NaN passes a clamp untouched and would reach the cast.
    v = v == v ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f;
    out[made++] = static_cast<int16_t>(v);
    frac += step;
    pos += frac >> 14;
    frac &= 16383;
  }
  return made;
}

// ---- device list --------------------------------------------------------------------------------

namespace {

// Callers get a pointer into this buffer, so each listing overwrites the previous one.
char g_list[1024];
std::vector<std::string> g_listed;  // names of the last listing, in order

bool ensureAudio() { return SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }

}  // namespace

const char* Capture_ListDevices() {
  std::memset(g_list, 0, sizeof g_list);
  g_listed.clear();
  if (!ensureAudio()) return g_list;
  const int n = SDL_GetNumAudioDevices(1);
  size_t used = 0;
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (!name) continue;
    const size_t len = std::strlen(name);
    // The 2 covers the name's NUL and the empty name that ends the list, already zero from the
    // memset. With 1000 bytes used, a 22-character name still fits.
    if (used + len + 2 > sizeof g_list) {
      DebugConsole->WriteFormatted("out of space for device string %d\n", i);
      break;
    }
    std::memcpy(g_list + used, name, len + 1);
    used += len + 1;
    g_listed.emplace_back(name);
  }
  return g_list;
}

// ---- capture device -----------------------------------------------------------------------------

ALCdevice_capture::~ALCdevice_capture() {
  // The thread writes to ring_ until CloseCapture has joined it, so the ring may only be deleted
  // afterwards.
  CloseCapture();
  delete ring_;
}

void ALCdevice_capture::OpenCapture(int32_t frequency, int32_t bufferSamples) {
  if (!ensureAudio()) return;
  SDL_AudioSpec want{}, have{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  // The callback in want stays null, which selects queue mode. A format change is not allowed, so
  // SDL delivers 32-bit floats whatever the hardware uses; rate and channels may differ and are
  // read back from have.
  sdlDevice_ = SDL_OpenAudioDevice(endpoint, 1, &want, &have,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (sdlDevice_ == 0) {
    DebugConsole->WriteFormatted("SDL_OpenAudioDevice (capture) failed: %s\n", SDL_GetError());
    return;
  }
  captureFrequency_ = have.freq;
  channels_ = have.channels;
  bits_ = 32;
  if (captureFrequency_ != frequency || channels_ != 1)
    DebugConsole->WriteFormatted("Capture device uses the closest match: %d channels, %d Hz\n", channels_,
                                 captureFrequency_);
  SDL_PauseAudioDevice(sdlDevice_, 0);
  // The ring must exist before the thread starts, because ThreadMain uses it without a null check.
  // Its size is in bytes, two per sample.
  ring_ = new RingBuffer(2 * static_cast<int64_t>(bufferSamples));
  thread.Start(ThreadMain, reinterpret_cast<uint64_t>(this), "ALCdevice_capture recording",
               WorkerThread::kPriorityNormal);
}

void ALCdevice_capture::CloseCapture() {
  if (!sdlDevice_) return;
  SDL_PauseAudioDevice(sdlDevice_, 1);
  {
    NamedMutexLock hold(*thread.TermMutex());
    thread.RequestStop();
  }
  // ThreadMain dequeues by device id, so it must have ended before the device is closed. Clearing
  // the id afterwards makes a second CloseCapture return at once.
  thread.Join();
  SDL_CloseAudioDevice(sdlDevice_);
  sdlDevice_ = 0;
}

int32_t ALCdevice_capture::ThreadMain(WorkerThread* t) {
  auto* self = reinterpret_cast<ALCdevice_capture*>(t->UserValue());
  const int32_t frameBytes = 4 * self->channels_;
  // Rounded down to whole frames, so that a packet does not end inside one.
  const uint32_t maxBytes = static_cast<uint32_t>(sizeof self->packet_ / frameBytes * frameBytes);
  while (!t->StopRequested()) {
    const uint32_t got = SDL_DequeueAudio(self->sdlDevice_, self->packet_, maxBytes);
    if (got == 0) {
      SDL_Delay(5);
      continue;
    }
    const int32_t frames = static_cast<int32_t>(got) / frameBytes;
    if (!self->capturing_.load()) std::memset(self->packet_, 0, got);
    const int32_t made = Capture_Convert(self->packet_, frames, self->channels_, self->bits_, self->captureFrequency_,
                                         self->output_, 2048);
    if (made > 0) self->ring_->Write(self->output_, made * 2);
  }
  return 0;
}

int32_t ALCdevice_capture::CaptureSamples(void* buffer, int32_t samples) {
  return ring_ ? ring_->Read(buffer, samples * 2) : 0;
}

int32_t ALCdevice_capture::AvailableSamples() { return ring_ ? ring_->Available() / 2 : 0; }

ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t, int32_t, int32_t) {
  if (!name) return nullptr;
  for (size_t i = 0; i < g_listed.size(); ++i) {
    if (g_listed[i] != name) continue;
    auto* dev = new ALCdevice_capture();
    // The device borrows this string from g_listed, which the next listing clears, so endpoint
    // must not be read once OpenCapture has returned.
    dev->endpoint = g_listed[i].c_str();
    // The caller's frequency, format and size are ignored; the ring of 32000 samples spans two
    // seconds.
    dev->OpenCapture(16000, 32000);
    if (dev->IsOpen()) return dev;
    delete dev;
    return nullptr;
  }
  DebugConsole->WriteFormatted("could not find device %s\n", name);
  return nullptr;
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
  if (!device) return false;
  device->StopCapture();
  device->CloseCapture();
  delete device;
  return true;
}

void alcCaptureStart(ALCdevice_struct* device) {
  if (device) device->StartCapture();
}
void alcCaptureStop(ALCdevice_struct* device) {
  if (device) device->StopCapture();
}
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
  if (device) device->CaptureSamples(buffer, samples);
}
