#include "support/golden.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/device_texture.h"
#include "gfx/image_codec.h"

std::vector<uint32_t> Golden_ReadFrame(int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  EXPECT_TRUE(DeviceTexture_ReadPixels(FrameTarget, 0, 0, w, h, px.data()));
  return px;
}

::testing::AssertionResult Golden_Match(const std::vector<uint32_t>& pixels, int32_t w, int32_t h,
                                        const std::string& folder, const std::string& name, int tolerance) {
  std::string path = std::string(VX_FIXTURES_DIR) + "/" + folder + "/" + name + ".png";
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels.data());
  if (std::getenv("VX_UPDATE_GOLDENS")) {
    std::vector<uint8_t> png;
    if (!PNG_Encode(bytes, w, h, &png)) return ::testing::AssertionFailure() << "cannot encode " << name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return ::testing::AssertionFailure() << "cannot write " << path;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    return ::testing::AssertionSuccess();
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return ::testing::AssertionFailure() << "no golden " << path;
  std::vector<uint8_t> file;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  int32_t gw = 0, gh = 0;
  const uint8_t* g = PNG_Decode(file.data(), int32_t(file.size()), &gw, &gh, false);
  if (!g || gw != w || gh != h) {
    PNG_FreeDecoder();
    return ::testing::AssertionFailure() << "golden " << name << " has another size";
  }
  for (int32_t i = 0; i < w * h * 4; ++i) {
    if (std::abs(int(g[i]) - int(bytes[i])) > tolerance) {
      int32_t p = i / 4;
      auto r = ::testing::AssertionFailure() << name << ": pixel (" << p % w << ", " << p / w << ") channel " << i % 4
                                             << " is " << int(bytes[i]) << ", golden " << int(g[i]);
      PNG_FreeDecoder();
      return r;
    }
  }
  PNG_FreeDecoder();
  return ::testing::AssertionSuccess();
}
