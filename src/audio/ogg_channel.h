// Ogg Vorbis streaming pieces shared by the streaming threads and the sync groups: the decoding
// channel (one Tremor decoder, two 16384-byte halves, two mixer buffers) and the memory callbacks.
//
// A channel's halves are handed to its mixer buffers in place, so a half is refilled only after
// its buffer has left the source's queue. Decoder, halves, counters and state belong to the
// worker thread; the command byte, pending sound, offset, mask and active flag are written under
// the owning thread's "OggMutex".
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/audio_internal.h"

constexpr int32_t kOggHalf = 16384;

// Command bits.
constexpr uint8_t kOggStart = 1;
constexpr uint8_t kOggLoop = 2;
constexpr uint8_t kOggStop = 8;
constexpr uint8_t kOggOffset = 16;

struct OggMemory {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

extern const ov_callbacks kOggMemoryCallbacks;

// Appends a formatted message (at most 255 characters) to an error text of 2048. The worker
// thread appends while the game thread flushes, so both take the text's own lock.
struct OggErrorText {
  char text[2048] = {};
  bool pending = false;
  std::mutex lock;
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes the pending text to the debug console after "(<id>): " and clears it.
  void Flush(int32_t id);
};

struct SOggChannel {
  OggVorbis_File vf{};
  bool open = false;
  int32_t channels = 1;
  int32_t rate = 0;
  uint8_t* decode = nullptr;  // 2 x kOggHalf
  int32_t half = 0;
  uint32_t bufA = 0, bufB = 0;
  bool made = false;
  uint32_t source = 0;
  int32_t state = 0;  // 0 closed, 1 once, 2 looped, 3 end reached
  bool active = false;
  uint8_t command = 0;
  SoundAsset* pending = nullptr;
  SoundAsset* current = nullptr;
  float startOffset = 0;
  int32_t offsetMs = 0;
  std::atomic<int32_t> consumed{0};
  uint32_t mask = 1;
  OggMemory memory;
  int64_t totalSamples = 0;
  float lastGain = 0;
  int32_t slot = -1;

  // Decoding memory and mixer buffers (source 0: a sync-group member).
  bool Make(uint32_t sourceId, int32_t slotIndex);
  void Free();
  // Opens the current sound (file or memory); false after appending the error.
  bool Open(OggErrorText& errors);
  // Stops the source, unqueues everything and clears the decoder.
  void Close();
  // Decodes up to one half into the current half and gives it to buffer (0: decode only).
  // Returns the bytes decoded; the halves switch.
  int32_t Fill(uint32_t buffer, bool loop, OggErrorText& errors);
  uint8_t* CurrentHalf() { return decode + half * kOggHalf; }
};

// Holds the current context's mutex (re-entrant), so that several AL calls and the channel's
// own counts change as one step for the mixer and for readers of the track position.
class ContextLock {
 public:
  ContextLock() : context_(alcGetCurrentContext()) {
    if (context_) context_->mutex.Lock();
  }
  ~ContextLock() {
    if (context_) context_->mutex.Unlock();
  }
  ContextLock(const ContextLock&) = delete;
  ContextLock& operator=(const ContextLock&) = delete;

 private:
  ALCcontext* context_;
};

// Opens a sound's stream just to read its information (rate, channels, total samples).
bool Ogg_OpenForInfo(SoundAsset* sound, OggVorbis_File* vf, OggMemory* memory, FILE** file);

// Plays a source with a listener mask, both under the context mutex.
void Ogg_PlayWithMask(uint32_t source, uint32_t mask);
