// The sequence_* built-ins and the layer_sequence_* built-ins of sequence layer elements.
#include <cmath>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/ds_interface.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "timeline/sequence.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/runner_log.h"

namespace {

// Signature shared by the built-ins here. Each body first writes a default into result (-1, 0, or
// 1 for the head direction), so an early return after a failed check still hands the script a
// defined answer.
#define BUILTIN(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

// The release comes first because result is often written twice in one call: the default goes in,
// then the real answer replaces it. Skipping it would drop whatever reference the old value held.
void setReal(RValue& r, double v) {
  RValue_Release(&r);
  r = RValue_Real(v);
}

void setObject(RValue& r, VXObjectBase* o) {
  RValue_Release(&r);
  r = RValue_Object(o);
}

void setText(RValue& r, const std::string& s) {
  RValue_Release(&r);
  RValue_InitCString(&r, s.c_str());
}

// Numbers go into the script array as reals. The length is set before the loop because the loop
// writes straight into a->elements and needs that many slots. An empty vector gives an array of
// length 0, so a script can still loop over the answer.
void setIntArray(RValue& r, const std::vector<int32_t>& v) {
  RValue_Release(&r);
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, static_cast<int32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) a->elements[i] = RValue_Real(v[i]);
  RValue_InitArray(&r, a);
}

// Takes the complete message, while countNamed builds one from the function name. The text is
// passed where Runtime_FatalError takes its format, so it must not contain a percent sign. The
// false answer makes the caller leave before it touches args that were not passed.
bool count(int argc, int want, const char* text) {
  if (argc == want) return true;
  Runtime_FatalError(text);
  return false;
}

bool countNamed(int argc, int want, const char* name) {
  if (argc == want) return true;
  Runtime_FatalError("%s() - wrong number of arguments", name);
  return false;
}

// Reads args[0] without looking at argc, so the count check has to come first in every caller.
CSequence* seqArg(const RValue* args) {
  return Sequence_FromValue(args[0]);
}

// A struct must be a track object; another kind gives null and is not retried as a number.
// Everything else is converted to an integer and looked up in the track map. There is no lookup by
// name, unlike for sequences.
CSequenceBaseTrack* trackArg(const RValue& v) {
  if (v.Kind() == VALUE_OBJECT)
    return v.obj && v.obj->objectKind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(v.obj)
                                                                     : nullptr;
  return SequenceManager::FindTrack(RValue_ToInt32(&v));
}

// Follows the next links of one list, so the ids come in list order and tracks nested under a
// listed track are left out. A null list gives an empty vector.
std::vector<int32_t> trackIds(CSequenceBaseTrack* list) {
  std::vector<int32_t> ids;
  for (CSequenceBaseTrack* t = list; t; t = t->next) ids.push_back(t->id);
  return ids;
}

BUILTIN(F_SequenceCreate) {
  (void)self, (void)other, (void)args;
  setReal(result, -1);
  if (!count(argc, 0, "sequence_create() - wrong number of arguments")) return;
  // The script receives the sequence struct itself, not its index. Other built-ins accept either
  // form through Sequence_FromValue.
  CSequence* s = SequenceManager::NewSequence();
  if (!s) return Runtime_FatalError("sequence_create() - could not create new sequence");
  setObject(result, s);
}

BUILTIN(F_SequenceDestroy) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
  CSequence* s = seqArg(args);
  if (!s) return Runtime_FatalError("sequence_destroy() - specified sequence not valid");
  // Sequences loaded from the game's data stay for the whole run as far as scripts are concerned;
  // what sequence_create makes has fromDataFile false by default and passes this check.
  if (s->fromDataFile) return Runtime_FatalError("sequence_destroy() - can't delete a sequence created in the IDE");
  SequenceManager::RemoveSequence(s);
}

BUILTIN(F_SequenceExists) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
  bool exists;
  // A struct can still be held by a script after its sequence has left the table, so being of the
  // right kind is not enough and the table is asked too. Other values are taken as an index: a
  // string is converted to a number here, not looked up as a name.
  if (args[0].Kind() == VALUE_OBJECT)
    exists = args[0].obj && args[0].obj->objectKind == OBJECT_KIND_SEQUENCE && Sequence_IsInTable(args[0].obj);
  else
    exists = Sequence_Exists(RValue_ToInt32(&args[0]));
  setReal(result, exists ? 1 : 0);
}

BUILTIN(F_SequenceGet) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequence_get() - requires a sequence ID")) return;
  // Unlike the getters below, which quietly answer -1 for an unknown sequence, this one raises an
  // error.
  CSequence* s = seqArg(args);
  if (!s) return Runtime_FatalError("sequence_get() - specified sequence not valid");
  setObject(result, s);
}

// Defines a one-argument getter. expr is pasted in where result, args and a non-null s are in
// scope. It is a single macro argument, so a comma in it must stand inside parentheses, as in
// setReal(result, s->length); a bare one would split it.
#define SEQ_GETTER(fname, text, expr)                        \
  BUILTIN(fname) {                                           \
    (void)self, (void)other;                                 \
    setReal(result, -1);                                     \
    if (!countNamed(argc, 1, text)) return;                  \
    CSequence* s = seqArg(args);                             \
    if (!s) return;                                          \
    expr;                                                    \
  }
// An unknown sequence leaves -1 even in the getters that otherwise answer with text or an array,
// so a script has to test the answer before indexing it. The tracks getter lists top-level ids;
// sequence_track_get_tracks goes one level further down for each id.
SEQ_GETTER(F_SequenceGetLength, "sequence_get_length", setReal(result, s->length))
SEQ_GETTER(F_SequenceGetFps, "sequence_get_fps", setReal(result, s->playbackSpeed))
SEQ_GETTER(F_SequenceGetLoopmode, "sequence_get_loopmode", setReal(result, s->loopmode))
SEQ_GETTER(F_SequenceGetName, "sequence_get_name", setText(result, s->name))
SEQ_GETTER(F_SequenceGetTracks, "sequence_get_tracks", setIntArray(result, trackIds(s->tracks)))
SEQ_GETTER(F_SequenceGetObjects, "sequence_get_objects", setIntArray(result, Sequence_CollectObjects(s)))

#define SEQ_SETTER(fname, text, expr)                        \
  BUILTIN(fname) {                                           \
    (void)self, (void)other;                                 \
    setReal(result, -1);                                     \
    if (!countNamed(argc, 2, text)) return;                  \
    CSequence* s = seqArg(args);                             \
    if (!s) return;                                          \
    expr;                                                    \
  }
SEQ_SETTER(F_SequenceLength, "sequence_length", {
  const int32_t n = RValue_ToInt32(&args[1]);
  s->length = static_cast<float>(n < 1 ? 0 : n);
})
SEQ_SETTER(F_SequenceFps, "sequence_fps", {
  const double v = RValue_ToReal(&args[1]);
  s->playbackSpeed = v > 0 ? static_cast<float>(v) : 0.0f;
})
SEQ_SETTER(F_SequenceLoopmode, "sequence_loopmode", s->loopmode = RValue_ToInt32(&args[1]))
SEQ_SETTER(F_SequenceName, "sequence_name", {
  s->name = RValue_ArgString(args, 1);
  s->hasName = true;
})

#define TRACK_GETTER(fname, text, def, expr)                 \
  BUILTIN(fname) {                                           \
    (void)self, (void)other;                                 \
    setReal(result, def);                                    \
    if (!countNamed(argc, 1, text)) return;                  \
    CSequenceBaseTrack* t = trackArg(args[0]);               \
    if (!t) return;                                          \
    expr;                                                    \
  }
TRACK_GETTER(F_TrackGetName, "sequence_track_get_name", -1, setText(result, t->name))
TRACK_GETTER(F_TrackGetType, "sequence_track_get_type", -1, setReal(result, t->type))
TRACK_GETTER(F_TrackGetNumKeyframes, "sequence_track_get_numkeyframes", 0, setReal(result, t->KeyframeCount()))
TRACK_GETTER(F_TrackGetTracks, "sequence_track_get_tracks", 0, setIntArray(result, trackIds(t->tracks)))
TRACK_GETTER(F_TrackGetAnimcurves, "sequence_track_get_animcurves", -1, {
  std::vector<int32_t> v;
  for (CAnimCurve* c : t->ownedCurves) v.push_back(c->index);
  setIntArray(result, v);
})

BUILTIN(F_TrackGetKeyframe) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!countNamed(argc, 2, "sequence_track_get_keyframe")) return;
  CSequenceBaseTrack* t = trackArg(args[0]);
  if (!t) return;
  const int32_t k = RValue_ToInt32(&args[1]);
  // KeyframeCount follows link tags and answers 0 when the final track has no store. With 3
  // keyframes, 0 to 2 pass and 3 leaves -1; without a store every index is refused, which is why
  // the store on the next line can be used without a null check.
  if (k < 0 || k >= t->KeyframeCount()) return;
  CKeyframe* kf = t->ResolveKeyframeStore()->keyframes[k];
  // Just the key of the first channel entry is reported. A keyframe with several channels shows
  // one of them, and a keyframe without channels leaves -1.
  CTrackKey* key = kf->FirstKey();
  if (!key) return;
  // Rows common to all reported track types: a name, a number and a text pointer that is null for
  // numeric rows. The type-specific rows are appended below, and the map is built once the list is
  // complete.
  std::vector<DSMapEntry> rows = {{"key", kf->frame, nullptr},
                                  {"length", kf->length, nullptr},
                                  {"stretch", kf->stretch ? 1.0 : 0.0, nullptr},
                                  {"disabled", kf->disabled ? 1.0 : 0.0, nullptr}};
  switch (t->type) {
    case TRACK_GRAPHIC:
      rows.push_back({"sprite_index", static_cast<double>(key->spriteIndex), nullptr});
      break;
    case TRACK_AUDIO:
      rows.push_back({"sound_index", static_cast<double>(key->soundIndex), nullptr});
      rows.push_back({"emitter_index", static_cast<double>(key->emitterIndex), nullptr});
      rows.push_back({"mode", static_cast<double>(key->playbackMode), nullptr});
      break;
    case TRACK_REAL: {
      rows.push_back({"value", key->value, nullptr});
      double curve = -1;
      // The curve index stays -1 when the key names no curve, and also when the named one cannot
      // be found. An embedded curve is searched for among the track's own curves, any other in the
      // shared curve table.
      if (key->curveIndex != -1) {
        CAnimCurve* c = key->hasEmbeddedCurve ? t->FindOwnedCurve(key->curveIndex) : AnimCurve_Get(key->curveIndex);
        if (c) curve = c->index;
      }
      rows.push_back({"curve_index", curve, nullptr});
      break;
    }
    case TRACK_COLOUR:
      // The colour is unsigned, so the conversion keeps it positive: 0xFFFFFFFF reaches the script
      // as 4294967295, not as -1.
      rows.push_back({"value", static_cast<double>(key->colour), nullptr});
      break;
    case TRACK_BOOL:
      rows.push_back({"value", key->boolValue ? 1.0 : 0.0, nullptr});
      break;
    case TRACK_STRING:
      // The string row carries its value in the text pointer, which points into the key's own
      // string; the number 0 is a filler.
      rows.push_back({"value", 0, key->text.c_str()});
      break;
    case TRACK_SEQUENCE:
      rows.push_back({"sequence_index", static_cast<double>(key->sequence), nullptr});
      break;
    case TRACK_INSTANCE:
      rows.push_back({"object_index", static_cast<double>(key->objectIndex), nullptr});
      break;
    default:
      // Types without a case leave before any map is made, so the script gets -1 and has nothing
      // to destroy.
      return;
  }
  // Each successful call creates another map and returns its id, so a script polling a keyframe
  // has to destroy the maps it receives.
  setReal(result, DSMap_NewFromEntryList(rows.data(), static_cast<int32_t>(rows.size())));
}

BUILTIN(F_KeyframeNew) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
  const int32_t type = RValue_ToInt32(&args[0]);
  // The type is checked before construction because the key type is fixed by the constructor and
  // decides which fields apply. The new keyframe belongs to no store yet; result is what refers to
  // it.
  if (!SeqKeyType_Valid(type)) return Runtime_FatalError("Unsupported keyframe type");
  setObject(result, new CKeyframe(type));
}

BUILTIN(F_KeyframeDataNew) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
  const int32_t type = RValue_ToInt32(&args[0]);
  if (!SeqKeyType_Valid(type)) return Runtime_FatalError("Unsupported keyframe type");
  setObject(result, new CTrackKey(type));
}

BUILTIN(F_TrackNew) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!count(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
  const int32_t type = RValue_ToInt32(&args[0]);
  // Track types and key types are separate checks: a track type need not hold keys, and the event
  // kinds 15 and 16 are key types without being track types.
  if (!SeqTrackType_Valid(type)) return Runtime_FatalError("Unsupported track type");
  setObject(result, new CSequenceBaseTrack(type));
}

BUILTIN(F_OverrideObject) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!countNamed(argc, 3, "sequence_instance_override_object")) return;
  // The instance must be passed as a struct; a numeric instance id is refused with an error.
  if (args[0].Kind() != VALUE_OBJECT || !args[0].obj || args[0].obj->objectKind != OBJECT_KIND_SEQUENCE_INSTANCE)
    return Runtime_FatalError("sequence_instance_override_object() - specified sequence instance is not valid");
  auto* inst = static_cast<CSequenceInstance*>(args[0].obj);
  CSequence* s = SequenceManager::GetSequence(inst->sequence);
  if (!s) return;
  // The walk over the tracks runs with the sequence on the shared evaluation path, since track
  // instances are filed under such paths. Push and pop must stay paired: an entry left behind
  // would become part of the paths of later walks.
  SequenceContext_Push(s);
  inst->CreateTrackInstances(s->tracks, RValue_ToInt32(&args[1]), RValue_ToInt32(&args[2]), -1);
  SequenceContext_Pop();
}

// ---- layer_sequence_* ----

CRoomLayerSequence* elementArg(const RValue* args, int i, CGameRoom** roomOut = nullptr) {
  // Works on the target room, which scripts can point at a room other than the running one.
  // roomOut is filled even when the element is not found.
  CGameRoom* room = Layer_GetTargetRoom();
  if (roomOut) *roomOut = room;
  return room ? Layer_As<CRoomLayerSequence>(Layer_FindElement(room, RValue_ArgInt32(args, i))) : nullptr;
}

// Goes from element id to element to playing instance, and a break at either step gives null.
// Position, scale and angle live on the element and need just elementArg; head, speed and pause
// state live on the instance and come through here.
CSequenceInstance* instanceArg(const RValue* args, CRoomLayerSequence** elementOut = nullptr) {
  CRoomLayerSequence* e = elementArg(args, 0);
  if (elementOut) *elementOut = e;
  return e ? SequenceManager::GetInstance(e->sequenceInstanceId) : nullptr;
}

// A string is taken as a layer name even if it looks like a number; other values are layer ids. A
// null room gives null, so callers can check the layer alone.
CRoomLayer* layerArg(CGameRoom* room, const RValue* args, int i) {
  if (!room) return nullptr;
  if (args[i].Kind() == VALUE_STRING) return Layer_FindByName(room, RValue_StringText(&args[i]));
  return Layer_Get(room, RValue_ArgInt32(args, i));
}

BUILTIN(F_LayerSequenceCreate) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!countNamed(argc, 4, "layer_sequence_create")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) return Runtime_FatalError("layer_sequence_create() - could not find specified layer in current room");
  CSequence* s = Sequence_FromValue(args[3]);
  if (!s) return Runtime_FatalError("layer_sequence_create() - couldn't find specified sequence\n");
  // The arguments are read before the element is made: a wrong one raises an error.
  const float x = static_cast<float>(RValue_ArgReal(args, 1)), y = static_cast<float>(RValue_ArgReal(args, 2));
  auto* e = static_cast<CRoomLayerSequence*>(Layer_NewElement(kLayerSequence));
  e->x = x;
  e->y = y;
  e->sequenceIndex = s->index;
  // The id is taken before the create event runs: it may destroy the element.
  const int32_t id = Layer_AddElement(room, layer, e, false);
  // Just the running room initialises the element now; in another room it is added and left at
  // that. Nothing may use e after this call, which is why the answer comes from the saved id.
  if (room == CurrentRoom) Layer_InitElement(room, e);
  setReal(result, id);
}

BUILTIN(F_LayerSequenceDestroy) {
  (void)self, (void)other;
  setReal(result, -1);
  if (!countNamed(argc, 1, "layer_sequence_destroy")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  // The id is read once and used for both the lookup and the removal. The event runs while element
  // and instance are still in place, and its script may remove the element itself, so the removal
  // goes by id and not through e.
  const int32_t id = RValue_ArgInt32(args, 0);
  if (auto* e = Layer_As<CRoomLayerSequence>(Layer_FindElement(room, id)))
    SequenceManager::PerformInstanceEvent(SequenceManager::GetInstance(e->sequenceInstanceId), 1, 0);
  Layer_RemoveElement(room, id, true, false);
}

BUILTIN(F_LayerSequenceExists) {
  (void)self, (void)other;
  setReal(result, 0);
  if (!countNamed(argc, 2, "layer_sequence_exists")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* layer = layerArg(room, args, 0);
  if (!layer) return;
  const int32_t id = RValue_ArgInt32(args, 1);
  // Searches the one given layer, so an element that sits on another layer answers 0. Ids are
  // matched first: the search ends at the matching element, with 0 if it is not a sequence
  // element.
  for (CRoomLayerElement* e : layer->elements)
    if (e->id == id) return setReal(result, e->type == kLayerSequence ? 1 : 0);
}

// Shared body of the transform setters; field is a pointer to the member to write. A bad element
// id is just logged at debug level and leaves the game running, while a wrong argument count is an
// error.
void transformSet(RValue& result, int argc, RValue* args, const char* name, float CRoomLayerSequence::*field,
                  uint32_t bit) {
  setReal(result, -1);
  if (!countNamed(argc, 2, name)) return;
  CRoomLayerSequence* e = elementArg(args, 0);
  if (!e) {
    RunnerLog(RunLog::Debug, "%s() - invalid sequence element specified", name);
    return;
  }
  e->*field = static_cast<float>(RValue_ArgReal(args, 1));
  // Bits are added to those already set, so changes pile up: x followed by angle leaves 0x4000 |
  // 0x80000 = 0x84000. A field written without its bit would leave no trace of the change here.
  e->changedFlags |= bit;
}

#define TRANSFORM(fname, name, field, bit) \
  BUILTIN(fname) {                         \
    (void)self, (void)other;               \
    transformSet(result, argc, args, name, &CRoomLayerSequence::field, bit); \
  }
// x and y share one bit, and so do the two scales, so the flags tell which group changed but not
// which axis.
TRANSFORM(F_LayerSequenceX, "layer_sequence_x", x, 0x4000)
TRANSFORM(F_LayerSequenceY, "layer_sequence_y", y, 0x4000)
TRANSFORM(F_LayerSequenceXScale, "layer_sequence_xscale", xScale, 0x8000)
TRANSFORM(F_LayerSequenceYScale, "layer_sequence_yscale", yScale, 0x8000)
TRANSFORM(F_LayerSequenceAngle, "layer_sequence_angle", angle, 0x80000)

#define ELEMENT_GETTER(fname, name, field)                 \
  BUILTIN(fname) {                                         \
    (void)self, (void)other;                               \
    setReal(result, -1);                                   \
    if (!countNamed(argc, 1, name)) return;                \
    if (CRoomLayerSequence* e = elementArg(args, 0)) setReal(result, e->field); \
  }
ELEMENT_GETTER(F_LayerSequenceGetX, "layer_sequence_get_x", x)
ELEMENT_GETTER(F_LayerSequenceGetY, "layer_sequence_get_y", y)
ELEMENT_GETTER(F_LayerSequenceGetXScale, "layer_sequence_get_xscale", xScale)
ELEMENT_GETTER(F_LayerSequenceGetYScale, "layer_sequence_get_yscale", yScale)
ELEMENT_GETTER(F_LayerSequenceGetAngle, "layer_sequence_get_angle", angle)

#define INSTANCE_BUILTIN(fname, name, argn, def, body)     \
  BUILTIN(fname) {                                         \
    (void)self, (void)other;                               \
    setReal(result, def);                                  \
    if (!countNamed(argc, argn, name)) return;             \
    CSequenceInstance* inst = instanceArg(args);           \
    if (!inst) return;                                     \
    body;                                                  \
  }
INSTANCE_BUILTIN(F_LayerSequenceHeadpos, "layer_sequence_headpos", 2, -1, {
  float v = static_cast<float>(RValue_ArgReal(args, 1));
  if (!(v > 0)) v = 0;
  if (CSequence* s = SequenceManager::GetSequence(inst->sequence); s && !(s->length > v)) v = s->length;
  inst->headPosition = inst->lastHeadPosition = v;
})
INSTANCE_BUILTIN(F_LayerSequenceGetHeadpos, "layer_sequence_get_headpos", 1, -1,
                 setReal(result, inst->headPosition))
INSTANCE_BUILTIN(F_LayerSequenceHeaddir, "layer_sequence_headdir", 2, -1, {
  const float v = static_cast<float>(RValue_ArgReal(args, 1));
  if (v > 0) inst->headDirection = 1;
  else if (v < 0) inst->headDirection = -1;
})
INSTANCE_BUILTIN(F_LayerSequenceGetHeaddir, "layer_sequence_get_headdir", 1, 1,
                 setReal(result, inst->headDirection))
INSTANCE_BUILTIN(F_LayerSequenceSpeedscale, "layer_sequence_speedscale", 2, -1,
                 inst->speedScale = static_cast<float>(RValue_ArgReal(args, 1)))
INSTANCE_BUILTIN(F_LayerSequenceGetSpeedscale, "layer_sequence_get_speedscale", 1, -1,
                 setReal(result, inst->speedScale))
INSTANCE_BUILTIN(F_LayerSequencePause, "layer_sequence_pause", 1, -1, inst->Pause())
INSTANCE_BUILTIN(F_LayerSequencePlay, "layer_sequence_play", 1, -1, {
  inst->Play();
  if (inst->finished) {
    // Playing a finished instance starts it over from the end it plays away from: with length 60,
    // backwards starts at 59 and forwards at 0. Both head positions move together, so the jump
    // does not look like travel across the frames between. An instance that was merely paused
    // skips this block and goes on where it stopped.
    if (inst->headDirection < 0) {
      if (CSequence* s = SequenceManager::GetSequence(inst->sequence))
        inst->headPosition = inst->lastHeadPosition = s->length - 1;
    } else {
      inst->headPosition = inst->lastHeadPosition = 0;
    }
    // Cleared even when the sequence can no longer be found; the head then stays where it was.
    inst->finished = false;
  }
})
INSTANCE_BUILTIN(F_LayerSequenceIsPaused, "layer_sequence_is_paused", 1, -1, setReal(result, inst->paused ? 1 : 0))
INSTANCE_BUILTIN(F_LayerSequenceIsFinished, "layer_sequence_is_finished", 1, -1,
                 setReal(result, inst->finished ? 1 : 0))
INSTANCE_BUILTIN(F_LayerSequenceGetLength, "layer_sequence_get_length", 1, -1, {
  if (CSequence* s = SequenceManager::GetSequence(inst->sequence)) setReal(result, s->length);
})
INSTANCE_BUILTIN(F_LayerSequenceGetSequence, "layer_sequence_get_sequence", 1, -1, {
  if (CSequence* s = SequenceManager::GetSequence(inst->sequence)) setObject(result, s);
})
INSTANCE_BUILTIN(F_LayerSequenceGetInstance, "layer_sequence_get_instance", 1, -1, setObject(result, inst))

struct Row {
  const char* name;
  BuiltinFunction fn;
  // Handed over at registration; it has to equal the count the function itself checks, or calls
  // accepted by one would be refused by the other.
  int32_t argc;
};
// Feeds both LayerSequence_RegisterBuiltins and LayerSequence_Builtin, so one new row makes a
// function available through both.
const Row kLayerRows[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_xscale", F_LayerSequenceXScale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYScale, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXScale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYScale, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1},
    {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
};

}  // namespace

// The value's kind decides the lookup and there is no second try: a struct of another kind gives
// null, and the string "5" is searched for as a name, not as index 5.
CSequence* Sequence_FromValue(const RValue& v) {
  if (v.Kind() == VALUE_OBJECT)
    return v.obj && v.obj->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(v.obj) : nullptr;
  if (v.Kind() == VALUE_STRING) return SequenceManager::FindSequenceByName(RValue_StringText(&v));
  return SequenceManager::GetSequence(RValue_ToInt32(&v));
}

// Hands over names and functions without argument counts, unlike the layer rows, so the count
// check inside each function matters here.
void Sequence_ProvideBuiltins() {
  Builtin_Provide("sequence_create", F_SequenceCreate);
  Builtin_Provide("sequence_destroy", F_SequenceDestroy);
  Builtin_Provide("sequence_exists", F_SequenceExists);
  Builtin_Provide("sequence_get", F_SequenceGet);
  Builtin_Provide("sequence_get_length", F_SequenceGetLength);
  Builtin_Provide("sequence_get_fps", F_SequenceGetFps);
  Builtin_Provide("sequence_get_loopmode", F_SequenceGetLoopmode);
  Builtin_Provide("sequence_get_name", F_SequenceGetName);
  Builtin_Provide("sequence_get_tracks", F_SequenceGetTracks);
  Builtin_Provide("sequence_get_objects", F_SequenceGetObjects);
  Builtin_Provide("sequence_length", F_SequenceLength);
  Builtin_Provide("sequence_fps", F_SequenceFps);
  Builtin_Provide("sequence_loopmode", F_SequenceLoopmode);
  Builtin_Provide("sequence_name", F_SequenceName);
  Builtin_Provide("sequence_track_get_name", F_TrackGetName);
  Builtin_Provide("sequence_track_get_type", F_TrackGetType);
  Builtin_Provide("sequence_track_get_numkeyframes", F_TrackGetNumKeyframes);
  Builtin_Provide("sequence_track_get_tracks", F_TrackGetTracks);
  Builtin_Provide("sequence_track_get_animcurves", F_TrackGetAnimcurves);
  Builtin_Provide("sequence_track_get_keyframe", F_TrackGetKeyframe);
  Builtin_Provide("sequence_keyframe_new", F_KeyframeNew);
  Builtin_Provide("sequence_keyframedata_new", F_KeyframeDataNew);
  Builtin_Provide("sequence_track_new", F_TrackNew);
  Builtin_Provide("sequence_instance_override_object", F_OverrideObject);
}

void LayerSequence_RegisterBuiltins() {
  for (const Row& r : kLayerRows) FunctionTable_Add(r.name, r.fn, r.argc);
}

// Compares the text, not the pointers, in a linear scan of the table. The name must not be null,
// because it is compared with a std::string.
BuiltinFunction LayerSequence_Builtin(const char* name) {
  for (const Row& r : kLayerRows)
    if (std::string(r.name) == name) return r.fn;
  return nullptr;
}
