// The context, its listener, sources and buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/al.h"
#include "audio/al_device.h"
#include "core/console.h"
#include "core/memory_manager.h"

std::atomic<int64_t> Audio_TickTime{0};

namespace {

std::atomic<ALCcontext*> g_current{nullptr};
std::atomic<int32_t> g_error{AL_NO_ERROR};

// The current context with its mutex held for the scope; null (and nothing held) without one.
class ContextHold {
 public:
  // The pointer is loaded once and kept, so the destructor unlocks the same mutex that was locked
  // here, even if another context becomes current in between.
  ContextHold() : c_(g_current.load(std::memory_order_acquire)) {
    if (c_) c_->mutex.Lock();
  }
  ~ContextHold() {
    if (c_) c_->mutex.Unlock();
  }
  // A copy would unlock the mutex a second time when it went out of scope.
  ContextHold(const ContextHold&) = delete;
  ContextHold& operator=(const ContextHold&) = delete;
  ALCcontext* get() const { return c_; }
  explicit operator bool() const { return c_ != nullptr; }

 private:
  ALCcontext* c_;
};

void initSource(MixerSource* s) { *s = MixerSource(); }

// The two blocks come from different allocators: owned samples go back to the memory manager,
// while the name came from strdup and needs std::free. Samples without bit 0 set stay with the
// caller.
void freeBuffer(MixerBuffer* b) {
  if (b->flags & 1) MemMgr_Free(const_cast<uint8_t*>(b->data));
  std::free(b->name);
  delete b;
}

// Accepts only mono and stereo layouts, fewer than the two size functions below know. alBufferData
// relies on this check: each format accepted here has a non-zero frame size, so its modulo and
// division cannot be by zero.
bool isBufferFormat(int32_t f) {
  switch (f) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return true;
    default:
      return false;
  }
}

// Unlinks a buffer from its source's queue (the counts are the caller's).
void unlinkQueued(MixerSource* s, MixerBuffer* b) {
  // A missing neighbour means the buffer is at that end of the queue, so the source's head or tail
  // moves instead. Clearing queuedOn afterwards lets the buffer be queued again.
  if (b->queuePrev) b->queuePrev->queueNext = b->queueNext;
  else s->queueHead = b->queueNext;
  if (b->queueNext) b->queueNext->queuePrev = b->queuePrev;
  else s->queueTail = b->queuePrev;
  b->queueNext = b->queuePrev = nullptr;
  b->queuedOn = 0;
}

// A frame position from a float offset: one past every buffer's end stays there (the source then
// ends) instead of wrapping round to near the start.
uint32_t framePosition(double frames) {
  // Written as a negated comparison so that NaN gives 0 along with zero and negative offsets. The
  // upper bound is tested before the cast because converting a double outside the uint32_t range
  // is undefined.
  if (!(frames > 0)) return 0;
  return frames >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(frames);
}

}  // namespace

void AL_SetError(int32_t code) {
  // The global word is written even without a current context, so calls that fail for lack of one
  // can still be noticed through alGetError. A later error replaces an earlier unread one.
  if (ALCcontext* c = g_current.load(std::memory_order_acquire)) c->lastError = code;
  g_error.store(code, std::memory_order_release);
}

// Reading and clearing are one atomic step, so an error stored by another thread in between cannot
// be lost. The context's own lastError is left as it was.
int32_t alGetError() { return g_error.exchange(AL_NO_ERROR, std::memory_order_acq_rel); }

// Multiplied by Mixer_ChannelsOfFormat this gives the bytes of one frame: 16-bit stereo is 2 * 2 =
// 4. An unknown format gives 0, so callers must rule that out before dividing.
int32_t Mixer_BytesPerSample(int32_t f) {
  switch (f) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: case AL_FORMAT_QUAD8_LOKI:
      return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: case AL_FORMAT_QUAD16_LOKI:
      return 2;
    case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32: case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32:
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32:
      return 4;
    case AL_FORMAT_MONO_DOUBLE_EXT: case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 8;
    default:
      return 0;
  }
}

int32_t Mixer_ChannelsOfFormat(int32_t f) {
  switch (f) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE_EXT:
      return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_STEREO_DOUBLE_EXT:
      return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: case AL_FORMAT_QUAD8_LOKI:
    case AL_FORMAT_QUAD16_LOKI:
      return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      return 8;
    default:
      return 0;
  }
}

// Handles a null context, an id beyond the table and a deleted id alike by returning null, so
// callers need one test. Id 0 also finds nothing, because ids start at 1 and slot 0 stays null.
MixerSource* AL_FindSource(ALCcontext* c, uint32_t id) {
  return c && id < c->sourceById.size() ? c->sourceById[id] : nullptr;
}

MixerBuffer* AL_FindBuffer(ALCcontext* c, uint32_t id) {
  return c && id < c->bufferById.size() ? c->bufferById[id] : nullptr;
}

// ---- context ------------------------------------------------------------------------------------

ALCcontext* alcCreateContext(ALCdevice_struct* device) {
  auto* c = new ALCcontext();
  c->mutex.Init("ALC");
  c->device = device;
  return c;
}

// Takes no lock and deletes the mutex with the context, so no other thread may still be inside an
// al* call or the mixer on this context.
void alcDestroyContext(ALCcontext* c) {
  if (!c) return;
  ALCcontext* expected = c;
  // Clears the current pointer only if it still names this context; a different current context
  // stays in place.
  g_current.compare_exchange_strong(expected, nullptr);
  for (MixerSource* s = c->sourceHead; s;) {
    MixerSource* n = s->next;
    delete s;
    s = n;
  }
  // Deleted sources have left the main list and hang on the free list, so they need a walk of
  // their own.
  for (MixerSource* s = c->freeSources; s;) {
    MixerSource* n = s->next;
    delete s;
    s = n;
  }
  // Buffers go whatever their inUse count says, since the sources that could refer to them have
  // just been deleted.
  for (MixerBuffer* b = c->bufferHead; b;) {
    MixerBuffer* n = b->next;
    freeBuffer(b);
    b = n;
  }
  delete c;
}

bool alcMakeContextCurrent(ALCcontext* c) {
  // Null is accepted and leaves no current context; the setters then return without effect.
  g_current.store(c, std::memory_order_release);
  return true;
}

ALCcontext* alcGetCurrentContext() { return g_current.load(std::memory_order_acquire); }

// ---- listener -----------------------------------------------------------------------------------

void alListener3f(int32_t p, float x, float y, float z) {
  ContextHold h;
  if (!h) return;
  float* v = p == AL_POSITION ? h.get()->listenerPos : p == AL_VELOCITY ? h.get()->listenerVel : nullptr;
  if (!v) {
    AL_SetError(AL_INVALID_ENUM);
    return;
  }
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

void alListenerf(int32_t p, float value) {
  ContextHold h;
  if (!h) return;
  if (p != AL_GAIN) {
    AL_SetError(AL_INVALID_ENUM);
    return;
  }
  if (value < 0) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  h.get()->listenerGain = value;
}

void alListenerfv(int32_t p, const float* v) {
  ContextHold h;
  if (!h || !v) return;
  switch (p) {
    case AL_POSITION:
    case AL_VELOCITY:
      // alListener3f takes the context mutex again while this call holds it, which works only
      // because that mutex is re-entrant. The same goes for alListenerf below.
      alListener3f(p, v[0], v[1], v[2]);
      break;
    case AL_GAIN:
      alListenerf(p, v[0]);
      break;
    case AL_ORIENTATION:
      // Orientation is six floats: the first three are the facing direction and the next three the
      // up vector, so the caller's array must hold all six.
      std::memcpy(h.get()->listenerAt, v, 3 * sizeof(float));
      std::memcpy(h.get()->listenerUp, v + 3, 3 * sizeof(float));
      break;
    default:
      AL_SetError(AL_INVALID_ENUM);
  }
}

void alDistanceModel(int32_t model) {
  ContextHold h;
  if (!h) return;
  // The range test relies on the six models having consecutive values, 0xD001 to 0xD006. AL_NONE
  // is 0, outside that run, and is let through separately.
  if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_EXPONENT_DISTANCE_CLAMPED)) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  h.get()->distanceModel = model;
}

void ALExt_SetPlayListenerMask(uint32_t mask) {
  // Works without the mutex because the mask is atomic. alSourcePlay copies it into the source, so
  // a change here affects later plays and not sources already started.
  if (ALCcontext* c = g_current.load(std::memory_order_acquire)) c->playListenerMask.store(mask);
}

// ---- sources ------------------------------------------------------------------------------------

void alGenSources(int32_t n, uint32_t* ids) {
  ContextHold h;
  if (!h || !ids) return;
  ALCcontext* c = h.get();
  for (int32_t i = 0; i < n; ++i) {
    // A recycled source keeps the id it had, so an id can name a new source after its deletion.
    // Only when the free list is empty does the id counter advance.
    MixerSource* s = c->freeSources;
    if (s) {
      c->freeSources = s->next;
    } else {
      s = new MixerSource();
      initSource(s);
      s->id = c->nextSourceId++;
    }
    s->next = nullptr;
    s->prev = c->sourceTail;
    if (c->sourceTail) c->sourceTail->next = s;
    else c->sourceHead = s;
    c->sourceTail = s;
    // Ids index the table directly, so it needs id + 1 slots: the first source, id 1, grows it to
    // two, with slot 0 left null.
    if (s->id >= c->sourceById.size()) c->sourceById.resize(s->id + 1, nullptr);
    c->sourceById[s->id] = s;
    ids[i] = s->id;
  }
}

void alDeleteSources(int32_t n, const uint32_t* ids) {
  ContextHold h;
  if (!h || !ids) return;
  ALCcontext* c = h.get();
  for (int32_t i = 0; i < n; ++i) {
    MixerSource* s = AL_FindSource(c, ids[i]);
    if (!s) continue;
    // The neighbours are joined before next is reused as the free-list link; the other order would
    // lose the rest of the live list.
    if (s->prev) s->prev->next = s->next;
    else c->sourceHead = s->next;
    if (s->next) s->next->prev = s->prev;
    else c->sourceTail = s->prev;
    s->prev = nullptr;
    s->next = c->freeSources;
    c->freeSources = s;
    c->sourceById[s->id] = nullptr;
  }
}

void alSourcePlay(uint32_t id) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) return;
  // The old state is kept because it decides the position: a paused source resumes where it was,
  // while a source in any other state, even one already playing, restarts at frame 0.
  const int32_t old = s->state;
  s->state = AL_PLAYING;
  s->listenerMask = h.get()->playListenerMask.load();
  s->startTime = Audio_TickTime.load(std::memory_order_relaxed);
  s->justStarted = true;
  if (old != AL_PAUSED) {
    s->playPos = 0;
    s->playFrac = 0;
  }
  s->framesToRender = 0;
}

void alSourcePause(uint32_t id) {
  ContextHold h;
  if (MixerSource* s = AL_FindSource(h.get(), id)) s->state = AL_PAUSED;
}

void alSourceStop(uint32_t id) {
  ContextHold h;
  if (MixerSource* s = AL_FindSource(h.get(), id)) {
    // Marks the whole queue as processed, so that alSourceUnqueueBuffers will then accept every
    // queued buffer.
    s->processed = s->queued;
    s->state = AL_STOPPED;
  }
}

void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s || !buffers) return;
  // A buffer set with AL_BUFFER is not part of the queue: the queue replaces it, or the source
  // would go on playing (and holding) the old buffer.
  if (s->current && !s->queueHead) {
    if (s->current->inUse > 0) --s->current->inUse;
    s->current = nullptr;
    s->playPos = 0;
    s->playFrac = 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    MixerBuffer* b = AL_FindBuffer(h.get(), buffers[i]);
    if (!b) continue;
    // A buffer sits in one queue at a time; queueing it twice would tie the links in a knot.
    if (b->queuedOn != 0) continue;
    b->queueNext = nullptr;
    b->queuePrev = s->queueTail;
    if (s->queueTail) s->queueTail->queueNext = b;
    else s->queueHead = b;
    s->queueTail = b;
    // Records the owner for the duplicate check above and for ALExt_SourceHoldsBuffer. The inUse
    // count raised below keeps alDeleteBuffers and alBufferData off the buffer until it is
    // unqueued.
    b->queuedOn = s->id;
    ++s->queued;
    ++b->inUse;
  }
  // Only a source with nothing current moves to the queue's head; one in the middle of its queue
  // goes on with the buffer it has.
  if (!s->current && s->queueHead) s->current = s->queueHead;
}

void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* buffers) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) return;
  // All or nothing: asking for 3 buffers when 2 are processed reports an error and removes none.
  if (n < 0 || s->processed < n) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  for (int32_t i = 0; i < n && s->queueHead; ++i) {
    MixerBuffer* b = s->queueHead;
    unlinkQueued(s, b);
    if (buffers) buffers[i] = b->id;
    // The source must let go of a buffer that leaves the queue, because once inUse drops the
    // caller may delete it.
    if (s->current == b) s->current = nullptr;
    if (b->inUse > 0) --b->inUse;
  }
  s->queued -= n;
  s->processed -= n;
}

void alSourcef(uint32_t id, int32_t p, float v) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) return;
  // NaN fails these comparisons as well as the plain v >= 0 tests below, so it ends as
  // AL_INVALID_VALUE with the stored setting unchanged.
  auto range = [](float value, float lo, float hi) { return value >= lo && value <= hi; };
  bool ok = true;
  switch (p) {
    case AL_CONE_INNER_ANGLE:
      if ((ok = range(v, 0, 360))) s->coneInner = v;
      break;
    case AL_CONE_OUTER_ANGLE:
      if ((ok = range(v, 0, 360))) s->coneOuter = v;
      break;
    case AL_PITCH:
      // Zero is accepted but stored as 0.001, so the stored pitch stays above zero.
      if ((ok = v >= 0)) s->pitch = v < 0.001f ? 0.001f : v;
      break;
    case AL_GAIN:
      // Sets the target only. alGetSourcef reads currentGain, so a value read straight after a set
      // may still be the earlier gain.
      if ((ok = v >= 0)) s->targetGain = v;
      break;
    case AL_MIN_GAIN:
      if ((ok = range(v, 0, 1))) s->minGain = v;
      break;
    case AL_MAX_GAIN:
      if ((ok = range(v, 0, 1))) s->maxGain = v;
      break;
    case AL_REFERENCE_DISTANCE:
      if ((ok = v >= 0)) s->refDistance = v;
      break;
    case AL_ROLLOFF_FACTOR:
      if ((ok = v >= 0)) s->rolloff = v;
      break;
    case AL_CONE_OUTER_GAIN:
      if ((ok = range(v, 0, 1))) s->coneOuterGain = v;
      break;
    case AL_MAX_DISTANCE:
      if ((ok = v >= 0)) s->maxDistance = v;
      break;
    case AL_SEC_OFFSET:
      if ((ok = v >= 0)) {
        // Seconds need the current buffer's rate: 1.5 s at 44100 Hz is frame 66150. With no
        // current buffer the rate is 0 and the position becomes 0, so attach the buffer first.
        const double freq = s->current ? s->current->frequency : 0;
        s->playPos = framePosition(static_cast<double>(v) * freq);
        s->playFrac = 0;
      }
      break;
    case AL_SAMPLE_OFFSET:
      if ((ok = v >= 0)) {
        s->playPos = framePosition(v);
        s->playFrac = 0;
      }
      break;
    case AL_BYTE_OFFSET:
      ok = v >= 0;
      break;
    case AL_DOPPLER_FACTOR:
      if ((ok = range(v, 0, 1))) s->dopplerFactor = v;
      break;
    default:
      AL_SetError(AL_INVALID_ENUM);
      // Returns here so that the check after the switch cannot add a second error.
      return;
  }
  if (!ok) AL_SetError(AL_INVALID_VALUE);
}

void alSourcei(uint32_t id, int32_t p, int32_t v) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) return;
  switch (p) {
    case AL_SOURCE_RELATIVE:
      // In this switch a break means a refused value and falls to the AL_INVALID_VALUE at the end;
      // accepted values return directly.
      if (v != 0 && v != 1) break;
      s->relative = v != 0;
      return;
    case AL_LOOPING:
      if (v != 0 && v != 1) break;
      s->looping = v != 0;
      return;
    case AL_BUFFER: {
      // The buffer may be changed only on a source that has not started or has stopped; a playing
      // or paused one is refused.
      if (s->state != AL_INITIAL && s->state != AL_STOPPED) break;
      MixerBuffer* b = v != 0 ? AL_FindBuffer(h.get(), static_cast<uint32_t>(v)) : nullptr;
      // Releases only a buffer attached through AL_BUFFER. The counts of queued buffers are
      // released by alSourceUnqueueBuffers, so dropping one here too would count it twice.
      if (s->current && s->current->inUse > 0 && !s->queueHead) --s->current->inUse;
      if (b) {
        s->current = b;
        ++b->inUse;
        s->playPos = b->loopStart;
      } else {
        s->current = nullptr;
        s->processed = 0;
        s->playPos = 0;
      }
      return;
    }
    case AL_DISTANCE_MODEL:
      s->distanceModel = v;
      return;
    case AL_SOURCE_UNPANNED:
      s->unpanned = v != 0;
      return;
    default:
      AL_SetError(AL_INVALID_ENUM);
      return;
  }
  AL_SetError(AL_INVALID_VALUE);
}

void alSource3f(uint32_t id, int32_t p, float x, float y, float z) {
  ContextHold h;
  if (!h) return;
  MixerSource* s = AL_FindSource(h.get(), id);
  float* v = nullptr;
  // The parameter is checked even when the source does not exist, so an unknown one still reports
  // an error, while a known one on a missing source is silently ignored.
  if (p == AL_POSITION) v = s ? s->position : nullptr;
  else if (p == AL_VELOCITY) v = s ? s->velocity : nullptr;
  else if (p == AL_DIRECTION) v = s ? s->direction : nullptr;
  else {
    AL_SetError(AL_INVALID_ENUM);
    return;
  }
  if (!v) return;
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

// Takes no lock and does not test for null, so the caller must pass a live source and hold the
// context mutex. Dividing in double keeps large frame positions exact until the final narrowing:
// frame 22050 at 44100 Hz gives 0.5.
float Mixer_GetSourceOffsetSeconds(const MixerSource* s) {
  if ((s->state != AL_PLAYING && s->state != AL_PAUSED) || !s->current || s->current->frequency <= 0) return 0;
  return static_cast<float>(static_cast<double>(s->playPos) / s->current->frequency);
}

void alGetSourcef(uint32_t id, int32_t p, float* out) {
  ContextHold h;
  if (!out) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) {
    AL_SetError(AL_INVALID_NAME);
    return;
  }
  const bool live = s->state == AL_PLAYING || s->state == AL_PAUSED;
  switch (p) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInner; break;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuter; break;
    case AL_PITCH: *out = s->pitch; break;
    case AL_GAIN: *out = s->currentGain; break;
    case AL_MIN_GAIN: *out = s->minGain; break;
    case AL_MAX_GAIN: *out = s->maxGain; break;
    case AL_REFERENCE_DISTANCE: *out = s->refDistance; break;
    case AL_ROLLOFF_FACTOR: *out = s->rolloff; break;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
    case AL_MAX_DISTANCE: *out = s->maxDistance; break;
    case AL_SEC_OFFSET: *out = Mixer_GetSourceOffsetSeconds(s); break;
    case AL_SAMPLE_OFFSET: *out = live ? static_cast<float>(s->playPos) : 0.0f; break;
    case AL_BYTE_OFFSET: *out = 0; break;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
    default: AL_SetError(AL_INVALID_ENUM);
  }
}

void alGetSourcei(uint32_t id, int32_t p, int32_t* out) {
  ContextHold h;
  if (!out) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  MixerSource* s = AL_FindSource(h.get(), id);
  if (!s) {
    AL_SetError(AL_INVALID_NAME);
    return;
  }
  const bool live = s->state == AL_PLAYING || s->state == AL_PAUSED;
  auto trunc = [](float f) {
    // Casting a float outside the int32_t range is undefined, so such values are clamped first:
    // the default maxDistance of about 3.4e38 reads as INT32_MAX. NaN also enters this branch and
    // gives INT32_MIN.
    if (!(f > -2147483648.0f) || !(f < 2147483647.0f)) return f > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(f);
  };
  switch (p) {
    case AL_SOURCE_RELATIVE: *out = s->relative; break;
    case AL_CONE_INNER_ANGLE: *out = trunc(s->coneInner); break;
    case AL_CONE_OUTER_ANGLE: *out = trunc(s->coneOuter); break;
    case AL_LOOPING: *out = s->looping; break;
    case AL_BUFFER: *out = s->current ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = s->state; break;
    case AL_BUFFERS_QUEUED: *out = s->queued; break;
    case AL_BUFFERS_PROCESSED: *out = s->processed; break;
    case AL_REFERENCE_DISTANCE: *out = trunc(s->refDistance); break;
    case AL_ROLLOFF_FACTOR: *out = trunc(s->rolloff); break;
    case AL_MAX_DISTANCE: *out = trunc(s->maxDistance); break;
    case AL_SEC_OFFSET: *out = trunc(Mixer_GetSourceOffsetSeconds(s)); break;
    case AL_SAMPLE_OFFSET: *out = live ? static_cast<int32_t>(s->playPos) : 0; break;
    case AL_BYTE_OFFSET: *out = 0; break;
    case AL_SOURCE_TYPE: *out = AL_UNDETERMINED; break;
    case AL_DOPPLER_FACTOR: *out = trunc(s->dopplerFactor); break;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
    default: AL_SetError(AL_INVALID_ENUM);
  }
}

void ALExt_SetSourceListenerMask(uint32_t id, uint32_t mask) {
  ContextHold h;
  if (MixerSource* s = AL_FindSource(h.get(), id)) s->listenerMask = mask;
}

// ---- buffers ------------------------------------------------------------------------------------

void alGenBuffers(int32_t n, uint32_t* ids) {
  ContextHold h;
  if (!h || !ids) return;
  ALCcontext* c = h.get();
  for (int32_t i = 0; i < n; ++i) {
    auto* b = new MixerBuffer();
    // Unlike source ids, buffer ids are not recycled: the counter advances for each new buffer,
    // and a deleted id keeps a null slot in the table.
    b->id = c->nextBufferId++;
    b->prev = c->bufferTail;
    if (c->bufferTail) c->bufferTail->next = b;
    else c->bufferHead = b;
    c->bufferTail = b;
    if (b->id >= c->bufferById.size()) c->bufferById.resize(b->id + 1, nullptr);
    c->bufferById[b->id] = b;
    ids[i] = b->id;
  }
}

void alDeleteBuffers(int32_t n, const uint32_t* ids) {
  ContextHold h;
  if (!h || !ids) return;
  ALCcontext* c = h.get();
  for (int32_t i = 0; i < n; ++i) {
    MixerBuffer* b = AL_FindBuffer(c, ids[i]);
    // A buffer still attached or queued is skipped without an error and keeps its id. The caller
    // has to detach or unqueue it and then delete it again.
    if (!b || b->inUse > 0) continue;
    if (b->prev) b->prev->next = b->next;
    else c->bufferHead = b->next;
    if (b->next) b->next->prev = b->prev;
    else c->bufferTail = b->prev;
    c->bufferById[b->id] = nullptr;
    freeBuffer(b);
  }
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
  ContextHold h;
  MixerBuffer* b = AL_FindBuffer(h.get(), id);
  if (!b) {
    AL_SetError(AL_INVALID_NAME);
    return;
  }
  // A buffer in use is refused because the source holding it still relies on its present samples
  // and layout.
  if (size < 1 || b->inUse > 0) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  if (!isBufferFormat(format)) {
    AL_SetError(AL_INVALID_ENUM);
    return;
  }
  const int32_t frame = Mixer_BytesPerSample(format) * Mixer_ChannelsOfFormat(format);
  // Only whole frames are accepted: with 16-bit stereo a frame is 4 bytes, so 10 bytes are refused
  // and 12 give a frameCount of 3.
  if (size % frame != 0 || !data || frequency <= 0) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  // Mixer_SetBufferData: the data stays where the caller keeps it.
  if ((b->flags & 1) && b->data != data) {
    // Owned samples are freed when different memory replaces them, and the new block then belongs
    // to the caller. Passing the same pointer again skips this and keeps the ownership.
    MemMgr_Free(const_cast<uint8_t*>(b->data));
    b->flags &= ~1u;
  }
  b->data = static_cast<const uint8_t*>(data);
  b->format = b->origFormat = format;
  b->size = b->origSize = size;
  b->frequency = frequency;
  b->bytesPerFrame = frame;
  b->frameCount = static_cast<uint32_t>(size / frame);
  b->loopStart = 0;
}

void alGetBufferi(uint32_t id, int32_t p, int32_t* out) {
  ContextHold h;
  if (!out) {
    AL_SetError(AL_INVALID_VALUE);
    return;
  }
  MixerBuffer* b = AL_FindBuffer(h.get(), id);
  if (!b) {
    AL_SetError(AL_INVALID_NAME);
    return;
  }
  switch (p) {
    case AL_FREQUENCY: *out = b->frequency; break;
    case AL_BITS: *out = 8 * Mixer_BytesPerSample(b->format); break;
    case AL_CHANNELS: *out = Mixer_ChannelsOfFormat(b->format); break;
    case AL_SIZE: *out = b->size; break;
    default: AL_SetError(AL_INVALID_ENUM);
  }
}

bool alIsBuffer(uint32_t id) {
  ContextHold h;
  return AL_FindBuffer(h.get(), id) != nullptr;
}

// From here on the buffer frees its samples with MemMgr_Free, so they must come from that
// allocator and the caller must not free them. Call it after alBufferData, which drops the flag
// when it replaces owned samples.
void ALExt_SetBufferOwnsData(uint32_t id) {
  ContextHold h;
  if (MixerBuffer* b = AL_FindBuffer(h.get(), id)) b->flags |= 1;
}

void ALExt_MoveBufferData(uint32_t id, const void* data, int32_t size) {
  ContextHold h;
  MixerBuffer* b = AL_FindBuffer(h.get(), id);
  // A buffer that owns its samples is left alone: its memory is not the caller's to move, and
  // overwriting the pointer would lose the block.
  if (!b || b->flags & 1) return;
  if (!data || size < 0) size = 0;
  // A buffer that was never filled has bytesPerFrame 0, and using 1 instead avoids a division by
  // zero.
  const int32_t frame = b->bytesPerFrame > 0 ? b->bytesPerFrame : 1;
  b->data = static_cast<const uint8_t*>(data);
  // Cuts a partial frame off the end: 10 bytes with 4-byte frames become 8, or 2 frames. Source
  // positions are not touched, so playback goes on from the same frame.
  b->size = b->origSize = size - size % frame;
  b->frameCount = static_cast<uint32_t>(b->size / frame);
  if (b->loopStart > b->frameCount) b->loopStart = 0;
}

bool ALExt_SourceHoldsBuffer(uint32_t source, uint32_t buffer) {
  ContextHold h;
  MixerSource* s = AL_FindSource(h.get(), source);
  MixerBuffer* b = AL_FindBuffer(h.get(), buffer);
  if (!s || !b) return false;
  // Both tests are needed: a buffer set through AL_BUFFER appears only as current, while one
  // waiting in the queue is known by queuedOn, which saves walking the links.
  return s->current == b || b->queuedOn == s->id;
}

void ALExt_SetBufferName(uint32_t id, const char* name) {
  ContextHold h;
  MixerBuffer* b = AL_FindBuffer(h.get(), id);
  if (!b) return;
  std::free(b->name);
  // The name is copied, so the caller's string need not outlive this call. Null removes the
  // earlier name.
  b->name = name ? strdup(name) : nullptr;
}
