/*
 * Keeps animation curves in an index table, reads them from the data file and evaluates their
 * channels. A channel samples its points at the next Evaluate that finds them changed, and change
 * stamps compared with one shared counter decide whether the stored samples still stand. The
 * table, its count of filled slots and its free-slot hint depend on each other, so a slot must be
 * filled or emptied with all three in mind. Curves read unregistered stay out of the table, with
 * index -1, until they are given a slot.
 */
#include "timeline/anim_curve.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/gc.h"
#include "world/game_wad.h"

namespace {

std::vector<CAnimCurve*> g_curves;  // slot = curve index; null when empty
// Counts filled slots, not the table size. AnimCurve_New grows the table when the two are equal,
// so every fill and removal has to be counted.
int32_t g_used = 0;
// No empty slot lies below it: taking a slot searches from here, emptying one lowers it.
size_t g_freeHint = 0;

void emptySlot(int32_t index) {
  g_curves[index] = nullptr;
  --g_used;
  g_freeHint = std::min(g_freeHint, static_cast<size_t>(index));
}

// The hint stays on the slot found, not past it, so it holds even if the caller leaves the slot
// empty. Returns end() when the table is full.
std::vector<CAnimCurve*>::iterator firstEmptySlot() {
  auto slot = std::find(g_curves.begin() + static_cast<std::ptrdiff_t>(std::min(g_freeHint, g_curves.size())),
                        g_curves.end(), nullptr);
  g_freeHint = static_cast<size_t>(slot - g_curves.begin());
  return slot;
}
std::vector<std::pair<float, float>> g_control;  // Catmull-Rom scratch, kept between calls

struct P2 {
  float x, y;
};
P2 blend(double ta, const P2& a, double tb, const P2& b, double span) {
  return P2{static_cast<float>((ta * a.x + tb * b.x) / span), static_cast<float>((ta * a.y + tb * b.y) / span)};
}

double knotStep(const P2& a, const P2& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  float d2 = dx * dx + dy * dy;
  // The doubled end points lie at distance 0, and equal knots would make blend divide by 0. With
  // 0.0001 the distance is 0.01 and the step, its root, 0.1.
  if (d2 == 0) d2 = 0.0001f;
  return std::pow(std::sqrt(static_cast<double>(d2)), 0.5);
}

}  // namespace

// ---- points and channels ----

CCurvePoint::CCurvePoint() : CSequenceBaseClass(OBJECT_KIND_CURVE_POINT) {}

CAnimCurveChannel::CAnimCurveChannel() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE_CHANNEL) {}

CAnimCurveChannel::~CAnimCurveChannel() {
  SeqObject_LetGoAll(points);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CCurvePoint* p : points) GC_MarkObject(p, false);
  return true;
}

// Leaves the old samples in place; the caller has to clear them and mark the channel changed.
void CAnimCurveChannel::SetPoints(std::vector<CCurvePoint*> replacement) {
  SeqObject_ReplaceList(points, std::move(replacement));
  for (CCurvePoint* p : points) GC_WriteBarrier(this, p);
}

bool CAnimCurveChannel::NeedsResample() {
  if (samples.empty()) return true;
  if (refreshStamp >= Sequence_ChangeCounter) return false;
  // From here on a repeated call returns false until the counter moves, so a true result must be
  // followed by Resample at once.
  refreshStamp = Sequence_ChangeCounter;
  for (CCurvePoint* p : points)
    if (p->IsChangedSince(changeStamp)) return true;
  return false;
}

void CAnimCurveChannel::Resample() {
  samples.clear();
  if (type == kCatmullRom) {
    SampleCatmullRom();
  } else if (type == kBezier) {
    SampleBezier();
  } else {
    samples.reserve(points.size());
    for (CCurvePoint* p : points) samples.emplace_back(p->posx, p->value);
  }
  for (CCurvePoint* p : points) changeStamp = std::max(changeStamp, p->changeStamp);
}

void CAnimCurveChannel::Refresh() {
  for (CCurvePoint* p : points) {
    if (p->IsChangedSince(changeStamp)) {
      Resample();
      return;
    }
  }
}

void CAnimCurveChannel::SampleCatmullRom() {
  const size_t n = points.size();
  if (n < 2) {
    DebugConsole->WriteFormatted("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
    return;
  }
  float lo = 3.4028235e38f, hi = 1.17549435e-38f;
  for (CCurvePoint* p : points) {
    lo = std::min(lo, p->value);
    hi = std::max(hi, p->value);
  }
  // Knot spacing mixes x with value, so values spread over more than 1 are scaled down to that.
  // Between 0 and 200, 150 becomes 0.75 and is scaled back when stored; a spread of 0.5 is shifted
  // but not scaled.
  const float range = hi - lo > 1 ? hi - lo : 1;
  // Each segment needs four control points, so both ends are doubled. Three points give P0, P0,
  // P1, P2, P2, and the two segments use entries 0 to 3 and 1 to 4.
  g_control.resize(n + 2);
  for (size_t i = 0; i < n; ++i) g_control[i + 1] = {points[i]->posx, (points[i]->value - lo) / range};
  g_control[0] = g_control[1];
  g_control[n + 1] = g_control[n];
  // Bounded here as well: the field is public to the engine's own code.
  const int32_t iterations = AnimCurve_BoundIterations(this->iterations);
  // The test keeps a negative count from turning into a huge size_t. Three points with 16
  // iterations give 2 * 16 + 1 = 33 samples.
  if (iterations > 0) samples.reserve((n - 1) * static_cast<size_t>(iterations) + 1);
  for (size_t s = 0; s + 1 < n; ++s) {
    const P2 p0{g_control[s].first, g_control[s].second}, p1{g_control[s + 1].first, g_control[s + 1].second},
        p2{g_control[s + 2].first, g_control[s + 2].second}, p3{g_control[s + 3].first, g_control[s + 3].second};
    const double t0 = 0, t1 = knotStep(p0, p1), t2 = t1 + knotStep(p1, p2), t3 = t2 + knotStep(p2, p3);
    float previous = p1.x;
    for (int32_t j = 0; j < iterations; ++j) {
      // The segment drawn runs from t1 to t2. t stops short of t2, whose point comes from the next
      // segment's first sample or from the closing one after the loop.
      const double t = t1 + j * (t2 - t1) / iterations;
      const P2 a1 = blend(t1 - t, p0, t - t0, p1, t1 - t0);
      const P2 a2 = blend(t2 - t, p1, t - t1, p2, t2 - t1);
      const P2 a3 = blend(t3 - t, p2, t - t2, p3, t3 - t2);
      const P2 b1 = blend(t2 - t, a1, t - t0, a2, t2 - t0);
      const P2 b2 = blend(t3 - t, a2, t - t1, a3, t3 - t1);
      const P2 c = blend(t2 - t, b1, t - t1, b2, t2 - t1);
      // x may neither fall back nor pass p2, because the halving search in Evaluate needs the
      // samples ordered by x.
      previous = std::min(std::max(c.x, previous), p2.x);
      samples.emplace_back(previous, c.y * range + lo);
    }
  }
  samples.emplace_back(points.back()->posx, points.back()->value);
}

void CAnimCurveChannel::SampleBezier() {
  const size_t n = points.size();
  if (n < 2) {
    DebugConsole->WriteFormatted("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
    return;
  }
  // A count below 1 samples nothing (a script may store any number).
  const int32_t bounded = AnimCurve_BoundIterations(iterations);
  const int32_t steps = bounded > 0 ? 2 * bounded : 0;
  const float du = 1.0f / static_cast<float>(steps);
  if (steps > 0) samples.reserve((n - 1) * static_cast<size_t>(steps) + 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const CCurvePoint& a = *points[i];
    const CCurvePoint& b = *points[i + 1];
    const float c1x = a.posx + a.outHandleX, c1y = a.value + a.outHandleY;
    const float c2x = b.posx + b.inHandleX, c2y = b.value + b.inHandleY;
    for (int32_t j = 0; j < steps; ++j) {
      // With 16 iterations there are 32 steps, so j = 16 gives u = 0.5 and the weights 0.125,
      // 0.375, 0.375 and 0.125.
      const float u = static_cast<float>(j) * du, v = 1 - u;
      const float w0 = v * v * v, w1 = 3 * v * v * u, w2 = 3 * v * u * u, w3 = u * u * u;
      samples.emplace_back(w0 * a.posx + w1 * c1x + w2 * c2x + w3 * b.posx,
                           w0 * a.value + w1 * c1y + w2 * c2y + w3 * b.value);
    }
  }
  samples.emplace_back(points.back()->posx, points.back()->value);
}

float CAnimCurveChannel::Evaluate(float x) {
  if (NeedsResample()) {
    Resample();
    // The latest stamp handed out, not the counter itself: the next MarkChanged of a point
    // takes the counter's value and must read as newer than these samples.
    changeStamp = std::max(changeStamp, Sequence_ChangeCounter - 1);
  }
  // Fewer than two points: the one point's value, or 0 for none.
  if (points.size() < 2) return points.empty() ? 0.0f : points[0]->value;
  const size_t n = samples.size();
  // For the curved types an iteration count below 1 leaves just the closing point, whose value
  // then holds for every x.
  if (n < 2) return n ? samples[0].second : 0.0f;
  float t = x < 0 ? 0 : x;
  t = t > 1 ? 1 : t;
  // Halves until hi is lo + 1, which keeps mid + 1 in range. With samples at 0, 0.25, 0.5, 0.75, 1
  // and t = 0.6, mid goes 2, 3, 2, and the result lies 0.4 of the way from 0.5 to 0.75. A t
  // outside the samples continues the line of the end segment.
  size_t lo = 0, hi = n - 1, mid = (n - 1) / 2;
  if (mid != 0) {
    do {
      if (samples[mid].first > t)
        hi = mid;
      else
        lo = mid;
      mid = (lo + hi) / 2;
    } while (mid != lo);
  }
  const auto& a = samples[mid];
  const auto& b = samples[mid + 1];
  if (a.first == b.first) return a.second;
  return (t - a.first) / (b.first - a.first) * (b.second - a.second) + a.second;
}

// ---- curves ----

CAnimCurve::CAnimCurve() : CSequenceBaseClass(OBJECT_KIND_ANIMCURVE) {}

CAnimCurve::~CAnimCurve() {
  // Once DetachBeforeFree or AnimCurve_Remove has emptied the slot this test fails, so g_used is
  // not lowered twice.
  if (AnimCurve_IsInTable(this)) emptySlot(index);
  SeqObject_LetGoAll(channels);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int bitCount) {
  if (!VXObjectBase::Mark(bitmap, bitCount)) return false;
  for (CAnimCurveChannel* c : channels) GC_MarkObject(c, false);
  return true;
}

void CAnimCurve::DetachBeforeFree() {
  if (AnimCurve_IsInTable(this)) emptySlot(index);
  CSequenceBaseClass::DetachBeforeFree();
}

void CAnimCurve::Refresh() {
  int32_t stamp = changeStamp;
  for (CAnimCurveChannel* c : channels)
    if (c->IsChangedSince(changeStamp)) stamp = std::max(stamp, c->changeStamp);
  changeStamp = stamp;
}

void CAnimCurve::SetChannels(std::vector<CAnimCurveChannel*> replacement) {
  SeqObject_ReplaceList(channels, std::move(replacement));
  for (CAnimCurveChannel* c : channels) GC_WriteBarrier(this, c);
}

// ---- table ----

CAnimCurve* AnimCurve_New() {
  // A full table grows from 0 to 1, 2, 4 and so on, so firstEmptySlot below finds a slot.
  if (g_used == static_cast<int32_t>(g_curves.size())) g_curves.resize(g_curves.empty() ? 1 : g_curves.size() * 2);
  auto* curve = new CAnimCurve;
  AnimCurve_InitScript(curve);
  const auto slot = firstEmptySlot();
  curve->index = static_cast<int32_t>(slot - g_curves.begin());
  *slot = curve;
  ++g_used;
  if (GC_IsEnabled()) GC_PinObject(curve);
  return curve;
}

CAnimCurve* AnimCurve_Get(int32_t index) {
  return index >= 0 && index < AnimCurve_Count() ? g_curves[index] : nullptr;
}

bool AnimCurve_Exists(int32_t index) {
  return AnimCurve_Get(index) != nullptr;
}

int32_t AnimCurve_Find(const char* name) {
  if (!name) return -1;
  for (CAnimCurve* c : g_curves)
    if (c && c->name == name) return c->index;
  return -1;
}

const char* AnimCurve_GetName(int32_t index) {
  CAnimCurve* c = AnimCurve_Get(index);
  return c ? c->name.c_str() : nullptr;
}

// Compares the pointer too, since a removed curve keeps its old index and another curve may now
// sit there.
bool AnimCurve_IsInTable(const CAnimCurve* curve) {
  return curve && curve->index >= 0 && curve->index < AnimCurve_Count() && g_curves[curve->index] == curve;
}

// Empty slots count as well, so AnimCurve_Get can return null for an index below this.
int32_t AnimCurve_Count() {
  return static_cast<int32_t>(g_curves.size());
}

void AnimCurve_Remove(CAnimCurve* curve) {
  if (!curve) return;
  if (AnimCurve_IsInTable(curve)) emptySlot(curve->index);
  if (GC_IsEnabled())
    GC_UnpinObject(curve);
  else
    curve->Free(false);
}

void AnimCurve_FreeAll() {
  // AnimCurve_Remove nulls slots but does not resize the table, so the loop's iterators hold.
  for (CAnimCurve* c : g_curves)
    if (c) AnimCurve_Remove(c);
  std::vector<CAnimCurve*>().swap(g_curves);
  g_used = 0;
  g_freeHint = 0;
}

// ---- reader ----

CAnimCurve* AnimCurve_ReadBody(uint64_t* at, bool registered) {
  const GameWad& w = TheGameWad();
  const uint32_t count = w.U32(*at + 4);
  w.need(*at + 8, uint64_t(count) * 16);  // each channel at least its four words
  CAnimCurve* curve;
  if (registered) {
    curve = AnimCurve_New();
  } else {
    curve = new CAnimCurve;
    AnimCurve_InitScript(curve);
  }
  curve->MarkChanged();
  // *at moves only once the whole body is read. One channel with three points takes 8 + 16 + 3 *
  // 24 = 96 bytes.
  uint64_t p = *at + 8;
  try {
  curve->channels.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto* ch = new CAnimCurveChannel;
    AnimCurveChannel_InitScript(ch);
    curve->channels.push_back(ch);  // owned from here on: a failed read frees it with the curve
    SeqObject_Hold(ch);
    GC_WriteBarrier(curve, ch);
    ch->MarkChanged();
    ch->name = w.TextOr(w.U32(p), "");
    ch->type = w.I32(p + 4);
    ch->iterations = AnimCurve_BoundIterations(w.I32(p + 8));
    const uint32_t n = w.U32(p + 12);
    p += 16;
    w.need(p, uint64_t(n) * 24);
    ch->points.reserve(n);
    for (uint32_t k = 0; k < n; ++k, p += 24) {
      auto* pt = new CCurvePoint;
      CurvePoint_InitScript(pt);
      pt->MarkChanged();
      pt->posx = w.F32(p);
      pt->value = w.F32(p + 4);
      pt->inHandleX = w.F32(p + 8);
      pt->inHandleY = w.F32(p + 12);
      pt->outHandleX = w.F32(p + 16);
      pt->outHandleY = w.F32(p + 20);
      ch->points.push_back(pt);
      SeqObject_Hold(pt);
      GC_WriteBarrier(ch, pt);
    }
  }
  } catch (...) {
    // An unregistered curve was not pinned, so with the collector on it is simply left to the
    // collector.
    if (registered)
      AnimCurve_Remove(curve);
    else if (!GC_IsEnabled())
      curve->Free(false);
    throw;
  }
  *at = p;
  return curve;
}

bool AnimCurve_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  const uint32_t n = w.U32(body + 4);
  if (uint64_t(n) * 4 + 8 > length) w.Fail(body + 4, "curve list longer than its chunk");
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t record = w.U32(body + 8 + 4ull * i);
    w.need(record, 12);
    uint64_t at = uint64_t(record) + 4;
    // Unregistered while read, so that a failed read leaves the table as it was.
    CAnimCurve* curve = AnimCurve_ReadBody(&at, false);
    curve->name = w.TextOr(w.U32(record), "");
    curve->fromDataFile = true;
    // The chunk position is the curve's asset index: a curve embedded earlier that took the
    // slot moves to a free one.
    if (static_cast<int32_t>(i) >= AnimCurve_Count()) g_curves.resize(i + 1);
    if (CAnimCurve* earlier = g_curves[i]) {
      // Moved to the first empty slot past i (the chunk's own curves take the slots below).
      g_curves[i] = nullptr;
      // With one embedded curve in slot 0 and a table of size 1, reading chunk curve 0 appends a
      // slot and moves the embedded one to 1. Chunk curve 1 then moves it on to 2, so an index
      // taken before loading may not last.
      auto slot = std::find(g_curves.begin() + i + 1, g_curves.end(), nullptr);
      if (slot == g_curves.end()) {
        g_curves.push_back(nullptr);
        slot = g_curves.end() - 1;
      }
      earlier->index = static_cast<int32_t>(slot - g_curves.begin());
      *slot = earlier;
    }
    g_curves[i] = curve;
    curve->index = static_cast<int32_t>(i);
    // The moved curve was counted already, so just the new one is added. Slot i is filled again,
    // so g_freeHint still has no empty slot below it.
    ++g_used;
    if (GC_IsEnabled()) GC_PinObject(curve);
  }
  return true;
}
