#include "gfx/bitmap.h"

#include "core/byte_stream.h"

#include <cstring>
#include <vector>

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

// ---- TBitmap and its loader ----

namespace {

constexpr int32_t kHeaderSize = 52;

int32_t rd32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void wr32(uint8_t* p, int32_t v) {
  std::memcpy(p, &v, 4);
}
void writeHeader(uint8_t* b, int32_t fileSize, int32_t w, int32_t h, int32_t bits) {
  std::memset(b, 0, kHeaderSize);
  wr32(b, fileSize);
  wr32(b + 8, kHeaderSize);
  wr32(b + 12, 40);
  wr32(b + 16, w);
  wr32(b + 20, h);
  b[24] = 1;
  b[26] = uint8_t(bits);
}

}  // namespace

int32_t TBitmap_FormatFromBitCount(int32_t bits) {
  switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
  }
}

int32_t TBitmap_Stride(int32_t format, int32_t width) {
  switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4: case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
  }
}

TBitmap::~TBitmap() {
  delete[] block_;
}

void TBitmap::SetWidth(int32_t w) {
  width_ = w;
  ++changes_;
  stride_ = TBitmap_Stride(format_, width_);
}
void TBitmap::SetHeight(int32_t h) {
  height_ = h;
  ++changes_;
}
void TBitmap::SetFormat(int32_t f) {
  format_ = f;
  ++changes_;
  stride_ = TBitmap_Stride(format_, width_);
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** address, int32_t* stride) {
  if (!block_) {
    int64_t bytes = int64_t(stride_) * (height_ > 0 ? height_ : 0) + kHeaderSize;
    if (bytes > (int64_t(1) << 31) - 1) bytes = kHeaderSize;
    block_ = new uint8_t[size_t(bytes)]();
    size_ = int32_t(bytes);
    wr32(block_ + 8, kHeaderSize);
    pixels_ = block_ + kHeaderSize;
  }
  if (address) *address = pixels_ + int64_t(row) * stride_;
  if (stride) *stride = stride_;
  return pixels_;
}

bool TBitmap::ReadHeader(int32_t bias) {
  if (!block_ || size_ < kHeaderSize) return false;
  int32_t offset = rd32(block_ + 8) - bias;
  int32_t w = rd32(block_ + 16), h = rd32(block_ + 20);
  int32_t bits = block_[26] | (block_[27] << 8);
  int32_t f = TBitmap_FormatFromBitCount(bits);
  int32_t s = TBitmap_Stride(f, w);
  int32_t rows = h < 0 ? -h : h;
  if (offset < 0 || w < 0 || offset > size_ || int64_t(s) * rows > int64_t(size_ - offset)) return false;
  pixels_ = block_ + offset;
  width_ = w, height_ = rows, format_ = f, stride_ = s;
  return true;
}

void TBitmap::Assign(const IBitmap* other) {
  delete[] block_;
  block_ = pixels_ = nullptr;
  size_ = 0;
  width_ = other ? other->GetWidth() : 0;
  height_ = other ? other->GetHeight() : 0;
  auto* t = dynamic_cast<const TBitmap*>(other);
  if (t && t->block_) {
    block_ = new uint8_t[size_t(t->size_)];
    std::memcpy(block_, t->block_, size_t(t->size_));
    size_ = t->size_;
    if (!ReadHeader(0)) {
      // Built in memory with its pixels at 52.
      pixels_ = block_ + kHeaderSize;
      format_ = t->format_, stride_ = t->stride_;
    }
  }
  ++changes_;
}

void TBitmap::FreePixels() {
  delete[] block_;
  block_ = pixels_ = nullptr;
  size_ = 0;
  ++changes_;
}

void TBitmap::Attach(uint8_t* block, int32_t size) {
  delete[] block_;
  block_ = block;
  size_ = size;
  pixels_ = nullptr;
  if (block_ && size_ >= kHeaderSize) {
    int32_t offset = rd32(block_ + 8);
    width_ = rd32(block_ + 16);
    height_ = rd32(block_ + 20);
    pixels_ = (offset >= 0 && offset <= size_) ? block_ + offset : block_ + kHeaderSize;
  }
  format_ = 7;
  stride_ = width_ * 4;
  ++changes_;
}

void TBitmap::Load(ByteStream* stream) {
  if (!stream || stream->position >= stream->capacity) return;
  uint8_t signature[2] = {0, 0};
  stream->Read(signature, 2);
  if ((signature[0] | signature[1] << 8) != 19778) return;
  // The file runs to the stream's end; LoadBMP takes it from its signature.
  const int64_t rest = stream->capacity - stream->position;
  if (rest < 0 || rest > (int64_t(1) << 30)) return;
  std::vector<uint8_t> file(size_t(rest) + 2);
  file[0] = signature[0], file[1] = signature[1];
  stream->Read(file.data() + 2, rest);
  LoadBMP(file.data(), file.size());
}

bool TBitmap::LoadBMP(const uint8_t* bytes, size_t size) {
  if (!bytes || size < 2 + kHeaderSize || bytes[0] != 'B' || bytes[1] != 'M' || size > (size_t(1) << 30)) return false;
  delete[] block_;
  size_ = int32_t(size - 2);
  block_ = new uint8_t[size_t(size_)];
  std::memcpy(block_, bytes + 2, size_t(size_));
  ++changes_;
  int32_t rawHeight = rd32(block_ + 20);
  if (!ReadHeader(2)) {
    FreePixels();
    return false;
  }
  // BMP rows are padded to four bytes and stored bottom-up (unless the height is negative).
  int32_t padded = (stride_ + 3) & ~3;
  if (int64_t(padded) * height_ > int64_t(block_ + size_ - pixels_)) padded = stride_;
  std::vector<uint8_t> rows(size_t(stride_) * size_t(height_));
  for (int32_t y = 0; y < height_; ++y) {
    int32_t src = rawHeight < 0 ? y : height_ - 1 - y;
    std::memcpy(&rows[size_t(y) * stride_], pixels_ + int64_t(src) * padded, size_t(stride_));
  }
  if (format_ == 3) {
    // 8-bit pixels through the palette after the information header (B, G, R, 0 entries).
    const uint8_t* palette = block_ + 12 + 40;
    int64_t entries = (pixels_ - palette) / 4;
    int32_t total = width_ * height_ * 4 + kHeaderSize;
    auto* out = new uint8_t[size_t(total)];
    writeHeader(out, total, width_, height_, 32);
    for (size_t i = 0; i < rows.size(); ++i) {
      uint8_t idx = rows[i];
      uint8_t* d = out + kHeaderSize + i * 4;
      if (idx < entries) d[0] = palette[idx * 4], d[1] = palette[idx * 4 + 1], d[2] = palette[idx * 4 + 2];
      else d[0] = d[1] = d[2] = 0;
      d[3] = 0xFF;
    }
    delete[] block_;
    block_ = out;
    size_ = total;
    pixels_ = block_ + kHeaderSize;
    format_ = 7;
    stride_ = width_ * 4;
    return true;
  }
  std::memcpy(pixels_, rows.data(), rows.size());
  return true;
}

BitmapLoader* BitmapLoader::FromPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  auto* l = new BitmapLoader;
  int64_t bytes = int64_t(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4;
  l->size_ = int32_t(bytes + kHeaderSize);
  l->block_ = new uint8_t[size_t(l->size_)];
  writeHeader(l->block_, l->size_, width, height, 32);
  if (pixels && bytes) std::memcpy(l->block_ + kHeaderSize, pixels, size_t(bytes));
  return l;
}

TBitmap* BitmapLoader::GetFrame(int32_t n) const {
  if (n < 0 || n >= FrameCount()) return nullptr;
  auto* copy = new uint8_t[size_t(size_)];
  std::memcpy(copy, block_, size_t(size_));
  TBitmap* t = TBitmap::CreateEmpty();
  t->Attach(copy, size_);
  return t;
}

CBitmap32 CBitmap32::FromBitmapFlags(IBitmap* bitmap, bool removeBackground, bool smooth) {
  CBitmap32 b;
  if (!bitmap || (bitmap->GetFormat() != 6 && bitmap->GetFormat() != 7)) return b;
  int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight(), stride = 0;
  uint8_t* row0 = nullptr;
  bitmap->Lock(0, &row0, &stride);
  if (w <= 0 || h <= 0 || !row0) {
    bitmap->Unlock(row0);
    return b;
  }
  b.valid_ = true;
  b.width_ = w;
  b.height_ = h;
  b.pixels_.resize(size_t(w) * size_t(h));
  bool rgb = bitmap->GetFormat() == 6;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = row0 + int64_t(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = r + x * (rgb ? 3 : 4);
      uint32_t a = rgb ? 0xFFu : p[3];
      b.pixels_[size_t(y) * w + x] = a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  bitmap->Unlock(row0);
  if (removeBackground) {
    b.RemoveBackground();
    if (smooth) b.SmoothEdges();
  }
  return b;
}

CBitmap32 CBitmap32::FromIBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
  if (bitmap && (bitmap->GetFormat() == 6 || bitmap->GetFormat() == 7))
    return FromBitmapFlags(bitmap, removeBackground, smooth);
  TBitmap empty;
  if (bitmap) empty.Assign(bitmap);
  return FromBitmapFlags(bitmap ? &empty : nullptr, removeBackground, smooth);
}

CBitmap32 CBitmap32::FromIBitmapFlags(IBitmap* bitmap, bool removeBackground, bool smooth) {
  if (!bitmap || bitmap->GetFormat() != 7) return CBitmap32{};
  return FromBitmapFlags(bitmap, removeBackground, smooth);
}

CBitmap32 CBitmap32::FromIBitmapSelect(IBitmap* bitmap, bool removeBackground, bool smooth, bool direct) {
  CBitmap32 out;
  out.Assign(direct ? FromIBitmapFlags(bitmap, removeBackground, smooth) : FromIBitmap(bitmap, removeBackground, smooth));
  return out;
}

TBitmap* CBitmap32::ToTBitmap() const {
  if (!valid_) return nullptr;
  TBitmap* t = TBitmap::CreateEmpty();
  t->SetFormat(7);
  t->SetWidth(width_);
  t->SetHeight(height_);
  uint8_t* row0 = nullptr;
  int32_t stride = 0;
  t->Lock(0, &row0, &stride);
  for (int32_t y = 0; y < height_; ++y) std::memcpy(row0 + int64_t(y) * stride, &pixels_[size_t(y) * width_], size_t(width_) * 4);
  t->Unlock(row0);
  return t;
}
