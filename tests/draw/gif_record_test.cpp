// GIFs recorded from surfaces and read back with the decoder of the same library.
#include <gif_lib.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "data/buffer_table.h"
#include "draw/colour_quantiser.h"
#include "draw/draw2d.h"
#include "draw/gif_record.h"
#include "draw/surface.h"
#include "gpu_fixture.h"
#include "platform/sandbox.h"
#include "platform/save_area.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"

namespace {

// A surface of w x h: the left half red, the right half blue.
int32_t HalfAndHalf(int32_t w, int32_t h) {
  int32_t s = Surface_Create(w, h, -1);
  Surface_PushTarget(0, s);
  Draw2D_Clear(0xFFFF0000);
  Draw2D_RectangleColours(0, 0, float(w / 2) - 1, float(h) - 1, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, false);
  Surface_PopTarget();
  return s;
}

struct Decoded {
  GifFileType* gif = nullptr;
  ~Decoded() {
    if (gif) DGifCloseFile(gif, nullptr);
  }
};

struct Reader {
  const uint8_t* data;
  int size, at;
};

int readBytes(GifFileType* f, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(f->UserData);
  n = std::min(n, r->size - r->at);
  std::memcpy(out, r->data + r->at, size_t(n));
  r->at += n;
  return n;
}

class GifRecording : public DrawGpuTest {
 protected:
  void TearDown() override {
    Gif_FreeAll();
    DrawGpuTest::TearDown();
  }
  // Encodes the GIF into a buffer and decodes it whole.
  void Decode(int32_t gif, Decoded* out) {
    int32_t buffer = GifSaveBuffer(gif);
    ASSERT_GE(buffer, 0);
    BufferObject* b = Buffer_Get(buffer);
    bytes_.assign(b->data, b->data + b->used);

    Buffer_Free(buffer);
    Reader* r = new Reader{bytes_.data(), int(bytes_.size()), 0};
    readers_.emplace_back(r);
    int error = 0;
    out->gif = DGifOpen(r, readBytes, &error);
    ASSERT_NE(out->gif, nullptr);
    ASSERT_EQ(DGifSlurp(out->gif), GIF_OK);
  }
  // The built-in's own path, through the provided implementation.
  static int32_t GifSaveBuffer(int32_t gif) {
    Gif_ProvideBuiltins();
    BuiltinFunction fn = Builtin_Provided("gif_save_buffer");
    RValue r = RValue_Real(0), arg = RValue_Real(gif);
    fn(r, nullptr, nullptr, 1, &arg);
    return int32_t(r.real);
  }
  std::vector<uint8_t> bytes_;
  std::vector<std::unique_ptr<Reader>> readers_;
};

TEST(GifPalette, FixedIndices) {
  EXPECT_EQ(Gif_FixedIndex(0x0000FF), 224);
  EXPECT_EQ(Gif_FixedIndex(0x00FF00), 28);
  EXPECT_EQ(Gif_FixedIndex(0xFF0000), 3);
  EXPECT_EQ(Gif_FixedIndex(0xFFFFFF), 255);
  EXPECT_EQ(Gif_FixedIndex(0), 0);
}

TEST(GifPalette, QuantiserStepsAndSize) {
  EXPECT_EQ(ColourQuantiser::StepFor(1000), 499);
  EXPECT_EQ(ColourQuantiser::StepFor(998), 491);
  EXPECT_EQ(ColourQuantiser::StepFor(499 * 491), 487);
  std::vector<uint32_t> px(502, 0xFF00FF00);
  ColourQuantiser q;
  EXPECT_FALSE(q.Setup(px.data(), 502, 10));
  px.assign(998, 0);
  for (size_t i = 0; i < px.size(); ++i) px[i] = i % 2 ? 0xFF0000FF : 0xFFFF0000;
  ASSERT_TRUE(q.Setup(px.data(), 998, 1));
  EXPECT_EQ(q.Step(), 491);
  q.Learn();
  q.Finish();
  // The two colours come back exactly.
  const int32_t* red = q.Entry(q.Search(0, 0, 255));
  EXPECT_EQ(red[2], 255);
  EXPECT_EQ(red[0], 0);
  const int32_t* blue = q.Entry(q.Search(255, 0, 0));
  EXPECT_EQ(blue[0], 255);
  EXPECT_EQ(blue[2], 0);
  for (int i = 1; i < 256; ++i) ASSERT_LE(q.Entry(i - 1)[1], q.Entry(i)[1]) << "sorted by green";
}

TEST_F(GifRecording, FixedPaletteFramesWithOffsetsAndLoops) {
  int32_t s = HalfAndHalf(32, 32);
  int32_t gif = Gif_Open(32, 32, 0xFFFFFF);
  ASSERT_GE(gif, 0);
  EXPECT_EQ(Gif_AddSurface(gif, s, 5, 0, 0, 0), 0);
  EXPECT_EQ(Gif_AddSurface(gif, s, 7, -10, 0, 0), 0);
  EXPECT_EQ(Gif_AddSurface(gif, 999, 7, 0, 0, 0), -1);
  EXPECT_EQ(Gif_AddSurface(gif + 5, s, 7, 0, 0, 0), -1);
  Decoded d;
  Decode(gif, &d);
  GifFileType* g = d.gif;
  EXPECT_EQ(g->SWidth, 32);
  EXPECT_EQ(g->SBackGroundColor, 255);
  ASSERT_EQ(g->ImageCount, 2);
  const SavedImage& a = g->SavedImages[0];
  EXPECT_EQ(a.RasterBits[0], 224);       // red
  EXPECT_EQ(a.RasterBits[31], 3);        // blue
  const SavedImage& b = g->SavedImages[1];
  EXPECT_EQ(b.RasterBits[9], 255);       // left of the surface: background
  EXPECT_EQ(b.RasterBits[10], 224);      // surface column 0
  int netscape = 0;
  for (int i = 0; i < 2; ++i) {
    const SavedImage& f = g->SavedImages[i];
    for (int k = 0; k < f.ExtensionBlockCount; ++k)
      if (f.ExtensionBlocks[k].ByteCount == 11 && std::memcmp(f.ExtensionBlocks[k].Bytes, "NETSCAPE2.0", 11) == 0)
        ++netscape;
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(g, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, i == 0 ? 5 : 7);
  }
  EXPECT_EQ(netscape, 2);
  // The slot is free again.
  EXPECT_EQ(GifSaveBuffer(gif), -1);
}

// A script that deletes every buffer there is and makes two of its own while a GIF is written: the
// GIF's buffer is not the script's to delete, so the GIF comes out whole and the script's
// buffers keep their bytes.
TEST_F(GifRecording, AGifsBufferIsNotTheScriptsToDelete) {
  Buffer_RegisterBuiltins();
  int32_t deleteId = -1;
  ASSERT_TRUE(FunctionId_Resolve("buffer_delete", &deleteId));
  int32_t s = HalfAndHalf(32, 32);
  int32_t gif = Gif_Open(32, 32, 0xFFFFFF);
  ASSERT_GE(gif, 0);
  int refused = 0;
  for (int32_t i = 0; i < Buffer_TableCapacity(); ++i) {
    if (!Buffer_Get(i)) continue;
    RValue index = RValue_Real(i), out = RValue_Undefined();
    RValue* arg = &index;
    try {
      FunctionTable_Call(nullptr, nullptr, &out, 1, deleteId, &arg);
    } catch (const VXARSException&) {
      ++refused;
    }
  }
  EXPECT_EQ(refused, 1) << "the GIF's buffer";
  const int32_t mine[2] = {Buffer_Create(8, 1, 1), Buffer_Create(8, 1, 1)};
  for (const int32_t m : mine) Buffer_AppendBytes(m, "mine", 4);
  EXPECT_EQ(Gif_AddSurface(gif, s, 5, 0, 0, 0), 0);
  Decoded d;
  Decode(gif, &d);
  EXPECT_EQ(d.gif->ImageCount, 1);
  for (const int32_t m : mine) {
    const BufferObject* b = Buffer_Get(m);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), size_t(b->used)), "mine") << "buffer " << m;
    Buffer_Free(m);
  }
}

TEST_F(GifRecording, QuantisedFramesAndSmallFrames) {
  int32_t s = HalfAndHalf(32, 32);
  int32_t gif = Gif_Open(32, 32, 0);
  EXPECT_EQ(Gif_AddSurface(gif, s, 2, 0, 0, 3), 0);
  Decoded d;
  Decode(gif, &d);
  const SavedImage& f = d.gif->SavedImages[0];
  ASSERT_NE(f.ImageDesc.ColorMap, nullptr);
  const GifColorType& left = f.ImageDesc.ColorMap->Colors[f.RasterBits[0]];
  const GifColorType& right = f.ImageDesc.ColorMap->Colors[f.RasterBits[31]];
  EXPECT_EQ(left.Red, 255);
  EXPECT_EQ(left.Blue, 0);
  EXPECT_EQ(right.Blue, 255);
  EXPECT_EQ(right.Red, 0);

  int32_t small = Gif_Open(20, 20, 0);
  std::string error;
  try {
    Gif_AddSurface(small, s, 1, 0, 0, 2);
  } catch (const VXARSException& e) {
    error = e.message;
  }
  EXPECT_NE(error.find("Gif too small"), std::string::npos);
  EXPECT_EQ(Gif_Open(-1, 5, 0), -1);
  EXPECT_EQ(Gif_Open(70000, 70000, 0), -1);
}

// gif_save answers 0 only when the file was written; an empty name or a path outside the save
// area and the bundle answers -1 and writes nothing anywhere.
TEST_F(GifRecording, SaveAnswersWhetherTheFileWasWritten) {
  namespace fs = std::filesystem;
  const fs::path top = fs::temp_directory_path() / ("vx_gif_" + std::to_string(getpid()));
  fs::remove_all(top);
  const fs::path work = top / "work", outside = top / "outside", save = top / "xdg" / "gifs";
  fs::create_directories(work);
  fs::create_directories(outside);
  const fs::path cwd = fs::current_path();
  fs::current_path(work);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::string keepXdg = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", (top / "xdg").c_str(), 1);
  SaveArea_SetGameName("gifs");
  Sandbox_Reset();
  Sandbox_SetRoots((top / "bundle").string(), "");
  Gif_ProvideBuiltins();
  BuiltinFunction gifSave = Builtin_Provided("gif_save");
  const int32_t s = HalfAndHalf(32, 32);
  auto saveAs = [&](const std::string& name) {
    const int32_t gif = Gif_Open(32, 32, 0);
    Gif_AddSurface(gif, s, 2, 0, 0, 0);
    RValue r = RValue_Real(99), args[2] = {RValue_Real(gif), RValue_Real(0)};
    RValue_InitCString(&args[1], name.c_str());
    gifSave(r, nullptr, nullptr, 2, args);
    RValue_Release(&args[1]);
    return r.real;
  };
  EXPECT_EQ(saveAs("clip.gif"), 0);
  EXPECT_TRUE(fs::exists(save / "clip.gif"));
  EXPECT_EQ(saveAs(""), -1);
  EXPECT_EQ(saveAs((outside / "outside.gif").string()), -1);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(std::distance(fs::directory_iterator(save), fs::directory_iterator()), 1);
  fs::current_path(cwd);
  xdg ? setenv("XDG_DATA_HOME", keepXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  Sandbox_Reset();
  fs::remove_all(top);
}

}  // namespace
