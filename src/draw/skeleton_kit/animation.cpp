// Timelines, mix durations and the animation state: tracks, cross-fades and the listener.
#include <algorithm>
#include <cmath>

#include "draw/skeleton_kit/kit.h"

// Turns animation keys into pose changes on a skeleton and plays animations on tracks with
// cross-fades. A timeline samples its keys at a time and moves the pose from its current value
// toward the keyed one by alpha, so the result depends on what was applied before. The animation
// state advances its entries in update, writes the pose in apply, and looks up fade lengths in the
// mix table when an animation is set. Listener notes and finished entries are collected in shared
// queues, and both are released by one drain step at the end of the public calls that change or
// apply tracks.
float spCurve_apply(const spCurve& c, float p) {
  // A stepped curve holds the left key until the next one is reached.
  if (c.kind == 1) return 0;
  if (c.kind != 2) return p;
  // Bezier: find t with x(t) = p by bisection (x is monotonic for controls in 0..1).
  auto bez = [](float a, float b, float t) {
    // The curve runs from (0,0) to (1,1), so the first Bernstein term drops out and the last has
    // weight 1.
    const float u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  float lo = 0, hi = 1, t = p;
  // Twenty halvings narrow t to about one millionth. With x controls 0.5 and 0.5, y controls 0 and
  // 0 and p = 0.5, t settles near 0.5 and the result is about 0.125, a slow start.
  for (int i = 0; i < 20; ++i) {
    t = (lo + hi) / 2;
    if (bez(c.cx1, c.cx2, t) < p)
      lo = t;
    else
      hi = t;
  }
  return bez(c.cy1, c.cy2, t);
}

// Writes width values to out, or returns false and leaves out untouched when there are no keys or
// time is before the first one. Callers then leave the pose as it is. Times must be ascending, and
// values holds width floats per key.
bool spKeyedTimeline::sample(float time, float* out) const {
  const int32_t n = static_cast<int32_t>(times.size());
  if (n == 0 || time < times[0]) return false;
  const int32_t w = width;
  // From the last key on, its values are held. This also guarantees that the search below finds a
  // later key.
  if (time >= times[static_cast<size_t>(n - 1)]) {
    for (int32_t k = 0; k < w; ++k) out[k] = values[static_cast<size_t>((n - 1) * w + k)];
    return true;
  }
  // The first key strictly after time is the right end, so a time exactly on a key starts that
  // key's segment with p = 0. With keys 0 and 10 at times 0 and 1 and a linear curve, time 0.25
  // gives 2.5.
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  const int32_t next = static_cast<int32_t>(it - times.begin()), f = next - 1;
  const float t0 = times[static_cast<size_t>(f)], t1 = times[static_cast<size_t>(next)];
  const float p = spCurve_apply(curves[static_cast<size_t>(f)], t1 > t0 ? (time - t0) / (t1 - t0) : 0);
  for (int32_t k = 0; k < w; ++k) {
    const float a = values[static_cast<size_t>(f * w + k)], b = values[static_cast<size_t>(next * w + k)];
    out[k] = a + (b - a) * p;
  }
  return true;
}

namespace {

// Brings an angle difference into -180..180 so that rotation takes the short way round: going from
// 10 to 350 degrees gives 340, which becomes -20.
float wrap180(float d) {
  d = std::fmod(d, 360.0f);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

// Keys are relative to the bone's setup pose: offsets for rotation, translation and shear, factors
// for scale. Alpha 1 replaces the current value and smaller alphas blend with it. A target outside
// the bone list is ignored.
void spBoneTimeline::apply(spSkeleton* sk, float, float time, spEventSink*, float alpha) const {
  if (target < 0 || target >= static_cast<int32_t>(sk->bones.size())) return;
  spBone& b = sk->bones[static_cast<size_t>(target)];
  const spBoneData& d = *b.data;
  float v[2];
  if (!sample(time, v)) return;
  switch (type) {
    case SP_TIMELINE_ROTATE: {
      // With setup 30, key 20, current rotation 10 and alpha 0.5, the goal is 50 and the bone ends
      // at 30.
      const float r = d.rotation + v[0];
      b.rotation += wrap180(r - b.rotation) * alpha;
      break;
    }
    case SP_TIMELINE_TRANSLATE:
      b.x += (d.x + v[0] - b.x) * alpha;
      b.y += (d.y + v[1] - b.y) * alpha;
      break;
    case SP_TIMELINE_SCALE:
      b.scaleX += (d.scaleX * v[0] - b.scaleX) * alpha;
      b.scaleY += (d.scaleY * v[1] - b.scaleY) * alpha;
      break;
    case SP_TIMELINE_SHEAR:
      b.shearX += (d.shearX + v[0] - b.shearX) * alpha;
      b.shearY += (d.shearY + v[1] - b.shearY) * alpha;
      break;
    default:
      break;
  }
}

// Unlike bone keys, colour keys are absolute and do not build on the setup colour.
void spColorTimeline::apply(spSkeleton* sk, float, float time, spEventSink*, float alpha) const {
  if (target < 0 || target >= static_cast<int32_t>(sk->slots.size())) return;
  spSlot& s = sk->slots[static_cast<size_t>(target)];
  float v[7];
  if (!sample(time, v)) return;
  s.color.r += (v[0] - s.color.r) * alpha;
  s.color.g += (v[1] - s.color.g) * alpha;
  s.color.b += (v[2] - s.color.b) * alpha;
  s.color.a += (v[3] - s.color.a) * alpha;
  // The last three values are filled by a two-colour timeline, so they must not be read for a
  // plain colour one. The slot may also lack a dark colour.
  if (type == SP_TIMELINE_TWOCOLOR && s.darkColor) {
    s.darkColor->r += (v[4] - s.darkColor->r) * alpha;
    s.darkColor->g += (v[5] - s.darkColor->g) * alpha;
    s.darkColor->b += (v[6] - s.darkColor->b) * alpha;
  }
}

void spAttachmentTimeline::apply(spSkeleton* sk, float, float time, spEventSink*, float alpha) const {
  // An attachment cannot be blended, so it switches once alpha reaches one half. Testing for empty
  // times must come before reading the first time.
  if (alpha < 0.5f || times.empty() || time < times[0]) return;
  if (target < 0 || target >= static_cast<int32_t>(sk->slots.size())) return;
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  const size_t f = static_cast<size_t>(it - times.begin()) - 1;
  spSlot& s = sk->slots[static_cast<size_t>(target)];
  // A key without a name empties the slot.
  spSlot_setAttachment(&s, hasName[f] ? spSkeleton_getAttachmentForSlotIndex(sk, target, names[f].c_str()) : nullptr);
}

void spDeformTimeline::apply(spSkeleton* sk, float, float time, spEventSink*, float alpha) const {
  if (target < 0 || target >= static_cast<int32_t>(sk->slots.size()) || times.empty() || time < times[0]) return;
  spSlot& s = sk->slots[static_cast<size_t>(target)];
  // Offsets fit one particular attachment's vertices, so they are skipped while the slot shows
  // another.
  if (s.attachment != attachment) return;
  const size_t len = frames[0].size();
  // A length mismatch means the stored offsets cannot serve as a blend start, so blending restarts
  // from zero. All frames must share the length of the first.
  if (s.deform.size() != len) s.deform.assign(len, 0.0f);
  const int32_t n = static_cast<int32_t>(times.size());
  if (time >= times[static_cast<size_t>(n - 1)]) {
    const std::vector<float>& last = frames[static_cast<size_t>(n - 1)];
    for (size_t k = 0; k < len; ++k) s.deform[k] += (last[k] - s.deform[k]) * alpha;
    return;
  }
  const auto it = std::upper_bound(times.begin(), times.end(), time);
  const size_t next = static_cast<size_t>(it - times.begin()), f = next - 1;
  const float t0 = times[f], t1 = times[next];
  const float p = spCurve_apply(curves[f], t1 > t0 ? (time - t0) / (t1 - t0) : 0);
  const std::vector<float>&a = frames[f], &b = frames[next];
  for (size_t k = 0; k < len; ++k) {
    // Two blends follow each other: first between the neighbouring keys by p, then from the slot's
    // current offsets by alpha.
    const float v = a[k] + (b[k] - a[k]) * p;
    s.deform[k] += (v - s.deform[k]) * alpha;
  }
}

// Appends the events in the interval after lastTime up to and including time, so consecutive calls
// do not fire the same key twice. From 0.5 to 1, a key at 0.5 is left out and one at 1 fires. The
// sink receives plain pointers and the timeline keeps ownership.
void spEventTimeline::apply(spSkeleton*, float lastTime, float time, spEventSink* sink, float) const {
  if (!sink) return;
  for (size_t i = 0; i < frames.size(); ++i) {
    const float t = frames[i];
    // A negative lastTime means nothing was played yet, which lets a key at time 0 fire.
    const bool after = lastTime < 0 ? t >= 0 : t > lastTime;
    if (after && t <= time) sink->push_back(events[i].get());
  }
}

void spDrawOrderTimeline::apply(spSkeleton* sk, float, float time, spEventSink*, float alpha) const {
  if (alpha < 0.5f || frames.empty() || time < frames[0]) return;
  const auto it = std::upper_bound(frames.begin(), frames.end(), time);
  const std::vector<int32_t>& order = drawOrders[static_cast<size_t>(it - frames.begin()) - 1];
  const size_t n = sk->slots.size();
  for (size_t i = 0; i < n; ++i) {
    // An order whose length differs from the slot count selects the plain slot order. An index out
    // of range, including a negative one turned huge by the cast, falls back to the slot's own
    // position.
    const size_t k = order.size() == n ? static_cast<size_t>(order[i]) : i;
    sk->drawOrder[i] = &sk->slots[k < n ? k : i];
  }
}

// ---- Mix durations ----

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data) {
  auto* d = new spAnimationStateData;
  d->skeletonData = data;
  return d;
}
void spAnimationStateData_dispose(spAnimationStateData* d) {
  delete d;
}

// Pairs are directed: a mix from A to B says nothing about B to A. Overwriting an existing pair
// keeps pairs unique, so the lookup can stop at the first match.
void spAnimationStateData_setMix(spAnimationStateData* d, spAnimation* from, spAnimation* to, float duration) {
  for (auto& m : d->mixes)
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  d->mixes.push_back({from, to, duration});
}

void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration) {
  spAnimation* a = spSkeletonData_findAnimation(d->skeletonData, from);
  spAnimation* b = spSkeletonData_findAnimation(d->skeletonData, to);
  // An unknown name on either side leaves the table unchanged.
  if (a && b) spAnimationStateData_setMix(d, a, b, duration);
}

float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to) {
  for (const auto& m : d->mixes)
    if (m.from == from && m.to == to) return m.duration;
  return d->defaultMix;
}

// ---- Animation state ----

namespace {

// Reuses a finished entry when there is one, resetting it to defaults so that no times, loop flag
// or fade link survive from its earlier use.
spTrackEntry* newEntry(spAnimationState* s) {
  spTrackEntry* e;
  if (!s->freeEntries.empty()) {
    e = s->freeEntries.back();
    s->freeEntries.pop_back();
    *e = spTrackEntry{};
  } else {
    e = new spTrackEntry;
  }
  return e;
}

void queue(spAnimationState* s, spEventType type, spTrackEntry* e, spEvent* ev = nullptr) {
  s->queue.push_back({type, e, ev});
}

// Ends an entry and the entries it was mixing from; they are reused once the queue is drained.
void retire(spAnimationState* s, spTrackEntry* e) {
  while (e) {
    spTrackEntry* from = e->mixingFrom;
    queue(s, SP_ANIMATION_END, e);
    queue(s, SP_ANIMATION_DISPOSE, e);
    // The queued notes still point at this entry, so it must not become reusable before they are
    // delivered.
    s->disposed.push_back(e);
    e = from;
  }
}

// Delivers the queued notes in order, then releases the retired entries for reuse. A nested call
// from inside the listener returns at once, and the outer loop delivers what that call queued.
void drain(spAnimationState* s) {
  if (s->draining) return;
  s->draining = true;
  // The listener may set or clear tracks, which queues more notes: index, not iterators.
  for (size_t i = 0; i < s->queue.size(); ++i) {
    // The note is copied because the listener can grow the queue and move its storage.
    const spAnimationState::Note n = s->queue[i];
    if (s->listener) s->listener(s, n.type, n.entry, n.event);
  }
  s->queue.clear();
  for (spTrackEntry* e : s->disposed) s->freeEntries.push_back(e);
  s->disposed.clear();
  s->draining = false;
}

// Event timelines are skipped when no sink is given. The apply step relies on this to write poses
// here and gather events separately with the real interval.
void applyTimelines(const spAnimation* anim, spSkeleton* sk, float last, float time, spEventSink* events, float alpha) {
  for (const auto& t : anim->timelines) {
    if (t->type == SP_TIMELINE_EVENT) {
      if (events) t->apply(sk, last, time, events, alpha);
      continue;
    }
    t->apply(sk, last, time, nullptr, alpha);
  }
}

// A property the outgoing animation keyed and the incoming one does not fades to its setup value.
void fadeToSetup(const spAnimation* from, const spAnimation* to, spSkeleton* sk, float alpha) {
  for (const auto& t : from->timelines) {
    // The incoming animation will write this property itself, so fading it here as well would
    // distort the blend.
    if (to && to->keys(t->propertyId())) continue;
    const int32_t i = t->target;
    switch (t->type) {
      case SP_TIMELINE_ROTATE:
      case SP_TIMELINE_TRANSLATE:
      case SP_TIMELINE_SCALE:
      case SP_TIMELINE_SHEAR: {
        if (i < 0 || i >= static_cast<int32_t>(sk->bones.size())) break;
        spBone& b = sk->bones[static_cast<size_t>(i)];
        const spBoneData& d = *b.data;
        // Moves from the value just applied toward setup. An x of 30 with setup 10 and alpha 0.25
        // becomes 25.
        if (t->type == SP_TIMELINE_ROTATE) b.rotation += wrap180(d.rotation - b.rotation) * alpha;
        if (t->type == SP_TIMELINE_TRANSLATE) b.x += (d.x - b.x) * alpha, b.y += (d.y - b.y) * alpha;
        if (t->type == SP_TIMELINE_SCALE) b.scaleX += (d.scaleX - b.scaleX) * alpha, b.scaleY += (d.scaleY - b.scaleY) * alpha;
        if (t->type == SP_TIMELINE_SHEAR) b.shearX += (d.shearX - b.shearX) * alpha, b.shearY += (d.shearY - b.shearY) * alpha;
        break;
      }
      case SP_TIMELINE_COLOR:
      case SP_TIMELINE_TWOCOLOR: {
        if (i < 0 || i >= static_cast<int32_t>(sk->slots.size())) break;
        spSlot& s = sk->slots[static_cast<size_t>(i)];
        const spColor& c = s.data->color;
        s.color.r += (c.r - s.color.r) * alpha;
        s.color.g += (c.g - s.color.g) * alpha;
        s.color.b += (c.b - s.color.b) * alpha;
        s.color.a += (c.a - s.color.a) * alpha;
        break;
      }
      default:
        break;
    }
  }
}

// Fires the events an entry crossed since its last apply, in loop space.
void collectEvents(spTrackEntry* e, spSkeleton* sk, spEventSink* sink) {
  const spAnimation* a = e->animation;
  const float dur = a->duration;
  const float now = e->trackTime, last = e->trackLast;
  if (last >= 0 && now <= last) return;  // played backwards or not moved: nothing fires
  for (const auto& t : a->timelines) {
    if (t->type != SP_TIMELINE_EVENT) continue;
    if (!e->loop || dur <= 0) {
      // Without looping, both ends are capped at the duration, so time spent past the end fires
      // nothing further.
      const float lo = last < 0 ? -1.0f : std::min(last, dur), hi = std::min(now, dur);
      if (last < 0 || hi > lo) t->apply(sk, lo, hi, sink, 1);
      continue;
    }
    // Splits both times into a loop number and a time inside that loop. With duration 2, last 1.5
    // and now 2.3, the loops are 0 and 1 and the local times 1.5 and 0.3.
    const float cl = last < 0 ? 0 : std::floor(last / dur), cn = std::floor(now / dur);
    const float ml = last < 0 ? -1.0f : last - cl * dur, mn = now - cn * dur;
    if (cn == cl) {
      t->apply(sk, ml, mn, sink, 1);
    } else {
      // The loop wrapped: fire the tail up to the duration, then start again from -1 so that a key
      // at time 0 fires in the new loop. The example above covers 1.5 to 2, then 0 to 0.3.
      t->apply(sk, ml, dur, sink, 1);
      t->apply(sk, -1.0f, mn, sink, 1);
    }
  }
}

}  // namespace

// Maps the ever-growing track time to a time inside the animation. Looping wraps it and other
// playback clamps it to 0..duration. A missing animation or a loop of zero length gives 0.
float spTrackEntry_animationTime(const spTrackEntry* e) {
  const float dur = e->animation ? e->animation->duration : 0;
  if (e->loop) {
    if (dur <= 0) return 0;
    const float t = std::fmod(e->trackTime, dur);
    // fmod keeps the sign of its input: with duration 2, a track time of -0.5 becomes 1.5.
    return t < 0 ? t + dur : t;
  }
  return std::clamp(e->trackTime, 0.0f, dur);
}

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
  if (!data) return nullptr;
  auto* s = new spAnimationState;
  // The mix table is borrowed: setting an animation reads it later and disposing the state does
  // not delete it.
  s->data = data;
  return s;
}

// Frees the entries on tracks with their fade chains, the reusable ones and those awaiting
// release. The listener is not told.
void spAnimationState_dispose(spAnimationState* s) {
  if (!s) return;
  for (spTrackEntry* e : s->tracks) {
    while (e) {
      spTrackEntry* from = e->mixingFrom;
      delete e;
      e = from;
    }
  }
  for (spTrackEntry* e : s->freeEntries) delete e;
  for (spTrackEntry* e : s->disposed) delete e;
  delete s;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int32_t track) {
  return track >= 0 && track < s->tracksCount ? s->tracks[static_cast<size_t>(track)] : nullptr;
}

// Replaces what the track plays and chooses how the old entry leaves: handed over, faded or ended
// at once. Missing tracks up to the index are created empty. Listener calls happen before this
// returns.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int32_t track, spAnimation* animation, bool loop) {
  if (track < 0 || !animation) return nullptr;
  if (track >= s->tracksCount) {
    s->tracks.resize(static_cast<size_t>(track) + 1, nullptr);
    s->tracksCount = track + 1;
  }
  spTrackEntry* current = s->tracks[static_cast<size_t>(track)];
  spTrackEntry* e = newEntry(s);
  e->animation = animation;
  e->trackIndex = track;
  e->loop = loop;
  if (current) {
    e->mixDuration = spAnimationStateData_getMix(s->data, current->animation, animation);
    queue(s, SP_ANIMATION_INTERRUPT, current);
    // A negative last time marks an entry that was not applied yet, so there is no visible pose of
    // its own to fade from.
    if (current->trackLast < 0) {
      // Never shown: the new entry takes over what it was fading from.
      e->mixingFrom = current->mixingFrom;
      current->mixingFrom = nullptr;
      retire(s, current);
    } else if (e->mixDuration > 0) {
      // Only one outgoing animation is kept under a fade.
      retire(s, current->mixingFrom);
      current->mixingFrom = nullptr;
      e->mixingFrom = current;
    } else {
      retire(s, current);
    }
  }
  // The track must hold the new entry before draining, because the listener may query or replace
  // it.
  s->tracks[static_cast<size_t>(track)] = e;
  queue(s, SP_ANIMATION_START, e);
  drain(s);
  return e;
}

void spAnimationState_clearTrack(spAnimationState* s, int32_t track) {
  if (track < 0 || track >= s->tracksCount) return;
  spTrackEntry* e = s->tracks[static_cast<size_t>(track)];
  if (!e) return;
  // Emptied before the notes go out, so an animation set by the listener is not wiped afterwards.
  s->tracks[static_cast<size_t>(track)] = nullptr;
  retire(s, e);
  drain(s);
}

// Advances times and fades without touching a skeleton. Notes wait until the loop is over, since a
// listener that adds a track could resize the list being walked.
void spAnimationState_update(spAnimationState* s, float delta) {
  delta *= s->timeScale;
  for (spTrackEntry* e : s->tracks) {
    if (!e) continue;
    const float before = e->trackTime;
    e->trackTime += delta;
    const float dur = e->animation->duration;
    if (dur > 0 && delta > 0) {
      // A loop completes when the loop number changes: with duration 2, going from 1.5 to 2.1
      // moves it from 0 to 1. Other playback completes on the step that reaches the duration.
      const bool complete = e->loop ? std::floor(e->trackTime / dur) != std::floor(before / dur)
                                    : before < dur && e->trackTime >= dur;
      if (complete) queue(s, SP_ANIMATION_COMPLETE, e);
    }
    if (spTrackEntry* from = e->mixingFrom) {
      from->trackTime += delta;
      // The fade moves forward even when time runs backwards.
      e->mixTime += std::fabs(delta);
      if (e->mixTime >= e->mixDuration) {
        e->mixingFrom = nullptr;
        retire(s, from);
      }
    }
  }
  drain(s);
}

// Tracks are applied in index order, so a higher track blends over the result of the lower ones.
void spAnimationState_apply(spAnimationState* s, spSkeleton* sk) {
  for (spTrackEntry* e : s->tracks) {
    if (!e) continue;
    float alpha = e->alpha;
    if (spTrackEntry* from = e->mixingFrom) {
      const float fromTime = spTrackEntry_animationTime(from);
      // The outgoing pose goes first as the base for the blend. It gets no sink, so a fading
      // animation fires no events.
      applyTimelines(from->animation, sk, fromTime, fromTime, nullptr, from->alpha);
      from->trackLast = from->trackTime;
      // A zero duration can occur when a fade was taken over from an entry that was not shown, and
      // dividing by it must be avoided.
      const float mix = e->mixDuration > 0 ? std::min(1.0f, e->mixTime / e->mixDuration) : 1.0f;
      fadeToSetup(from->animation, e->animation, sk, mix);
      // If the outgoing pose gives x = 40 and the incoming keys say 80, a mix of 0.25 with full
      // alpha ends at 50.
      alpha *= mix;
    }
    const float t = spTrackEntry_animationTime(e);
    applyTimelines(e->animation, sk, t, t, nullptr, alpha);
    s->fired.clear();
    collectEvents(e, sk, &s->fired);
    for (spEvent* ev : s->fired) queue(s, SP_ANIMATION_EVENT, e, ev);
    // Set after the events are gathered, because it is the start of the next interval.
    e->trackLast = e->trackTime;
  }
  drain(s);
}
