// The engine's own small implementation of the OpenAL 1.1 interface: one output device, one
// current context, sources and buffers with ids from 1. The engine side of audio talks to the
// mixer only through these calls; the mixer and the devices read the state kept here.
//
// Locking: every al* call (alGetError and ALExt_SetPlayListenerMask aside) takes the context's
// re-entrant "ALC" mutex for its whole duration; the mixer holds the same mutex for a whole
// block, so a parameter set by the game thread applies from the next block on. Buffers refer to
// the caller's sample memory in place (never copied) unless handed over with
// ALExt_SetBufferOwnsData.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/named_mutex.h"

// Published OpenAL 1.1 values (and the common format extensions).
enum : int32_t {
  AL_NONE = 0,
  AL_NO_ERROR = 0,
  AL_SOURCE_RELATIVE = 0x202,
  AL_CONE_INNER_ANGLE = 0x1001,
  AL_CONE_OUTER_ANGLE = 0x1002,
  AL_PITCH = 0x1003,
  AL_POSITION = 0x1004,
  AL_DIRECTION = 0x1005,
  AL_VELOCITY = 0x1006,
  AL_LOOPING = 0x1007,
  AL_BUFFER = 0x1009,
  AL_GAIN = 0x100A,
  AL_MIN_GAIN = 0x100D,
  AL_MAX_GAIN = 0x100E,
  AL_ORIENTATION = 0x100F,
  AL_SOURCE_STATE = 0x1010,
  AL_INITIAL = 0x1011,
  AL_PLAYING = 0x1012,
  AL_PAUSED = 0x1013,
  AL_STOPPED = 0x1014,
  AL_BUFFERS_QUEUED = 0x1015,
  AL_BUFFERS_PROCESSED = 0x1016,
  AL_REFERENCE_DISTANCE = 0x1020,
  AL_ROLLOFF_FACTOR = 0x1021,
  AL_CONE_OUTER_GAIN = 0x1022,
  AL_MAX_DISTANCE = 0x1023,
  AL_SEC_OFFSET = 0x1024,
  AL_SAMPLE_OFFSET = 0x1025,
  AL_BYTE_OFFSET = 0x1026,
  AL_SOURCE_TYPE = 0x1027,
  AL_UNDETERMINED = 0x1030,
  AL_FORMAT_MONO8 = 0x1100,
  AL_FORMAT_MONO16 = 0x1101,
  AL_FORMAT_STEREO8 = 0x1102,
  AL_FORMAT_STEREO16 = 0x1103,
  AL_FREQUENCY = 0x2001,
  AL_BITS = 0x2002,
  AL_CHANNELS = 0x2003,
  AL_SIZE = 0x2004,
  AL_INVALID_NAME = 0xA001,
  AL_INVALID_ENUM = 0xA002,
  AL_INVALID_VALUE = 0xA003,
  AL_DOPPLER_FACTOR = 0xC000,
  AL_DISTANCE_MODEL = 0xD000,
  AL_INVERSE_DISTANCE = 0xD001,
  AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
  AL_LINEAR_DISTANCE = 0xD003,
  AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
  AL_EXPONENT_DISTANCE = 0xD005,
  AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,
  // The engine's own: one gain on every output channel, no panning.
  AL_SOURCE_UNPANNED = 0xE000,
  AL_FORMAT_QUAD8 = 0x1204,
  AL_FORMAT_QUAD16 = 0x1205,
  AL_FORMAT_QUAD32 = 0x1206,
  AL_FORMAT_51CHN8 = 0x120A,
  AL_FORMAT_51CHN16 = 0x120B,
  AL_FORMAT_51CHN32 = 0x120C,
  AL_FORMAT_61CHN8 = 0x120D,
  AL_FORMAT_61CHN16 = 0x120E,
  AL_FORMAT_61CHN32 = 0x120F,
  AL_FORMAT_71CHN8 = 0x1210,
  AL_FORMAT_71CHN16 = 0x1211,
  AL_FORMAT_71CHN32 = 0x1212,
  AL_FORMAT_QUAD8_LOKI = 0x10004,
  AL_FORMAT_QUAD16_LOKI = 0x10005,
  AL_FORMAT_MONO_FLOAT32 = 0x10010,
  AL_FORMAT_STEREO_FLOAT32 = 0x10011,
  AL_FORMAT_MONO_DOUBLE_EXT = 0x10012,
  AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013,
  ALC_DEVICE_SPECIFIER = 0x1005,
  ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
  ALC_CAPTURE_SAMPLES = 0x312,
};

struct ALCdevice_struct;

struct MixerBuffer {
  MixerBuffer* next = nullptr;
  MixerBuffer* prev = nullptr;
  // Links while the buffer sits in a source's queue (at most one queue at a time).
  MixerBuffer* queueNext = nullptr;
  MixerBuffer* queuePrev = nullptr;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t format = 0;
  int32_t frequency = 0;
  int32_t origFormat = 0;
  int32_t origSize = 0;
  int32_t bytesPerFrame = 0;
  uint32_t loopStart = 0;
  uint32_t frameCount = 0;
  int32_t inUse = 0;
  uint32_t flags = 0;  // bit 0: owns its data
  uint32_t id = 0;
  uint32_t queuedOn = 0;  // the source whose queue links it; 0 when in none
  char* name = nullptr;  // null reads as "test"
};

struct MixerSource {
  MixerSource* next = nullptr;
  MixerSource* prev = nullptr;
  MixerBuffer* queueHead = nullptr;
  MixerBuffer* queueTail = nullptr;
  int32_t queued = 0;
  int32_t processed = 0;
  uint32_t listenerMask = 1;
  uint32_t id = 0;
  int32_t state = AL_INITIAL;
  bool justStarted = false;
  bool unpanned = false;
  float gains[9] = {};
  float pitchFactor = 0;
  int64_t startTime = 0;
  int32_t framesToRender = 0;
  float pitch = 1.0f;
  float currentGain = 1.0f;
  float targetGain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInner = 360.0f;
  float coneOuter = 360.0f;
  float refDistance = 1.0f;
  float maxDistance = 3.402823466e+38f;
  float rolloff = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  bool relative = false;
  bool looping = false;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t playPos = 0;
  uint32_t playFrac = 0;  // 14 bits
  float dopplerFactor = 1.0f;
  MixerBuffer* current = nullptr;
  int32_t sourceType = AL_UNDETERMINED;
  float dopplerPitch = 1.0f;
};

struct ALCcontext {
  int32_t lastError = 0;
  int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  float listenerPos[3] = {};
  float listenerVel[3] = {};
  float listenerUp[3] = {0, 1, 0};
  float listenerAt[3] = {0, 0, -1};
  float listenerGain = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  std::atomic<uint32_t> playListenerMask{1};
  NamedMutex mutex;
  MixerSource* sourceHead = nullptr;
  MixerSource* sourceTail = nullptr;
  uint32_t nextSourceId = 1;
  MixerSource* freeSources = nullptr;  // linked through next, last deleted first
  MixerBuffer* bufferHead = nullptr;
  MixerBuffer* bufferTail = nullptr;
  uint32_t nextBufferId = 1;
  // Live sources and buffers by id (null once deleted), so that a call names one without a walk.
  std::vector<MixerSource*> sourceById;
  std::vector<MixerBuffer*> bufferById;
  ALCdevice_struct* device = nullptr;
};

// Microseconds (Clock_Now) of the running audio tick: alSourcePlay stamps it on sources.
extern std::atomic<int64_t> Audio_TickTime;

// Context and device.
ALCdevice_struct* alcOpenDevice(const char* name);
void alcCloseDevice(ALCdevice_struct* device);
ALCcontext* alcCreateContext(ALCdevice_struct* device);
void alcDestroyContext(ALCcontext* context);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
const char* alcGetString(ALCdevice_struct* device, int32_t parameter);
void alcGetIntegerv(ALCdevice_struct* device, int32_t parameter, int32_t size, int32_t* out);
// Opens the default device with a context made current; false after the first success or when
// exactly one argument is null.
bool SoundHardware_OpenDefaultDevice(int* argc, char** argv);
// Closes what SoundHardware_OpenDefaultDevice opened (process end, tests).
void SoundHardware_CloseDefaultDevice();

// Listener.
void alListener3f(int32_t parameter, float x, float y, float z);
void alListenerf(int32_t parameter, float value);
void alListenerfv(int32_t parameter, const float* values);
void alDistanceModel(int32_t model);
void ALExt_SetPlayListenerMask(uint32_t mask);

// Sources.
void alGenSources(int32_t n, uint32_t* ids);
void alDeleteSources(int32_t n, const uint32_t* ids);
void alSourcePlay(uint32_t id);
void alSourcePause(uint32_t id);
void alSourceStop(uint32_t id);
void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers);
void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* buffers);
void alSourcef(uint32_t id, int32_t parameter, float value);
void alSourcei(uint32_t id, int32_t parameter, int32_t value);
void alSource3f(uint32_t id, int32_t parameter, float x, float y, float z);
void alGetSourcef(uint32_t id, int32_t parameter, float* out);
void alGetSourcei(uint32_t id, int32_t parameter, int32_t* out);
float Mixer_GetSourceOffsetSeconds(const MixerSource* source);
void ALExt_SetSourceListenerMask(uint32_t id, uint32_t mask);

// Buffers.
void alGenBuffers(int32_t n, uint32_t* ids);
void alDeleteBuffers(int32_t n, const uint32_t* ids);
void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t id, int32_t parameter, int32_t* out);
bool alIsBuffer(uint32_t id);
void ALExt_SetBufferOwnsData(uint32_t id);
void ALExt_SetBufferName(uint32_t id, const char* name);
// Points a buffer at its samples' new place (the caller's memory moved), with the length that is
// left there; sources playing it go on from the same frame, or end when it is gone. The caller
// holds the context mutex across the move, so the mixer never sees the old block freed.
void ALExt_MoveBufferData(uint32_t id, const void* data, int32_t size);
// True while the source plays or has queued the buffer.
bool ALExt_SourceHoldsBuffer(uint32_t source, uint32_t buffer);

// Reads and clears the global error word (no lock).
int32_t alGetError();
// Records an error in the context and the global word.
void AL_SetError(int32_t code);

int32_t Mixer_BytesPerSample(int32_t format);
int32_t Mixer_ChannelsOfFormat(int32_t format);

// Lookups under the caller's hold of the context mutex (mixer, overlays, tests).
MixerSource* AL_FindSource(ALCcontext* context, uint32_t id);
MixerBuffer* AL_FindBuffer(ALCcontext* context, uint32_t id);
