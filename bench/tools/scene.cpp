// The game's title or played-back round for bench/peers/scene, in two modes.
//
// record: writes what the game draws in a run of frames as a Lua file that bench/peers/scene
// draws again with the sprite frames the data-file builder exports (build/bench/peer_assets):
// each textured quad the drawing code hands the device's quad emitters, by sprite and frame,
// with its position, scales, rotation, colour and alpha, the blend mode, the target (the
// window's frame, the application surface or another surface) and the mapping from draw
// coordinates to the target's pixels; and the clears. Nothing of the engine changes: the
// emitters are function pointers that this program wraps once the device filled them. The game
// runs on a manual clock, as fast as it draws.
//
// live: runs the same frames on the real clock in the window, paced as the runner paces them,
// and prints the process CPU per wall second (every thread) and the mean frame time (from the
// end of the frame loop's wait to the end of the present) over the seconds given, as the peer
// prints them.
//
//   bench_scene record --room 0|2 [--skip N] [--frames N] --out FILE
//   bench_scene live --room 0|2 [--skip N] [--seconds S]
//
// Room 0 is the title, room 2 the round, played back from the recorded round with its seed as
// bench_game_round plays it. Both skip N frames of the room first. Run them on the display the
// peer runs on, so the window has the runner's size.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "audio/al_device.h"
#include "draw/draw_batch.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "draw/surface.h"
#include "game/refs.h"
#include "gfx/device_state.h"
#include "gfx/device_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/view.h"
#include "round_recording.h"
#include "runner/frame_loop.h"
#include "runner/neighbours.h"
#include "runner/runner_state.h"
#include "runner/startup.h"
#include "world/clock_now.h"
#include "world/room.h"
#include "world/room_transition.h"
#include "support/cpu_clock.h"

namespace {

// Ops of a recorded frame, each a run of numbers in the frame's flat list:
//   1 target T              draws go to target T (1 the window's frame) from here
//   2 clear R G B A         clears the target (0-1 each)
//   3 blend B               1 alpha, 2 add, 3 replace
//   4 transform M           draw coordinates to target pixels: transforms[M]
//   5 colour R G B A        the colour draws are multiplied by (0-1 each)
//   6 quad Q X Y R SX SY OX OY   quads[Q] (an image and a rectangle of it), placed as
//                           love.graphics.draw places it
//   7 canvas T X Y R SX SY OX OY L   target T's picture (L 1: linear filter)
enum Op { kTarget = 1, kClear = 2, kBlend = 3, kTransform = 4, kColour = 5, kQuad = 6, kCanvas = 7 };

struct Affine {
  double a, b, c, d, e, f;  // X = a x + c y + e, Y = b x + d y + f
  bool operator<(const Affine& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

struct QuadKey {
  int32_t image, l, t, w, h;
  bool operator<(const QuadKey& o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};

struct FrameName {
  int32_t image = -1;  // into g.images
  int32_t w = 0, h = 0;
};

struct State {
  int32_t room = 0, skip = 120, frames = 600;
  bool live = false;
  double seconds = 10;
  std::string out;
  // live: the measured stretch (steady seconds, process CPU seconds) and the frames' work.
  double liveStart = 0, liveCpu = 0, liveEnd = 0, liveWork = 0;
  int64_t liveFrames = 0;
  int64_t startFrame = -1;  // the run's frame the recording or the measuring began at

  QuadEmitters real;
  void (*realClear)(uint32_t) = nullptr;
  void* (*realAlloc)(int32_t, int32_t, int32_t, int32_t) = nullptr;
  bool wrapped = false;

  int32_t seen = 0;        // frames of the room passed so far
  bool recording = false;  // the frame now running is recorded
  int32_t inEmit = 0;
  int64_t otherAllocs = 0, skippedQuads = 0, quadsRecorded = 0;

  std::map<const TexturePageRect*, FrameName> pages;
  std::vector<std::string> images;
  std::map<QuadKey, int32_t> quadIndex;
  std::vector<QuadKey> quads;
  std::map<Affine, int32_t> transformIndex;
  std::vector<Affine> transforms;
  std::map<DeviceTexture*, int32_t> targetIndex;
  struct Target {
    std::string name;
    int32_t w, h;  // taken when first seen: the textures are gone when the file is written
  };
  std::vector<Target> targets;

  std::vector<std::vector<double>> recorded;
  // The state the current frame's ops last set (-1 unset).
  int32_t target = -1, blend = -1, transform = -1;
  double colour[4] = {-1, -1, -1, -1};
  std::vector<bool> clearedThisFrame;
};
State g;

std::vector<double>& ops() {
  return g.recorded.back();
}

void buildPageNames() {
  g.pages.clear();
  g.images.clear();
  for (int32_t i = 0; i < SpriteTable_Count(); ++i) {
    CSprite* s = SpriteTable_At(i);
    const char* name = SpriteTable_NameOf(i);
    if (!s || !name) continue;
    for (int32_t f = 0; f < s->frameCount; ++f) {
      const TexturePageRect* r = s->PageEntry(f);
      if (!r) continue;
      g.pages[r] = FrameName{int32_t(g.images.size()), s->width, s->height};
      g.images.push_back(std::string(name) + "_" + std::to_string(f));
    }
  }
}

int32_t targetOf(DeviceTexture* t) {
  if (!t) t = FrameTarget;
  auto it = g.targetIndex.find(t);
  if (it != g.targetIndex.end()) return it->second;
  std::string name = "surface" + std::to_string(g.targets.size());
  if (t == FrameTarget) name = "frame";
  if (ApplicationSurface != kApplicationSurfaceNone &&
      TextureTable_GetDeviceTexture(Surface_GetTexture(ApplicationSurface)) == t)
    name = "app";
  g.targets.push_back({name, t ? t->width : 0, t ? t->height : 0});
  const int32_t index = int32_t(g.targets.size());  // 1-based, as Lua counts
  g.targetIndex[t] = index;
  return index;
}

void setColourWord(uint32_t bgr, float alpha) {
  const double c[4] = {double(bgr & 0xFF) / 255, double((bgr >> 8) & 0xFF) / 255,
                       double((bgr >> 16) & 0xFF) / 255, double(std::clamp(alpha, 0.0f, 1.0f))};
  if (std::memcmp(c, g.colour, sizeof c) == 0) return;
  std::memcpy(g.colour, c, sizeof c);
  ops().insert(ops().end(), {double(kColour), c[0], c[1], c[2], c[3]});
}

// A render state as the next draw gets it: the wanted value when one waits to be applied, else
// the device's (which the frame's copy onto the window sets without the cache).
uint32_t renderState(int32_t id) {
  if ((g_RenderStates.renderDirty >> id) & 1) return g_RenderStates.wantedRender[id];
  const DeviceStateValues& v = g_DeviceState.v;
  switch (id) {
    case RS_ALPHABLENDENABLE:
      return v.blendEnable ? 1 : 0;
    case RS_DESTBLEND:
      return v.destBlend;
    default:
      return g_RenderStates.appliedRender[id];
  }
}

bool linearFilter() {
  const int32_t i = SS_MAGFILTER;  // stage 0
  if ((g_RenderStates.samplerDirty[0] >> i) & 1) return g_RenderStates.wantedSampler[i] == 1;
  return g_DeviceState.v.magFilter[0] == 1;
}

// Brings target, blend and transform up to date for a draw on the target now bound.
void drawState() {
  const int32_t t = targetOf(RenderTarget_Current().colour[0]);
  if (t != g.target) {
    g.target = t;
    ops().insert(ops().end(), {double(kTarget), double(t)});
  }
  if (size_t(t) > g.clearedThisFrame.size()) g.clearedThisFrame.resize(size_t(t), false);
  // The room's own colour fills its view before the first draw (the room clear is no draw).
  if (g.targets[size_t(t) - 1].name == "app" && !g.clearedThisFrame[size_t(t) - 1] && CurrentRoom &&
      CurrentRoom->showColour) {
    const uint32_t c = CurrentRoom->colour;
    ops().insert(ops().end(), {double(kClear), double(c & 0xFF) / 255, double((c >> 8) & 0xFF) / 255,
                               double((c >> 16) & 0xFF) / 255, 1.0});
    g.clearedThisFrame[size_t(t) - 1] = true;
  }
  int32_t blend = 1;
  if (!renderState(RS_ALPHABLENDENABLE))
    blend = 3;
  else if (renderState(RS_DESTBLEND) == 2)
    blend = 2;
  if (blend != g.blend) {
    g.blend = blend;
    ops().insert(ops().end(), {double(kBlend), double(blend)});
  }
  float m[16];
  Gfx_GetMatrix(4, m);
  const GfxViewport& vp = Gfx_Viewport();
  const double hw = vp.w * 0.5, hh = vp.h * 0.5;
  const Affine a{
      m[0] * hw, -m[1] * hh, m[4] * hw, -m[5] * hh, vp.x + (m[12] + 1) * hw, vp.y + (1 - m[13]) * hh};
  auto [it, added] = g.transformIndex.emplace(a, int32_t(g.transforms.size()) + 1);
  if (added) g.transforms.push_back(a);
  if (it->second != g.transform) {
    g.transform = it->second;
    ops().insert(ops().end(), {double(kTransform), double(it->second)});
  }
}

int32_t quadOf(int32_t image, int32_t l, int32_t t, int32_t w, int32_t h) {
  const QuadKey k{image, l, t, w, h};
  auto [it, added] = g.quadIndex.emplace(k, int32_t(g.quads.size()) + 1);
  if (added) g.quads.push_back(k);
  return it->second;
}

void putQuad(int32_t quad, float x, float y, float rad, float xs, float ys, float ox, float oy) {
  ops().insert(ops().end(), {double(kQuad), double(quad), x, y, -rad, xs, ys, ox, oy});
  ++g.quadsRecorded;
}

// A whole sprite frame with its origin.
void recordFrame(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys,
                 float rad, uint32_t colour, float alpha) {
  auto it = g.pages.find(e);
  if (it == g.pages.end()) {
    ++g.skippedQuads;
    return;
  }
  drawState();
  setColourWord(colour, alpha);
  putQuad(quadOf(it->second.image, 0, 0, it->second.w, it->second.h), x, y, rad, xs, ys, ox, oy);
}

// A rectangle of a sprite frame at (x, y), cut to the frame as the emitters cut it to the image.
void recordPart(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
                float ys, float rad, uint32_t colour, float alpha) {
  auto it = g.pages.find(e);
  if (it == g.pages.end()) {
    ++g.skippedQuads;
    return;
  }
  const float fw = float(it->second.w), fh = float(it->second.h);
  if (l < 0) {
    x -= l * std::cos(rad) * xs, y += l * std::sin(rad) * ys, w += l, l = 0;
  }
  if (t < 0) {
    x -= t * std::sin(rad) * xs, y -= t * std::cos(rad) * ys, h += t, t = 0;
  }
  w = std::min(w, fw - l), h = std::min(h, fh - t);
  if (w <= 0 || h <= 0) return;
  drawState();
  setColourWord(colour, alpha);
  putQuad(quadOf(it->second.image, int32_t(l), int32_t(t), int32_t(w), int32_t(h)), x, y, rad, xs, ys, 0, 0);
}

bool pageQuad(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys, float rad,
              uint32_t colour, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.pageQuad(e, ox, oy, x, y, xs, ys, rad, colour, alpha);
  --g.inEmit;
  if (ok && g.recording) recordFrame(e, ox, oy, x, y, xs, ys, rad, colour, alpha);
  return ok;
}
bool pagePart(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
              float ys, float rad, uint32_t colour, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.pagePart(e, l, t, w, h, x, y, xs, ys, rad, colour, alpha);
  --g.inEmit;
  if (ok && g.recording) recordPart(e, l, t, w, h, x, y, xs, ys, rad, colour, alpha);
  return ok;
}
bool pageGeneral(const TexturePageRect* e, float l, float t, float w, float h, float x, float y, float xs,
                 float ys, float rad, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.pageGeneral(e, l, t, w, h, x, y, xs, ys, rad, c1, c2, c3, c4, alpha);
  --g.inEmit;
  if (ok && g.recording)
    recordPart(e, l, t, w, h, x, y, xs, ys, rad, c1, alpha);  // one colour for all corners
  return ok;
}
bool pagePlain(const TexturePageRect* e, float x, float y) {
  ++g.inEmit;
  const bool ok = g.real.pagePlain(e, x, y);
  --g.inEmit;
  if (ok && g.recording) recordFrame(e, 0, 0, x, y, 1, 1, 0, 0xFFFFFF, 1);
  return ok;
}
bool pageTiled(const TexturePageRect* e, float ox, float oy, float x, float y, float xs, float ys,
               bool across, bool down, float vl, float vt, float vw, float vh, uint32_t colour, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.pageTiled(e, ox, oy, x, y, xs, ys, across, down, vl, vt, vw, vh, colour, alpha);
  --g.inEmit;
  if (!ok || !g.recording) return ok;
  if (!across && !down) {
    recordFrame(e, ox, oy, x, y, xs, ys, 0, colour, alpha);
    return ok;
  }
  // The tiles the emitter lays over the visible area, each a whole frame.
  const float fw = float(e->frameW) * xs, fh = float(e->frameH) * ys;
  const GfxIntRect& va = Gfx_VisibleArea();
  float x0 = x, y0 = y;
  int32_t cols = 1, rows = 1;
  if (across && fw > 0) {
    x0 = std::fmod(x - float(va.left), fw) + float(va.left) - fw;
    cols = int32_t((float(va.right - va.left) + fw - 1) / fw + 2);
  }
  if (down && fh > 0) {
    y0 = std::fmod(y - float(va.top), fh) + float(va.top) - fh;
    rows = int32_t((float(va.bottom - va.top) + fh - 1) / fh + 2);
  }
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      recordFrame(e, 0, 0, x0 + float(c) * fw, y0 + float(r) * fh, xs, ys, 0, colour, alpha);
  return ok;
}
bool pageCorner(const TexturePageRect* e, const float xy[8], uint32_t colour, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.pageCorner(e, xy, colour, alpha);
  --g.inEmit;
  if (ok && g.recording) ++g.skippedQuads;  // four free corners: no placement of the peer's draws
  return ok;
}

// A texture by id: the pictures of surfaces (the application surface onto the frame) are the
// peer's canvases; other textures are not among the exported frames.
bool textureQuad(int32_t tex, float ox, float oy, float x, float y, float xs, float ys, float rad,
                 uint32_t colour, float alpha) {
  ++g.inEmit;
  const bool ok = g.real.textureQuad(tex, ox, oy, x, y, xs, ys, rad, colour, alpha);
  --g.inEmit;
  if (!ok || !g.recording) return ok;
  DeviceTexture* t = TextureTable_GetDeviceTexture(tex);
  if (!t || !t->gpu || !t->gpu->rtv) {
    ++g.skippedQuads;
    return ok;
  }
  const int32_t source = targetOf(t);
  drawState();
  setColourWord(colour, alpha);
  const bool linear = linearFilter();
  ops().insert(ops().end(),
               {double(kCanvas), double(source), x, y, -rad, xs, ys, ox, oy, linear ? 1.0 : 0.0});
  ++g.quadsRecorded;
  return ok;
}

void clear(uint32_t colour) {
  g.realClear(colour);
  if (!g.recording) return;
  const int32_t t = targetOf(RenderTarget_Current().colour[0]);
  if (t != g.target) {
    g.target = t;
    ops().insert(ops().end(), {double(kTarget), double(t)});
  }
  ops().insert(ops().end(), {double(kClear), double(colour & 0xFF) / 255, double((colour >> 8) & 0xFF) / 255,
                             double((colour >> 16) & 0xFF) / 255, double(colour >> 24) / 255});
  if (size_t(t) > g.clearedThisFrame.size()) g.clearedThisFrame.resize(size_t(t), false);
  g.clearedThisFrame[size_t(t) - 1] = true;
}

// Vertices reserved outside the emitters (primitives, tile maps, particles' own quads) are not
// in the recording; the count says how much is missing.
void* alloc(int32_t prim, int32_t texture, int32_t stride, int32_t n) {
  if (g.recording && g.inEmit == 0) g.otherAllocs += n;
  return g.realAlloc(prim, texture, stride, n);
}

void wrap() {
  g.real = Emit;
  Emit.pageQuad = pageQuad;
  Emit.pagePart = pagePart;
  Emit.pageGeneral = pageGeneral;
  Emit.pagePlain = pagePlain;
  Emit.pageTiled = pageTiled;
  Emit.pageCorner = pageCorner;
  Emit.textureQuad = textureQuad;
  g.realClear = DrawBatch.clear;
  DrawBatch.clear = clear;
  g.realAlloc = DrawBatch.alloc;
  DrawBatch.alloc = alloc;
  g.wrapped = true;
}

void startFrame() {
  g.recorded.emplace_back();
  g.target = g.blend = g.transform = -1;
  g.colour[0] = -1;
  g.clearedThisFrame.assign(g.clearedThisFrame.size(), false);
}

// The frame hook runs right after each frame of the loop: the frame's work is from the end of
// its wait to now.
void onLiveFrame() {
  if (g.liveEnd > 0) return;  // the game is ending: its last frames are not measured
  if (g.liveStart > 0) {
    g.liveWork += double(Clock_NowMicros() - FrameLoop().lastFrameEnd) / 1e6;
    ++g.liveFrames;
    if (Bench_SteadySeconds() >= g.liveStart + g.seconds) {
      g.liveEnd = Bench_SteadySeconds();
      g.liveCpu = Bench_ProcessCpuSeconds() - g.liveCpu;
      RequestGameEnd();
    }
    return;
  }
  if (CurrentRoomIndex != g.room || g.seen++ != g.skip) return;
  g.startFrame = FrameLoop().frameNumber;
  g.liveStart = Bench_SteadySeconds();
  g.liveCpu = Bench_ProcessCpuSeconds();
}

// Between two frame hooks lies one frame: its step, draw and present.
void onFrame() {
  if (g.live) {
    onLiveFrame();
    return;
  }
  if (!g.wrapped && Emit.pageQuad && DrawBatch.alloc && DrawBatch.clear) wrap();
  if (g.recording) {
    if (int32_t(g.recorded.size()) >= g.frames || CurrentRoomIndex != g.room) {
      g.recording = false;
      RequestGameEnd();
      return;
    }
    startFrame();
    return;
  }
  if (CurrentRoomIndex != g.room || g.seen++ != g.skip) return;
  buildPageNames();
  g.startFrame = FrameLoop().frameNumber;
  g.recording = true;
  startFrame();
}

void writeNumber(FILE* f, double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e9)
    std::fprintf(f, "%d,", int32_t(v));
  else
    std::fprintf(f, "%.7g,", v);
}

bool writeScene() {
  const std::string tmp = g.out + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "-- Written by bench_scene record: %d frames of room %d from its frame %d.\n",
               int32_t(g.recorded.size()), g.room, g.skip);
  std::fprintf(f, "local S = {room = %d}\n", g.room);
  std::fprintf(f, "S.targets = {\n");
  for (const State::Target& t : g.targets)
    std::fprintf(f, "  {name = \"%s\", w = %d, h = %d},\n", t.name.c_str(), t.w, t.h);
  std::fprintf(f, "}\nS.images = {\n");
  for (const std::string& n : g.images) std::fprintf(f, "  \"%s\",\n", n.c_str());
  std::fprintf(f, "}\nS.quads = {\n");
  for (const QuadKey& q : g.quads)
    std::fprintf(f, "  {%d, %d, %d, %d, %d},\n", q.image + 1, q.l, q.t, q.w, q.h);
  std::fprintf(f, "}\nS.transforms = {\n");
  for (const Affine& a : g.transforms)
    std::fprintf(f, "  {%.9g, %.9g, %.9g, %.9g, %.9g, %.9g},\n", a.a, a.b, a.c, a.d, a.e, a.f);
  std::fprintf(f, "}\nS.frames = {}\n");
  // A function a frame keeps each function's constants few.
  for (const std::vector<double>& frame : g.recorded) {
    std::fprintf(f, "S.frames[#S.frames + 1] = (function() return {");
    for (double v : frame) writeNumber(f, v);
    std::fprintf(f, "} end)()\n");
  }
  std::fprintf(f, "return S\n");
  const bool ok = std::fclose(f) == 0;
  return ok && std::rename(tmp.c_str(), g.out.c_str()) == 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: bench_scene record --room 0|2 [--skip N] [--frames N] --out FILE\n"
               "       bench_scene live --room 0|2 [--skip N] [--seconds S]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  if (mode != "record" && mode != "live") return usage();
  g.live = mode == "live";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--room" && more)
      g.room = std::atoi(argv[++i]);
    else if (a == "--skip" && more)
      g.skip = std::atoi(argv[++i]);
    else if (a == "--frames" && more)
      g.frames = std::atoi(argv[++i]);
    else if (a == "--seconds" && more)
      g.seconds = std::atof(argv[++i]);
    else if (a == "--out" && more)
      g.out = argv[++i];
    else
      return usage();
  }
  if ((!g.live && g.out.empty()) || g.frames < 1 || g.skip < 0 || !(g.seconds > 0)) return usage();
  const bool playback = g.room == 2;

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vx_bench_scene_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* f : {"data.win", "audiogroup1.dat", "audiogroup2.dat"})
    std::filesystem::copy_file(std::filesystem::path(VX_GAME_DIR) / f, dir / f,
                               std::filesystem::copy_options::overwrite_existing);
  if (playback && !Round_Unpack(std::string(VX_FIXTURES_DIR) + "/" + kRoundRecording, dir / "round.rec")) {
    std::fprintf(stderr, "bench_scene: cannot unpack the recorded round\n");
    return 1;
  }
  App_InstallAreas();
  AudioDevice_ForceNull(true);
  Game_Register();
  if (!g.live) Clock_UseManual(true, 1000000);
  Neighbours_AddStageHook(RunnerStage::Frame, onFrame);
  game::fixRandomSeed(true, kRoundSeed);
  Runner_ExecutablePath = (dir / "runner").string();
  Runner_CommandLine =
      "\"" + Runner_ExecutablePath + "\" -game \"" + (dir / "data.win").string() + "\" -noaudio";
  if (playback) Runner_CommandLine += " -playback \"" + (dir / "round.rec").string() + "\"";
  Runner_Main();
  std::filesystem::remove_all(dir);

  if (g.live) {
    if (g.liveFrames == 0 || g.liveEnd <= g.liveStart) {
      std::fprintf(stderr, "bench_scene: room %d never ran %d frames\n", g.room, g.skip + 1);
      return 1;
    }
    const double wall = g.liveEnd - g.liveStart;
    std::printf("ours scene room %d cpu_per_wall %.3f frame_ms %.3f fps %.1f\n", g.room, g.liveCpu / wall,
                g.liveWork * 1000 / double(g.liveFrames), double(g.liveFrames) / wall);
    return 0;
  }
  if (g.recorded.empty()) {
    std::fprintf(stderr, "bench_scene: room %d never ran %d frames\n", g.room, g.skip + 1);
    return 1;
  }
  if (!writeScene()) {
    std::fprintf(stderr, "bench_scene: cannot write %s\n", g.out.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "bench_scene: from frame %lld of the run, %zu frames, %lld quads (%.1f a frame), %lld quads "
               "not recorded, %lld vertices "
               "drawn outside the quad emitters\n",
               static_cast<long long>(g.startFrame), g.recorded.size(),
               static_cast<long long>(g.quadsRecorded), double(g.quadsRecorded) / double(g.recorded.size()),
               static_cast<long long>(g.skippedQuads), static_cast<long long>(g.otherAllocs));
  return 0;
}
