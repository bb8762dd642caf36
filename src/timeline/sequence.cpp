/*
 * Holds the timeline data and works out which keyframes a playhead stands on or crosses. Sequences
 * and tracks link their tracks in doubly linked lists, a track's store keeps keyframes sorted by
 * frame, and a keyframe files its keys by channel. Changes climb from key to store through stamps
 * gathered by Refresh. The sequence and instance tables pin their entries while the collector is
 * on; with it off, removal from a table frees the object, and destructors free what they own.
 * Tracks are also found by id through a map that neither owns nor pins them.
 */
#include "timeline/sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/gc.h"
#include "script/builtins_matrix.h"
#include "world/instance.h"

namespace {

std::vector<CSequence*> g_sequences;
int32_t g_sequencesUsed = 0;
std::vector<CSequenceInstance*> g_instances;
int32_t g_instancesUsed = 0;
// No empty slot of the table lies below its hint: a load of N records takes N slots in N steps.
size_t g_sequenceHint = 0, g_instanceHint = 0;
std::unordered_map<int32_t, CSequenceBaseTrack*> g_tracks;
// The id of the next track. Sequence_ResetCounters sets it back to 0, so an id is unique only
// between two resets.
int32_t g_trackCounter = 0;
EvaluationPath g_context;

// With the collector on this does nothing, because the owned object may go in the same sweep and
// must not be touched.
void freeOwned(CSequenceBaseClass* o) {
  if (o && !GC_IsEnabled()) o->Free(false);
}

// Puts o into the lowest empty slot and returns its index, or -1 when there is none from the hint
// onwards. A full table doubles first, from 0 to 1, 2, 4 and so on: with 4 of 4 used it grows to
// 8, o gets slot 4 and the hint stays at 4. The hint rests on the slot just filled, which the next
// search passes in one step.
template <typename T>
int32_t takeSlot(std::vector<T*>& table, int32_t& used, size_t& hint, T* o) {
  if (used == static_cast<int32_t>(table.size())) table.resize(table.empty() ? 1 : table.size() * 2);
  auto slot = std::find(table.begin() + static_cast<std::ptrdiff_t>(std::min(hint, table.size())), table.end(), nullptr);
  hint = static_cast<size_t>(slot - table.begin());
  if (slot == table.end()) return -1;
  *slot = o;
  ++used;
  if (GC_IsEnabled()) GC_PinObject(o);
  return static_cast<int32_t>(slot - table.begin());
}

}  // namespace

bool SeqKeyType_Valid(int32_t t) {
  return (t >= 1 && t <= 7) || t == 13 || t == 14 || t == KEY_MESSAGE || t == KEY_MOMENT;
}

bool SeqTrackType_Valid(int32_t t) {
  return (t >= 1 && t <= 11) || t == 13 || t == 14;
}

// ---- keys ----

CTrackKey::CTrackKey(int32_t type) : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY), keyType(type) {
  SeqScript_Init(this);
}

CTrackKey::~CTrackKey() {
  freeOwned(embeddedCurve);
}

// The table curve and the nested sequence are held as indices, so they are looked up at each mark;
// an index whose slot is empty marks nothing.
bool CTrackKey::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  if (keyType == TRACK_REAL || keyType == TRACK_COLOUR) {
    if (CAnimCurve* c = AnimCurve_Get(curveIndex)) GC_MarkObject(c, false);
    if (embeddedCurve) GC_MarkObject(embeddedCurve, false);
  }
  if (keyType == TRACK_SEQUENCE)
    if (CSequence* s = SequenceManager::GetSequence(sequence)) GC_MarkObject(s, false);
  return true;
}

// The key's own curve comes first. With hasEmbeddedCurve set and a track given, curveIndex is
// matched against the curves that the track owns, and a miss returns null without trying the
// global table. Without a track the same index is looked up in the table.
CAnimCurve* CTrackKey::Curve(const CSequenceBaseTrack* track) const {
  if (embeddedCurve) return embeddedCurve;
  if (curveIndex == -1) return nullptr;
  if (hasEmbeddedCurve && track) return track->FindOwnedCurve(curveIndex);
  return AnimCurve_Get(curveIndex);
}

// ---- keyframes ----

CKeyframe::CKeyframe(int32_t type) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME), keyType(type) {
  SeqScript_Init(this);
}

CKeyframe::~CKeyframe() {
  // With the collector on the keys may go in the same sweep: nothing of them is touched.
  if (!GC_IsEnabled()) ClearChannels(nullptr);
}

// Keys in keep lose only this keyframe's hold and stay alive for the caller to file again. The
// others may be freed at once with the collector off. A key filed under two channels has two
// holds, so the first pass of the loop leaves it alive and the second lets it go.
void CKeyframe::ClearChannels(const std::vector<CTrackKey*>* keep) {
  for (auto& [ch, key] : channels) {
    if (keep && std::find(keep->begin(), keep->end(), key) != keep->end())
      SeqObject_Drop(key);  // filed again by the caller
    else
      SeqObject_LetGo(key);
  }
  channels.clear();
}

bool CKeyframe::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  for (auto& [ch, key] : channels) GC_MarkObject(key, false);
  return true;
}

void CKeyframe::Refresh() {
  // Real keys count their table curves and themselves: a value written by script must reach the
  // channel caches too.
  int32_t stamp = changeStamp;
  // changeStamp keeps its old value through the loop, so every key is measured against the same
  // mark while stamp gathers the highest: at 10, with keys at 12 and 15, the keyframe ends at 15.
  for (auto& [ch, key] : channels) {
    if (key->IsChangedSince(changeStamp)) stamp = std::max(stamp, key->changeStamp);
    if (keyType == TRACK_REAL)
      if (CAnimCurve* c = AnimCurve_Get(key->curveIndex); c && c->IsChangedSince(changeStamp))
        stamp = std::max(stamp, c->changeStamp);
  }
  changeStamp = stamp;
}

CTrackKey* CKeyframe::Key(int32_t channel) const {
  for (auto& [ch, key] : channels)
    if (ch == channel) return key;
  return nullptr;
}

// Files key under channel, replacing the entry already there. The new hold is taken before the old
// one is dropped, so setting the same key again leaves its count as it was. No change stamp is
// taken here.
void CKeyframe::SetKey(int32_t channel, CTrackKey* key) {
  SeqObject_Hold(key);
  for (auto& entry : channels)
    if (entry.first == channel) {
      // The key it replaces is not freed here: the array that named both may still name it.
      SeqObject_Drop(entry.second);
      entry.second = key;
      GC_WriteBarrier(this, key);
      return;
    }
  channels.emplace_back(channel, key);
  GC_WriteBarrier(this, key);
}

// ---- stores ----

CKeyFrameStore::CKeyFrameStore(int32_t type) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE), keyType(type) {
  SeqScript_Init(this);
}

CKeyFrameStore::~CKeyFrameStore() {
  SeqObject_LetGoAll(keyframes);
}

bool CKeyFrameStore::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CKeyframe* k : keyframes) GC_MarkObject(k, false);
  return true;
}

// IsChangedSince refreshes each keyframe before comparing, so one query on the store brings up a
// change made in a key two levels below.
void CKeyFrameStore::Refresh() {
  int32_t stamp = changeStamp;
  for (CKeyframe* k : keyframes)
    if (k->IsChangedSince(changeStamp)) stamp = std::max(stamp, k->changeStamp);
  changeStamp = stamp;
}

// Returns false when a keyframe already stands at exactly this frame; no hold is taken then, and
// the keys remain the caller's concern. With keyframes at 0, 10 and 20, frame 15 finds 20 as its
// place and 10 before it, and goes in between. Frame 10 also finds 20, but the one before it
// matches, so it is refused.
bool CKeyFrameStore::AddKeyframe(float frame, float length, bool stretch, bool disabled,
                                 std::vector<std::pair<int32_t, CTrackKey*>> channels) {
  // One search gives both answers: the first keyframe past the position is the place, and the
  // one before it is the only one that can stand at exactly the position. Loads come in order,
  // so the end is tried first.
  auto at = keyframes.end();
  if (!keyframes.empty() && !(keyframes.back()->frame <= frame))
    at = std::upper_bound(keyframes.begin(), keyframes.end(), frame,
                          [](float v, const CKeyframe* k) { return v < k->frame; });
  if (at != keyframes.begin() && (*(at - 1))->frame == frame) return false;
  auto* k = new CKeyframe(keyType);
  k->frame = frame;
  k->length = length;
  k->stretch = stretch;
  k->disabled = disabled;
  k->channels = std::move(channels);
  for (auto& [ch, key] : k->channels) SeqObject_Hold(key);
  keyframes.insert(at, k);
  SeqObject_Hold(k);
  for (auto& [ch, key] : k->channels) GC_WriteBarrier(k, key);
  GC_WriteBarrier(this, k);
  if (keyType == TRACK_REAL)
    for (auto& [ch, key] : k->channels)
      if (CAnimCurve* c = AnimCurve_Get(key->curveIndex)) GC_WriteBarrier(this, c);
  // The keyframe is stamped before the store, so the store's stamp is the later one: with the
  // counter at 20 they get 20 and 21, and the store's next Refresh has nothing to take up from
  // this keyframe.
  k->MarkChanged();
  MarkChanged();
  return true;
}

// Takes the list in the order given. It must already ascend by frame, because the lookups below
// bisect it and nothing sorts it here.
void CKeyFrameStore::SetKeyframes(std::vector<CKeyframe*> replacement) {
  SeqObject_ReplaceList(keyframes, std::move(replacement));
  for (CKeyframe* k : keyframes) GC_WriteBarrier(this, k);
  MarkChanged();
}

// How far a keyframe reaches from its own frame. A stretched one runs up to the next: at 10 with
// the next at 25 that is 15. A stretched last one gets a huge length, so it holds heads far past
// the sequence's end. The index must be in range.
float CKeyFrameStore::Extent(int32_t i) const {
  const CKeyframe* k = keyframes[i];
  if (!k->stretch) return k->length;
  if (i + 1 < Count()) return keyframes[i + 1]->frame - k->frame;
  return 2147483648.0f;
}

// Returns the keyframe whose half-open span, from its frame up to but not including its end, holds
// head, or -1 in a gap. The bisection stops when the middle falls back on lo. With keyframes at 0,
// 10 and 20 of length 5, head 12 is found at the first probe, 1. Head 17 moves the probe to 2 and
// back to 1, which ends at 15, so the answer is -1.
int32_t CKeyFrameStore::FindKeyAt(float head, float length) const {
  const int32_t n = Count();
  if (n == 0) return -1;
  int32_t lo = 0, hi = n, probe = n / 2;
  auto holds = [&](int32_t i) {
    const float p = keyframes[i]->frame;
    return p <= head && head < p + Extent(i);
  };
  for (;;) {
    if (holds(probe)) return probe;
    if (head < keyframes[probe]->frame)
      hi = probe;
    else
      lo = probe;
    const int32_t nextProbe = (lo + hi) / 2;
    if (nextProbe == lo) {
      probe = nextProbe;
      break;
    }
    probe = nextProbe;
  }
  if (holds(probe)) return probe;
  const CKeyframe* last = keyframes[n - 1];
  // A half-open span would leave the very end without a keyframe. One at 50 with length 10 in a
  // sequence of 60 is therefore still found at head 60.
  if (head == length && last->frame + Extent(n - 1) == length) return n - 1;
  return -1;
}

// The same bisection as FindKeyAt, but without its special case for the end of the sequence. The
// next keyframe is reported only when one holds head, so in a gap, or before the first keyframe,
// both results are -1.
void CKeyFrameStore::FindKeyAndNext(float head, int32_t* key, int32_t* next) const {
  *key = -1;
  *next = -1;
  const int32_t n = Count();
  if (n == 0) return;
  int32_t lo = 0, hi = n, probe = n / 2;
  auto holds = [&](int32_t i) {
    const float p = keyframes[i]->frame;
    return p <= head && head < p + Extent(i);
  };
  int32_t found = -1;
  for (;;) {
    if (holds(probe)) {
      found = probe;
      break;
    }
    if (head < keyframes[probe]->frame)
      hi = probe;
    else
      lo = probe;
    const int32_t nextProbe = (lo + hi) / 2;
    if (nextProbe == lo) {
      if (holds(nextProbe)) found = nextProbe;
      break;
    }
    probe = nextProbe;
  }
  *key = found;
  if (found >= 0 && found + 1 < n) *next = found + 1;
}

// A stretched keyframe is measured one frame short of the next one or of the sequence's end,
// unlike in Extent: at 10 with the next at 25 this gives 14, and as the last one in a length of 60
// it gives 49. An index out of range gives 0.
float CKeyFrameStore::KeyLength(int32_t index, float length) const {
  if (index < 0 || index >= Count()) return 0;
  const CKeyframe* k = keyframes[index];
  if (!k->stretch) return k->length;
  if (index + 1 < Count()) return keyframes[index + 1]->frame - k->frame - 1;
  return length - k->frame - 1;
}

// With frames 0, 10 and 20 and pos 10, orEqual gives index 1 and its absence gives 0. The
// bisection needs the list sorted.
int32_t CKeyFrameStore::lastAtOrBefore(float pos, bool orEqual) const {
  // Keyframes are sorted: the last whose frame is <= pos (or < pos), -1 when none.
  const auto it = orEqual ? std::upper_bound(keyframes.begin(), keyframes.end(), pos,
                                             [](float v, const CKeyframe* k) { return v < k->frame; })
                          : std::lower_bound(keyframes.begin(), keyframes.end(), pos,
                                             [](const CKeyframe* k, float v) { return k->frame < v; });
  return static_cast<int32_t>(it - keyframes.begin()) - 1;
}

// Finds the keyframes touched between a and b and writes their indices to slot range, leaving it
// alone when there are none. A fixed-length keyframe that began earlier counts if its length still
// reaches the span.
bool CKeyFrameStore::findKeySpan(float a, float b, int32_t range, float direction, bool inclusive, float limit,
                                 int32_t first[2], int32_t last[2]) const {
  const int32_t n = Count();
  if (n == 0) return false;
  const float lo = std::min(a, b), hi = std::max(a, b);
  // The edge where a step starts belongs to it and the edge where it ends does not, so steps from
  // 5 to 10 and from 10 to 15 meet a zero-length keyframe at 10 once, in the second. The end edge
  // is let in only for an inclusive step that stops on the sequence's limit, or on 0 when going
  // backwards.
  bool includeLo, includeHi;
  if (direction > 0) {
    includeLo = true;
    includeHi = inclusive && hi == limit;
  } else {
    includeHi = true;
    includeLo = inclusive && lo == 0;
  }
  const float firstPos = keyframes[0]->frame;
  if (hi < firstPos || (hi == firstPos && !includeHi)) return false;
  const CKeyframe* lastKey = keyframes[n - 1];
  if (!lastKey->stretch) {
    const float end = lastKey->frame + lastKey->length;
    if (end < lo || (end == lo && !includeLo)) return false;
  }
  // The last keyframe at or before lo may still reach into the span. When lo lies before them all
  // the search gives -1, which is raised to the first index.
  int32_t f = std::max(0, lastAtOrBefore(lo, true));
  {
    // The end here is position + length even for a stretched key: its stretch would make every
    // frame of the stretch cross it again.
    const CKeyframe* k = keyframes[f];
    const float end = k->frame + k->length;
    if (end < lo || (end == lo && !includeLo)) ++f;
  }
  const int32_t l = lastAtOrBefore(hi, includeHi);
  if (f > l) return false;
  // Indices are given in the order of travel: keyframes 2 to 4 crossed backwards come out as first
  // 4, last 2. The order of a and b decides this, not direction.
  if (b >= a) {
    first[range] = f;
    last[range] = l;
  } else {
    first[range] = l;
    last[range] = f;
  }
  return true;
}

// Splits one step of the head into at most two straight spans: slot 0 is the part before a wrap or
// bounce, slot 1 the part after it. A slot without keyframes stays -1, so a caller has to check
// both. The |= evaluates its right side even when a keyframe was already found, which the second
// span depends on.
bool CKeyFrameStore::FindKeysInRange(int32_t loopMode, float stepTime, float length, float from, float to,
                                     float direction, int32_t first[2], int32_t last[2], bool inclusive) const {
  first[0] = first[1] = last[0] = last[1] = -1;
  bool any = false;
  if (loopMode == 1) {
    if (direction > 0) {
      // Moving forwards with from past to means the head wrapped: in a length of 60, a step from
      // 58 to 3 is searched as 58 to 60 and then 0 to 3. The backward branch mirrors this, with 2
      // to 58 searched as 2 to 0 and then 60 to 58.
      if (from > to) {
        // An inclusive step that stops on length already takes in the keyframes there, so one that
        // starts on length leaves out the empty tail and does not cross them again.
        if (!(inclusive && from == length)) any |= findKeySpan(from, length, 0, direction, inclusive, length, first, last);
        any |= findKeySpan(0, to, 1, direction, inclusive, length, first, last);
      } else {
        any |= findKeySpan(from, to, 0, direction, inclusive, length, first, last);
      }
    } else {
      if (to > from) {
        if (!(inclusive && from == 0)) any |= findKeySpan(from, 0, 0, direction, inclusive, length, first, last);
        any |= findKeySpan(length, to, 1, direction, inclusive, length, first, last);
      } else {
        any |= findKeySpan(from, to, 0, direction, inclusive, length, first, last);
      }
    }
  } else if (loopMode == 2) {
    // Here direction is the one after the step, so a forward step too short to be straight is
    // taken as a bounce off 0. With stepTime 0.5, t is 2: from 1 to 3 is straight, while from 1 to
    // 1.5 is searched as 1 to 0 with the direction reversed, then 0 to 1.5. A stepTime of 0 or
    // less makes t 0, and a step towards direction is then always straight.
    const float t = stepTime > 0 ? 1.0f / stepTime : 0.0f;
    if (direction > 0) {
      if (from <= to && to - from >= 0.99f * t) {
        any |= findKeySpan(from, to, 0, direction, false, -1, first, last);
      } else {
        if (!(inclusive && from == 0)) any |= findKeySpan(from, 0, 0, -direction, false, -1, first, last);
        any |= findKeySpan(0, to, 1, direction, inclusive, length, first, last);
      }
    } else {
      if (to <= from && from - to >= 0.99f * t) {
        any |= findKeySpan(from, to, 0, direction, false, -1, first, last);
      } else {
        if (!(inclusive && from == length)) any |= findKeySpan(from, length, 0, -direction, false, -1, first, last);
        any |= findKeySpan(length, to, 1, direction, inclusive, length, first, last);
      }
    }
  } else {
    any |= findKeySpan(from, to, 0, direction, inclusive, length, first, last);
  }
  return any;
}

// ---- tracks ----

CSequenceBaseTrack::CSequenceBaseTrack(int32_t t)
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_TRACK), id(g_trackCounter++), type(t) {
  // The track types listed here get a store of their own. For the others this constructor creates
  // none, so code that walks a track's store has to check for null.
  switch (t) {
    case TRACK_GRAPHIC:
    case TRACK_AUDIO:
    case TRACK_REAL:
    case TRACK_COLOUR:
    case TRACK_BOOL:
    case TRACK_STRING:
    case TRACK_SEQUENCE:
    case TRACK_SPRITE_FRAMES:
    case TRACK_INSTANCE:
      store = new CKeyFrameStore(t);
      GC_WriteBarrier(this, store);
      break;
    default:
      break;
  }
  SequenceManager::AddTrack(this);
  SeqScript_Init(this);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
  SequenceManager::RemoveTrack(this);
  for (CAnimCurve* c : ownedCurves) {
    if (GC_IsEnabled()) {
      if (AnimCurve_IsInTable(c)) AnimCurve_Remove(c);
    } else {
      AnimCurve_IsInTable(c) ? AnimCurve_Remove(c) : c->Free(false);
    }
  }
  ownedCurves.clear();
  if (GC_IsEnabled()) return;
  // Must be worked out before the sub-tracks are freed, since the walk reads their next pointers.
  // The flags, and the test of subject against mask below, keep a track reachable by two routes
  // from being freed twice.
  bool maskListed = false, subjectListed = false;
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) {
    maskListed |= t == mask;
    subjectListed |= t == subject;
  }
  for (CSequenceBaseTrack* t = tracks; t;) {
    CSequenceBaseTrack* n = t->next;
    t->Free(false);
    t = n;
  }
  freeOwned(store);
  // A clip mask's mask and subject are usually among its sub-tracks, freed above.
  tracks = nullptr;
  if (mask && !maskListed) freeOwned(mask);
  if (subject && subject != mask && !subjectListed) freeOwned(subject);
}

void CSequenceBaseTrack::DetachBeforeFree() {
  for (CAnimCurve* c : ownedCurves)
    if (AnimCurve_IsInTable(c)) AnimCurve_Remove(c);
  ownedCurves.clear();
  SequenceManager::RemoveTrack(this);
  CSequenceBaseClass::DetachBeforeFree();
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurve* c : ownedCurves) GC_MarkObject(c, false);
  if (parentTrack) GC_MarkObject(parentTrack, false);
  if (sequence) GC_MarkObject(sequence, false);
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) GC_MarkObject(t, false);
  // Following siblings are marked as well, so a track held on its own keeps the rest of its chain
  // alive.
  for (CSequenceBaseTrack* t = next; t; t = t->next) GC_MarkObject(t, false);
  CSequenceBaseTrack* linked = LinkedTrack();
  if (CKeyFrameStore* s = linked ? linked->store : store) GC_MarkObject(s, false);
  if (linked) GC_MarkObject(linked, false);
  if (type == TRACK_CLIPMASK && !linked) {
    if (mask) GC_MarkObject(mask, false);
    if (subject) GC_MarkObject(subject, false);
  }
  return true;
}

bool CSequenceBaseTrack::HasTag(int32_t kind) const {
  if (tags.empty()) return false;
  for (const TrackTag& t : tags)
    if (t.kind == kind) return true;
  return false;
}

TrackTag* CSequenceBaseTrack::Tag(int32_t kind) {
  for (TrackTag& t : tags)
    if (t.kind == kind) return &t;
  return nullptr;
}

// Keeps one tag per kind: a second tag of a kind overwrites the first. hasTagMap is set here and
// RemoveTag does not clear it, even when the last tag goes.
void CSequenceBaseTrack::AddTag(const TrackTag& tag) {
  hasTagMap = true;
  if (TrackTag* t = Tag(tag.kind)) {
    *t = tag;
    return;
  }
  tags.push_back(tag);
}

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
  tags.erase(std::remove_if(tags.begin(), tags.end(), [&](const TrackTag& t) { return t.kind == kind; }), tags.end());
}

// The state is stored as a tag: TAG_DISABLE is added to switch the track off and removed to switch
// it on. SetVisible works the same way with TAG_INVISIBLE.
void CSequenceBaseTrack::SetEnabled(bool on) {
  if (on == IsEnabled()) return;
  hasTagMap = true;
  if (on)
    RemoveTag(TAG_DISABLE);
  else
    AddTag(TrackTag{TAG_DISABLE, -1, nullptr});
}

void CSequenceBaseTrack::SetVisible(bool on) {
  if (on == IsVisible()) return;
  hasTagMap = true;
  if (on)
    RemoveTag(TAG_INVISIBLE);
  else
    AddTag(TrackTag{TAG_INVISIBLE, -1, nullptr});
}

CSequenceBaseTrack* CSequenceBaseTrack::LinkedTrack() {
  if (tags.empty()) return nullptr;
  TrackTag* t = Tag(TAG_LINK);
  if (!t) return nullptr;
  // Found through the track map each time: a cached pointer would outlive a freed track.
  t->linkedTrack = SequenceManager::FindTrack(t->linkedTrackId);
  return t->linkedTrack;
}

// Returns the track itself when it has no link or the link's target is gone. A track linked to
// itself ends the walk at once; a longer ring runs until the 64 steps are used up, so A to B to A
// comes out at A.
CSequenceBaseTrack* CSequenceBaseTrack::ResolveLinks() {
  CSequenceBaseTrack* t = this;
  // A chain of links that comes back on itself stops where it closes.
  for (int32_t steps = 0; steps < 64; ++steps) {
    CSequenceBaseTrack* n = t->LinkedTrack();
    if (!n || n == t) break;
    t = n;
  }
  return t;
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t curveIndex) const {
  for (CAnimCurve* c : ownedCurves)
    if (c->index == curveIndex) return c;
  return nullptr;
}

// Makes sub the new head. Its holder is now parentTrack, so sequence is cleared. Unlike
// SetSubTracks, this does not take sub out of a list it is already in; the caller must pass one
// that is in no list. Both barriers are needed because parent and child point at each other.
void CSequenceBaseTrack::PushFront(CSequenceBaseTrack* sub) {
  sub->parentTrack = this;
  sub->sequence = nullptr;
  sub->prev = nullptr;
  sub->next = tracks;
  if (tracks)
    tracks->prev = sub;
  else
    lastSubTrack = sub;
  tracks = sub;
  GC_WriteBarrier(this, sub);
  GC_WriteBarrier(sub, this);
}

std::vector<CSequenceBaseTrack*> CSequenceBaseTrack::SubTracks() const {
  std::vector<CSequenceBaseTrack*> v;
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) v.push_back(t);
  return v;
}

namespace {

// The sequence or track whose list links a track, or null.
VXObjectBase* holderOf(const CSequenceBaseTrack* t) {
  return t->parentTrack ? static_cast<VXObjectBase*>(t->parentTrack) : t->sequence;
}

// Takes a track out of the list it is in, whose other tracks stay.
void unlink(CSequenceBaseTrack* t) {
  // Pointers to the holder's own head and tail fields let one piece of code serve both sequences
  // and parent tracks.
  CSequenceBaseTrack **head, **tail;
  if (CSequenceBaseTrack* p = t->parentTrack)
    head = &p->tracks, tail = &p->lastSubTrack;
  else if (CSequence* s = t->sequence)
    head = &s->tracks, tail = &s->lastTrack;
  else
    return;
  // A track dropped by SetSubTracks can keep its parentTrack while its links are null. Comparing
  // with *head and *tail stops such a track from emptying the parent's present list.
  if (t->prev)
    t->prev->next = t->next;
  else if (*head == t)
    *head = t->next;
  if (t->next)
    t->next->prev = t->prev;
  else if (*tail == t)
    *tail = t->prev;
  t->prev = t->next = nullptr;
  t->parentTrack = nullptr;
  t->sequence = nullptr;
}

// The tracks of a new list that another sequence or track links leave it first: one list's next
// pointers cannot hold a track in two, and each list would free it.
void takeFromOtherLists(const std::vector<CSequenceBaseTrack*>& list, VXObjectBase* owner) {
  for (CSequenceBaseTrack* t : list)
    if (VXObjectBase* h = holderOf(t); h && h != owner) unlink(t);
}

void relink(const std::vector<CSequenceBaseTrack*>& list, CSequenceBaseTrack** head, CSequenceBaseTrack** tail,
            CSequenceBaseTrack* parent, VXObjectBase* owner) {
  *head = *tail = nullptr;
  // Each track may be listed once only, since it has a single pair of links. Without a parent,
  // owner must be a CSequence, as the cast below assumes.
  for (CSequenceBaseTrack* t : list) {
    t->prev = *tail;
    t->next = nullptr;
    t->parentTrack = parent;
    t->sequence = parent ? nullptr : static_cast<CSequence*>(owner);
    GC_WriteBarrier(t, owner);
    if (*tail)
      (*tail)->next = t;
    else
      *head = t;
    *tail = t;
    GC_WriteBarrier(owner, t);
  }
}

void replaceTracks(const std::vector<CSequenceBaseTrack*>& old, const std::vector<CSequenceBaseTrack*>& list) {
  // With the collector on, a dropped track simply is no longer marked through this list; with it
  // off, it has to be freed here.
  if (GC_IsEnabled()) return;
  for (CSequenceBaseTrack* t : old)
    if (std::find(list.begin(), list.end(), t) == list.end()) {
      t->next = nullptr;  // its siblings stay
      t->Free(false);
    }
}

}  // namespace

void CSequenceBaseTrack::SetSubTracks(const std::vector<CSequenceBaseTrack*>& list) {
  takeFromOtherLists(list, this);
  // The old chain is copied because the next line destroys it. From there until relink rewrites
  // them, tracks and lastSubTrack may point at freed tracks, so nothing may walk the list in
  // between.
  const auto old = SubTracks();
  for (CSequenceBaseTrack* t : old) t->next = t->prev = nullptr;
  replaceTracks(old, list);
  relink(list, &tracks, &lastSubTrack, this, this);
}

// subType is derived from the name, so writing name directly would leave the two out of step.
void CSequenceBaseTrack::SetName(const std::string& n) {
  name = n;
  subType = Track_SubTypeFromName(n.c_str());
}

// ---- sequences ----

CSequence::CSequence()
    : CSequenceBaseClass(OBJECT_KIND_SEQUENCE),
      messageEventKeyframes(new CKeyFrameStore(KEY_MESSAGE)),
      momentKeyframes(new CKeyFrameStore(KEY_MOMENT)) {
  GC_WriteBarrier(this, messageEventKeyframes);
  GC_WriteBarrier(this, momentKeyframes);
  SeqScript_Init(this);
}

CSequence::~CSequence() {
  if (GC_IsEnabled()) return;
  freeOwned(messageEventKeyframes);
  freeOwned(momentKeyframes);
  for (CSequenceBaseTrack* t = tracks; t;) {
    // The sibling has to be read before Free, which deletes the track that holds the pointer.
    CSequenceBaseTrack* n = t->next;
    t->Free(false);
    t = n;
  }
}

bool CSequence::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  if (messageEventKeyframes) GC_MarkObject(messageEventKeyframes, false);
  if (momentKeyframes) GC_MarkObject(momentKeyframes, false);
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) GC_MarkObject(t, false);
  return true;
}

void CSequence::PushFrontTrack(CSequenceBaseTrack* t) {
  t->prev = nullptr;
  t->next = tracks;
  t->parentTrack = nullptr;
  t->sequence = this;
  GC_WriteBarrier(t, this);
  if (tracks)
    tracks->prev = t;
  else
    lastTrack = t;
  tracks = t;
  GC_WriteBarrier(this, t);
}

std::vector<CSequenceBaseTrack*> CSequence::Tracks() const {
  std::vector<CSequenceBaseTrack*> v;
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) v.push_back(t);
  return v;
}

void CSequence::SetTracks(const std::vector<CSequenceBaseTrack*>& list) {
  takeFromOtherLists(list, this);
  const auto old = Tracks();
  for (CSequenceBaseTrack* t : old) {
    t->next = t->prev = nullptr;
    // A dropped track must not go on naming this sequence as its holder; relink sets the pointer
    // again for those that stay.
    t->sequence = nullptr;
  }
  replaceTracks(old, list);
  relink(list, &tracks, &lastTrack, nullptr, this);
}

// ---- evaluation nodes ----

ParameterBlock::ParameterBlock() {
  Matrix_Identity(matrix);
}

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_EVAL_NODE) {
  SeqScript_Init(this);
}

TrackEvalNode::~TrackEvalNode() {
  if (GC_IsEnabled()) return;
  for (TrackEvalNode* c = activeTracks; c;) {
    TrackEvalNode* n = c->next;
    c->Free(false);
    c = n;
  }
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  CSequenceBaseTrack* t = LiveTrack();
  if (t) GC_MarkObject(t, false);
  if (t && t->type == TRACK_SEQUENCE)
    if (CSequence* s = LiveSequence()) GC_MarkObject(s, false);
  // Marking the next sibling and the first child is enough to reach the whole tree, as each of
  // those nodes marks its own in turn. CSequenceInstance::Mark relies on this and marks just its
  // first node.
  if (next) GC_MarkObject(next, false);
  if (parent) GC_MarkObject(parent, false);
  if (activeTracks) GC_MarkObject(activeTracks, false);
  return true;
}

std::vector<TrackEvalNode*> TrackEvalNode::Children() const {
  std::vector<TrackEvalNode*> v;
  for (TrackEvalNode* c = activeTracks; c; c = c->next) v.push_back(c);
  return v;
}

// Folds the low 32 bits of each address into the hash, shifted by an amount that depends on its
// place, so the same objects in another order usually hash differently: element 0 uses 7, element
// 1 uses 8. The top bit is cleared at the end. Different paths can still collide, so a map must
// compare the paths themselves.
size_t PathHash::operator()(const EvaluationPath& p) const {
  uint32_t h = 0;
  for (size_t k = 0; k < p.size(); ++k) {
    const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p[k]));
    const uint32_t s = (k + 7) & 31;
    h ^= s ? (v << (31 - s)) | (v >> s) : (v << 31) | v;
  }
  return h & 0x7FFFFFFFu;
}

// ---- sequence instances ----

CSequenceInstance::CSequenceInstance() : CSequenceBaseClass(OBJECT_KIND_SEQUENCE_INSTANCE) {
  voiceMap.reserve(8);
  trackInstanceMap.reserve(8);
  SeqScript_Init(this);
}

CSequenceInstance::~CSequenceInstance() {
  // For an object freed through DetachBeforeFree this is the second call, so ReleaseVoices has to
  // cope with an instance whose voices are already gone.
  ReleaseVoices();
  if (GC_IsEnabled()) return;
  for (TrackEvalNode* c = activeTracks; c;) {
    TrackEvalNode* n = c->next;
    c->Free(false);
    c = n;
  }
}

void CSequenceInstance::DetachBeforeFree() {
  ReleaseVoices();
  CSequenceBaseClass::DetachBeforeFree();
}

bool CSequenceInstance::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  if (CSequence* s = SequenceManager::GetSequence(sequence)) GC_MarkObject(s, false);
  if (activeTracks) GC_MarkObject(activeTracks, false);
  // Entries hold instance ids, not pointers, so an instance that no longer exists is passed over.
  for (auto& [path, entry] : trackInstanceMap)
    if (CInstance* i = InstanceIdMap::Find(entry.instanceId)) GC_MarkObject(i, false);
  return true;
}

std::vector<TrackEvalNode*> CSequenceInstance::TopNodes() const {
  std::vector<TrackEvalNode*> v;
  for (TrackEvalNode* c = activeTracks; c; c = c->next) v.push_back(c);
  return v;
}

// ---- manager ----

namespace SequenceManager {

// A new sequence's index is its table slot, and a slot emptied by RemoveSequence is used again, so
// an index names a sequence only while that one stays in the table. Returns null when no slot was
// found.
CSequence* NewSequence() {
  auto* s = new CSequence;
  const int32_t slot = takeSlot(g_sequences, g_sequencesUsed, g_sequenceHint, s);
  if (slot < 0) {
    s->Free(false);
    return nullptr;
  }
  s->index = slot;
  return s;
}

CSequenceInstance* NewInstance() {
  auto* inst = new CSequenceInstance;
  const int32_t slot = takeSlot(g_instances, g_instancesUsed, g_instanceHint, inst);
  if (slot < 0) {
    inst->Free(false);
    return nullptr;
  }
  inst->id = slot;
  return inst;
}

CSequence* GetSequence(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_sequences.size()) ? g_sequences[index] : nullptr;
}

CSequenceInstance* GetInstance(int32_t id) {
  return id >= 0 && id < static_cast<int32_t>(g_instances.size()) ? g_instances[id] : nullptr;
}

// Returns the match with the lowest index when several sequences share a name; those without a
// name are skipped.
CSequence* FindSequenceByName(const char* name) {
  if (!name) return nullptr;
  for (CSequence* s : g_sequences)
    if (s && s->hasName && s->name == name) return s;
  return nullptr;
}

void RemoveSequence(CSequence* s) {
  if (!s) return;
  // Membership is tested by address before index is used, so a sequence outside the table cannot
  // empty another's slot. It is still unpinned or freed below.
  if (Sequence_IsInTable(s)) {
    g_sequences[s->index] = nullptr;
    --g_sequencesUsed;
    // Keeps the rule that no empty slot lies below the hint: with slots 0 to 4 filled, removing 1
    // lowers the hint to 1, and the next sequence goes there.
    g_sequenceHint = std::min(g_sequenceHint, static_cast<size_t>(s->index));
  }
  if (GC_IsEnabled())
    GC_UnpinObject(s);
  else
    s->Free(false);
}

void RemoveInstance(CSequenceInstance* inst) {
  if (!inst) return;
  // With the collector on the object may live on until a later sweep, so its track instances and
  // voices are let go now rather than left to its destructor.
  inst->ReleaseTrackInstances();
  inst->StopVoices();
  if (GetInstance(inst->id) == inst) {
    g_instances[inst->id] = nullptr;
    --g_instancesUsed;
    g_instanceHint = std::min(g_instanceHint, static_cast<size_t>(inst->id));
  }
  if (GC_IsEnabled())
    GC_UnpinObject(inst);
  else
    inst->Free(false);
}

int32_t SequenceTableLength() { return static_cast<int32_t>(g_sequences.size()); }
int32_t SequenceUsed() { return g_sequencesUsed; }
int32_t InstanceTableLength() { return static_cast<int32_t>(g_instances.size()); }

CSequenceBaseTrack* FindTrack(int32_t id) {
  auto it = g_tracks.find(id);
  return it == g_tracks.end() ? nullptr : it->second;
}

void AddTrack(CSequenceBaseTrack* t) {
  g_tracks[t->id] = t;
}

void RemoveTrack(CSequenceBaseTrack* t) {
  auto it = g_tracks.find(t->id);
  // Ids repeat after a counter reset, so the entry may by now belong to a newer track with the
  // same id; only the track's own entry is erased.
  if (it != g_tracks.end() && it->second == t) g_tracks.erase(it);
}

void FreeSequences() {
  for (CSequence*& s : g_sequences)
    if (s) {
      CSequence* victim = s;
      // The slot is emptied before the free, so a lookup made by a destructor finds null and not
      // an object half destroyed.
      s = nullptr;
      if (GC_IsEnabled())
        GC_UnpinObject(victim);
      else
        victim->Free(false);
    }
  for (CSequenceInstance*& i : g_instances)
    if (i) {
      CSequenceInstance* victim = i;
      i = nullptr;
      if (GC_IsEnabled())
        GC_UnpinObject(victim);
      else
        victim->Free(false);
    }
  std::vector<CSequence*>().swap(g_sequences);
  std::vector<CSequenceInstance*>().swap(g_instances);
  // The counts must go back to 0 with the tables: takeSlot grows a table only when its count
  // equals its size, so a leftover count over an empty table would make every later NewSequence or
  // NewInstance return null.
  g_sequencesUsed = g_instancesUsed = 0;
  g_sequenceHint = g_instanceHint = 0;
}

}  // namespace SequenceManager

bool Sequence_Exists(int32_t index) {
  return SequenceManager::GetSequence(index) != nullptr;
}

int32_t Sequence_Find(const char* name) {
  CSequence* s = SequenceManager::FindSequenceByName(name);
  return s ? s->index : -1;
}

const char* Sequence_GetName(int32_t index) {
  CSequence* s = SequenceManager::GetSequence(index);
  return s && s->hasName ? s->name.c_str() : nullptr;
}

// Compares addresses and does not read o, so it can be asked about a pointer whose object may be
// gone.
bool Sequence_IsInTable(const VXObjectBase* o) {
  return o && std::find(g_sequences.begin(), g_sequences.end(), o) != g_sequences.end();
}

void Sequence_FreeAll() {
  // Sequences go before the curves because, with the collector off, freeing them frees their
  // tracks, which look up the curves they own in the curve table.
  SequenceManager::FreeSequences();
  AnimCurve_FreeAll();
}

void Sequence_ResetCounters() {
  // The track map is not cleared: a new track that gets the id of a surviving one takes over its
  // entry.
  g_trackCounter = 0;
  g_context.clear();
}

// ---- evaluation path ----

void SequenceContext_Push(const void* o) {
  g_context.push_back(o);
}

// Returns the depth left after the pop; on an empty path it changes nothing and returns 0.
int32_t SequenceContext_Pop() {
  if (!g_context.empty()) g_context.pop_back();
  return static_cast<int32_t>(g_context.size());
}

const EvaluationPath& SequenceContext_Path() {
  return g_context;
}

bool SequenceContext_Holds(const void* o) {
  return std::find(g_context.begin(), g_context.end(), o) != g_context.end();
}

// ---- loop modes ----

void Sequence_ApplyLoopMode(const CSequence* s, float* head, float* direction, bool* finished, bool* wrapped) {
  *finished = *wrapped = false;
  if (!s) return;
  const float L = s->length;
  float h = *head;
  switch (s->loopmode) {
    // Clamps the head to the range 0 to L. It counts as finished only when it is moving outwards,
    // so a head resting on 0 with a forward direction can start to play.
    case 0:
      if (h <= 0) {
        h = 0;
        if (*direction < 0) *finished = *wrapped = true;
      } else if (h >= L) {
        h = L;
        if (*direction > 0) *finished = *wrapped = true;
      }
      break;
    case 1:
      if (h < 0 || h >= L) *wrapped = true;
      // The second fmod brings a negative remainder into range: with L 60, -3 becomes -3, then 57,
      // and 125 becomes 5. With length 0 the head is left as it is, though wrapped is set.
      if (L > 0) h = std::fmod(std::fmod(h, L) + L, L);
      break;
    // Reflects the head at both ends. A head below 0 is mirrored first, and it skips the early
    // exit because its direction still has to turn forwards: -5 becomes 5 with direction 1.
    case 2: {
      const bool mirrored = h < 0;
      if (mirrored) h = -h;
      if (!mirrored && h < L) break;
      // Length 0 has nothing to reflect over: the head stays, the direction is forwards.
      if (L <= 0) {
        *direction = 1;
        break;
      }
      // Counts the whole lengths travelled, taken before h is folded. An odd count means the head
      // is on its way back: with L 60, 70 gives n 1 and remainder 10, so head 50 and direction -1.
      // 130 gives n 2, so head 10 and direction 1.
      const double n = std::trunc(static_cast<double>(h) / L);
      h = std::fmod(std::fmod(h, L) + L, L);
      if (std::fmod(n, 2.0) != 0) {
        h = L - h;
        *direction = -1;
      } else {
        *direction = 1;
      }
      *wrapped = true;
      break;
    }
    default:
      break;
  }
  *head = h;
}

// ---- sprite frames ----

float SpriteFramesTrack_FrameAt(CSequenceBaseTrack* track, float x) {
  CKeyFrameStore* s = track ? track->ResolveKeyframeStore() : nullptr;
  // -1 stands for no image: the track has no store, or no keyframe with a key holds x.
  if (!s) return -1;
  int32_t k, n;
  s->FindKeyAndNext(x, &k, &n);
  CTrackKey* kd = k >= 0 ? s->keyframes[k]->FirstKey() : nullptr;
  CTrackKey* nd = n >= 0 ? s->keyframes[n]->FirstKey() : nullptr;
  if (kd && nd) {
    // Blends linearly between the two image indices: image 0 at frame 0 and image 4 at frame 10
    // give 2 at x 5.
    const float kp = s->keyframes[k]->frame, np = s->keyframes[n]->frame;
    return static_cast<float>(kd->imageIndex) +
           (x - kp) / (np - kp) * static_cast<float>(nd->imageIndex - kd->imageIndex);
  }
  if (kd) {
    const CKeyframe* kf = s->keyframes[k];
    // Without a next key the value rises by one over the keyframe's length: image 3 at frame 20
    // with length 5 gives 3.4 at x 22. A length of 0 is taken as 1, which keeps the division below
    // from dividing by zero.
    const float e = kf->length != 0 ? kf->frame + kf->length : kf->frame + 1;
    return static_cast<float>(kd->imageIndex) + (x - kf->frame) / (e - kf->frame);
  }
  if (nd) return static_cast<float>(nd->imageIndex);
  return -1;
}

// ---- objects of instance tracks ----

namespace {

// path: the sequences being walked; a nested key naming one of them is passed over.
void collect(CSequenceBaseTrack* list, std::vector<int32_t>& out, std::vector<const CSequence*>& path,
             int32_t depth) {
  // Depth grows with sub-tracks, clip mask parts and nested sequences alike, and whatever lies
  // deeper than 32 is left out without an error.
  if (depth > 32) return;
  for (CSequenceBaseTrack* t = list; t; t = t->next) {
    if (t->type == TRACK_INSTANCE) {
      if (CKeyFrameStore* s = t->ResolveKeyframeStore())
        for (CKeyframe* k : s->keyframes)
          for (auto& [ch, key] : k->channels)
            if (key->objectIndex != -1 && std::find(out.begin(), out.end(), key->objectIndex) == out.end())
              out.push_back(key->objectIndex);
    } else if (t->type == TRACK_CLIPMASK) {
      // The argument is the start of a list, so siblings after the mask or subject are walked too.
      // Tracks that are also sub-tracks get visited again below; the search in out keeps their
      // objects from being listed twice.
      if (t->mask) collect(t->mask, out, path, depth + 1);
      if (t->subject) collect(t->subject, out, path, depth + 1);
    } else if (t->type == TRACK_SEQUENCE) {
      if (CKeyFrameStore* s = t->ResolveKeyframeStore())
        for (CKeyframe* k : s->keyframes)
          for (auto& [ch, key] : k->channels)
            if (CSequence* n = SequenceManager::GetSequence(key->sequence);
                n && std::find(path.begin(), path.end(), n) == path.end()) {
              // path holds just the sequences above the present one. The pop lets a sequence
              // nested in two separate places be walked in both, while one that contains itself is
              // entered once.
              path.push_back(n);
              collect(n->tracks, out, path, depth + 1);
              path.pop_back();
            }
    }
    collect(t->tracks, out, path, depth + 1);
  }
}

}  // namespace

// Lists each object index once, in the order first met. s starts the path, so a key that nests s
// inside itself is skipped. A null s gives an empty list.
std::vector<int32_t> Sequence_CollectObjects(CSequence* s) {
  std::vector<int32_t> out;
  std::vector<const CSequence*> path{s};
  if (s) collect(s->tracks, out, path, 0);
  return out;
}
