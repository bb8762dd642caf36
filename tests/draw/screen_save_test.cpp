// screen_save writes the frame fully opaque whatever alpha the read-back gives (a window's frame
// keeps whatever alpha its drawing left), and screen_save_part the same for its rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/value_ops.h"
#include "draw/draw_builtins.h"
#include "draw/surface.h"

extern bool (*Draw_WritePng)(const char* path, const uint32_t* rgba, int32_t width, int32_t height);

namespace {

std::vector<uint32_t> g_written;
int32_t g_w = 0, g_h = 0;

TEST(ScreenSave, TheFrameIsSavedOpaqueWhateverItsAlpha) {
  const ScreenHooks savedHooks = Screen_Hooks;
  auto savedRead = Screen_ReadPixels;
  auto savedWrite = Draw_WritePng;
  Screen_Hooks = ScreenHooks{};
  Screen_Hooks.clientSize = [](int32_t* w, int32_t* h) { *w = 2, *h = 2; };
  // Transparent, half and whole alpha, with colours that must survive.
  Screen_ReadPixels = [](int32_t, int32_t, int32_t w, int32_t h, std::vector<uint32_t>* out) {
    const uint32_t frame[4] = {0x00123456u, 0x80ABCDEFu, 0xFF000000u, 0x01FFFFFFu};
    out->assign(frame, frame + size_t(w) * size_t(h));
    return true;
  };
  Draw_WritePng = [](const char*, const uint32_t* rgba, int32_t w, int32_t h) {
    g_written.assign(rgba, rgba + size_t(w) * size_t(h));
    g_w = w, g_h = h;
    return true;
  };
  for (const char* name : {"screen_save", "screen_save_part"}) {
    SCOPED_TRACE(name);
    g_written.clear();
    RValue file;
    RValue_InitCString(&file, "frame.png");
    std::vector<RValue> args{file, RValue_Real(0), RValue_Real(0), RValue_Real(2), RValue_Real(2)};
    RValue r = RValue_Real(0);
    Draw_OwnBuiltin(name)(r, nullptr, nullptr, std::string(name) == "screen_save" ? 1 : 5, args.data());
    for (RValue& a : args) RValue_Release(&a);
    EXPECT_EQ(g_w, 2);
    EXPECT_EQ(g_h, 2);
    EXPECT_EQ(g_written, (std::vector<uint32_t>{0xFF123456u, 0xFFABCDEFu, 0xFF000000u, 0xFFFFFFFFu}));
  }
  Screen_Hooks = savedHooks;
  Screen_ReadPixels = savedRead;
  Draw_WritePng = savedWrite;
}

}  // namespace
