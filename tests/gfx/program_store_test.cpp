// Shader programs kept between runs: the store's file, and the device loading what it kept in
// place of compiling, refusing what the driver refuses.
#include "gfx/gl/program_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gpu.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"

namespace {

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "vx_programs_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ProgramStore, KeysPartDriversStagesSourcesAndWhereTheyJoin) {
  const uint64_t k = ProgramStore::Key("llvmpipe", 1, "void main(){}");
  EXPECT_EQ(k, ProgramStore::Key("llvmpipe", 1, "void main(){}"));
  EXPECT_NE(k, ProgramStore::Key("llvmpipe", 2, "void main(){}"));
  EXPECT_NE(k, ProgramStore::Key("other", 1, "void main(){}"));
  EXPECT_NE(k, ProgramStore::Key("llvmpipe", 1, "void main(){ }"));
  EXPECT_NE(ProgramStore::Key("ab", 1, "c"), ProgramStore::Key("a", 1, "bc"));
}

TEST(ProgramStore, WhatIsWrittenIsReadBackAndABrokenFileHoldsNothing) {
  const std::string path = TempPath("store.bin");
  std::remove(path.c_str());
  ProgramStore store;
  EXPECT_FALSE(store.Read(path));  // none yet
  store.Put(1, ProgramBinary{7, {1, 2, 3}});
  store.Put(2, ProgramBinary{9, {}});
  EXPECT_TRUE(store.Dirty());
  ASSERT_TRUE(store.Write(path));
  EXPECT_FALSE(store.Dirty());

  ProgramStore again;
  ASSERT_TRUE(again.Read(path));
  ASSERT_EQ(again.Size(), 2u);
  ASSERT_NE(again.Find(1), nullptr);
  EXPECT_EQ(again.Find(1)->format, 7u);
  EXPECT_EQ(again.Find(1)->bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(again.Find(2)->bytes.empty());
  EXPECT_EQ(again.Find(3), nullptr);

  const std::vector<uint8_t> good = FileBytes(path);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"cut short inside an entry", std::vector<uint8_t>(good.begin(), good.end() - 2)},
      {"cut short in the header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"a byte past the last entry", [&] { auto b = good; b.push_back(0); return b; }()},
      {"another file's magic", [&] { auto b = good; b[0] = 'Z'; return b; }()},
      {"a length past the end", [&] { auto b = good; b[12 + 8 + 4 + 3] = 0x7F; return b; }()},
      {"more entries than a store holds", [&] { auto b = good; b[8 + 3] = 0x7F; return b; }()},
  };
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    ProgramStore broken;
    broken.Put(5, ProgramBinary{1, {1}});
    EXPECT_FALSE(broken.Read(path)) << c.what;
    EXPECT_EQ(broken.Size(), 0u) << c.what;
  }
  std::remove(path.c_str());
}

TEST(ProgramStore, TheDefaultPlaceIsTheCacheFolderOfTheGame) {
  const char* saved = std::getenv("XDG_CACHE_HOME");
  const std::string keep = saved ? saved : "";
  setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
  const std::string path = ProgramStore_DefaultPath();
  EXPECT_EQ(path.rfind("/somewhere/cache/", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 13), "/programs.bin");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not a place: the home's cache instead
  EXPECT_NE(ProgramStore_DefaultPath().rfind("relative", 0), 0u);
  if (saved) setenv("XDG_CACHE_HOME", keep.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

// The device's built-in programs go through the store: compiled and kept the first time, loaded
// the next, and compiled again when what was kept has been damaged. Each way draws the same.
class ProgramStoreDevice : public GfxTest {
 protected:
  void SetUp() override {}  // each step starts the device itself
  void TearDown() override { Gpu_SetProgramStorePath(ProgramStore_DefaultPath()); }
  std::vector<uint32_t> DrawOnce(GpuProgramCounts* counts) {
    GfxTest::SetUp();
    std::vector<uint32_t> rgba(4 * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = 0xFF000000u | uint32_t(i * 0x0F0F0F);
    DeviceTexture* t = TextureTable_GetDeviceTexture(MakeTexture(4, 4, rgba));
    DrawRect(0, 0, 16, 32, 0xFF2040C0u);
    DrawTextured(t, 16, 0, 32, 32, 0xFFFFFFFFu);
    VertexBatch_Flush();
    std::vector<uint32_t> frame = ReadFrame();
    *counts = Gpu_ProgramCounts();
    Gpu_WriteProgramStore();
    GfxTest::TearDown();
    return frame;
  }
};

TEST_F(ProgramStoreDevice, KeptProgramsAreLoadedNextTimeAndDamagedOnesCompiledAgain) {
  const std::string path = TempPath("device.bin");
  std::remove(path.c_str());
  Gpu_SetProgramStorePath(path);
  GpuProgramCounts first, second, third;
  const std::vector<uint32_t> compiled = DrawOnce(&first);
  // (A program asked for again in the same run is loaded from what was just kept.)
  EXPECT_GT(first.compiled, 0u);
  ASSERT_FALSE(FileBytes(path).empty());

  Gpu_SetProgramStorePath(path);
  EXPECT_EQ(DrawOnce(&second), compiled);
  EXPECT_EQ(second.compiled, 0u);
  EXPECT_EQ(second.loaded, first.compiled + first.loaded);

  // A byte in the middle of every kept binary changed, the store itself intact: the driver
  // refuses what it did not make, and the programs are compiled from their source again.
  std::vector<uint8_t> bytes = FileBytes(path);
  size_t at = 12, damaged = 0;
  while (at + 16 <= bytes.size()) {
    const uint32_t length = uint32_t(bytes[at + 12]) | uint32_t(bytes[at + 13]) << 8 |
                            uint32_t(bytes[at + 14]) << 16 | uint32_t(bytes[at + 15]) << 24;
    if (length > 0) bytes[at + 16 + length / 2] ^= 0x5A, ++damaged;
    at += 16 + length;
  }
  ASSERT_EQ(at, bytes.size());
  ASSERT_EQ(damaged, first.compiled);
  WriteBytes(path, bytes);
  Gpu_SetProgramStorePath(path);
  EXPECT_EQ(DrawOnce(&third), compiled);
  EXPECT_GT(third.compiled, 0u);
  std::remove(path.c_str());
}

}  // namespace
