// The 14 built-in particle shapes: 64 x 64 alpha pictures (white in every pixel when made into
// textures), drawn here from small formulas so that nothing has to be shipped.
#include <algorithm>
#include <array>
#include <cmath>

#include "draw/particles.h"

namespace {

constexpr int kSize = 64;
constexpr float kPi = 3.14159265358979323846f;
using Picture = std::array<uint8_t, kSize * kSize>;

// Coverage of a pixel by an inside test, 4 x 4 samples.
template <class Inside>
float coverage(int px, int py, Inside inside) {
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) hits += inside(px + (sx + 0.5f) / 4, py + (sy + 0.5f) / 4) ? 1 : 0;
  return hits / 16.0f;
}

uint8_t toByte(float v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

float distSegment(float x, float y, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  float qx = ax + t * dx - x, qy = ay + t * dy - y;
  return std::sqrt(qx * qx + qy * qy);
}

// The corners and segments below are worked out once: the tests run for 16 samples of each of
// the 4096 pixels, and the trigonometry in them was most of the start-up's picture making.
struct StarCorners {
  float vx[10], vy[10];
  StarCorners() {
    for (int i = 0; i < 10; ++i) {
      float r = (i % 2 == 0) ? 31.0f : 12.5f;
      float a = -kPi / 2 + i * kPi / 5;
      vx[i] = 32 + r * std::cos(a);
      vy[i] = 33 + r * std::sin(a);
    }
  }
};

bool insideStar(float x, float y) {
  // Even-odd test against the ten corners of a five-pointed star, point up.
  static const StarCorners corners;
  const float* vx = corners.vx;
  const float* vy = corners.vy;
  bool in = false;
  for (int i = 0, j = 9; i < 10; j = i++)
    if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) in = !in;
  return in;
}

// The flake's 30 segments: six arms, each with two pairs of side branches.
struct FlakeSegments {
  float ax[30], ay[30], bx[30], by[30];
  FlakeSegments() {
    int n = 0;
    auto add = [&](float x0, float y0, float x1, float y1) { ax[n] = x0, ay[n] = y0, bx[n] = x1, by[n] = y1, ++n; };
    for (int arm = 0; arm < 6; ++arm) {
      float a = arm * kPi / 3, ca = std::cos(a), sa = std::sin(a);
      add(32, 32, 32 + 28 * ca, 32 + 28 * sa);
      for (float along : {12.0f, 20.0f}) {
        float x0 = 32 + along * ca, y0 = 32 + along * sa, len = along == 12.0f ? 8.0f : 5.0f;
        for (float turn : {kPi / 4, -kPi / 4}) {
          float b = a + turn;
          add(x0, y0, x0 + len * std::cos(b), y0 + len * std::sin(b));
        }
      }
    }
  }
};

float snowArms(float x, float y) {
  static const FlakeSegments f;
  float best = 1e9f;
  for (int i = 0; i < 30; ++i) best = std::min(best, distSegment(x, y, f.ax[i], f.ay[i], f.bx[i], f.by[i]));
  return best;
}

// The rays' angles and lengths, for the bright core with rays.
struct Rays {
  float len[7], cx[7], cy[7];
  Rays() {
    for (int i = 0; i < 7; ++i) {
      const float ra = i * (2 * kPi / 7) + 0.35f * std::sin(i * 2.3f);
      len[i] = 18 + 11 * std::fabs(std::sin(i * 1.7f + 0.5f));
      cx[i] = std::cos(ra);
      cy[i] = std::sin(ra);
    }
  }
};

float pixelValue(int shape, int px, int py) {
  float x = px + 0.5f - 32, y = py + 0.5f - 32;
  float r = std::sqrt(x * x + y * y);
  float a = std::atan2(y, x);
  switch (shape) {
    case 0:  // a dot of a few pixels
      return std::clamp(3.0f - r, 0.0f, 1.0f);
    case 1:  // a disc with a soft rim
      return std::clamp((31.5f - r) / 2.5f, 0.0f, 1.0f);
    case 2:
      return 1.0f;
    case 3:  // a horizontal bar, 56 x 10
      return coverage(px, py, [](float sx, float sy) { return sx >= 4 && sx < 60 && sy >= 27 && sy < 37; });
    case 4:
      return coverage(px, py, insideStar);
    case 5:  // a thin circle outline
      return std::clamp(1.0f - std::fabs(r - 29.5f) / 1.5f, 0.0f, 1.0f);
    case 6: {  // a broad ring, strongest at its outer edge
      if (r < 14) return 0.0f;
      float rise = (r - 14) / 16;
      return std::clamp(std::min(rise, (31.5f - r) / 1.5f), 0.0f, 1.0f);
    }
    case 7:  // a radial gradient
      return std::clamp(1.0f - r / 32, 0.0f, 1.0f);
    case 8: {  // a soft glow with a bright core
      float glow = std::pow(std::clamp(1.0f - r / 32, 0.0f, 1.0f), 2.0f);
      return std::clamp(glow + std::clamp((5.0f - r) / 2, 0.0f, 1.0f), 0.0f, 1.0f);
    }
    case 9: {  // a bright core with rays
      float core = std::clamp((4.0f - r) / 2, 0.0f, 1.0f);
      static const Rays k;
      float rays = 0;
      for (int i = 0; i < 7; ++i) {
        const float len = k.len[i];
        float d = distSegment(px + 0.5f, py + 0.5f, 32, 32, 32 + len * k.cx[i], 32 + len * k.cy[i]);
        rays = std::max(rays, std::clamp(1.2f - d, 0.0f, 1.0f) * std::clamp(1.0f - r / (len + 1), 0.0f, 1.0f));
      }
      return std::max(core, rays);
    }
    case 10: {  // an irregular bright blob
      float edge = 22 + 5 * std::sin(3 * a + 0.4f) + 3 * std::sin(5 * a + 1.3f) + 2 * std::sin(8 * a + 2.1f);
      return std::clamp((edge - r) / 6, 0.0f, 1.0f);
    }
    case 11: {  // a faint cloud, alpha at most 92
      static const float blobs[5][3] = {{26, 30, 13}, {38, 28, 12}, {32, 38, 12}, {20, 38, 9}, {44, 37, 9}};
      float v = 0;
      for (const auto& b : blobs) {
        float dx = px + 0.5f - b[0], dy = py + 0.5f - b[1];
        v = std::max(v, std::exp(-(dx * dx + dy * dy) / (2 * b[2] * b[2] / 2)));
      }
      float fade = std::clamp((31.5f - r) / 3, 0.0f, 1.0f);
      return v * fade * (92.0f / 255.0f);
    }
    case 12: {  // a soft blob with a denser centre
      float wobble = 1 + 0.12f * std::sin(4 * a + 0.7f);
      float v = 0.7f * std::exp(-(r * r) / (2 * 13 * 13 * wobble)) + 0.3f * std::exp(-(r * r) / (2 * 5 * 5));
      return v * std::clamp((31.5f - r) / 3, 0.0f, 1.0f);
    }
    case 13:  // a six-armed flake
      return coverage(px, py, [](float sx, float sy) { return snowArms(sx, sy) <= 1.5f; });
    default:
      return 0.0f;
  }
}

std::array<Picture, kParticleShapeCount> makeAll() {
  std::array<Picture, kParticleShapeCount> all{};
  for (int s = 0; s < kParticleShapeCount; ++s)
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) all[size_t(s)][size_t(y * kSize + x)] = toByte(pixelValue(s, x, y));
  return all;
}

}  // namespace

const uint8_t* Particles_ShapeAlpha(int32_t shape) {
  if (shape < 0 || shape >= kParticleShapeCount) return nullptr;
  static const std::array<Picture, kParticleShapeCount> all = makeAll();
  return all[size_t(shape)].data();
}
