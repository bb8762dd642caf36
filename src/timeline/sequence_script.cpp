// Script view of sequences, tracks, keyframes, keys, playing instances and evaluation nodes:
// each class's members are native accessors on one shared prototype.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/array.h"
#include "core/console.h"
#include "core/float_int.h"
#include "core/gc.h"
#include "core/runtime_error.h"
#include "core/property_map.h"
#include "core/value_ops.h"
#include "core/value_property.h"
#include "script/variable_names.h"
#include "io/async_list.h"
#include "jslib/js_function.h"
#include "timeline/sequence.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

// The signature shared by the accessors below. A getter writes `result`; a setter finds the new
// value in args[0] and the index in args[1]. An accessor called on an object of another kind
// mostly leaves without an error, and a getter then leaves `result` as it was, so the caller has
// to set a starting value.
#define MEMBER(name) void name(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue* args)

// The kind tag decides the cast, so a null pointer or an object of another kind gives null. The
// tag passed in must belong to T, because static_cast checks nothing; the helpers below each fix
// one such pair.
template <typename T>
T* kindOf(VXObjectBase* o, int32_t kind) {
  return o && o->objectKind == kind ? static_cast<T*>(o) : nullptr;
}
CSequence* seqOf(VXObjectBase* o) { return kindOf<CSequence>(o, OBJECT_KIND_SEQUENCE); }
CSequenceInstance* instOf(VXObjectBase* o) { return kindOf<CSequenceInstance>(o, OBJECT_KIND_SEQUENCE_INSTANCE); }
CSequenceBaseTrack* trackOf(VXObjectBase* o) { return kindOf<CSequenceBaseTrack>(o, OBJECT_KIND_SEQUENCE_TRACK); }
CKeyframe* keyframeOf(VXObjectBase* o) { return kindOf<CKeyframe>(o, OBJECT_KIND_KEYFRAME); }
CKeyFrameStore* storeOf(VXObjectBase* o) { return kindOf<CKeyFrameStore>(o, OBJECT_KIND_KEYFRAME_STORE); }
CTrackKey* keyOf(VXObjectBase* o) { return kindOf<CTrackKey>(o, OBJECT_KIND_TRACK_KEY); }
TrackEvalNode* nodeOf(VXObjectBase* o) { return kindOf<TrackEvalNode>(o, OBJECT_KIND_EVAL_NODE); }

// ARRAY_INDEX_NONE in args[1] means that the property is assigned as a whole. Other values mean an
// assignment to one element.
int32_t setIndex(const RValue* args) {
  return static_cast<int32_t>(RValue_ToInt64(&args[1]));
}
// A setter given an index on a plain property: the error, true.
bool refuseSetIndex(const RValue* args) {
  if (setIndex(args) == ARRAY_INDEX_NONE) return false;
  Runtime_FatalError("trying to index a property which is not an array");
  return true;
}

// Script sees a missing object as the number -1, not as undefined.
void objOrMinus(RValue& r, VXObjectBase* o) {
  r = o ? RValue_Object(o) : RValue_Real(-1);
}

// An indexed read hands out the object itself and makes no array. A read without an index builds a
// new array on each call, so adding or removing entries in it does not alter the sequence data;
// the script has to assign the array back to the property for that. With 3 items, index 2 is the
// last one accepted and 3 is an error.
template <typename T>
void readList(RValue& result, const std::vector<T*>& items, const RValue* args, bool entryText = false) {
  const int32_t index = SeqProperty_Index(args);
  const auto n = static_cast<int32_t>(items.size());
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index >= n) {
      if (entryText) return Runtime_FatalError("Trying to access entry %d in an array with %d elements", index, n);
      return Runtime_FatalError("trying to access index %d from an array with %d elements", index, n);
    }
    result = RValue_Object(items[index]);
    return;
  }
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, n);
  for (int32_t i = 0; i < n; ++i) {
    a->elements[i] = RValue_Object(items[i]);
    GC_WriteBarrier(a, items[i]);
  }
  RValue_InitArray(&result, a);
}

// The collection rule: the whole array, every entry checked before anything changes.
template <typename T>
bool takeList(const RValue* args, const char* property, int32_t kind, const char* notOne, bool invalidText,
              std::vector<T*>* out) {
  // Element assignment is refused because the checks below, such as the one for duplicates, work
  // on the complete list.
  if (setIndex(args) != ARRAY_INDEX_NONE) {
    Runtime_FatalError("Can't currently set an individual element of the %s property", property);
    return false;
  }
  const RValue& v = args[0];
  // A value that is not an array is ignored without an error. Callers treat this like the reported
  // failures and leave their data as it is.
  if (v.Kind() != VALUE_ARRAY || !v.arr) return false;
  // Only a non-empty array needs its storage. An empty array passes with an empty list, which
  // callers hand on as the new content.
  if (v.arr->length > 0 && !v.arr->elements) {
    Runtime_FatalError("Invalid array passed to %s property", property);
    return false;
  }
  out->clear();
  for (int32_t i = 0; i < v.arr->length; ++i) {
    const RValue& e = v.arr->elements[i];
    T* item = e.Kind() == VALUE_OBJECT ? kindOf<T>(e.obj, kind) : nullptr;
    if (!item) {
      // With `invalidText` the message has no placeholder and is used for every bad entry.
      // Otherwise `notOne` must contain one %d for the entry's position, so the flag and the text
      // have to be chosen together.
      if (invalidText)
        Runtime_FatalError(notOne);
      else
        Runtime_FatalError(notOne, i);
      return false;
    }
    out->push_back(item);
  }
  // One object twice would be linked after itself or freed twice.
  std::unordered_set<T*> seen;
  // The position reported is that of the repetition: for [a, b, a] it is entry 2. Since `out` may
  // already hold entries when this fails, callers must not use it after a false return.
  for (size_t i = 0; i < out->size(); ++i)
    if (!seen.insert((*out)[i]).second) {
      if (invalidText)
        Runtime_FatalError(notOne);
      else
        Runtime_FatalError("Entry %d in array passed to %s property is already in the array", static_cast<int32_t>(i),
                           property);
      return false;
    }
  return true;
}

// Whether `track` is `from` or lies under it (sub-tracks, mask and subject).
bool reaches(CSequenceBaseTrack* from, const CSequenceBaseTrack* track) {
  // Works with its own stack instead of recursion, so deep trees cost heap and not call stack. The
  // siblings of `from` are not followed, only what hangs below it.
  std::vector<CSequenceBaseTrack*> todo{from};
  std::unordered_set<const CSequenceBaseTrack*> seen;
  while (!todo.empty()) {
    CSequenceBaseTrack* t = todo.back();
    todo.pop_back();
    if (t == track) return true;
    // A mask or subject is usually a sub-track as well and is then pushed twice. The set skips the
    // second visit and also ends the walk should the links already form a ring.
    if (!seen.insert(t).second) continue;
    for (CSequenceBaseTrack* sub = t->tracks; sub; sub = sub->next) todo.push_back(sub);
    if (t->mask) todo.push_back(t->mask);
    if (t->subject) todo.push_back(t->subject);
  }
  return false;
}

// ---- Sequence ----

MEMBER(seqName) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequence* s = seqOf(self)) RValue_InitCString(&result, s->name.c_str());
}
MEMBER(setSeqName) {
  (void)result;
  CSequence* s = seqOf(self);
  if (!s || refuseSetIndex(args)) return;
  s->name = RValue_ArgString(args, 0);
  // The reader sets this flag only when the file has a name; a name assigned by script counts as
  // present too, even an empty one.
  s->hasName = true;
}
MEMBER(seqLoopmode) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequence* s = seqOf(self)) result = RValue_Real(s->loopmode);
}
MEMBER(setSeqLoopmode) {
  (void)result;
  CSequence* s = seqOf(self);
  if (!s || refuseSetIndex(args)) return;
  const double v = RValue_ToReal(&args[0]);
  const int32_t i = RValue_ToInt32(&args[0]);
  // Modes 0, 1 and 2 are accepted. Anything else is only logged, with the number as the script
  // gave it, and the old mode stays in force; unlike a bad index this raises no error.
  if (i < 0 || i > 2)
    return DebugConsole->WriteFormatted("Trying to set loopmode property of sequence to out-of-bounds value %f\n", v);
  s->loopmode = i;
}
MEMBER(seqSpeedType) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequence* s = seqOf(self)) result = RValue_Real(s->playbackSpeedType);
}
MEMBER(setSeqSpeedType) {
  (void)result;
  CSequence* s = seqOf(self);
  if (!s || refuseSetIndex(args)) return;
  const double v = RValue_ToReal(&args[0]);
  const int32_t i = RValue_ToInt32(&args[0]);
  // Handled like the loop mode, but only 0 and 1 are valid.
  if (i < 0 || i > 1)
    return DebugConsole->WriteFormatted(
        "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n", v);
  s->playbackSpeedType = i;
}
// The field is a template argument, so one body serves the float properties and each table row
// picks its member. NonNegative has no effect on reading; it is there so that getter and setter
// are named with the same arguments.
template <float CSequence::*F, bool NonNegative>
MEMBER(seqFloat) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequence* s = seqOf(self)) result = RValue_Real(s->*F);
}
template <float CSequence::*F, bool NonNegative>
MEMBER(setSeqFloat) {
  (void)result;
  CSequence* s = seqOf(self);
  if (!s || refuseSetIndex(args)) return;
  float v = static_cast<float>(RValue_ToReal(&args[0]));
  // Negative input is raised to 0 where the row asks for it, as for length and volume: -3 is
  // stored as 0. Speed and origin keep their sign.
  if (NonNegative && v < 0) v = 0;
  s->*F = v;
}
template <CKeyFrameStore* CSequence::*F>
MEMBER(seqStore) {
  CSequence* s = seqOf(self);
  if (!s) return;
  // A sequence without this store reads as -1. The index is refused first, because there is no
  // list it could apply to.
  if (!(s->*F)) {
    if (SeqProperty_RefuseIndex(args)) return;
    result = RValue_Real(-1);
    return;
  }
  readList(result, (s->*F)->keyframes, args);
}
template <CKeyFrameStore* CSequence::*F>
MEMBER(setSeqStore) {
  (void)result;
  CSequence* s = seqOf(self);
  if (!s) return;
  // The array is checked in full before the store is touched, so a bad entry leaves the keyframes
  // as they were. The list is then moved into the store, which takes it as its complete new
  // content.
  std::vector<CKeyframe*> list;
  if (!takeList(args, "keyframes", OBJECT_KIND_KEYFRAME, "Invalid value found in keyframe array passed to keyframes property",
                true, &list))
    return;
  if (!(s->*F)) return Runtime_FatalError("Sequence data is corrupted");
  (s->*F)->SetKeyframes(std::move(list));
}
MEMBER(seqTracks) {
  if (CSequence* s = seqOf(self)) readList(result, s->Tracks(), args);
}
MEMBER(setSeqTracks) {
  (void)result;
  CSequence* s = seqOf(self);
  std::vector<CSequenceBaseTrack*> list;
  if (!s || !takeList(args, "tracks", OBJECT_KIND_SEQUENCE_TRACK, "Entry %d in array passed to tracks property is not a track",
                      false, &list))
    return;
  s->SetTracks(list);
}

// Each row is a script name, its getter and its setter; a null setter in the tables below goes
// with a property that script can only read. The store rows name the same field twice, once per
// accessor, and the two must agree or a write would land in another store than the read.
const SeqProperty kSequenceProps[] = {
    {"name", seqName, setSeqName},
    {"loopmode", seqLoopmode, setSeqLoopmode},
    {"playbackSpeed", seqFloat<&CSequence::playbackSpeed, false>, setSeqFloat<&CSequence::playbackSpeed, false>},
    {"playbackSpeedType", seqSpeedType, setSeqSpeedType},
    {"length", seqFloat<&CSequence::length, true>, setSeqFloat<&CSequence::length, true>},
    {"xorigin", seqFloat<&CSequence::xorigin, false>, setSeqFloat<&CSequence::xorigin, false>},
    {"yorigin", seqFloat<&CSequence::yorigin, false>, setSeqFloat<&CSequence::yorigin, false>},
    {"volume", seqFloat<&CSequence::volume, true>, setSeqFloat<&CSequence::volume, true>},
    {"messageEventKeyframes", seqStore<&CSequence::messageEventKeyframes>,
     setSeqStore<&CSequence::messageEventKeyframes>},
    {"momentKeyframes", seqStore<&CSequence::momentKeyframes>, setSeqStore<&CSequence::momentKeyframes>},
    {"tracks", seqTracks, setSeqTracks},
};

// ---- Track ----

MEMBER(trackType) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->type);
}
MEMBER(trackName) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) RValue_InitCString(&result, t->name.c_str());
}
MEMBER(setTrackName) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  t->SetName(RValue_ArgString(args, 0));
}
MEMBER(trackSubType) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->subType);
}
MEMBER(trackTraits) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->traits);
}
MEMBER(setTrackTraits) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  t->traits = RValue_ToInt32(&args[0]);
}
MEMBER(trackTracks) {
  if (CSequenceBaseTrack* t = trackOf(self)) readList(result, t->SubTracks(), args);
}
MEMBER(setTrackTracks) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  std::vector<CSequenceBaseTrack*> list;
  if (!t || !takeList(args, "tracks", OBJECT_KIND_SEQUENCE_TRACK, "Entry %d in array passed to tracks property is not a track",
                      false, &list))
    return;
  // A track under itself makes every walk of the tree endless.
  for (size_t i = 0; i < list.size(); ++i)
    if (reaches(list[i], t))
      return Runtime_FatalError("Entry %d in array passed to tracks property would contain this track",
                                static_cast<int32_t>(i));
  // By now the entries are known to be distinct tracks that do not contain this one, so linking
  // them as children cannot close a ring. Keep the checks ahead of this call, as it replaces the
  // old list.
  t->SetSubTracks(list);
}
MEMBER(trackVisible) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->IsVisible() ? 1 : 0);
}
MEMBER(setTrackVisible) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  t->SetVisible(RValue_ToBool(&args[0]));
}
MEMBER(trackEnabled) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->IsEnabled() ? 1 : 0);
}
MEMBER(setTrackEnabled) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  t->SetEnabled(RValue_ToBool(&args[0]));
}
MEMBER(trackLinked) {
  if (SeqProperty_RefuseIndex(args)) return;
  // Derived from the linked track on each read, with no flag of its own, so the two properties
  // cannot disagree.
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->LinkedTrack() ? 1 : 0);
}
MEMBER(trackLinkedTrack) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) objOrMinus(result, t->LinkedTrack());
}
MEMBER(trackKeyframes) {
  CSequenceBaseTrack* t = trackOf(self);
  if (!t) return;
  // The keyframes are fetched through ResolveKeyframeStore and not from a field, both here and in
  // the setter and the file reader, so they work on the store which that call settles on.
  CKeyFrameStore* s = t->ResolveKeyframeStore();
  if (!s) {
    if (SeqProperty_RefuseIndex(args)) return;
    result = RValue_Real(-1);
    return;
  }
  readList(result, s->keyframes, args);
}
MEMBER(setTrackKeyframes) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t) return;
  std::vector<CKeyframe*> list;
  if (!takeList(args, "keyframes", OBJECT_KIND_KEYFRAME, "Invalid value found in keyframe array passed to keyframes property",
                true, &list))
    return;
  // The store is looked up only after the array has passed, so a value that is no array returns
  // quietly even for a track without a store.
  CKeyFrameStore* s = t->ResolveKeyframeStore();
  if (!s) return Runtime_FatalError("Track data is corrupted");
  s->SetKeyframes(std::move(list));
}
MEMBER(trackInterpolation) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) result = RValue_Real(t->interpolation);
}
MEMBER(setTrackInterpolation) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  const double v = RValue_ToReal(&args[0]);
  const int32_t i = RValue_ToInt32(&args[0]);
  // Only 0 and 1 are accepted. The property is listed only for the real and colour track classes,
  // the same two types for which the file holds an interpolation word.
  if (i < 0 || i > 1)
    return DebugConsole->WriteFormatted("Trying to set interpolation property of track to out-of-bounds value %f\n", v);
  t->interpolation = i;
}
MEMBER(trackMask) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) objOrMinus(result, t->mask);
}
MEMBER(setTrackMask) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  CSequenceBaseTrack* m = args[0].Kind() == VALUE_OBJECT ? trackOf(args[0].obj) : nullptr;
  // The sub-track type must match, so a subject track cannot serve as a mask. A number such as the
  // -1 that the getter gives for an absent mask is refused too, so script can exchange a mask but
  // not remove it.
  if (!m || m->type != TRACK_CLIPMASK_MASK) return Runtime_FatalError("Attempting to set mask track to an invalid value");
  // Only the pointer changes; the track is not added to the sub-track list here. The barrier tells
  // the collector about the new reference and belongs after each such store.
  t->mask = m;
  GC_WriteBarrier(t, m);
}
MEMBER(trackSubject) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceBaseTrack* t = trackOf(self)) objOrMinus(result, t->subject);
}
MEMBER(setTrackSubject) {
  (void)result;
  CSequenceBaseTrack* t = trackOf(self);
  if (!t || refuseSetIndex(args)) return;
  CSequenceBaseTrack* m = args[0].Kind() == VALUE_OBJECT ? trackOf(args[0].obj) : nullptr;
  if (!m || m->type != TRACK_CLIPMASK_SUBJECT)
    return Runtime_FatalError("Attempting to set subject track to an invalid value");
  t->subject = m;
  GC_WriteBarrier(t, m);
}

// Rows common to the three track tables, kept in a macro because one array initialiser cannot
// include another array. A row added here shows up on plain, real, colour and clip mask tracks
// alike.
#define TRACK_ROWS                                                                                         \
  {"type", trackType, nullptr}, {"name", trackName, setTrackName}, {"subType", trackSubType, nullptr},    \
      {"traits", trackTraits, setTrackTraits}, {"tracks", trackTracks, setTrackTracks},                    \
      {"visible", trackVisible, setTrackVisible}, {"enabled", trackEnabled, setTrackEnabled},              \
      {"linked", trackLinked, nullptr}, {"linkedTrack", trackLinkedTrack, nullptr},                        \
      {"keyframes", trackKeyframes, setTrackKeyframes}
const SeqProperty kTrackProps[] = {TRACK_ROWS};
const SeqProperty kParamTrackProps[] = {TRACK_ROWS, {"interpolation", trackInterpolation, setTrackInterpolation}};
const SeqProperty kClipTrackProps[] = {TRACK_ROWS, {"mask", trackMask, setTrackMask},
                                       {"subject", trackSubject, setTrackSubject}};

// ---- Keyframe and store ----

template <float CKeyframe::*F>
MEMBER(kfFloat) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CKeyframe* k = keyframeOf(self)) result = RValue_Real(k->*F);
}
template <float CKeyframe::*F>
MEMBER(setKfFloat) {
  (void)result;
  CKeyframe* k = keyframeOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->*F = static_cast<float>(RValue_ToReal(&args[0]));
}
template <bool CKeyframe::*F>
MEMBER(kfBool) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CKeyframe* k = keyframeOf(self)) result = RValue_Real(k->*F ? 1 : 0);
}
template <bool CKeyframe::*F>
MEMBER(setKfBool) {
  (void)result;
  CKeyframe* k = keyframeOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->*F = RValue_ToBool(&args[0]);
}
// With an index the keys are counted in the order in which the keyframe holds them, without one
// they come sorted by channel number. If channel 5 is held before channel 2, then index 0 gives
// the key of channel 5, while the first element of the whole array is the key of channel 2.
MEMBER(kfChannels) {
  CKeyframe* k = keyframeOf(self);
  if (!k) return;
  std::vector<CTrackKey*> keys;
  const int32_t index = SeqProperty_Index(args);
  if (index != ARRAY_INDEX_NONE) {
    // An indexed read counts in the channel map's own order.
    for (auto& e : k->channels) keys.push_back(e.second);
    return readList(result, keys, args);
  }
  // The copy is sorted, not the keyframe's own list, since the order of that list is what indexed
  // reads depend on.
  auto sorted = k->channels;
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& e : sorted) keys.push_back(e.second);
  readList(result, keys, args);
}
MEMBER(setKfChannels) {
  (void)result;
  CKeyframe* k = keyframeOf(self);
  std::vector<CTrackKey*> list;
  if (!k || !takeList(args, "channels", OBJECT_KIND_TRACK_KEY,
                      "Entry %d in array passed to channels property is not an keyframe channel", false, &list))
    return;
  k->ClearChannels(&list);
  // A key is filed under the channel number it carries, not under its place in the array. A key
  // with channel 7 passed as the first entry becomes channel 7.
  for (CTrackKey* key : list) k->SetKey(key->channel, key);
  k->MarkChanged();
}
MEMBER(storeKeyframes) {
  if (CKeyFrameStore* s = storeOf(self)) readList(result, s->keyframes, args);
}
MEMBER(setStoreKeyframes) {
  (void)result;
  CKeyFrameStore* s = storeOf(self);
  std::vector<CKeyframe*> list;
  if (!s || !takeList(args, "keyframes", OBJECT_KIND_KEYFRAME,
                      "Invalid value found in keyframe array passed to keyframes property", true, &list))
    return;
  s->SetKeyframes(std::move(list));
}

const SeqProperty kKeyframeProps[] = {
    {"frame", kfFloat<&CKeyframe::frame>, setKfFloat<&CKeyframe::frame>},
    {"length", kfFloat<&CKeyframe::length>, setKfFloat<&CKeyframe::length>},
    {"stretch", kfBool<&CKeyframe::stretch>, setKfBool<&CKeyframe::stretch>},
    {"disabled", kfBool<&CKeyframe::disabled>, setKfBool<&CKeyframe::disabled>},
    {"channels", kfChannels, setKfChannels},
};

// ---- keys ----

template <int32_t CTrackKey::*F>
MEMBER(keyInt) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CTrackKey* k = keyOf(self)) result = RValue_Real(k->*F);
}
// One body for the integer fields of the key classes. The value is stored without a range or
// existence check, so a sprite or sound index may name nothing; code that uses it has to cope.
// MarkChanged follows the store, as in the other key setters.
template <int32_t CTrackKey::*F>
MEMBER(setKeyInt) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->*F = RValue_ToInt32(&args[0]);
  k->MarkChanged();
}
MEMBER(keyBool) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CTrackKey* k = keyOf(self)) result = RValue_Real(k->boolValue ? 1 : 0);
}
MEMBER(setKeyBool) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->boolValue = RValue_ToBool(&args[0]);
  k->MarkChanged();
}
MEMBER(keyText) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CTrackKey* k = keyOf(self)) RValue_InitCString(&result, k->text.c_str());
}
MEMBER(setKeyText) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->text = RValue_ArgString(args, 0);
  k->hasText = true;
  k->MarkChanged();
}
// Takes both kinds of curve off the key: the index into the shared table and the curve held by the
// key. The held curve is freed only if the collector is off and the curve is not in the table,
// because a table curve may be used elsewhere.
void clearCurve(CTrackKey* k) {
  k->curveIndex = -1;
  k->hasEmbeddedCurve = false;
  if (k->embeddedCurve && !GC_IsEnabled() && !AnimCurve_IsInTable(k->embeddedCurve)) k->embeddedCurve->Free(false);
  k->embeddedCurve = nullptr;
}
MEMBER(keyValue) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CTrackKey* k = keyOf(self)) result = RValue_Real(k->value);
}
MEMBER(setKeyValue) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  k->value = static_cast<float>(RValue_ToReal(&args[0]));
  // A plain value replaces a curve, so the curve has to go or the key would carry both. The colour
  // setter does the same.
  clearCurve(k);
  k->MarkChanged();
}
MEMBER(keyColour) {
  CTrackKey* k = keyOf(self);
  if (!k) return;
  const uint32_t c = k->colour;
  // The packed colour has alpha in the top byte, then blue, green and red downwards, and is read
  // as alpha, red, green, blue, each from 0 to 1. The colour 0xFF0000FF therefore reads as [1, 1,
  // 0, 0], opaque red. The setter packs an array in the same order.
  const float v[4] = {static_cast<float>(c >> 24) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                      static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>((c >> 16) & 0xFF) / 255.0f};
  const int32_t index = SeqProperty_Index(args);
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 3) return Runtime_FatalError("trying to access index %d from an array with 4 elements", index);
    result = RValue_Real(v[index]);
    return;
  }
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 4);
  for (int i = 0; i < 4; ++i) a->elements[i] = RValue_Real(v[i]);
  RValue_InitArray(&result, a);
}
// Scales a component from 0..1 to 0..255 and keeps the low eight bits, so that it cannot spill
// into its neighbours. Values outside the range wrap and are not clamped: 2.0 becomes 510, of
// which 254 is left.
uint32_t toByte(double v) {
  return static_cast<uint32_t>(Float_ToInt64(v * 255.0)) & 0xFF;
}
MEMBER(setKeyColour) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  const RValue& v = args[0];
  if (v.Kind() == VALUE_ARRAY) {
    // An array must have exactly four entries. It is refused before the colour or the curve is
    // changed, so a failed assignment leaves the key as it was.
    if (!v.arr || v.arr->length != 4 || !v.arr->elements) return Runtime_FatalError("Invalid array passed to color property");
    const RValue* e = v.arr->elements;
    k->colour = toByte(RValue_ToReal(&e[0])) << 24 | toByte(RValue_ToReal(&e[1])) |
                toByte(RValue_ToReal(&e[2])) << 8 | toByte(RValue_ToReal(&e[3])) << 16;
  } else {
    // A number is taken as the packed colour itself, and only its low 32 bits are kept.
    k->colour = static_cast<uint32_t>(Float_ToInt64(RValue_ToReal(&v)));
  }
  clearCurve(k);
  k->MarkChanged();
}
MEMBER(keyCurve) {
  if (SeqProperty_RefuseIndex(args)) return;
  CTrackKey* k = keyOf(self);
  if (!k) return;
  // A curve held by the key comes before the one named by index, so the table is asked only when
  // there is none.
  objOrMinus(result, k->embeddedCurve ? k->embeddedCurve : AnimCurve_Get(k->curveIndex));
}
MEMBER(setKeyCurve) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  const RValue& v = args[0];
  if (v.Kind() == VALUE_OBJECT && v.obj && v.obj->objectKind == OBJECT_KIND_ANIMCURVE) {
    auto* c = static_cast<CAnimCurve*>(v.obj);
    clearCurve(k);
    // A curve from the shared table is remembered by its index, any other by pointer. The key can
    // then hold a curve that has no index at all, and the barrier is needed only for the pointer.
    if (AnimCurve_IsInTable(c)) {
      k->curveIndex = c->index;
    } else {
      k->embeddedCurve = c;
      GC_WriteBarrier(k, c);
    }
  } else {
    // An object of another kind must not be turned into a number, so it goes straight to the
    // error. A number is looked up first, and the old curve is cleared only after a curve was
    // found.
    CAnimCurve* c = v.Kind() == VALUE_OBJECT ? nullptr : AnimCurve_Get(RValue_ToInt32(&v));
    if (!c) return Runtime_FatalError("Invalid curve passed to curve property of keyframe channel");
    clearCurve(k);
    k->curveIndex = c->index;
  }
  k->MarkChanged();
}
MEMBER(keySequence) {
  if (SeqProperty_RefuseIndex(args)) return;
  CTrackKey* k = keyOf(self);
  if (k) objOrMinus(result, SequenceManager::GetSequence(k->sequence));
}
MEMBER(setKeySequence) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k || refuseSetIndex(args)) return;
  CSequence* s = nullptr;
  if (args[0].Kind() == VALUE_OBJECT)
    s = seqOf(args[0].obj);
  else
    s = SequenceManager::GetSequence(RValue_ToInt32(&args[0]));
  if (!s) return Runtime_FatalError("Invalid sequence passed to sequence property of keyframe channel");
  // The key stores the index and not the object, so each read looks the sequence up again. Once
  // the lookup finds nothing, the property reads as -1.
  k->sequence = s->index;
  k->MarkChanged();
}
MEMBER(keyEvents) {
  CTrackKey* k = keyOf(self);
  if (!k) return;
  const auto n = static_cast<int32_t>(k->events.size());
  const int32_t index = SeqProperty_Index(args);
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index >= n) return Runtime_FatalError("Trying to access entry %d in an array with %d elements", index, n);
    RValue_InitCString(&result, k->events[index].c_str());
    return;
  }
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  // Each read without an index makes a new array with text made from the stored names. Changing an
  // element of it does not reach the key; the whole array has to be assigned.
  RValue_ArraySetLength(a, n);
  for (int32_t i = 0; i < n; ++i) RValue_InitCString(&a->elements[i], k->events[i].c_str());
  RValue_InitArray(&result, a);
}
MEMBER(setKeyEvents) {
  (void)result;
  CTrackKey* k = keyOf(self);
  if (!k) return;
  if (setIndex(args) != ARRAY_INDEX_NONE)
    return Runtime_FatalError("Can't currently set an individual element of the events property");
  const RValue& v = args[0];
  if (v.Kind() != VALUE_ARRAY || !v.arr) return;
  if (v.arr->length > 0 && !v.arr->elements) return Runtime_FatalError("Invalid array passed to events property");
  // The names are collected aside first. If the third entry is a number, the error names entry 2
  // and the old events remain complete.
  std::vector<std::string> list;
  for (int32_t i = 0; i < v.arr->length; ++i) {
    if (v.arr->elements[i].Kind() != VALUE_STRING)
      return Runtime_FatalError("Entry %d in array passed to events property is not a string", i);
    list.emplace_back(RValue_StringText(&v.arr->elements[i]));
  }
  k->events = std::move(list);
  k->MarkChanged();
}

// The channel row, placed first in each key table so that every key class offers it.
#define CH {"channel", keyInt<&CTrackKey::channel>, setKeyInt<&CTrackKey::channel>}
const SeqProperty kKeyBaseProps[] = {CH};
const SeqProperty kKeyGraphicProps[] = {CH, {"spriteIndex", keyInt<&CTrackKey::spriteIndex>, setKeyInt<&CTrackKey::spriteIndex>}};
const SeqProperty kKeyAudioProps[] = {
    CH,
    {"soundIndex", keyInt<&CTrackKey::soundIndex>, setKeyInt<&CTrackKey::soundIndex>},
    {"emitterIndex", keyInt<&CTrackKey::emitterIndex>, setKeyInt<&CTrackKey::emitterIndex>},
    {"playbackMode", keyInt<&CTrackKey::playbackMode>, setKeyInt<&CTrackKey::playbackMode>}};
const SeqProperty kKeyRealProps[] = {CH, {"value", keyValue, setKeyValue}, {"curve", keyCurve, setKeyCurve}};
// Both spellings lead to the same pair of accessors and the same field, so neither can hold a
// value of its own.
const SeqProperty kKeyColourProps[] = {
    CH, {"color", keyColour, setKeyColour}, {"colour", keyColour, setKeyColour}, {"curve", keyCurve, setKeyCurve}};
const SeqProperty kKeyBoolProps[] = {CH, {"value", keyBool, setKeyBool}};
const SeqProperty kKeyStringProps[] = {CH, {"value", keyText, setKeyText}};
const SeqProperty kKeySequenceProps[] = {CH, {"sequence", keySequence, setKeySequence}};
const SeqProperty kKeyFramesProps[] = {CH, {"imageIndex", keyInt<&CTrackKey::imageIndex>, setKeyInt<&CTrackKey::imageIndex>}};
const SeqProperty kKeyInstanceProps[] = {CH, {"objectIndex", keyInt<&CTrackKey::objectIndex>, setKeyInt<&CTrackKey::objectIndex>}};
const SeqProperty kKeyMessageProps[] = {CH, {"events", keyEvents, setKeyEvents}};

// ---- playing instance ----

MEMBER(instSequence) {
  if (SeqProperty_RefuseIndex(args)) return;
  CSequenceInstance* i = instOf(self);
  if (!i) return;
  // If the index no longer names a sequence, the bare number is returned, so script can still see
  // which one was meant. This differs from the key's property, which gives -1.
  if (CSequence* s = SequenceManager::GetSequence(i->sequence))
    result = RValue_Object(s);
  else
    result = RValue_Real(i->sequence);
}
MEMBER(setInstSequence) {
  (void)result;
  CSequenceInstance* i = instOf(self);
  if (!i || refuseSetIndex(args)) return;
  const RValue& v = args[0];
  int32_t index;
  if (v.Kind() == VALUE_OBJECT) {
    // The three refusals here only write to the console and leave the running sequence unchanged,
    // whereas a bad sequence given to a key raises an error.
    if (!v.obj) return DebugConsole->WriteFormatted("sequence property - invalid sequence specified\n");
    CSequence* s = seqOf(v.obj);
    if (!s) return DebugConsole->WriteFormatted("sequence property - specified object is not a sequence\n");
    index = s->index;
  } else {
    index = RValue_ToInt32(&v);
    if (!SequenceManager::GetSequence(index))
      return DebugConsole->WriteFormatted("sequence property - specified sequence does not exist\n");
  }
  i->sequence = index;
  DebugConsole->WriteFormatted("setting sequence ID %d!!!\n", index);
}
MEMBER(instHead) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceInstance* i = instOf(self)) result = RValue_Real(i->headPosition);
}
MEMBER(setInstHead) {
  (void)result;
  CSequenceInstance* i = instOf(self);
  if (!i || refuseSetIndex(args)) return;
  float v = static_cast<float>(RValue_ToReal(&args[0]));
  if (v < 0) v = 0;
  // The position is held between 0 and the sequence's length: with length 60, a value of 75
  // becomes 60. If the sequence cannot be found, only the lower bound applies.
  if (CSequence* s = SequenceManager::GetSequence(i->sequence); s && v > s->length) v = s->length;
  // Both positions are set together, so after a jump there is no distance between the last and the
  // current position.
  i->headPosition = i->lastHeadPosition = v;
}
MEMBER(instDir) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceInstance* i = instOf(self)) result = RValue_Real(i->headDirection);
}
MEMBER(setInstDir) {
  (void)result;
  CSequenceInstance* i = instOf(self);
  if (!i || refuseSetIndex(args)) return;
  const double v = RValue_ToReal(&args[0]);
  // Only the sign is used: 0.2 and 5 both mean forwards, -3 means backwards. Zero keeps the
  // present direction, so the field does not become 0 here.
  if (v > 0) i->headDirection = 1;
  else if (v < 0) i->headDirection = -1;
}
template <float CSequenceInstance::*F, bool NonNegative>
MEMBER(instFloat) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceInstance* i = instOf(self)) result = RValue_Real(i->*F);
}
template <float CSequenceInstance::*F, bool NonNegative>
MEMBER(setInstFloat) {
  (void)result;
  CSequenceInstance* i = instOf(self);
  if (!i || refuseSetIndex(args)) return;
  float v = static_cast<float>(RValue_ToReal(&args[0]));
  if (NonNegative && v < 0) v = 0;
  i->*F = v;
}
template <bool CSequenceInstance::*F>
MEMBER(instFlag) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (CSequenceInstance* i = instOf(self)) result = RValue_Real(i->*F ? 1 : 0);
}
MEMBER(instActiveTracks) {
  if (CSequenceInstance* i = instOf(self)) readList(result, i->TopNodes(), args);
}
MEMBER(instElementID) {
  if (SeqProperty_RefuseIndex(args)) return;
  CSequenceInstance* i = instOf(self);
  if (!i) return;
  CGameRoom* room = CurrentRoom;
  // Checks that a remembered element id still belongs to this instance in the current room. The id
  // alone proves nothing once rooms or elements have changed. Without a room the answer is no.
  auto names = [&](int32_t id) {
    auto* e = room ? Layer_As<CRoomLayerSequence>(Layer_FindElement(room, id)) : nullptr;
    return e && e->sequenceInstanceId == i->id;
  };
  if (i->elementID == -1 || !names(i->elementID)) {
    // The remembered id was missing or stale, so it is reset before the search; with no room or no
    // match the property then reads -1. The search covers every layer and does not stop at a hit,
    // so the last matching element decides. The result is kept on the instance, which spares the
    // search on later reads.
    i->elementID = -1;
    if (room)
      for (CRoomLayer* l : room->layers)
        for (CRoomLayerElement* e : l->elements)
          if (auto* se = Layer_As<CRoomLayerSequence>(e); se && se->sequenceInstanceId == i->id) i->elementID = e->id;
  }
  result = RValue_Real(i->elementID);
}
MEMBER(instAsyncLoad) {
  if (SeqProperty_RefuseIndex(args)) return;
  // Comes from the async list and not from the instance, so it reads the same on each playing
  // instance. The event data below is likewise one shared value.
  result = RValue_Real(Async_LoadIndex());
}
MEMBER(instEventData) {
  if (SeqProperty_RefuseIndex(args)) return;
  result = RValue_Real(Sequence_EventData);
}

const SeqProperty kInstanceProps[] = {
    {"sequence", instSequence, setInstSequence},
    {"headPosition", instHead, setInstHead},
    {"headDirection", instDir, setInstDir},
    {"speedScale", instFloat<&CSequenceInstance::speedScale, false>, setInstFloat<&CSequenceInstance::speedScale, false>},
    {"volume", instFloat<&CSequenceInstance::volume, true>, setInstFloat<&CSequenceInstance::volume, true>},
    {"paused", instFlag<&CSequenceInstance::paused>, nullptr},
    {"finished", instFlag<&CSequenceInstance::finished>, nullptr},
    {"activeTracks", instActiveTracks, nullptr},
    {"elementID", instElementID, nullptr},
    {"async_load", instAsyncLoad, nullptr},
    {"event_data", instEventData, nullptr},
};

// ---- evaluation node ----

template <float ParameterBlock::*F, int Kind>  // Kind 0 plain, 1 matrix rebuild, 2 origin, else fixed bit
MEMBER(nodeFloat) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (TrackEvalNode* n = nodeOf(self)) result = RValue_Real(n->block.*F);
}
// Kind says what has to follow a write. Position, rotation and scale (1) rebuild the matrix, an
// origin (2) also sets its fixed bit, and kinds from 4 up are themselves the bit to set: writing
// width, kind 0x10, sets bit 0x10. Gain, pitch and falloff (0) need nothing more.
template <float ParameterBlock::*F, int Kind>
MEMBER(setNodeFloat) {
  (void)result;
  TrackEvalNode* n = nodeOf(self);
  if (!n || refuseSetIndex(args)) return;
  // The field is stored first, because the matrix is built from the block and would otherwise use
  // the old value.
  n->block.*F = static_cast<float>(RValue_ToReal(&args[0]));
  if (Kind == 1) TrackNode_BuildMatrix(n->block);
  if (Kind == 2) {
    // The two origins share kind 2 and are told apart by the member pointer: x sets bit 1 and y
    // sets bit 2. Kinds start at 4 for the remaining bits, so these two are not used twice.
    n->block.fixedFlags |= F == &ParameterBlock::xorigin ? 1 : 2;
    TrackNode_BuildMatrix(n->block);
  }
  if (Kind >= 4) n->block.fixedFlags |= static_cast<uint8_t>(Kind);
}

// Stored components r, g, b, a read in the order a, r, g, b.
void readColour(RValue& result, const float c[4], const RValue* args) {
  const int32_t index = SeqProperty_Index(args);
  const float v[4] = {c[3], c[0], c[1], c[2]};
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 3) return Runtime_FatalError("Trying to access index %d from an array with 4 elements", index);
    result = RValue_Real(c[index]);
    return;
  }
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 4);
  for (int i = 0; i < 4; ++i) a->elements[i] = RValue_Real(v[i]);
  RValue_InitArray(&result, a);
}
// Takes one component by index, an array of four, or a packed number. Bad input returns before the
// last line, so `bits` enter the block's `set` mask only after a component was really written. The
// caller chooses the bits that belong to its colour.
void writeColour(ParameterBlock& b, float c[4], const RValue* args, uint32_t bits, const char* invalid) {
  const int32_t index = setIndex(args);
  const RValue& v = args[0];
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 3) return Runtime_FatalError("Trying to access index %d from an array with 4 elements", index);
    c[index] = static_cast<float>(RValue_ToReal(&v));
  } else if (v.Kind() == VALUE_ARRAY) {
    if (!v.arr || v.arr->length != 4 || !v.arr->elements) return Runtime_FatalError(invalid);
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>(RValue_ToReal(&v.arr->elements[i]));
  } else {
    const auto n = static_cast<uint32_t>(Float_ToInt64(RValue_ToReal(&v)));
    // The lowest byte goes to the first component: 0xFF0000FF gives 1, 0, 0, 1, which is opaque
    // red in the stored order.
    for (int i = 0; i < 4; ++i) c[i] = static_cast<float>((n >> (8 * i)) & 0xFF) / 255.0f;
  }
  b.set |= bits;
}
MEMBER(nodeMul) {
  if (TrackEvalNode* n = nodeOf(self)) readColour(result, n->block.colormultiply, args);
}
MEMBER(setNodeMul) {
  (void)result;
  if (TrackEvalNode* n = nodeOf(self))
    writeColour(n->block, n->block.colormultiply, args, 0x100400, "Invalid array passed to colorMultiply property");
}
MEMBER(nodeAdd) {
  if (TrackEvalNode* n = nodeOf(self)) readColour(result, n->block.coloradd, args);
}
MEMBER(setNodeAdd) {
  (void)result;
  if (TrackEvalNode* n = nodeOf(self))
    writeColour(n->block, n->block.coloradd, args, 0x200, "Invalid array passed to colorAdd property");
}
MEMBER(nodeMatrix) {
  TrackEvalNode* n = nodeOf(self);
  if (!n) return;
  const int32_t index = SeqProperty_Index(args);
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 15) return Runtime_FatalError("Trying to access index %d from an array with 16 elements", index);
    result = RValue_Real(n->block.matrix[index]);
    return;
  }
  // A fresh array of copies, so a script that changes one element of it does not change the node.
  // Writing through an index on the property does.
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 16);
  for (int i = 0; i < 16; ++i) a->elements[i] = RValue_Real(n->block.matrix[i]);
  RValue_InitArray(&result, a);
}
MEMBER(setNodeMatrix) {
  (void)result;
  TrackEvalNode* n = nodeOf(self);
  if (!n) return;
  const int32_t index = setIndex(args);
  const RValue& v = args[0];
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index > 15) return Runtime_FatalError("Trying to access index %d from an array with 16 elements", index);
    n->block.matrix[index] = static_cast<float>(RValue_ToReal(&v));
  } else {
    // The whole matrix needs exactly 16 numbers, checked before the first is copied, so a wrong
    // array cannot leave half of a new matrix behind.
    if (v.Kind() != VALUE_ARRAY || !v.arr || v.arr->length != 16 || !v.arr->elements)
      return Runtime_FatalError("Invalid array passed to matrix property");
    for (int i = 0; i < 16; ++i) n->block.matrix[i] = static_cast<float>(RValue_ToReal(&v.arr->elements[i]));
  }
  // Reached after a single element as well as after a full matrix, so either kind of write marks
  // the matrix in the `set` mask.
  n->block.set |= 0x8c100;
}
MEMBER(nodeSprite) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  // The node may outlive its track, so the track is asked for through LiveTrack and may be null.
  // The block has fields for the different track types side by side; the type check keeps a node
  // from reporting a field that does not apply to it, and -1 is returned instead.
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  if (n) result = RValue_Real(t && t->type == TRACK_GRAPHIC ? n->block.spriteIndex : -1);
}
MEMBER(nodeEmitter) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  if (n) result = RValue_Real(t && t->type == TRACK_AUDIO ? n->block.emitterIndex : -1);
}
MEMBER(nodeSound) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  if (n) result = RValue_Real(t && t->type == TRACK_AUDIO ? n->block.soundIndex : -1);
}
MEMBER(nodeInstance) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  // For instances the value for nothing is -4 and not -1, unlike the other index properties here.
  if (n) result = RValue_Real(t && t->type == TRACK_INSTANCE ? n->block.instanceID : -4);
}
MEMBER(nodeSequenceID) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  // Beyond the track type, the node's sequence itself must still exist, otherwise the stored id
  // would name something that is gone.
  if (n) result = RValue_Real(t && t->type == TRACK_SEQUENCE && n->LiveSequence() ? n->block.sequenceID : -1);
}
MEMBER(nodeSequence) {
  if (SeqProperty_RefuseIndex(args)) return;
  TrackEvalNode* n = nodeOf(self);
  CSequenceBaseTrack* t = n ? n->LiveTrack() : nullptr;
  if (n) objOrMinus(result, t && t->type == TRACK_SEQUENCE ? n->LiveSequence() : nullptr);
}
MEMBER(nodeTrack) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (TrackEvalNode* n = nodeOf(self)) objOrMinus(result, n->LiveTrack());
}
MEMBER(nodeParent) {
  if (SeqProperty_RefuseIndex(args)) return;
  if (TrackEvalNode* n = nodeOf(self)) objOrMinus(result, n->parent);
}
MEMBER(nodeChildren) {
  if (TrackEvalNode* n = nodeOf(self)) readList(result, n->Children(), args);
}

// Gives getter and setter the same field and kind from a single mention, so a row cannot read one
// field and write another.
#define NODE_F(name, field, kind) \
  {name, nodeFloat<&ParameterBlock::field, kind>, setNodeFloat<&ParameterBlock::field, kind>}
const SeqProperty kNodeProps[] = {
    NODE_F("posx", posx, 1),         NODE_F("posy", posy, 1),         NODE_F("rotation", rotation, 1),
    NODE_F("scalex", scalex, 1),     NODE_F("scaley", scaley, 1),     NODE_F("xorigin", xorigin, 2),
    NODE_F("yorigin", yorigin, 2),   NODE_F("gain", gain, 0),         NODE_F("pitch", pitch, 0),
    NODE_F("falloff", falloff, 0),   NODE_F("width", width, 0x10),    NODE_F("height", height, 0x20),
    NODE_F("imageindex", imageindex, 8), NODE_F("imagespeed", imagespeed, 4),
    {"colormultiply", nodeMul, setNodeMul}, {"colourmultiply", nodeMul, setNodeMul},
    {"coloradd", nodeAdd, setNodeAdd},       {"colouradd", nodeAdd, setNodeAdd},
    {"matrix", nodeMatrix, setNodeMatrix},
    {"spriteIndex", nodeSprite, nullptr},    {"emitterIndex", nodeEmitter, nullptr},
    {"soundIndex", nodeSound, nullptr},      {"instanceID", nodeInstance, nullptr},
    {"sequenceID", nodeSequenceID, nullptr}, {"sequence", nodeSequence, nullptr},
    {"track", nodeTrack, nullptr},           {"parent", nodeParent, nullptr},
    {"activeTracks", nodeChildren, nullptr},
};

// The row count comes from the array's own type, so a table can grow without a number to update.
// This works only if `props` is the array itself; std::size does not accept a pointer.
#define CLASS(var, cls, proto, props) SeqClass var{cls, proto, props, static_cast<int32_t>(std::size(props))}
CLASS(g_sequence, "Sequence", "SequencePrototype", kSequenceProps);
CLASS(g_instance, "SequenceInstance", "SequenceInstancePrototype", kInstanceProps);
CLASS(g_track, "SequenceTrack", "SequenceTrackPrototype", kTrackProps);
CLASS(g_realTrack, "SequenceRealTrack", "SequenceRealTrackPrototype", kParamTrackProps);
CLASS(g_colourTrack, "SequenceColourTrack", "SequenceColourPrototype", kParamTrackProps);
CLASS(g_clipTrack, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipTrackProps);
CLASS(g_keyframe, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProps);
CLASS(g_keyBase, "SequenceKeyframeData", "SequenceKeyframeDataPrototype", kKeyBaseProps);
CLASS(g_keyAudio, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kKeyAudioProps);
CLASS(g_keyBool, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kKeyBoolProps);
CLASS(g_keyColour, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kKeyColourProps);
CLASS(g_keyGraphic, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kKeyGraphicProps);
CLASS(g_keyInstance, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kKeyInstanceProps);
CLASS(g_keyMessage, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
      kKeyMessageProps);
CLASS(g_keyReal, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kKeyRealProps);
CLASS(g_keySequence, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kKeySequenceProps);
CLASS(g_keyFrames, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
      kKeyFramesProps);
CLASS(g_keyString, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kKeyStringProps);
CLASS(g_node, "SequenceEvalNode", "SequenceEvalNodePrototype", kNodeProps);

// SeqScript_ForgetPrototypes goes through this list. A class defined above but left out here would
// keep its old prototype when the others are dropped.
SeqClass* const kAll[] = {&g_sequence, &g_instance,  &g_track,     &g_realTrack,  &g_colourTrack,
                          &g_clipTrack, &g_keyframe, &g_keyBase,   &g_keyAudio,   &g_keyBool,
                          &g_keyColour, &g_keyGraphic, &g_keyInstance, &g_keyMessage, &g_keyReal,
                          &g_keySequence, &g_keyFrames, &g_keyString, &g_node};

SeqClass& keyClass(int32_t type) {
  switch (type) {
    case TRACK_GRAPHIC: return g_keyGraphic;
    case TRACK_AUDIO: return g_keyAudio;
    case TRACK_REAL: return g_keyReal;
    case TRACK_COLOUR: return g_keyColour;
    case TRACK_BOOL: return g_keyBool;
    case TRACK_STRING: return g_keyString;
    case TRACK_SEQUENCE: return g_keySequence;
    case TRACK_SPRITE_FRAMES: return g_keyFrames;
    case TRACK_INSTANCE: return g_keyInstance;
    case KEY_MESSAGE: return g_keyMessage;
    // Key kinds without fields of their own for script get the class with just the channel. Moment
    // keys are among them; their `event` member is added to the object in SeqScript_Init.
    default: return g_keyBase;
  }
}

VXObjectBase* g_storePrototype = nullptr;

void storeToString(RValue& result, VXObjectBase* self, VXObjectBase*, int, RValue*) {
  SequenceObject_ToString(result, self);
}

}  // namespace

// Gives a new object its script class. The object kind must already be set, and for tracks and
// keys also the type, because it selects the class. Mask and subject tracks get the plain track
// class; only the clip mask track has the mask and subject properties.
void SeqScript_Init(VXObjectBase* o) {
  switch (o->objectKind) {
    case OBJECT_KIND_SEQUENCE:
      SeqClass_Init(o, g_sequence);
      break;
    case OBJECT_KIND_SEQUENCE_INSTANCE:
      SeqClass_Init(o, g_instance);
      break;
    case OBJECT_KIND_SEQUENCE_TRACK: {
      const int32_t type = static_cast<CSequenceBaseTrack*>(o)->type;
      SeqClass_Init(o, type == TRACK_REAL ? g_realTrack
                       : type == TRACK_COLOUR ? g_colourTrack
                       : type == TRACK_CLIPMASK ? g_clipTrack
                                                : g_track);
      break;
    }
    case OBJECT_KIND_KEYFRAME:
      SeqClass_Init(o, g_keyframe);
      break;
    case OBJECT_KIND_TRACK_KEY: {
      const int32_t type = static_cast<CTrackKey*>(o)->keyType;
      SeqClass_Init(o, keyClass(type));
      // An ordinary member, not an accessor, so Sequence_Prepare can put the bound method into it
      // and script can read or replace it. Until then -1 stands for no function.
      if (type == KEY_MOMENT) o->AddReal("event", -1, 0);
      break;
    }
    case OBJECT_KIND_EVAL_NODE:
      SeqClass_Init(o, g_node);
      break;
    case OBJECT_KIND_KEYFRAME_STORE: {
      // This has to come first: the prototype made below copies its hooks from this object, and
      // the class name and prototype set here are replaced afterwards.
      SeqClass_Init(o, g_keyBase);  // the hooks; the store's own prototype follows
      o->className = "SequenceKeyframeStore";
      if (!g_storePrototype) {
        VXObjectBase* proto = VXObjectBase::CreatePooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        proto->getHook = o->getHook;
        proto->deleteHook = o->deleteHook;
        proto->defineHook = o->defineHook;
        proto->className = "[[Object]]";
        JS_AddMethod(proto, "toString", storeToString, 0);
        // The prototype is held by a global pointer between uses, so it is pinned to keep the
        // collector from taking it while no store exists.
        GC_PinObject(proto);
        g_storePrototype = proto;
      }
      o->SetPrototype(g_storePrototype);
      o->flags |= OBJ_EXTENSIBLE;
      // For a store the accessor is added to each object, while the shared prototype carries only
      // toString.
      VXObjectBase::AddNativeProperty(o, "keyframes", true, storeKeyframes, setStoreKeyframes, 0);
      break;
    }
    default:
      break;
  }
}

void SeqScript_ForgetPrototypes() {
  SeqClass_ForgetPrototypes(kAll, static_cast<int32_t>(std::size(kAll)));
  if (g_storePrototype) {
    // The pin is undone before the pointer is lost. With the pointer null, the next store to be
    // set up makes a new prototype.
    GC_UnpinObject(g_storePrototype);
    g_storePrototype = nullptr;
  }
}

namespace {

// A stack, because writing one object's values can lead to writing another. A node lists its
// children, and each child has its parent as a property; without this record the text would go
// round without end.
std::vector<VXObjectBase*> g_writing;  // structs whose text is being made

// `holder` is the object whose map is read, `self` the one being described. They differ once the
// walk reaches a prototype: the accessor is found there, but must be run on `self` to give that
// object's values.
void appendMembers(TextBuilder* tb, VXObjectBase* self, VXObjectBase* holder, bool* first) {
  PropertyMap* map = holder->propertyMap;
  if (!map) return;
  // Goes over the raw slots of the hash map, including empty ones, which are recognised by hash 0.
  // Members therefore appear in slot order, not in the order of the property tables.
  for (int32_t i = 0; i < map->capacity; ++i) {
    const PropertyMap::Entry& e = map->entries[i];
    if (e.hash == 0 || !e.cell || e.cell->Kind() == VALUE_UNSET) continue;
    const char* name = VarName_NameOf(nullptr, -1, e.key);
    if (!*first) TextBuilder_AppendText(tb, ", ");
    *first = false;
    TextBuilder_AppendText(tb, name ? name : "");
    TextBuilder_AppendText(tb, " : ");
    // Starts as undefined, because a getter may return without writing a result; the text then
    // says undefined. Either branch leaves a value owned here, which is released at the end of
    // each round.
    RValue v = RValue_Undefined();
    if (e.cell->Kind() == VALUE_ACCESSOR && e.cell->obj && e.cell->obj->objectKind == OBJECT_KIND_NATIVE_ACCESSOR)
      NativeProperty_Get(e.cell->obj, &v, self, ARRAY_INDEX_NONE);
    else
      RValueOp_CopyInit(&v, e.cell);
    if (v.Kind() == VALUE_UNDEFINED) {
      TextBuilder_AppendText(tb, "undefined");
    } else if (v.Kind() == VALUE_OBJECT && v.obj &&
               std::find(g_writing.begin(), g_writing.end(), v.obj) != g_writing.end()) {
      TextBuilder_AppendText(tb, "\"Warning: recursive struct found\"");
    } else {
      RValue_ToText(tb, &v);
    }
    RValue_Release(&v);
  }
}

}  // namespace

void SequenceObject_ToString(RValue& result, VXObjectBase* o) {
  TextBuilder tb;
  TextBuilder_AppendText(&tb, "{ ");
  if (o) {
    g_writing.push_back(o);
    bool first = true;
    // Walks from the object to the end of its prototype chain, so its own members come before the
    // shared accessors. `first` is carried through the whole walk, so the comma is also right
    // between the last member of one holder and the first of the next.
    for (VXObjectBase* p = o; p; p = p->prototype) appendMembers(&tb, o, p, &first);
    // Must match the push above; an entry left behind would make later texts report this object as
    // recursive.
    g_writing.pop_back();
  }
  TextBuilder_AppendText(&tb, " }");
  // The result is made from the builder's text before the builder is freed. A null object gives
  // just the two braces with the blanks between them.
  RValue_InitCString(&result, TextBuilder_Text(&tb));
  TextBuilder_Free(&tb);
}
