// The audio built-in family: 96 rows in their registration order. Each built-in unpacks its
// arguments and calls the operation of audio_ops.h. With -noaudio every row returns at once
// without touching its result, except audio_sound_is_playable, audio_system_is_available,
// audio_stop_recording and MCI_command.
#include "audio/audio_builtins.h"

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "core/console.h"
#include "core/value_ops.h"
#include "script/function_table.h"

namespace {

// Binds script function names to the audio operations. Sound_RegisterBuiltins hands each row of
// kRows to the function table; a script call then lands in one of the small functions made with
// this macro, which reads its arguments by position, calls one operation and stores what comes
// back in result. Apart from the few that ignore it, they test the noAudio flag before touching
// arguments or result. The macro leaves the argument count unnamed, so no function checks it: the
// count in the function's row is the only statement of how many arguments it needs.
#define AUDIO_BUILTIN(name) \
  void name([[maybe_unused]] RValue& result, VXObjectBase* /*self*/, VXObjectBase* /*other*/, int /*argc*/, \
            [[maybe_unused]] RValue* args)
// Returns at once with -noaudio.
#define NOAUDIO_RETURN \
  do {                 \
    if (Audio().noAudio) return; \
  } while (0)

// Releases what result held before overwriting it, since a plain assignment would lose a reference
// the old value may own. Integers, masks and flags all reach the script through here as doubles.
void setReal(RValue& r, double d) {
  RValue_Release(&r);
  r = RValue_Real(d);
}
// A null text becomes an empty one, so name lookups can be passed in without a test of their own.
void setText(RValue& r, const char* s) { RValue_SetCString(&r, s ? s : ""); }
// Marks the result as a real without a meaningful value.
void markReal(RValue& r) { setReal(r, 0); }

// Short readers for argument i, used by nearly all functions below. F and DF both give a float,
// but F asks for one directly while DF reads a double and narrows it. They go through different
// readers, so look at those before swapping one for the other.
int32_t I(RValue* a, int i) { return RValue_ArgInt32(a, i); }
double D(RValue* a, int i) { return RValue_ArgReal(a, i); }
float F(RValue* a, int i) { return RValue_ArgFloat(a, i); }
float DF(RValue* a, int i) { return static_cast<float>(RValue_ArgReal(a, i)); }

// Only logs a line and gives back a text; the command in its argument is not read. There is no
// noAudio test, so the result becomes a text in either mode.
AUDIO_BUILTIN(F_MCI_Command) {
  (void)args;
  DebugConsole->WriteFormatted("MCI_command: the media control interface is not available\n");
  setText(result, "");
}

AUDIO_BUILTIN(F_AudioListenerPosition) {
  NOAUDIO_RETURN;
  const float v[3] = {DF(args, 0), DF(args, 1), DF(args, 2)};
  // The first argument picks what is set: 0 for position, 1 for velocity, 2 for orientation. The
  // array length has to fit the choice, three floats for the first two and six for orientation.
  Audio_SetListener(0, v);
}
AUDIO_BUILTIN(F_AudioListenerVelocity) {
  NOAUDIO_RETURN;
  const float v[3] = {DF(args, 0), DF(args, 1), DF(args, 2)};
  Audio_SetListener(1, v);
}
AUDIO_BUILTIN(F_AudioListenerOrientation) {
  NOAUDIO_RETURN;
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = DF(args, i);
  Audio_SetListener(2, v);
}
AUDIO_BUILTIN(F_AudioEmitterPosition) {
  NOAUDIO_RETURN;
  Audio_SetEmitterPosition(I(args, 0), DF(args, 1), DF(args, 2), DF(args, 3));
}
AUDIO_BUILTIN(F_AudioEmitterVelocity) {
  NOAUDIO_RETURN;
  Audio_SetEmitterVelocity(I(args, 0), DF(args, 1), DF(args, 2), DF(args, 3));
}
// Asks the audio system for its state, unlike audio_system_is_available further down, which
// answers 1 without asking.
AUDIO_BUILTIN(F_AudioSystem) {
  NOAUDIO_RETURN;
  (void)args;
  setReal(result, Audio_IsAvailable() ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioEmitterCreate) {
  NOAUDIO_RETURN;
  (void)args;
  setReal(result, Audio_CreateEmitter());
}
AUDIO_BUILTIN(F_AudioEmitterFree) {
  NOAUDIO_RETURN;
  Audio_FreeEmitter(I(args, 0));
}
// The result is whatever the play operation returns, passed on as a real. The middle argument is
// read as a real and the outer two as integers.
AUDIO_BUILTIN(F_AudioPlaySound) {
  NOAUDIO_RETURN;
  setReal(result, Audio_PlaySoundSimple(I(args, 0), DF(args, 1), I(args, 2)));
}
AUDIO_BUILTIN(F_AudioPlaySoundOn) {
  NOAUDIO_RETURN;
  setReal(result, Audio_PlaySound(I(args, 0), I(args, 1), I(args, 2), DF(args, 3)));
}
// Takes nine arguments: an integer, six reals, another integer and a last real. They are passed on
// in script order, so the order here has to follow the parameters of Audio_PlaySoundAt.
AUDIO_BUILTIN(F_AudioPlaySoundAt) {
  NOAUDIO_RETURN;
  setReal(result, Audio_PlaySoundAt(I(args, 0), DF(args, 1), DF(args, 2), DF(args, 3), DF(args, 4), DF(args, 5),
                                    DF(args, 6), I(args, 7), DF(args, 8)));
}
AUDIO_BUILTIN(F_AudioFalloffSetModel) {
  NOAUDIO_RETURN;
  Audio_FalloffSetModel(I(args, 0));
}
AUDIO_BUILTIN(F_AudioStopSound) {
  NOAUDIO_RETURN;
  Audio_StopSound(I(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseSound) {
  NOAUDIO_RETURN;
  Audio_PauseSound(I(args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSound) {
  NOAUDIO_RETURN;
  Audio_ResumeSound(I(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseAll) {
  NOAUDIO_RETURN;
  (void)args;
  Audio_PauseAll();
}
AUDIO_BUILTIN(F_AudioResumeAll) {
  NOAUDIO_RETURN;
  (void)args;
  Audio_ResumeAll();
}
AUDIO_BUILTIN(F_AudioIsPlaying) {
  NOAUDIO_RETURN;
  setReal(result, Audio_IsPlaying(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioIsPaused) {
  NOAUDIO_RETURN;
  setReal(result, Audio_IsPaused(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioExists) {
  NOAUDIO_RETURN;
  setReal(result, Audio_Exists(I(args, 0)) ? 1 : 0);
}
// A constant answer that reads no audio state, and the same with -noaudio.
AUDIO_BUILTIN(F_AudioSystemIsAvailable) {
  (void)args;
  setReal(result, 1);
}
// Makes the same query as audio_exists but without the noAudio test. With -noaudio this one still
// writes 1 or 0, while audio_exists leaves the result as it was.
AUDIO_BUILTIN(F_AudioSoundIsPlayable) { setReal(result, Audio_Exists(I(args, 0)) ? 1 : 0); }
AUDIO_BUILTIN(F_AudioMasterGain) {
  NOAUDIO_RETURN;
  // The older form without a listener argument; it sets listener 0. The form audio_set_master_gain
  // takes the listener from the script.
  Audio_SetMasterGain(0, DF(args, 0));
}
AUDIO_BUILTIN(F_AudioEmitterExists) {
  NOAUDIO_RETURN;
  setReal(result, Audio_EmitterExists(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGetType) {
  NOAUDIO_RETURN;
  setReal(result, Audio_GetType(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioEmitterGain) {
  NOAUDIO_RETURN;
  Audio_SetEmitterGain(I(args, 0), DF(args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterPitch) {
  NOAUDIO_RETURN;
  Audio_SetEmitterPitch(I(args, 0), DF(args, 1));
}
AUDIO_BUILTIN(F_AudioEmitterFalloff) {
  NOAUDIO_RETURN;
  Audio_SetEmitterFalloff(I(args, 0), DF(args, 1), DF(args, 2), DF(args, 3));
}
AUDIO_BUILTIN(F_AudioChannelNum) {
  NOAUDIO_RETURN;
  Audio_ChannelNum(I(args, 0));
}

// Makes a function that logs a line and does nothing else, leaving result untouched. The text is
// passed as the format string itself, so a percent sign in it would have to be doubled.
#define DEPRECATED(fn, text)            \
  AUDIO_BUILTIN(fn) {                   \
    NOAUDIO_RETURN;                     \
    (void)args;                         \
    (void)result;                       \
    DebugConsole->WriteFormatted(text); \
  }
// These names keep their rows in kRows, so a script that still calls them gets a console line
// instead of an unknown function.
DEPRECATED(F_AudioPlayMusic, "audio_play_music :: deprecated function\n")
DEPRECATED(F_AudioStopMusic, "audio_stop_music :: deprecated function\n")
DEPRECATED(F_AudioPauseMusic, "audio_pause_music :: deprecated function\n")
DEPRECATED(F_AudioResumeMusic, "audio_resume_music :: deprecated function\n")
DEPRECATED(F_AudioMusicGain, "audio_music_gain :: deprecated function\n")
AUDIO_BUILTIN(F_AudioMusicIsPlaying) {
  NOAUDIO_RETURN;
  (void)args;
  // Written out instead of using DEPRECATED because this one is a query and has to give an answer,
  // which is 0 for not playing.
  DebugConsole->WriteFormatted("audio_music_is_playing :: deprecated function\n");
  setReal(result, 0);
}

AUDIO_BUILTIN(F_AudioSoundGain) {
  NOAUDIO_RETURN;
  Audio_SoundGain(I(args, 0), F(args, 1), F(args, 2));
}
AUDIO_BUILTIN(F_AudioSoundPitch) {
  NOAUDIO_RETURN;
  Audio_SoundPitch(I(args, 0), F(args, 1));
}
AUDIO_BUILTIN(F_AudioStopAll) {
  NOAUDIO_RETURN;
  (void)args;
  Audio_StopAllGentle();
}
AUDIO_BUILTIN(F_AudioSoundLength) {
  NOAUDIO_RETURN;
  setReal(result, Audio_GetSoundLength(I(args, 0)));
}

// Makes a getter for one emitter value. The field number is the whole difference between the
// getters, so it has to agree with the numbering in Audio_GetEmitterField.
#define EMITTER_GET(fn, field)                              \
  AUDIO_BUILTIN(fn) {                                       \
    NOAUDIO_RETURN;                                         \
    setReal(result, Audio_GetEmitterField(I(args, 0), field)); \
  }
// Fields run from gain 0 and pitch 1 through the position at 2 to 4 to the velocity at 5 to 7;
// audio_emitter_get_vx, for example, asks for field 5.
EMITTER_GET(F_AudioEmitterGetGain, 0)
EMITTER_GET(F_AudioEmitterGetPitch, 1)
EMITTER_GET(F_AudioEmitterGetX, 2)
EMITTER_GET(F_AudioEmitterGetY, 3)
EMITTER_GET(F_AudioEmitterGetZ, 4)
EMITTER_GET(F_AudioEmitterGetVx, 5)
EMITTER_GET(F_AudioEmitterGetVy, 6)
EMITTER_GET(F_AudioEmitterGetVz, 7)

AUDIO_BUILTIN(F_AudioListenerSetPosition) {
  NOAUDIO_RETURN;
  // Only listener 0 exists, in line with the count of 1 that audio_get_listener_count gives. A
  // call for another index is dropped without a message.
  if (I(args, 0) != 0) return;
  // The values start at argument 1, since argument 0 is the listener index. That is the difference
  // from audio_listener_position, which starts at 0.
  const float v[3] = {DF(args, 1), DF(args, 2), DF(args, 3)};
  Audio_SetListener(0, v);
}
AUDIO_BUILTIN(F_AudioListenerSetVelocity) {
  NOAUDIO_RETURN;
  if (I(args, 0) != 0) return;
  const float v[3] = {DF(args, 1), DF(args, 2), DF(args, 3)};
  Audio_SetListener(1, v);
}
AUDIO_BUILTIN(F_AudioListenerSetOrientation) {
  NOAUDIO_RETURN;
  if (I(args, 0) != 0) return;
  float v[6];
  // Shifted by one past the listener index: v[0] comes from argument 1 and v[5] from argument 6,
  // which is why the row declares seven arguments.
  for (int i = 0; i < 6; ++i) v[i] = DF(args, i + 1);
  Audio_SetListener(2, v);
}
AUDIO_BUILTIN(F_AudioListenerGetData) {
  NOAUDIO_RETURN;
  setReal(result, Audio_ListenerData(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSetMasterGain) {
  NOAUDIO_RETURN;
  Audio_SetMasterGain(I(args, 0), DF(args, 1));
}
AUDIO_BUILTIN(F_AudioGetMasterGain) {
  NOAUDIO_RETURN;
  setReal(result, Audio_GetMasterGain(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundGetGain) {
  NOAUDIO_RETURN;
  setReal(result, Audio_SoundGetGain(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundGetPitch) {
  NOAUDIO_RETURN;
  setReal(result, Audio_SoundGetPitch(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioGetName) {
  NOAUDIO_RETURN;
  // Goes through setText, so a sound without a name gives an empty text rather than passing on a
  // null pointer.
  setText(result, Audio_GetName(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundSetTrackPosition) {
  NOAUDIO_RETURN;
  Audio_SetTrackPos(I(args, 0), F(args, 1));
}
AUDIO_BUILTIN(F_AudioSoundGetTrackPosition) {
  NOAUDIO_RETURN;
  setReal(result, Audio_GetTrackPos(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupLoad) {
  NOAUDIO_RETURN;
  // The answer is only whether the load was started. Progress and completion have calls of their
  // own, audio_group_load_progress and audio_group_is_loaded.
  setReal(result, AudioGroup_StartLoad(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupUnload) {
  NOAUDIO_RETURN;
  setReal(result, AudioGroup_Unload(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupIsLoaded) {
  NOAUDIO_RETURN;
  setReal(result, AudioGroup_IsLoaded(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioGroupLoadProgress) {
  NOAUDIO_RETURN;
  setReal(result, AudioGroup_LoadProgress(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupName) {
  NOAUDIO_RETURN;
  setText(result, AudioGroup_Name(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioGroupStopAll) {
  NOAUDIO_RETURN;
  AudioGroup_StopAll(I(args, 0));
}
AUDIO_BUILTIN(F_AudioGroupSetGain) {
  NOAUDIO_RETURN;
  AudioGroup_SetGain(I(args, 0), F(args, 1), F(args, 2));
}
// Arguments are buffer, format, rate, offset, length and channels. For example 4, 44100, 0, 0, 1
// after the buffer makes a 16-bit stereo sound of all its used bytes, because length 0 means the
// rest. The result is the sound id, or -1 when the request is refused.
AUDIO_BUILTIN(F_AudioCreateBufferSound) {
  NOAUDIO_RETURN;
  setReal(result, Audio_CreateBufferSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
AUDIO_BUILTIN(F_AudioFreeBufferSound) {
  NOAUDIO_RETURN;
  // Gives 0 for an id that names no buffer sound, so freeing the same id twice in a row is
  // harmless and can be told from the first time.
  setReal(result, Audio_FreeBufferSound(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioCreatePlayQueue) {
  NOAUDIO_RETURN;
  // Arguments are format, rate and channels, and the result is the queue id or -1. The queue makes
  // no sound until audio_queue_sound gives it a piece.
  setReal(result, Audio_CreatePlayQueue(I(args, 0), I(args, 1), I(args, 2)));
}
AUDIO_BUILTIN(F_AudioFreePlayQueue) {
  NOAUDIO_RETURN;
  // Pieces still queued are reported with queue_shutdown set before the queue is gone. An id that
  // names no queue gives 0 and posts nothing.
  setReal(result, Audio_FreePlayQueue(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioQueueSound) {
  NOAUDIO_RETURN;
  // Arguments are queue, buffer, offset and length; format, rate and channels come from the queue.
  // The result is a voice id, not a buffer sound id, so it is no use to audio_free_buffer_sound.
  // The finished piece is freed by the queue itself.
  setReal(result, Audio_QueueSound(I(args, 0), I(args, 1), I(args, 2), I(args, 3)));
}
AUDIO_BUILTIN(F_AudioStartRecording) {
  NOAUDIO_RETURN;
  setReal(result, Audio_StartRecording(I(args, 0)));
}
// Has no noAudio test, so the result is written in either mode.
AUDIO_BUILTIN(F_AudioStopRecording) { setReal(result, Audio_StopRecording(I(args, 0))); }
AUDIO_BUILTIN(F_AudioGetRecorderCount) {
  NOAUDIO_RETURN;
  (void)args;
  setReal(result, Audio_EnumerateRecorders());
}
AUDIO_BUILTIN(F_AudioGetRecorderInfo) {
  NOAUDIO_RETURN;
  setReal(result, Audio_RecorderInfo(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundGetListenerMask) {
  NOAUDIO_RETURN;
  setReal(result, Audio_SoundGetListenerMask(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSoundSetListenerMask) {
  NOAUDIO_RETURN;
  // The mask is read as a signed integer and its bits are kept by the cast, so -1 becomes a mask
  // with all 32 bits set.
  Audio_SoundSetListenerMask(I(args, 0), static_cast<uint32_t>(I(args, 1)));
}
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask) {
  NOAUDIO_RETURN;
  setReal(result, Audio_GetEmitterListenerMask(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask) {
  NOAUDIO_RETURN;
  Audio_SetEmitterListenerMask(I(args, 0), static_cast<uint32_t>(I(args, 1)));
}
AUDIO_BUILTIN(F_AudioGetListenerMask) {
  NOAUDIO_RETURN;
  (void)args;
  setReal(result, Audio().defaultMask);
}
AUDIO_BUILTIN(F_AudioSetListenerMask) {
  NOAUDIO_RETURN;
  // Changes the stored default and nothing else. A queue's voice copies it when the voice is set
  // up, so queues that already have one keep the mask they started with.
  Audio().defaultMask = static_cast<uint32_t>(I(args, 0));
}
AUDIO_BUILTIN(F_AudioGetListenerInfo) {
  NOAUDIO_RETURN;
  setReal(result, Audio_ListenerInfo(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioGetListenerCount) {
  NOAUDIO_RETURN;
  (void)args;
  // Fixed at 1; the listener setters above accept index 0 only, and these have to change together.
  setReal(result, 1);
}
AUDIO_BUILTIN(F_AudioCreateSyncGroup) {
  NOAUDIO_RETURN;
  // Any integer above 0 counts as true; 0 and negative values count as false.
  setReal(result, Audio_CreateSyncGroup(I(args, 0) > 0));
}
AUDIO_BUILTIN(F_AudioDestroySyncGroup) {
  NOAUDIO_RETURN;
  // Replaces the old result with a real 0 ahead of the call. The sync group actions do this where
  // most other actions leave result untouched, so a script that reads the value gets a number.
  markReal(result);
  Audio_DestroySyncGroup(I(args, 0));
}
AUDIO_BUILTIN(F_AudioPlayInSyncGroup) {
  NOAUDIO_RETURN;
  setReal(result, Audio_PlayInSyncGroup(I(args, 0), I(args, 1)));
}
AUDIO_BUILTIN(F_AudioStartSyncGroup) {
  NOAUDIO_RETURN;
  markReal(result);
  Audio_StartSyncGroup(I(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseSyncGroup) {
  NOAUDIO_RETURN;
  markReal(result);
  Audio_PauseSyncGroup(I(args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSyncGroup) {
  NOAUDIO_RETURN;
  markReal(result);
  Audio_ResumeSyncGroup(I(args, 0));
}
AUDIO_BUILTIN(F_AudioStopSyncGroup) {
  NOAUDIO_RETURN;
  markReal(result);
  Audio_StopSyncGroup(I(args, 0));
}
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos) {
  NOAUDIO_RETURN;
  setReal(result, Audio_SyncGroupTrackPos(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioSyncGroupDebug) {
  NOAUDIO_RETURN;
  markReal(result);
  Audio_SyncGroupDebug(I(args, 0));
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying) {
  NOAUDIO_RETURN;
  // Turns the answer into 1 or 0, unlike the actions above, which store a plain 0 whatever
  // happened.
  setReal(result, Audio_SyncGroupIsPlaying(I(args, 0)) ? 1 : 0);
}
AUDIO_BUILTIN(F_AudioCreateStream) {
  NOAUDIO_RETURN;
  // The only function here that reads a text argument, so it goes past the short numeric readers.
  setReal(result, Audio_CreateStream(RValue_ArgString(args, 0)));
}
AUDIO_BUILTIN(F_AudioDestroyStream) {
  NOAUDIO_RETURN;
  setReal(result, Audio_DestroyStream(I(args, 0)));
}
AUDIO_BUILTIN(F_AudioDebug) {
  NOAUDIO_RETURN;
  markReal(result);
  // Compared as a double, so a fraction such as 0.5 switches the overlay on as well. Audio_Debug
  // replaces the whole overlay selector, which also turns off other overlays selected there.
  Audio_Debug(D(args, 0) > 0);
}

// One registered function: the script name, the code behind it and the argument count given to the
// function table.
struct Row {
  const char* name;
  BuiltinFunction fn;
  int32_t argc;
};

// The row order is the registration order and also the index used by Sound_BuiltinName and
// Sound_BuiltinArgs, so inserting or moving a row shifts the ones after it. The count must reach
// past the highest argument index the function reads: audio_play_sound_at reads up to index 8 and
// declares 9.
const Row kRows[] = {
    {"MCI_command", F_MCI_Command, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_sound_is_playable", F_AudioSoundIsPlayable, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};

}  // namespace

// Computed from the array itself, so it follows when rows are added or removed.
int32_t Sound_BuiltinCount() { return static_cast<int32_t>(sizeof kRows / sizeof kRows[0]); }
// Null for an index outside the table, which lets a caller walk the rows until it gets null.
const char* Sound_BuiltinName(int32_t i) { return i >= 0 && i < Sound_BuiltinCount() ? kRows[i].name : nullptr; }
// An index outside the table gives -1, because 0 is a real answer for rows without arguments.
int32_t Sound_BuiltinArgs(int32_t i) { return i >= 0 && i < Sound_BuiltinCount() ? kRows[i].argc : -1; }

// Adds the rows strictly from first to last, which is what makes the table's order the
// registration order.
void Sound_RegisterBuiltins() {
  for (const Row& r : kRows) FunctionTable_Add(r.name, r.fn, r.argc);
}
