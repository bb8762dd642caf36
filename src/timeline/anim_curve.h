// Animation curves: named sets of channels, each a list of points over the unit interval,
// sampled densely by its interpolation (linear, Catmull-Rom, Bezier) and evaluated by a search
// of the samples. They come from ACRV, from sequence tracks and keys, and from script.
//
// ACRV: a word passed over, curve count N, N offsets of curve records. Record: name offset, then
// a curve body. Curve body (also embedded in tracks and keys): a word passed over, channel
// count, channels. Channel: name offset, type, iterations, point count, 24-byte points (f32
// posx, value, inHandleX, inHandleY, outHandleX, outHandleY).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "timeline/seq_object.h"

class CCurvePoint : public CSequenceBaseClass {
 public:
  CCurvePoint();
  float posx = 0, value = 0, inHandleX = 0, inHandleY = 0, outHandleX = 0, outHandleY = 0;
};

class CAnimCurveChannel : public CSequenceBaseClass {
 public:
  enum : int32_t { kLinear = 0, kCatmullRom = 1, kBezier = 2 };
  CAnimCurveChannel();
  ~CAnimCurveChannel() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void Refresh() override;

  float Evaluate(float x);
  bool NeedsResample();
  void Resample();
  // Replaces the points (the old ones not kept are destroyed while the collector is off).
  void SetPoints(std::vector<CCurvePoint*> points);
  void ClearSamples() { samples.clear(); }

  std::string name;
  int32_t type = kLinear;
  int32_t iterations = 16;
  std::vector<CCurvePoint*> points;
  std::vector<std::pair<float, float>> samples;

 private:
  void SampleCatmullRom();
  void SampleBezier();
};

class CAnimCurve : public CSequenceBaseClass {
 public:
  CAnimCurve();
  ~CAnimCurve() override;
  bool Mark(uint32_t* bitmap, int bitCount) override;
  void DetachBeforeFree() override;
  void Refresh() override;
  void SetChannels(std::vector<CAnimCurveChannel*> channels);

  int32_t index = -1;
  std::string name;
  std::vector<CAnimCurveChannel*> channels;
  bool fromDataFile = false;
};

// Samples per segment are at most this many (Bezier takes twice as many): a channel's samples
// are made at its next evaluation, and the count comes from the data file or a script.
constexpr int32_t kAnimCurveMaxIterations = 1024;
inline int32_t AnimCurve_BoundIterations(int32_t iterations) {
  return iterations > kAnimCurveMaxIterations ? kAnimCurveMaxIterations : iterations;
}

bool AnimCurve_Load(uint32_t body, uint32_t length);
// Reads one curve body at *at and moves *at past it; registered curves go into the table.
CAnimCurve* AnimCurve_ReadBody(uint64_t* at, bool registered);
CAnimCurve* AnimCurve_New();
CAnimCurve* AnimCurve_Get(int32_t index);
bool AnimCurve_Exists(int32_t index);
int32_t AnimCurve_Find(const char* name);
const char* AnimCurve_GetName(int32_t index);
bool AnimCurve_IsInTable(const CAnimCurve* curve);
int32_t AnimCurve_Count();
void AnimCurve_Remove(CAnimCurve* curve);
// Every curve of the table destroyed (game end).
void AnimCurve_FreeAll();

// Script classes of curves, channels and points.
void AnimCurve_InitScript(CAnimCurve* curve);
void AnimCurveChannel_InitScript(CAnimCurveChannel* channel);
void CurvePoint_InitScript(CCurvePoint* point);
void AnimCurve_ForgetPrototypes();

void AnimCurve_ProvideBuiltins();
