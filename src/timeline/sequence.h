// Sequences: animation assets made of a tree of typed tracks whose keyframes say what happens
// at each point of the timeline, and the instances that play them on room layers.
//
// Layout: one key class carries the fields of every key kind (its keyType says which apply);
// one store and one keyframe class serve every key kind; one track class carries the fields of
// every track type (type says which apply). Object kinds, fields and stamps are the family's.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "timeline/anim_curve.h"

class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;
class CInstance;
struct CRoomLayerSequence;
class CGameRoom;

enum SeqTrackType : int32_t {
  TRACK_BASE = 0,
  TRACK_GRAPHIC = 1,
  TRACK_AUDIO = 2,
  TRACK_REAL = 3,
  TRACK_COLOUR = 4,
  TRACK_BOOL = 5,
  TRACK_STRING = 6,
  TRACK_SEQUENCE = 7,
  TRACK_CLIPMASK = 8,
  TRACK_CLIPMASK_MASK = 9,
  TRACK_CLIPMASK_SUBJECT = 10,
  TRACK_GROUP = 11,
  TRACK_SPRITE_FRAMES = 13,
  TRACK_INSTANCE = 14,
};
// Key kinds are the track types that hold keys, plus the two event kinds of a sequence.
enum SeqKeyType : int32_t { KEY_MESSAGE = 15, KEY_MOMENT = 16 };
bool SeqKeyType_Valid(int32_t type);
bool SeqTrackType_Valid(int32_t type);

class CTrackKey : public CSequenceBaseClass {
 public:
  explicit CTrackKey(int32_t keyType);
  ~CTrackKey() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  // The curve the key names: its embedded one, an owned curve of track, or the table's.
  CAnimCurve* Curve(const CSequenceBaseTrack* track) const;

  int32_t keyType;
  int32_t channel = -1;
  int32_t spriteIndex = -1;                                    // graphic
  int32_t soundIndex = -1, emitterIndex = -1, playbackMode = 0;  // audio
  float value = 0;                                             // real
  uint32_t colour = 0xFFFFFFFF;                                // colour
  bool hasEmbeddedCurve = false;                               // real, colour
  int32_t curveIndex = -1;
  CAnimCurve* embeddedCurve = nullptr;
  bool boolValue = false;            // bool
  std::string text;                  // string value; moment function name
  bool hasText = false;
  int32_t sequence = -1;             // sequence
  int32_t imageIndex = 0;            // sprite frames
  int32_t objectIndex = -1;          // instance
  std::vector<std::string> events;   // message
};

class CKeyframe : public CSequenceBaseClass {
 public:
  explicit CKeyframe(int32_t keyType);
  ~CKeyframe() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void Refresh() override;
  // The key of the first occupied channel entry, null without channels.
  CTrackKey* FirstKey() const { return channels.empty() ? nullptr : channels.front().second; }
  CTrackKey* Key(int32_t channel) const;
  // Files a key under its channel (an earlier key of that channel gives way).
  void SetKey(int32_t channel, CTrackKey* key);
  void ClearChannels(const std::vector<CTrackKey*>* keep);

  int32_t keyType;
  float frame = 0, length = 0;
  bool stretch = false, disabled = false;
  std::vector<std::pair<int32_t, CTrackKey*>> channels;  // map order: insertion
};

class CKeyFrameStore : public CSequenceBaseClass {
 public:
  explicit CKeyFrameStore(int32_t keyType);
  ~CKeyFrameStore() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void Refresh() override;
  int32_t Count() const { return static_cast<int32_t>(keyframes.size()); }
  // False (channels not taken) when a keyframe stands at exactly frame.
  bool AddKeyframe(float frame, float length, bool stretch, bool disabled,
                   std::vector<std::pair<int32_t, CTrackKey*>> channels);
  // Extent of keyframe i (a last stretched one reaches 2^31 frames on).
  float Extent(int32_t i) const;
  int32_t FindKeyAt(float head, float length) const;
  // The keyframe under the head and the one after it (-1 when none).
  void FindKeyAndNext(float head, int32_t* key, int32_t* next) const;
  float KeyLength(int32_t index, float length) const;
  bool FindKeysInRange(int32_t loopMode, float stepTime, float length, float from, float to, float direction,
                       int32_t first[2], int32_t last[2], bool inclusive) const;
  void SetKeyframes(std::vector<CKeyframe*> replacement);

  int32_t keyType;
  std::vector<CKeyframe*> keyframes;

 private:
  bool findKeySpan(float a, float b, int32_t range, float direction, bool inclusive, float limit, int32_t first[2],
                   int32_t last[2]) const;
  int32_t lastAtOrBefore(float pos, bool orEqual) const;
};

enum TrackTagKind : int32_t { TAG_LINK = 0, TAG_INVISIBLE = 1, TAG_DISABLE = 2 };
struct TrackTag {
  int32_t kind = 0;
  int32_t linkedTrackId = -1;
  CSequenceBaseTrack* linkedTrack = nullptr;
};

struct ChannelCacheRow {
  int32_t count = -1;  // -1: never built
  std::vector<std::pair<float, float>> points;
};

class CSequenceBaseTrack : public CSequenceBaseClass {
 public:
  explicit CSequenceBaseTrack(int32_t type);
  ~CSequenceBaseTrack() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void DetachBeforeFree() override;

  bool HasTag(int32_t kind) const;
  TrackTag* Tag(int32_t kind);
  void AddTag(const TrackTag& tag);
  void RemoveTag(int32_t kind);
  bool IsEnabled() const { return !HasTag(TAG_DISABLE); }
  bool IsVisible() const { return !HasTag(TAG_INVISIBLE); }
  void SetEnabled(bool on);
  void SetVisible(bool on);
  // The track a link tag names (resolved once through the track map), null when none.
  CSequenceBaseTrack* LinkedTrack();
  // Follows links as far as they go.
  CSequenceBaseTrack* ResolveLinks();
  CKeyFrameStore* ResolveKeyframeStore() { return ResolveLinks()->store; }
  int32_t KeyframeCount() {
    CKeyFrameStore* s = ResolveKeyframeStore();
    return s ? s->Count() : 0;
  }
  CAnimCurve* FindOwnedCurve(int32_t curveIndex) const;
  void PushFront(CSequenceBaseTrack* sub);
  void SetSubTracks(const std::vector<CSequenceBaseTrack*>& list);
  std::vector<CSequenceBaseTrack*> SubTracks() const;
  void SetName(const std::string& n);

  // Parameter tracks (real, colour).
  bool Evaluate(int32_t channel, float head, float length, float* out);
  bool EvaluateColour(float head, float length, uint32_t* out);
  bool LookupChannel(int32_t channel, float head, float length, float* out);
  void BuildChannelCache(int32_t channel, float length);

  int32_t id;
  int32_t type;
  std::string name;
  int32_t subType = 0;
  int32_t traits = 0;
  bool claimsParameter = false;
  std::vector<CAnimCurve*> ownedCurves;
  CSequenceBaseTrack* parentTrack = nullptr;
  CSequenceBaseTrack* tracks = nullptr;
  CSequenceBaseTrack* lastSubTrack = nullptr;
  bool hasTagMap = false;
  std::vector<TrackTag> tags;  // at most one of each kind
  CSequenceBaseTrack* next = nullptr;
  CSequenceBaseTrack* prev = nullptr;
  // The sequence whose top level links it (null under a parent track): with parentTrack, the one
  // list it is in (a track is in one list at a time), kept alive by it.
  CSequence* sequence = nullptr;
  CKeyFrameStore* store = nullptr;  // null for types without keys
  int32_t interpolation = 0;
  std::vector<ChannelCacheRow> cache;
  int32_t cacheStamp = 0;
  int32_t cacheRefresh = 0;
  CSequenceBaseTrack* mask = nullptr;     // clip mask
  CSequenceBaseTrack* subject = nullptr;  // clip mask
};

class CSequence : public CSequenceBaseClass {
 public:
  CSequence();
  ~CSequence() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void PushFrontTrack(CSequenceBaseTrack* t);
  void SetTracks(const std::vector<CSequenceBaseTrack*>& list);
  std::vector<CSequenceBaseTrack*> Tracks() const;

  int32_t index = -1;
  std::string name;
  bool hasName = false;
  int32_t loopmode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 0;
  float xorigin = 0, yorigin = 0;
  float volume = 1.0f;
  bool fromDataFile = false;
  CKeyFrameStore* messageEventKeyframes;
  CKeyFrameStore* momentKeyframes;
  CSequenceBaseTrack* tracks = nullptr;
  CSequenceBaseTrack* lastTrack = nullptr;
  int32_t eventFunctionCount = 0;
  std::vector<std::pair<int32_t, int32_t>> eventFunctions;  // event index, function id
};

// Evaluated values of one track (row vectors; parameter bit p is 1 << p).
struct ParameterBlock {
  float matrix[16];
  float lastHead = -1.0f;
  uint8_t fixedFlags = 0;
  uint32_t claimed = 0, set = 0;
  float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
  float colormultiply[4] = {1, 1, 1, 1};
  float coloradd[4] = {0, 0, 0, 0};
  float xorigin = 0, yorigin = 0;
  float gain = 1, pitch = 1, falloff = 0;
  float width = 0, height = 0;
  float imageindex = 0, imagespeed = 1;
  int32_t spriteIndex = -1;
  int32_t emitterIndex = -1, soundIndex = -1;
  CSequence* sequence = nullptr;
  uint64_t sequenceSerial = 0;  // sequence may be destroyed while the node lives
  int32_t sequenceID = -1;
  int32_t instanceID = -4;
  ParameterBlock();
};

class TrackEvalNode : public CSequenceBaseClass {
 public:
  TrackEvalNode();
  ~TrackEvalNode() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  std::vector<TrackEvalNode*> Children() const;
  // Replacing a track list or destroying a sequence deletes what a playing node names (with the
  // collector off): these give null for what is gone.
  CSequenceBaseTrack* LiveTrack() const { return SeqObject_Live(track, trackSerial); }
  CSequence* LiveSequence() const { return SeqObject_Live(block.sequence, block.sequenceSerial); }

  CSequenceBaseTrack* track = nullptr;
  uint64_t trackSerial = 0;
  ParameterBlock block;
  TrackEvalNode* next = nullptr;
  TrackEvalNode* parent = nullptr;
  TrackEvalNode* activeTracks = nullptr;
};

using EvaluationPath = std::vector<const void*>;
struct PathHash {
  size_t operator()(const EvaluationPath& p) const;
};
struct AudioTrackVoice {
  int32_t voice = -1;
  int32_t direction = 1;
  int32_t emitter = -1;
};
struct TrackInstanceEntry {
  CTrackKey* key = nullptr;
  int32_t overrideObject = -1;
  int32_t instanceId = -1;
  bool owned = false;
};

class CSequenceInstance : public CSequenceBaseClass {
 public:
  CSequenceInstance();
  ~CSequenceInstance() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void DetachBeforeFree() override;

  void Pause();
  void Play();
  void CreateTrackInstances(CSequenceBaseTrack* list, int32_t overrideObject, int32_t replacement, int32_t layerId);
  void CreateVoices(CSequenceBaseTrack* list);
  void SetTrackInstancesOwned(int32_t mode);
  void ReleaseTrackInstances();
  void StopVoices();
  void ReleaseVoices();
  std::vector<TrackEvalNode*> TopNodes() const;

  int32_t id = -1;
  TrackEvalNode* activeTracks = nullptr;
  int32_t sequence = -1;
  float headPosition = 0, lastHeadPosition = 0, headDirection = 1.0f;
  float speedScale = 1.0f, volume = 1.0f;
  bool paused = false, finished = false, started = false;
  int32_t elementID = -1;
  std::unordered_map<EvaluationPath, AudioTrackVoice, PathHash> voiceMap;
  std::unordered_map<EvaluationPath, TrackInstanceEntry, PathHash> trackInstanceMap;
};

// ---- manager ----
namespace SequenceManager {
CSequence* NewSequence();
CSequenceInstance* NewInstance();
CSequence* GetSequence(int32_t index);
CSequenceInstance* GetInstance(int32_t id);
CSequence* FindSequenceByName(const char* name);
void RemoveSequence(CSequence* s);
void RemoveInstance(CSequenceInstance* inst);
int32_t SequenceTableLength();
int32_t SequenceUsed();
int32_t InstanceTableLength();
CSequenceBaseTrack* FindTrack(int32_t id);
void AddTrack(CSequenceBaseTrack* t);
void RemoveTrack(CSequenceBaseTrack* t);
void FreeSequences();
// Runs "event_<kind name>" of the instance's sequence with the instance as self.
void PerformInstanceEvent(CSequenceInstance* inst, int32_t kind, int32_t subKind);
void BroadcastEvent(CGameRoom* room, int32_t kind, int32_t subKind);
}  // namespace SequenceManager

bool Sequence_Exists(int32_t index);
int32_t Sequence_Find(const char* name);
const char* Sequence_GetName(int32_t index);
bool Sequence_IsInTable(const VXObjectBase* o);
// A struct of kind 8, a name or an index; null when none.
CSequence* Sequence_FromValue(const RValue& v);
std::vector<int32_t> Sequence_CollectObjects(CSequence* s);
// Game end: every sequence, instance and curve.
void Sequence_FreeAll();
// The track counter back to 0 (a new pass).
void Sequence_ResetCounters();

// The stack of objects on the current evaluation path.
void SequenceContext_Push(const void* o);
int32_t SequenceContext_Pop();
const EvaluationPath& SequenceContext_Path();
// Whether the object is on the current path: a nested key naming a sequence already on it would
// enter that sequence again (a sequence nesting itself twice doubles the walk at every level).
bool SequenceContext_Holds(const void* o);

// Loop mode applied to a head (and direction); finished and wrapped answers.
void Sequence_ApplyLoopMode(const CSequence* s, float* head, float* direction, bool* finished, bool* wrapped);

// Frame of a sprite-frames track at x (-1 when none).
float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float x);

// ---- events ----
void SeqEvents_QueueMessageKey(CKeyframe* k, int32_t elementId);
void SeqEvents_QueueMomentKey(CKeyframe* k, CSequenceInstance* inst);
void SeqEvents_QueueKey(CKeyframe* k, int32_t value);
void SeqEvents_ClearQueue();
void SequenceEvents_QueueSpriteMessages(CSequence* s, int32_t value, float fps, float scale, float direction,
                                        float from, float to);
void Sequence_PostInstanceEvents();
void Sequence_RunMomentEvents();
void Sequence_PostSpriteEvents();
// The map index event_data reads (-1 outside a sequence or sprite event).
extern int32_t Sequence_EventData;

// ---- playback ----
void SequenceInstances_Step(CGameRoom* room);
// The frame rate playback uses (the target rate, else the measured one, else 30).
double Sequence_Fps();

// ---- evaluation ----
void TrackNode_BuildMatrix(ParameterBlock& b);
void TrackEvalNode_Evaluate(CRoomLayerSequence* element, CSequence* sequence, CSequenceInstance* inst,
                            TrackEvalNode** nodeList, TrackEvalNode* owner, float matrix[16],
                            CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* tracks, float head, float lastHead,
                            float direction, bool force);
int32_t Track_SubTypeFromName(const char* name);

// ---- reader ----
bool Sequence_Load(uint32_t body, uint32_t length);
// Reads one record into s (also the sequences sprites carry).
void Sequence_ReadFromData(CSequence* s, uint32_t record);
bool Sequence_Prepare();

// ---- script view ----
void SeqScript_Init(VXObjectBase* o);
void SeqScript_ForgetPrototypes();
void Sequence_ProvideBuiltins();
void LayerSequence_RegisterBuiltins();
// A layer_sequence_* built-in by name (null when none).
BuiltinFunction LayerSequence_Builtin(const char* name);
// The text form of sequence objects (their prototypes' toString).
void SequenceObject_ToString(RValue& result, VXObjectBase* o);
