// Sync groups: several Ogg sounds decoded block by block on one shared timeline by the group's own
// thread, mixed with each sound's gain into one pair of 16-bit buffers on one unpanned source.
// Members below a gain of 0.01 are not decoded and are seeked back onto the timeline when heard.
#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/audio_overlay.h"
#include "audio/ogg_channel.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/float_int.h"
#include "core/memory_manager.h"
#include "core/worker_thread.h"

#include <SDL.h>

namespace {

struct OggSyncThread {
  OggErrorText errors;
  bool finished = false;
  bool quit = false;
  bool started = false;
  std::vector<std::unique_ptr<SOggChannel>> channels;
  int32_t added = 0;
  int32_t group = 0;
  int64_t position = 0;
  int64_t positionAfter = 0;
  int32_t underruns = 0;
  std::vector<uint8_t> commandCopy;
  NamedMutex mutex;
  WorkerThread thread;
  std::atomic<bool> running{false};
  bool stopReq = false, startReq = false, pauseReq = false, resumeReq = false;
  // From a start's pickup until its members are open: ended members are opened again too, so
  // every member's sound is read (an audio group's image must stay) while this is set.
  bool opening = false;
  bool looping = false;
  std::atomic<bool> playing{false};
  uint8_t* mix = nullptr;  // two halves of kOggHalf
  uint32_t bufA = 0, bufB = 0, source = 0;
  int32_t half = 0;
  int32_t members = 0;  // n: members mixed
  int32_t format = AL_FORMAT_STEREO16;
  int32_t rate = 44100;
  int32_t firstChannels = 2;
};

std::vector<std::unique_ptr<OggSyncThread>> g_groups;
int32_t g_used = 0;
// Every entry below it is taken: a create searches from there, so N groups cost N, not N^2.
size_t g_freeHint = 0;
int32_t g_debugGroup = -1;

OggSyncThread* groupAt(int32_t g) {
  return g >= 0 && static_cast<size_t>(g) < g_groups.size() ? g_groups[static_cast<size_t>(g)].get() : nullptr;
}

int64_t blockFrames(const OggSyncThread* t) { return kOggHalf / (2 * std::max(t->firstChannels, 1)); }

// Adds one block of every audible member into the current half.
void mixBlock(OggSyncThread* t) {
  auto* out = reinterpret_cast<int16_t*>(t->mix + t->half * kOggHalf);
  for (int32_t m = 0; m < t->members && m < static_cast<int32_t>(t->channels.size()); ++m) {
    SOggChannel* c = t->channels[static_cast<size_t>(m)].get();
    SoundAsset* s = c->current;
    if (!c->active || !c->open || !s) continue;
    const float gainNow = s->gain;
    if (c->lastGain < 0.01f && gainNow < 0.01f) continue;
    c->consumed.fetch_add(1);
    const int64_t total = c->totalSamples > 0 ? c->totalSamples : 1;
    const int64_t p = t->position % total;
    if (ov_pcm_tell(&c->vf) != p) ov_pcm_seek(&c->vf, p);
    const int32_t got = c->Fill(0, t->looping, t->errors);
    if (got == 0) {
      c->Close();
      NamedMutexLock hold(t->mutex);
      c->active = false;
      continue;
    }
    // Fill switched halves; the decoded bytes are in the other one.
    const auto* in = reinterpret_cast<const int16_t*>(c->decode + (c->half ^ 1) * kOggHalf);
    const int32_t n = std::min(got, kOggHalf) / 2;
    const float last = c->lastGain;
    for (int32_t i = 0; i < n; ++i) {
      const float g = last + (gainNow - last) * static_cast<float>(i) / static_cast<float>(n);
      const float v = static_cast<float>(out[i]) + static_cast<float>(in[i]) * g;
      out[i] = static_cast<int16_t>(std::clamp(v, -32767.0f, 32767.0f));
    }
    c->lastGain = gainNow;
  }
}

bool openMembers(OggSyncThread* t) {
  for (int32_t m = 0; m < t->members; ++m) {
    SOggChannel* c = t->channels[static_cast<size_t>(m)].get();
    if (!c->current) continue;
    c->lastGain = c->current->gain;
    if (c->open) c->Close();
    if (!c->Open(t->errors)) {
      t->errors.Append("failed to open stream file!");
      return false;
    }
    c->state = 2;
    c->consumed.store(0);
  }
  // Each member's first block is mixed with the others' by the start (quiet ones are skipped).
  return true;
}

void giveHalf(OggSyncThread* t, uint32_t buffer) {
  alBufferData(buffer, t->format, t->mix + t->half * kOggHalf, kOggHalf, t->rate);
  alGetError();
}

void refill(OggSyncThread* t) {
  int32_t processed = 0;
  alGetSourcei(t->source, AL_BUFFERS_PROCESSED, &processed);
  for (int32_t i = 0; i < processed; ++i) {
    uint32_t id = 0;
    alSourceUnqueueBuffers(t->source, 1, &id);
    if (!id) break;
    const int64_t end = t->position + blockFrames(t);
    std::memset(t->mix + t->half * kOggHalf, 0, kOggHalf);
    mixBlock(t);
    giveHalf(t, id);
    t->half ^= 1;
    t->position = end;
    t->positionAfter = end;
    alSourceQueueBuffers(t->source, 1, &id);
  }
}

void stopSource(OggSyncThread* t) {
  alSourceStop(t->source);
  int32_t queued = 0;
  alGetSourcei(t->source, AL_BUFFERS_QUEUED, &queued);
  uint32_t ids[2];
  if (queued > 0) alSourceUnqueueBuffers(t->source, std::min(queued, 2), ids);
  alGetError();
}

int32_t syncMain(WorkerThread* w) {
  auto* t = reinterpret_cast<OggSyncThread*>(w->UserValue());
  for (;;) {
    const int64_t t0 = Clock_Now();
    bool startR, stopR, pauseR, resumeR, leave;
    {
      NamedMutexLock hold(t->mutex);
      startR = t->startReq, stopR = t->stopReq, pauseR = t->pauseReq, resumeR = t->resumeReq;
      t->startReq = t->stopReq = t->pauseReq = t->resumeReq = false;
      t->opening = startR;
      leave = t->finished || t->quit;
      for (size_t i = 0; i < t->channels.size(); ++i) {
        SOggChannel* c = t->channels[i].get();
        t->commandCopy[i] = c->command;
        c->command = 0;
        if (t->commandCopy[i] & kOggStart) c->current = c->pending;
        c->offsetMs = Float_ToInt32(static_cast<double>(c->startOffset) * 1000.0);
      }
    }
    if (leave) break;
    int32_t st = AL_INITIAL;
    alGetSourcei(t->source, AL_SOURCE_STATE, &st);
    bool next = false;
    if (startR) {
      if (st == AL_PLAYING) {
        t->errors.Append("OggSyncThread already playing, ignoring new play request\n");
        next = true;
      } else {
        std::memset(t->mix, 0, 2 * kOggHalf);
        t->position = 0;
        int32_t n = 0;
        for (size_t i = 0; i < t->channels.size(); ++i)
          if (t->channels[i]->current) n = static_cast<int32_t>(i) + 1;
        t->members = n;
        t->half = 0;
        const bool opened = openMembers(t);
        {
          NamedMutexLock hold(t->mutex);
          t->opening = false;
          if (!opened) t->finished = true;
        }
        if (!opened) continue;
        SOggChannel* first = t->channels[0].get();
        t->firstChannels = first->open ? first->channels : 2;
        t->format = t->firstChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        t->rate = first->open && first->rate > 0 ? first->rate : 44100;
        mixBlock(t);
        giveHalf(t, t->bufA);
        t->half = 1;
        t->position += blockFrames(t);
        mixBlock(t);
        giveHalf(t, t->bufB);
        t->position += blockFrames(t);
        t->positionAfter = t->position;
        alSourceQueueBuffers(t->source, 1, &t->bufA);
        alSourceQueueBuffers(t->source, 1, &t->bufB);
        alSourcePlay(t->source);
        alSourcef(t->source, AL_GAIN, 1.0f);
        t->half = 0;
      }
    }
    if (!next) {
      if (stopR) {
        stopSource(t);
        t->members = 0;
      } else if (t->members > 0 && st == AL_STOPPED) {
        refill(t);
        alSourcePlay(t->source);
        ++t->underruns;
      }
      if (st == AL_PLAYING) refill(t);
      if (pauseR && st == AL_PLAYING) alSourcePause(t->source);
      if (resumeR && st == AL_PAUSED) alSourcePlay(t->source);
    }
    const int64_t spent = (Clock_Now() - t0) / 1000;
    if (spent < 16) SDL_Delay(static_cast<uint32_t>(16 - spent));
  }
  stopSource(t);
  for (auto& c : t->channels) {
    c->Close();
    NamedMutexLock hold(t->mutex);
    c->active = false;
  }
  t->running.store(false);
  return 0;
}

void freeGroup(size_t i) {
  OggSyncThread* t = g_groups[i].get();
  if (!t) return;
  if (t->started) {
    {
      NamedMutexLock hold(t->mutex);
      t->quit = true;
    }
    t->thread.Join();
  }
  t->errors.Flush(t->group);
  for (auto& c : t->channels) c->Free();
  if (t->source) alDeleteSources(1, &t->source);
  if (t->bufA) alDeleteBuffers(1, &t->bufA);
  if (t->bufB) alDeleteBuffers(1, &t->bufB);
  MemMgr_Free(t->mix);
  g_groups[i].reset();
  g_freeHint = std::min(g_freeHint, i);
}

}  // namespace

int32_t Audio_CreateSyncGroup(bool looping) {
  if (!Audio_Active()) return -1;
  size_t entry = static_cast<size_t>(g_used);
  for (size_t i = g_freeHint; i < static_cast<size_t>(g_used) && i < g_groups.size(); ++i)
    if (!g_groups[i]) {
      entry = i;
      break;
    }
  g_freeHint = entry;
  if (entry >= g_groups.size()) g_groups.resize(g_groups.size() + 8);
  if (static_cast<int32_t>(entry) >= g_used) g_used = static_cast<int32_t>(entry) + 1;
  auto t = std::make_unique<OggSyncThread>();
  t->group = static_cast<int32_t>(entry);
  t->looping = looping;
  const int32_t per = std::max(1, Audio().sourceCount / 4);
  for (int32_t i = 0; i < per; ++i) {
    auto c = std::make_unique<SOggChannel>();
    c->Make(0, -1);
    t->channels.push_back(std::move(c));
  }
  t->mix = static_cast<uint8_t*>(MemMgr_AllocAligned(2 * kOggHalf + 127, 128, __FILE__, __LINE__));
  alGenSources(1, &t->source);
  alSourcef(t->source, AL_GAIN, 0.0f);
  alSourcei(t->source, AL_DISTANCE_MODEL, AL_NONE);
  alSourcei(t->source, AL_SOURCE_UNPANNED, 1);
  alGenBuffers(1, &t->bufA);
  alGenBuffers(1, &t->bufB);
  t->commandCopy.assign(t->channels.size(), 0);
  t->mutex.Init("OggMutex");
  t->running.store(true);
  OggSyncThread* raw = t.get();
  g_groups[entry] = std::move(t);
  if (!raw->thread.Start(syncMain, reinterpret_cast<uint64_t>(raw), "Ogg Sync Thread", WorkerThread::kPriorityBelowNormal)) {
    DebugConsole->WriteFormatted("Error %d creating ogg thread\n", raw->thread.LastError());
    raw->running.store(false);
  } else {
    raw->started = true;
  }
  Audio_CheckError("Audio_CreateSyncGroup");
  return static_cast<int32_t>(entry);
}

int32_t SyncGroup_Add(int32_t group, SoundAsset* sound) {
  OggSyncThread* t = groupAt(group);
  if (!t) return 0;
  if (t->added >= static_cast<int32_t>(t->channels.size())) {
    DebugConsole->WriteFormatted("Too many sounds added to sync group, not adding this one.\n");
    return t->added;
  }
  const int32_t member = t->added++;
  NamedMutexLock hold(t->mutex);
  SOggChannel* c = t->channels[static_cast<size_t>(member)].get();
  c->mask = 1;
  c->command = kOggStart;
  c->startOffset = 0;
  c->pending = sound;
  c->current = sound;
  c->active = true;
  c->consumed.store(0);
  return member;
}

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t sound) {
  if (!Audio_Active()) return -1;
  SoundAsset* a = Audio_GetSound(sound);
  if (!a) {
    DebugConsole->WriteFormatted("Error: no sound exists for soundid %d\n", sound);
    return -1;
  }
  if (!a->IsOgg()) {
    DebugConsole->WriteFormatted("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  if (!AudioGroup_IsLoaded(a->group)) {
    const char* name = Audio_GetSoundName(sound);
    DebugConsole->WriteFormatted("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", a->group);
    return -1;
  }
  Audio_ResolvePath(a);
  return OggAudio_PlaySound(-1, a, false, 0, 1, group);
}

void Audio_StartSyncGroup(int32_t group) {
  OggSyncThread* t = groupAt(group);
  if (!t) return;
  NamedMutexLock hold(t->mutex);
  if (t->added > 0) {
    t->startReq = true;
    t->playing.store(true);
  }
}

void Audio_StopSyncGroup(int32_t group) {
  OggSyncThread* t = groupAt(group);
  if (!t) return;
  NamedMutexLock hold(t->mutex);
  t->stopReq = true;
  t->playing.store(false);
}

void Audio_PauseSyncGroup(int32_t group) {
  if (OggSyncThread* t = groupAt(group)) {
    NamedMutexLock hold(t->mutex);
    t->pauseReq = true;
  }
}

void Audio_ResumeSyncGroup(int32_t group) {
  if (OggSyncThread* t = groupAt(group)) {
    NamedMutexLock hold(t->mutex);
    t->resumeReq = true;
  }
}

bool Audio_SyncGroupIsPlaying(int32_t group) {
  OggSyncThread* t = groupAt(group);
  return t && t->playing.load();
}

float Audio_SyncGroupTrackPos(int32_t group) {
  OggSyncThread* t = groupAt(group);
  if (!t) return -1;
  float offset = 0;
  alGetSourcef(t->source, AL_SAMPLE_OFFSET, &offset);
  int32_t rate = 44100;
  if (!t->channels.empty()) {
    SoundAsset* s = t->channels[0]->current;
    if (s) {
      if (s->sampleRate == 0) OggAudio_GetInfo(s);
      if (s->sampleRate > 0) rate = s->sampleRate;
    }
  }
  // The position counts the two blocks decoded ahead of the one playing.
  const int64_t playingFrom = t->positionAfter - 2 * blockFrames(t);
  return static_cast<float>(static_cast<double>(std::max<int64_t>(playingFrom, 0) + static_cast<int64_t>(offset)) / rate);
}

void Audio_DestroySyncGroup(int32_t group) {
  if (groupAt(group)) freeGroup(static_cast<size_t>(group));
}

void SyncGroups_Tick() {
  for (size_t i = 0; i < g_groups.size(); ++i) {
    OggSyncThread* t = g_groups[i].get();
    if (!t) continue;
    bool finished;
    {
      NamedMutexLock hold(t->mutex);
      t->errors.Flush(t->group);
      finished = t->finished;
    }
    if (finished) freeGroup(i);
  }
}

bool SyncGroups_UseAudioGroup(int32_t audioGroup) {
  for (auto& t : g_groups) {
    if (!t) continue;
    NamedMutexLock hold(t->mutex);
    for (auto& c : t->channels) {
      if (!c->active && !t->opening) continue;
      if ((c->current && c->current->group == audioGroup) || (c->pending && c->pending->group == audioGroup))
        return true;
    }
  }
  return false;
}

bool SyncGroups_UseSound(const SoundAsset* sound) {
  for (auto& t : g_groups) {
    if (!t) continue;
    NamedMutexLock hold(t->mutex);
    for (auto& c : t->channels)
      if (c->current == sound || c->pending == sound) return true;
  }
  return false;
}

void SyncGroups_FreeAll() {
  for (size_t i = 0; i < g_groups.size(); ++i) freeGroup(i);
  g_groups.clear();
  g_used = 0;
  g_freeHint = 0;
}

void Audio_SyncGroupDebug(int32_t group) {
  g_debugGroup = group;
  Audio_SetOverlaySelector(group == -1 ? 0 : 32);
}

void Audio_DrawSyncDebug() {
  const int32_t g = g_debugGroup;
  if (g == -1) return;
  OggSyncThread* t = groupAt(g);
  if (!t) {
    Overlay_Text(10, 100, 0xFF000000, 0xFFFFFFFF, "Audio Sync Count %d", g_used);
    return;
  }
  const float line = Overlay_LineHeight();
  Overlay_Text(10, 100, 0xFF000000, 0xFFFFFFFF, "Audio Sync Count %d Debug %d, %d channels, %d fails", g_used, g,
               t->added, t->underruns);
  float y = 100 + 2 * line;
  int32_t queued = 0, state = AL_INITIAL;
  float offset = 0;
  alGetSourcei(t->source, AL_BUFFERS_QUEUED, &queued);
  alGetSourcei(t->source, AL_SOURCE_STATE, &state);
  alGetSourcef(t->source, AL_SAMPLE_OFFSET, &offset);
  SoundAsset* first = t->channels.empty() ? nullptr : t->channels[0]->current;
  const int32_t channels = first ? std::max(first->channels, 1) : 1;
  for (int32_t i = 0; i < queued; ++i) {
    Overlay_Rect(10 + 105.0f * static_cast<float>(i), y, 100, line, 0xFFFFFFFF);
    if (i == 0) Overlay_Rect(10 + offset * 100 * 2 * static_cast<float>(channels) / kOggHalf, y, 1, line, 0xFF0000FF);
  }
  Overlay_Text(10, y, 0xFF000000, 0xFFFFFFFF, "%d buffers queued", queued);
  y += 2 * line;
  for (int32_t m = 0; m < t->added && m < static_cast<int32_t>(t->channels.size()); ++m) {
    SOggChannel* c = t->channels[static_cast<size_t>(m)].get();
    SoundAsset* s = c->current;
    if (s && s->sampleRate == 0) OggAudio_GetInfo(s);
    uint32_t colour;
    switch (state) {
      case AL_INITIAL: colour = 0xFF00FFFF; break;
      case AL_PAUSED: colour = 0xFFFF0000; break;
      case AL_STOPPED: colour = 0xFFFF00FF; break;
      default: colour = s && s->gain > 0.01f ? 0xFF00FF00 : 0xFF0000FF;
    }
    const long long total = state == AL_INITIAL ? 0 : static_cast<long long>(s ? s->totalSamples : 0);
    const long long own = static_cast<long long>(c->totalSamples);
    Overlay_Text(10, y, 0xFF000000, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", m,
                 s && s->fileName ? s->fileName : "NULL", total, s ? s->channels : 1, s ? s->sampleRate : 44100, own,
                 own > 0 ? static_cast<long long>(t->positionAfter % own) : 0LL);
    y += line;
  }
}
