#include "gfx/bitmap.h"

#include <cstring>

namespace {
bool transparent(uint32_t p) {
  return p < 0x1000000u;
}
}  // namespace

CBitmap32 CBitmap32::CreateBlank(int32_t width, int32_t height, uint32_t colour) {
  CBitmap32 b;
  b.valid_ = true;
  b.width_ = width < 1 ? 1 : width;
  b.height_ = height < 1 ? 1 : height;
  uint32_t word = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  b.pixels_.assign(size_t(b.width_) * b.height_, word);
  return b;
}

CBitmap32 CBitmap32::FromRGBA(const uint8_t* rgba, int32_t width, int32_t height, bool removeBackground, bool smooth) {
  CBitmap32 b;
  if (!rgba || width <= 0 || height <= 0) return b;
  b.valid_ = true;
  b.width_ = width;
  b.height_ = height;
  b.pixels_.resize(size_t(width) * height);
  std::memcpy(b.pixels_.data(), rgba, b.pixels_.size() * 4);
  if (removeBackground) {
    b.RemoveBackground();
    if (smooth) b.SmoothEdges();
  }
  return b;
}

CBitmap32 CBitmap32::FromRGB(const uint8_t* rgb, int32_t width, int32_t height, bool removeBackground, bool smooth) {
  CBitmap32 b;
  if (!rgb || width <= 0 || height <= 0) return b;
  b.valid_ = true;
  b.width_ = width;
  b.height_ = height;
  b.pixels_.resize(size_t(width) * height);
  for (size_t i = 0; i < b.pixels_.size(); ++i)
    b.pixels_[i] = 0xFF000000u | uint32_t(rgb[i * 3 + 2]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3];
  if (removeBackground) {
    b.RemoveBackground();
    if (smooth) b.SmoothEdges();
  }
  return b;
}

void CBitmap32::Copy(const CBitmap32& o) {
  valid_ = o.valid_;
  width_ = o.width_;
  height_ = o.height_;
  pixels_ = o.valid_ ? o.pixels_ : std::vector<uint32_t>{};
}

void CBitmap32::CopyRect(const CBitmap32& o, int32_t x, int32_t y, int32_t w, int32_t h) {
  valid_ = false;
  width_ = height_ = 0;
  pixels_.clear();
  if (!o.valid_ || x < 0 || y < 0 || w < 0 || h < 0 || x + w > o.width_ || y + h > o.height_) return;
  valid_ = true;
  width_ = w;
  height_ = h;
  pixels_.resize(size_t(w) * h);
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(&pixels_[size_t(r) * w], &o.pixels_[size_t(y + r) * o.width_ + x], size_t(w) * 4);
}

BitmapRect CBitmap32::OpaqueBounds() const {
  if (!valid_ || width_ == 0 || height_ == 0) return {0, 0, 0, 0};
  BitmapRect r{width_ - 1, height_ - 1, 0, 0};
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      if (transparent(At(x, y))) continue;
      if (x < r.left) r.left = x;
      if (x > r.right) r.right = x;
      if (y < r.top) r.top = y;
      if (y > r.bottom) r.bottom = y;
    }
  return r;
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!valid_ || (w == width_ && h == height_) || w <= 0 || h <= 0) return;
  std::vector<uint32_t> out(size_t(w) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int64_t sx = int64_t(x) * width_ / w, sy = int64_t(y) * height_ / h;
      if (sx < width_ && sy < height_) out[size_t(y) * w + x] = At(int32_t(sx), int32_t(sy));
    }
  pixels_.swap(out);
  width_ = w;
  height_ = h;
}

void CBitmap32::AlphaFromBrightness(const CBitmap32* o) {
  if (!valid_ || !o || !o->valid_) return;
  int32_t w = width_ < o->width_ ? width_ : o->width_, h = height_ < o->height_ ? height_ : o->height_;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t q = o->At(x, y);
      uint32_t bright = ((q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF)) / 3;
      uint32_t& p = At(x, y);
      uint32_t a = p >> 24;
      if (bright < a) a = bright;
      p = (p & 0xFFFFFFu) | (a << 24);
    }
}

void CBitmap32::RemoveBackground() {
  if (!valid_ || pixels_.empty()) return;
  uint32_t key = At(0, height_ - 1) & 0xFFFFFFu;
  for (uint32_t& p : pixels_)
    if ((p & 0xFFFFFFu) == key) p &= 0xFFFFFFu;
  BleedEdges();
}

void CBitmap32::BleedEdges() {
  if (!valid_) return;
  // Colours are taken from pixels that were opaque before the walk, so a bled pixel never
  // passes its colour on.
  std::vector<uint32_t> src = pixels_;
  auto opaque = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && !transparent(src[size_t(y) * width_ + x]);
  };
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      if (!transparent(src[size_t(y) * width_ + x])) continue;
      const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
      for (int k = 0; k < 4; ++k) {
        if (!opaque(x + dx[k], y + dy[k])) continue;
        uint32_t& p = At(x, y);
        p = (p & 0xFF000000u) | (src[size_t(y + dy[k]) * width_ + x + dx[k]] & 0xFFFFFFu);
        break;
      }
    }
}

void CBitmap32::SmoothEdges() {
  if (!valid_) return;
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      if (!transparent(At(x, y))) continue;
      for (int32_t yy = y - 1; yy <= y + 1; ++yy)
        for (int32_t xx = x - 1; xx <= x + 1; ++xx) {
          if (xx < 0 || yy < 0 || xx >= width_ || yy >= height_) continue;
          uint32_t& p = At(xx, yy);
          uint32_t a = p >> 24;
          if (a >= 32) p = (p & 0xFFFFFFu) | ((a - 32) << 24);
        }
    }
}
