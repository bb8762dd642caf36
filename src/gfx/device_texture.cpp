/*
 * Keeps the texture records in one list and gives them GPU objects at first use, from encoded file
 * bytes, from a CPU copy, or empty when the record is to be drawn into. Making a record touches no
 * device, except for the frame target; binding, prefetching, reading back and target set-up go
 * through DeviceTexture_EnsureUploaded, which calls SetupD3DTexture when the GPU side is missing.
 * The stage array and the render-target levels hold plain pointers to these records, so releasing,
 * flushing and freeing have to clear them. Setting a target takes its texture off the stages, and
 * queued vertices are flushed before targets change, so that they land where they were meant to.
 */
#include "gfx/device_texture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/runtime_error.h"
#include "gfx/device_state.h"
#include "gfx/display.h"
#include "gfx/image_codec.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "script/builtins_resource.h"

DeviceTexture* WhiteTexture = nullptr;
DeviceTexture* FrameTarget = nullptr;

namespace {

DeviceTexture* g_all = nullptr;
// What the stages were last given, without ownership. A null entry stands for a stage that shows
// WhiteTexture's view, and BindStage skips its work when an entry already matches.
DeviceTexture* g_stages[8] = {};
// Level 0 plus the eight that RenderTarget_Push can add. The pointers own nothing.
RenderTargetLevel g_levels[9];
int32_t g_level = 0;
// The limit for sizes rounded to a power of two. It holds 2048 until DeviceTexture_SetMaxSize has
// asked the device.
int32_t g_maxSize = 2048;
// Read while a render target's GPU side is being built, so a change leaves targets that already
// have one as they are.
int32_t g_aaSamples = 0;
bool g_surfaceDepth = true;
// The name of the texture group listing a texture id, for the debug messages (the drawing area
// owns the groups); null: no group.
const char* (*g_groupOf)(int32_t) = nullptr;

const char* groupOf(const DeviceTexture* t) {
  return g_groupOf ? g_groupOf(t->textureId) : nullptr;
}

// The three header readers use memcpy because the bytes may start at an address not aligned for
// int32. Call them after isRaw has accepted the data.
int32_t rawWidth(const uint8_t* b) {
  int32_t v;
  std::memcpy(&v, b + 4, 4);
  return v;
}
int32_t rawHeight(const uint8_t* b) {
  int32_t v;
  std::memcpy(&v, b + 8, 4);
  return v;
}
int32_t rawMode(const uint8_t* b) {
  int32_t v;
  std::memcpy(&v, b + 12, 4);
  return v;
}
// 16 bytes are the tag and three int32 fields, so a page that passes has a whole header to read;
// its pixel rows are checked later, in SetupD3DTexture.
bool isRaw(const uint8_t* b, int32_t size) {
  return b && size >= 16 && std::memcmp(b, "RAW ", 4) == 0;
}
bool isPng(const uint8_t* b, int32_t size) {
  return b && size >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G';
}

// Rounds up to a power of two within the limit: 300 gives 512, 1 or less gives 1, and 3000 with a
// limit of 2048 gives 2048, less than was asked for.
int32_t pow2AtLeast(int32_t v, int32_t limit) {
  int32_t p = 1;
  while (p < v && p < limit) p <<= 1;
  // Matters for a limit that is no power of two: with 1500 the loop can stop at 2048, and 1500 is
  // returned.
  return p > limit ? limit : p;
}

// The list is doubly linked so that a free takes one record out without walking the others.
void unlink(DeviceTexture* t) {
  // Without a predecessor the record is the head if g_all says so; a record that is not in the
  // list leaves g_all alone.
  if (t->prev) t->prev->next = t->next;
  else if (g_all == t) g_all = t->next;
  if (t->next) t->next->prev = t->prev;
  t->prev = t->next = nullptr;
}

// Box-filters one level into the next (each side halved, a side of 1 stays 1).
void halveLevel(const uint8_t* src, int32_t w, int32_t h, uint8_t* dst, int32_t nw, int32_t nh) {
  // An odd side loses its last column or row: a width of 5 halves to 2, which reads columns 0 to
  // 3.
  for (int32_t y = 0; y < nh; ++y) {
    for (int32_t x = 0; x < nw; ++x) {
      int32_t sx = w > 1 ? x * 2 : 0, sy = h > 1 ? y * 2 : 0;
      for (int c = 0; c < 4; ++c) {
        // n is 4, 2 or 1, depending on which sides are already 1. The mean is rounded down: 255,
        // 255, 255 and 254 give 254.
        int sum = 0, n = 0;
        for (int dy = 0; dy < (h > 1 ? 2 : 1); ++dy)
          for (int dx = 0; dx < (w > 1 ? 2 : 1); ++dx) sum += src[((sy + dy) * w + sx + dx) * 4 + c], ++n;
        dst[(y * nw + x) * 4 + c] = static_cast<uint8_t>(sum / n);
      }
    }
  }
}

// Mode 1 asks for mips on its own, mode 2 for marked textures. Other modes, -1 included, build a
// single level.
bool mipsWanted(const DeviceTexture* t, int32_t mode) {
  return mode == 1 || (mode == 2 && (t->state & kTexMipMarked));
}

}  // namespace

DeviceTexture* DeviceTexture_All() {
  return g_all;
}

void DeviceTexture_SetAntialias(int32_t samples) {
  g_aaSamples = samples;
}
void DeviceTexture_SetSurfaceDepth(bool on) {
  g_surfaceDepth = on;
}
bool DeviceTexture_SurfaceDepth() {
  return g_surfaceDepth;
}
void DeviceTexture_SetGroupLookup(const char* (*groupOf)(int32_t textureId)) {
  g_groupOf = groupOf;
}
int32_t DeviceTexture_MaxSize() {
  return g_maxSize;
}

// A stage outside 0-7 answers -1, which DeviceTexture_EnsureUploaded takes as a reason to leave an
// existing GPU side as it is.
int32_t DeviceTexture_StageMipMode(int32_t stage) {
  if (stage < 0 || stage > 7) return -1;
  return static_cast<int32_t>(RenderState_GetSampler(g_RenderStates, stage, SS_MIPENABLE));
}

// Makes one of three kinds of record: an empty one for encoded bytes, an exact size without a CPU
// copy for a render target, or a rounded size with a CPU copy. No GPU object is made here; the
// record goes to the head of the list.
DeviceTexture* DeviceTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t flags, int32_t format) {
  auto* t = new DeviceTexture;
  t->format = format;
  // DeviceTexture_CreateFromFile passes 0 x 0 and fills in the size and the bytes itself.
  if (width <= 0 || height <= 0) {
    t->width = t->height = 0;
  } else if (flags & kTexCreateExact) {
    // No rounding and no limit here, and no CPU copy: SetupD3DTexture recognises a render target
    // by its having neither a copy nor encoded bytes.
    t->width = width;
    t->height = height;
    if (flags & kTexCreateDepth) t->state |= kTexDepth;
  } else {
    t->width = pow2AtLeast(width, g_maxSize);
    t->height = pow2AtLeast(height, g_maxSize);
    t->mipLimit = mipLimit;
    // The rows are packed at width * 4 bytes, with 16 spare bytes after the last. new[] leaves the
    // contents undefined until the caller writes them.
    size_t bytes = size_t(t->width) * size_t(t->height) * 4 + 16;
    t->cpuCopy = new uint8_t[bytes];
    t->pixels = reinterpret_cast<uint32_t*>(t->cpuCopy);
  }
  // A record made 0 x 0 takes neither flag.
  if (t->width > 0) {
    if (flags & kTexCreateMipMarked) t->state |= kTexMipMarked;
    if (flags & kTexCreateKeep) t->state |= kTexKeep;
  }
  t->next = g_all;
  if (g_all) g_all->prev = t;
  g_all = t;
  return t;
}

// The texture can be larger than the picture: 100 x 60 becomes 128 x 64, and info reports 128 x
// 64. A picture beyond the maximum size is cropped by DeviceTexture_UpdatePixels.
DeviceTexture* DeviceTexture_CreateFromRGBA(const void* rgba, int32_t width, int32_t height, TextureInfo* info) {
  DeviceTexture* t = DeviceTexture_Create(width, height, 0, 0, kTexFormatRGBA);
  DeviceTexture_UpdatePixels(t, width, height, rgba);
  if (info) *info = {t->width, t->height, 32};
  return t;
}

// Reads just the size and the pixel mode; decoding waits for SetupD3DTexture. Data that is neither
// kind returns null, and its bytes then stay with the caller even when ownBytes is set.
DeviceTexture* DeviceTexture_CreateFromFile(const uint8_t* bytes, int32_t size, TextureInfo* info, bool scalable,
                                            bool ownBytes) {
  DeviceTexture* t = nullptr;
  if (isRaw(bytes, size)) {
    t = DeviceTexture_Create(0, 0, 0, 0, rawMode(bytes) == 1 ? kTexFormat565 : kTexFormatRGBA);
    t->width = rawWidth(bytes);
    t->height = rawHeight(bytes);
    if (info) *info = {t->width, t->height, t->format == kTexFormat565 ? 16 : 32};
  } else if (isPng(bytes, size)) {
    t = DeviceTexture_Create(0, 0, 0, 0, kTexFormatRGBA);
    int32_t w = 1, h = 1;
    // A PNG whose size cannot be read still yields a record, of 1 x 1, so the caller gets a
    // texture and not null.
    if (!PNG_GetSize(bytes, size, &w, &h)) {
      DebugConsole->WriteFormatted("an error occured");
      w = h = 1;
    }
    t->width = w;
    t->height = h;
    if (!scalable) t->state |= kTexNoScale;
    if (info) *info = {w, h, 32};
  } else {
    return nullptr;
  }
  // The bytes must outlive the record, since they are read again whenever the GPU side is rebuilt
  // after a release.
  t->encoded = bytes;
  t->encodedSize = size;
  t->ownsEncoded = ownBytes;
  return t;
}

// Copies the part of the picture that fits into the top left of the CPU copy, then sends the whole
// copy to the GPU if there is a GPU side. A null rgba skips the copying and sends what the copy
// already holds. Having nothing to do also counts as success.
bool DeviceTexture_UpdatePixels(DeviceTexture* t, int32_t sw, int32_t sh, const void* rgba) {
  if (!t || sw <= 0 || sh <= 0 || t->width <= 0 || t->height <= 0) return true;
  t->opaque.clear();  // its texels change: what was opaque is no longer known
  if (t->format != kTexFormat565 && t->cpuCopy && rgba) {
    const auto* src = static_cast<const uint32_t*>(rgba);
    // For 100 x 60 in a 128 x 64 texture, cw is 100 and ch is 60; column 100 then repeats column
    // 99, and row 60 repeats row 59.
    int32_t cw = sw < t->width ? sw : t->width, ch = sh < t->height ? sh : t->height;
    uint32_t* dst = t->pixels;
    for (int32_t y = 0; y < ch; ++y) {
      std::memcpy(dst + size_t(y) * t->width, src + size_t(y) * sw, size_t(cw) * 4);
      // One repeated texel keeps linear filtering at the picture's edge from blending in the
      // padding.
      if (sw < t->width) dst[size_t(y) * t->width + cw] = src[size_t(y) * sw + cw - 1];
    }
    if (sh < t->height) {
      std::memcpy(dst + size_t(ch) * t->width, dst + size_t(ch - 1) * t->width, size_t(cw) * 4);
      // The corner is copied from the row above, where the repeated column is already written.
      if (sw < t->width) dst[size_t(ch) * t->width + cw] = dst[size_t(ch - 1) * t->width + cw - 1];
    }
  }
  // Without a GPU side nothing is lost, as SetupD3DTexture uploads the CPU copy at the next use.
  if (t->gpu && t->gpu->texture && GR_D3D_Context && t->cpuCopy)
    GR_D3D_Context->UpdateSubresource(t->gpu->texture, 0, nullptr, t->cpuCopy, uint32_t(t->width) * 4);
  return true;
}

// For callers that have already changed t->pixels themselves: it sends just the changed rectangle.
// False means there is no CPU copy; an empty rectangle or a missing GPU side is still true.
bool DeviceTexture_UpdateRect(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!t || !t->cpuCopy) return false;
  t->opaque.clear();
  // The right and bottom edges use the unclipped x and y, so the part outside is cut off and not
  // shifted in: x = -4 with w = 10 leaves columns 0 to 5.
  int32_t l = x < 0 ? 0 : x, tp = y < 0 ? 0 : y;
  int32_t r = x + w > t->width ? t->width : x + w, b = y + h > t->height ? t->height : y + h;
  if (r <= l || b <= tp || !t->gpu || !t->gpu->texture || !GR_D3D_Context) return true;
  GpuBox box;
  box.left = uint32_t(l), box.top = uint32_t(tp), box.right = uint32_t(r), box.bottom = uint32_t(b);
  // The row pitch of the CPU copy lets the layer take the rectangle in place.
  GR_D3D_Context->UpdateSubresource(t->gpu->texture, 0, &box, t->pixels + size_t(tp) * t->width + l,
                                    uint32_t(t->width) * 4);
  return true;
}

namespace {
// Builds the bit map that DeviceTexture_RectOpaque reads. A width of 100 takes two words a row,
// and texel 70 is bit 6 of the second word.
void noteOpaque(DeviceTexture* t, const uint8_t* rgba, int32_t w, int32_t h) {
  t->opaqueWords = (w + 63) / 64;
  t->opaque.assign(size_t(t->opaqueWords) * size_t(h), 0);
  // RectOpaque refuses a negative x, so no later question can match the old answer.
  t->opaqueAsked[0] = -1;
  for (int32_t y = 0; y < h; ++y) {
    uint64_t* row = t->opaque.data() + size_t(y) * size_t(t->opaqueWords);
    const uint8_t* alpha = rgba + size_t(y) * size_t(w) * 4 + 3;
    for (int32_t x = 0; x < w; ++x)
      if (alpha[size_t(x) * 4] == 0xFF) row[x >> 6] |= uint64_t(1) << (x & 63);
  }
}
}  // namespace

// The test for an empty map comes before the remembered answer, so clearing opaque is enough to
// retire that answer. Comparing w with width - x avoids overflow in x + w.
bool DeviceTexture_RectOpaque(const DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!t || t->opaque.empty() || w <= 0 || h <= 0 || x < 0 || y < 0 || w > t->width - x || h > t->height - y)
    return false;
  if (t->opaqueAsked[0] == x && t->opaqueAsked[1] == y && t->opaqueAsked[2] == w && t->opaqueAsked[3] == h)
    return t->opaqueAnswer;
  t->opaqueAsked[0] = x, t->opaqueAsked[1] = y, t->opaqueAsked[2] = w, t->opaqueAsked[3] = h;
  // Stored before the scan, so that the early return below leaves the right answer behind.
  t->opaqueAnswer = false;
  // The bits of the rectangle in its first and last words (one word: both at once).
  const int32_t first = x >> 6, last = (x + w - 1) >> 6;
  const uint64_t all = ~uint64_t(0);
  // For x = 60 and w = 10 the words are 0 and 1: head keeps bits 60-63, tail bits 0-5. A rectangle
  // that ends on a word boundary needs the whole last word, where the shifted form would give an
  // empty mask.
  const uint64_t head = all << (x & 63), tail = ((x + w) & 63) ? ~(all << ((x + w) & 63)) : all;
  for (int32_t r = y; r < y + h; ++r) {
    const uint64_t* row = t->opaque.data() + size_t(r) * size_t(t->opaqueWords);
    for (int32_t k = first; k <= last; ++k) {
      const uint64_t want = (k == first ? head : all) & (k == last ? tail : all);
      if ((row[k] & want) != want) return false;
    }
  }
  t->opaqueAnswer = true;
  return true;
}

// Builds the GPU side from the encoded bytes, the CPU copy, or nothing for a render target. Call
// it with t->gpu null, as EnsureUploaded does, because the pointer is overwritten without a
// release. Unusable bytes, an excessive size or a missing device leave gpu null, so callers test
// it afterwards.
void SetupD3DTexture(DeviceTexture* t, int32_t mipMode) {
  if (!t || !GR_D3D_Device) return;
  const uint8_t* pixels = nullptr;
  std::vector<uint8_t> decoded;
  int32_t w = t->width, h = t->height;
  bool renderTarget = false;
  if (t->encoded) {
    if (isRaw(t->encoded, t->encodedSize)) {
      w = rawWidth(t->encoded);
      h = rawHeight(t->encoded);
      // A header that claims more pixels than the page holds is refused.
      uint64_t need = 16 + uint64_t(w > 0 ? w : 0) * uint64_t(h > 0 ? h : 0) * (rawMode(t->encoded) == 1 ? 2 : 4);
      // The sum is made in 64 bits, so large header values cannot wrap round to a small need. A 2
      // x 2 page in mode 1 needs 16 + 8 = 24 bytes.
      if (w > 0 && h > 0 && need <= uint64_t(t->encodedSize)) pixels = t->encoded + 16;
      else w = h = 0;
    } else if (isPng(t->encoded, t->encodedSize)) {
      int32_t pw = -1, ph = -1;
      const uint8_t* p = PNG_Decode(t->encoded, t->encodedSize, &pw, &ph, !(t->state & kTexNoScale));
      if (p && pw > 0 && ph > 0) {
        // Copied out because PNG_FreeDecoder runs before the upload further down.
        decoded.assign(p, p + size_t(pw) * ph * 4);
        pixels = decoded.data();
        w = pw, h = ph;
      } else {
        w = h = 0;
      }
      PNG_FreeDecoder();
    } else {
      w = h = 0;
    }
  } else if (t->cpuCopy) {
    pixels = t->cpuCopy;
  } else {
    renderTarget = true;
  }
  if (w <= 0 || h <= 0) return;
  if (w > 16384 || h > 16384) {
    if (!t->sizeReported) {
      t->sizeReported = true;
      DebugConsole->WriteFormatted(
          "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
          "allowable dimension (%d)\n",
          t->width, t->height, 16384);
    }
    return;
  }
  auto* g = new DeviceTextureGpu;
  GpuTexture2DDesc& d = g->desc;
  d.width = uint32_t(w);
  d.height = uint32_t(h);
  d.format = t->format == kTexFormat565 ? GpuFormat::B5G6R5_UNORM : GpuFormat::R8G8B8A8_UNORM;
  d.bindFlags = GPU_BIND_SHADER_RESOURCE;
  d.mipLevels = 1;
  // halveLevel works on four bytes a texel, so 5:6:5 pages keep one level and do not get the flag
  // that allows mips.
  if (pixels && t->format != kTexFormat565) {
    g->flags |= 4;
    if (mipsWanted(t, mipMode)) {
      uint32_t levels = 1;
      // One level for each halving of the longer side plus the full size: 256 x 64 gives 9. A
      // mipLimit of 3 cuts that to 4, while 0 sets no limit.
      for (int32_t s = w > h ? w : h; s > 1; s >>= 1) ++levels;
      if (t->mipLimit > 0 && levels > uint32_t(t->mipLimit) + 1) levels = uint32_t(t->mipLimit) + 1;
      d.mipLevels = levels;
    }
  }
  if (renderTarget) {
    // q stays 0 when the device cannot do this sample count, and the target is then made without
    // multisampling.
    uint32_t q = 0;
    if (g_aaSamples >= 1) GR_D3D_Device->CheckMultisampleQualityLevels(d.format, uint32_t(g_aaSamples), &q);
    if (g_aaSamples >= 1 && q > 0) {
      GpuTexture2DDesc ms = d;
      // Drawing goes to this second texture; the single-sample one is what shaders read, once
      // EnsureUploaded has resolved into it.
      ms.sampleCount = uint32_t(g_aaSamples);
      ms.bindFlags = GPU_BIND_RENDER_TARGET;
      GFX_CHECK(GR_D3D_Device->CreateTexture2D(ms, nullptr, &g->msTexture), "GR_D3D_Device->CreateTexture2D");
      g->flags |= 2;
    } else {
      d.bindFlags |= GPU_BIND_RENDER_TARGET;
    }
  }
  uint32_t bpp = t->format == kTexFormat565 ? 2 : 4;
  t->opaque.clear();
  // RectOpaque takes coordinates in t->width x t->height, so the map is made when the decoded size
  // agrees with the record's.
  if (t->encoded && pixels && bpp == 4 && d.mipLevels == 1 && w == t->width && h == t->height)
    noteOpaque(t, pixels, w, h);
  if (pixels) {
    GFX_CHECK(GR_D3D_Device->CreateTexture2D(d, nullptr, &g->texture), "GR_D3D_Device->CreateTexture2D");
    if (g->texture) {
      GR_D3D_Context->UpdateSubresource(g->texture, 0, nullptr, pixels, uint32_t(w) * bpp);
      if (d.mipLevels > 1) {
        // Each level is filtered from the one before. prev starts as a copy because the swaps
        // below write into it, and pixels may point straight into the file's bytes.
        std::vector<uint8_t> prev(pixels, pixels + size_t(w) * h * 4), next;
        int32_t lw = w, lh = h;
        for (uint32_t level = 1; level < d.mipLevels && (lw > 1 || lh > 1); ++level) {
          int32_t nw = lw > 1 ? lw / 2 : 1, nh = lh > 1 ? lh / 2 : 1;
          next.resize(size_t(nw) * nh * 4);
          halveLevel(prev.data(), lw, lh, next.data(), nw, nh);
          GR_D3D_Context->UpdateSubresource(g->texture, level, nullptr, next.data(), uint32_t(nw) * 4);
          prev.swap(next);
          lw = nw, lh = nh;
        }
        g->flags |= 8;
      }
    }
  } else {
    GFX_CHECK(GR_D3D_Device->CreateTexture2D(d, nullptr, &g->texture), "GR_D3D_Device->CreateTexture2D");
  }
  if (g->texture)
    GFX_CHECK(GR_D3D_Device->CreateShaderResourceView(g->texture, &g->srv), "GR_D3D_Device->CreateShaderResourceView");
  if (renderTarget) {
    GpuTexture2D* target = g->msTexture ? g->msTexture : g->texture;
    if (target)
      GFX_CHECK(GR_D3D_Device->CreateRenderTargetView(target, &g->rtv), "GR_D3D_Device->CreateRenderTargetView");
    // kTexDepth covers two bits, so the whole mask is compared.
    if ((t->state & kTexDepth) == kTexDepth) {
      GpuTexture2DDesc dd = d;
      dd.format = GpuFormat::D24_UNORM_S8_UINT;
      dd.bindFlags = GPU_BIND_DEPTH_STENCIL;
      dd.mipLevels = 1;
      // Direct3D wants the depth buffer to have the sample count of the colour target it is used
      // with.
      dd.sampleCount = g->msTexture ? uint32_t(g_aaSamples) : 1;
      GFX_CHECK(GR_D3D_Device->CreateTexture2D(dd, nullptr, &g->depthTexture), "GR_D3D_Device->CreateTexture2D");
      if (g->depthTexture)
        GFX_CHECK(GR_D3D_Device->CreateDepthStencilView(g->depthTexture, &g->dsv),
                  "GR_D3D_Device->CreateDepthStencilView");
    }
  }
  // Set even if a creation call above failed, so users of the record also test the texture or view
  // they need.
  t->gpu = g;
  if (!(t->state & kTexResident)) {
    t->state |= kTexResident;
    if (Texture_DebugLevel != 0) Texture_LogUnpacked(groupOf(t), t->textureId, t->width, t->height);
  }
}

// Brings the GPU side into the state a use needs: it drops one whose mip levels do not suit the
// mode, builds a missing one, then resolves multisampled drawing if asked. Mode -1 accepts
// whatever levels are there.
void DeviceTexture_EnsureUploaded(DeviceTexture* t, bool resolve, int32_t mipMode) {
  if (!t) return;
  if (t->gpu && mipMode != -1) {
    bool has = (t->gpu->flags & 8) != 0;
    bool want = false;
    // Flag 4 is set for textures with pixels to rebuild from. A render target lacks both 4 and 8,
    // so a mode change does not throw its drawing away.
    if (mipMode == 1) want = (t->gpu->flags & 4) != 0;
    else if (mipMode == 2) want = (t->state & kTexMipMarked) != 0 && (t->gpu->flags & 4) != 0;
    if (has != want) DeviceTexture_ReleaseGPU(t);
  }
  if (!t->gpu) SetupD3DTexture(t, mipMode);
  // Both low bits set means multisampled and bound as a target since the last resolve. Clearing
  // bit 1 saves resolving again until the next RenderTarget_Apply.
  if (resolve && t->gpu && (t->gpu->flags & 3) == 3 && GR_D3D_Context) {
    GR_D3D_Context->ResolveSubresource(t->gpu->texture, t->gpu->msTexture);
    t->gpu->flags &= ~1u;
  }
}

// Builds for stage 0's present mip mode, so a bind there under the same mode has less left to do.
void DeviceTexture_Prefetch(DeviceTexture* t) {
  DeviceTexture_EnsureUploaded(t, true, DeviceTexture_StageMipMode(0));
}

// The CPU copy or the encoded bytes stay, so the next use can rebuild. A render target has
// neither, and its drawing is lost.
void DeviceTexture_ReleaseGPU(DeviceTexture* t) {
  if (!t || !t->gpu) return;
  if (t->state & kTexResident) {
    t->state &= ~kTexResident;
    if (Texture_DebugLevel != 0) Texture_LogFlushed(groupOf(t), t->textureId, t->width, t->height);
  }
  // A stage still showing this texture must not keep a dangling view.
  for (int s = 0; s < 8; ++s)
    if (g_stages[s] == t) g_stages[s] = nullptr;
  DeviceTextureGpu* g = t->gpu;
  Gpu_SafeRelease(g->rtv);
  Gpu_SafeRelease(g->srv);
  Gpu_SafeRelease(g->texture);
  Gpu_SafeRelease(g->dsv);
  Gpu_SafeRelease(g->depthTexture);
  Gpu_SafeRelease(g->msTexture);
  delete g;
  t->gpu = nullptr;
}

// Unlike DeviceTexture_Free, this keeps the record. It clears the texture from the levels above
// the current one too, since it walks the whole array.
void DeviceTexture_Flush(DeviceTexture* t) {
  if (!t) return;
  VertexBatch_ForgetTexture(t);
  for (auto& level : g_levels) {
    for (auto& c : level.colour)
      if (c == t) c = nullptr;
    if (level.depth == t) level.depth = nullptr;
  }
  DeviceTexture_ReleaseGPU(t);
}

int32_t DeviceTexture_BytesPerPixel(const DeviceTexture* t) {
  switch (t ? t->format : 0) {
    case 6: case 7: case 8: case 10: return 4;
    case 9: case 11: return 2;
    default: return 1;
  }
}

// Refuses a texture that is a colour target on the current level or one below it; the record then
// stays valid. Otherwise the levels and stages let go of it first, then the GPU side goes, then
// the bytes and the record.
void DeviceTexture_Free(DeviceTexture* t) {
  if (!t) return;
  VertexBatch_ForgetTexture(t);
  // Display_BeginScene puts the frame target in slot 0, and DeviceTexture_RecreateFrameTarget has
  // to be able to free it from there.
  if (t != FrameTarget) {
    for (int32_t l = 0; l <= g_level; ++l)
      for (auto* c : g_levels[l].colour)
        if (c == t) {
          Runtime_FatalError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
          return;
        }
  }
  for (int32_t l = 0; l <= g_level; ++l) {
    for (auto& c : g_levels[l].colour)
      if (c == t) c = nullptr;
    if (g_levels[l].depth == t) g_levels[l].depth = nullptr;
  }
  for (int s = 0; s < 8; ++s)
    if (g_stages[s] == t) {
      // Forced, so that white replaces the view before it is released. BindStage returns early
      // without a device, hence the entry is cleared here as well.
      DeviceTexture_BindStage(s, nullptr, true);
      g_stages[s] = nullptr;
    }
  DeviceTexture_ReleaseGPU(t);
  // Bytes inside the data file or the embedded image block belong to those; only bytes handed
  // over with the record are freed here.
  if (t->ownsEncoded) delete[] t->encoded;
  delete[] t->cpuCopy;
  unlink(t);
  if (t == WhiteTexture) WhiteTexture = nullptr;
  if (t == FrameTarget) FrameTarget = nullptr;
  delete t;
}

DeviceTexture* DeviceTexture_StageTexture(int32_t stage) {
  return (stage >= 0 && stage < 8) ? g_stages[stage] : nullptr;
}

void DeviceTexture_SetStage(int32_t stage, DeviceTexture* t) {
  DeviceTexture_BindStage(stage, t, false);
}

// Records the texture, uploads or resolves it and sets its view; white takes the place of null or
// of a texture that has no view. force skips the tests for a repeated bind and for a current
// target.
void DeviceTexture_BindStage(int32_t stage, DeviceTexture* t, bool force) {
  // -1 (a shader without a base-texture sampler) and anything above 7 name no stage.
  if (stage < 0 || stage > 7) return;
  if (!force) {
    // This shortcut relies on RenderTarget_Apply and ReleaseGPU clearing the entries of textures
    // that become targets or lose their GPU side.
    if (g_stages[stage] == t) return;
    if (g_level > 0 && t) {
      // A surface is its level's depth target as well: name it as the surface it is.
      for (auto* c : g_levels[g_level].colour)
        if (c == t) {
          DebugConsole->WriteFormatted("Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
      if (g_levels[g_level].depth == t) {
        DebugConsole->WriteFormatted("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
    }
  }
  if (!GR_D3D_Device) return;
  // Going from empty to used marks the stage's own bit: stage 2 gives 0x40.
  if (!g_stages[stage] && t) DeviceState_MarkDirty(0x10u << stage);
  g_stages[stage] = t;
  GpuShaderResourceView* view = nullptr;
  if (t) {
    DeviceTexture_EnsureUploaded(t, true, DeviceTexture_StageMipMode(stage));
    if (t->gpu && t->gpu->srv) {
      view = t->gpu->srv;
    } else {
      // Left null, the entry lets the next bind of this texture try again and not stop at the
      // shortcut.
      g_stages[stage] = nullptr;
      t = nullptr;
    }
  }
  if (!t && WhiteTexture) {
    DeviceTexture_EnsureUploaded(WhiteTexture, true, -1);
    if (WhiteTexture->gpu) view = WhiteTexture->gpu->srv;
  }
  GR_D3D_Context->PSSetShaderResources(uint32_t(stage), 1, &view);
}

// Sets the view on empty stages too, so that the device and g_stages agree afterwards.
void DeviceTexture_ClearStages() {
  for (int s = 0; s < 8; ++s) {
    if (!GR_D3D_Device) return;
    g_stages[s] = nullptr;
    GpuShaderResourceView* view = nullptr;
    if (WhiteTexture) {
      DeviceTexture_EnsureUploaded(WhiteTexture, true, -1);
      if (WhiteTexture->gpu) view = WhiteTexture->gpu->srv;
    }
    GR_D3D_Context->PSSetShaderResources(uint32_t(s), 1, &view);
  }
}

// Run it once the device exists and before textures are made: records keep the size they were
// given. No device or another level means 2048.
void DeviceTexture_SetMaxSize() {
  uint32_t level = GR_D3D_Device ? GR_D3D_Device->GetFeatureLevel() : 0;
  if (level == GPU_FEATURE_LEVEL_11_0 || level == GPU_FEATURE_LEVEL_11_1) g_maxSize = 16384;
  else if (level == GPU_FEATURE_LEVEL_10_0 || level == GPU_FEATURE_LEVEL_10_1) g_maxSize = 8192;
  else if (level == GPU_FEATURE_LEVEL_9_3) g_maxSize = 4096;
  else g_maxSize = 2048;
}

// Queued vertices go out first, then the resolve, so the single-sample texture read here contains
// the latest drawing.
bool DeviceTexture_ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h, void* rgba) {
  if (!t || !GR_D3D_Context) return false;
  VertexBatch_Flush();
  DeviceTexture_EnsureUploaded(t, true, -1);
  if (!t->gpu || !t->gpu->texture) return false;
  return GR_D3D_Context->ReadPixels(t->gpu->texture, x, y, w, h, rgba);
}

// The new level starts as a copy of the current one, so the device needs no call until a slot
// changes. It fails at level 8, the last entry.
bool RenderTarget_Push() {
  if (g_level >= 8) return false;
  g_levels[g_level + 1] = g_levels[g_level];
  ++g_level;
  return true;
}

// Flushes while the level being left is still bound. At level 0 it just binds that level again.
bool RenderTarget_Pop() {
  VertexBatch_Flush();
  if (g_level > 0) {
    g_levels[g_level] = RenderTargetLevel{};
    --g_level;
  }
  RenderTarget_Apply();
  return true;
}

// Slot 0 also decides the depth buffer, so passing null there removes both.
bool RenderTarget_Set(int32_t slot, DeviceTexture* t) {
  VertexBatch_Flush();
  if (slot < 0 || slot > 3) return false;
  g_levels[g_level].colour[slot] = t;
  if (slot == 0) g_levels[g_level].depth = t;
  RenderTarget_Apply();
  return true;
}

// Writing through this reference changes the record alone; call RenderTarget_Apply to pass it on
// to the device.
RenderTargetLevel& RenderTarget_Current() {
  return g_levels[g_level];
}

int32_t RenderTarget_Level() {
  return g_level;
}

void RenderTarget_Apply() {
  if (g_level < 0 || g_level > 8 || !GR_D3D_Context) return;
  RenderTargetLevel& level = g_levels[g_level];
  GpuRenderTargetView* views[4] = {};
  GpuDepthStencilView* depth = nullptr;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    DeviceTexture* t = level.colour[i];
    if (!t) continue;
    // No resolve here, as the texture is about to be drawn into again.
    DeviceTexture_EnsureUploaded(t, false, -1);
    if (!t->gpu) continue;
    // Binding counts as drawing: the next EnsureUploaded that asks for a resolve will do one.
    if (t->gpu->flags & 2) t->gpu->flags |= 1;
    views[i] = t->gpu->rtv;
    if (views[i]) any = true;
    // Direct3D does not let a texture be read and drawn into at once, so the stages that show it
    // get white.
    for (int s = 0; s < 8; ++s)
      if (g_stages[s] == t) {
        g_stages[s] = nullptr;
        GpuShaderResourceView* white = WhiteTexture && WhiteTexture->gpu ? WhiteTexture->gpu->srv : nullptr;
        GR_D3D_Context->PSSetShaderResources(uint32_t(s), 1, &white);
      }
  }
  if (level.depth) {
    DeviceTexture_EnsureUploaded(level.depth, false, -1);
    if (level.depth->gpu) depth = level.depth->gpu->dsv;
  }
  // With neither a colour view nor a depth view, drawing goes to the back buffer without depth. A
  // depth view alone is kept.
  if (!any && !depth) {
    views[0] = Display_BackBufferView();
    depth = nullptr;
  }
  GR_D3D_Context->OMSetRenderTargets(4, views, depth);
}

void DeviceTexture_CreateWhite() {
  WhiteTexture = DeviceTexture_Create(16, 16, 0, 0, kTexFormatRGBA);
  std::memset(WhiteTexture->cpuCopy, 0xFF, size_t(WhiteTexture->width) * WhiteTexture->height * 4);
}

// Made at the exact back-buffer size, at least 1 x 1, and uploaded at once because
// Display_ShareFrameTarget needs its GPU texture. An existing target has to be freed beforehand.
void DeviceTexture_CreateFrameTarget() {
  int32_t w = Display_GetBackbufferWidth(), h = Display_GetBackbufferHeight();
  FrameTarget = DeviceTexture_Create(w < 1 ? 1 : w, h < 1 ? 1 : h, 0, kTexCreateExact | kTexCreateKeep, kTexFormatRGBA);
  DeviceTexture_EnsureUploaded(FrameTarget, false, -1);
  Display_ShareFrameTarget();
}

void DeviceTexture_FreeDefaults() {
  if (WhiteTexture) DeviceTexture_Free(WhiteTexture);
  if (FrameTarget) DeviceTexture_Free(FrameTarget);
  WhiteTexture = FrameTarget = nullptr;
}

void DeviceTexture_CreateDefaults() {
  DeviceTexture_FreeDefaults();
  DeviceTexture_CreateWhite();
  DeviceTexture_CreateFrameTarget();
}

// Freeing the old target empties the level slots that held it; Display_BeginScene puts the new one
// in when it opens a scene.
void DeviceTexture_RecreateFrameTarget() {
  if (FrameTarget) DeviceTexture_Free(FrameTarget);
  FrameTarget = nullptr;
  DeviceTexture_CreateFrameTarget();
}
