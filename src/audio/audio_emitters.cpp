// Emitters, the listener and the falloff model. The attenuation itself is the mixer's; this
// keeps the state, hands it to the voices' sources each tick and keeps each emitter's voices.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "core/console.h"
#include "data/ds_interface.h"

namespace {

// Indexed by the falloff model number that scripts pass, so the order is part of the contract: 0
// is AL_NONE, 3 is AL_LINEAR_DISTANCE. Both users check for 0 to 6 before indexing.
constexpr int32_t kModels[] = {AL_NONE,
                               AL_INVERSE_DISTANCE,
                               AL_INVERSE_DISTANCE_CLAMPED,
                               AL_LINEAR_DISTANCE,
                               AL_LINEAR_DISTANCE_CLAMPED,
                               AL_EXPONENT_DISTANCE,
                               AL_EXPONENT_DISTANCE_CLAMPED};

// Gives a new or reused emitter the struct's defaults, then the two values that differ from them.
// The voices are not owned, so dropping the pointers frees nothing.
void resetEmitter(AudioEmitter* e) {
  e->voices.clear();
  *e = AudioEmitter();
  e->listenerMask = Audio().defaultMask;
  e->active = true;
}

// An Ogg voice counts as playing whatever its source reports, since a source can run dry between
// two refills; OggAudio_Tick ends it once its channel goes inactive. A paused source counts too,
// so a paused voice keeps its place on the emitter.
bool voicePlaying(const AudioVoice* v) {
  if (!v->active || !Audio_GetSound(v->soundId)) return false;
  if (v->isOgg) return true;
  int32_t st = AL_INITIAL;
  alGetSourcei(Audio_SlotSource(v->slot), AL_SOURCE_STATE, &st);
  return st == AL_PLAYING || st == AL_PAUSED;
}

}  // namespace

// Null means out of range or not yet allocated. A freed emitter is still returned, so a caller
// that cares must test active as well.
AudioEmitter* Audio_EmitterAt(int32_t i) {
  const AudioState& s = Audio();
  return i >= 0 && static_cast<size_t>(i) < s.emitters.size() ? s.emitters[static_cast<size_t>(i)] : nullptr;
}

// Takes the lowest entry that is null or inactive and returns its index as the emitter id, or -1
// while audio is inactive.
int32_t Audio_CreateEmitter() {
  AudioState& s = Audio();
  if (!Audio_Active()) return -1;
  size_t slot = s.emitters.size();
  for (size_t i = std::min(s.emitterHint, s.emitters.size()); i < s.emitters.size(); ++i) {
    if (!s.emitters[i] || !s.emitters[i]->active) {
      slot = i;
      break;
    }
  }
  // Grows by eight null entries, of which one gets an object now. With 8 emitters all taken, slot
  // is 8, the table becomes 16 long and entries 9 to 15 wait for later creates.
  if (slot == s.emitters.size()) s.emitters.resize(s.emitters.size() + 8, nullptr);
  // The hint may name the entry just taken: what must hold is that all entries below it are taken,
  // and the next search steps past it.
  s.emitterHint = slot;
  // A freed emitter's object is used again rather than replaced.
  if (!s.emitters[slot]) s.emitters[slot] = new AudioEmitter();
  resetEmitter(s.emitters[slot]);
  return static_cast<int32_t>(slot);
}

// Stops the emitter's voices and marks it inactive. The object stays allocated, so pointers to it
// held by voices stay valid and Audio_CreateEmitter can hand the entry out again.
void Audio_FreeEmitter(int32_t i) {
  if (!Audio_Active()) return;
  AudioEmitter* e = Audio_EmitterAt(i);
  if (!e) return;
  for (AudioVoice* v : e->voices)
    if (v && v->active && v->stopping == 0 && v->slot >= 0) Audio_StopVoice(Audio_FindVoice(v->voiceId), false);
  e->active = false;
  // The freed entry may lie below the hint, which would hide it from the next create. Freeing 2
  // with the hint at 5 lowers it to 2.
  size_t& hint = Audio().emitterHint;
  hint = std::min(hint, static_cast<size_t>(i));
}

bool Audio_EmitterExists(int32_t i) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  return e && e->active;
}

// Counts allocated entries, so a freed emitter is still included.
int32_t Audio_CountEmitters() {
  int32_t n = 0;
  for (AudioEmitter* e : Audio().emitters)
    if (e) ++n;
  return n;
}

// Stored here and sent to the sources by the next Audio_UpdateEmitters; velocity works the same
// way.
void Audio_SetEmitterPosition(int32_t i, float x, float y, float z) {
  if (AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr) e->x = x, e->y = y, e->z = z;
}

void Audio_SetEmitterVelocity(int32_t i, float x, float y, float z) {
  if (AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr) e->vx = x, e->vy = y, e->vz = z;
}

void Audio_SetEmitterGain(int32_t i, float gain) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  // NaN fails both comparisons, so it is refused along with negative and infinite values, and the
  // old gain stays.
  if (e && gain >= 0 && gain <= FLT_MAX) e->gain = gain;
}

// Unlike position, pitch goes to the sources at once, multiplied by the sound's own: a sound at
// 1.5 on an emitter set to 2 plays at 3. Voices that are stopping or have no slot are skipped.
void Audio_SetEmitterPitch(int32_t i, float pitch) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  // Written as a negated test so that NaN is refused too.
  if (!e || !(pitch >= 0)) return;
  e->pitch = pitch;
  for (AudioVoice* v : e->voices) {
    if (!v || !v->active || v->stopping || v->slot < 0) continue;
    if (SoundAsset* a = Audio_GetSound(v->soundId)) alSourcef(Audio_SlotSource(v->slot), AL_PITCH, a->pitch * pitch);
  }
}

// Keeps the three values and pushes them to the voices already playing, because
// Audio_UpdateEmitters sends position and velocity but not falloff.
void Audio_SetEmitterFalloff(int32_t i, float ref, float max, float factor) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  if (!e) return;
  e->refDistance = ref;
  e->maxDistance = max;
  e->falloff = factor;
  for (AudioVoice* v : e->voices) {
    if (!v || !voicePlaying(v)) continue;
    const uint32_t src = Audio_SlotSource(v->slot);
    alSourcef(src, AL_MAX_DISTANCE, max);
    alSourcef(src, AL_REFERENCE_DISTANCE, ref);
    alSourcef(src, AL_ROLLOFF_FACTOR, factor);
    // One check covers the three calls above, and reading the error also clears it for the next
    // voice.
    if (alGetError() != 0) DebugConsole->WriteFormatted("Error updating emitter\n");
  }
}

// Voices already attached keep the mask that Audio_AttachVoice copied to them.
void Audio_SetEmitterListenerMask(int32_t i, uint32_t mask) {
  if (AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr) e->listenerMask = mask;
}

uint32_t Audio_GetEmitterListenerMask(int32_t i) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  return e ? e->listenerMask : 1;
}

// Fields are 0 gain, 1 pitch, 2 to 4 position and 5 to 7 velocity, so 3 returns y. With no
// emitter, pitch reads as the neutral 1 and the rest as 0.
double Audio_GetEmitterField(int32_t i, int32_t field) {
  AudioEmitter* e = Audio_Active() ? Audio_EmitterAt(i) : nullptr;
  if (!e) return field == 1 ? 1 : 0;
  const float values[] = {e->gain, e->pitch, e->x, e->y, e->z, e->vx, e->vy, e->vz};
  return field >= 0 && field < 8 ? values[field] : 0;
}

// Reuses an entry that is null or whose voice has ended before growing the list, which keeps it
// near the peak number of simultaneous voices.
void Audio_AttachVoice(AudioEmitter* e, AudioVoice* v) {
  v->emitter = e;
  v->listenerMask = e->listenerMask;
  for (AudioVoice*& slot : e->voices) {
    if (!slot || !slot->active) {
      slot = v;
      return;
    }
  }
  e->voices.push_back(v);
}

// Nulls the entry instead of erasing it, so the list is not shifted under a loop that is walking
// it.
void Audio_DetachVoice(AudioVoice* v) {
  if (!v || !v->emitter) return;
  for (AudioVoice*& slot : v->emitter->voices)
    if (slot == v) slot = nullptr;
  v->emitter = nullptr;
}

// Sends each live emitter's position and velocity to its playing voices and drops the voices that
// have ended.
void Audio_UpdateEmitters() {
  for (AudioEmitter* e : Audio().emitters) {
    if (!e || !e->active) continue;
    for (AudioVoice*& v : e->voices) {
      if (!v) continue;
      if (voicePlaying(v)) {
        const uint32_t src = Audio_SlotSource(v->slot);
        alSource3f(src, AL_POSITION, e->x, e->y, e->z);
        alSource3f(src, AL_VELOCITY, e->vx, e->vy, e->vz);
        if (alGetError() != 0) DebugConsole->WriteFormatted("Error updating emitter\n");
      } else if (!v->isOgg) {
        // Finished as any ended voice is: its source lets go of the sound's buffer, which may be
        // deleted (a group unload) before the voice plays again.
        AudioVoice* ended = v;
        // Passed through a copy because v is a reference into this list, and detaching the voice
        // would null it.
        Audio_VoiceFinished(ended);
        v = nullptr;
      } else {
        // An Ogg voice gets here when it is already inactive or its sound is gone, so its state is
        // reset without touching the source.
        v->active = false;
        v->stopping = 0;
        v->stopRequested = false;
        v->emitter = nullptr;
        v = nullptr;
      }
    }
  }
}

// ---- listener -----------------------------------------------------------------------------------

void Audio_SendListener() {
  if (!alcGetCurrentContext()) return;
  const AudioListener& l = Audio().listener;
  alListener3f(AL_POSITION, l.pos[0], l.pos[1], l.pos[2]);
  if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error setting listener position %d\n", e);
  alListener3f(AL_VELOCITY, l.vel[0], l.vel[1], l.vel[2]);
  if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error setting listener velocity %d\n", e);
  // OpenAL takes orientation as six floats, the look-at vector first and then up.
  const float o[6] = {l.at[0], l.at[1], l.at[2], l.up[0], l.up[1], l.up[2]};
  alListenerfv(AL_ORIENTATION, o);
  if (const int32_t e = alGetError()) DebugConsole->WriteFormatted("Error setting listener orientation %d\n", e);
}

// Changes the stored listener; Audio_SendListener passes it to OpenAL. The caller must supply
// three floats for 0 and 1 and six for 2, look-at before up. Other values of what do nothing.
void Audio_SetListener(int32_t what, const float* v) {
  if (!Audio_Active()) return;
  AudioListener& l = Audio().listener;
  if (what == 0) std::memcpy(l.pos, v, sizeof l.pos);
  else if (what == 1) std::memcpy(l.vel, v, sizeof l.vel);
  else if (what == 2) {
    std::memcpy(l.at, v, sizeof l.at);
    std::memcpy(l.up, v + 3, sizeof l.up);
  }
}

int32_t Audio_ListenerData(int32_t index) {
  if (!Audio_Active() || index != 0) return -1;
  const AudioListener& l = Audio().listener;
  const int32_t map = DSMap_New();
  const char* keys[] = {"x", "y", "z", "vx", "vy", "vz", "lookat_x", "lookat_y", "lookat_z", "up_x", "up_y", "up_z"};
  // Must stay in step with keys, since the loop pairs the two by index.
  const float values[] = {l.pos[0], l.pos[1], l.pos[2], l.vel[0], l.vel[1], l.vel[2],
                          l.at[0],  l.at[1],  l.at[2],  l.up[0],  l.up[1],  l.up[2]};
  for (int i = 0; i < 12; ++i) DSMap_InsertReal(map, keys[i], values[i]);
  return map;
}

int32_t Audio_ListenerInfo(int32_t index) {
  if (!Audio_Active() || index != 0) return -1;
  const int32_t map = DSMap_New();
  DSMap_InsertText(map, "name", "default");
  DSMap_InsertReal(map, "mask", 1);
  DSMap_InsertReal(map, "index", 0);
  return map;
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (!Audio_Active() || index != 0) return;
  // A bad value silences the output here, whereas Audio_SetEmitterGain keeps the old gain.
  if (!(gain >= 0 && gain <= FLT_MAX)) gain = 0;  // NaN included
  Audio().listener.gain = gain;
  alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t index) { return Audio_Active() && index == 0 ? Audio().listener.gain : 0; }

void Audio_FalloffSetModel(int32_t model) {
  if (!Audio_Active()) return;
  // Stored even when unknown: OpenAL then keeps its previous model and Audio_CurrentModelValue
  // returns -1.
  Audio().falloffModel = model;
  if (model >= 0 && model <= 6) alDistanceModel(kModels[model]);
  else DebugConsole->WriteFormatted("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_CurrentModelValue() {
  const int32_t m = Audio().falloffModel;
  if (m >= 0 && m <= 6) return kModels[m];
  DebugConsole->WriteFormatted("Audio falloff is an unknown model\n");
  return -1;
}
