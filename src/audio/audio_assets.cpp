// Sound assets: the SOND, AUDO (and AGRP, audio_groups.cpp) readers, audio start, preparation of
// sample data (WAVE images in place, Ogg data decoded or streamed) and the sound queries.
//
// SOND body: u32 N, N x u32 record offsets (0: no sound). Record: +0 name, +4 kind flags,
// +12 file name, +20 f32 gain, +28 s32 group, +32 s32 AUDO entry index (texts are offsets).
// AUDO body: u32 N, N x u32 entry offsets; an entry is a u32 byte length then the file bytes
// (RIFF WAVE or Ogg Vorbis). Offsets are into the image the chunk came from.
#include "audio/audio.h"

#include <cstdlib>
#include <cstring>

#include "audio/al_device.h"
#include "audio/audio_internal.h"
#include "core/console.h"
#include "data/ds_interface.h"
#include "platform/sandbox.h"
#include "runner/command_line.h"
#include "world/game_header.h"
#include "world/game_wad.h"

// Turns the SOND and AUDO chunks into SoundAsset objects, starts and shuts down audio, and answers
// queries by id. Audio_Load creates the assets, Audio_WAVsImage then points them at their bytes in
// the image, and Audio_PrepareSound makes a mixer buffer from those bytes or leaves them for Ogg
// playback. That order matters, since each step works on what the one before filled in, and the
// image must stay in memory because the bytes are not copied. All of it shares one AudioState,
// created on first use and never deleted; Audio_Shutdown resets its contents.
AudioState& Audio() {
  static AudioState* state = new AudioState();
  return *state;
}

SoundAsset::~SoundAsset() {
  std::free(fileName);
  std::free(resolvedPath);
  // A mixerBuffer of 0 means none was made. The data pointer is not freed here because it points
  // into the loaded image.
  if (mixerBuffer > 0) {
    uint32_t id = static_cast<uint32_t>(mixerBuffer);
    if (alIsBuffer(id)) alDeleteBuffers(1, &id);
  }
}

namespace {

char* dup(const char* s) { return s ? strdup(s) : nullptr; }

// Copies the bytes because chunk offsets need not be aligned. The value is taken in the host's
// byte order.
uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t readU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

int32_t Audio_CheckError(const char* context) {
  const int32_t e = alGetError();
  if (e != 0) {
    if (context) DebugConsole->WriteFormatted("OpenAL error: %d (%s)\n", e, context);
    else DebugConsole->WriteFormatted("OpenAL error: %d\n", e);
  }
  return e;
}

void SoundAsset_InitFromRecord(SoundAsset* a, uint32_t rec) {
  GameWad& w = TheGameWad();
  const uint32_t flags = w.U32(rec + 4);
  a->fileName = dup(w.Text(w.U32(rec + 12)));
  a->gain = w.F32(rec + 20);
  a->pitch = 1.0f;
  a->audioFile = w.I32(rec + 32);
  a->fadeStartGain = a->fadeTargetGain = 0;
  a->fadeStart = a->fadeEnd = 0;
  a->data = nullptr;
  a->mixerBuffer = 0;
  // A length of -1 means not yet known; Audio_GetSoundLength works it out on demand and stores it.
  a->length = -1;
  a->sampleRate = 0;
  a->totalSamples = 0;
  a->channels = 1;
  a->startPosition = 0;
  a->decompressOnLoad = false;
  a->group = w.I32(rec + 28);
  a->oggData = nullptr;
  a->oggSize = 0;
  a->resolvedPath = nullptr;
  // Below 100, 0 is a plain sound and anything else is both streamed and compressed. From 100 up,
  // 100 is streamed and compressed, 102 is compressed, 103 is compressed but decoded at load, and
  // other values such as 101 are plain.
  if (flags < 100) {
    a->streamed = a->compressed = flags > 0;
  } else {
    a->streamed = flags == 100;
    a->compressed = flags == 100 || flags == 102 || flags == 103;
    a->decompressOnLoad = flags == 103;
  }
}

void Audio_Load(uint32_t body, uint32_t) {
  TraceConsole->WriteFormatted("Audio_Load()\n");
  GameWad& w = TheGameWad();
  AudioState& s = Audio();
  const uint32_t n = w.ListCount(body);
  // A repeated load frees the previous assets and names before the tables are resized.
  for (SoundAsset* a : s.sounds) delete a;
  for (char* name : s.names) std::free(name);
  s.sounds.assign(n, nullptr);
  s.names.assign(n, nullptr);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t rec = w.U32(body + 4 + 4ull * i);
    // An empty record keeps its null slot, so later sounds keep their index, which is also their
    // id.
    if (rec == 0) continue;
    // 36 bytes reach the end of the last field read, the four-byte entry index at +32.
    w.need(rec, 36);
    auto* a = new SoundAsset();
    s.sounds[i] = a;  // held before the record is read: a damaged one ends the read half-way
    SoundAsset_InitFromRecord(a, rec);
    s.names[i] = dup(w.Text(w.U32(rec)));
  }
}

void Audio_WAVsImage(const uint8_t* image, size_t imageSize, size_t body, uint32_t length, int32_t group) {
  TraceConsole->WriteFormatted("Audio_WAVs()\n");
  AudioState& s = Audio();
  // Too short to hold even the count: the assets are left untouched. A bad offset list, by
  // contrast, clears the data of every sound in the group.
  if (body + 4 > imageSize || length < 4) return;
  const uint32_t n = readU32(image + body);
  // The offset list must lie inside the chunk.
  const uint64_t listEnd = body + 4 + 4ull * n;
  const bool listOk = listEnd <= imageSize && listEnd <= body + static_cast<uint64_t>(length);
  for (SoundAsset* a : s.sounds) {
    if (!a) continue;
    // With no audio groups every sound is moved to group 0, so the pass for group 0 serves them
    // all.
    if (AudioGroup_Count() == 0) a->group = 0;
    if (a->group != group) continue;
    // Cleared before the checks, so a sound whose entry is refused has no data and
    // Audio_PrepareSound skips it.
    a->data = nullptr;
    a->dataLength = 0;
    if (!listOk || a->audioFile < 0 || static_cast<uint32_t>(a->audioFile) >= n) continue;
    const uint32_t off = readU32(image + body + 4 + 4ull * a->audioFile);
    if (off == 0 || off + 4ull > imageSize) continue;
    const uint32_t len = readU32(image + off);
    // The sum is 64-bit so that a huge length cannot wrap. In a 1000-byte image an entry at 900
    // may hold 96 bytes (900 + 4 + 96 = 1000), but not 97.
    if (off + 4ull + len > imageSize) continue;  // an entry running past the image fails that sound
    // Points at the length word, not the samples; Audio_PrepareSound steps over those four bytes.
    a->data = image + off;
    a->dataLength = len;
  }
}

void Audio_WAVs(uint32_t body, uint32_t length) {
  GameWad& w = TheGameWad();
  Audio_WAVsImage(w.base(), w.size(), body, length, 0);
}

// Returns 0 on failure, deleting the buffer id again if one was generated. Only mono or stereo at
// 8 or 16 bits is accepted.
uint32_t CreateBufferFromPCM(const uint8_t* bytes, uint32_t length, int32_t channels, int32_t bits, int32_t rate) {
  uint32_t id = 0;
  alGenBuffers(1, &id);
  if (alGetError() != 0 || id == 0) return 0;
  int32_t format = 0;
  if (bits == 16) format = channels == 1 ? AL_FORMAT_MONO16 : channels == 2 ? AL_FORMAT_STEREO16 : 0;
  else if (bits == 8) format = channels == 1 ? AL_FORMAT_MONO8 : channels == 2 ? AL_FORMAT_STEREO8 : 0;
  // A trailing partial frame is dropped rather than failing the whole sound.
  const uint32_t frame = static_cast<uint32_t>(channels * (bits / 8));
  // A known format guarantees a non-zero frame size, so the remainder is only taken then. For
  // 16-bit stereo, 1003 bytes become 1000; 3 bytes become 0 and are refused below.
  if (format != 0) length -= length % frame;
  if (format == 0 || length == 0 || length > INT32_MAX) {
    alDeleteBuffers(1, &id);
    return 0;
  }
  alBufferData(id, format, bytes, static_cast<int32_t>(length), rate);
  if (alGetError() != 0) {
    alDeleteBuffers(1, &id);
    return 0;
  }
  return id;
}

uint32_t WavReader_Parse(const uint8_t* bytes, uint32_t size) {
  if (!bytes || size < 12) return 0;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
  // Chunks follow the 12-byte RIFF header. The position is 64-bit so that adding a 32-bit chunk
  // length cannot wrap.
  uint64_t p = 12;
  bool haveFmt = false;
  int32_t channels = 0, rate = 0, bits = 0;
  while (p + 8 <= size) {
    const uint8_t* tag = bytes + p;
    const uint32_t len = readU32(bytes + p + 4);
    p += 8;
    if (p + len > size) return 0;
    if (std::memcmp(tag, "fmt ", 4) == 0) {
      // 16 bytes cover the fields read here, the last being the bit depth at +14.
      if (len < 16) return 0;
      const uint16_t formatTag = readU16(bytes + p);
      channels = readU16(bytes + p + 2);
      rate = static_cast<int32_t>(readU32(bytes + p + 4));
      bits = readU16(bytes + p + 14);
      // Format tag 1 is plain PCM; other encodings are refused.
      if (formatTag != 1) return 0;
      // A rate above INT32_MAX turns negative in the cast and is refused here too.
      if (rate <= 0) return 0;
      haveFmt = true;
    } else if (std::memcmp(tag, "data", 4) == 0) {
      // The samples cannot be interpreted without the format, so a data chunk that comes first
      // fails the file. The first data chunk ends the walk.
      if (!haveFmt) return 0;
      return CreateBufferFromPCM(bytes + p, len, channels, bits, rate);
    }
    p += len;
    // RIFF pads odd chunks to an even size: a body of 5 bytes at 20 puts the next chunk at 26.
    if (len & 1) ++p;
  }
  return 0;
}

// ---- start --------------------------------------------------------------------------------------

void Audio_CreateSources(int32_t n) {
  AudioState& s = Audio();
  s.sourceCount = n;
  // Audio_Init passes voiceLimit + 1, so this restores the caller's limit while OggAudio_Init
  // runs. Starting from 128, n is 129, and the limit ends up as 129.
  s.voiceLimit = n - 1;
  s.sources.assign(static_cast<size_t>(n), 0);
  alGenSources(n, s.sources.data());
  if (alGetError() != 0) DebugConsole->WriteFormatted("Error creating audio sources %d\n", n);
  OggAudio_Init(4, n);
  s.voiceLimit = n;
  Audio_CheckError("Audio_CreateSources");
}

uint32_t Audio_SlotSource(int32_t slot) {
  const AudioState& s = Audio();
  // 0 stands for no source, so a slot out of range needs no separate error path.
  return slot >= 0 && static_cast<size_t>(slot) < s.sources.size() ? s.sources[static_cast<size_t>(slot)] : 0;
}

void Audio_Init() {
  AudioState& s = Audio();
  // Two switches exist: noAudio keeps the device from being opened at all, while a cleared audio
  // flag in the game options leaves the device open but creates no listener or sources.
  s.noAudio = Runner_Options().noAudio;
  if (!s.noAudio) {
    SoundHardware_OpenDefaultDevice(nullptr, nullptr);
    const int32_t e = alGetError();
    if (e != 0) DebugConsole->WriteFormatted("AL Error : %08x(%d)\n", e, e);
  }
  s.initialised = true;
  Audio_InstallBufferMoveHooks();
  if (s.noAudio) {
    s.enabled = false;
    return;
  }
  s.enabled = GameOptions().audioFlag;
  if (!s.enabled) return;
  if (!s.hasListener) {
    s.listener = AudioListener();
    s.hasListener = true;
  }
  Audio_CreateSources(s.voiceLimit + 1);
  alDistanceModel(AL_INVERSE_DISTANCE);
  alListener3f(AL_POSITION, 0, 0, 0);
  // The first three values are the forward direction (+z), the last three the up direction (+y).
  const float orient[6] = {0, 0, 1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orient);
  Audio_CheckError("Audio_Init");
}

void Audio_PrepareSound(SoundAsset* a, int32_t group) {
  if (Audio().noAudio || !a || !a->data) return;
  if (AudioGroup_Count() == 0) a->group = 0;
  else if (a->group != group) return;
  // Skips the length word that Audio_WAVsImage left at the start of the entry.
  const uint8_t* bytes = a->data + 4;
  const uint32_t len = a->dataLength;
  if (a->streamed) {
    std::free(a->resolvedPath);
    // Dropping the old path makes Audio_ResolvePath look the file up again.
    a->resolvedPath = nullptr;
  } else if (a->decompressOnLoad) {
    // This branch must precede the compressed one, because kind 103 sets both flags. If decoding
    // fails, the sound stays compressed with its Ogg bytes still attached.
    a->oggData = bytes;
    a->oggSize = static_cast<int32_t>(len);
    const uint32_t buf = DecompressOgg(a);
    if (buf) {
      a->mixerBuffer = static_cast<int32_t>(buf);
      // Decoded samples live in memory of their own, which the buffer must release; WAVE buffers
      // refer to the image and must not.
      ALExt_SetBufferOwnsData(buf);
      // Decoded whole, it plays from its buffer like a WAVE sound, not through a stream.
      a->compressed = false;
    }
  } else if (a->compressed) {
    a->oggData = bytes;
    a->oggSize = static_cast<int32_t>(len);
  } else {
    const uint32_t buf = WavReader_Parse(bytes, len);
    if (buf) a->mixerBuffer = static_cast<int32_t>(buf);
  }
}

void Audio_PrepareAllSounds() {
  AudioState& s = Audio();
  if (s.noAudio || !s.enabled) return;
  AudioGroup_CountSounds();
  // Sounds of other groups are turned away by the group check in Audio_PrepareSound.
  for (SoundAsset* a : s.sounds) Audio_PrepareSound(a, 0);
}

// ---- lookups ------------------------------------------------------------------------------------

namespace {

SoundAsset* tableAt(const std::vector<SoundAsset*>& t, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < t.size() ? t[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

// The id ranges are tested in ascending order, and each base is subtracted to get the table index.
// Empty slots, destroyed streams and voice ids give null; callers holding a voice id must first
// take its soundId.
SoundAsset* Audio_GetSound(int32_t id) {
  AudioState& s = Audio();
  if (id < 0) return nullptr;
  if (id < kBufferSoundBase) return tableAt(s.sounds, id);
  if (id < kQueueBase) return tableAt(s.bufferSounds, id - kBufferSoundBase);
  if (id < kStreamBase) return tableAt(s.queues, id - kQueueBase);
  if (id < kFirstVoiceId) {
    SoundAsset* a = tableAt(s.streams, id - kStreamBase);
    return a && !a->destroyed ? a : nullptr;
  }
  return nullptr;
}

int32_t Audio_FindSoundByName(const char* name) {
  if (!name) return -1;
  const AudioState& s = Audio();
  // The loop runs on after a match, so the last of several equal names wins: for a, b, a the name
  // a gives 2. No match gives -1.
  int32_t found = -1;
  for (size_t i = 0; i < s.names.size(); ++i)
    if (s.names[i] && std::strcmp(s.names[i], name) == 0) found = static_cast<int32_t>(i);
  return found;
}

const char* Audio_GetSoundName(int32_t index) {
  const AudioState& s = Audio();
  return index >= 0 && static_cast<size_t>(index) < s.names.size() ? s.names[static_cast<size_t>(index)] : nullptr;
}

int32_t Audio_GetSoundCount() { return static_cast<int32_t>(Audio().sounds.size()); }

bool Audio_Exists(int32_t id) {
  const AudioState& s = Audio();
  if (s.noAudio) return false;
  if (id >= kFirstVoiceId) {
    // A voice id counts as existing only while its voice is playing.
    AudioVoice* v = Audio_FindVoice(id);
    return v && Audio_VoiceIsPlaying(v);
  }
  if (id >= kStreamBase || id >= kQueueBase) return true;
  if (id >= kBufferSoundBase) return false;
  return tableAt(s.sounds, id) != nullptr;
}

// Length in seconds, or -1 when it cannot be told. A positive result is kept on the asset, so the
// buffer is queried only once.
float Audio_GetSoundLength(int32_t id) {
  const AudioState& s = Audio();
  if (s.noAudio || !s.enabled) return -1;
  if (id >= kFirstVoiceId) {
    AudioVoice* v = Audio_FindVoice(id);
    if (!v) return -1;
    // From here a voice is handled as the sound it plays.
    id = v->soundId;
  }
  SoundAsset* a = Audio_GetSound(id);
  if (!a) return -1;
  if (a->length > 0) return a->length;
  if (a->IsOgg()) {
    OggAudio_GetInfo(a);
    return a->length;
  }
  if (a->mixerBuffer <= 0) return -1;
  const uint32_t b = static_cast<uint32_t>(a->mixerBuffer);
  int32_t size = 0, bits = 0, channels = 0, freq = 0;
  alGetBufferi(b, AL_SIZE, &size);
  alGetBufferi(b, AL_BITS, &bits);
  alGetBufferi(b, AL_CHANNELS, &channels);
  alGetBufferi(b, AL_FREQUENCY, &freq);
  // Also protects the division below: fewer than 8 bits would make bits / 8 zero.
  if (alGetError() != 0 || channels <= 0 || bits < 8 || freq <= 0) return -1;
  // Whole frames first, then seconds: 192000 bytes of 16-bit stereo are 48000 frames, which at
  // 48000 Hz is 1.0.
  a->length = static_cast<float>(size / channels / (bits / 8)) / static_cast<float>(freq);
  return a->length;
}

std::string Audio_BundlePath(const char* name) {
  if (!name || !*name) return {};
  std::string path;
  // An empty result covers a missing name, a path that cannot be built and a file that does not
  // open.
  if (LoadSave_BundlePath(&path, 2048, name) != 0 || path.empty() || !LoadSave_FileOpens(path)) return {};
  return path;
}

void Audio_ResolvePath(SoundAsset* a) {
  if (!a || !a->streamed || a->resolvedPath) return;
  const std::string p = Audio_BundlePath(a->fileName);
  // On failure the path stays null, so the next call tries again.
  if (!p.empty()) a->resolvedPath = strdup(p.c_str());
}

void Audio_PostSystemStatusEvent() {
  const int32_t map = DSMap_New();
  DSMap_InsertText(map, "event_type", "audio_system_status");
  DSMap_InsertText(map, "status", "available");
  Audio_PostEvent(map, 75);
}

void Audio_Shutdown() {
  AudioState& s = Audio();
  // Voices are stopped while the voice, sound and source tables still exist.
  if (s.initialised && !s.noAudio) Audio_StopAll(true);
  OggAudio_Shutdown();
  Audio_FreeRecorders();
  Audio_FreeAllBufferSounds();
  for (SoundAsset*& a : s.streams) delete a, a = nullptr;
  s.streams.clear();
  Audio_FreeVoices();
  for (AudioEmitter* e : s.emitters) delete e;
  s.emitters.clear();
  AudioGroup_FreeAll();
  if (!s.sources.empty()) alDeleteSources(static_cast<int32_t>(s.sources.size()), s.sources.data());
  s.sources.clear();
  for (SoundAsset* a : s.sounds) delete a;
  s.sounds.clear();
  for (char* n : s.names) std::free(n);
  s.names.clear();
  // Closed after the sources and sounds are deleted, because those deletions still make AL calls.
  SoundHardware_CloseDefaultDevice();
  const bool noAudio = s.noAudio;
  // This drops whatever pointers the old state held, so everything owned must have been freed
  // above. Only noAudio is carried over.
  s = AudioState();
  s.noAudio = noAudio;
}
