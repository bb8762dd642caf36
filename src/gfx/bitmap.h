// CBitmap32: the plain 32-bit CPU bitmap sprites, backgrounds, surfaces and textures exchange.
// A pixel word holds alpha in bits 24-31; the colour channels keep their source's byte order
// (decoders and read-back give red in bits 0-7). A pixel is fully transparent when its word is
// below 0x1000000. Every operation on an invalid bitmap does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteStream;

// Pixel format codes by BMP bit count: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6,
// anything else -> 7 (32-bit). Rows have no padding beyond the strides these give.
int32_t TBitmap_FormatFromBitCount(int32_t bits);
int32_t TBitmap_Stride(int32_t format, int32_t width);

// A bitmap laid out like a BMP file in memory without its two signature bytes: a 52-byte header
// (file size, reserved, pixel offset, header size 40, width, height, planes, bit count,
// compression, ...) then the pixels.
class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void Load(ByteStream* stream) = 0;
  virtual void SetWidth(int32_t w) = 0;
  virtual int32_t GetWidth() const = 0;
  virtual void SetHeight(int32_t h) = 0;
  virtual int32_t GetHeight() const = 0;
  virtual void SetFormat(int32_t f) = 0;
  virtual int32_t GetFormat() const = 0;
  virtual uint8_t* Lock(int32_t row, uint8_t** address, int32_t* stride) = 0;
  virtual void Unlock(uint8_t* address) = 0;
  virtual void Assign(const IBitmap* other) = 0;
  virtual void FreePixels() = 0;
  virtual void* GetInfo() const = 0;
  virtual void Attach(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
 public:
  static TBitmap* CreateEmpty() { return new TBitmap; }
  ~TBitmap() override;
  void Load(ByteStream* stream) override;
  void SetWidth(int32_t w) override;
  int32_t GetWidth() const override { return width_; }
  void SetHeight(int32_t h) override;
  int32_t GetHeight() const override { return height_; }
  void SetFormat(int32_t f) override;
  int32_t GetFormat() const override { return format_; }
  uint8_t* Lock(int32_t row, uint8_t** address, int32_t* stride) override;
  void Unlock(uint8_t*) override {}
  void Assign(const IBitmap* other) override;
  void FreePixels() override;
  void* GetInfo() const override { return nullptr; }
  // Takes the block (allocated with new[]) as its own.
  void Attach(uint8_t* block, int32_t size) override;
  // Reads a BMP file's bytes after the signature; false for a malformed one.
  bool LoadBMP(const uint8_t* bytes, size_t size);
  int32_t Stride() const { return stride_; }
  int32_t ChangeCount() const { return changes_; }
  const uint8_t* Block() const { return block_; }
  int32_t BlockSize() const { return size_; }

 private:
  // Takes pixel address, size and format from the block's header; pixelOffsetBias is 2 for a
  // block read from a file (its offset counts the signature).
  bool ReadHeader(int32_t pixelOffsetBias);
  uint8_t* block_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int32_t size_ = 0, format_ = 7, width_ = 0, height_ = 0, stride_ = 0, changes_ = -1;
};

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool Load() = 0;
  virtual int32_t FrameCount() const = 0;
  virtual TBitmap* GetFrame(int32_t n) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
 public:
  // A loader of one frame: a 52-byte header then a copy of the pixels (4 bytes each).
  static BitmapLoader* FromPixels(const uint8_t* pixels, int32_t width, int32_t height);
  ~BitmapLoader() override { delete[] block_; }
  bool Load() override { return false; }
  int32_t FrameCount() const override { return 1; }
  // A new bitmap on a copy of the block; null for n outside the frames.
  TBitmap* GetFrame(int32_t n) const override;

 private:
  uint8_t* block_ = nullptr;
  int32_t size_ = 0;
};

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

  // From an IBitmap of format 6 or 7 (anything else: invalid).
  static CBitmap32 FromBitmapFlags(IBitmap* bitmap, bool removeBackground, bool smooth);
  static CBitmap32 FromIBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
  // Format 7 only.
  static CBitmap32 FromIBitmapFlags(IBitmap* bitmap, bool removeBackground, bool smooth);
  static CBitmap32 FromIBitmapSelect(IBitmap* bitmap, bool removeBackground, bool smooth, bool direct);
  // A new format-7 TBitmap of the pixels; null when invalid.
  TBitmap* ToTBitmap() const;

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
