// Voices: finding one for a play (reuse, growth, priority stealing), the three ways of starting a
// sound, stopping, pausing, gains and pitch with fades, track positions, the channel count and the
// per-frame tick.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "audio/al_device.h"
#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "audio/mixer.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/float_int.h"

namespace {

// Keeps a pool of voices, each bound by its slot to one AL source, and drives them for script
// calls. A play checks the sound, picks a voice, gives it a new id, writes the source's settings
// and starts it, either through the Ogg streamer or straight on the source. Ids from kFirstVoiceId
// up name one voice and lower ids name a sound, so many calls branch on that. Timed fades and
// gentle stops are merely recorded on the sound or voice; Audio_RunTick carries them out, so they
// don't progress without it.
int32_t sourceState(uint32_t source) {
  int32_t st = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &st);
  return st;
}

bool isQueueId(int32_t id) { return id >= kQueueBase && id < kStreamBase; }

// A queue answers false here whatever IsOgg says, matching SoundAsset_Play, which tests isQueue
// first and plays the queue on its own source.
bool soundIsOgg(int32_t soundId) {
  SoundAsset* a = Audio_GetSound(soundId);
  return a && a->IsOgg() && !a->isQueue;
}

float clampPitch(float p) { return std::clamp(p, 0.0039f, 256.0f); }

// Voices a script id names: a voice id names one voice, a sound id every voice of the sound.
template <class F>
void forVoices(int32_t id, F f) {
  AudioState& s = Audio();
  if (id >= kFirstVoiceId) {
    // The lookup by voice id skips inactive and stopping voices, while the walk by sound id passes
    // them on, so f has to check v->active itself.
    if (AudioVoice* v = Audio_FindVoice(id)) f(v);
    return;
  }
  for (AudioVoice* v : s.voices)
    if (v && v->soundId == id) f(v);
}

}  // namespace

// Linear fade between two gains. From 1 to 0 with t0 = 1000000 and t1 = 3000000, a now of 1500000
// gives t = 0.25 and a gain of 0.75. At now == t1 the target is already returned, but *ended turns
// true only once now is past t1, so the caller clears its fade on a later tick.
float Audio_FadeGain(float start, float target, int64_t t0, int64_t t1, int64_t now, bool* ended) {
  *ended = false;
  if (t1 > 0 && now > t1) {
    *ended = true;
    return target;
  }
  // A fade without length jumps to its target, which also keeps the division below from dividing
  // by zero.
  if (t1 <= t0) return target;
  const double t = static_cast<double>(std::min(now, t1) - t0) / static_cast<double>(t1 - t0);
  return start + (target - start) * static_cast<float>(t);
}

namespace {

// Binary search, so voicesById must stay sorted by id. The result is the first entry not below id,
// which may be end() or a different id; callers have to compare the key before using it.
std::vector<std::pair<int32_t, AudioVoice*>>::iterator voiceEntry(int32_t id) {
  auto& ids = Audio().voicesById;
  return std::lower_bound(ids.begin(), ids.end(), id,
                          [](const std::pair<int32_t, AudioVoice*>& e, int32_t key) { return e.first < key; });
}

}  // namespace

// An entry outlives its sound, because it is erased when the voice gets its next id and not when
// the sound ends. The active test is what makes the id of a finished sound find nothing. A voice
// in a gentle stop is hidden as well, so scripts can't address it while it dies away.
AudioVoice* Audio_FindVoice(int32_t id) {
  const auto it = voiceEntry(id);
  if (it == Audio().voicesById.end() || it->first != id) return nullptr;
  AudioVoice* v = it->second;
  return v->active && v->stopping == 0 && v->voiceId == id ? v : nullptr;
}

void Audio_GiveVoiceId(AudioVoice* v) {
  AudioState& s = Audio();
  // A voice id of 0 means none was given yet. Dropping the old entry keeps one entry per voice and
  // makes ids held from the voice's earlier sound find nothing, instead of reaching the new sound.
  if (v->voiceId != 0) {
    const auto it = voiceEntry(v->voiceId);
    if (it != s.voicesById.end() && it->first == v->voiceId) s.voicesById.erase(it);
  }
  v->voiceId = s.nextVoiceId++;
  // Ids only grow, so the newest goes last.
  s.voicesById.emplace_back(v->voiceId, v);
}

// A paused voice counts as playing. An Ogg voice counts for as long as it is active, without a
// look at its source's state.
bool Audio_VoiceIsPlaying(const AudioVoice* v) {
  if (!v || !v->active || !Audio_GetSound(v->soundId)) return false;
  if (v->isOgg) return true;
  const int32_t st = sourceState(Audio_SlotSource(v->slot));
  return st == AL_PLAYING || st == AL_PAUSED;
}

// Sound, voice and emitter gains multiply: 0.5, 0.8 and 0.5 give 0.2. A voice without an emitter,
// or whose sound is gone, uses 1 for the missing factor.
float Audio_EffectiveGain(const AudioVoice* v) {
  SoundAsset* a = Audio_GetSound(v->soundId);
  float g = (a ? a->gain : 1.0f) * v->gain;
  if (v->emitter) g *= v->emitter->gain;
  return g;
}

void Audio_VoiceFinished(AudioVoice* v) {
  v->active = false;
  v->stopping = 0;
  v->stopRequested = false;
  Audio_DetachVoice(v);
  // The queue's report has to come before the source's buffer is set to 0, since that empties the
  // source's queue of buffers.
  Queue_ReportProcessed(v, v->soundId, true);
  const uint32_t src = Audio_SlotSource(v->slot);
  if (src) alSourcei(src, AL_BUFFER, 0);
}

// An immediate stop ends a plain voice right here through Audio_VoiceFinished, while an Ogg voice
// is just marked and its channel told to stop. A gentle stop silences the source and leaves the
// rest to Audio_RunTick.
void Audio_StopVoice(AudioVoice* v, bool immediate) {
  if (Audio().noAudio || !v) return;
  // An inactive voice has nothing to stop, except a queue's, whose source can still hold queued
  // buffers.
  if (!v->active && !isQueueId(v->soundId)) return;
  const uint32_t src = Audio_SlotSource(v->slot);
  if (immediate) {
    v->stopRequested = true;
    if (v->isOgg) {
      // The voice stays active with stopRequested set; Audio_AllocateVoice may then hand it to
      // another Ogg sound.
      OggAudio_StopChannel(v->slot);
    } else {
      alSourceStop(src);
      if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error stopping sound %d error code %d\n", v->soundId, e);
      Audio_VoiceFinished(v);
    }
    return;
  }
  // A repeated gentle stop must not set the count back to 1, or calling it every frame would keep
  // the voice from ever being cut.
  if (v->stopping) return;
  v->stopping = 1;
  v->gain = 0;
  // Far below ordinary priorities, so a voice on its way out is the first choice when
  // Audio_AllocateVoice has to steal.
  v->priority = -1.0e9f;
  alSourcef(src, AL_GAIN, 0.0f);
}

namespace {

// A voice taken for another sound is no longer its queue's: the queue makes a new voice at its
// next queued buffer instead of queueing onto the other sound's source.
AudioVoice* takeFor(AudioVoice* v, int32_t soundId) {
  if (isQueueId(v->soundId) && v->soundId != soundId) {
    SoundAsset* q = Audio_GetSound(v->soundId);
    // Cleared only while the queue still points at this voice; if it has moved on to another one,
    // that link must stay.
    if (q && q->queueVoice == v) q->queueVoice = nullptr;
  }
  return v;
}

}  // namespace

// Tries, in order, the queue's own voice, the first free or finished voice, a new voice, and last
// the active voice of lowest priority. The result still carries its previous sound's fields, so
// callers run fillVoice on it before playing. Null means that nothing could be freed.
AudioVoice* Audio_AllocateVoice(int32_t soundId, float priority) {
  AudioState& s = Audio();
  if (s.noAudio) return nullptr;
  if (isQueueId(soundId)) {
    for (AudioVoice* v : s.voices)
      if (v && v->soundId == soundId && v->stopping == 0) return v;
  }
  const bool newOgg = soundIsOgg(soundId);
  for (AudioVoice* v : s.voices) {
    if (!v) continue;
    const uint32_t src = Audio_SlotSource(v->slot);
    if (isQueueId(v->soundId)) {
      // A queue's voice with buffers still queued is not free even when inactive or stopped:
      // giving it away would lose audio waiting to be heard.
      int32_t queued = 0;
      alGetSourcei(src, AL_BUFFERS_QUEUED, &queued);
      if (queued > 0) continue;
    }
    if (!v->active) return takeFor(v, soundId);
    if (!v->isOgg) {
      const int32_t st = sourceState(src);
      // Nothing else in this function notices that a plain sound ran to its end, so the source's
      // state is read and the clean-up for the finished sound is done now, before the voice
      // changes hands.
      if (st == AL_STOPPED || st == AL_INITIAL) {
        Audio_VoiceFinished(v);
        return takeFor(v, soundId);
      }
    } else if (v->stopRequested && v->stopping == 0 && newOgg) {
      // This voice has been told to stop but is still active on its channel, so it goes to another
      // Ogg sound and not to one that would play directly on the source.
      Audio_DetachVoice(v);
      return takeFor(v, soundId);
    }
  }
  // A new voice takes its index in the pool as its slot, so the pool must not outgrow the sources,
  // even where voiceLimit is higher.
  if (static_cast<int32_t>(s.voices.size()) < s.voiceLimit &&
      static_cast<int32_t>(s.voices.size()) < static_cast<int32_t>(s.sources.size())) {
    auto* v = new AudioVoice();
    v->slot = static_cast<int32_t>(s.voices.size());
    v->listenerMask = s.defaultMask;
    s.voices.push_back(v);
    return v;
  }
  AudioVoice* victim = nullptr;
  for (AudioVoice* v : s.voices) {
    // Strictly lower priority is needed. With voices at 5 and 8, a request at 8 takes the one at
    // 5; with both at 8 it gets nothing.
    if (!v || !(v->priority < priority)) continue;
    if (v->isOgg && !newOgg) continue;
    if (!victim || v->priority < victim->priority) victim = v;
  }
  if (!victim) return nullptr;
  Audio_StopVoice(victim, true);
  // For an Ogg voice the immediate stop returns without detaching it from its emitter; for a plain
  // one Audio_VoiceFinished has already done so.
  if (victim->isOgg) Audio_DetachVoice(victim);
  return takeFor(victim, soundId);
}

// Starts the sound on a voice whose id, loop flag and listener mask are already set. The voice
// becomes active only when the start worked.
bool SoundAsset_Play(SoundAsset* a, AudioVoice* v) {
  const uint32_t src = Audio_SlotSource(v->slot);
  bool started = false;
  if (a->isQueue) {
    ALExt_SetPlayListenerMask(v->listenerMask);
    alSourcePlay(src);
    started = true;
  } else if (a->IsOgg()) {
    Audio_ResolvePath(a);
    started = OggAudio_PlaySound(v->slot, a, v->loop, a->startPosition, v->listenerMask, -1) != -1;
  } else if (a->mixerBuffer > 0) {
    const uint32_t buf = static_cast<uint32_t>(a->mixerBuffer);
    alSourcei(src, AL_BUFFER, a->mixerBuffer);
    ALExt_SetBufferName(buf, a->fileName);
    if (alGetError() != 0) DebugConsole->WriteFormatted("Error setting sample buffer\n");
    alSourcei(src, AL_LOOPING, v->loop ? 1 : 0);
    ALExt_SetPlayListenerMask(v->listenerMask);
    ALCcontext* c = alcGetCurrentContext();
    // Play and offset happen under one lock, so the mixer can't mix a block from the beginning of
    // the sound before the offset is in place.
    if (c) c->mutex.Lock();
    alSourcePlay(src);
    // The start offset goes in after the play, which rewinds a stopped source to 0.
    if (a->startPosition > 0) {
      alSourcef(src, AL_SEC_OFFSET, a->startPosition);
      Audio_CheckError("set track position offset failed");
    }
    if (c) c->mutex.Unlock();
    started = true;
  }
  if (started) {
    v->stopRequested = false;
    // Set anew at each start, because a reused voice may last have held the other kind of sound.
    v->isOgg = a->IsOgg() && !a->isQueue;
    v->active = true;
  } else {
    // Audio_PlaySound attaches the voice to its emitter before starting it, so a failed start has
    // to undo that.
    Audio_DetachVoice(v);
  }
  return started;
}

namespace {

// Checks shared by every play; returns the sound, or null with *fail set to the table's value.
SoundAsset* playable(int32_t sound, int32_t noSound, int32_t notLoaded, int32_t* fail) {
  if (!Audio_Active()) {
    *fail = -1;
    return nullptr;
  }
  SoundAsset* a = Audio_GetSound(sound);
  if (!a) {
    DebugConsole->WriteFormatted("Error: no sound exists for soundid %d\n", sound);
    *fail = noSound;
    return nullptr;
  }
  if (!AudioGroup_IsLoaded(a->group)) {
    const char* name = Audio_GetSoundName(sound);
    DebugConsole->WriteFormatted("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", a->group);
    *fail = notLoaded;
    return nullptr;
  }
  return a;
}

// Resets what the last sound left behind. The slot, listener mask, emitter and active flag are
// untouched; new id first, so old handles are dead before the voice takes on the new sound.
void fillVoice(AudioVoice* v, int32_t sound, bool loop, float priority) {
  Audio_GiveVoiceId(v);
  v->soundId = sound;
  v->gain = 1.0f;
  v->pitch = 1.0f;
  v->fadeStart = v->fadeEnd = 0;
  v->fadeStartGain = v->fadeTargetGain = 0;
  v->loop = loop;
  v->priority = priority;
  v->stopping = 0;
}

// A start that fails still answers the new voice's id; the voice stays inactive, so the id finds
// nothing and the voice is free for the next play.
int32_t start(SoundAsset* a, AudioVoice* v) {
  SoundAsset_Play(a, v);
  return v->voiceId;
}

}  // namespace

int32_t Audio_PlaySoundSimple(int32_t sound, float priority, int32_t loop) {
  int32_t fail = 0;
  SoundAsset* a = playable(sound, 0, -1, &fail);
  if (!a) return fail;
  // A queue that is already playing is refused, since a second play would restart its source.
  if (a->isQueue && a->queueVoice &&
      sourceState(Audio_SlotSource(a->queueVoice->slot)) == AL_PLAYING)
    return -1;
  AudioVoice* v = Audio_AllocateVoice(sound, priority);
  if (!v) return -1;
  fillVoice(v, sound, loop >= 1, priority);
  const uint32_t src = Audio_SlotSource(v->slot);
  // Reading the error also clears it, so a failure left by earlier calls is reported here and not
  // blamed on this play.
  if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error before playing sample %d\n", e);
  v->listenerMask = Audio().defaultMask;
  alSourcef(src, AL_MAX_DISTANCE, 100000.0f);
  alSourcef(src, AL_GAIN, a->gain);
  alSourcef(src, AL_PITCH, a->pitch);
  // Relative to the listener at distance zero: the sound stays centred and doesn't fade as the
  // listener moves.
  alSourcei(src, AL_SOURCE_RELATIVE, 1);
  alSource3f(src, AL_POSITION, 0, 0, 0);
  alSource3f(src, AL_VELOCITY, 0, 0, 0);
  const int32_t id = start(a, v);
  if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error playing simple sound %d\n", e);
  return id;
}

// Plays at a fixed point without an emitter, so the distance settings go straight onto the source.
// A missing sound or unloaded group answers 0, while finding no voice answers -1.
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float ref, float max, float factor, int32_t loop,
                          float priority) {
  int32_t fail = 0;
  SoundAsset* a = playable(sound, 0, 0, &fail);
  if (!a) return fail;
  AudioVoice* v = Audio_AllocateVoice(sound, priority);
  if (!v) return -1;
  fillVoice(v, sound, loop > 0, priority);
  const uint32_t src = Audio_SlotSource(v->slot);
  v->listenerMask = Audio().defaultMask;
  if (alGetError() != 0) DebugConsole->WriteFormatted("Error prior to playing sample\n");
  alSourcei(src, AL_SOURCE_RELATIVE, 0);
  alSourcef(src, AL_GAIN, a->gain);
  alSourcef(src, AL_PITCH, a->pitch);
  alSourcef(src, AL_MAX_DISTANCE, max);
  alSourcei(src, AL_DISTANCE_MODEL, Audio_CurrentModelValue());
  alSourcef(src, AL_REFERENCE_DISTANCE, ref);
  alSourcef(src, AL_ROLLOFF_FACTOR, factor);
  if (alGetError() != 0) DebugConsole->WriteFormatted("Error setting sample buffer\n");
  const int32_t id = start(a, v);
  if (alGetError() != 0) DebugConsole->WriteFormatted("Error playing sample\n");
  alSource3f(src, AL_POSITION, x, y, z);
  alSource3f(src, AL_VELOCITY, 0, 0, 0);
  if (alGetError() != 0) DebugConsole->WriteFormatted("Error updating sample position\n");
  return id;
}

int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority) {
  if (!Audio_Active()) return -1;
  AudioEmitter* e = Audio_EmitterAt(emitter);
  if (!e || !e->active) {
    DebugConsole->WriteFormatted("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitter);
    return -1;
  }
  if (const int32_t err = alGetError()) DebugConsole->WriteFormatted("Error prior to playing sample 2 %d\n", err);
  int32_t fail = 0;
  SoundAsset* a = playable(sound, 0, 0, &fail);
  if (!a) return fail;
  AudioVoice* v = Audio_AllocateVoice(sound, priority);
  if (!v) return -1;
  fillVoice(v, sound, loop > 0, priority);
  Audio_AttachVoice(e, v);
  const uint32_t src = Audio_SlotSource(v->slot);
  alSourcei(src, AL_SOURCE_RELATIVE, 0);
  alSourcef(src, AL_MAX_DISTANCE, e->maxDistance);
  alSourcei(src, AL_DISTANCE_MODEL, Audio_CurrentModelValue());
  // The voice's own gain is left out because fillVoice has just set it to 1.
  alSourcef(src, AL_GAIN, a->gain * e->gain);
  alSourcef(src, AL_PITCH, a->pitch * e->pitch);
  alSourcef(src, AL_REFERENCE_DISTANCE, e->refDistance);
  alSourcef(src, AL_ROLLOFF_FACTOR, e->falloff);
  alSource3f(src, AL_POSITION, e->x, e->y, e->z);
  alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
  if (const int32_t err = alGetError()) DebugConsole->WriteFormatted("Error prior to playing sample %d\n", err);
  const int32_t id = start(a, v);
  if (const int32_t err = alGetError()) DebugConsole->WriteFormatted("Error playing sample %d\n", err);
  return id;
}

// Stops gently, so the source is cut a few ticks later, though the id stops resolving at once. An
// unknown voice id gives null, which Audio_StopVoice ignores.
void Audio_StopSound(int32_t id) {
  if (id >= kFirstVoiceId) {
    Audio_StopVoice(Audio_FindVoice(id), false);
    return;
  }
  for (AudioVoice* v : Audio().voices)
    if (v && v->soundId == id && !v->stopRequested) Audio_StopVoice(v, false);
}

void Audio_StopAll(bool immediate) {
  for (AudioVoice* v : Audio().voices) Audio_StopVoice(v, immediate);
}
void Audio_StopAllGentle() { Audio_StopAll(false); }
void Audio_StopAllImmediate() {
  if (Audio().initialised) Audio_StopAll(true);
}

namespace {

void pauseVoice(AudioVoice* v) {
  if (!v->active) return;
  if (v->isOgg) {
    OggAudio_PauseChannel(v->slot);
    return;
  }
  const uint32_t src = Audio_SlotSource(v->slot);
  if (sourceState(src) == AL_PLAYING) {
    alSourcePause(src);
    if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error pausing sound %d error code %d\n", v->soundId, e);
  }
}

void resumeVoice(AudioVoice* v) {
  if (!v->active) return;
  if (v->isOgg) {
    OggAudio_ResumeChannel(v->slot);
    return;
  }
  const uint32_t src = Audio_SlotSource(v->slot);
  // Only a paused source is played again; alSourcePlay on one that is already playing would
  // restart it from the beginning.
  if (sourceState(src) == AL_PAUSED) {
    ALExt_SetPlayListenerMask(v->listenerMask);
    alSourcePlay(src);
    if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error resuming sound %d error code %d\n", v->soundId, e);
  }
}

}  // namespace

void Audio_PauseSound(int32_t id) { forVoices(id, pauseVoice); }
void Audio_ResumeSound(int32_t id) { forVoices(id, resumeVoice); }
void Audio_PauseAll() {
  for (AudioVoice* v : Audio().voices)
    if (v) pauseVoice(v);
}
void Audio_ResumeAll() {
  for (AudioVoice* v : Audio().voices)
    if (v) resumeVoice(v);
}

bool Audio_IsPlaying(int32_t id) {
  if (!Audio_Active()) return false;
  if (id >= kFirstVoiceId) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  for (AudioVoice* v : Audio().voices)
    if (v && v->soundId == id && v->stopping == 0 && Audio_VoiceIsPlaying(v)) return true;
  return false;
}

// For a sound id, one paused voice is enough. Audio_IsPlaying is true for that voice too, so a
// caller who wants to know whether it is really advancing has to ask both.
bool Audio_IsPaused(int32_t id) {
  if (!Audio_Active()) return false;
  auto paused = [](const AudioVoice* v) {
    return v && v->active && sourceState(Audio_SlotSource(v->slot)) == AL_PAUSED;
  };
  if (id >= kFirstVoiceId) return paused(Audio_FindVoice(id));
  for (AudioVoice* v : Audio().voices)
    if (v && v->soundId == id && paused(v)) return true;
  return false;
}

namespace {

// The end of a fade of timeMs from now; a length past any clock's reach saturates.
int64_t fadeEnd(int64_t now, float timeMs) {
  // Milliseconds to the clock's microseconds: 250 ms becomes 250000. The room left is compared by
  // subtraction in the next step, as adding first could overflow.
  const int64_t us = Float_ToInt64(static_cast<double>(timeMs) * 1000.0);
  return us > INT64_MAX - now ? INT64_MAX : now + us;
}

}  // namespace

// Sets one factor of the gain: a voice's own or its sound's, which Audio_EffectiveGain multiplies.
// A timed change only records the fade and the tick moves the gain; an untimed one reaches the
// sources at once.
void Audio_SoundGain(int32_t id, float gain, float timeMs) {
  if (!Audio_Active()) return;
  // NaN fails every comparison: a gain that is not a finite number >= 0 is silence, never mixed.
  if (!(gain >= 0 && gain <= FLT_MAX)) gain = 0;
  const int64_t now = Clock_Now();
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    if (!v) return;
    if (timeMs > 0) {
      // Starting from the present gain lets a new fade take over from a running one without a
      // jump.
      v->fadeStartGain = v->gain;
      v->fadeTargetGain = gain;
      v->fadeStart = now;
      v->fadeEnd = fadeEnd(now, timeMs);
    } else if (gain != v->gain || v->fadeEnd != 0) {
      // Reached also when the gain is equal but a fade is running, since that fade has to be
      // cancelled or it would carry the gain away again.
      v->gain = gain;
      v->fadeEnd = 0;
      alSourcef(Audio_SlotSource(v->slot), AL_GAIN, Audio_EffectiveGain(v));
    }
    return;
  }
  SoundAsset* a = Audio_GetSound(id);
  if (!a) return;
  if (timeMs > 0) {
    a->fadeStartGain = a->gain;
    a->fadeTargetGain = gain;
    a->fadeStart = now;
    a->fadeEnd = fadeEnd(now, timeMs);
  } else if (gain != a->gain || a->fadeEnd != 0) {
    a->gain = gain;
    a->fadeEnd = 0;
    for (AudioVoice* v : Audio().voices)
      if (v && v->active && v->stopping == 0 && v->soundId == id)
        alSourcef(Audio_SlotSource(v->slot), AL_GAIN, Audio_EffectiveGain(v));
  }
}

// Returns the voice's or the sound's own factor, which moves during a fade, and not the product
// that is heard.
float Audio_SoundGetGain(int32_t id) {
  if (!Audio_Active()) return 0;
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    return v ? v->gain : 0;
  }
  SoundAsset* a = Audio_GetSound(id);
  return a ? a->gain : 0;
}

void Audio_SoundPitch(int32_t id, float pitch) {
  if (!Audio_Active()) return;
  pitch = clampPitch(pitch);
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    if (!v) return;
    v->pitch = pitch;
    alSourcef(Audio_SlotSource(v->slot), AL_PITCH, pitch);
    return;
  }
  SoundAsset* a = Audio_GetSound(id);
  if (!a) return;
  a->pitch = pitch;
  for (AudioVoice* v : Audio().voices)
    if (v && v->active && v->stopping == 0 && v->soundId == id)
      alSourcef(Audio_SlotSource(v->slot), AL_PITCH, pitch * (v->emitter ? v->emitter->pitch : 1.0f));
}

float Audio_SoundGetPitch(int32_t id) {
  if (!Audio_Active()) return 1;
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    return v ? v->pitch : 1;
  }
  SoundAsset* a = Audio_GetSound(id);
  return a ? a->pitch : 1;
}

void Audio_SoundSetListenerMask(int32_t voice, uint32_t mask) {
  if (voice < kFirstVoiceId) return;
  AudioVoice* v = Audio_FindVoice(voice);
  if (!v) return;
  // Kept on the voice as well as the source, because a later resume passes it on again.
  v->listenerMask = mask;
  ALExt_SetSourceListenerMask(Audio_SlotSource(v->slot), mask);
}

uint32_t Audio_SoundGetListenerMask(int32_t voice) {
  AudioVoice* v = voice >= kFirstVoiceId ? Audio_FindVoice(voice) : nullptr;
  return v ? v->listenerMask : 1;
}

float Audio_GetTrackPos(int32_t id) {
  if (!Audio_Active()) return 0;
  AudioVoice* v = nullptr;
  if (id < kFirstVoiceId) {
    if (!isQueueId(id)) {
      SoundAsset* a = Audio_GetSound(id);
      // A sound as such has no playing position, so this is where its next play will begin.
      return a ? a->startPosition : 0;
    }
    for (AudioVoice* q : Audio().voices)
      if (q && q->soundId == id && q->stopping == 0) {
        v = q;
        break;
      }
  } else {
    v = Audio_FindVoice(id);
  }
  if (!v) return 0;
  const uint32_t src = Audio_SlotSource(v->slot);
  if (!v->isOgg) {
    float sec = 0;
    alGetSourcef(src, AL_SEC_OFFSET, &sec);
    return sec;
  }
  if (v->stopRequested) return 0;
  SoundAsset* a = Audio_GetSound(v->soundId);
  if (!a) return 0;
  // Asked for only while the rate is unknown. Should it still be 0 afterwards, the check under the
  // lock's block returns 0 and avoids a division by zero.
  if (a->sampleRate == 0) OggAudio_GetInfo(a);
  float s = 0;
  int32_t consumed = 0, processed = 0;
  float startOffset = 0;
  {
    // One moment under the context's mutex: the mixer moving the source into its next buffer, or
    // the streaming thread moving a finished one from the source's count to the channel's, between
    // these reads would put the position a whole buffer away.
    ALCcontext* c = alcGetCurrentContext();
    if (c) c->mutex.Lock();
    alGetSourcef(src, AL_SAMPLE_OFFSET, &s);
    const bool known = OggAudio_ChannelPosition(v->slot, &consumed, &startOffset);
    alGetSourcei(src, AL_BUFFERS_PROCESSED, &processed);
    if (c) c->mutex.Unlock();
    if (!known || a->sampleRate <= 0) return 0;
  }
  // Buffers the streamer has already counted plus those the source has finished but still holds;
  // together they are all that was played before the current buffer.
  const int32_t b = consumed + processed;
  // Sample frames in one buffer at two bytes per sample: 8192 for mono, 4096 for stereo. With
  // stereo at 48000 Hz, 11 finished buffers and an offset of 2944, the next line gets 45056 + 2944
  // = 48000 frames, or 1 second, plus the start offset.
  const int32_t f = 16384 / (2 * std::max(a->channels, 1));
  float pos = (static_cast<float>(f) * b + s) / static_cast<float>(a->sampleRate) + startOffset;
  // The buffer count runs on across loops. With a length of 10, a position of 12.5 becomes 2.5
  // when looping and 10 when not.
  if (a->length > 0 && pos > a->length) pos = v->loop ? std::fmod(pos, a->length) : a->length;
  return pos;
}

void Audio_SetTrackPos(int32_t id, float pos) {
  if (!Audio_Active()) return;
  if (pos < 0) pos = 0;
  if (isQueueId(id)) {
    DebugConsole->WriteFormatted("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id < kFirstVoiceId) {
    SoundAsset* a = Audio_GetSound(id);
    // Affects later plays and leaves playing voices alone. A position at or past the end is
    // ignored: for a length of 8, 7.9 is stored and 8 is not.
    if (a && pos < Audio_GetSoundLength(id)) a->startPosition = pos;
    return;
  }
  AudioVoice* v = Audio_FindVoice(id);
  if (!v) return;
  if (v->isOgg) {
    OggAudio_SetChannelPosition(v->slot, pos);
  } else if (Audio_VoiceIsPlaying(v)) {
    alSourcef(Audio_SlotSource(v->slot), AL_SEC_OFFSET, pos);
    Audio_CheckError("Set track position failed");
  }
}

void Audio_FreeVoices() {
  AudioState& s = Audio();
  // Queues make a new voice at their next queued buffer.
  for (SoundAsset* q : s.queues)
    if (q) q->queueVoice = nullptr;
  for (AudioVoice* v : s.voices) {
    if (!v) continue;
    // Detach before the delete, so that no emitter is left holding a pointer to a freed voice.
    Audio_DetachVoice(v);
    delete v;
  }
  s.voices.clear();
  s.voicesById.clear();
}

void Audio_ChannelNum(int32_t n) {
  AudioState& s = Audio();
  if (!Audio_Active()) return;
  const int32_t base = std::clamp(n, 2, kAudioMaxSources);
  const int32_t m = std::min(base + base % 4, kAudioMaxSources);
  // An unchanged count returns early, so playing sounds are not cut for nothing.
  if (m == s.sourceCount) return;
  DebugConsole->WriteFormatted("Audio setting channel count to %d\n", m);
  // The order matters: voices and the Ogg streamer are stopped while their sources still exist,
  // then the sources go, then the voices, whose slots index the old sources. New sources come
  // last, and the pool grows again from empty as sounds are played.
  Audio_StopAll(true);
  OggAudio_Shutdown();
  for (uint32_t src : s.sources) {
    alSourceStop(src);
    alSourcei(src, AL_BUFFER, 0);
  }
  alDeleteSources(static_cast<int32_t>(s.sources.size()), s.sources.data());
  s.sources.clear();
  Audio_FreeVoices();
  Audio_CreateSources(m);
}

int32_t Audio_GetType(int32_t id) {
  if (Audio().noAudio) return -1;
  SoundAsset* a = Audio_GetSound(id);
  if (!a) return -1;
  return a->streamed ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
  if (!Audio_Active()) return "<undefined>";
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    // A voice id is turned into its sound's id; a finished voice gives -1, which fails the range
    // check and ends as the undefined name.
    id = v ? v->soundId : -1;
  }
  const char* n = id >= 0 && id < Audio_GetSoundCount() ? Audio_GetSoundName(id) : nullptr;
  return n ? n : "<undefined>";
}

bool Audio_IsAvailable() { return Audio_Active(); }

// ---- the tick -----------------------------------------------------------------------------------

namespace {

// Only the stored gain changes here. It reaches the sources in the tick's later walk over the
// voices, which is why the sound fades run first.
void fadeSounds(std::vector<SoundAsset*>& table, int64_t now) {
  for (SoundAsset* a : table) {
    if (!a || a->fadeEnd == 0) continue;
    bool ended = false;
    a->gain = Audio_FadeGain(a->fadeStartGain, a->fadeTargetGain, a->fadeStart, a->fadeEnd, now, &ended);
    if (ended) a->fadeEnd = 0;
  }
}

}  // namespace

void Audio_RunTick() {
  AudioState& s = Audio();
  if (!Audio_Active()) return;
  if (Mixer_LastBlockTime.load() == 0) Mixer_LastBlockTime.store(Clock_Now());
  // One time for the whole tick keeps fades that were started together in step.
  const int64_t now = Clock_Now();
  Audio_TickTime.store(now);
  AudioDevice_RecoverIfFailed();
  AudioGroup_PollLoads();
  Audio_SendListener();
  Audio_CheckError("Audio_Tick Start");
  OggAudio_Tick();
  fadeSounds(s.sounds, now);
  fadeSounds(s.bufferSounds, now);
  fadeSounds(s.queues, now);
  fadeSounds(s.streams, now);
  for (AudioVoice* v : s.voices) {
    if (!v || !v->active) continue;
    if (v->stopping) {
      // A gentle stop takes several ticks: the first moves 1 to 2, the second cuts the source, so
      // it plays silently for at least one full tick interval. A plain voice is inactive after the
      // cut; an Ogg voice still active on the third tick goes back to 0 with stopRequested set,
      // the state in which Audio_AllocateVoice will reuse it.
      if (v->stopping == 1) {
        v->stopping = 2;
      } else if (v->stopping == 2) {
        v->stopping = 3;
        Audio_StopVoice(v, true);
      } else {
        v->stopping = 0;
      }
      // Skips the fade below, which could otherwise raise the gain of a voice that is being
      // stopped.
      continue;
    }
    if (v->fadeEnd != 0) {
      bool ended = false;
      v->gain = Audio_FadeGain(v->fadeStartGain, v->fadeTargetGain, v->fadeStart, v->fadeEnd, now, &ended);
      if (ended) v->fadeEnd = 0;
    }
    // Written each tick even without a voice fade, since the sound's or the emitter's gain may
    // have changed.
    if (v->slot >= 0) alSourcef(Audio_SlotSource(v->slot), AL_GAIN, Audio_EffectiveGain(v));
  }
  Audio_UpdateEmitters();
  Audio_DeliverRecordings();
  Audio_ReportQueues();
  Audio_CheckError("Audio_Tick End");
}
