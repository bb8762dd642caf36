// Audio groups: group 0 lives in the data file; every other group is read from
// "audiogroup<N>.dat" in the program bundle and prepared on a worker thread.
//
// AGRP body: u32 N, N x u32 record offsets; a record starts with the u32 offset of its name.
// Group file: 4-byte container tag and u32 length (both ignored), then "AUDO", a u32 chunk length
// that is not 0, and the AUDO body whose entry offsets count from the start of the file.
// States: 0 unloaded, 1 loading, 2 loaded, 3 unloading; only the main thread writes them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio.h"
#include "audio/audio_internal.h"
#include "audio/audio_ops.h"
#include "core/console.h"
#include "core/worker_thread.h"
#include "data/ds_interface.h"
#include "platform/sandbox.h"
#include "world/game_header.h"
#include "world/game_wad.h"

namespace {

// One audio group and its load state. It owns the image, the name (from strdup, so released with
// free) and the thread, but not the sounds. While the worker runs, prepared and progress are
// shared with it and guarded by the thread's TermMutex.
struct AudioGroup {
  int32_t state = 0;
  int32_t id = 0;
  int32_t soundCount = 0;
  int32_t listed = 0;
  int32_t prepared = 0;
  int32_t progress = 0;
  std::string image;  // the group file, read whole; the sounds' data points into it
  bool hasImage = false;
  char* name = nullptr;
  // Created on the first load and used again for later loads of the group.
  WorkerThread* thread = nullptr;
  std::vector<SoundAsset*> sounds;
};

// A group's id is its index here.
std::vector<AudioGroup*> g_groups;
std::string g_folder;

// Indexed by state, so the order must match states 0 to 3.
const char* kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

AudioGroup* groupAt(int32_t g) {
  return g >= 0 && static_cast<size_t>(g) < g_groups.size() ? g_groups[static_cast<size_t>(g)] : nullptr;
}

void logState(const AudioGroup* grp) {
  DebugConsole->WriteFormatted("Audio group %d -> %s\n", grp->id, kStateNames[grp->state]);
}

void postLoadEvent(int32_t group) {
  const int32_t map = DSMap_New();
  DSMap_InsertText(map, "type", "audiogroup_load");
  DSMap_InsertReal(map, "group_id", group);
  DSMap_InsertReal(map, "status", 1);
  Audio_PostEvent(map, 72);
}

// Runs on the worker, or on the main thread when no worker could start. Sounds are prepared
// outside the lock, which covers just the counters that AudioGroup_LoadProgress reads, so a
// progress query does not wait for a decode.
int32_t loadThreadMain(WorkerThread* t) {
  auto* grp = reinterpret_cast<AudioGroup*>(t->UserValue());
  for (SoundAsset* a : grp->sounds) {
    Audio_PrepareSound(a, grp->id);
    NamedMutexLock hold(*t->TermMutex());
    ++grp->prepared;
    // Multiplied before dividing to keep the integer percentage: with 3 sounds it goes 33, 66,
    // 100.
    grp->progress = grp->soundCount > 0 ? grp->prepared * 100 / grp->soundCount : 100;
  }
  return 0;
}

// The id test leaves out buffer sounds, queues and streams: their data is not in a group file,
// though they carry a group number.
bool groupHasActiveVoice(int32_t g) {
  for (AudioVoice* v : Audio().voices) {
    if (!v || !v->active) continue;
    SoundAsset* a = Audio_GetSound(v->soundId);
    if (a && a->group == g && v->soundId < kBufferSoundBase) return true;
  }
  return false;
}

// Copied with memcpy since the offset may be unaligned. The caller must make sure that four bytes
// exist at that position.
uint32_t le32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

}  // namespace

int32_t AudioGroup_Count() { return static_cast<int32_t>(g_groups.size()); }

void AudioGroup_SetFolder(const char* folder) { g_folder = folder ? folder : ""; }

void AudioGroup_Load(uint32_t body, uint32_t) {
  if (!GameOptions().audioFlag) return;
  TraceConsole->WriteFormatted("AudioGroup_Load()\n");
  GameWad& w = TheGameWad();
  const uint32_t n = w.ListCount(body);
  AudioGroup_FreeAll();
  for (uint32_t i = 0; i < n; ++i) {
    // Skips the count, then takes the i-th offset: entry 2 is at body + 12. The ull suffix keeps
    // the product from wrapping at 32 bits.
    const uint32_t rec = w.U32(body + 4 + 4ull * i);
    auto* grp = new AudioGroup();
    grp->id = static_cast<int32_t>(i);
    // A zero offset still creates a group, without a name, so later groups keep their ids.
    if (rec) {
      const char* name = w.Text(w.U32(rec));
      grp->name = name ? strdup(name) : nullptr;
    }
    g_groups.push_back(grp);
  }
}

void AudioGroup_FreeAll() {
  for (AudioGroup* grp : g_groups) {
    // The worker uses the group, its sound list and the thread's mutex, so it must have ended
    // before any of them is deleted.
    if (grp->thread) {
      grp->thread->Join();
      delete grp->thread;
    }
    std::free(grp->name);
    delete grp;
  }
  g_groups.clear();
}

// Rebuilds each group's sound list from the asset table, so calling it again does not count twice.
// Groups and sounds must both exist by then; a sound whose group is out of range is listed
// nowhere.
void AudioGroup_CountSounds() {
  if (g_groups.empty()) return;
  for (AudioGroup* grp : g_groups) {
    grp->soundCount = 0;
    grp->sounds.clear();
  }
  for (SoundAsset* a : Audio().sounds)
    if (a && a->group >= 0 && static_cast<size_t>(a->group) < g_groups.size()) ++g_groups[a->group]->soundCount;
  for (SoundAsset* a : Audio().sounds)
    if (a && a->group >= 0 && static_cast<size_t>(a->group) < g_groups.size()) g_groups[a->group]->sounds.push_back(a);
  for (AudioGroup* grp : g_groups) grp->listed = static_cast<int32_t>(grp->sounds.size());
}

// Reads and checks the file on the main thread, then leaves preparing the sounds to the worker.
// Every false return comes before the group is changed, so a failed load can be tried again.
bool AudioGroup_StartLoad(int32_t g) {
  AudioGroup* grp = groupAt(g);
  if (g == 0 || !grp || grp->soundCount == 0 || grp->state != 0) return false;
  char file[64];
  std::snprintf(file, sizeof file, "audiogroup%d.dat", g);
  std::string image;
  bool read = false;
  if (!g_folder.empty()) read = LoadSave_ReadWholeFile(g_folder + "/" + file, &image);
  else read = LoadSave_ReadBundleFile(file, &image);
  if (!read) {
    DebugConsole->WriteFormatted("Failed to load %s\n", file);
    return false;
  }
  // 20 bytes cover the 8 ignored ones, the tag, the chunk length and the first u32 of the body.
  // The size is tested first so the reads at 8 and 12 stay inside the image.
  if (image.size() < 20 || std::memcmp(image.data() + 8, "AUDO", 4) != 0 || le32(image, 12) == 0) {
    DebugConsole->WriteFormatted("Format error loading %s\n", file);
    return false;
  }
  // The image must be in its final place before the sounds are pointed into it; moving the string
  // afterwards could leave them dangling.
  grp->image = std::move(image);
  grp->hasImage = true;
  grp->state = 1;
  logState(grp);
  grp->prepared = 0;
  grp->progress = 0;
  const uint32_t chunkLength = le32(grp->image, 12);
  // The body starts at 16 and its length is cut to what the file holds: a 1000-byte image claiming
  // 5000 gives 984. This has to come before the worker starts, which prepares the sounds from
  // these entries.
  Audio_WAVsImage(reinterpret_cast<const uint8_t*>(grp->image.data()), grp->image.size(), 16,
                  static_cast<uint32_t>(std::min<uint64_t>(chunkLength, grp->image.size() - 16)), g);
  if (!grp->thread) grp->thread = new WorkerThread();
  if (!grp->thread->Start(loadThreadMain, reinterpret_cast<uint64_t>(grp), "Audio group load thread",
                          WorkerThread::kPriorityNormal)) {
    // No worker: prepare here so the group still loads.
    loadThreadMain(grp->thread);
  }
  return true;
}

// Finishes the loads and unloads begun elsewhere. It starts at 1 because group 0 is neither loaded
// nor unloaded.
void AudioGroup_PollLoads() {
  for (size_t i = 1; i < g_groups.size(); ++i) {
    AudioGroup* grp = g_groups[i];
    if (grp->state == 3) {
      // The group's file image stays while anything still reads a sound of it.
      if (groupHasActiveVoice(grp->id) || OggAudio_UseAudioGroup(grp->id) ||
          SyncGroups_UseAudioGroup(grp->id))
        continue;
      // A buffer a source still holds is not deleted: the image it reads stays until it is.
      bool held = false;
      for (SoundAsset* a : grp->sounds) {
        if (a->mixerBuffer > 0) {
          uint32_t b = static_cast<uint32_t>(a->mixerBuffer);
          // OpenAL refuses to delete a buffer that is still attached to a source, so asking again
          // whether it exists shows if the delete worked.
          if (alIsBuffer(b)) alDeleteBuffers(1, &b);
          if (alIsBuffer(b)) {
            held = true;
            continue;
          }
        }
        // Marks this sound as done, so a later pass forced by a held buffer skips its delete.
        a->mixerBuffer = -1;
        a->data = nullptr;
        a->oggData = nullptr;
        a->oggSize = 0;
      }
      if (held) continue;
      // Comes last, when no sound of the group points into the image any more. Clearing alone
      // would keep the capacity, hence the shrink.
      grp->image.clear();
      grp->image.shrink_to_fit();
      grp->hasImage = false;
      grp->state = 0;
      logState(grp);
    } else if (grp->state == 1 && grp->thread && !grp->thread->Running()) {
      // Set before the event is posted, so a handler already finds the group loaded.
      grp->state = 2;
      logState(grp);
      grp->thread->Join();
      postLoadEvent(grp->id);
    }
  }
}

// Can reach 100 while the state is still 1, until the next AudioGroup_PollLoads. Unloading groups
// read as 0.
int32_t AudioGroup_LoadProgress(int32_t g) {
  if (g == 0) return 100;
  AudioGroup* grp = groupAt(g);
  if (!grp) return 0;
  if (grp->state == 2) return 100;
  if (grp->state == 1) {
    if (!grp->thread) return 0;
    NamedMutexLock hold(*grp->thread->TermMutex());
    return grp->progress;
  }
  return 0;
}

bool AudioGroup_IsLoaded(int32_t g) {
  // With no groups at all, every sound counts as being in the data file.
  if (g == 0 || g_groups.empty()) return true;
  AudioGroup* grp = groupAt(g);
  return grp && grp->state == 2;
}

int32_t AudioGroup_State(int32_t g) {
  const AudioGroup* grp = groupAt(g);
  return grp ? grp->state : 0;
}

// Marks the group and asks its voices to stop; AudioGroup_PollLoads frees the data later, when no
// voice, streaming channel or sync group uses it.
bool AudioGroup_Unload(int32_t g) {
  AudioGroup* grp = groupAt(g);
  if (g == 0 || !grp || grp->state != 2) return false;
  grp->state = 3;
  logState(grp);
  AudioGroup_StopAll(g);
  return true;
}

const char* AudioGroup_Name(int32_t g) {
  AudioGroup* grp = groupAt(g);
  return grp && grp->name ? grp->name : "<undefined>";
}

void AudioGroup_StopAll(int32_t g) {
  for (AudioVoice* v : Audio().voices) {
    if (!v || !v->active) continue;
    SoundAsset* a = Audio_GetSound(v->soundId);
    if (a && a->group == g && v->soundId < kBufferSoundBase) Audio_StopVoice(v, false);
  }
}

void AudioGroup_SetGain(int32_t g, float gain, float timeMs) {
  const auto& sounds = Audio().sounds;
  // The index in this table is the sound id that Audio_SoundGain takes.
  for (size_t i = 0; i < sounds.size(); ++i)
    if (sounds[i] && sounds[i]->group == g) Audio_SoundGain(static_cast<int32_t>(i), gain, timeMs);
}
