/*
 * Mixes the playing sources of the current context into one device block. Mixer_RenderBlock
 * resamples each source into scratch planes, adds them with ramped gains into one plane per output
 * channel and converts those to the device format, leaving play positions alone.
 * Mixer_AdvanceSources then moves the positions, follows buffer queues and stops finished sources,
 * so continuous output needs the render first and then the advance with the same frame count. The
 * render leaves framesToRender and pitchFactor on each source for the advance. Both hold the
 * context mutex.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "audio/al_device.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/memory_manager.h"

// When the last render finished, in microseconds; start times are measured against it. Zero means
// that no block has been rendered yet.
std::atomic<int64_t> Mixer_LastBlockTime{0};

namespace {

constexpr float kPi = 3.14159265358979f;
// This channel number has no entry in the speaker lists; Mixer_ComputeSourceGains gives it the
// source's full gain without panning.
constexpr int32_t kLfe = 3;

// Frames per inner block: the loops over a block have a fixed trip count, so the compiler
// turns them into vector code at any optimisation level that vectorises.
constexpr int32_t kBlock = 64;
// Positions and steps carry 14 fraction bits: 16384 is one whole frame, 8192 half a frame.
constexpr uint32_t kOneFrame = 16384;

// Process-wide scratch, touched only under the context mutex: planes of one channel each,
// `stride` floats apart (a block's frames and room for one block more).
float* g_accum = nullptr;
// Counted in floats, not bytes.
size_t g_accumSize = 0;
float* g_resample = nullptr;
size_t g_resampleSize = 0;
// Test switches, read once a block.
std::atomic<bool> g_straightRuns{true};
std::atomic<bool> g_wideVectors{true};

// Only ever grows, and does not carry the old contents over, so a caller must fill the scratch
// before reading it.
float* growScratch(float*& p, size_t& have, size_t need) {
  if (need > have) {
    MemMgr_Free(p);
    p = static_cast<float*>(MemMgr_Alloc(need * sizeof(float), __FILE__, __LINE__, false));
    have = need;
  }
  return p;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

template <int B>
using SampleType = std::conditional_t<B == 1, uint8_t, std::conditional_t<B == 2, int16_t, float>>;

template <int B>
inline SampleType<B> rawAt(const uint8_t* p) {
  // Copied because the address need not be aligned for the sample type; reading through a cast
  // pointer would be undefined.
  SampleType<B> v;
  std::memcpy(&v, p, B);
  return v;
}

// Samples are read in their own units (8-bit less its midpoint, 16-bit as it stands) and the
// scale to full range, a power of two, goes into the gains: the products are exactly those of
// scaling each sample first.
template <int B>
inline float toUnits(SampleType<B> v) {
  if constexpr (B == 1) {
    return static_cast<float>(v) - 128.0f;
  } else {
    return static_cast<float>(v);
  }
}

// An 8-bit sample of 192 becomes 64 units, and 64 / 128 gives 0.5 once the gain is applied.
template <int B>
constexpr float kUnitScale = B == 1 ? 1.0f / 128.0f : B == 2 ? 1.0f / 32768.0f : 1.0f;

template <int B>
inline float sampleAt(const uint8_t* p) {
  return toUnits<B>(rawAt<B>(p));
}

// The 16-bit samples at the low and the high address of a 32-bit word.
inline float lowHalf(uint32_t w) { return static_cast<float>(static_cast<int32_t>(w << 16) >> 16); }
// Shifting as a signed value carries the sign: 0x8000FFFF gives -1 from the low half and -32768
// from the high half.
inline float highHalf(uint32_t w) { return static_cast<float>(static_cast<int32_t>(w) >> 16); }

// The block kernels are written once and built twice on x86-64: for the baseline and, chosen at
// run time, for AVX2 (wider vectors, the same operations, so the same results).
#define VX_KERNEL inline __attribute__((always_inline))
#if defined(__x86_64__)
// Functions marked with this may use instructions that older processors lack, so they must only be
// reached after wideVectors has returned true.
#define VX_WIDE __attribute__((target("avx2")))
#endif

// k frames from src on at one frame a step, into the planes from frame `at`.
template <int C, int B>
VX_KERNEL void copyRunBody(const uint8_t* src, float* out, size_t stride, int32_t at, int32_t k) {
  // Splits interleaved frames into planes: channel c of frame i lies at byte (i * C + c) * B.
  // Unlike lerpRunBody, this writes exactly k floats per plane, the remainder loop handling the
  // last frames short of a block.
  for (int c = 0; c < C; ++c) {
    float* o = out + static_cast<size_t>(c) * stride + at;
    const uint8_t* in = src + c * B;
    int32_t i = 0;
    for (; i + kBlock <= k; i += kBlock)
      for (int32_t j = 0; j < kBlock; ++j) o[i + j] = sampleAt<B>(in + static_cast<size_t>(i + j) * C * B);
    for (; i < k; ++i) o[i] = sampleAt<B>(in + static_cast<size_t>(i) * C * B);
  }
}

// k frames interpolated from frame pos and fraction frac on, every one of them with its next
// frame inside the buffer. A frame and its next lie side by side, so each output frame fetches
// them with one copy; the interpolation then runs over whole blocks (what lies past k in the last
// one is scratch).
template <int C, int B>
VX_KERNEL void lerpRunBody(const uint8_t* data, uint32_t pos, uint32_t frac, uint32_t step, float* out, size_t stride, int32_t at,
             int32_t k) {
  constexpr size_t kPair = 2 * C * B;
  // Cleared so that slots past m hold defined values when the fixed-length loop below reads them.
  alignas(16) uint8_t pairs[kBlock * kPair] = {};
  alignas(16) uint32_t offsets[kBlock];
  for (int32_t i = 0; i < kBlock; ++i) offsets[i] = static_cast<uint32_t>(i) * step;
  const uint8_t* base = data + static_cast<size_t>(pos) * C * B;
  // Kept in 64 bits because a 32-bit position with 14 fraction bits would wrap after 262144
  // frames.
  uint64_t rel = frac;  // from frame pos, in steps
  for (int32_t done = 0; done < k; done += kBlock) {
    const int32_t m = std::min(kBlock, k - done);
    // The fraction's 14 bits survive the 32-bit wrap of the running position.
    const uint32_t first = static_cast<uint32_t>(rel);
#pragma GCC unroll 4
    for (int32_t i = 0; i < m; ++i) {
      std::memcpy(pairs + static_cast<size_t>(i) * kPair, base + static_cast<size_t>(rel >> 14) * C * B, kPair);
      rel += step;
    }
    for (int c = 0; c < C; ++c) {
      float* o = out + static_cast<size_t>(c) * stride + at + done;
      // Runs through all 64 slots even when m is smaller, so up to 63 floats past k are written.
      // They stay inside the plane's spare block, and a later run overwrites those that matter.
      for (int32_t i = 0; i < kBlock; ++i) {
        const float t = static_cast<float>((first + offsets[i]) & 16383u) * (1.0f / 16384.0f);
        const uint8_t* p = pairs + static_cast<size_t>(i) * kPair;
        float x, y;
        if constexpr (B == 2 && std::endian::native == std::endian::little) {
          // Whole words split by shifts, which vectorise where 16-bit loads do not.
          uint32_t w0, w1;
          // In mono both words are the same four bytes, this frame in the low half and the next in
          // the high half. In stereo w0 holds both channels of this frame and w1 both of the next.
          std::memcpy(&w0, p, 4);
          std::memcpy(&w1, p + (C - 1) * 4, 4);
          x = c == 0 ? lowHalf(w0) : highHalf(w0);
          y = C == 1 ? highHalf(w1) : c == 0 ? lowHalf(w1) : highHalf(w1);
        } else {
          x = sampleAt<B>(p + c * B);
          y = sampleAt<B>(p + (C + c) * B);
        }
        o[i] = (1.0f - t) * x + t * y;
      }
    }
  }
}

template <int C, int B>
void copyRunPlain(const uint8_t* src, float* out, size_t stride, int32_t at, int32_t k) {
  copyRunBody<C, B>(src, out, stride, at, k);
}
template <int C, int B>
void lerpRunPlain(const uint8_t* data, uint32_t pos, uint32_t frac, uint32_t step, float* out, size_t stride,
                  int32_t at, int32_t k) {
  lerpRunBody<C, B>(data, pos, frac, step, out, stride, at, k);
}
#if defined(VX_WIDE)
// The body is force-inlined, so it is compiled with this wrapper's instruction set. Calling a
// shared baseline copy instead would lose the wider vectors.
template <int C, int B>
VX_WIDE void copyRunWide(const uint8_t* src, float* out, size_t stride, int32_t at, int32_t k) {
  copyRunBody<C, B>(src, out, stride, at, k);
}
template <int C, int B>
VX_WIDE void lerpRunWide(const uint8_t* data, uint32_t pos, uint32_t frac, uint32_t step, float* out,
                         size_t stride, int32_t at, int32_t k) {
  lerpRunBody<C, B>(data, pos, frac, step, out, stride, at, k);
}
#endif

// Where VX_WIDE is not defined, both values of kWide lead to the plain version.
template <int C, int B, bool kWide>
void copyRun(const uint8_t* src, float* out, size_t stride, int32_t at, int32_t k) {
#if defined(VX_WIDE)
  if constexpr (kWide) return copyRunWide<C, B>(src, out, stride, at, k);
#endif
  copyRunPlain<C, B>(src, out, stride, at, k);
}
template <int C, int B, bool kWide>
void lerpRun(const uint8_t* data, uint32_t pos, uint32_t frac, uint32_t step, float* out, size_t stride,
             int32_t at, int32_t k) {
#if defined(VX_WIDE)
  if constexpr (kWide) return lerpRunWide<C, B>(data, pos, frac, step, out, stride, at, k);
#endif
  lerpRunPlain<C, B>(data, pos, frac, step, out, stride, at, k);
}

// Reads up to n frames from the play position on without moving it, into planes `stride` floats
// apart, copying where a step is one frame from a whole frame when straight is set; returns the
// frames made.
template <int C, int B, bool kWide>
int32_t resample(const MixerSource* s, uint32_t step, bool straight, float* out, size_t stride, int32_t n) {
  // Works on local copies of the buffer, position and fraction: the source is const here and
  // Mixer_AdvanceSources does the real move.
  const MixerBuffer* buf = s->current;
  uint32_t pos = s->playPos;
  uint32_t frac = s->playFrac;
  int32_t made = 0;
  while (made < n) {
    if (pos >= buf->frameCount) {
      if (s->looping && buf->frameCount > buf->loopStart) {
        const uint32_t span = buf->frameCount - buf->loopStart;
        // The modulo handles a step that jumps over more than one loop. With 100 frames, loop
        // start 40 and pos 230, the result is 40 + 130 % 60 = 50.
        pos = buf->loopStart + (pos - buf->frameCount) % span;
      } else {
        const uint32_t excess = pos - buf->frameCount;
        buf = buf->queueNext;
        // C and B are fixed for this call, so a queued buffer of another format ends the run
        // early. Mixer_AdvanceSources can still move on to it, and the next block then chooses a
        // reader for its format.
        if (!buf || buf->frameCount == 0 || buf->format != s->current->format) break;
        pos = buf->loopStart + excess;
        // The excess may reach past the next buffer as well, so its length is tested before
        // anything is read.
        continue;
      }
    }
    const uint32_t frames = buf->frameCount;
    // One frame a step from a whole frame: every weight of the next frame would be 0.
    if (step == kOneFrame && frac == 0 && straight) {
      const int32_t k = static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(n - made), frames - pos));
      copyRun<C, B, kWide>(buf->data + static_cast<size_t>(pos) * C * B, out, stride, made, k);
      made += k;
      pos += static_cast<uint32_t>(k);
      continue;
    }
    if (pos + 1 < frames) {
      // The frames whose next frame is pos + 1 or later inside the buffer (at least this one).
      const uint64_t room = static_cast<uint64_t>(frames - 1 - pos) * kOneFrame - frac;
      // Rounds up to count the output frames that start before the last input frame. With 10
      // frames, pos 7, frac 8192 and a step of 16384, room is 24576 and fit is 2: positions 7.5
      // and 8.5 qualify, while 9.5 would need frame 10. A step of 0 never leaves its place, so any
      // count fits, and the division is avoided.
      const uint64_t fit = step == 0 ? UINT64_MAX : (room + step - 1) / step;
      const int32_t k = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(n - made), fit));
      lerpRun<C, B, kWide>(buf->data, pos, frac, step, out, stride, made, k);
      const uint64_t total = frac + static_cast<uint64_t>(k) * step;
      // Whole frames go to pos and the rest stays in frac, so the next run continues exactly where
      // this one ended.
      pos += static_cast<uint32_t>(total >> 14);
      frac = static_cast<uint32_t>(total & 16383);
      made += k;
      continue;
    }
    // The last frame: its next one is the loop start, or itself.
    uint32_t nextPos = pos + 1;
    // Here pos is frames - 1, so the wrap lands on loopStart. Without a loop the last frame is
    // blended with itself, which holds its value; the next queued buffer is not consulted.
    if (s->looping && frames > buf->loopStart)
      nextPos = buf->loopStart + (nextPos - frames) % (frames - buf->loopStart);
    else
      nextPos = pos;
    const float t = static_cast<float>(frac) * (1.0f / 16384.0f);
    const uint8_t* a = buf->data + static_cast<size_t>(pos) * C * B;
    const uint8_t* b = buf->data + static_cast<size_t>(nextPos) * C * B;
    for (int c = 0; c < C; ++c) {
      const float x = sampleAt<B>(a + c * B);
      const float y = sampleAt<B>(b + c * B);
      out[static_cast<size_t>(c) * stride + made] = (1.0f - t) * x + t * y;
    }
    ++made;
    frac += step;
    pos += frac >> 14;
    frac &= 16383;
  }
  // Fewer than n means that the queue ran out or changed format; remapChannels adds just the
  // frames made, and the rest of the block gets nothing from this source.
  return made;
}

using Reader = int32_t (*)(const MixerSource*, uint32_t, bool, float*, size_t, int32_t);

float unitScale(int32_t bytes) { return bytes == 1 ? kUnitScale<1> : bytes == 2 ? kUnitScale<2> : kUnitScale<4>; }

bool wideVectors() {
#if defined(VX_WIDE)
  // The processor is asked once, at the first call; the switch is read on each call.
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wideVectors.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

// Turns run-time channel and byte counts into one of six compiled readers. Null for other
// combinations, which Mixer_RenderBlock logs and skips.
template <bool kWide>
Reader chooseReaderOf(int32_t channels, int32_t bytes) {
  if (channels == 1) {
    if (bytes == 1) return resample<1, 1, kWide>;
    if (bytes == 2) return resample<1, 2, kWide>;
    if (bytes == 4) return resample<1, 4, kWide>;
  } else if (channels == 2) {
    if (bytes == 1) return resample<2, 1, kWide>;
    if (bytes == 2) return resample<2, 2, kWide>;
    if (bytes == 4) return resample<2, 4, kWide>;
  }
  return nullptr;
}

Reader chooseReader(int32_t channels, int32_t bytes, bool wide) {
  return wide ? chooseReaderOf<true>(channels, bytes) : chooseReaderOf<false>(channels, bytes);
}

// a[i] += g * x[i] over count frames, in blocks.
VX_KERNEL void addScaledBody(float* a, const float* x, float g, int32_t count) {
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock)
    for (int32_t j = 0; j < kBlock; ++j) a[i + j] += g * x[i + j];
  for (; i < count; ++i) a[i] += g * x[i];
}

// a[i] += (g + i * step) * x[i] over count frames, in blocks.
VX_KERNEL void addRampedBody(float* a, const float* x, float g, float step, int32_t count) {
  // The gain is computed from the index instead of being accumulated, which keeps the iterations
  // independent for vector code and stops rounding errors from adding up along the block.
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock)
    for (int32_t j = 0; j < kBlock; ++j) a[i + j] += (g + static_cast<float>(i + j) * step) * x[i + j];
  for (; i < count; ++i) a[i] += (g + static_cast<float>(i) * step) * x[i];
}

void addScaledPlain(float* a, const float* x, float g, int32_t count) { addScaledBody(a, x, g, count); }
void addRampedPlain(float* a, const float* x, float g, float step, int32_t count) {
  addRampedBody(a, x, g, step, count);
}
#if defined(VX_WIDE)
VX_WIDE void addScaledWide(float* a, const float* x, float g, int32_t count) { addScaledBody(a, x, g, count); }
VX_WIDE void addRampedWide(float* a, const float* x, float g, float step, int32_t count) {
  addRampedBody(a, x, g, step, count);
}
#endif

// The caller passes the wide flag it got from wideVectors; passing true on a processor without
// AVX2 would run instructions it lacks.
void addScaled(bool wide, float* a, const float* x, float g, int32_t count) {
#if defined(VX_WIDE)
  if (wide) return addScaledWide(a, x, g, count);
#endif
  addScaledPlain(a, x, g, count);
}
void addRamped(bool wide, float* a, const float* x, float g, float step, int32_t count) {
#if defined(VX_WIDE)
  if (wide) return addRampedWide(a, x, g, step, count);
#endif
  addRampedPlain(a, x, g, step, count);
}

// Adds a source's samples (planes) into the output planes from frame first: each pair of source
// and output channel has its gain at the block's start and its target, ramped over `ramp` frames.
void remapChannels(bool wide, int32_t srcChannels, const float* samples, size_t stride, int32_t outChannels,
                   float* accum, const float* oldGains, const float* newGains, float scale, int32_t ramp,
                   int32_t first, int32_t count) {
  for (int32_t j = 0; j < srcChannels; ++j) {
    const float* x = samples + static_cast<size_t>(j) * stride;
    for (int32_t k = 0; k < outChannels; ++k) {
      float* a = accum + static_cast<size_t>(k) * stride + first;
      // A mono source feeds each output at weight 1, since its placement is already in the gains.
      // Sources with more channels are also routed by side.
      const float w = srcChannels == 1 ? 1.0f : Mixer_ChannelWeight(outChannels, j, k);
      float g = w * oldGains[k];
      // From 0.2 to 0.6 over 4 frames the step is 0.1: the frames get 0.2, 0.3, 0.4 and 0.5, and g
      // ends on the target 0.6, where the next block begins.
      const float step = ramp >= 1 ? (w * newGains[k] - g) / static_cast<float>(ramp) : 0.0f;
      int32_t i = 0;
      // A smaller change counts as none; i then stays 0 and the whole run is added at a constant
      // gain.
      if (std::fabs(step) > 1.1920929e-7f) {
        i = std::min(count, ramp);
        // The unit scale is applied only in the calls, so the thresholds compare real gains. For
        // 16-bit data a gain of 0.5 times the scale is about 0.000015, which the 0.001 test below
        // would drop.
        addRamped(wide, a, x, g * scale, step * scale, i);
        g += static_cast<float>(i) * step;
      }
      if (std::fabs(g) > 0.001f) addScaled(wide, a + i, x + i, g * scale, count - i);
    }
  }
}

// The convert function supplies scaling and clamping. Stereo writes both channels in one pass;
// other layouts fill the output one channel at a time, stepping outCh samples.
template <class T, class F>
void interleave(const float* accum, size_t stride, int32_t outCh, int32_t frames, T* o, F convert) {
  if (outCh == 2) {
    const float* l = accum;
    const float* r = accum + stride;
    for (int32_t i = 0; i < frames; ++i) {
      o[2 * i] = convert(l[i]);
      o[2 * i + 1] = convert(r[i]);
    }
    return;
  }
  for (int32_t k = 0; k < outCh; ++k) {
    const float* p = accum + static_cast<size_t>(k) * stride;
    for (int32_t i = 0; i < frames; ++i) o[static_cast<size_t>(i) * outCh + k] = convert(p[i]);
  }
}

}  // namespace

const char* MixerConfig_StringOrDefault(const char*, const char*, const char* fallback) { return fallback; }
int32_t MixerConfig_IntOrDefault(const char*, const char*, int32_t fallback) { return fallback; }

void Mixer_Normalize3(float* v) {
  const float len = std::sqrt(dot3(v, v));
  // A zero vector is left as it is instead of being divided by zero.
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Maps a direction to one of 512 steps around the circle without trigonometry. For (1, 1) the
// share of im is one half, giving 64, which Mixer_PanIndexToAngle turns back into 45 degrees; (-1,
// 1) mirrors to 192, or 135 degrees.
int32_t Mixer_PanIndex(float re, float im) {
  const float s = std::fabs(re) + std::fabs(im);
  int32_t p = s > 0 ? static_cast<int32_t>(128.0f * std::fabs(im) / s + 0.5f) : 0;
  if (re < 0) p = 256 - p;
  if (im < 0) p = 512 - p;
  // A slightly negative im can round to p = 0 and then mirror to 512, one past the table; the
  // modulo folds it back to 0.
  return ((p % 512) + 512) % 512;
}

// The inverse of Mixer_PanIndex, one quarter circle per branch. The strict comparisons keep each
// divisor at 1 or more, and the results run from -pi at index 256 up to just below pi at 255.
float Mixer_PanIndexToAngle(int32_t p) {
  const float f = static_cast<float>(p);
  if (p < 128) return std::atan(f / (128.0f - f));
  if (p < 256) return kPi / 2 + std::atan((f - 128.0f) / (256.0f - f));
  if (p < 384) return std::atan((f - 256.0f) / (384.0f - f)) - kPi;
  return std::atan((f - 384.0f) / (512.0f - f)) - kPi / 2;
}

// Weight of source channel j in output slot k, where j = 0 is the left side and other values the
// right. Slots are positions in the interleaved output, not the channel numbers used by the
// panning table.
float Mixer_ChannelWeight(int32_t out, int32_t j, int32_t k) {
  auto in = [k](std::initializer_list<int32_t> slots) {
    return std::find(slots.begin(), slots.end(), k) != slots.end();
  };
  switch (out) {
    case 1:
      // A mono output averages the two sides, so equal stereo channels do not double in level.
      return k == 0 ? 0.5f : 0.0f;
    case 2:
      return (j == 0 && k == 0) || (j == 1 && k == 1) ? 1.0f : 0.0f;
    case 4:
      return j == 0 ? (in({0, 2}) ? 1.0f : 0.0f) : (in({1, 3}) ? 1.0f : 0.0f);
    case 6:
      if (in({2, 3})) return 0.5f;
      return j == 0 ? (in({0, 4}) ? 1.0f : 0.0f) : (in({1, 5}) ? 1.0f : 0.0f);
    case 7:
      // 6.1: the centre, low-frequency and back-centre slots take both sides at half.
      if (in({2, 3, 6})) return 0.5f;
      return j == 0 ? (in({0, 4}) ? 1.0f : 0.0f) : (in({1, 5}) ? 1.0f : 0.0f);
    case 8:
      if (in({2, 3})) return 0.5f;
      return j == 0 ? (in({0, 4, 6}) ? 1.0f : 0.0f) : (in({1, 5, 7}) ? 1.0f : 0.0f);
    default:
      return 0.0f;
  }
}

float Mixer_Attenuation(int32_t model, float d, float ref, float max, float r) {
  const float dc = std::min(std::max(d, ref), max);
  // With ref 1, r 1 and distance 4 the gain is 1 / (1 + 3) = 0.25. A divisor that is not positive
  // yields full gain.
  auto inverse = [&](float x) {
    const float den = ref + r * (x - ref);
    return ref > 0 && den > 0 ? ref / den : 1.0f;
  };
  // With ref 1, max 11 and r 1, distance 6 gives 1 - 5 / 10 = 0.5. An r above 1 can take this
  // below zero; the minGain limit is applied to it later.
  auto linear = [&](float x) { return max != ref ? 1.0f - r * (std::min(x, max) - ref) / (max - ref) : 1.0f; };
  auto exponent = [&](float x) { return x > 0 && ref > 0 ? std::pow(x / ref, -r) : 1.0f; };
  switch (model) {
    case AL_INVERSE_DISTANCE: return inverse(d);
    // When ref exceeds max there is no range to clamp to, so the clamped models do not attenuate.
    case AL_INVERSE_DISTANCE_CLAMPED: return ref > max ? 1.0f : inverse(dc);
    case AL_LINEAR_DISTANCE: return linear(d);
    case AL_LINEAR_DISTANCE_CLAMPED: return ref > max ? 1.0f : linear(dc);
    case AL_EXPONENT_DISTANCE: return exponent(d);
    case AL_EXPONENT_DISTANCE_CLAMPED: return ref > max ? 1.0f : exponent(dc);
    default: return 1.0f;
  }
}

// Buffer frames per output frame in 14-bit fixed point: a 22050 Hz buffer on a 44100 Hz device at
// pitch 1 gives 8192.
uint32_t Mixer_Step(float pitchFactor, float pitch, int32_t bufferFrequency, int32_t deviceFrequency) {
  if (deviceFrequency <= 0) return 0;
  const double step = static_cast<double>(pitchFactor) * pitch * bufferFrequency / deviceFrequency * 16384.0;
  // Written as a negation so that NaN also ends here and not in the cast.
  if (!(step > 0)) return 0;
  // Saturates, because casting a value beyond the 32-bit range is undefined.
  return step >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(step);
}

void Mixer_ComputeSourceGains(const MixerSource* s, const ALCcontext* c, const ALCdevice_struct* dev, float gain,
                              MixParams* out) {
  float p[3], v[3], dir[3], lv[3] = {0, 0, 0};
  if (!s->relative) {
    float at[3] = {c->listenerAt[0], c->listenerAt[1], c->listenerAt[2]};
    float up[3] = {c->listenerUp[0], c->listenerUp[1], c->listenerUp[2]};
    Mixer_Normalize3(at);
    Mixer_Normalize3(up);
    // Ahead crossed with up gives the right-hand axis. With at (0, 0, -1) and up (0, 1, 0) it is
    // (1, 0, 0), and frame leaves vectors unchanged: x is right, y up and -z ahead.
    float right[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2], at[0] * up[1] - at[1] * up[0]};
    Mixer_Normalize3(right);
    auto frame = [&](const float* x, float* o) {
      o[0] = dot3(right, x);
      o[1] = dot3(up, x);
      o[2] = -dot3(at, x);
    };
    const float rel[3] = {s->position[0] - c->listenerPos[0], s->position[1] - c->listenerPos[1],
                          s->position[2] - c->listenerPos[2]};
    frame(rel, p);
    frame(s->velocity, v);
    frame(s->direction, dir);
    frame(c->listenerVel, lv);
  } else {
    // A relative source is already in listener space, so nothing is rotated, and the listener
    // velocity stays zero for the Doppler step.
    std::memcpy(p, s->position, sizeof p);
    std::memcpy(v, s->velocity, sizeof v);
    std::memcpy(dir, s->direction, sizeof dir);
  }
  const float d = std::sqrt(dot3(p, p));
  float toward[3] = {-p[0], -p[1], -p[2]};
  Mixer_Normalize3(toward);
  Mixer_Normalize3(dir);

  const float att = Mixer_Attenuation(s->distanceModel, d, s->refDistance, s->maxDistance, s->rolloff);

  // Rounding can push the product of two unit vectors just past 1, where acos returns NaN.
  const float cosAngle = std::clamp(dot3(toward, dir), -1.0f, 1.0f);
  const float angle = std::acos(cosAngle) * (180.0f / 3.1415927f);
  float cone = 1.0f;
  // Between the cone angles the gain is interpolated: inner 30, outer 90, outer gain 0 and angle
  // 60 give 0.5. Equal angles skip that branch, which would divide by zero.
  if (angle > s->coneOuter) cone = s->coneOuterGain;
  else if (angle >= s->coneInner && s->coneOuter != s->coneInner)
    cone = 1.0f + (s->coneOuterGain - 1.0f) * (angle - s->coneInner) / (s->coneOuter - s->coneInner);

  // The minimum is applied after the maximum and wins if the two conflict. Listener gain comes
  // last, outside both limits.
  float f = std::min(cone * att * gain, s->maxGain);
  f = std::max(f, s->minGain) * c->listenerGain;

  std::fill(std::begin(out->gains), std::end(out->gains), 0.0f);
  // Unpanned sources play at the same gain in each output channel and leave before any Doppler or
  // panning.
  if (s->unpanned) {
    out->pitch = 1.0f;
    for (int32_t i = 0; i < dev->outputChannels && i < 9; ++i) out->gains[i] = f;
    return;
  }

  const float df = s->dopplerFactor * c->dopplerFactor;
  if (df == 0) {
    out->pitch = 1.0f;
  } else {
    const float sv = c->speedOfSound * c->dopplerVelocity;
    // At this speed the divisor below would reach zero, so speeds are held one unit short of it.
    // With sv 343 and df 1, a source approaching at 34.3 gets pitch 343 / 308.7, about 1.11.
    const float vmax = sv / df;
    auto clampV = [vmax](float x) {
      if (x >= vmax) return vmax - 1;
      if (x <= -vmax) return 1 - vmax;
      return x;
    };
    const float vs = clampV(dot3(toward, v));
    const float vl = clampV(dot3(toward, lv));
    const float den = sv - df * vs;
    out->pitch = den != 0 ? (sv - df * vl) / den : 1.0f;
  }

  float x = p[0], z = p[2];
  // Dividing by at least refDistance makes the horizontal vector shrink as the source comes closer
  // than that. At half of refDistance straight ahead, w below is 0.5.
  const float sd = std::max(d, s->refDistance);
  if (sd > 0) {
    x /= sd;
    z /= sd;
  }
  const int32_t pos = Mixer_PanIndex(-z, x);
  const float w = std::sqrt(x * x + z * z);
  // An even spread of total power 1: four channels get 0.5 each. The blend fades from this to the
  // panned gains as w goes from 0, at or straight above the listener, to 1.
  const float ambient = 1.0f / std::sqrt(static_cast<float>(std::max(dev->outputChannels, 1)));
  for (int32_t i = 0; i < dev->outputChannels && i < 9; ++i) {
    // outputOrder turns the output slot into the channel number by which the panning table is
    // indexed.
    const int32_t ch = dev->outputOrder[i];
    out->gains[i] = ch == kLfe ? f : f * (w * dev->panning[pos][ch] + ambient * (1.0f - w));
  }
}

void Mixer_SetupSpeakers(ALCdevice_struct* dev) {
  struct Speaker {
    int32_t channel;
    float degrees;
  };
  const Speaker* speakers = nullptr;
  int32_t count = 0;
  static const Speaker kMono[] = {{2, 0}};
  // Angles have to rise within each of these lists, because the search below only looks between
  // neighbours and treats the gap from last to first as the wrap.
  static const Speaker kStereo[] = {{0, -90}, {1, 90}};
  static const Speaker kQuad[] = {{4, -135}, {0, -45}, {1, 45}, {5, 135}};
  static const Speaker k51[] = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}};
  static const Speaker k61[] = {{7, -90}, {0, -30}, {2, 0}, {1, 30}, {8, 90}, {6, 180}};
  static const Speaker k71[] = {{4, -150}, {7, -90}, {0, -30}, {2, 0}, {1, 30}, {8, 90}, {5, 150}};
  // The channel number for each interleaved output slot. These lists can be longer than the
  // speaker lists, since channel 3 has no angle.
  static const int32_t oMono[] = {2}, oStereo[] = {0, 1}, oQuad[] = {0, 1, 4, 5}, o51[] = {0, 1, 2, 3, 4, 5},
                       o61[] = {0, 1, 2, 3, 7, 8, 6}, o71[] = {0, 1, 2, 3, 7, 8, 4, 5};
  const int32_t* order = oStereo;
  switch (dev->format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32:
      speakers = kMono, count = 1, order = oMono, dev->outputChannels = 1;
      break;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32:
      speakers = kQuad, count = 4, order = oQuad, dev->outputChannels = 4;
      break;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32:
      speakers = k51, count = 5, order = o51, dev->outputChannels = 6;
      break;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32:
      speakers = k61, count = 6, order = o61, dev->outputChannels = 7;
      break;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32:
      speakers = k71, count = 7, order = o71, dev->outputChannels = 8;
      break;
    default:
      speakers = kStereo, count = 2, order = oStereo, dev->outputChannels = 2;
      break;
  }
  (void)MixerConfig_StringOrDefault("speakers", "layout", nullptr);
  (void)MixerConfig_IntOrDefault("speakers", "stereodup", 0);
  (void)MixerConfig_IntOrDefault("speakers", "scalemix", 0);
  std::fill(std::begin(dev->outputOrder), std::end(dev->outputOrder), 0);
  for (int32_t i = 0; i < dev->outputChannels; ++i) dev->outputOrder[i] = order[i];
  float angles[8];
  for (int32_t i = 0; i < count; ++i) angles[i] = speakers[i].degrees * kPi / 180.0f;
  for (int32_t pos = 0; pos < 512; ++pos) {
    float* g = dev->panning[pos];
    std::fill(g, g + 9, 0.0f);
    // A single speaker has no neighbour to pan towards and takes the full gain from all
    // directions.
    if (count == 1) {
      g[speakers[0].channel] = 1.0f;
      continue;
    }
    float theta = Mixer_PanIndexToAngle(pos);
    bool done = false;
    for (int32_t k = 0; k + 1 < count; ++k) {
      if (angles[k] <= theta && theta < angles[k + 1]) {
        // Stretches the gap between two speakers to a quarter circle, so cosine and sine keep the
        // summed power at 1. In stereo, straight ahead lies halfway between -90 and 90 degrees and
        // gives each side about 0.707.
        const float a = (theta - angles[k]) * (kPi / 2) / (angles[k + 1] - angles[k]);
        g[speakers[k].channel] = std::cos(a);
        g[speakers[k + 1].channel] = std::sin(a);
        done = true;
        break;
      }
    }
    if (!done) {
      // The gap behind the listener crosses the +-180 degree seam. In quad, -180 becomes 180,
      // which is 45 degrees past the last speaker in a gap of 90, so both rear speakers get equal
      // gain.
      if (theta < angles[0]) theta += 2 * kPi;
      const float last = angles[count - 1];
      const float a = (theta - last) * (kPi / 2) / (angles[0] + 2 * kPi - last);
      g[speakers[count - 1].channel] = std::cos(a);
      g[speakers[0].channel] = std::sin(a);
    }
  }
}

// Relaxed order suffices here and in the load, since no other data depends on the flag.
void Mixer_UseStraightRuns(bool on) { g_straightRuns.store(on, std::memory_order_relaxed); }
void Mixer_UseWideVectors(bool on) { g_wideVectors.store(on, std::memory_order_relaxed); }

void Mixer_RenderBlock(ALCdevice_struct* dev, void* out, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c || !dev || frames <= 0) return;
  NamedMutexLock hold(c->mutex);
  // Nine is also the limit used where gains are filled, so the loops over channels stay within
  // what was set.
  const int32_t outCh = std::max(1, std::min(dev->outputChannels, 9));

  // Rounds up to whole blocks with at least 64 spare floats, the room lerpRunBody needs past its
  // last frame: 100 frames give a stride of 192.
  const size_t stride = (static_cast<size_t>(frames) + 2 * kBlock - 1) / kBlock * kBlock;
  float* accum = growScratch(g_accum, g_accumSize, static_cast<size_t>(outCh) * stride);
  std::fill(accum, accum + static_cast<size_t>(outCh) * stride, 0.0f);
  // Two planes are enough, as chooseReader serves at most two source channels.
  float* rs = growScratch(g_resample, g_resampleSize, 2 * stride);

  const int64_t lastBlock = Mixer_LastBlockTime.load(std::memory_order_relaxed);
  const bool wide = wideVectors();
  const bool straight = g_straightRuns.load(std::memory_order_relaxed);
  for (MixerSource* s = c->sourceHead; s; s = s->next) {
    // A source is heard on this device only if their listener masks share a bit.
    if (s->state != AL_PLAYING || !s->current || !(s->listenerMask & dev->listenerMask)) continue;
    MixerBuffer* buf = s->current;
    const int32_t ch = Mixer_ChannelsOfFormat(buf->format);
    const int32_t bytes = Mixer_BytesPerSample(buf->format);

    int32_t first = 0, count = frames;
    // Cleared so that Mixer_AdvanceSources uses the full block unless a late start sets a smaller
    // count below.
    s->framesToRender = 0;
    // A source started after the last block began starts that far into this one. Only a start
    // ahead of the block can land inside it; the product is formed only when it fits.
    const int64_t ahead = s->startTime - lastBlock;
    const int64_t rate = buf->frequency;
    if (s->playPos == 0 && lastBlock > 0 && ahead > 0 && rate > 0 && ahead <= INT64_MAX / rate) {
      // A start 2000 microseconds ahead at rate 48000 gives 96: a 480-frame block is filled from
      // frame 96, and framesToRender becomes 384.
      const int64_t m = ahead * rate / 1000000;
      if (m > 0 && m < frames) {
        first = static_cast<int32_t>(m);
        count = frames - first;
        s->framesToRender = count;
      }
    }
    MixParams cur, next;
    // A new source has no earlier gains to ramp from, so it begins at its target; otherwise it
    // would fade in from whatever gains the source last held.
    if (s->justStarted) {
      s->currentGain = s->targetGain;
      Mixer_ComputeSourceGains(s, c, dev, s->currentGain, &cur);
      std::memcpy(s->gains, cur.gains, sizeof cur.gains);
      s->pitchFactor = cur.pitch;
      s->justStarted = false;
    }
    // The ramp starts from the gains that the previous block ended on, so level and position
    // changes do not click.
    std::memcpy(cur.gains, s->gains, sizeof cur.gains);
    Mixer_ComputeSourceGains(s, c, dev, s->targetGain, &next);

    Reader reader = buf->frameCount > 0 && buf->data ? chooseReader(ch, bytes, wide) : nullptr;
    if (!reader) {
      DebugConsole->WriteFormatted("no mixing function for %d source channels %d source bytes\n", ch, bytes);
      continue;
    }
    s->pitchFactor = next.pitch;
    const uint32_t step = Mixer_Step(s->pitchFactor, s->pitch, buf->frequency, dev->frequency);
    const int32_t made = reader(s, step, straight, rs, stride, count);
    // The ramp spans count frames even if fewer were made, so a source that ends early just stops
    // partway along it.
    remapChannels(wide, ch, rs, stride, outCh, accum, cur.gains, next.gains, unitScale(bytes), count, first, made);
    std::memcpy(s->gains, next.gains, sizeof next.gains);
    s->currentGain = s->targetGain;
  }

  const int32_t outBytes = Mixer_BytesPerSample(dev->format);
  if (outBytes == 2) {
    interleave(accum, stride, outCh, frames, static_cast<int16_t*>(out), [](float a) -> int16_t {
      // Full scale 1.0 becomes 32768, one more than 16 bits can hold, so the limits are tested
      // before the cast.
      const float v = a * 32768.0f;
      return v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : static_cast<int16_t>(v);
    });
  } else if (outBytes == 4) {
    interleave(accum, stride, outCh, frames, static_cast<float*>(out), [](float a) { return a; });
  } else if (outBytes == 1) {
    interleave(accum, stride, outCh, frames, static_cast<uint8_t*>(out), [](float a) -> uint8_t {
      // Unsigned 8-bit output has its silence at 128.
      const float v = a * 128.0f + 128.0f;
      return v >= 255.0f ? 255 : v <= 0.0f ? 0 : static_cast<uint8_t>(v);
    });
  }
  // Stored after mixing, so the next block measures start times from the end of this one.
  Mixer_LastBlockTime.store(Clock_Now(), std::memory_order_relaxed);
}

void Mixer_AdvanceSources(ALCdevice_struct* dev, int32_t frames) {
  ALCcontext* c = alcGetCurrentContext();
  if (!c || !dev || frames <= 0) return;
  NamedMutexLock hold(c->mutex);
  for (MixerSource* s = c->sourceHead; s; s = s->next) {
    if (s->state != AL_PLAYING || !s->current) continue;
    MixerBuffer* buf = s->current;
    if (buf->frameCount == 0) {
      // A buffer that never received data can hold no position.
      s->playPos = 0;
      s->state = AL_STOPPED;
      // Skipping here also keeps a zero-length buffer out of the loop below, where pos would
      // always be past its end.
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(s->framesToRender > 0 ? s->framesToRender : frames);
    // A source that has not been mixed yet (not heard, or no reader) moves at its plain pitch.
    const float pf = s->pitchFactor > 0 ? s->pitchFactor : 1.0f;
    // Has to be the same step the render used, or the next block would not continue where this
    // one's samples ended.
    const uint32_t step = Mixer_Step(pf, s->pitch, buf->frequency, dev->frequency);
    // The product needs 64 bits: 480 frames at a step of 8192 are only 3932160, or 240 whole
    // frames, but a high pitch soon exceeds 32 bits.
    const uint64_t total = static_cast<uint64_t>(n) * step + s->playFrac;
    uint64_t pos = s->playPos + (total >> 14);
    s->playFrac = static_cast<uint32_t>(total & 16383);
    // Repeats because one block can run through several short buffers of a queue.
    while (pos >= buf->frameCount) {
      const uint64_t excess = pos - buf->frameCount;
      if (s->looping && buf->frameCount > buf->loopStart) {
        pos = buf->loopStart + excess % (buf->frameCount - buf->loopStart);
      } else if (s->queueHead) {
        MixerBuffer* nb = buf->queueNext;
        // Counts each buffer that has been played to its end, the last one included.
        ++s->processed;
        if (!nb || nb->frameCount == 0) {
          pos = 0;
          s->state = AL_STOPPED;
          // The last buffer stays current, so a later queueing can resume from it.
          break;
        }
        buf = nb;
        s->current = nb;
        // The frames beyond the old buffer's end carry over, so the join neither repeats nor drops
        // any.
        pos = nb->loopStart + excess;
      } else {
        pos = 0;
        s->state = AL_STOPPED;
        break;
      }
    }
    // By now pos is below the current buffer's frame count, or 0 after a stop, so it fits 32 bits.
    s->playPos = static_cast<uint32_t>(pos);
  }
}
