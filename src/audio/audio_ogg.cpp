// Ogg Vorbis: whole decoding for decompress-on-load sounds, and streaming on four worker threads,
// each serving every fourth voice slot (slot s: thread s mod 4, channel s div 4), in 16384-byte
// pieces through two alternating mixer buffers per channel. Streams made at run time live here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/ogg_channel.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/float_int.h"
#include "core/memory_manager.h"
#include "core/worker_thread.h"
#include "platform/sandbox.h"

#include <SDL.h>

namespace {

// A streaming worker with its channels. The channel list is filled before the thread starts and
// cleared after it is joined, so both sides may walk it without the lock; the mutex guards the
// commands and sound pointers inside the channels.
struct OggThread {
  OggErrorText errors;
  bool quit = false;
  // Atomic because the main thread reads it without the mutex. It turns false when the worker
  // leaves its loop, while started stays true until the join.
  std::atomic<bool> running{false};
  bool started = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  // One command byte per channel, taken under the lock and then used by the worker without it.
  std::vector<uint8_t> commandCopy;
  int32_t firstSlot = 0;
  NamedMutex mutex;
  WorkerThread thread;
};

struct OggManager {
  std::vector<std::unique_ptr<OggThread>> threads;
  int32_t threadCount = 4;
  int32_t channelTotal = 0;
} g_ogg;

// The active flag is cleared after the close, since OggAudio_FreeDestroyedStreams and
// OggAudio_UseAudioGroup take an inactive channel to mean that its sound is no longer read.
void closeChannel(OggThread* t, SOggChannel* c) {
  c->Close();
  NamedMutexLock hold(t->mutex);
  c->active = false;
}

// Opens the channel's sound, fills both buffers and starts the source, on the worker. Each failure
// leaves the channel inactive, which OggAudio_Tick turns into a finished voice.
void channelStart(OggThread* t, SOggChannel* c, bool loop, int32_t ms) {
  if (!c->Open(t->errors)) {
    NamedMutexLock hold(t->mutex);
    c->active = false;
    return;
  }
  c->state = loop ? 2 : 1;
  c->consumed.store(0);
  // Detaches whatever an earlier sound left on the source, so the queue starts empty.
  alSourcei(c->source, AL_BUFFER, 0);
  if (const int32_t e = alGetError()) t->errors.Append("AL Error %x detaching buffer", e);
  // Looping on the source would repeat the queued pieces; Fill gets the loop flag and wraps the
  // stream instead.
  alSourcei(c->source, AL_LOOPING, 0);
  if (const int32_t e = alGetError()) t->errors.Append("AL Error %x set looping to false", e);
  // A start past the end of the stream (the seek fails) has nothing to play.
  if (ms > 0 && ov_time_seek(&c->vf, ms) != 0) {
    closeChannel(t, c);
    return;
  }
  const int32_t a = c->Fill(c->bufA, loop, t->errors);
  // Nothing decoded for the first buffer means nothing to play. An empty second one is normal for
  // a sound that fits into one piece.
  if (a == 0) {
    closeChannel(t, c);
    return;
  }
  const int32_t b = c->Fill(c->bufB, loop, t->errors);
  alSourceQueueBuffers(c->source, 1, &c->bufA);
  if (b > 0) alSourceQueueBuffers(c->source, 1, &c->bufB);
  Ogg_PlayWithMask(c->source, c->mask);
}

// Moves an open channel by emptying its queue, seeking the decoder and filling both buffers again
// from there.
void channelSeek(OggThread* t, SOggChannel* c, int32_t ms) {
  if (!c->open) return;
  // Remembered so that a paused channel is paused again after the restart below.
  int32_t was = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &was);
  {
    ContextLock hold;
    // Stopping marks all queued buffers as processed, which OpenAL requires before they can be
    // unqueued.
    alSourceStop(c->source);
    int32_t queued = 0;
    alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
    uint32_t ids[2];
    // Limited to two because ids has room for two.
    if (queued > 0) alSourceUnqueueBuffers(c->source, std::min(queued, 2), ids);
    c->consumed.store(0);
  }
  // A seek past the end of the stream (it fails) leaves nothing to play, as a start there does.
  if (ov_time_seek(&c->vf, ms) != 0) {
    closeChannel(t, c);
    return;
  }
  const bool loop = c->state == 2;
  if (c->Fill(c->bufA, loop, t->errors) == 0) {
    closeChannel(t, c);
    return;
  }
  const int32_t b = c->Fill(c->bufB, loop, t->errors);
  alSourceQueueBuffers(c->source, 1, &c->bufA);
  if (b > 0) alSourceQueueBuffers(c->source, 1, &c->bufB);
  Ogg_PlayWithMask(c->source, c->mask);
  alSourcef(c->source, AL_SAMPLE_OFFSET, 0);
  if (was == AL_PAUSED) alSourcePause(c->source);
}

// Takes back the buffers the source has played, refills and requeues them, and closes the channel
// when the last piece has been heard.
void channelRefill(OggThread* t, SOggChannel* c, bool loop) {
  int32_t processed = 0;
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t id = 0;
    {
      // The buffer leaves the source's count and joins the channel's in one step for the track
      // position, which reads both under the same mutex.
      ContextLock hold;
      alSourceUnqueueBuffers(c->source, 1, &id);
      if (id != 0) c->consumed.fetch_add(1);
    }
    if (id == 0) break;
    // State 3 means the decoder has run out. Buffers coming back after that are left off the queue
    // while the remaining one plays to its end.
    if (c->state == 3 || c->Fill(id, loop, t->errors) == 0) {
      c->state = 3;
      continue;
    }
    alSourceQueueBuffers(c->source, 1, &id);
  }
  int32_t st = AL_INITIAL;
  alGetSourcei(c->source, AL_SOURCE_STATE, &st);
  // A stopped source means the end of the sound in state 3; in any other state the queue merely
  // ran dry, so it is started again.
  if (st == AL_STOPPED) {
    if (c->state == 3) closeChannel(t, c);
    else Ogg_PlayWithMask(c->source, c->mask);  // a refill that came too late
  }
}

// Each pass copies the commands under the lock, carries them out without it, refills the playing
// channels and sleeps for the rest of 16 ms.
int32_t threadMain(WorkerThread* w) {
  auto* t = reinterpret_cast<OggThread*>(w->UserValue());
  for (;;) {
    const int64_t t0 = Clock_Now();
    bool quit;
    {
      NamedMutexLock hold(t->mutex);
      quit = t->quit;
      for (size_t i = 0; i < t->channels.size(); ++i) {
        SOggChannel* c = t->channels[i].get();
        t->commandCopy[i] = c->command;
        // Cleared in the same locked step as the copy, so a command is carried out once and one
        // posted later waits for the next pass.
        c->command = 0;
        // Switched under the lock so that a test for whether a sound is in use sees a consistent
        // pair of current and pending.
        if (t->commandCopy[i] & (kOggStart | kOggStop)) c->current = c->pending;
        // Seconds to milliseconds: 1.5 becomes 1500.
        c->offsetMs = Float_ToInt32(static_cast<double>(c->startOffset) * 1000.0);
      }
    }
    if (quit) break;
    // Runs without the mutex, so the main thread can post commands while pieces are being decoded.
    for (size_t i = 0; i < t->channels.size(); ++i) {
      SOggChannel* c = t->channels[i].get();
      const uint8_t cmd = t->commandCopy[i];
      if (cmd == 0 && c->state == 0) continue;
      if (cmd & (kOggStart | kOggStop)) {
        // The old sound is closed before the new one opens, as both use the same source and
        // buffers.
        if (c->state != 0) c->Close();
        // True for a stop without a start. With a start the channel stays active, or the tick
        // would end the new voice.
        if (cmd == kOggStop || ((cmd & kOggStop) && !(cmd & kOggStart))) {
          NamedMutexLock hold(t->mutex);
          c->active = false;
        }
      }
      if (cmd & kOggStart) channelStart(t, c, (cmd & kOggLoop) != 0, (cmd & kOggOffset) ? c->offsetMs : 0);
      else if (cmd & kOggOffset) channelSeek(t, c, c->offsetMs);
      if (c->state != 0) channelRefill(t, c, c->state == 2);
    }
    const int64_t spent = (Clock_Now() - t0) / 1000;
    // A pass that took 5 ms sleeps 11; one of 16 or more goes straight on.
    if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
  }
  // Closes what still plays on quitting, so nothing is being decoded once running turns false.
  for (auto& c : t->channels) {
    if (c->state != 0 || c->open) c->Close();
    NamedMutexLock hold(t->mutex);
    c->active = false;
  }
  t->running.store(false);
  return 0;
}

// With 128 channels on 4 threads this is 32.
int32_t channelsPerThread() { return g_ogg.threadCount > 0 ? g_ogg.channelTotal / g_ogg.threadCount : 0; }

// Starts a worker the first time one of its slots is needed. If it has been started before, the
// result tells whether it still runs.
bool startThread(int32_t index) {
  OggThread* t = g_ogg.threads[static_cast<size_t>(index)].get();
  if (t->started) return t->running.load();
  const int32_t per = channelsPerThread();
  // The thread's highest slot must have a source: for index 3 with 4 threads of 32 channels it is
  // 3 + 4 * 31 = 127, which fits 128 sources.
  if (per <= 0 || index + g_ogg.threadCount * (per - 1) >= Audio().sourceCount) return false;
  t->firstSlot = index;
  t->channels.clear();
  for (int32_t i = 0; i < per; ++i) {
    auto c = std::make_unique<SOggChannel>();
    const int32_t slot = index + i * g_ogg.threadCount;
    c->Make(Audio_SlotSource(slot), slot);
    t->channels.push_back(std::move(c));
  }
  // Sized before the start, because the worker writes to it by channel index.
  t->commandCopy.assign(static_cast<size_t>(per), 0);
  t->mutex.Init("OggMutex");
  t->quit = false;
  // Set before the start: the worker clears it when it ends, and setting it afterwards could
  // overwrite that.
  t->running.store(true);
  if (!t->thread.Start(threadMain, reinterpret_cast<uint64_t>(t), "OggThread", WorkerThread::kPriorityTimeCritical)) {
    DebugConsole->WriteFormatted("Error %d creating ogg thread\n", t->thread.LastError());
    for (auto& c : t->channels) c->Free();
    t->channels.clear();
    t->running.store(false);
    return false;
  }
  t->started = true;
  return true;
}

// The thread and channel of a slot (the thread started when needed); null channel when none.
SOggChannel* channelOf(int32_t slot, OggThread** thread, bool start = true) {
  *thread = nullptr;
  if (slot < 0 || g_ogg.threads.empty()) return nullptr;
  // Slots are dealt out in turn: with 4 threads, slot 9 belongs to thread 1 as its channel 2.
  const int32_t ti = slot % g_ogg.threadCount;
  const size_t ci = static_cast<size_t>(slot / g_ogg.threadCount);
  OggThread* t = g_ogg.threads[static_cast<size_t>(ti)].get();
  // The result can be ignored, since a failed start leaves started false and the test below
  // returns null.
  if (start) startThread(ti);
  *thread = t;
  if (!t->started || ci >= t->channels.size()) return nullptr;
  return t->channels[ci].get();
}

}  // namespace

// Creates the thread records; the workers themselves start on first use. The thread count must not
// be 0, as it is a divisor here.
void OggAudio_Init(int32_t threads, int32_t channels) {
  OggAudio_Shutdown();
  g_ogg.threadCount = threads;
  // Rounded down so that each thread serves the same number: 127 channels on 4 threads become 124.
  g_ogg.channelTotal = channels - channels % threads;
  for (int32_t i = 0; i < threads; ++i) g_ogg.threads.push_back(std::make_unique<OggThread>());
}

// The quit flag is set under the lock and the worker joined before its channels are freed, since
// it closes them on its way out. Calling it with nothing started is harmless.
void OggAudio_Shutdown() {
  for (auto& t : g_ogg.threads) {
    if (!t->started) continue;
    {
      NamedMutexLock hold(t->mutex);
      t->quit = true;
    }
    t->thread.Join();
    for (auto& c : t->channels) c->Free();
    t->channels.clear();
    t->started = false;
  }
  g_ogg.threads.clear();
  SyncGroups_FreeAll();
}

// Posts a start to the slot's channel and returns the channel index, or -1 when it cannot stream;
// opening and decoding happen on the worker. A sound for a sync group goes there instead and takes
// no channel.
int32_t OggAudio_PlaySound(int32_t slot, SoundAsset* sound, bool loop, float offset, uint32_t mask, int32_t syncGroup) {
  if (sound->streamed && !sound->resolvedPath) {
    DebugConsole->WriteFormatted("COggAudio::PlaySound- could not find audio file for sound %s\n",
                                 sound->fileName ? sound->fileName : "");
    return -1;
  }
  if (syncGroup != -1) return SyncGroup_Add(syncGroup, sound);
  OggThread* t = nullptr;
  SOggChannel* c = channelOf(slot, &t);
  // A slot past the streaming channels cannot stream: the play does not start.
  if (!c) return -1;
  {
    NamedMutexLock hold(t->mutex);
    c->mask = mask;
    // Assigned, not added, so this start replaces any command the worker has not yet read.
    c->command = kOggStart | (loop ? kOggLoop : 0);
    if (offset > 0) {
      c->command |= kOggOffset;
      c->startOffset = offset;
    } else {
      c->startOffset = 0;
    }
    // The worker may still be decoding the current sound, so the new one waits here until its next
    // pass.
    c->pending = sound;
    // Set here rather than by the worker; otherwise a tick coming before its next pass would
    // finish the voice before it began.
    c->active = true;
    c->consumed.store(0);
  }
  ALExt_SetBufferName(c->bufA, sound->fileName);
  ALExt_SetBufferName(c->bufB, sound->fileName);
  return slot / g_ogg.threadCount;
}

// Replaces any unread command, so a start posted just before is cancelled. The channel remains
// active until the worker has closed it.
void OggAudio_StopChannel(int32_t slot) {
  OggThread* t = nullptr;
  if (SOggChannel* c = channelOf(slot, &t)) {
    NamedMutexLock hold(t->mutex);
    c->command = kOggStop;
  }
}

void OggAudio_PauseChannel(int32_t slot) {
  const uint32_t src = Audio_SlotSource(slot);
  int32_t st = AL_INITIAL;
  alGetSourcei(src, AL_SOURCE_STATE, &st);
  // Pausing acts directly on the source. The worker restarts stopped sources, not paused ones, so
  // the pause holds.
  if (st == AL_PLAYING) alSourcePause(src);
  else {
    OggThread* t = nullptr;
    channelOf(slot, &t);
  }
}

void OggAudio_ResumeChannel(int32_t slot) {
  const uint32_t src = Audio_SlotSource(slot);
  int32_t st = AL_INITIAL;
  alGetSourcei(src, AL_SOURCE_STATE, &st);
  OggThread* t = nullptr;
  SOggChannel* c = channelOf(slot, &t);
  // Acts on a paused source alone, with the channel's mask, or 1 when the slot has no channel.
  if (st == AL_PAUSED) Ogg_PlayWithMask(src, c ? c->mask : 1);
}

void OggAudio_SetChannelPosition(int32_t slot, float seconds) {
  OggThread* t = nullptr;
  if (SOggChannel* c = channelOf(slot, &t)) {
    NamedMutexLock hold(t->mutex);
    // Added to the command, so a start still waiting keeps its flags and begins at this position;
    // otherwise the worker seeks.
    c->command |= kOggOffset;
    c->startOffset = seconds;
  }
}

bool OggAudio_ChannelPosition(int32_t slot, int32_t* consumed, float* startOffset) {
  OggThread* t = nullptr;
  // Passes false so that asking for a position does not start a thread.
  SOggChannel* c = channelOf(slot, &t, false);
  if (!c || !t->running.load()) return false;
  *consumed = c->consumed.load();
  NamedMutexLock hold(t->mutex);
  *startOffset = c->startOffset;
  return true;
}

// Fills in rate, channels, sample count and length without decoding the audio. If the file cannot
// be found or opened, those fields keep their values.
void OggAudio_GetInfo(SoundAsset* s) {
  if (s->streamed && !s->resolvedPath) {
    Audio_ResolvePath(s);
    if (!s->resolvedPath) {
      DebugConsole->WriteFormatted("can't find file for %s at %s\n", s->fileName ? s->fileName : "",
                                   Audio_BundlePath(s->fileName).c_str());
      return;
    }
  }
  OggVorbis_File vf{};
  OggMemory mem;
  FILE* f = nullptr;
  if (!Ogg_OpenForInfo(s, &vf, &mem, &f)) return;
  const vorbis_info* vi = ov_info(&vf, -1);
  const int64_t total = ov_pcm_total(&vf, -1);
  if (vi) {
    s->sampleRate = static_cast<int32_t>(vi->rate);
    s->channels = vi->channels;
  }
  s->totalSamples = total;
  // 88200 samples at 44100 per second give 2 seconds. An unknown total, which the library reports
  // as negative, gives 0.
  s->length = total > 0 && s->sampleRate > 0 ? static_cast<float>(total) / static_cast<float>(s->sampleRate) : 0;
  ov_clear(&vf);
}

// Decodes the whole sound into a mixer buffer and returns its id, or 0 on failure. The sound's
// rate, channels and sample count are written on success only.
uint32_t DecompressOgg(SoundAsset* s) {
  if (!s->oggData || s->oggSize <= 0) return 0;
  const char* name = s->fileName ? s->fileName : "";
  DebugConsole->WriteFormatted("Decoding ogg %s ...\n", name);
  OggVorbis_File vf{};
  OggMemory mem{s->oggData, static_cast<size_t>(s->oggSize), 0};
  const int r = ov_open_callbacks(&mem, &vf, nullptr, 0, kOggMemoryCallbacks);
  if (r != 0) {
    DebugConsole->WriteFormatted("Error %d opening ogg stream for %s\n", r, name);
    return 0;
  }
  const vorbis_info* vi = ov_info(&vf, -1);
  const int32_t channels = vi ? vi->channels : 0;
  const int32_t rate = vi ? static_cast<int32_t>(vi->rate) : 0;
  const int64_t total = ov_pcm_total(&vf, -1);
  // 16-bit samples take 2 bytes per frame in mono and 4 in stereo, so 44100 stereo frames need
  // 176400. The 64-bit result is checked before it is narrowed to int32.
  const int64_t size64 = total * (channels == 1 ? 2 : 4);
  // A stream claiming more than 512 MiB of samples, or none, is treated as malformed.
  if ((channels != 1 && channels != 2) || rate <= 0 || total <= 0 || size64 > (int64_t{512} << 20)) {
    DebugConsole->WriteFormatted("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                                 static_cast<int32_t>(std::min<int64_t>(size64, INT32_MAX)), name);
    ov_clear(&vf);
    return 0;
  }
  const int32_t size = static_cast<int32_t>(size64);
  auto* pcm = static_cast<uint8_t*>(MemMgr_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false));
  if (!pcm) {
    DebugConsole->WriteFormatted("ERROR: failed to allocate buffer of %d bytes for sound %s\n", size, name);
    ov_clear(&vf);
    return 0;
  }
  int32_t got = 0;
  // ov_read hands out a piece at a time. An error or an early end leaves the loop, and what was
  // decoded so far is still used.
  while (got < size) {
    int bs = 0;
    const long n = ov_read(&vf, reinterpret_cast<char*>(pcm + got), size - got, &bs);
    if (n < 0) {
      DebugConsole->WriteFormatted("ov_read error: %d\n", static_cast<int>(n));
      break;
    }
    if (n == 0) break;
    got += static_cast<int32_t>(n);
  }
  if (got != size) DebugConsole->WriteFormatted("Ogg unexpected decompressed size: %d (expected: %d)\n", got, size);
  // Cuts an incomplete frame off the end: 10 bytes of stereo become 8.
  got -= got % (2 * channels);
  uint32_t id = 0;
  alGenBuffers(1, &id);
  alBufferData(id, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, got, rate);
  ov_clear(&vf);
  if (Audio_CheckError("DecompressOgg: alBufferData") != 0 || id == 0) {
    if (id) alDeleteBuffers(1, &id);
    MemMgr_Free(pcm);
    return 0;
  }
  s->sampleRate = rate;
  s->channels = channels;
  s->totalSamples = total;
  return id;
}

// Deletes streams marked by Audio_DestroyStream once no channel or sync group names them; those
// still in use are looked at again on the next tick.
void OggAudio_FreeDestroyedStreams() {
  auto& streams = Audio().streams;
  for (size_t i = streams.size(); i-- > 0;) {
    SoundAsset* s = streams[i];
    if (!s || !s->destroyed) continue;
    bool inUse = false;
    for (auto& t : g_ogg.threads) {
      if (!t->started || !t->running.load()) continue;
      NamedMutexLock hold(t->mutex);
      for (auto& c : t->channels)
        if (c->active && (c->current == s || c->pending == s)) inUse = true;
    }
    // A sync group's members hold their sounds for as long as the group may start them again.
    if (inUse || SyncGroups_UseSound(s)) continue;
    delete s;
    // Nulled, not erased, because a stream's id is its index and the others must keep theirs. The
    // hint is lowered so the entry can be found again.
    streams[i] = nullptr;
    Audio().streamHint = std::min(Audio().streamHint, i);
  }
}

// Checks the pending sound as well as the current one, since the worker may take it up at any
// moment.
bool OggAudio_UseAudioGroup(int32_t audioGroup) {
  for (auto& t : g_ogg.threads) {
    if (!t->started || !t->running.load()) continue;
    NamedMutexLock hold(t->mutex);
    for (auto& c : t->channels) {
      if (!c->active) continue;
      if ((c->current && c->current->group == audioGroup) || (c->pending && c->pending->group == audioGroup))
        return true;
    }
  }
  return false;
}

// Logs the workers' errors, ends voices whose channel has gone inactive, then frees destroyed
// streams and updates the sync groups.
void OggAudio_Tick() {
  AudioState& st = Audio();
  for (auto& t : g_ogg.threads) {
    if (!t->started || !t->running.load()) continue;
    {
      NamedMutexLock hold(t->mutex);
      t->errors.Flush(t->firstSlot);
    }
    for (auto& c : t->channels) {
      // Slots rise along a thread's channels, so once one lies past the voice table the rest do
      // too.
      if (c->slot < 0 || static_cast<size_t>(c->slot) >= st.voices.size()) break;
      AudioVoice* v = st.voices[static_cast<size_t>(c->slot)];
      // The slot's voice may be playing an ordinary buffered sound, for which the channel's state
      // says nothing.
      if (!v || !v->active || !v->isOgg) continue;
      bool active;
      {
        NamedMutexLock hold(t->mutex);
        active = c->active;
      }
      // Called after the lock is released, so that finishing the voice does not run with the
      // worker's mutex held.
      if (!active) Audio_VoiceFinished(v);
    }
  }
  OggAudio_FreeDestroyedStreams();
  SyncGroups_Tick();
}

// Registers a file as a sound to be streamed and returns its id, or -1 if it is not found. It is
// not opened here.
int32_t Audio_CreateStream(const char* file) {
  std::string path;
  if (LoadSave_Lookup(file, &path) == LookupRoot::None || path.empty()) {
    DebugConsole->WriteFormatted("audio_create_stream : could not file file '%s'\n", file ? file : "");
    return -1;
  }
  auto& streams = Audio().streams;
  size_t entry = streams.size();
  // Looks for the lowest free entry, starting at the hint, as everything below that is taken.
  for (size_t i = std::min(Audio().streamHint, streams.size()); i < streams.size(); ++i)
    if (!streams[i]) {
      entry = i;
      break;
    }
  if (entry == streams.size()) streams.push_back(nullptr);
  Audio().streamHint = entry;
  auto* s = new SoundAsset();
  s->mixerBuffer = 0;
  s->channels = 1;
  s->length = 0;
  s->streamed = s->compressed = true;
  // Two separate copies, so that each field owns its string.
  s->fileName = strdup(path.c_str());
  s->resolvedPath = strdup(path.c_str());
  s->group = 0;
  streams[entry] = s;
  // Entry 3 becomes id 300003.
  const int32_t id = kStreamBase + static_cast<int32_t>(entry);
  DebugConsole->WriteFormatted("create stream %d\n", id);
  return id;
}

// Stops the stream's voices and marks it; the record stays, since a worker may still be reading
// it, until OggAudio_FreeDestroyedStreams finds it unused. Returns 1, or -1 for an id outside
// 300000 to 399999 or with no stream.
int32_t Audio_DestroyStream(int32_t id) {
  if (id < kStreamBase || id >= kFirstVoiceId) {
    DebugConsole->WriteFormatted("audio_destroy_stream : Invalid stream id: %d\n", id);
    return -1;
  }
  SoundAsset* s = Audio_GetSound(id);
  if (!s) return -1;
  for (AudioVoice* v : Audio().voices)
    if (v && v->active && v->soundId == id) Audio_StopVoice(v, true);
  s->destroyed = true;
  return 1;
}
