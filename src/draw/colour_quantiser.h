// A neural-network colour quantiser: 256 neurons (three special ones: black, white and the
// background taken from the first pixel) learn a palette from a sample of a frame's pixels, then
// answer the nearest palette position of a colour by a search over the palette sorted by green.
//
// Pixels are RGBA words (red in bits 0-7, blue in 16-23). The sample visits pixelCount /
// sampleFactor pixels, stepping by a prime (499, 491, 487 or 503: the first that does not divide
// the pixel count) so that the samples spread over the whole frame.
#pragma once

#include <cstdint>
#include <vector>

class ColourQuantiser {
 public:
  static constexpr int32_t kNetSize = 256;
  static constexpr int32_t kMinPixels = 503;

  // False (and nothing set up) for fewer than kMinPixels pixels unless forced.
  bool Setup(const uint32_t* pixels, int32_t count, int32_t sampleFactor, bool force = false);
  void Learn();
  // Rounds the network into the colour network and sorts it by green with its index.
  void Finish();
  // Palette position of a colour (after Finish).
  int32_t Search(int32_t blue, int32_t green, int32_t red) const;
  // Entry i of the sorted palette: blue, green, red and the neuron it came from.
  const int32_t* Entry(int32_t i) const { return colourNet_[i]; }
  static int32_t StepFor(int32_t count);
  int32_t Step() const { return StepFor(count_); }

 private:
  int32_t Contest(double b, double g, double r);
  void AlterSingle(double a, int32_t i, double b, double g, double r);
  void AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r);

  double network_[kNetSize][3] = {};  // blue, green, red
  int32_t colourNet_[kNetSize][4] = {};
  int32_t greenIndex_[kNetSize] = {};
  double bias_[kNetSize] = {}, freq_[kNetSize] = {};
  std::vector<uint32_t> pixels_;
  int32_t count_ = 0;
  int32_t sampleFactor_ = 10;
};
