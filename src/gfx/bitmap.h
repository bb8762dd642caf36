// CBitmap32: the plain 32-bit CPU bitmap sprites, backgrounds, surfaces and textures exchange.
// A pixel word holds alpha in bits 24-31; the colour channels keep their source's byte order
// (decoders and read-back give red in bits 0-7). A pixel is fully transparent when its word is
// below 0x1000000. Every operation on an invalid bitmap does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BitmapRect {
  int32_t left, top, right, bottom;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  virtual ~CBitmap32() = default;

  // Width and height raised to at least 1; every pixel the script colour (red in the low byte)
  // as the word 0xAARRGGBB with alpha 255.
  static CBitmap32 CreateBlank(int32_t width, int32_t height, uint32_t colour);
  // From RGBA bytes (red first): the word b3 << 24 | b2 << 16 | b1 << 8 | b0.
  static CBitmap32 FromRGBA(const uint8_t* rgba, int32_t width, int32_t height, bool removeBackground = false,
                            bool smooth = false);
  // From 3-byte pixels (b0, b1, b2) with alpha 255.
  static CBitmap32 FromRGB(const uint8_t* rgb, int32_t width, int32_t height, bool removeBackground = false,
                           bool smooth = false);

  void Copy(const CBitmap32& other);
  void CopyRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);
  void Assign(const CBitmap32& other) { Copy(other); }
  BitmapRect OpaqueBounds() const;
  void Resize(int32_t width, int32_t height);
  void AlphaFromBrightness(const CBitmap32* other);
  void RemoveBackground();
  void BleedEdges();
  void SmoothEdges();

  bool Valid() const { return valid_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t ByteSize() const { return valid_ ? width_ * height_ * 4 : 0; }
  const uint32_t* PixelData() const { return pixels_.data(); }
  uint32_t* PixelData() { return pixels_.data(); }
  uint32_t& At(int32_t x, int32_t y) { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }
  uint32_t At(int32_t x, int32_t y) const { return pixels_[size_t(y) * size_t(width_) + size_t(x)]; }

 private:
  bool valid_ = false;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};
