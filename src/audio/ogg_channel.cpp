#include "audio/ogg_channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "platform/sandbox.h"

namespace {

size_t memRead(void* dest, size_t size, size_t count, void* source) {
  auto* m = static_cast<OggMemory*>(source);
  if (!m->data || m->pos >= m->size || size == 0) return 0;
  size_t want = size * count;
  if (count != 0 && want / count != size) want = SIZE_MAX;
  const size_t n = std::min(want, m->size - m->pos);
  std::memcpy(dest, m->data + m->pos, n);
  m->pos += n;
  return n;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<OggMemory*>(source);
  int64_t pos;
  switch (whence) {
    case 0: pos = offset; break;
    case 1: pos = static_cast<int64_t>(m->pos) + offset; break;
    case 2: pos = static_cast<int64_t>(m->size) - offset; break;
    default: return -1;
  }
  if (pos < 0) return -1;
  if (static_cast<uint64_t>(pos) > m->size) {
    m->pos = m->size;
    return -1;
  }
  m->pos = static_cast<size_t>(pos);
  return 0;
}

int memClose(void*) { return 0; }
long memTell(void* source) { return static_cast<long>(static_cast<OggMemory*>(source)->pos); }

}  // namespace

const ov_callbacks kOggMemoryCallbacks = {memRead, memSeek, memClose, memTell};

void OggErrorText::Append(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(lock);
  const size_t have = std::strlen(text);
  std::snprintf(text + have, sizeof text - have, "%s", line);
  pending = true;
}

void OggErrorText::Flush(int32_t id) {
  std::lock_guard<std::mutex> hold(lock);
  if (!pending) return;
  DebugConsole->WriteFormatted("(%d): ", id);
  DebugConsole->WriteFormatted("%s", text);
  text[0] = 0;
  pending = false;
}

bool SOggChannel::Make(uint32_t sourceId, int32_t slotIndex) {
  source = sourceId;
  slot = slotIndex;
  if (!made) {
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(1, &bufA);
    alGenBuffers(1, &bufB);
    Audio_CheckError("SOggChannel alGenBuffers");
    made = true;
  }
  if (!decode) decode = static_cast<uint8_t*>(MemMgr_Alloc(2 * kOggHalf, __FILE__, __LINE__));
  return bufA != 0 && bufB != 0;
}

void SOggChannel::Free() {
  Close();
  if (made) {
    alDeleteBuffers(1, &bufA);
    alDeleteBuffers(1, &bufB);
  }
  made = false;
  bufA = bufB = 0;
  MemMgr_Free(decode);
  decode = nullptr;
}

bool SOggChannel::Open(OggErrorText& errors) {
  SoundAsset* s = current;
  if (!s) return false;
  if (s->streamed) {
    FILE* f = s->resolvedPath ? LoadSave_OpenReadStream(s->resolvedPath) : nullptr;
    if (!f) {
      errors.Append("Could not open Ogg file %s\n", s->resolvedPath ? s->resolvedPath : "(null)");
      return false;
    }
    const int r = ov_open(f, &vf, nullptr, 0);
    if (r != 0) {
      std::fclose(f);
      errors.Append("ov_open error %d\n", r);
      return false;
    }
  } else {
    memory.data = s->oggData;
    memory.size = s->oggData ? static_cast<size_t>(std::max(s->oggSize, 0)) : 0;
    memory.pos = 0;
    const int r = ov_open_callbacks(&memory, &vf, nullptr, 0, kOggMemoryCallbacks);
    if (r != 0) {
      errors.Append("ov_open_callbacks error %d\n", r);
      return false;
    }
  }
  open = true;
  const vorbis_info* vi = ov_info(&vf, -1);
  channels = vi ? vi->channels : 1;
  rate = vi ? static_cast<int32_t>(vi->rate) : 0;
  totalSamples = ov_pcm_total(&vf, -1);
  // Only mono and stereo streams become 16-bit buffers; anything else is not playable here.
  if ((channels != 1 && channels != 2) || rate <= 0) {
    errors.Append("unsupported Ogg stream: %d channels at %d Hz\n", channels, rate);
    Close();
    return false;
  }
  return true;
}

void SOggChannel::Close() {
  if (source) {
    // The stop counts every queued buffer processed: the channel's count goes to 0 in the same step.
    ContextLock hold;
    alSourceStop(source);
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    uint32_t ids[8];
    while (queued > 0) {
      const int32_t n = std::min(queued, 8);
      alSourceUnqueueBuffers(source, n, ids);
      queued -= n;
    }
    alGetError();
    consumed.store(0);
  }
  if (open) ov_clear(&vf);
  open = false;
  state = 0;
  consumed.store(0);
}

int32_t SOggChannel::Fill(uint32_t buffer, bool loop, OggErrorText& errors) {
  if (!open) return 0;
  uint8_t* p = CurrentHalf();
  int32_t got = 0;
  bool rewound = false;
  while (got < kOggHalf) {
    int bitstream = 0;
    const long r = ov_read(&vf, reinterpret_cast<char*>(p + got), kOggHalf - got, &bitstream);
    if (r < 0) {
      errors.Append("ov_read error: %d\n", static_cast<int>(r));
      half ^= 1;
      return 0;
    }
    if (r == 0) {
      // A stream that ends at once after a rewind holds nothing: stop instead of spinning.
      if (!loop || rewound) break;
      const int s = ov_raw_seek(&vf, 0);
      if (s != 0) {
        errors.Append("ov_raw_seek error %d\n", s);
        break;
      }
      rewound = true;
      continue;
    }
    rewound = false;
    got += static_cast<int32_t>(r);
  }
  const int32_t frame = 2 * channels;
  got -= got % frame;
  if (got > 0 && buffer) {
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, p, got, rate);
    alGetError();
  }
  half ^= 1;
  return got;
}

bool Ogg_OpenForInfo(SoundAsset* s, OggVorbis_File* vf, OggMemory* memory, FILE** file) {
  *file = nullptr;
  if (s->streamed) {
    FILE* f = s->resolvedPath ? LoadSave_OpenReadStream(s->resolvedPath) : nullptr;
    if (!f) return false;
    if (ov_open(f, vf, nullptr, 0) != 0) {
      std::fclose(f);
      return false;
    }
    *file = f;
    return true;
  }
  if (!s->oggData || s->oggSize <= 0) return false;
  memory->data = s->oggData;
  memory->size = static_cast<size_t>(s->oggSize);
  memory->pos = 0;
  return ov_open_callbacks(memory, vf, nullptr, 0, kOggMemoryCallbacks) == 0;
}

void Ogg_PlayWithMask(uint32_t source, uint32_t mask) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c) return;
  NamedMutexLock hold(c->mutex);
  ALExt_SetPlayListenerMask(mask);
  alSourcePlay(source);
}
