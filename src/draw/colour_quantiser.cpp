/*
 * Trains a small network on sampled pixels and turns it into a palette sorted by green that can be
 * searched quickly. The calls go Setup, Learn, Finish, Search: Setup copies the pixels and seeds
 * the neurons, Learn pulls them towards the samples, and Finish rounds them and builds the green
 * index that Search starts from. The first three neurons are never trained, so their colours reach
 * the palette as Setup set them. Sorting moves the entries, so a palette position is not a neuron
 * number.
 */
#include "draw/colour_quantiser.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr int32_t kCycles = 100;
constexpr int32_t kSpecials = 3;
constexpr int32_t kBackground = 2;
constexpr int32_t kCutNetSize = 253;
// The radius is stored 64 times too large so that it can shrink in small steps; 2048 starts it at
// 32 neurons.
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitBiasRadius = 2048;
constexpr int32_t kRadiusDecrease = 30;
constexpr int32_t kInitAlpha = 1024;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;

// A radius of 1 is reported as 0, because the exclusive bounds in AlterNeighbours would leave no
// neuron to move.
int32_t radiusOf(int32_t biasRadius) {
  int32_t r = biasRadius >> kRadiusBiasShift;
  return r <= 1 ? 0 : r;
}

}  // namespace

// A prime that does not divide count makes the walk reach every pixel before it repeats. For 998
// pixels 499 divides, so the step is 491.
int32_t ColourQuantiser::StepFor(int32_t count) {
  if (count % 499 != 0) return 499;
  if (count % 491 != 0) return 491;
  if (count % 487 != 0) return 487;
  return 503;
}

// On failure the earlier state is left untouched. Force lifts the minimum size but still refuses
// an empty frame.
bool ColourQuantiser::Setup(const uint32_t* pixels, int32_t count, int32_t sampleFactor, bool force) {
  if (!pixels || count <= 0 || (count < kMinPixels && !force)) return false;
  pixels_.assign(pixels, pixels + count);
  count_ = count;
  sampleFactor_ = std::max(sampleFactor, 1);
  for (double& c : network_[0]) c = 0;
  for (double& c : network_[1]) c = 255;
  uint32_t first = pixels_[0];
  network_[kBackground][0] = double((first >> 16) & 0xFF);
  network_[kBackground][1] = double((first >> 8) & 0xFF);
  network_[kBackground][2] = double(first & 0xFF);
  // The trained neurons start as a grey ramp from 0 to about 254.
  for (int32_t i = kSpecials; i < kNetSize; ++i) {
    double grey = double(i - kSpecials) * 255.0 / double(kCutNetSize);
    for (double& c : network_[i]) c = grey;
  }
  for (int32_t i = 0; i < kNetSize; ++i) {
    freq_[i] = 1.0 / kNetSize;
    bias_[i] = 0;
  }
  return true;
}

// Finds two winners. The nearest neuron has its frequency raised and its bias lowered, while the
// one returned for training is the nearest after bias. Neurons that seldom win gather bias and so
// get their turn.
int32_t ColourQuantiser::Contest(double b, double g, double r) {
  double bestd = FLT_MAX, bestBiasd = FLT_MAX;
  int32_t best = kSpecials, bestBias = kSpecials;
  for (int32_t i = kSpecials; i < kNetSize; ++i) {
    const double* n = network_[i];
    double d = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
    if (d < bestd) {
      bestd = d;
      best = i;
    }
    double biased = d - bias_[i];
    if (biased < bestBiasd) {
      bestBiasd = biased;
      bestBias = i;
    }
    freq_[i] -= kBeta * freq_[i];
    bias_[i] += kBetaGamma * freq_[i];
  }
  freq_[best] += kBeta;
  bias_[best] -= kBetaGamma;
  return bestBias;
}

void ColourQuantiser::AlterSingle(double a, int32_t i, double b, double g, double r) {
  double* n = network_[i];
  n[0] -= (n[0] - b) * a;
  n[1] -= (n[1] - g) * a;
  n[2] -= (n[2] - r) * a;
}

// Moves the neurons on both sides of i, less with distance: for rad 4 the factors are a, 15a/16
// and 3a/4. The bounds are exclusive and keep the walk off the special neurons. rad must not be 0,
// as its square is the divisor.
void ColourQuantiser::AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r) {
  int32_t lo = std::max(i - rad, kSpecials - 1), hi = std::min(i + rad, kNetSize);
  int32_t j = i + 1, k = i - 1, q = 0;
  const double rr = double(rad) * rad;
  while (j < hi || k > lo) {
    double f = a * (rr - double(q) * q) / rr;
    ++q;
    if (j < hi) AlterSingle(f, j++, b, g, r);
    if (k > lo) AlterSingle(f, k--, b, g, r);
  }
}

void ColourQuantiser::Learn() {
  if (count_ <= 0) return;
  int32_t alpha = kInitAlpha, biasRadius = kInitBiasRadius, rad = radiusOf(biasRadius);
  int32_t samples = count_ / sampleFactor_;
  int32_t delta = std::max(samples / kCycles, 1);
  const int32_t step = Step();
  int64_t pos = 0;
  for (int32_t i = 0; i < samples;) {
    uint32_t p = pixels_[size_t(pos)];
    double b = double((p >> 16) & 0xFF), g = double((p >> 8) & 0xFF), r = double(p & 0xFF);
    // A pixel that equals a special colour exactly is already represented and trains nothing.
    int32_t j = -1;
    for (int32_t s = 0; s < kSpecials; ++s)
      if (network_[s][0] == b && network_[s][1] == g && network_[s][2] == r) {
        j = s;
        break;
      }
    if (j < 0) j = Contest(b, g, r);
    if (j >= kSpecials) {
      double a = double(alpha) / kInitAlpha;
      AlterSingle(a, j, b, g, r);
      if (rad > 0) AlterNeighbours(a, rad, j, b, g, r);
    }
    pos = (pos + step) % count_;
    ++i;
    // The rates drop about 100 times over a run. With sample factor 10 the first drop takes alpha
    // from 1024 to 993 and the radius from 32 to 30.
    if (i % delta == 0) {
      biasRadius -= biasRadius / kRadiusDecrease;
      alpha -= alpha / (30 + (sampleFactor_ - 1) / 3);
      rad = radiusOf(biasRadius);
    }
  }
}

void ColourQuantiser::Finish() {
  for (int32_t i = 0; i < kNetSize; ++i) {
    for (int c = 0; c < 3; ++c) colourNet_[i][c] = std::clamp(int32_t(network_[i][c] + 0.5), 0, 255);
    colourNet_[i][3] = i;
  }
  // A selection sort that swaps whole rows, so the neuron number travels with its colour.
  for (int32_t i = 0; i < kNetSize; ++i) {
    int32_t small = i;
    for (int32_t j = i + 1; j < kNetSize; ++j)
      if (colourNet_[j][1] < colourNet_[small][1]) small = j;
    if (small != i)
      for (int c = 0; c < 4; ++c) std::swap(colourNet_[i][c], colourNet_[small][c]);
  }
  int32_t previous = 0, start = 0;
  for (int32_t i = 0; i < kNetSize; ++i) {
    int32_t v = colourNet_[i][1];
    if (v == previous) continue;
    // A green value maps to the middle of its run: positions 10 to 19 give 15. Values with no
    // entry map to the start of the next higher run.
    greenIndex_[previous] = (start + i) >> 1;
    for (int32_t w = previous + 1; w < v; ++w) greenIndex_[w] = i;
    previous = v;
    start = i;
  }
  greenIndex_[previous] = (start + kNetSize - 1) >> 1;
  for (int32_t w = previous + 1; w < kNetSize; ++w) greenIndex_[w] = kNetSize - 1;
}

// Walks up and down from the green index at once, adding up the differences of the three channels.
// It relies on the order and index made by Finish.
int32_t ColourQuantiser::Search(int32_t b, int32_t g, int32_t r) const {
  g = std::clamp(g, 0, 255);
  int32_t i = greenIndex_[g], j = i - 1, bestd = 1000, best = -1;
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const int32_t* p = colourNet_[i];
      int32_t d = p[1] - g;
      // Green differences only grow in this direction, so once green alone reaches the best
      // distance this side is finished.
      if (d >= bestd) {
        i = kNetSize;
      } else {
        d = std::abs(d) + std::abs(p[0] - b);
        if (d < bestd) {
          d += std::abs(p[2] - r);
          if (d < bestd) {
            bestd = d;
            best = i;
          }
        }
        ++i;
      }
    }
    if (j >= 0) {
      const int32_t* p = colourNet_[j];
      int32_t d = g - p[1];
      if (d >= bestd) {
        j = -1;
      } else {
        d = std::abs(d) + std::abs(p[0] - b);
        if (d < bestd) {
          d += std::abs(p[2] - r);
          if (d < bestd) {
            bestd = d;
            best = j;
          }
        }
        --j;
      }
    }
  }
  return best < 0 ? 0 : best;
}
