// The engine side of audio: sound records, voices, emitters and the tables that hold them,
// shared by the modules of this area. Scripts reach it through the built-ins (audio_builtins.cpp).
//
// Sound ids: 0..count-1 sound assets, 100000.. buffer sounds, 200000.. play queues,
// 300000.. streams, 400000 and up voices (handed out from 400001, never reused).
// Every voice owns the mixer source of its slot (its position in the voice table).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "audio/al.h"

constexpr int32_t kBufferSoundBase = 100000;
constexpr int32_t kQueueBase = 200000;
constexpr int32_t kStreamBase = 300000;
constexpr int32_t kFirstVoiceId = 400000;

struct AudioVoice;
struct AudioEmitter;

struct SoundAsset {
  char* fileName = nullptr;
  float gain = 1.0f;
  float pitch = 1.0f;
  const uint8_t* data = nullptr;  // u32 length, then the bytes (an AUDO entry)
  int32_t sourceBuffer = 0;
  int32_t audioFile = 0;
  int32_t mixerBuffer = -1;
  float fadeStartGain = 0, fadeTargetGain = 0;
  int64_t fadeStart = 0, fadeEnd = 0;
  bool streamed = false;
  bool compressed = false;
  bool decompressOnLoad = false;
  bool destroyed = false;
  const uint8_t* oggData = nullptr;
  int32_t oggSize = 0;
  char* resolvedPath = nullptr;
  float length = 0;
  int32_t sampleRate = 0;
  int32_t channels = 1;
  int64_t totalSamples = 0;
  float startPosition = 0;
  int32_t group = 0;
  int32_t queueFormat = 0;
  int32_t queueChannels = 0;
  AudioVoice* queueVoice = nullptr;
  bool isQueue = false;
  // Byte length of the entry the data points at (bounds for the WAVE and Ogg readers).
  uint32_t dataLength = 0;
  // Buffer sounds: the byte range of the source buffer the mixer buffer plays in place.
  int32_t bufferOffset = 0;
  int32_t bufferLength = 0;

  SoundAsset() = default;
  ~SoundAsset();
  SoundAsset(const SoundAsset&) = delete;
  SoundAsset& operator=(const SoundAsset&) = delete;
  bool IsOgg() const { return streamed || compressed; }
};

struct AudioVoice {
  bool loop = false;
  bool active = false;
  int32_t stopping = 0;
  bool isOgg = false;
  bool stopRequested = false;
  int32_t slot = -1;
  int32_t voiceId = 0;
  int32_t soundId = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  uint32_t listenerMask = 1;
  float fadeStartGain = 0, fadeTargetGain = 0;
  int64_t fadeStart = 0, fadeEnd = 0;
  AudioEmitter* emitter = nullptr;
};

struct AudioEmitter {
  float x = 0, y = 0, z = 0;
  float vx = 0, vy = 0, vz = 0;
  bool active = false;
  float refDistance = 100.0f;
  float maxDistance = 100000.0f;
  float falloff = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  uint32_t listenerMask = 1;
  std::vector<AudioVoice*> voices;  // not owned; null entries are free
};

struct AudioListener {
  float pos[3] = {};
  float vel[3] = {};
  float at[3] = {0, 0, 1};
  float up[3] = {0, 1, 0};
  float gain = 1.0f;
};

// ---- global state ----
struct AudioState {
  bool noAudio = false;  // -noaudio
  bool enabled = false;  // the options chunk's audio switch, after Audio_Init
  bool initialised = false;
  // Assets live for the process; a group unload frees only their data, once no voice, streaming
  // channel, sync-group member or source holds a buffer of them.
  std::vector<SoundAsset*> sounds;
  std::vector<char*> names;
  // Held by the voices that play them and by the queue voices that have them queued (the mixer
  // reads the script buffer in place): a free stops those voices first; a move of the buffer's
  // bytes re-points the mixer buffer under the context's mutex.
  std::vector<SoundAsset*> bufferSounds;
  // Mixer buffer id -> buffer sound entry: a queue's processed piece finds its sound at once.
  std::unordered_map<uint32_t, int32_t> bufferSoundOfMixer;
  // A queue's voice is its own only while no other sound has taken it.
  std::vector<SoundAsset*> queues;
  // Every entry below a hint is taken: a create searches from there and still takes the lowest
  // free entry, so N creates cost N, not N^2. A free lowers it.
  size_t bufferSoundHint = 0, queueHint = 0, emitterHint = 0;
  // Held by streaming channels and sync-group members: a destroyed stream is freed by the Ogg tick
  // once none of them names it.
  std::vector<SoundAsset*> streams;
  size_t streamHint = 0;  // every stream entry below it is taken
  std::vector<AudioVoice*> voices;
  // (voice id, voice) in ascending ids: a voice's current id only, so a lookup is a search.
  std::vector<std::pair<int32_t, AudioVoice*>> voicesById;
  std::vector<AudioEmitter*> emitters;
  std::vector<uint32_t> sources;  // source id per slot
  int32_t sourceCount = 128;
  int32_t voiceLimit = 127;
  int32_t nextVoiceId = kFirstVoiceId + 1;
  bool hasListener = false;
  AudioListener listener;
  uint32_t defaultMask = 1;
  int32_t falloffModel = 0;
};
AudioState& Audio();

// True when the audio built-ins and operations may act (-noaudio off, audio enabled).
inline bool Audio_Active() { return !Audio().noAudio && Audio().enabled; }

// ---- assets (audio_assets.cpp) ----
SoundAsset* Audio_GetSound(int32_t id);
void SoundAsset_InitFromRecord(SoundAsset* asset, uint32_t record);
int32_t Audio_CheckError(const char* context);
uint32_t CreateBufferFromPCM(const uint8_t* bytes, uint32_t length, int32_t channels, int32_t bits, int32_t rate);
void Audio_PrepareSound(SoundAsset* asset, int32_t group);
bool Audio_Exists(int32_t id);
float Audio_GetSoundLength(int32_t id);
void Audio_CreateSources(int32_t n);
// The full path of a file in the program bundle (the data file's folder), or empty.
std::string Audio_BundlePath(const char* name);
// A streamed sound's file looked up once.
void Audio_ResolvePath(SoundAsset* sound);
uint32_t Audio_SlotSource(int32_t slot);

// ---- voices (audio_voices.cpp) ----
AudioVoice* Audio_AllocateVoice(int32_t soundId, float priority);
AudioVoice* Audio_FindVoice(int32_t voiceId);
// Gives the voice the next voice id (its old one no longer finds it).
void Audio_GiveVoiceId(AudioVoice* voice);
bool Audio_VoiceIsPlaying(const AudioVoice* voice);
bool SoundAsset_Play(SoundAsset* sound, AudioVoice* voice);
void Audio_StopVoice(AudioVoice* voice, bool immediate);
void Audio_VoiceFinished(AudioVoice* voice);
void Audio_StopAll(bool immediate);
float Audio_EffectiveGain(const AudioVoice* voice);
void Audio_FreeVoices();
// Sound fades and voice fades: the gain at now.
float Audio_FadeGain(float start, float target, int64_t startTime, int64_t endTime, int64_t now, bool* ended);

// ---- emitters (audio_emitters.cpp) ----
AudioEmitter* Audio_EmitterAt(int32_t index);
void Audio_AttachVoice(AudioEmitter* emitter, AudioVoice* voice);
void Audio_DetachVoice(AudioVoice* voice);
void Audio_UpdateEmitters();
void Audio_SendListener();
int32_t Audio_CurrentModelValue();

// ---- groups (audio_groups.cpp) ----
bool AudioGroup_IsLoaded(int32_t group);
// 0 unloaded, 1 loading, 2 loaded, 3 unloading (an unknown group reads as unloaded).
int32_t AudioGroup_State(int32_t group);
void AudioGroup_CountSounds();
void AudioGroup_PollLoads();
void AudioGroup_FreeAll();
int32_t AudioGroup_Count();

// ---- buffer sounds and queues (audio_buffer_sounds.cpp) ----
void Queue_ReportProcessed(AudioVoice* voice, int32_t queueId, bool shutdown);
void Audio_ReportQueues();
bool Audio_FreeBufferSound(int32_t id);
void Audio_FreeAllBufferSounds();
// Lets buffer sounds follow their script buffer when its bytes move (resize, growth).
void Audio_InstallBufferMoveHooks();

// ---- recording (audio_recording.cpp) ----
void Audio_DeliverRecordings();
void Audio_FreeRecorders();

// ---- Ogg (audio_ogg.cpp) ----
void OggAudio_Init(int32_t threads, int32_t channels);
void OggAudio_Shutdown();
void OggAudio_Tick();
int32_t OggAudio_PlaySound(int32_t slot, SoundAsset* sound, bool loop, float offset, uint32_t mask, int32_t syncGroup);
void OggAudio_StopChannel(int32_t slot);
void OggAudio_PauseChannel(int32_t slot);
void OggAudio_ResumeChannel(int32_t slot);
void OggAudio_SetChannelPosition(int32_t slot, float seconds);
// Track position pieces of a streaming voice: false when its channel is not in a running thread.
bool OggAudio_ChannelPosition(int32_t slot, int32_t* buffersConsumed, float* startOffset);
void OggAudio_GetInfo(SoundAsset* sound);
uint32_t DecompressOgg(SoundAsset* sound);
// True while a streaming channel may still decode a sound of that audio group: a voice taken for
// another sound hands its channel over only at the thread's next pass.
bool OggAudio_UseAudioGroup(int32_t audioGroup);
// Frees the destroyed streams that no channel plays any more.
void OggAudio_FreeDestroyedStreams();

// ---- sync groups (audio_sync.cpp) ----
void SyncGroups_Tick();
void SyncGroups_FreeAll();
// True while a sync group still decodes a sound of that audio group (its data must stay).
bool SyncGroups_UseAudioGroup(int32_t audioGroup);
int32_t SyncGroup_Add(int32_t group, SoundAsset* sound);
// True while a member of any sync group names the sound (it may decode or start it again).
bool SyncGroups_UseSound(const SoundAsset* sound);

// ---- events ----
// Posts an asynchronous event with a new map (filled by the caller) of that kind.
void Audio_PostEvent(int32_t map, int32_t kind);
void Audio_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t kind);
