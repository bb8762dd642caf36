// Buffer sounds (a byte range of a script buffer played in place) and play queues (a voice that
// plays queued buffer sounds one after another, reporting each finished piece in an event of
// kind 74). A buffer sound holds one reference on its buffer, so buffer_delete refuses it.
#include <algorithm>

#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_interface.h"

namespace {

// Turns byte ranges of script buffers into mixer buffers, and chains them on a single source for
// play queues. Audio_QueueSound makes a buffer sound and appends it to the queue's source; once
// the mixer is done with a piece, Audio_ReportQueues has it unqueued, freed and reported. Freeing
// a sound stops the voices that use it, which can lead back into the reporting code, so the order
// of steps in the free functions matters. Ids handed out are a table index plus a base, and the
// move hooks keep the sounds pointing into a script buffer whose memory is replaced.
constexpr int32_t kU8 = 1;
constexpr int32_t kS16 = 4;

// The hint is left at the entry taken (the caller fills it), so a failed create that empties it
// again needs no lowering.
int32_t takeEntry(std::vector<SoundAsset*>& table, size_t& hint, size_t growth) {
  // Entries below the hint are in use, because each free lowers the hint to its own index if that
  // is smaller, so the search can start there.
  for (size_t i = std::min(hint, table.size()); i < table.size(); ++i)
    if (!table[i]) return static_cast<int32_t>(hint = i);
  const size_t at = table.size();
  // No gap was left. With 16 full entries and a growth of 16, entry 16 is returned and 17 to 31
  // stay null for later calls.
  table.resize(table.size() + growth, nullptr);
  return static_cast<int32_t>(hint = at);
}

// Gives back the reference taken in Audio_CreateBufferSound; a buffer that no longer exists is
// ignored. The table is told after the count went down, so it sees the new value.
void releaseBuffer(int32_t index) {
  BufferObject* b = Buffer_Get(index);
  if (!b) return;
  --b->pendingCount;
  if (b->pendingCount < 0) DebugConsole->WriteFormatted("Decrementing buffer ref count to less than zero\n");
  Buffer_NoteUnheld(index);
}

// The buffer_id is the script buffer, not the buffer sound, and is -1 when unqueueOne could not
// trace the piece. The queue_shutdown value marks pieces reported because their queue is going
// away.
void postQueueEvent(int32_t queueId, int32_t buffer, bool shutdown) {
  const int32_t map = DSMap_New();
  DSMap_InsertReal(map, "queue_id", queueId);
  DSMap_InsertReal(map, "buffer_id", buffer);
  DSMap_InsertReal(map, "queue_shutdown", shutdown ? 1 : 0);
  Audio_PostEvent(map, 74);
}

// Unqueues one processed buffer from the source and frees the buffer sound that owned it (unless
// it is being freed already, which is what stopped the queue); returns the script buffer it came
// from (-1 when none).
int32_t unqueueOne(uint32_t src) {
  // Stays 0 when nothing could be unqueued, which is how the failure is noticed.
  uint32_t id = 0;
  alSourceUnqueueBuffers(src, 1, &id);
  if (id == 0) return -1;
  AudioState& s = Audio();
  const auto it = s.bufferSoundOfMixer.find(id);
  if (it == s.bufferSoundOfMixer.end()) return -1;
  const int32_t entry = it->second;
  SoundAsset* a = s.bufferSounds[static_cast<size_t>(entry)];
  // Read before the free below, which deletes the sound.
  const int32_t reported = a->sourceBuffer;
  if (!a->destroyed) Audio_FreeBufferSound(kBufferSoundBase + entry);
  return reported;
}

bool isQueueVoice(const AudioVoice* v) {
  return v->soundId >= kQueueBase && v->soundId < kStreamBase;
}

// The context whose mutex a buffer move holds, from before the old block is freed until every
// buffer sound of the buffer points into the new one.
ALCcontext* g_moveHold = nullptr;

// Keeps the mixer off the sample memory while the block is replaced. The context is remembered
// rather than looked up again, so that the unlock reaches the mutex that was locked.
void beforeBufferMove() {
  g_moveHold = alcGetCurrentContext();
  if (g_moveHold) g_moveHold->mutex.Lock();
}

void afterBufferMove(BufferObject* b) {
  for (SoundAsset* a : Audio().bufferSounds) {
    if (!a || a->mixerBuffer <= 0 || Buffer_Get(a->sourceBuffer) != b) continue;
    // The buffer may have shrunk. For a sound at offset 600 with length 400, a new size of 800
    // leaves 200 bytes at 600, and a new size of 500 leaves 0 bytes at 500. The stored offset and
    // length stay as they are, so a later growth brings the full range back.
    const int32_t at = std::min(a->bufferOffset, b->size);
    const int32_t left = std::clamp(b->size - a->bufferOffset, 0, a->bufferLength);
    ALExt_MoveBufferData(static_cast<uint32_t>(a->mixerBuffer), b->data + at, left);
  }
  if (g_moveHold) g_moveHold->mutex.Unlock();
  g_moveHold = nullptr;
}

}  // namespace

int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
  if (format != kU8 && format != kS16) {
    Runtime_FatalError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  BufferObject* b = Buffer_Get(buffer);
  if (!b) {
    DebugConsole->WriteFormatted("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
    return -1;
  }
  if (b->used == 0) {
    DebugConsole->WriteFormatted("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
    return -1;
  }
  rate = std::clamp(rate, 1000, 48000);
  if (channels < 0 || channels > 2) {
    Runtime_FatalError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  if (offset < 0) offset = 0;
  const int32_t used = std::min(b->used, b->size);
  // Added in 64 bits so that a large offset plus length cannot wrap. With 1000 bytes used, offset
  // 200 and length 900 are refused, since 1100 exceeds 1000.
  if (length < 0 || static_cast<int64_t>(offset) + length > used) {
    DebugConsole->WriteFormatted(
        "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
        length);
    return -1;
  }
  // Zero asks for everything after the offset: 800 bytes with 1000 used and offset 200.
  if (length == 0) length = used - offset;
  // Only 1 gives two channels; 0 and 2 both make mono data.
  const bool stereo = channels == 1;
  const int32_t alFormat = format == kU8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                         : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
  auto& table = Audio().bufferSounds;
  const int32_t entry = takeEntry(table, Audio().bufferSoundHint, 16);
  auto* a = new SoundAsset();
  table[static_cast<size_t>(entry)] = a;
  uint32_t id = 0;
  alGenBuffers(1, &id);
  if (Audio_CheckError("Audio_CreateBufferSound(1)") != 0 || id == 0) {
    delete a;
    table[static_cast<size_t>(entry)] = nullptr;
    return -1;
  }
  a->mixerBuffer = static_cast<int32_t>(id);
  alBufferData(id, alFormat, b->data + offset, length, rate);
  if (Audio_CheckError("Audio_CreateBufferSound(2)") != 0) {
    delete a;
    table[static_cast<size_t>(entry)] = nullptr;
    DebugConsole->WriteFormatted(
        "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
    return -1;
  }
  a->channels = stereo ? 2 : 1;
  const int32_t bytesPerSample = format == kU8 ? 1 : 2;
  // Seconds: 176400 bytes of 16-bit stereo at 44100 are divided by 44100 * 2 * 2, which gives 1.
  a->length = static_cast<float>(length) / static_cast<float>(rate * bytesPerSample * a->channels);
  a->sourceBuffer = buffer;
  a->bufferOffset = offset;
  a->bufferLength = length;
  // Counted after the last failure exit, so a refused sound leaves the buffer's count as it was.
  ++b->pendingCount;
  Audio().bufferSoundOfMixer[id] = entry;
  return kBufferSoundBase + entry;
}

// Returns false for an id outside the table, an empty entry or a sound already being freed. The
// table entry and the mixer mapping are cleared only after the voices are stopped, because
// unqueueOne looks up both when a stopped queue reports its pieces.
bool Audio_FreeBufferSound(int32_t id) {
  auto& table = Audio().bufferSounds;
  // In 64 bits: an id near INT32_MIN minus the base overflows an int.
  const int64_t entry = int64_t(id) - kBufferSoundBase;
  if (entry < 0 || static_cast<size_t>(entry) >= table.size() || !table[static_cast<size_t>(entry)]) return false;
  SoundAsset* a = table[static_cast<size_t>(entry)];
  // Freed once: a queue stopped below reports this piece without freeing it again.
  if (a->destroyed) return false;
  a->destroyed = true;
  const uint32_t buffer = a->mixerBuffer > 0 ? static_cast<uint32_t>(a->mixerBuffer) : 0;
  for (AudioVoice* v : Audio().voices) {
    if (!v) continue;
    // A queue's voice plays the sound's samples too, while they are queued on its source.
    const bool queued =
        isQueueVoice(v) && buffer && ALExt_SourceHoldsBuffer(Audio_SlotSource(v->slot), buffer);
    if ((v->active && v->soundId == id) || queued) Audio_StopVoice(v, true);
  }
  // Follows the stops, since until then a voice could still be reading the script buffer's memory.
  releaseBuffer(a->sourceBuffer);
  if (buffer) Audio().bufferSoundOfMixer.erase(buffer);
  table[static_cast<size_t>(entry)] = nullptr;
  size_t& hint = Audio().bufferSoundHint;
  // Keeps the rule takeEntry relies on, that no free entry lies below the hint.
  hint = std::min(hint, static_cast<size_t>(entry));
  delete a;
  return true;
}

// Queues go first, since freeing one also frees and reports the sounds still queued on it; the
// second loop takes the sounds that remain. The hints go back to 0 together with the emptied
// tables.
void Audio_FreeAllBufferSounds() {
  AudioState& s = Audio();
  for (size_t i = 0; i < s.queues.size(); ++i)
    if (s.queues[i]) Audio_FreePlayQueue(kQueueBase + static_cast<int32_t>(i));
  for (size_t i = 0; i < s.bufferSounds.size(); ++i)
    if (s.bufferSounds[i]) Audio_FreeBufferSound(kBufferSoundBase + static_cast<int32_t>(i));
  s.bufferSounds.clear();
  s.bufferSoundOfMixer.clear();
  s.queues.clear();
  s.bufferSoundHint = s.queueHint = 0;
}

void Audio_InstallBufferMoveHooks() {
  BufferMoveHooks hooks;
  hooks.before = beforeBufferMove;
  hooks.after = afterBufferMove;
  Buffer_SetMoveHooks(hooks);
}

// Stores only the settings for the pieces to come; a voice is taken with the first
// Audio_QueueSound. Format and channels are held to the same rules as in Audio_CreateBufferSound,
// so a stored queue does not fail those checks there.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
  if (channels < 0 || channels > 2) {
    Runtime_FatalError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    return -1;
  }
  rate = std::clamp(rate, 1000, 48000);
  if (format != kU8 && format != kS16) {
    Runtime_FatalError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    return -1;
  }
  auto& table = Audio().queues;
  const int32_t entry = takeEntry(table, Audio().queueHint, 1);
  auto* q = new SoundAsset();
  q->sampleRate = rate;
  q->queueFormat = format;
  q->queueChannels = channels;
  q->isQueue = true;
  q->mixerBuffer = -1;
  q->channels = 1;
  q->length = 0;
  table[static_cast<size_t>(entry)] = q;
  DebugConsole->WriteFormatted("create queue %d\n", kQueueBase + entry);
  return kQueueBase + entry;
}

// Wraps the byte range in a new buffer sound of the queue's format and appends it to the queue's
// source. Returns the id of the queue's voice, not that of the new sound, or -1.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length) {
  const int64_t entry = int64_t(queue) - kQueueBase;
  auto& queues = Audio().queues;
  SoundAsset* q = entry >= 0 && static_cast<size_t>(entry) < queues.size() ? queues[static_cast<size_t>(entry)] : nullptr;
  if (!q) {
    DebugConsole->WriteFormatted("audio_queue_buffer_sound : Invalid queue id: %d\n", queue);
    return -1;
  }
  const int32_t sound = Audio_CreateBufferSound(buffer, q->queueFormat, q->sampleRate, offset, length, q->queueChannels);
  if (sound < 0) {
    DebugConsole->WriteFormatted("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", sound);
    return -1;
  }
  if (!q->queueVoice) {
    AudioVoice* v = Audio_AllocateVoice(queue, 10.0f);
    if (!v) return -1;
    AudioState& s = Audio();
    Audio_GiveVoiceId(v);
    v->soundId = queue;
    v->gain = 1.0f;
    v->fadeEnd = 0;
    v->listenerMask = s.defaultMask;
    v->loop = false;
    v->priority = 10.0f;
    const uint32_t src = Audio_SlotSource(v->slot);
    alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
    alSourcef(src, AL_GAIN, q->gain);
    alSourcef(src, AL_PITCH, q->pitch);
    // A zero position relative to the listener, with no distance model, keeps the queue from being
    // panned or attenuated as the listener moves.
    alSourcei(src, AL_SOURCE_RELATIVE, 1);
    alSource3f(src, AL_POSITION, 0, 0, 0);
    alSource3f(src, AL_VELOCITY, 0, 0, 0);
    alSourcei(src, AL_DISTANCE_MODEL, AL_NONE);
    q->queueVoice = v;
  }
  SoundAsset* bs = Audio_GetSound(sound);
  const uint32_t src = Audio_SlotSource(q->queueVoice->slot);
  if (bs && bs->mixerBuffer != 0) {
    const uint32_t id = static_cast<uint32_t>(bs->mixerBuffer);
    alSourceQueueBuffers(src, 1, &id);
    if (alGetError() != 0) DebugConsole->WriteFormatted("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // OpenAL does not count the buffers of a looping source as processed, so finished pieces would
    // not be reported with looping on.
    alSourcei(src, AL_LOOPING, 0);
  }
  if (alGetError() != 0) DebugConsole->WriteFormatted("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return q->queueVoice->voiceId;
}

// Unqueues as many pieces as the mixer has finished, oldest first. For a voice that does not play
// a queue the buffers are unqueued too, but no event is posted.
void Queue_ReportProcessed(AudioVoice* v, int32_t queueId, bool shutdown) {
  if (!v) return;
  const uint32_t src = Audio_SlotSource(v->slot);
  int32_t processed = 0;
  alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
  const bool isQueue = v->soundId >= kQueueBase && v->soundId < kStreamBase;
  for (int32_t i = 0; i < processed; ++i) {
    const int32_t reported = unqueueOne(src);
    if (isQueue) postQueueEvent(queueId, reported, shutdown);
  }
}

void Audio_ReportQueues() {
  AudioState& s = Audio();
  for (size_t i = 0; i < s.queues.size(); ++i) {
    if (!s.queues[i]) continue;
    const int32_t id = kQueueBase + static_cast<int32_t>(i);
    for (AudioVoice* v : s.voices) {
      // A queue that has no voice yet matches nothing here, and one whose voice is already
      // stopping is passed over.
      if (v && v->soundId == id && v->stopping == 0) {
        Queue_ReportProcessed(v, id, false);
        break;
      }
    }
  }
}

bool Audio_FreePlayQueue(int32_t id) {
  auto& table = Audio().queues;
  const int64_t entry = int64_t(id) - kQueueBase;
  if (entry < 0 || static_cast<size_t>(entry) >= table.size() || !table[static_cast<size_t>(entry)]) return false;
  SoundAsset* q = table[static_cast<size_t>(entry)];
  if (AudioVoice* v = q->queueVoice) {
    const uint32_t src = Audio_SlotSource(v->slot);
    // Stopping marks all queued pieces as processed but does nothing to a source that never
    // started, hence the play before it. With three pieces queued and one of them finished, the
    // count is then 3 and three shutdown events go out.
    alSourcePlay(src);
    alSourceStop(src);
    int32_t processed = 0;
    alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) postQueueEvent(id, unqueueOne(src), true);
    Audio_StopVoice(v, true);
    // The voice no longer plays the queue.
    v->soundId = -1;
  }
  table[static_cast<size_t>(entry)] = nullptr;
  size_t& hint = Audio().queueHint;
  hint = std::min(hint, static_cast<size_t>(entry));
  delete q;
  return true;
}
