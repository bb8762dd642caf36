// What a real window shows: the frame's back buffer the right way up (filtered when the window is
// larger), and frames after a present drawn as they are with no window at all. Under an X server
// of the test's own; skipped where none can be started.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/gl_api.h"
#include "gfx/gl/gl_context.h"
#include "gfx/gpu.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"
#include "support/golden.h"
#include "support/x_server.h"

// Last: the X headers define short macros (None, Bool, Status) that other headers use as names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int32_t kW = 48, kH = 32;

// The two calls of the X library the test reads the window with, looked up at run time (the
// window area reaches X only through SDL).
struct XLib {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  XImage* (*getImage)(::Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                      int) = lib ? reinterpret_cast<decltype(getImage)>(dlsym(lib, "XGetImage")) : nullptr;
  int (*sync)(::Display*, int) = lib ? reinterpret_cast<decltype(sync)>(dlsym(lib, "XSync")) : nullptr;
};
int32_t g_gradient = -1;  // the picture's texture, made by its first draw on each device

// An environment variable set for the test's life and put back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class WindowPresentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PrivateXServer;
    if (!server_->Started()) return;
    display_ = new ScopedEnv("DISPLAY", server_->Display());
    driver_ = new ScopedEnv("SDL_VIDEODRIVER", "x11");
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  static void TearDownTestSuite() {
    keepGlDriversLoaded();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
    delete driver_;
    delete display_;
    delete server_;
    driver_ = nullptr, display_ = nullptr, server_ = nullptr;
  }
  // Closing the last window display unloads the GL driver, whose allocations for the process's
  // life then look leaked to the leak checker: the drivers loaded stay loaded.
  static void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
          const std::string name = info->dlpi_name ? info->dlpi_name : "";
          if (name.size() > 7 && name.compare(name.size() - 7, 7, "_dri.so") == 0)
            dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
          return 0;
        },
        nullptr);
  }
  void SetUp() override {
    if (!video_) GTEST_SKIP() << "no X server could be started";
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // Starts the device on a window of ww x wh (the frame is kW x kH), or with no window. False
  // (the test is skipped) when the window has no GL context of its own.
  bool Start(bool onWindow, int32_t ww = kW, int32_t wh = kH) {
    void* window = nullptr;
    if (onWindow) {
      window_ = SDL_CreateWindow("", 0, 0, ww, wh, SDL_WINDOW_OPENGL);
      if (!window_) return false;
      SDL_ShowWindow(window_);
      waitUntilShown();
      window = window_;
    }
    g_gradient = -1;
    GlContext_InstallSdlProvider();
    Display_SetWindowSize(kW, kH);
    if (!GR_D3D_Init_Impl(window, kW, kH, 0) || !GR_D3D_Device) return false;
    Display_BeginFrame_Impl();
    return !onWindow || !Gpu_IsHeadless();
  }
  // Until the server has mapped the window: what is drawn before is not kept.
  static void waitUntilShown() {
    SDL_Event e;
    for (int i = 0; i < 1000; ++i) {  // at most 10 s: a loaded machine maps it late
      while (SDL_PollEvent(&e))
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) return;
      SDL_Delay(10);
    }
  }
  void Stop() {
    Display_EndScene();
    Gfx_Shutdown();
    TextureTable_FreeAll();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  void EndFrame() {
    Display_EndFrame_Impl(true);
    SDL_PumpEvents();
  }

  // The window's pixels as the X server holds them, as RGBA words, rows top first.
  std::vector<uint32_t> ReadWindow(int32_t w, int32_t h) {
    std::vector<uint32_t> px;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
      ADD_FAILURE() << "not an X window";
      return px;
    }
    static XLib x;
    if (!x.getImage) {
      ADD_FAILURE() << "no X library";
      return px;
    }
    ::Display* d = info.info.x11.display;
    x.sync(d, 0);
    XImage* image = x.getImage(d, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), ~0ul, ZPixmap);
    if (!image) {
      ADD_FAILURE() << "the window cannot be read";
      return px;
    }
    px.resize(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t xx = 0; xx < w; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        px[size_t(y) * w + xx] =
            0xFF000000u | uint32_t((p >> 16) & 0xFF) | uint32_t(p & 0xFF00) | uint32_t(p & 0xFF) << 16;
      }
    XDestroyImage(image);
    return px;
  }

  static PrivateXServer* server_;
  static ScopedEnv* display_;
  static ScopedEnv* driver_;
  static bool video_;
  SDL_Window* window_ = nullptr;
};
PrivateXServer* WindowPresentTest::server_ = nullptr;
ScopedEnv* WindowPresentTest::display_ = nullptr;
ScopedEnv* WindowPresentTest::driver_ = nullptr;
bool WindowPresentTest::video_ = false;

int channel(uint32_t c, int i) {
  return int((c >> (8 * i)) & 0xFF);
}

// The largest difference of a red, green or blue channel (the window has no alpha).
int colourDistance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t w, int32_t* at) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const int d = std::abs(channel(a[i], k) - channel(b[i], k));
      if (d > worst) worst = d, *at = int32_t(i);
    }
  (void)w;
  return worst;
}

// A picture no turn or mirror leaves the same: a gradient texture over its upper middle, and three
// rectangles of their own colours near three corners.
void drawPicture(int shift) {
  Gfx_Clear(0xFF203040u, 1.0f, 0, 3);
  if (g_gradient < 0) {
    std::vector<uint32_t> g(16 * 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        g[size_t(y) * 16 + x] = 0xFF000000u | uint32_t(x * 16) | uint32_t(y * 16) << 8;
    g_gradient = MakeTexture(16, 16, g);
  }
  DrawTextured(TextureTable_GetDeviceTexture(g_gradient), 8.0f + float(shift), 4, 40, 20);
  DrawRect(1, 1, 7, 5, 0xFF0000FFu);
  DrawRect(41, 1, 47, 9, 0xFF00FF00u);
  DrawRect(2, 27, 12, 31, 0xFFFF00FFu);
  VertexBatch_Flush();
}

// Frames after the first move the picture's middle, so that some run only where they changed.
TEST_F(WindowPresentTest, TheWindowShowsTheFrameTheRightWayUp) {
  if (!Start(true)) GTEST_SKIP() << "no GL context on the window";
  for (int frame = 0; frame < 8; ++frame) {
    drawPicture(frame);
    EndFrame();
    const std::vector<uint32_t> shown = ReadWindow(kW, kH), frameTarget = Golden_ReadFrame(kW, kH);
    int32_t at = 0;
    EXPECT_EQ(colourDistance(shown, frameTarget, kW, &at), 0)
        << "frame " << frame << " at (" << at % kW << ", " << at / kW << ")";
    Display_BeginFrame_Impl();
  }
  Stop();
}

// A window larger than the frame shows it stretched over the whole window, each pixel the
// bilinear mix of the frame's four nearest.
TEST_F(WindowPresentTest, ALargerWindowShowsTheFrameFilteredOverItAll) {
  constexpr int32_t kWW = 72, kWH = 40;
  if (!Start(true, kWW, kWH)) GTEST_SKIP() << "no GL context on the window";
  for (int frame = 0; frame < 8; ++frame) {
    drawPicture(frame);
    EndFrame();
    const std::vector<uint32_t> shown = ReadWindow(kWW, kWH), f = Golden_ReadFrame(kW, kH);
    auto at = [&](int x, int y) {
      x = std::clamp(x, 0, kW - 1), y = std::clamp(y, 0, kH - 1);
      return f[size_t(y) * kW + x];
    };
    int worst = 0;
    for (int32_t y = 0; y < kWH; ++y)
      for (int32_t x = 0; x < kWW; ++x) {
        const float sx = (float(x) + 0.5f) * kW / kWW - 0.5f, sy = (float(y) + 0.5f) * kH / kWH - 0.5f;
        const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
        const float fx = sx - float(x0), fy = sy - float(y0);
        for (int k = 0; k < 3; ++k) {
          const float top = float(channel(at(x0, y0), k)) * (1 - fx) + float(channel(at(x0 + 1, y0), k)) * fx;
          const float bottom =
              float(channel(at(x0, y0 + 1), k)) * (1 - fx) + float(channel(at(x0 + 1, y0 + 1), k)) * fx;
          const float want = top * (1 - fy) + bottom * fy;
          worst = std::max(worst, int(std::lround(std::fabs(want - float(channel(shown[size_t(y) * kWW + x], k))))));
        }
      }
    EXPECT_LE(worst, 2) << "frame " << frame;
    Display_BeginFrame_Impl();
  }
  Stop();
}

// Each case sets a state in the first frame that the second frame's draws rely on without
// setting it again: what presenting onto the window does between the two must not show in the
// second frame, which is compared with the same frames drawn with no window.
struct CarriedState {
  const char* name;
  std::function<void()> set;
};

TEST_F(WindowPresentTest, AFrameAfterAPresentDrawsWithTheStatesSetBeforeIt) {
  const CarriedState cases[] = {
      {"blending", [] { RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 1); }},
      {"culling", [] { RenderState_Set(g_RenderStates, RS_CULLMODE, 2); }},
      {"wireframe", [] { RenderState_Set(g_RenderStates, RS_FILLMODE, 2); }},
      {"depth test",
       [] {
         RenderState_Set(g_RenderStates, RS_ZENABLE, 1);
         RenderState_Set(g_RenderStates, RS_ZWRITEENABLE, 1);
       }},
      {"colour mask", [] { RenderState_Set(g_RenderStates, RS_COLORWRITEENABLE, 1 | 4); }},
      {"texture", [] {}},
  };
  // Two rectangles wound each way, overlapping, half transparent, and a textured one.
  auto draw = [](float dx) {
    Gfx_Clear(0xFF101010u, 1.0f, 0, 3);
    auto* v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 6));
    const float xs[6] = {2, 20, 20, 20, 2, 2}, ys[6] = {2, 2, 20, 20, 20, 2};
    for (int i = 0; i < 6; ++i) v[i] = {xs[i] + dx, ys[i], 0, 0x80FF8040u};
    v = static_cast<V16*>(VertexBatch_Alloc(4, nullptr, 16, 6));
    for (int i = 0; i < 6; ++i) v[i] = {xs[5 - i] + dx + 8, ys[5 - i] + 6, 0, 0x8040C0FFu};
    VertexBatch_Flush();
    DrawTextured(TextureTable_GetDeviceTexture(g_gradient), 30, 4, 46, 28, 0xC0FFFFFFu);
    VertexBatch_Flush();
  };
  for (const CarriedState& c : cases) {
    std::vector<uint32_t> frames[2];
    for (int onWindow = 1; onWindow >= 0; --onWindow) {
      if (!Start(onWindow != 0)) GTEST_SKIP() << "no GL context on the window";
      drawPicture(0);  // makes the texture
      EndFrame();
      Display_BeginFrame_Impl();
      c.set();
      draw(0);
      EndFrame();
      Display_BeginFrame_Impl();
      draw(3);
      EndFrame();
      frames[onWindow] = Golden_ReadFrame(kW, kH);
      if (onWindow) {
        int32_t at = 0;
        EXPECT_EQ(colourDistance(ReadWindow(kW, kH), frames[1], kW, &at), 0) << c.name;
      }
      Stop();
    }
    int32_t at = 0;
    EXPECT_EQ(colourDistance(frames[1], frames[0], kW, &at), 0)
        << c.name << ": first differs at (" << at % kW << ", " << at / kW << ")";
  }
}

// Below the engine, which sets again each frame what it draws with: what a caller of the device
// set before a present holds after it, as across any other call, whatever drawing onto the
// window sets of its own. Each case draws a textured quad into part of the back buffer, presents,
// draws it again with nothing set again and presents; the back buffer must be what the same calls
// leave with no window.
TEST_F(WindowPresentTest, TheDeviceKeepsTheCallersStatesAcrossAPresent) {
  struct Case {
    const char* name;
    GpuBlendDesc blend;
    GpuRasterizerDesc raster;
  };
  GpuBlendDesc add;
  add.blendEnable = true, add.src = 2, add.dest = 2;
  GpuBlendDesc redOnly;
  redOnly.writeMask = 1;
  GpuRasterizerDesc solid, wire, cullFront, cullBack;
  solid.cull = wire.cull = 1;
  wire.fill = 2;
  cullFront.cull = 2, cullBack.cull = 3;
  const Case cases[] = {{"adding", add, solid},
                        {"red only", redOnly, solid},
                        {"wireframe", {}, wire},
                        {"culling front", {}, cullFront},
                        {"culling back", {}, cullBack}};
  static const char kVs[] =
      "#version 450 core\n"
      "out gl_PerVertex { vec4 gl_Position; };\n"
      "layout(location = 0) out vec2 v_Uv;\n"
      "void main() {\n"
      "  vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
      "  v_Uv = c;\n"
      "  gl_Position = vec4(c * 1.5 - 0.75, 0.0, 1.0);\n"
      "}\n";
  static const char kPs[] =
      "#version 450 core\n"
      "layout(binding = 0) uniform sampler2D picture;\n"
      "layout(location = 0) in vec2 v_Uv;\n"
      "layout(location = 0) out vec4 o_Colour;\n"
      "void main() { o_Colour = texture(picture, v_Uv) * 0.5; }\n";
  const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
  for (const Case& c : cases) {
    std::vector<uint32_t> frames[2];
    for (int onWindow = 1; onWindow >= 0; --onWindow) {
      void* window = nullptr;
      if (onWindow) {
        window_ = SDL_CreateWindow("", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr);
        SDL_ShowWindow(window_);
        waitUntilShown();
        window = window_;
      }
      GlContext_InstallSdlProvider();
      GpuDevice* dev = nullptr;
      GpuContext* ctx = nullptr;
      uint32_t level = 0;
      ASSERT_EQ(Gpu_CreateDevice(window, &dev, &ctx, &level), GFX_OK);
      if (onWindow && Gpu_IsHeadless()) GTEST_SKIP() << "no GL context on the window";
      GpuSwapChain* chain = nullptr;
      ASSERT_EQ(Gpu_CreateSwapChain(dev, window, kW, kH, &chain), GFX_OK);
      GpuTexture2D *back = nullptr, *tex = nullptr;
      ASSERT_EQ(chain->GetBuffer(&back), GFX_OK);
      GpuTexture2DDesc td;
      td.width = td.height = 2;
      td.bindFlags = GPU_BIND_SHADER_RESOURCE;
      const GpuSubresourceData initial{texels, 8};
      ASSERT_EQ(dev->CreateTexture2D(td, &initial, &tex), GFX_OK);
      GpuRenderTargetView* target = nullptr;
      GpuShaderResourceView* view = nullptr;
      GpuSamplerState* sampler = nullptr;
      GpuBlendState* blend = nullptr;
      GpuRasterizerState* raster = nullptr;
      GpuDepthStencilState* depth = nullptr;
      GpuVertexShader* vs = nullptr;
      GpuPixelShader* ps = nullptr;
      GpuDepthStencilDesc noDepth;
      noDepth.depthEnable = false;
      ASSERT_EQ(dev->CreateRenderTargetView(back, &target), GFX_OK);
      ASSERT_EQ(dev->CreateShaderResourceView(tex, &view), GFX_OK);
      ASSERT_EQ(dev->CreateSamplerState(GpuSamplerDesc{}, &sampler), GFX_OK);
      ASSERT_EQ(dev->CreateBlendState(c.blend, &blend), GFX_OK);
      ASSERT_EQ(dev->CreateRasterizerState(c.raster, &raster), GFX_OK);
      ASSERT_EQ(dev->CreateDepthStencilState(noDepth, &depth), GFX_OK);
      ASSERT_EQ(dev->CreateVertexShader(kVs, sizeof kVs - 1, &vs), GFX_OK) << dev->LastShaderLog();
      ASSERT_EQ(dev->CreatePixelShader(kPs, sizeof kPs - 1, &ps), GFX_OK) << dev->LastShaderLog();

      const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
      ctx->ClearRenderTargetView(target, grey);
      ctx->OMSetRenderTargets(1, &target, nullptr);
      GpuViewport vp;
      vp.x = 6, vp.y = 4, vp.width = 30, vp.height = 20;
      ctx->RSSetViewports(1, &vp);
      ctx->OMSetBlendState(blend, nullptr, ~0u);
      ctx->OMSetDepthStencilState(depth, 0);
      ctx->RSSetState(raster);
      ctx->VSSetShader(vs);
      ctx->PSSetShader(ps);
      ctx->PSSetShaderResources(0, 1, &view);
      ctx->PSSetSamplers(0, 1, &sampler);
      ctx->IASetInputLayout(nullptr);
      ctx->IASetPrimitiveTopology(GPU_TOPOLOGY_TRIANGLESTRIP);
      ctx->Draw(4, 0);
      ASSERT_EQ(chain->Present(0), GFX_OK);
      ctx->Draw(4, 0);
      ASSERT_EQ(chain->Present(0), GFX_OK);
      frames[onWindow].resize(size_t(kW) * kH);
      ASSERT_TRUE(ctx->ReadPixels(back, 0, 0, kW, kH, frames[onWindow].data()));

      Gpu_Release(vs), Gpu_Release(ps), Gpu_Release(depth), Gpu_Release(raster), Gpu_Release(blend);
      Gpu_Release(sampler), Gpu_Release(view), Gpu_Release(target), Gpu_Release(tex), Gpu_Release(back);
      Gpu_ReleaseSwapChain(chain);
      Gpu_ReleaseDevice(dev, ctx);
      if (window_) SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    int32_t at = 0;
    EXPECT_EQ(colourDistance(frames[1], frames[0], kW, &at), 0)
        << c.name << ": first differs at (" << at % kW << ", " << at / kW << ")";
  }
}

}  // namespace
