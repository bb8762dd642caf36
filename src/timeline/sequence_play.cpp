// Playback of sequence instances: the per-frame update of the room's sequence elements, the
// evaluation tree of each instance, the track kinds that show, play or drive something, and the
// message and moment events the heads cross.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/audio_ops.h"
#include "core/console.h"
#include "core/float_int.h"
#include "core/gc.h"
#include "core/object_library_hooks.h"
#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_interface.h"
#include "draw/sprite.h"
#include "draw/sprite_table.h"
#include "script/builtins_matrix.h"
#include "timeline/sequence.h"
#include "timeline/sprite_sequence.h"
#include "world/events.h"
#include "world/frame_timer.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/layers.h"
#include "world/object_type.h"
#include "world/pending_lists.h"
#include "world/room.h"

// Once per game step this moves the head of each live sequence instance, evaluates its tracks into
// a tree of reused nodes, and queues the keys the head crossed. Messages and then moments are
// dispatched after the last element is done, so their handlers do not run in the middle of an
// evaluation. The walk that creates track instances and voices and the evaluation that later finds
// them share one key, the SequenceContext path. Both must therefore push sequences, tracks,
// keyframes and keys in the same order and pop them again. Scripts can run at several points,
// after which objects are found again by id or serial.
int32_t Sequence_EventData = -1;

namespace {

// Nested sequences that name themselves would recurse without end: deeper paths are not walked.
constexpr size_t kMaxPathDepth = 512;

// Handlers run between queueing and dispatch and between entries: they may destroy the sequence
// (its keyframes) or the instance. Entries keep serials to find them again.
struct MessageEntry {
  // May dangle by the time the entry is dispatched. It is used only through SeqObject_Live
  // together with keySerial.
  CKeyframe* key;
  uint64_t keySerial;
  // Reaches handlers as element_id. Keys of a sequence carry the layer element's id here, keys of
  // a sprite's own sequence carry the sequence instance's id.
  int32_t value;
};
struct MomentEntry {
  CKeyframe* key;
  uint64_t keySerial;
  CSequenceInstance* instance;
  // Guards the pointer above in the same way as keySerial. Zero stands for a null instance.
  uint64_t instanceSerial;
};
std::vector<MessageEntry> g_messages;
std::vector<MomentEntry> g_moments;
// Kept apart from g_messages because SequenceInstances_Step clears that queue and dispatches it
// itself. This one is emptied by SeqEvents_ClearQueue and posted by Sequence_PostSpriteEvents.
std::vector<MessageEntry> g_spriteMessages;

template <typename T>
void append(std::vector<T>& q, const T& e) {
  // Capacity goes 1, 2, 4, 8 and so on, whatever growth the library's vector would choose.
  if (q.size() == q.capacity()) q.reserve(q.empty() ? 1 : q.capacity() * 2);
  q.push_back(e);
}

void multiply(float out[16], const float a[16], const float b[16]) {
  // The product is built in a temporary, so out may be the same array as a or b. Callers rely on
  // this with multiply(m, m, t).
  float tmp[16];
  Matrix_Multiply(tmp, a, b);
  std::memcpy(out, tmp, sizeof tmp);
}

void translation(float m[16], float x, float y) {
  Matrix_Identity(m);
  // The offset sits in elements 12 and 13, so points are row vectors and in a product the left
  // matrix acts first.
  m[12] = x;
  m[13] = y;
}

float trunc0(float v) {
  return std::trunc(v);
}

uint8_t packByte(float v) {
  // 0.5 gives 127.5 and packs as 127, while 1.0 and above give 255. A value such as -0.2 gives -51
  // and also packs as 255, not 0. NaN fails both comparisons and ends as 255 too.
  const double scaled = std::trunc(static_cast<double>(v) * 255.0);
  // Out of range (also below 0) reads as unsigned 255 or more.
  if (!(scaled >= 0 && scaled < 255)) return 255;
  return static_cast<uint8_t>(scaled);
}

void unpackColour(uint32_t c, float out[4]) {
  // The lowest byte goes to index 0 and the top byte, alpha, to index 3: 0xFF000080 becomes about
  // {0.502, 0, 0, 1}. Colour track channels use another order, with alpha first.
  out[0] = static_cast<float>(c & 0xFF) / 255.0f;
  out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
  out[3] = static_cast<float>((c >> 24) & 0xFF) / 255.0f;
}

bool isParameterTrack(const CSequenceBaseTrack* t) {
  // A range test, so it depends on the order of the track type constants: the kinds from
  // TRACK_REAL to TRACK_STRING must stay next to each other.
  return t->type >= TRACK_REAL && t->type <= TRACK_STRING;
}

CAnimCurve* keyCurve(const CTrackKey* key, const CSequenceBaseTrack* track) {
  // With hasEmbeddedCurve set, curveIndex names a curve owned by the track. Without it, the same
  // number is an index for AnimCurve_Get. The result may be null, which the caller has to check.
  if (key->hasEmbeddedCurve) {
    if (CAnimCurve* c = track->FindOwnedCurve(key->curveIndex)) return c;
    return key->embeddedCurve;
  }
  if (key->curveIndex != -1) return AnimCurve_Get(key->curveIndex);
  return key->embeddedCurve;
}

bool keyHasCurve(const CTrackKey* key) {
  return key->curveIndex != -1 || key->embeddedCurve != nullptr;
}

}  // namespace


// ---- parameter tracks ----

void CSequenceBaseTrack::BuildChannelCache(int32_t channel, float length) {
  // Turns the keys of one channel into a row of (head, value) points in key order, which
  // LookupChannel then searches. Flat stretches get a point at both ends, so that interpolation
  // between neighbours keeps them flat. Without a key store the row stays empty and lookups on it
  // fail.
  if (channel < 0) return;
  if (static_cast<int32_t>(cache.size()) <= channel) cache.resize(channel + 1);
  ChannelCacheRow& row = cache[channel];
  row.count = 0;
  row.points.clear();
  CKeyFrameStore* s = ResolveKeyframeStore();
  if (!s) return;
  const bool colour = type == TRACK_COLOUR;
  // One past the sequence length, the place where a stretched last key ends.
  const float E = length + 1;
  const int32_t n = s->Count();
  auto add = [&](float x, float y) {
    row.points.emplace_back(x, y);
    ++row.count;
  };
  for (int32_t i = 0; i < n; ++i) {
    const CKeyframe* kf = s->keyframes[i];
    CTrackKey* key = kf->Key(channel);
    if (!key) {
      CTrackKey* first = kf->FirstKey();
      // A colour key packs all four channels in one value and a curve can serve several channels,
      // so the first key stands in for the missing one. A plain number belongs to its own channel
      // and is not borrowed.
      if (first && (colour || keyHasCurve(first))) key = first;
      if (!key) continue;
    }
    const bool last = i + 1 >= n;
    const float pos = kf->frame;
    const float nextPos = last ? 0 : s->keyframes[i + 1]->frame;
    if (keyHasCurve(key) || (key->hasEmbeddedCurve && FindOwnedCurve(key->curveIndex))) {
      // Width over which the curve's samples are laid out. A stretched key at 10 followed by one
      // at 25 gets 15, so a sample at x 0.5 lands on head 17.5.
      float d = trunc0(kf->length);
      if (kf->stretch) {
        if (last) {
          if (E <= 0) continue;
          d = trunc0(E - pos);
        } else if (nextPos > pos) {
          d = trunc0(nextPos - pos);
        }
      }
      CAnimCurve* curve = keyCurve(key, this);
      if (!curve) {
        DebugConsole->WriteFormatted("Could not find anim curve.\n");
        continue;
      }
      if (curve->channels.empty()) continue;
      // A channel past the end of the curve uses the curve's last channel, so a curve with one
      // channel can drive both x and y.
      CAnimCurveChannel* ch =
          channel < static_cast<int32_t>(curve->channels.size()) ? curve->channels[channel] : curve->channels.back();
      if (ch->NeedsResample()) ch->Resample();
      ch->changeStamp = std::max(ch->changeStamp, Sequence_ChangeCounter - 1);
      // Curves on colour tracks hold values of 0 to 255, while the row holds 0 to 1 like the plain
      // keys below.
      const float scale = colour ? 1.0f / 255.0f : 1.0f;
      for (auto& [x, y] : ch->samples) add(pos + d * x, y * scale);
      continue;
    }
    float v = key->value;
    if (colour) {
      const uint32_t c = key->colour;
      uint32_t byte = 0;
      // Channel 0 is alpha from the top byte, and 1 to 3 run from the lowest byte up. For
      // 0x80FF4020 the channels read 0x80, 0x20, 0x40 and 0xFF.
      switch (channel) {
        case 0: byte = c >> 24; break;
        case 1: byte = c & 0xFF; break;
        case 2: byte = (c >> 8) & 0xFF; break;
        case 3: byte = (c >> 16) & 0xFF; break;
        default: break;
      }
      v = static_cast<float>(byte) / 255.0f;
    }
    add(pos, v);
    // A colour's held value ends one frame early, leaving that frame to blend into the next key. A
    // real key at 10 with length 5 holds to 15, a colour key to 14.
    const float hold = colour ? 1.0f : 0.0f;
    if (!kf->stretch) {
      if (kf->length > 1) add(pos + kf->length - hold, v);
    } else if (!last) {
      if (nextPos - pos > 1) add(nextPos - hold, v);
    } else if (E - pos > 1) {
      add(E, v);
    }
  }
}

// Finds a channel's value at the head by binary search in its cached row, rebuilding rows first
// when needed. On false, out is left as it was, and callers count on their preset value surviving.
bool CSequenceBaseTrack::LookupChannel(int32_t channel, float head, float length, float* out) {
  if (channel < 0) return false;
  CKeyFrameStore* s = ResolveKeyframeStore();
  bool rebuild = channel >= static_cast<int32_t>(cache.size()) || cache[channel].count <= 0;
  // The key store is asked for changes once per value of the global change counter, not on each
  // lookup.
  if (cacheRefresh < Sequence_ChangeCounter) {
    cacheRefresh = Sequence_ChangeCounter;
    if (s && s->IsChangedSince(cacheStamp)) rebuild = true;
  }
  if (rebuild) {
    const int32_t rows = std::max(channel + 1, static_cast<int32_t>(cache.size()));
    // When the store has changed, the other rows are stale as well, so they are rebuilt along with
    // the requested one. Rows whose count is still -1 are left alone.
    for (int32_t i = 0; i < rows; ++i)
      if (i == channel || (i < static_cast<int32_t>(cache.size()) && cache[i].count != -1))
        BuildChannelCache(i, length);
    if (s) {
      s->IsChangedSince(cacheStamp);
      cacheStamp = std::max(cacheStamp, s->changeStamp);
    }
  }
  // Taken only now, because BuildChannelCache may resize the cache and move its rows.
  const ChannelCacheRow& row = cache[channel];
  const int32_t n = row.count;
  if (n <= 0) return false;
  const auto& p = row.points;
  // Before the first point the first value holds, and after the last point the last one does.
  if (head < p[0].first) {
    *out = p[0].second;
    return true;
  }
  if (head > p[n - 1].first) {
    *out = p[n - 1].second;
    return true;
  }
  int32_t lo = 0, hi = n, probe = n / 2;
  // Keeps p[lo] at or before the head and p[hi], when hi is below n, after it. With points at 0,
  // 10, 20 and 30 and head 12, probe 2 moves hi to 2, probe 1 moves lo to 1, and the search stops
  // on lo 1. Of two points at the same place the later one wins.
  while (probe != lo) {
    if (head < p[probe].first)
      hi = probe;
    else
      lo = probe;
    probe = (lo + hi) / 2;
  }
  // With interpolation 0 the value steps from point to point. Otherwise head 12 between points at
  // 10 and 20 mixes 0.8 of the first with 0.2 of the second. The last point has no neighbour and
  // is taken as it is.
  if (interpolation != 0 && lo + 1 < n) {
    const float span = p[lo + 1].first - p[lo].first;
    const float t = span > 0 ? (head - p[lo].first) / span : 0.0f;
    *out = (1 - t) * p[lo].second + t * p[lo + 1].second;
  } else {
    *out = p[lo].second;
  }
  return true;
}

bool CSequenceBaseTrack::Evaluate(int32_t channel, float head, float length, float* out) {
  if (!IsEnabled()) return false;
  CKeyFrameStore* s = ResolveKeyframeStore();
  if (!s || s->Count() == 0) return false;
  return LookupChannel(channel, head, length, out);
}

// Needs all four channels. If one fails, the result is false and out keeps the caller's default
// colour.
bool CSequenceBaseTrack::EvaluateColour(float head, float length, uint32_t* out) {
  if (!IsEnabled()) return false;
  CKeyFrameStore* s = ResolveKeyframeStore();
  if (!s || s->Count() == 0) return false;
  float c[4] = {1, 1, 1, 1};
  for (int32_t i = 0; i < 4; ++i)
    if (!LookupChannel(i, head, length, &c[i])) return false;
  *out = uint32_t(packByte(c[1])) | uint32_t(packByte(c[2])) << 8 | uint32_t(packByte(c[3])) << 16 |
         uint32_t(packByte(c[0])) << 24;
  return true;
}

namespace {

bool evalReal(CSequenceBaseTrack* t, int32_t channel, float head, float length, float* out) {
  // A linked track is judged by its target: the type test and the value both come from the
  // resolved track.
  CSequenceBaseTrack* r = t->ResolveLinks();
  return r->type == TRACK_REAL && r->Evaluate(channel, head, length, out);
}

// Evaluates the parameter sub-tracks of one track into its block. In set and claimed, bit n stands
// for subtype n. A sub-track with claimsParameter writes its value once and is then passed over
// while its bit stays in claimed, whereas an ordinary sub-track writes on each call. The mask
// names the claims that may survive from the last call.
void applyParameters(CSequenceBaseTrack* track, float head, float length, ParameterBlock& b, uint32_t mask) {
  // Bit 16, the origin, can never stay claimed. Its values are zeroed just below and have to be
  // evaluated anew each time.
  const uint32_t m = mask & ~(1u << 16);
  b.claimed &= m;
  uint32_t d = b.claimed;
  b.xorigin = b.yorigin = 0;
  b.set = 0;
  b.fixedFlags = 0;
  for (CSequenceBaseTrack* sub = track->tracks; sub; sub = sub->next) {
    if (!isParameterTrack(sub) || !sub->IsEnabled()) continue;
    const int32_t p = sub->subType;
    const uint32_t bit = p >= 0 && p < 32 ? 1u << p : 0;
    if (!sub->claimsParameter) {
      d &= ~bit;
    } else {
      if (d & bit) continue;
      // A claim is not recorded if an earlier sub-track has already set the parameter in this
      // call. The test before the evaluation then leaves that earlier value in place.
      if (!(b.set & bit)) d |= bit;
    }
    uint32_t bits = 0;
    switch (p) {
      case 5: case 6: case 7: bits = 0x20u << (p - 5); break;
      // Subtypes 8 and 19 both write rotation, so each marks both bits (0x100 and 0x80000).
      // Subtypes 10 and 20 do the same for the multiply colour.
      case 8: case 19: bits = 0x80100; break;
      case 9: bits = 0x200; break;
      case 10: case 20: bits = 0x100400; break;
      case 14: bits = 0x4000; break;
      case 15: bits = 0x8000; break;
      case 16: bits = 0x10000; break;
      case 17: bits = 0x20000; break;
      case 18: bits = 0x40000; break;
      case 22: bits = 0x400000; break;
      case 23: bits = 0x800000; break;
      default: continue;
    }
    if (sub->claimsParameter && (b.set & bits) == bits) continue;
    const bool real = sub->ResolveLinks()->type == TRACK_REAL;
    switch (p) {
      case 5: case 6: case 7:
        if (!real) continue;
        evalReal(sub, 0, head, length, p == 5 ? &b.gain : p == 6 ? &b.pitch : &b.falloff);
        break;
      case 8: case 19:
        evalReal(sub, 0, head, length, &b.rotation);
        break;
      case 9: case 10: case 20: {
        // The fallback is the neutral colour, zero for adding and white for multiplying, so a
        // track that yields no colour changes nothing.
        uint32_t c = p == 9 ? 0u : 0xFFFFFFFFu;
        CSequenceBaseTrack* r = sub->ResolveLinks();
        if (r->type == TRACK_COLOUR) r->EvaluateColour(head, length, &c);
        unpackColour(c, p == 9 ? b.coloradd : b.colormultiply);
        break;
      }
      case 14:
        evalReal(sub, 0, head, length, &b.posx);
        evalReal(sub, 1, head, length, &b.posy);
        break;
      case 15:
        evalReal(sub, 0, head, length, &b.scalex);
        evalReal(sub, 1, head, length, &b.scaley);
        break;
      case 16:
        evalReal(sub, 0, head, length, &b.xorigin);
        evalReal(sub, 1, head, length, &b.yorigin);
        break;
      case 17: case 18:
        if (!real || !sub->IsEnabled()) continue;
        evalReal(sub, 0, head, length, p == 17 ? &b.imagespeed : &b.imageindex);
        // Flag 4 tells graphicTrack that imagespeed comes from a track and has to scale the
        // sprite's rate.
        b.fixedFlags |= p == 17 ? 4 : 8;
        break;
      case 22: case 23:
        if (!sub->IsEnabled()) continue;
        evalReal(sub, 0, head, length, p == 22 ? &b.width : &b.height);
        b.fixedFlags |= p == 22 ? 0x10 : 0x20;
        break;
      default:
        break;
    }
    b.set |= bits;
  }
  b.claimed = d & m;
}

// Brings the owner's values down into a child block. A value only the owner has set is copied, one
// the child has set is combined with the owner's: gain 0.4 under an owner's 0.5 becomes 0.2, and
// without its own gain the child gets 0.5. Position, scale and rotation are absent because they
// pass down through the matrices.
void inherit(ParameterBlock& b, const ParameterBlock& parent) {
  const uint32_t fresh = parent.set & ~b.set;
  auto mul = [&](uint32_t bits, float* v, const float* pv, int n) {
    if (fresh & bits) {
      for (int i = 0; i < n; ++i) v[i] = pv[i];
    } else if (b.set & bits) {
      for (int i = 0; i < n; ++i) v[i] *= pv[i];
    }
  };
  auto add = [&](uint32_t bits, float* v, const float* pv, int n) {
    if (fresh & bits) {
      for (int i = 0; i < n; ++i) v[i] = pv[i];
    } else if (b.set & bits) {
      for (int i = 0; i < n; ++i) v[i] += pv[i];
    }
  };
  mul(0x100400, b.colormultiply, parent.colormultiply, 4);
  mul(0x20, &b.gain, &parent.gain, 1);
  mul(0x40, &b.pitch, &parent.pitch, 1);
  mul(0x80, &b.falloff, &parent.falloff, 1);
  mul(0x20000, &b.imagespeed, &parent.imagespeed, 1);
  add(0x200, b.coloradd, parent.coloradd, 4);
  add(0x40000, &b.imageindex, &parent.imageindex, 1);
  // The owner's position, scale and rotation bits are taken over too, so instanceTrack moves an
  // instance whose own track is still but whose owner is animated.
  b.set |= parent.set;
}

// Hands out the node in the cursor's slot and moves the cursor to the next slot, adding a node at
// the end of the list when it runs out. Nodes are reused by position, not by track, so the caller
// has to check which track a node last served.
TrackEvalNode* getOrCreateChild(VXObjectBase* owner, TrackEvalNode* ownerNode, TrackEvalNode**& cursor) {
  TrackEvalNode* node = *cursor;
  if (!node) {
    node = new TrackEvalNode;
    node->parent = ownerNode;
    if (owner) GC_WriteBarrier(owner, node);
    *cursor = node;
  }
  cursor = &node->next;
  return node;
}

// ---- the track kinds ----

void graphicTrack(ParameterBlock& b, CSequenceInstance* inst, CSequenceBaseTrack* track, float lastHead,
                  float head, float length, bool recompute) {
  b.spriteIndex = -1;
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s) return;
  const int32_t k = s->FindKeyAt(head, length);
  if (k < 0) return;
  CTrackKey* key = s->keyframes[k]->FirstKey();
  if (!key) return;
  CSprite* sprite = SpriteTable_At(key->spriteIndex);
  if (!sprite) return;
  b.spriteIndex = key->spriteIndex;
  // The block outlives the frame and applyParameters zeroes the origin only on a recompute. Adding
  // the sprite's origin on other frames would make it grow each time.
  if (recompute) {
    if (!(b.fixedFlags & 1)) b.xorigin += static_cast<float>(sprite->xOrigin);
    if (!(b.fixedFlags & 2)) b.yorigin += static_cast<float>(sprite->yOrigin);
  }
  // A sprite with frames of its own sequence reports the message keys its local time passes.
  CSequence* own = SpriteSequence_Get(key->spriteIndex);
  if (!own || !inst || sprite->frameCount < 2 || !own->tracks || own->tracks->type != TRACK_SPRITE_FRAMES) return;
  const float start = s->keyframes[k]->frame;
  const float span = s->KeyLength(k, length);
  // Clamps the head to the key's span and counts from its start. For a key at 10 with span 20,
  // heads 5, 15 and 40 give 0, 5 and 20.
  auto local = [&](float h) { return std::min(std::max(h, start), start + span) - start; };
  // Becomes sprite frames per unit of the outer head. Both speeds are first taken per second,
  // where a nonzero speed type means per game frame. A sprite at 15 in a sequence at 60 gives
  // 0.25, so 4 units of head pass one sprite frame.
  double rate = own->playbackSpeed;
  if (own->playbackSpeedType != 0) rate *= Sequence_Fps();
  const CSequence* outer = SequenceManager::GetSequence(inst->sequence);
  if (outer && outer->playbackSpeed != 0)
    rate /= outer->playbackSpeedType == 0 ? outer->playbackSpeed : outer->playbackSpeed * Sequence_Fps();
  if (b.fixedFlags & 4) rate *= b.imagespeed;
  float from = static_cast<float>(local(lastHead) * rate), to = static_cast<float>(local(head) * rate);
  float dir = head < lastHead ? -1.0f : 1.0f, dir2 = dir;
  bool f, w;
  Sequence_ApplyLoopMode(own, &from, &dir2, &f, &w);
  // The first call receives dir2 by pointer and may turn it, so the second one starts again from
  // the real direction of travel.
  dir2 = dir;
  Sequence_ApplyLoopMode(own, &to, &dir2, &f, &w);
  // The 1 and 0 passed for fps and scale leave the sprite's speed unscaled in the callee.
  if (from != to) SequenceEvents_QueueSpriteMessages(own, inst->id, 1.0f, 0, dir, from, to);
}

// Called twice for each node. Pass 0 runs before the node's matrix exists and only adds the nested
// sequence's origin. Pass 1 runs with the finished matrix and evaluates the nested tracks below
// this node.
void sequenceTrack(CRoomLayerSequence* element, CSequence* seq, CSequenceInstance* inst, ParameterBlock& b,
                   TrackEvalNode* node, float matrix[16], CSequenceBaseTrack* track, float head, float lastHead,
                   float direction, int pass, bool force) {
  b.sequenceID = -1;
  b.sequence = nullptr;
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s || SequenceContext_Path().size() > kMaxPathDepth) return;
  int32_t first[2], last[2];
  const float dir = seq->playbackSpeed < 0 ? -direction : direction;
  s->FindKeysInRange(seq->loopmode, std::fabs(seq->playbackSpeed), seq->length, lastHead, head, dir, first, last,
                     false);
  const float th = trunc0(head);
  for (int r = 0; r < 2; ++r) {
    if (first[r] == -1 || first[r] > last[r]) continue;
    for (int32_t i = first[r]; i <= last[r]; ++i) {
      CKeyframe* kf = s->keyframes[i];
      CTrackKey* key = kf->FirstKey();
      CSequence* n = key ? SequenceManager::GetSequence(key->sequence) : nullptr;
      // A sequence already on the path would contain itself, so its key is skipped.
      if (!n || SequenceContext_Holds(n)) continue;
      // Keyframe, key, sequence is the same order in which walkCreate pushes them. If it differed,
      // the nested voices and instances would not be found by their paths.
      SequenceContext_Push(kf);
      SequenceContext_Push(key);
      SequenceContext_Push(n);
      const float span =
          kf->stretch ? (i + 1 < s->Count() ? s->keyframes[i + 1]->frame : seq->length) - kf->frame : kf->length;
      // The range found may hold keys the head merely passed, but only the one under the
      // whole-numbered head is evaluated. The end is exclusive: a key at 10 with span 5 covers 10
      // to 14.
      if (kf->frame <= th && th < kf->frame + span) {
        if (pass == 0) {
          if (force) {
            if (!(b.fixedFlags & 1)) b.xorigin += n->xorigin;
            if (!(b.fixedFlags & 2)) b.yorigin += n->yorigin;
          }
        } else {
          b.sequenceID = n->index;
          b.sequence = n;
          b.sequenceSerial = n->serial;
          GC_WriteBarrier(node, n);
          const float start = kf->frame, end = start + span - 1;
          const float h = std::min(std::max(head, start), end), p = std::min(std::max(lastHead, start), end);
          // Converts outer head units to nested ones. A nested speed of 30 in an outer 60 gives
          // 0.5, so head 120 over a key at 100 is nested position 10.
          float ratio = 1;
          if (seq->playbackSpeed != 0)
            ratio = seq->playbackSpeedType == 0 ? n->playbackSpeed / seq->playbackSpeed : n->playbackSpeed;
          float local = (h - start) * ratio, localLast = (p - start) * ratio;
          float ldir = head < lastHead ? -1.0f : 1.0f;
          if (n->loopmode == 0) {
            local = local <= 0 ? 0 : std::min(local, n->length);
          } else if (n->loopmode == 1) {
            // The second fmod brings negative positions into range: -10 in a length of 50 becomes
            // 40.
            if (n->length > 0) local = std::fmod(std::fmod(local, n->length) + n->length, n->length);
          } else if (n->loopmode == 2) {
            bool f, w;
            Sequence_ApplyLoopMode(n, &local, &ldir, &f, &w);
          }
          TrackEvalNode_Evaluate(element, n, inst, &node->activeTracks, node, matrix, track, n->tracks, local,
                                 localLast, ldir, force);
        }
      }
      SequenceContext_Pop();
      SequenceContext_Pop();
      SequenceContext_Pop();
    }
  }
}

// Starts the key's sound at the point the head has reached. For a key at 10 with length 20 and
// head 25, playing forward skips 15 units, and playing backward skips 4, counted from the far end.
// Dividing by the speed, 15 units at 60 become 0.25. If no voice was obtained, voice stays
// negative and audioTrack tries again while the key is active.
void startVoice(AudioTrackVoice& e, const CTrackKey* key, const CKeyframe* kf, const CSequence* seq,
                const CSequenceInstance* inst, float head, float direction) {
  e.direction = static_cast<int32_t>(direction);
  e.voice = Audio_PlaySound(e.emitter, key->soundIndex, key->playbackMode == 0 ? 1 : 0, 1.0f);
  float offset = e.direction > 0 ? head - kf->frame : std::max(0.0f, kf->frame + kf->length - 1 - head);
  const float rate = seq->playbackSpeed * inst->speedScale;
  if (rate > 0) offset /= rate;
  if (e.voice >= 0) Audio_SetTrackPos(e.voice, offset);
}

void audioTrack(CSequence* seq, CSequenceInstance* inst, ParameterBlock& b, const float matrix[16],
                CSequenceBaseTrack* track, float head, float lastHead, float direction) {
  b.emitterIndex = b.soundIndex = -1;
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s || !inst) return;
  // The emitter follows the translation of the accumulated matrix, so it moves with the element
  // and the owning tracks.
  const float x = matrix[12], y = matrix[13];
  const float gain = inst->volume * b.gain * seq->volume, pitch = b.pitch;
  // With -1 no key matches, and the loop below stops each voice of this track that is still
  // playing.
  const int32_t active =
      inst->paused || inst->finished || !track->IsVisible() ? -1 : s->FindKeyAt(head, seq->length);
  for (int32_t i = 0; i < s->Count(); ++i) {
    CKeyframe* kf = s->keyframes[i];
    SequenceContext_Push(kf);
    for (auto& [ch, key] : kf->channels) {
      SequenceContext_Push(key);
      // The path now ends in this keyframe and key, as it did when walkCreate stored the emitter.
      // A key without an entry stays silent.
      auto it = inst->voiceMap.find(SequenceContext_Path());
      if (it != inst->voiceMap.end()) {
        AudioTrackVoice& e = it->second;
        if (i == active) {
          // The second branch also catches a loop: a voice started forward, with the head going
          // from 40 to 5, gives a negative product and is started again from the new position.
          if (e.voice < 0) {
            startVoice(e, key, kf, seq, inst, head, direction);
          } else if (e.direction * direction <= 0 || (head - lastHead) * static_cast<float>(e.direction) < 0) {
            // A head that stands still keeps its voice; a turn or a jump back starts it afresh.
            Audio_StopSound(e.voice);
            startVoice(e, key, kf, seq, inst, head, direction);
          }
          if (e.voice >= 0) {
            Audio_SetEmitterGain(e.emitter, gain);
            Audio_SetEmitterPitch(e.emitter, pitch);
            Audio_SetEmitterPosition(e.emitter, x, y, 0);
          }
          b.emitterIndex = e.emitter;
          b.soundIndex = key->soundIndex;
        } else if (e.voice >= 0) {
          Audio_StopSound(e.voice);
          e.voice = -1;
        }
      }
      SequenceContext_Pop();
    }
    SequenceContext_Pop();
  }
}

// Drives the instances made for this track's keys. The one whose key is under the head is shown
// and receives the animated values, the others are hidden. A property that neither a track nor the
// element changes is not written, so the instance's own scripts keep control of it.
void instanceTrack(CRoomLayerSequence* element, CSequence* seq, CSequenceInstance* inst, ParameterBlock& b,
                   const float M[16], CSequenceBaseTrack* track, float head) {
  b.instanceID = -4;
  CKeyFrameStore* s = track->ResolveKeyframeStore();
  if (!s || !inst) return;
  // Takes angle and scale back out of the accumulated matrix: the direction of its x axis gives
  // the angle, the lengths of both axes the scales.
  float angle = static_cast<float>(-std::atan2(M[1], M[0]) * 57.2957764);
  float xscale = std::sqrt(M[0] * M[0] + M[1] * M[1]);
  float yscale = std::sqrt(M[4] * M[4] + M[5] * M[5]);
  const float x = M[12], y = M[13];
  // A negative determinant means a mirrored axis, but the lengths do not tell which. If the angle
  // found matches the track's rotation, y was mirrored. Otherwise a negative x scale has turned
  // the axis by half a turn, so 180 is taken off and x is negated.
  if (M[5] * M[0] - M[4] * M[1] < 0) {
    if (std::fabs(angle - b.rotation) > 0.0001f) {
      angle -= 180;
      xscale = -xscale;
    } else {
      yscale = -yscale;
    }
  }
  const uint32_t changed = element ? element->changedFlags : 0;
  // Layer offsets are already part of the matrix, so a shifted layer also needs the position
  // written when no track animates it.
  const bool layerOffset = element && element->layer && (element->layer->xOffset != 0 || element->layer->yOffset != 0);
  const uint32_t blend = element ? element->blend & 0xFFFFFF : 0xFFFFFF;
  const float alpha = element ? element->alpha : 1.0f;
  const int32_t active = s->FindKeyAt(head, seq->length);
  for (int32_t i = 0; i < s->Count(); ++i) {
    CKeyframe* kf = s->keyframes[i];
    SequenceContext_Push(kf);
    for (auto& [ch, key] : kf->channels) {
      SequenceContext_Push(key);
      auto it = inst->trackInstanceMap.find(SequenceContext_Path());
      CInstance* ci = it != inst->trackInstanceMap.end() ? InstanceIdMap::Find(it->second.instanceId) : nullptr;
      if (ci) {
        // Marked again at each evaluation, because Pause and the end of the sequence clear both
        // the flag and the link.
        ci->flags |= INST_IN_SEQUENCE;
        ci->creatorSequence = inst;
        GC_WriteBarrier(ci, inst);
        if (i == active) {
          b.instanceID = ci->id;
          ci->flags |= INST_VISIBLE;
          if ((b.set & 0x4000) || (changed & 0x4000) || layerOffset) ci->SetPosition(x, y);
          if ((b.set & 0x80100) || (changed & 0x80000)) ci->SetImageAngle(angle);
          if ((b.set & 0x8000) || (changed & 0x8000)) {
            ci->SetImageXScale(xscale);
            ci->SetImageYScale(yscale);
          }
          if ((b.set & 0x100400) || blend != 0xFFFFFF || alpha != 1) {
            uint32_t rgb[3];
            for (int c = 0; c < 3; ++c) {
              const float comp = b.colormultiply[c];
              // Element blend and track colour are multiplied per channel: a blend byte of 128
              // with a component of 0.5 gives 64. A white blend leaves the track's colour as it
              // is.
              const float v = blend == 0xFFFFFF
                                  ? comp * 255.0f
                                  : static_cast<float>((blend >> (8 * c)) & 0xFF) / 255.0f * comp * 255.0f;
              rgb[c] = static_cast<uint32_t>(Float_ToInt64(v)) & 0xFF;
            }
            ci->imageBlend = rgb[0] | rgb[1] << 8 | rgb[2] << 16;
            ci->imageAlpha = alpha * b.colormultiply[3];
            ci->UpdatePlainDrawFlag();
          }
          if (b.set & 0x20000) ci->imageSpeed = b.imagespeed;
          if (b.set & 0x40000) ci->SetImageIndex(b.imageindex);
        } else {
          ci->flags &= ~INST_VISIBLE;
        }
      }
      SequenceContext_Pop();
    }
    SequenceContext_Pop();
  }
}

}  // namespace

// Composes the steps in the order they act: move the origin to zero, scale, rotate, move to the
// position. With origin (16,16), scale 2, no rotation and position (100,50), the point (16,16)
// lands on (100,50) and (0,0) on (68,18).
void TrackNode_BuildMatrix(ParameterBlock& b) {
  float m[16], t[16];
  Matrix_Identity(m);
  if (b.xorigin != 0 || b.yorigin != 0) translation(m, -b.xorigin, -b.yorigin);
  Matrix_Identity(t);
  t[0] = b.scalex;
  t[5] = b.scaley;
  multiply(m, m, t);
  Matrix_RotationZ(t, b.rotation);
  multiply(m, m, t);
  translation(t, b.posx, b.posy);
  multiply(m, m, t);
  std::memcpy(b.matrix, m, sizeof m);
}

// Evaluates one list of sibling tracks and, through recursion, all that hangs below them. The
// matrix comes in as the owner's transform, is multiplied for each track while its children run,
// and is restored before the next sibling. Parameter tracks are passed over here, as
// applyParameters reads them for their parent.
void TrackEvalNode_Evaluate(CRoomLayerSequence* element, CSequence* sequence, CSequenceInstance* inst,
                            TrackEvalNode** nodeList, TrackEvalNode* owner, float matrix[16],
                            CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* tracks, float head, float lastHead,
                            float direction, bool force) {
  if (!sequence || SequenceContext_Path().size() > kMaxPathDepth) return;
  TrackEvalNode** cursor = nodeList;
  // The object that holds the node list, as the write barrier needs it: the owning node, or the
  // instance for the top list.
  VXObjectBase* ownerObject = owner ? static_cast<VXObjectBase*>(owner) : inst;
  for (CSequenceBaseTrack* t = tracks; t; t = t->next) {
    if (isParameterTrack(t) || !t->IsEnabled()) continue;
    SequenceContext_Push(t);
    TrackEvalNode* node = getOrCreateChild(ownerObject, owner, cursor);
    // The serial catches a new track that was allocated at the address of a freed one.
    if (node->track != t || node->trackSerial != t->serial) {
      node->track = t;
      node->trackSerial = t->serial;
      GC_WriteBarrier(node, t);
    }
    ParameterBlock& b = node->block;
    // With an unmoved head the block and its matrix from the last frame still hold. A recompute is
    // passed on as force to the levels below, since their blocks contain inherited values.
    const bool recompute = force || b.lastHead != head;
    if (recompute) {
      // A child keeps its claim on parameters the owner has claimed or not set. If the owner sets
      // rotation without claiming it, the child's claim on rotation is dropped and its track is
      // applied again, ready to be combined with the owner's value.
      const uint32_t mask = owner ? (owner->block.claimed | ~owner->block.set) : 0xFFFFFFFFu;
      applyParameters(t, head, sequence->length, b, mask);
      b.lastHead = head;
    }
    // These kinds add the sprite's or nested sequence's origin to the block, so they must run
    // before the matrix is built from it.
    if (t->type == TRACK_GRAPHIC)
      graphicTrack(b, inst, t, lastHead, head, sequence->length, recompute);
    else if (t->type == TRACK_SEQUENCE)
      sequenceTrack(element, sequence, inst, b, node, matrix, t, head, lastHead, direction, 0, recompute);
    if (recompute) {
      TrackNode_BuildMatrix(b);
      if (owner) {
        // The owner's matrix begins by taking off its origin. Adding the origin here cancels that,
        // so a child at position (0,0) sits on its owner's position. Bit 1 of the parent track's
        // traits leaves the child relative to the owner's unshifted corner.
        if (!(parentTrack && (parentTrack->traits & 1))) {
          float tr[16];
          translation(tr, owner->block.xorigin, owner->block.yorigin);
          multiply(b.matrix, b.matrix, tr);
        }
        inherit(b, owner->block);
      }
    }
    float saved[16];
    std::memcpy(saved, matrix, sizeof saved);
    // The track's own transform acts first and the owner's after it.
    multiply(matrix, b.matrix, saved);
    // These kinds place something in the room and therefore wait for the complete matrix.
    if (t->type == TRACK_AUDIO)
      audioTrack(sequence, inst, b, matrix, t, head, lastHead, direction);
    else if (t->type == TRACK_SEQUENCE)
      sequenceTrack(element, sequence, inst, b, node, matrix, t, head, lastHead, direction, 1, recompute);
    else if (t->type == TRACK_INSTANCE)
      instanceTrack(element, sequence, inst, b, matrix, t, head);
    if (t->tracks)
      TrackEvalNode_Evaluate(element, sequence, inst, &node->activeTracks, node, matrix, t, t->tracks, head, lastHead,
                             direction, recompute);
    std::memcpy(matrix, saved, sizeof saved);
    SequenceContext_Pop();
  }
}

// Matches without regard to case. The ids are the ones applyParameters switches on. An unknown or
// null name gives 0, which that switch ignores.
int32_t Track_SubTypeFromName(const char* name) {
  static const std::pair<const char*, int32_t> kNames[] = {
      {"gain", 5},       {"pitch", 6},          {"falloff", 7},         {"rotation", 8},
      {"blend_add", 9},  {"blend_multiply", 10}, {"mask", 12},           {"subject", 13},
      {"position", 14},  {"scale", 15},          {"origin", 16},         {"image_speed", 17},
      {"image_index", 18}, {"image_angle", 19},  {"image_blend", 20},    {"width", 22},
      {"height", 23},
  };
  if (!name) return 0;
  for (auto& [n, id] : kNames)
    if (strcasecmp(name, n) == 0) return id;
  return 0;
}

// ---- track instances and voices ----

namespace {

// What a walk over the tracks leaves to do once it is over: creating or destroying an instance
// runs its events, and their scripts may free the tracks walked or the sequence instance itself.
struct PendingInstance {
  // A copy, because the shared context path has moved on by the time the entry is carried out.
  EvaluationPath path;
  CTrackKey* key;         // stored, never read
  int32_t object;         // to create, -1 none
  int32_t destroyId;      // an owned instance given way to, -1 none
  bool intoEntry;         // the entry at path is there already (an override object to re-create)
};

// Walks a track list with nested sequences and clip masks, keeping the current path in
// SequenceContext. With voices set it makes emitters at once, otherwise it only queues the
// creation and destruction of instances. An overrideObject of -1 replaces nothing, -3 replaces at
// each object key, and another value only at keys of that object.
void walkCreate(CSequenceInstance* self, CSequenceBaseTrack* list, int32_t overrideObject, int32_t replacement,
                bool voices, std::vector<PendingInstance>& pending) {
  if (SequenceContext_Path().size() > kMaxPathDepth) return;
  for (CSequenceBaseTrack* t = list; t; t = t->next) {
    SequenceContext_Push(t);
    CKeyFrameStore* s = t->ResolveKeyframeStore();
    if (s && t->type == (voices ? TRACK_AUDIO : TRACK_INSTANCE)) {
      for (CKeyframe* kf : s->keyframes) {
        SequenceContext_Push(kf);
        for (auto& [ch, key] : kf->channels) {
          SequenceContext_Push(key);
          const EvaluationPath& path = SequenceContext_Path();
          if (voices) {
            // A path that already has an entry keeps its emitter, so a repeated walk adds none. A
            // failed emitter is not stored and a later walk tries it again.
            if (key->soundIndex != -1 && !self->voiceMap.count(path)) {
              const int32_t emitter = Audio_CreateEmitter();
              if (emitter != -1) self->voiceMap[path] = AudioTrackVoice{-1, 1, emitter};
            }
          } else if (key->objectIndex != -1) {
            auto it = self->trackInstanceMap.find(path);
            if (overrideObject == -3 || (overrideObject != -1 && overrideObject == key->objectIndex)) {
              int32_t old = -1;
              if (it != self->trackInstanceMap.end()) {
                // The instance given way to no longer names this sequence instance.
                if (CInstance* ci = InstanceIdMap::Find(it->second.instanceId)) {
                  ci->flags &= ~INST_IN_SEQUENCE;
                  ci->creatorSequence = nullptr;
                  if (it->second.owned) old = ci->id;
                }
                self->trackInstanceMap.erase(it);
              }
              TrackInstanceEntry e;
              e.key = key;
              // Values above 9999 are taken as the id of an existing instance, which is adopted
              // without being marked as owned here. Lower ones are an object index: the entry
              // remembers it and gets its instance from a later walk that does not override this
              // key.
              if (replacement > 9999) {
                e.instanceId = replacement;
              } else {
                e.overrideObject = replacement;
                e.owned = true;
              }
              self->trackInstanceMap[path] = e;
              if (old != -1) pending.push_back(PendingInstance{path, key, -1, old, false});
            } else if (it != self->trackInstanceMap.end()) {
              const TrackInstanceEntry& e = it->second;
              // Fills an override entry whose instance was not made yet or has since gone.
              if (e.overrideObject != -1 && !InstanceIdMap::Find(e.instanceId))
                pending.push_back(PendingInstance{path, key, e.overrideObject, -1, true});
            } else {
              pending.push_back(PendingInstance{path, key, key->objectIndex, -1, false});
            }
          }
          SequenceContext_Pop();
        }
        SequenceContext_Pop();
      }
    } else if (t->type == TRACK_CLIPMASK) {
      // A clip mask keeps its content in these two lists. Its plain child list is left out at the
      // end of the loop.
      if (t->mask) walkCreate(self, t->mask, overrideObject, replacement, voices, pending);
      if (t->subject) walkCreate(self, t->subject, overrideObject, replacement, voices, pending);
    } else if (t->type == TRACK_SEQUENCE && s) {
      // Takes all keys of the nested track, not just the one under the head, so that instances
      // exist before their key is reached.
      for (CKeyframe* kf : s->keyframes)
        for (auto& [ch, key] : kf->channels) {
          CSequence* n = SequenceManager::GetSequence(key->sequence);
          if (!n || SequenceContext_Holds(n)) continue;
          SequenceContext_Push(kf);
          SequenceContext_Push(key);
          SequenceContext_Push(n);
          walkCreate(self, n->tracks, overrideObject, replacement, voices, pending);
          SequenceContext_Pop();
          SequenceContext_Pop();
          SequenceContext_Pop();
        }
    }
    if (t->tracks && t->type != TRACK_CLIPMASK) walkCreate(self, t->tracks, overrideObject, replacement, voices, pending);
    SequenceContext_Pop();
  }
}

// Runs what the walk left to do. After every event the instance and the sequence it played are
// looked up again; once either is gone the rest is dropped, and an instance just made for it is
// destroyed as its owner would have done.
void runPending(CSequenceInstance* self, std::vector<PendingInstance>& pending, int32_t layerId) {
  const uint64_t selfSerial = self->serial;
  CSequence* played = SequenceManager::GetSequence(self->sequence);
  const uint64_t playedSerial = played ? played->serial : 0;
  // The sequence has to be alive and still the one the instance plays, since a script may have
  // given the instance another one meanwhile.
  auto alive = [&] {
    if (!SeqObject_Live(self, selfSerial)) return false;
    return !played || (SeqObject_Live(played, playedSerial) && SequenceManager::GetSequence(self->sequence) == played);
  };
  for (PendingInstance& p : pending) {
    if (!alive()) return;
    if (p.destroyId != -1) {
      if (CInstance* old = InstanceIdMap::Find(p.destroyId)) DestroyInstance(old);
      continue;
    }
    CInstance* ci = layerId != -1 ? CreateInstanceOnLayer(p.object, 0, 0, layerId, self)
                                  : CreateInstanceAtDepth(p.object, 0, 0, 0, self);
    if (!ci) continue;
    // The id is kept because the pointer may be dead after events have run. The cleanup below
    // finds the instance again through it.
    const int32_t id = ci->id;
    if (!alive()) {
      if (CInstance* orphan = InstanceIdMap::Find(id)) {
        orphan->flags &= ~INST_IN_SEQUENCE;
        orphan->creatorSequence = nullptr;
        DestroyInstance(orphan);
      }
      return;
    }
    auto it = self->trackInstanceMap.find(p.path);
    if (p.intoEntry) {
      // Written only if the entry still exists and has no live instance, so one assigned by an
      // event in the meantime stays.
      if (it != self->trackInstanceMap.end() && !InstanceIdMap::Find(it->second.instanceId)) it->second.instanceId = id;
    } else if (it == self->trackInstanceMap.end()) {
      self->trackInstanceMap[p.path] = TrackInstanceEntry{p.key, -1, id, true};
    }
  }
}

}  // namespace

// The caller must have pushed the played sequence on the context first, as SequenceInstances_Step
// does. Otherwise the stored paths lack their first element and evaluation does not find them.
void CSequenceInstance::CreateTrackInstances(CSequenceBaseTrack* list, int32_t overrideObject, int32_t replacement,
                                             int32_t layerId) {
  std::vector<PendingInstance> pending;
  walkCreate(this, list, overrideObject, replacement, false, pending);
  runPending(this, pending, layerId);
}

void CSequenceInstance::CreateVoices(CSequenceBaseTrack* list) {
  // Only there to satisfy the signature: the voice branch of the walk queues nothing.
  std::vector<PendingInstance> pending;
  walkCreate(this, list, -1, -1, true, pending);
}

// Links the live track instances to this sequence instance, or with mode 0 unlinks them. The owned
// mark of the entries, which decides who destroys an instance, is not touched.
void CSequenceInstance::SetTrackInstancesOwned(int32_t mode) {
  for (auto& [path, e] : trackInstanceMap) {
    CInstance* ci = InstanceIdMap::Find(e.instanceId);
    if (!ci) continue;
    if (mode == 0) {
      ci->flags &= ~INST_IN_SEQUENCE;
      ci->creatorSequence = nullptr;
    } else {
      ci->flags |= INST_IN_SEQUENCE;
      ci->creatorSequence = this;
      GC_WriteBarrier(ci, this);
    }
  }
}

void CSequenceInstance::ReleaseTrackInstances() {
  // Destroy events run scripts, which may change the map or remove this instance: the map is
  // read whole first and not touched again.
  std::vector<int32_t> owned;
  for (auto& [path, e] : trackInstanceMap) {
    CInstance* ci = InstanceIdMap::Find(e.instanceId);
    if (!ci) continue;
    ci->flags &= ~INST_IN_SEQUENCE;
    ci->creatorSequence = nullptr;
    if (e.owned) owned.push_back(e.instanceId);
    // The entry stays in the map without an instance. Adopted instances are only unlinked, owned
    // ones are destroyed below.
    e.instanceId = -1;
  }
  for (int32_t id : owned)
    if (CInstance* ci = InstanceIdMap::Find(id)) DestroyInstance(ci);
}

// Frees voices and emitters but keeps the entries with both ids at -1, so a second call, or
// ReleaseVoices afterwards, does not free them twice.
void CSequenceInstance::StopVoices() {
  for (auto& [path, e] : voiceMap) {
    if (e.emitter < 0) continue;
    if (e.voice >= 0) Audio_StopSound(e.voice);
    Audio_FreeEmitter(e.emitter);
    e.voice = e.emitter = -1;
  }
}

void CSequenceInstance::ReleaseVoices() {
  for (auto& [path, e] : voiceMap) {
    if (e.voice >= 0) Audio_StopSound(e.voice);
    if (e.emitter >= 0) Audio_FreeEmitter(e.emitter);
  }
  voiceMap.clear();
}

void CSequenceInstance::Pause() {
  if (paused) return;
  paused = true;
  for (auto& [path, e] : voiceMap)
    if (e.voice >= 0 && !Audio_IsPaused(e.voice)) Audio_PauseSound(e.voice);
  // While paused, the instances are no longer tied to the sequence. After Play the next evaluation
  // ties them again in instanceTrack.
  SetTrackInstancesOwned(0);
}

void CSequenceInstance::Play() {
  if (!paused) return;
  paused = false;
  for (auto& [path, e] : voiceMap)
    if (e.voice >= 0 && Audio_IsPaused(e.voice)) Audio_ResumeSound(e.voice);
}

// ---- script event methods ----

namespace {

// Calls an optional event method with the instance as self. A member that is absent or not a
// method is passed over silently.
void callMember(CSequence* s, const char* name, VXObjectBase* self) {
  RValue* cell = s ? s->FindMember(name) : nullptr;
  if (!cell || cell->Kind() != VALUE_OBJECT || !cell->obj || cell->obj->objectKind != OBJECT_KIND_METHOD) return;
  // Taken out of the cell first, because the script may reassign that member while it runs.
  RValue method = *cell;
  RValue result = RValue_Undefined();
  JS_CallMethodValue(self, &result, &method, 0, nullptr);
  RValue_Release(&result);
}

}  // namespace

void SequenceManager::PerformInstanceEvent(CSequenceInstance* inst, int32_t kind, int32_t subKind) {
  if (!inst) return;
  const char* name = nullptr;
  if (kind == 0) name = "event_create";
  else if (kind == 1) name = "event_destroy";
  else if (kind == 12) name = "event_clean_up";
  else if (kind == 3 && subKind == 0) name = "event_step";
  else if (kind == 3 && subKind == 1) name = "event_step_begin";
  else if (kind == 3 && subKind == 2) name = "event_step_end";
  if (!name) return;
  callMember(GetSequence(inst->sequence), name, inst);
}

void SequenceManager::BroadcastEvent(CGameRoom* room, int32_t kind, int32_t subKind) {
  if (!room) return;
  const char* name = nullptr;
  if (kind == 3 && subKind == 0) name = "event_step";
  else if (kind == 3 && subKind == 1) name = "event_step_begin";
  else if (kind == 3 && subKind == 2) name = "event_step_end";
  else if (kind == 7 && subKind == 75) name = "event_async_system";
  else if (kind == 7 && subKind == 76) name = "event_broadcast_message";
  if (!name || room->sequenceElements.empty()) return;
  // A method may add or remove elements: the list is read afresh at each step.
  for (size_t i = 0; i < room->sequenceElements.size(); ++i) {
    const int32_t id = room->sequenceElements[i];
    auto* e = Layer_As<CRoomLayerSequence>(Layer_FindElement(room, id));
    CSequenceInstance* inst = e ? GetInstance(e->sequenceInstanceId) : nullptr;
    // Paused and finished instances miss broadcasts. PerformInstanceEvent has no such test.
    if (!inst || inst->paused || inst->finished) continue;
    callMember(GetSequence(inst->sequence), name, inst);
  }
}

// ---- per-frame update ----

double Sequence_Fps() {
  return FrameTimer().GetFps();
}

namespace {

// Queues the keys the head crossed in this step, in crossing order. The range comes back in up to
// two parts, with -1 marking an unused one.
void queueCrossed(CSequenceInstance* inst, CSequence* seq, CKeyFrameStore* store, int32_t elementId, double fps,
                  bool moments) {
  if (!inst || !seq || !store || store->Count() == 0) return;
  double speed = seq->playbackSpeed;
  // Speed per game frame: 30 per second at 60 fps is 0.5, which makes step 2.
  if (seq->playbackSpeedType == 0) speed /= fps;
  if (inst->speedScale != 0) speed *= inst->speedScale;
  float dir = inst->headDirection;
  if (speed < 0) dir = -dir;
  const float step = speed != 0 ? static_cast<float>(1.0 / std::fabs(speed)) : 0.0f;
  int32_t first[2], last[2];
  if (!store->FindKeysInRange(seq->loopmode, step, seq->length, inst->lastHeadPosition, inst->headPosition, dir,
                              first, last, true))
    return;
  for (int r = 0; r < 2; ++r) {
    if (first[r] == -1) continue;
    // A backward range has its last index below its first, so 5 to 3 queues 5, 4, 3. The loop ends
    // only after queueing last, so a range of one key is queued once.
    const int32_t stepBy = last[r] < first[r] ? -1 : 1;
    for (int32_t i = first[r];; i += stepBy) {
      if (moments)
        SeqEvents_QueueMomentKey(store->keyframes[i], inst);
      else
        SeqEvents_QueueMessageKey(store->keyframes[i], elementId);
      if (i == last[r]) break;
    }
  }
}

}  // namespace

void SequenceInstances_Step(CGameRoom* room) {
  if (!room) return;
  g_messages.clear();
  g_moments.clear();
  const double fps = Sequence_Fps();
  // Creation events of track instances may add or remove elements: the list is read afresh.
  for (size_t i = 0; i < room->sequenceElements.size(); ++i) {
    const int32_t id = room->sequenceElements[i];
    CRoomLayer* layer = nullptr;
    auto* e = Layer_As<CRoomLayerSequence>(Layer_FindElement(room, id, &layer));
    CSequenceInstance* inst = e ? SequenceManager::GetInstance(e->sequenceInstanceId) : nullptr;
    if (!inst) continue;
    // Idle instances are skipped. A paused instance that has not started still gets through once,
    // so that its track instances and voices are made, and a changed element is evaluated even
    // when paused or finished.
    if (!(e->changedFlags != 0 || (!inst->finished && (!inst->paused || !inst->started)))) continue;
    CSequence* seq = SequenceManager::GetSequence(inst->sequence);
    if (!inst->started && seq) {
      SequenceContext_Push(seq);
      inst->CreateTrackInstances(seq->tracks, -1, -1, layer ? layer->id : -1);
      SequenceContext_Pop();
      // Create events ran: the element, its layer, its instance or the sequence may be gone.
      layer = nullptr;
      CSequenceInstance* was = inst;
      e = Layer_As<CRoomLayerSequence>(Layer_FindElement(room, id, &layer));
      inst = e ? SequenceManager::GetInstance(e->sequenceInstanceId) : nullptr;
      // If an event put another instance on the element, this turn is dropped.
      if (!inst || inst != was) continue;
      seq = SequenceManager::GetSequence(inst->sequence);
      if (seq) {
        SequenceContext_Push(seq);
        inst->CreateVoices(seq->tracks);
        SequenceContext_Pop();
      }
    }
    // Set even without a sequence, so creation is not attempted on each step.
    inst->started = true;
    if (!seq) continue;
    SequenceContext_Push(seq);
    const bool running = !inst->paused && !inst->finished;
    // Also done for a paused instance, so it shows no head movement in this step.
    inst->lastHeadPosition = inst->headPosition;
    if (running) {
      // A nonzero speed type counts per game frame. Otherwise the speed is per second: 60 at 30
      // fps moves the head by 2.
      const double step = seq->playbackSpeedType != 0 ? seq->playbackSpeed : seq->playbackSpeed / fps;
      inst->headPosition += static_cast<float>(inst->speedScale * inst->headDirection * static_cast<float>(step));
    }
    bool finished, wrapped;
    Sequence_ApplyLoopMode(seq, &inst->headPosition, &inst->headDirection, &finished, &wrapped);
    float m[16];
    Matrix_Identity(m);
    const float lx = layer ? layer->xOffset : 0, ly = layer ? layer->yOffset : 0;
    // With everything at its default the identity stands and the products are skipped. The order
    // is the same as in TrackNode_BuildMatrix, with the layer offset added to the element's
    // position.
    if (seq->xorigin != 0 || seq->yorigin != 0 || e->angle != 0 || e->xScale != 1 || e->yScale != 1 || e->x != 0 ||
        e->y != 0 || lx != 0 || ly != 0) {
      float t[16];
      translation(m, -seq->xorigin, -seq->yorigin);
      Matrix_Identity(t);
      t[0] = e->xScale;
      t[5] = e->yScale;
      multiply(m, m, t);
      Matrix_RotationZ(t, e->angle);
      multiply(m, m, t);
      translation(t, lx + e->x, ly + e->y);
      multiply(m, m, t);
    }
    // Nothing is forced, so blocks are recomputed only when the head has moved. Matrices are still
    // multiplied through, which lets a moved element carry along tracks whose head stands still.
    TrackEvalNode_Evaluate(e, seq, inst, &inst->activeTracks, nullptr, m, nullptr, seq->tracks, inst->headPosition,
                           inst->lastHeadPosition, inst->headDirection, false);
    // Taken before the head moved, so the step in which the sequence finishes still reports the
    // keys it crossed.
    if (running) {
      queueCrossed(inst, seq, seq->messageEventKeyframes, e->id, fps, false);
      queueCrossed(inst, seq, seq->momentKeyframes, e->id, fps, true);
    }
    // Has to follow the evaluation, because instanceTrack ties the instances to the sequence
    // again.
    if (finished) inst->SetTrackInstancesOwned(0);
    inst->finished = finished;
    // Cleared only now, since instanceTrack reads the flags during the evaluation.
    e->changedFlags = 0;
    SequenceContext_Pop();
  }
  Sequence_PostInstanceEvents();
  Sequence_RunMomentEvents();
}

// ---- event queues and dispatch ----

void SeqEvents_QueueMessageKey(CKeyframe* k, int32_t elementId) {
  append(g_messages, MessageEntry{k, k ? k->serial : 0, elementId});
}

void SeqEvents_QueueMomentKey(CKeyframe* k, CSequenceInstance* inst) {
  append(g_moments, MomentEntry{k, k ? k->serial : 0, inst, inst ? inst->serial : 0});
}

void SeqEvents_QueueKey(CKeyframe* k, int32_t value) {
  append(g_spriteMessages, MessageEntry{k, k ? k->serial : 0, value});
}

void SeqEvents_ClearQueue() {
  g_spriteMessages.clear();
}

// Does the work of queueCrossed for a range of heads given by the caller, feeding the sprite
// queue. An fps or scale of 0 leaves the speed as it is.
void SequenceEvents_QueueSpriteMessages(CSequence* s, int32_t value, float fps, float scale, float direction,
                                        float from, float to) {
  if (!s || !s->messageEventKeyframes || s->messageEventKeyframes->Count() == 0) return;
  double speed = s->playbackSpeed;
  if (s->playbackSpeedType == 0 && fps != 0) speed /= fps;
  if (scale != 0) speed *= scale;
  if (speed < 0) direction = -direction;
  const float step = speed != 0 ? static_cast<float>(1.0 / std::fabs(speed)) : 0.0f;
  int32_t first[2], last[2];
  CKeyFrameStore* store = s->messageEventKeyframes;
  if (!store->FindKeysInRange(s->loopmode, step, s->length, from, to, direction, first, last, true)) return;
  for (int r = 0; r < 2; ++r) {
    if (first[r] == -1) continue;
    const int32_t stepBy = last[r] < first[r] ? -1 : 1;
    for (int32_t i = first[r];; i += stepBy) {
      SeqEvents_QueueKey(store->keyframes[i], value);
      if (i == last[r]) break;
    }
  }
}

namespace {

// Sends each message string of each queued key as an event of its own, first to the sequences of
// the current room and then to the object instances registered for it. The queue itself is not
// emptied here, so entries would be posted again unless it is cleared before the next dispatch.
void postMessages(std::vector<MessageEntry>& queue, const char* type) {
  // Events may queue more: walk what this dispatch began with.
  const std::vector<MessageEntry> entries = queue;
  for (const MessageEntry& m : entries) {
    for (size_t i = 0;; ++i) {
      // Looked up again for every string: the last one's handlers may have freed the key.
      CKeyframe* kf = SeqObject_Live(m.key, m.keySerial);
      CTrackKey* key = kf ? kf->FirstKey() : nullptr;
      if (!key || i >= key->events.size()) break;
      const std::string message = key->events[i];
      const DSMapEntry rows[] = {{"event_type", 0, type},
                                 {"element_id", static_cast<double>(m.value), nullptr},
                                 {"message", 0, message.c_str()}};
      const int32_t map = DSMap_NewFromEntryList(rows, 3);
      // Handlers read the event's data from this map, which exists only while they run. The id
      // returns to -1 once the map is destroyed.
      Sequence_EventData = map;
      SequenceManager::BroadcastEvent(CurrentRoom, 7, 76);
      // Instances stamped later than this pass, as by creation in one of the handlers, do not
      // receive the event.
      const int64_t pass = DispatchPass_Take();
      for (int32_t objIndex : EventObjectLists_Get(EV_OTHER, 76)) {
        CObjectType* t = ObjectTable_Get(objIndex);
        if (!t) continue;
        for (SLinkedList::Node* n = t->ownInstances.head; n;) {
          // Read before the event runs, because the handler may take this node out of the list.
          SLinkedList::Node* next = n->next;
          CInstance* inst = n->item;
          if (inst->IsLive() && inst->eventPassStamp <= pass) PerformInstanceEvent(inst, inst, EV_OTHER, 76);
          n = next;
        }
      }
      {
        DsLock lock;
        DSMap_Destroy(map);
      }
      Sequence_EventData = -1;
    }
  }
}

}  // namespace

void Sequence_PostInstanceEvents() {
  postMessages(g_messages, "sequence event");
}

void Sequence_PostSpriteEvents() {
  postMessages(g_spriteMessages, "sprite event");
}

void Sequence_RunMomentEvents() {
  // Works on a copy, because the methods called may queue moments and make the vector reallocate.
  // The queue is emptied at the start of the next step.
  const std::vector<MomentEntry> entries = g_moments;
  for (const MomentEntry& m : entries) {
    CKeyframe* kf = SeqObject_Live(m.key, m.keySerial);
    CSequenceInstance* inst = SeqObject_Live(m.instance, m.instanceSerial);
    // A removed instance is out of the table but may live on for the collector.
    if (!kf || !inst || SequenceManager::GetInstance(inst->id) != inst) continue;
    CTrackKey* key = kf->FirstKey();
    RValue* cell = key ? key->FindMember("event") : nullptr;
    if (!cell || cell->Kind() != VALUE_OBJECT || !cell->obj || cell->obj->objectKind != OBJECT_KIND_METHOD) continue;
    RValue method = *cell;
    RValue result = RValue_Undefined();
    JS_CallMethodValue(inst, &result, &method, 0, nullptr);
    RValue_Release(&result);
  }
}
