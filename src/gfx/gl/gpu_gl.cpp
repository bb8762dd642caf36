// The graphics device layer on OpenGL 4.5 core (direct state access, separable programs).
// Every colour target is a texture drawn through one framebuffer object; the swap chain's back
// buffer is a texture too, copied upside down onto the window at Present because the window's
// rows run bottom-up while the layer's run top-down (glClipControl keeps everything else as the
// layer's conventions say).
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "gfx/gl/gl_api.h"
#include "gfx/gl/gl_context.h"
#include "gfx/gl/program_store.h"
#include "gfx/gpu.h"

// What a frame's recording did with a texture or buffer: the recorded frame that first touched
// it, whether that was a whole overwrite, where in that frame's recording it was first touched
// and where its last write ended (0: not written), and the same end in the frame before.
struct FrameTouch {
  uint64_t seenInFrame = 0;
  bool overwrittenFirst = false;
  size_t firstAt = 0;
  size_t writeEnd = 0;
  size_t writeEndBefore = 0;
};

struct GpuTexture2D {
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  GpuTexture2DDesc desc;
  int refs = 1;
  // A depth-stencil clear not made yet: it is made before anything can see the buffer (a draw
  // testing depth or stencil into it, an upload, a bind as a texture), so a frame that never
  // tests depth never fills it.
  bool clearPending = false;
  float clearDepth = 1.0f;
  uint8_t clearStencil = 0;
  // A single-sample depth-stencil texture gets its storage only when something first needs it
  // (see ensureStorage): a software rasteriser zeroes a new buffer whole, and a 2-D game that
  // never tests depth never needs the buffer its surfaces carry.
  bool storageDeferred = false;
  // The read epoch of the last draw, clear or copy into it (see waitForWrites).
  uint64_t writtenIn = 0;
  // A whole clear was the last write recorded: every texel holds uniformColour.
  bool uniform = false;
  float uniformColour[4] = {};
  FrameTouch touch;
  // A draw of the frame touch records wrote it as depth.
  bool depthWritten = false;
  // Where a frame run where it changed redraws it (regionsOf): everywhere (the usual run),
  // nowhere, or inside regionRect; box gathers the changed primitives' extent meanwhile.
  uint8_t region = 0;
  GpuRect regionRect;
  float box[4] = {};
  // What it held at offset keptAt of frame keptIn's recording, where that frame first differed
  // from the one before; a frame that differs there too takes it back instead of drawing again
  // what the two share (see sharedDrawing). 0: no copy.
  GLuint kept = 0;
  size_t keptAt = 0;
  uint64_t keptIn = 0;
  // In a frame run where it changed: its region is to be taken back from the kept copy at
  // keptAt, and nothing before that is drawn into it.
  bool restorePending = false;
};
struct GpuShaderResourceView {
  GpuTexture2D* texture;
};
struct GpuRenderTargetView {
  GpuTexture2D* texture;
};
struct GpuDepthStencilView {
  GpuTexture2D* texture;
};
struct GpuBuffer {
  GLuint name = 0;
  GpuBufferDesc desc;
  // What a map hands out: the bytes written reach the recording at Unmap.
  std::vector<uint8_t> copy;
  GpuMap mapMode = GpuMap::WriteDiscard;
  FrameTouch touch;
  // An index buffer's 16-bit indices while nothing has written it since it was made with them.
  std::vector<uint16_t> indices;
  // A constant buffer's bytes as the calls recorded so far leave them.
  std::vector<uint8_t> recorded;
};
struct GpuBlendState {
  GpuBlendDesc desc;
  int refs = 1;
};
struct GpuDepthStencilState {
  GpuDepthStencilDesc desc;
  int refs = 1;
};
struct GpuRasterizerState {
  GpuRasterizerDesc desc;
  int refs = 1;
};
struct GpuSamplerState {
  GLuint name = 0;
  GpuSamplerDesc desc;
  int refs = 1;
};
struct GpuInputLayout {
  GLuint vao = 0;
  GLuint elements = 0;  // the index buffer the vertex array holds
  // Where a vertex's POSITION floats lie, and how many (0: none, or not floats); where its
  // two TEXCOORD floats lie (hasTexcoord).
  uint32_t positionOffset = 0, positionFloats = 0;
  uint32_t texcoordOffset = 0;
  bool hasTexcoord = false;
};
struct GpuVertexShader {
  GLuint program = 0;
  bool standardPosition = false;  // see Gpu_MarkStandardPosition
};
struct GpuPixelShader {
  GLuint program = 0;
  int8_t sampling = -1;  // see Gpu_MarkStandardSampling (-1: reads what it likes)
};

namespace {

GpuDevice g_device;
GpuContext g_context;
GpuSwapChain g_chain;
bool g_deviceMade = false;
bool g_chainMade = false;
std::string g_shaderLog;
// Samplers, blend, depth-stencil and rasterizer states of one description are one object, which
// the device keeps (up to kKeptStates of each kind): the engine makes its states again whenever
// one changes, several times a frame, and each would otherwise be an allocation (and, for a
// sampler, a driver object freed while recorded commands still name it). Holders: the pool and
// the engine's state block (its current object of each kind); recordings copy descriptions, not
// objects. A release drops one reference and the last frees the object, so the device's end frees
// only what nobody else holds; no script runs while one is held.
constexpr size_t kKeptStates = 64;
std::vector<GpuSamplerState*> g_keptSamplers;
std::vector<GpuBlendState*> g_keptBlends;
std::vector<GpuDepthStencilState*> g_keptDepths;
std::vector<GpuRasterizerState*> g_keptRasters;

struct ContextState {
  GLuint drawFbo = 0, readFbo = 0, clearFbo = 0, pipeline = 0;
  GpuRenderTargetView* targets[4] = {};
  GpuDepthStencilView* depth = nullptr;
  bool targetsDirty = true;
  bool targetsComplete = false;
  GpuInputLayout* layout = nullptr;
  GpuBuffer* vertexBuffer = nullptr;
  uint32_t stride = 0, offset = 0;
  GLenum mode = GL_TRIANGLES;
  GpuVertexShader* vs = nullptr;
  GpuPixelShader* ps = nullptr;
  GLuint boundVs = ~0u, boundPs = ~0u;
  GLuint emptyVao = 0;
  // What a clear must put back.
  bool scissorOn = false;
  uint8_t colourMask = 15;
  bool depthWrite = true;
  uint8_t stencilWrite = 0xFF;
  bool depthTest = true, stencilTest = false;
  // What a draw onto the window must put back of the states the recorded calls set.
  bool blendOn = false, cullOn = true, lineFill = false;
  GpuTexture2D* backBuffer = nullptr;
  int32_t maxSamples = 0;
  // The viewport as set, and whether it is drawn raised for points and lines (see Draw).
  GLfloat viewport[4] = {};
  bool viewportRaised = false;
  GpuTexture2D* ownBackBuffer = nullptr;  // kept while a shared texture is shown instead
  GpuBuffer* indexBuffer = nullptr;
  GLuint emptyVaoElements = 0;
  GLuint fragmentQuery = 0;
  bool queryActive = false;
  // The window shows the last frame presented (false until one is swapped onto it).
  bool windowShowsLast = false;
  // The program that draws the back buffer onto the window (0: not made, or it failed and the
  // back buffer is blitted), with its sampler and the filter the sampler holds.
  GLuint windowPipeline = 0, windowVs = 0, windowPs = 0, windowSampler = 0;
  GLint windowFilter = 0;
  bool windowProgramTried = false;
  // While a frame runs where it changed: the scissor box it set (x, y, width, height), and
  // whether GL's scissor holds a target's region instead.
  bool regionRun = false, regionScissor = false;
  GLint scissorBox[4] = {};
};
ContextState s;

void makePendingClear(GpuTexture2D* t);
void settle();
void forgetRecorded(const void* p);
void forgetTouched(const void* p);
void startRecording();
void stopRecording();
bool endFrame();
void runRecorded(size_t skipDrawsTo = 0, size_t partAt = 0);
size_t opLength(const uint8_t* p);

// Checked builds verify, for every op run, that the length the walk of a recording takes it to
// have is the length its run read.
#if !defined(NDEBUG) || defined(VX_CHECKED_BUILD)
constexpr bool kCheckOpLengths = true;
#else
constexpr bool kCheckOpLengths = false;
#endif

// Reads of a target must see everything drawn into it, and the rasteriser may still be working
// on that when a read maps the texture. Each write stamps its texture with the current epoch; a
// read of a texture stamped in it waits on a fence, which ends the epoch. So a frame that reads
// nothing, or reads only targets untouched since the last wait, waits for nothing.
uint64_t g_readEpoch = 1;
void noteWrite(GpuTexture2D* t) {
  t->writtenIn = g_readEpoch;
}

// Formats whose texels a whole clear sets to exactly what a copy of them reads back.
bool holdsUniformColour(const GpuTexture2D* t) {
  return t->uniform && t->target == GL_TEXTURE_2D && t->desc.mipLevels == 1 && t->desc.sampleCount <= 1 &&
         (t->desc.format == GpuFormat::R8G8B8A8_UNORM || t->desc.format == GpuFormat::B8G8R8A8_UNORM);
}
// The pass counts, kept across device re-creation.
GpuPassCounts g_counts;
bool g_countFragments = false;

// Which targets the last draw, clear or copy went to (the window is kWindowTarget).
struct TargetKey {
  GLuint colour[4] = {};
  GLuint depth = 0;
  bool operator==(const TargetKey& o) const {
    return colour[0] == o.colour[0] && colour[1] == o.colour[1] && colour[2] == o.colour[2] &&
           colour[3] == o.colour[3] && depth == o.depth;
  }
};
constexpr GLuint kWindowTarget = ~0u;
TargetKey g_lastTarget;

void noteTarget(const TargetKey& k) {
  if (k == g_lastTarget) return;
  g_lastTarget = k;
  ++g_counts.targetSwitches;
}

TargetKey boundTargets() {
  TargetKey k;
  for (int i = 0; i < 4; ++i) k.colour[i] = s.targets[i] ? s.targets[i]->texture->name : 0;
  k.depth = s.depth ? s.depth->texture->name : 0;
  return k;
}

void beginFragmentQuery() {
  if (!g_countFragments || s.queryActive || !gl.glBeginQuery) return;
  if (!s.fragmentQuery) gl.glGenQueries(1, &s.fragmentQuery);
  gl.glBeginQuery(GL_SAMPLES_PASSED, s.fragmentQuery);
  s.queryActive = true;
}

void endFragmentQuery() {
  if (!s.queryActive) return;
  gl.glEndQuery(GL_SAMPLES_PASSED);
  GLuint64 n = 0;
  gl.glGetQueryObjectui64v(s.fragmentQuery, GL_QUERY_RESULT, &n);
  g_counts.pixelsFilled += n;
  s.queryActive = false;
}

// When the last synchronised swap returned: the phase of the display's vertical blank (-1 none).
int64_t g_vblankPhase = -1;
GpuOutputSource g_outputSource;

void releaseTexture(GpuTexture2D* t) {
  if (!t || --t->refs > 0) return;
  forgetTouched(t);
  if (t->name) gl.glDeleteTextures(1, &t->name);
  if (t->kept) gl.glDeleteTextures(1, &t->kept);
  delete t;
}

GLenum internalFormat(GpuFormat f) {
  switch (f) {
    case GpuFormat::R8G8B8A8_UNORM:
    case GpuFormat::B8G8R8A8_UNORM:
      return GL_RGBA8;
    case GpuFormat::B5G6R5_UNORM:
      return GL_RGB565;
    case GpuFormat::D24_UNORM_S8_UINT:
      return GL_DEPTH24_STENCIL8;
    case GpuFormat::R32_FLOAT:
      return GL_R32F;
    case GpuFormat::R32G32_FLOAT:
      return GL_RG32F;
    case GpuFormat::R32G32B32_FLOAT:
      return GL_RGB32F;
    case GpuFormat::R32G32B32A32_FLOAT:
      return GL_RGBA32F;
    case GpuFormat::R8G8B8A8_UINT:
      return GL_RGBA8UI;
    default:
      return 0;
  }
}

void uploadFormat(GpuFormat f, GLenum* format, GLenum* type, uint32_t* bytes) {
  switch (f) {
    case GpuFormat::B5G6R5_UNORM:
      *format = GL_RGB, *type = GL_UNSIGNED_SHORT_5_6_5, *bytes = 2;
      return;
    case GpuFormat::R32_FLOAT:
      *format = GL_RED, *type = GL_FLOAT, *bytes = 4;
      return;
    case GpuFormat::R32G32B32A32_FLOAT:
      *format = GL_RGBA, *type = GL_FLOAT, *bytes = 16;
      return;
    default:
      *format = GL_RGBA, *type = GL_UNSIGNED_BYTE, *bytes = 4;
      return;
  }
}

GLenum blendFactor(int32_t f) {
  switch (f) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
  }
}

GLenum comparison(int32_t c) {
  static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return (c >= 1 && c <= 8) ? k[c] : GL_ALWAYS;
}

GLenum stencilOp(int32_t o) {
  static const GLenum k[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return (o >= 1 && o <= 8) ? k[o] : GL_KEEP;
}

// The viewport as set, a fraction of a pixel higher while points and lines are drawn (see
// prepareDraw).
void applyViewport() {
  constexpr GLfloat kRaise = 1.0f / 256;
  gl.glViewportIndexedf(0, s.viewport[0], s.viewport[1] - (s.viewportRaised ? kRaise : 0), s.viewport[2],
                        s.viewport[3]);
}

void applyColourMask(uint8_t m) {
  s.colourMask = m & 15;
  gl.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
}

// Gives a texture made without storage its storage, before anything can see it.
void ensureStorage(GpuTexture2D* t) {
  if (!t || !t->storageDeferred) return;
  t->storageDeferred = false;
  gl.glTextureStorage2D(t->name, static_cast<GLsizei>(t->desc.mipLevels), internalFormat(t->desc.format),
                        static_cast<GLsizei>(t->desc.width), static_cast<GLsizei>(t->desc.height));
  if (s.depth && s.depth->texture == t) s.targetsDirty = true;
}

void bindTargets() {
  if (!s.targetsDirty) return;
  s.targetsDirty = false;
  GLenum buffers[4];
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    GpuRenderTargetView* v = s.targets[i];
    gl.glNamedFramebufferTexture(s.drawFbo, GL_COLOR_ATTACHMENT0 + i, v ? v->texture->name : 0, 0);
    buffers[i] = v ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (v) count = i + 1;
  }
  // A depth buffer without storage has never been needed: no draw so far tests depth or stencil,
  // and one that does gives it storage first. Left off, it changes nothing a draw does.
  if (s.depth && !count) ensureStorage(s.depth->texture);
  const bool depth = s.depth && !s.depth->texture->storageDeferred;
  gl.glNamedFramebufferTexture(s.drawFbo, GL_DEPTH_STENCIL_ATTACHMENT, depth ? s.depth->texture->name : 0, 0);
  gl.glNamedFramebufferDrawBuffers(s.drawFbo, count ? count : 1, buffers);
  s.targetsComplete = (count > 0 || s.depth) &&
                      gl.glCheckNamedFramebufferStatus(s.drawFbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void forgetTexture(GpuTexture2D* t) {
  for (auto& v : s.targets)
    if (v && v->texture == t) v = nullptr, s.targetsDirty = true;
  if (s.depth && s.depth->texture == t) s.depth = nullptr, s.targetsDirty = true;
}

void setDefaultStates() {
  gl.glEnable(GL_DEPTH_CLAMP);
  gl.glDisable(GL_DEPTH_CLAMP);
  gl.glDisable(GL_BLEND);
  s.blendOn = false;
  applyColourMask(15);
  gl.glEnable(GL_DEPTH_TEST);
  gl.glDepthFunc(GL_LESS);
  gl.glDepthMask(GL_TRUE);
  s.depthWrite = true;
  s.depthTest = true;
  s.stencilTest = false;
  gl.glDisable(GL_STENCIL_TEST);
  gl.glStencilMask(0xFF);
  s.stencilWrite = 0xFF;
  gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  s.lineFill = false;
  gl.glEnable(GL_CULL_FACE);
  s.cullOn = true;
  gl.glCullFace(GL_BACK);
  gl.glFrontFace(GL_CW);
  gl.glDisable(GL_SCISSOR_TEST);
  s.scissorOn = false;
}

// The programs kept between runs (program_store.h): read at the first compile of the process,
// written at the first Present after one was added. An empty path keeps none.
struct KeptPrograms {
  ProgramStore store;
  std::string path;
  bool read = false;
  GpuProgramCounts counts;
};
KeptPrograms& keptPrograms() {
  static KeptPrograms* k = [] {
    auto* kept = new KeptPrograms;
    kept->path = ProgramStore_DefaultPath();
    return kept;
  }();
  return *k;
}

std::string driverId() {
  std::string id;
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    const GLubyte* v = gl.glGetString(name);
    id += v ? reinterpret_cast<const char*>(v) : "";
    id += '\n';
  }
  return id;
}

// A kept program for key, 0 when there is none or the driver refuses it (then it is dropped).
GLuint loadKept(KeptPrograms& k, uint64_t key) {
  const ProgramBinary* b = k.store.Find(key);
  if (!b) return 0;
  GLuint program = gl.glCreateProgram();
  gl.glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
  gl.glProgramBinary(program, b->format, b->bytes.data(), GLsizei(b->bytes.size()));
  GLint ok = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  if (ok) {
    ++k.counts.loaded;
    return program;
  }
  gl.glDeleteProgram(program);
  k.store.Drop(key);
  return 0;
}

void keep(KeptPrograms& k, uint64_t key, GLuint program) {
  GLint length = 0;
  gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length > 0) {
    ProgramBinary b;
    b.bytes.resize(size_t(length));
    GLsizei got = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &got, &format, b.bytes.data());
    if (got > 0) {
      b.bytes.resize(size_t(got));
      b.format = format;
      k.store.Put(key, std::move(b));
    }
  }
  while (gl.glGetError() != GL_NO_ERROR) {
  }
}

GLuint compileStage(GLenum stage, const void* code, size_t size) {
  std::string text(static_cast<const char*>(code), size);
  KeptPrograms& k = keptPrograms();
  if (!k.read) k.read = true, k.store.Read(k.path);
  const bool keeping = !k.path.empty();
  const uint64_t key = keeping ? ProgramStore::Key(driverId(), stage, text) : 0;
  if (keeping)
    if (GLuint kept = loadKept(k, key)) return kept;
  const char* src = text.c_str();
  GLuint program = gl.glCreateShaderProgramv(stage, 1, &src);
  GLint ok = 0;
  if (program) gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    g_shaderLog.assign(4096, '\0');
    GLsizei n = 0;
    if (program) gl.glGetProgramInfoLog(program, 4095, &n, g_shaderLog.data());
    g_shaderLog.resize(static_cast<size_t>(n > 0 ? n : 0));
    if (program) gl.glDeleteProgram(program);
    return 0;
  }
  ++k.counts.compiled;
  if (keeping) keep(k, key, program);
  return program;
}

// Writes the kept programs when some were added; a store that cannot be written is not tried
// again in this process.
void writeKeptPrograms() {
  KeptPrograms& k = keptPrograms();
  if (!k.store.Dirty() || k.path.empty()) return;
  if (!k.store.Write(k.path)) k.path.clear();
}

}  // namespace

int32_t GpuSemanticLocation(const char* semantic, uint32_t index) {
  if (!semantic) return -1;
  if (!std::strcmp(semantic, "POSITION")) return index == 0 ? 0 : -1;
  if (!std::strcmp(semantic, "COLOR")) return index == 0 ? 1 : -1;
  if (!std::strcmp(semantic, "NORMAL")) return index == 0 ? 2 : -1;
  if (!std::strcmp(semantic, "TEXCOORD")) return index < 8 ? 3 + static_cast<int32_t>(index) : -1;
  if (!std::strcmp(semantic, "BLENDWEIGHT")) return index == 0 ? 11 : -1;
  if (!std::strcmp(semantic, "BLENDINDICES")) return index == 0 ? 12 : -1;
  if (!std::strcmp(semantic, "TANGENT")) return index == 0 ? 13 : -1;
  if (!std::strcmp(semantic, "BINORMAL")) return index == 0 ? 14 : -1;
  if (!std::strcmp(semantic, "PSIZE")) return index == 0 ? 15 : -1;
  return -1;
}

// Whatever is freed may be named by commands not run yet: they run first (settle).
void Gpu_Release(GpuTexture2D* p) {
  if (!p) return;
  if (p->refs == 1) settle(), forgetTexture(p);
  releaseTexture(p);
}
void Gpu_Release(GpuShaderResourceView* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  releaseTexture(p->texture);
  delete p;
}
void Gpu_Release(GpuRenderTargetView* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  for (auto& v : s.targets)
    if (v == p) v = nullptr, s.targetsDirty = true;
  releaseTexture(p->texture);
  delete p;
}
void Gpu_Release(GpuDepthStencilView* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  if (s.depth == p) s.depth = nullptr, s.targetsDirty = true;
  releaseTexture(p->texture);
  delete p;
}
void Gpu_Release(GpuBuffer* p) {
  if (!p) return;
  settle(), forgetRecorded(p), forgetTouched(p);
  if (s.vertexBuffer == p) s.vertexBuffer = nullptr;
  if (s.indexBuffer == p) s.indexBuffer = nullptr;
  if (p->name) gl.glDeleteBuffers(1, &p->name);
  delete p;
}
// Recordings hold what these states describe, not the states.
void Gpu_Release(GpuBlendState* p) {
  if (p && --p->refs == 0) delete p;
}
void Gpu_Release(GpuDepthStencilState* p) {
  if (p && --p->refs == 0) delete p;
}
void Gpu_Release(GpuRasterizerState* p) {
  if (p && --p->refs == 0) delete p;
}
void Gpu_Release(GpuSamplerState* p) {
  if (!p || --p->refs > 0) return;
  settle(), forgetRecorded(p);
  if (p->name) gl.glDeleteSamplers(1, &p->name);
  delete p;
}
void Gpu_Release(GpuInputLayout* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  if (s.layout == p) s.layout = nullptr;
  if (p->vao) gl.glDeleteVertexArrays(1, &p->vao);
  delete p;
}
void Gpu_Release(GpuVertexShader* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  if (s.vs == p) s.vs = nullptr;
  if (p->program) gl.glDeleteProgram(p->program);
  s.boundVs = ~0u;
  delete p;
}
void Gpu_Release(GpuPixelShader* p) {
  if (!p) return;
  settle(), forgetRecorded(p);
  if (s.ps == p) s.ps = nullptr;
  if (p->program) gl.glDeleteProgram(p->program);
  s.boundPs = ~0u;
  delete p;
}

void GpuTexture2D_GetDesc(const GpuTexture2D* t, GpuTexture2DDesc* out) {
  *out = t ? t->desc : GpuTexture2DDesc{};
}

// ---- device ----

GfxResult GpuDevice::CreateTexture2D(const GpuTexture2DDesc& desc, const GpuSubresourceData* initial,
                                     GpuTexture2D** out) {
  *out = nullptr;
  GLenum internal = internalFormat(desc.format);
  if (!internal || desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
    return GFX_E_INVALIDARG;
  auto* t = new GpuTexture2D;
  t->desc = desc;
  if (t->desc.mipLevels == 0) t->desc.mipLevels = 1;
  if (desc.sampleCount > 1) {
    t->target = GL_TEXTURE_2D_MULTISAMPLE;
    gl.glCreateTextures(t->target, 1, &t->name);
    gl.glTextureStorage2DMultisample(t->name, static_cast<GLsizei>(desc.sampleCount), internal,
                                     static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), GL_TRUE);
  } else {
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &t->name);
    if (desc.format == GpuFormat::D24_UNORM_S8_UINT && !(initial && initial->sysMem))
      t->storageDeferred = true;
    else
      gl.glTextureStorage2D(t->name, static_cast<GLsizei>(t->desc.mipLevels), internal,
                            static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
    gl.glTextureParameteri(t->name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t->desc.mipLevels - 1));
    gl.glTextureParameteri(t->name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTextureParameteri(t->name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTextureParameteri(t->name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTextureParameteri(t->name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  if (gl.glGetError() != GL_NO_ERROR) {
    releaseTexture(t);
    return GFX_E_OUTOFMEMORY;
  }
  if (initial && initial->sysMem && desc.sampleCount <= 1) {
    GpuBox box;
    box.right = desc.width;
    box.bottom = desc.height;
    g_context.UpdateSubresource(t, 0, &box, initial->sysMem, initial->pitch);
  }
  *out = t;
  return GFX_OK;
}

GfxResult GpuDevice::CreateShaderResourceView(GpuTexture2D* t, GpuShaderResourceView** out) {
  *out = nullptr;
  if (!t) return GFX_E_INVALIDARG;
  ++t->refs;
  *out = new GpuShaderResourceView{t};
  return GFX_OK;
}

GfxResult GpuDevice::CreateRenderTargetView(GpuTexture2D* t, GpuRenderTargetView** out) {
  *out = nullptr;
  if (!t || !(t->desc.bindFlags & GPU_BIND_RENDER_TARGET)) return GFX_E_INVALIDARG;
  ++t->refs;
  *out = new GpuRenderTargetView{t};
  return GFX_OK;
}

GfxResult GpuDevice::CreateDepthStencilView(GpuTexture2D* t, GpuDepthStencilView** out) {
  *out = nullptr;
  if (!t || !(t->desc.bindFlags & GPU_BIND_DEPTH_STENCIL)) return GFX_E_INVALIDARG;
  ++t->refs;
  *out = new GpuDepthStencilView{t};
  return GFX_OK;
}

GfxResult GpuDevice::CreateBuffer(const GpuBufferDesc& desc, const void* initial, GpuBuffer** out) {
  *out = nullptr;
  if (desc.byteWidth == 0) return GFX_E_INVALIDARG;
  auto* b = new GpuBuffer;
  b->desc = desc;
  gl.glCreateBuffers(1, &b->name);
  gl.glNamedBufferData(b->name, desc.byteWidth, initial,
                       desc.usage == GpuUsage::Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  if (gl.glGetError() != GL_NO_ERROR) {
    Gpu_Release(b);
    return GFX_E_OUTOFMEMORY;
  }
  if (initial && (desc.bindFlags & GPU_BIND_INDEX_BUFFER)) {
    const auto* p = static_cast<const uint16_t*>(initial);
    b->indices.assign(p, p + desc.byteWidth / 2);
  }
  if (desc.bindFlags & GPU_BIND_CONSTANT_BUFFER) {
    b->recorded.assign(desc.byteWidth, 0);
    if (initial) std::memcpy(b->recorded.data(), initial, desc.byteWidth);
  }
  *out = b;
  return GFX_OK;
}

namespace {
bool same(const GpuBlendDesc& a, const GpuBlendDesc& b) {
  return a.alphaToCoverage == b.alphaToCoverage && a.independentBlend == b.independentBlend &&
         a.blendEnable == b.blendEnable && a.src == b.src && a.dest == b.dest && a.op == b.op &&
         a.srcAlpha == b.srcAlpha && a.destAlpha == b.destAlpha && a.opAlpha == b.opAlpha &&
         a.writeMask == b.writeMask;
}
bool same(const GpuStencilFace& a, const GpuStencilFace& b) {
  return a.failOp == b.failOp && a.depthFailOp == b.depthFailOp && a.passOp == b.passOp && a.func == b.func;
}
bool same(const GpuDepthStencilDesc& a, const GpuDepthStencilDesc& b) {
  return a.depthEnable == b.depthEnable && a.depthWriteAll == b.depthWriteAll && a.depthFunc == b.depthFunc &&
         a.stencilEnable == b.stencilEnable && a.readMask == b.readMask && a.writeMask == b.writeMask &&
         same(a.front, b.front) && same(a.back, b.back);
}
bool same(const GpuRasterizerDesc& a, const GpuRasterizerDesc& b) {
  return a.fill == b.fill && a.cull == b.cull && a.frontCounterClockwise == b.frontCounterClockwise &&
         a.depthClip == b.depthClip && a.scissor == b.scissor;
}
bool same(const GpuSamplerDesc& a, const GpuSamplerDesc& b) {
  return a.minLinear == b.minLinear && a.magLinear == b.magLinear && a.mipLinear == b.mipLinear &&
         a.anisotropic == b.anisotropic && a.addressU == b.addressU && a.addressV == b.addressV &&
         a.addressW == b.addressW && a.mipBias == b.mipBias && a.maxAnisotropy == b.maxAnisotropy &&
         a.minLod == b.minLod && a.maxLod == b.maxLod &&
         std::memcmp(a.border, b.border, sizeof a.border) == 0;
}

// The kept object of desc's description, with a reference for the caller; *made when it is new
// (the caller then makes what the driver needs of it).
template <class State, class Desc>
State* keptState(std::vector<State*>& kept, const Desc& desc, bool* made = nullptr) {
  for (State* k : kept)
    if (same(k->desc, desc)) {
      ++k->refs;
      if (made) *made = false;
      return k;
    }
  auto* p = new State;
  p->desc = desc;
  if (kept.size() < kKeptStates) kept.push_back(p), ++p->refs;
  if (made) *made = true;
  return p;
}

template <class State>
void releaseKept(std::vector<State*>& kept) {
  std::vector<State*> held;
  held.swap(kept);
  for (State* p : held) Gpu_Release(p);
}
}  // namespace

GfxResult GpuDevice::CreateBlendState(const GpuBlendDesc& desc, GpuBlendState** out) {
  *out = keptState(g_keptBlends, desc);
  return GFX_OK;
}
GfxResult GpuDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc, GpuDepthStencilState** out) {
  *out = keptState(g_keptDepths, desc);
  return GFX_OK;
}
GfxResult GpuDevice::CreateRasterizerState(const GpuRasterizerDesc& desc, GpuRasterizerState** out) {
  *out = keptState(g_keptRasters, desc);
  return GFX_OK;
}

GfxResult GpuDevice::CreateSamplerState(const GpuSamplerDesc& d, GpuSamplerState** out) {
  bool made = false;
  GpuSamplerState* p = keptState(g_keptSamplers, d, &made);
  *out = p;
  if (!made) return GFX_OK;
  gl.glCreateSamplers(1, &p->name);
  GLenum minFilter = d.minLinear ? (d.mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                 : (d.mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  GLenum magFilter = d.magLinear ? GL_LINEAR : GL_NEAREST;
  if (d.anisotropic) minFilter = GL_LINEAR_MIPMAP_LINEAR, magFilter = GL_LINEAR;
  auto wrap = [](int32_t a) { return a == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
  gl.glSamplerParameteri(p->name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  gl.glSamplerParameteri(p->name, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
  gl.glSamplerParameteri(p->name, GL_TEXTURE_WRAP_S, wrap(d.addressU));
  gl.glSamplerParameteri(p->name, GL_TEXTURE_WRAP_T, wrap(d.addressV));
  gl.glSamplerParameteri(p->name, GL_TEXTURE_WRAP_R, wrap(d.addressW));
  gl.glSamplerParameterf(p->name, GL_TEXTURE_LOD_BIAS, d.mipBias);
  gl.glSamplerParameterf(p->name, GL_TEXTURE_MIN_LOD, d.minLod);
  gl.glSamplerParameterf(p->name, GL_TEXTURE_MAX_LOD, d.maxLod);
  gl.glSamplerParameterfv(p->name, GL_TEXTURE_BORDER_COLOR, d.border);
  if (d.anisotropic) {
    // The anisotropy parameter (core in 4.6, an extension everywhere else).
    gl.glSamplerParameterf(p->name, 0x84FE, static_cast<float>(d.maxAnisotropy ? d.maxAnisotropy : 1));
    gl.glGetError();
  }
  return GFX_OK;
}

GfxResult GpuDevice::CreateVertexShader(const void* code, size_t size, GpuVertexShader** out) {
  *out = nullptr;
  GLuint p = code ? compileStage(GL_VERTEX_SHADER, code, size) : 0;
  if (!p) return GFX_E_INVALIDARG;
  *out = new GpuVertexShader{p};
  return GFX_OK;
}

GfxResult GpuDevice::CreatePixelShader(const void* code, size_t size, GpuPixelShader** out) {
  *out = nullptr;
  GLuint p = code ? compileStage(GL_FRAGMENT_SHADER, code, size) : 0;
  if (!p) return GFX_E_INVALIDARG;
  *out = new GpuPixelShader{p};
  return GFX_OK;
}

GfxResult GpuDevice::CreateInputLayout(const GpuInputElement* elements, uint32_t count, GpuVertexShader* vs,
                                       GpuInputLayout** out) {
  *out = nullptr;
  if (!vs) return GFX_E_INVALIDARG;
  uint32_t provided = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t loc = GpuSemanticLocation(elements[i].semantic, elements[i].index);
    if (loc >= 0) provided |= 1u << loc;
  }
  GLint inputs = 0;
  gl.glGetProgramInterfaceiv(vs->program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
  for (GLint i = 0; i < inputs; ++i) {
    const GLenum prop = GL_LOCATION;
    GLint loc = -1;
    gl.glGetProgramResourceiv(vs->program, GL_PROGRAM_INPUT, static_cast<GLuint>(i), 1, &prop, 1, nullptr, &loc);
    if (loc >= 0 && loc < 32 && !(provided & (1u << loc))) return GFX_E_INVALIDARG;
  }
  auto* l = new GpuInputLayout;
  gl.glCreateVertexArrays(1, &l->vao);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t loc = GpuSemanticLocation(elements[i].semantic, elements[i].index);
    if (loc < 0) continue;
    auto at = static_cast<GLuint>(loc);
    gl.glEnableVertexArrayAttrib(l->vao, at);
    switch (elements[i].format) {
      case GpuFormat::R8G8B8A8_UNORM:
        gl.glVertexArrayAttribFormat(l->vao, at, 4, GL_UNSIGNED_BYTE, GL_TRUE, elements[i].offset);
        break;
      case GpuFormat::R8G8B8A8_UINT:
        gl.glVertexArrayAttribIFormat(l->vao, at, 4, GL_UNSIGNED_BYTE, elements[i].offset);
        break;
      case GpuFormat::R32_FLOAT:
        gl.glVertexArrayAttribFormat(l->vao, at, 1, GL_FLOAT, GL_FALSE, elements[i].offset);
        break;
      case GpuFormat::R32G32_FLOAT:
        gl.glVertexArrayAttribFormat(l->vao, at, 2, GL_FLOAT, GL_FALSE, elements[i].offset);
        break;
      case GpuFormat::R32G32B32_FLOAT:
        gl.glVertexArrayAttribFormat(l->vao, at, 3, GL_FLOAT, GL_FALSE, elements[i].offset);
        break;
      default:
        gl.glVertexArrayAttribFormat(l->vao, at, 4, GL_FLOAT, GL_FALSE, elements[i].offset);
        break;
    }
    gl.glVertexArrayAttribBinding(l->vao, at, 0);
    if (loc == 0 && (elements[i].format == GpuFormat::R32G32_FLOAT || elements[i].format == GpuFormat::R32G32B32_FLOAT)) {
      l->positionOffset = elements[i].offset;
      l->positionFloats = elements[i].format == GpuFormat::R32G32_FLOAT ? 2 : 3;
    }
    if (loc == 3 && elements[i].format == GpuFormat::R32G32_FLOAT) l->texcoordOffset = elements[i].offset, l->hasTexcoord = true;
  }
  *out = l;
  return GFX_OK;
}

GfxResult GpuDevice::CheckMultisampleQualityLevels(GpuFormat, uint32_t samples, uint32_t* levels) {
  *levels = (samples >= 2 && static_cast<int32_t>(samples) <= s.maxSamples) ? 1 : 0;
  return GFX_OK;
}

uint32_t GpuDevice::GetFeatureLevel() const {
  return GPU_FEATURE_LEVEL_11_0;
}

GfxResult GpuDevice::GetDeviceRemovedReason() const {
  return GFX_OK;
}

const char* GpuDevice::LastShaderLog() const {
  return g_shaderLog.c_str();
}

// ---- immediate context ----
//
// Each context call is kept in the frame's recording and run at Present, in order; a read-back,
// a texture upload, a release or a device change first runs what is kept, so every caller sees
// the effects it would have seen had each call run at once. A frame whose recording (its
// starting state, every call with its arguments and the bytes it uploads) is the frame before's
// byte for byte, with nothing changed outside the recording since, and which overwrites each
// target wholly before anything else touches it, would leave every texture as it is: it is not
// run, and what the window shows is the last frame again. A frame that begins as the frame before
// did runs its draws only from where the two part, when what the shared beginning drew still
// stands (sharedDrawing): a fade drawn over a picture that holds still redraws the fade alone.

namespace {
// Units the recorder follows (what a draw reads); a list reaches kListMax units at most.
constexpr uint32_t kUnits = 16, kListMax = 128;

// The state the calls recorded so far have set; only compared and used to see what a draw
// reads and writes, never handed to GL.
struct RecordedState {
  GpuRenderTargetView* targets[4] = {};
  GpuDepthStencilView* depth = nullptr;
  GpuShaderResourceView* resources[kUnits] = {};
  GpuSamplerState* samplers[kUnits] = {};
  GpuBuffer* vsBuffers[kUnits] = {};
  GpuBuffer* psBuffers[kUnits] = {};
  GpuInputLayout* layout = nullptr;
  GpuBuffer* vertexBuffer = nullptr;
  GpuBuffer* indexBuffer = nullptr;
  GpuVertexShader* vs = nullptr;
  GpuPixelShader* ps = nullptr;
  // State objects are recorded by what they hold, so one freed and made again the same is the same.
  GpuBlendDesc blend;
  GpuDepthStencilDesc depthStencil;
  GpuRasterizerDesc raster;
  float blendFactor[4] = {};
  float viewport[6] = {};
  GpuRect scissor;
  uint32_t stencilRef = 0, stride = 0, offset = 0;
  int32_t topology = 0;
};

enum class Op : uint8_t {
  Start, Targets, Blend, DepthStencil, Raster, Viewport, Scissor, Resources, Samplers, VsBuffers,
  PsBuffers, Layout, Topology, VertexBuffer, Vs, Ps, Draw, IndexBuffer, DrawIndexed, Write, Update,
  ClearTarget, ClearDepth, Resolve, Flush
};

// Settings whose ops fold: the targets, the viewport, the scissor, and each unit's resource.
enum FoldKey : uint32_t {
  kFoldTargets,
  kFoldViewport,
  kFoldScissor,
  kFoldResources,
  kFoldKeys = kFoldResources + kUnits
};
constexpr size_t kNoFold = ~size_t(0);

struct Recording {
  std::vector<uint8_t> bytes;
  size_t used = 0;
  size_t stateEnd = 0;  // the frame's starting state, which is compared and never run
  size_t ran = 0;       // bytes already run this frame
  bool ranEarly = false;  // some ran before Present
  bool valid = false;     // holds the whole frame, to compare the next one with
};

// The parts of the starting state, each set by one call. A part the frame sets before its first
// draw is not read from the start (only draws read the state: clears and resolves name what they
// write and ignore masks and scissors), so its starting bytes say nothing about what the frame
// does, and are zeroed when the frame ends: a frame that differs from the last only in such a
// part (where the last frame's final draw left the vertices, say) compares as the same.
enum StartPart : uint32_t {
  kPartTargets, kPartBlend, kPartBlendFactor, kPartDepthStencil, kPartStencilRef, kPartRaster,
  kPartResources, kPartSamplers = kPartResources + kUnits, kPartVsBuffers = kPartSamplers + kUnits,
  kPartPsBuffers = kPartVsBuffers + kUnits, kPartLayout = kPartPsBuffers + kUnits, kPartVertexBuffer,
  kPartIndexBuffer, kPartVs, kPartPs, kPartViewport, kPartScissor, kPartTopology, kStartParts
};
using StartParts = std::bitset<kStartParts>;

// Holders: a recording names views, buffers, samplers, input layouts and shaders until it runs.
// Releasing one runs what is kept first (settle) and drops it from the recorded state; the last
// frame's recording keeps addresses only to compare, and mustRun covers an address freed and made
// again. Blend, depth and raster states are kept by what they describe, so they are not held.
struct Recorder {
  bool on = false;
  Recording frames[2];
  int current = 0;
  RecordedState state;
  // Frames that must run whatever they hold: something outside the recording changed what they
  // read (an upload, a release that may let an address be reused) in this frame or the one before.
  int mustRun = 0;
  uint64_t frame = 1;
  // The textures and buffers the frame touched. Either is released only after what is kept
  // has run (settle), and a frame that ran early is not looked into.
  std::vector<GpuTexture2D*> touchedTextures;
  std::vector<GpuBuffer*> touchedBuffers;
  // Targets the frame's run takes back from their kept copies where it starts to draw.
  std::vector<GpuTexture2D*> restores;
  // Targets a frame run where it changed takes back in their regions, by where their copies
  // were kept (see runWhereChanged).
  std::vector<GpuTexture2D*> regionRestores;
  // The starting-state parts the frame set before its first draw (all it set, while it has not
  // drawn), whose starting bytes it does not read.
  StartParts unread;
  bool drawn = false;
  // Where each part's bytes lie in every frame's starting state: the same in all, noted once.
  struct Span {
    uint32_t from = 0, to = 0;
  };
  Span spans[kStartParts];
  bool spansKnown = false;
  bool whereChanged = true;  // frames that differ only in vertices run where they changed
  bool compare = true;       // frames are compared with the last at all
  // Where the frame's last op of each setting that folds starts (kNoFold: none) and where the
  // last op that may read a setting starts (see foldSetting).
  size_t foldAt[kFoldKeys];
  size_t readAt = 0;
};
Recorder g_rec;

// Commands kept past this size run at once and are not kept: a frame that large is not compared,
// and a loop that never presents keeps no growing list.
constexpr size_t kRunAtBytes = size_t(32) << 20;

Recording& cur() {
  return g_rec.frames[g_rec.current];
}

[[gnu::noinline]] void growRecording(Recording& r, size_t n) {
  r.bytes.resize(std::max(r.bytes.size() * 2, r.used + n + 4096));
}
// Inline, so that a value of fixed size is one store: a frame records about a thousand.
inline void putBytes(const void* p, size_t n) {
  Recording& r = cur();
  if (r.used + n > r.bytes.size()) [[unlikely]]
    growRecording(r, n);
  std::memcpy(r.bytes.data() + r.used, p, n);
  r.used += n;
}
template <class T>
void put(const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  putBytes(&v, sizeof v);
}

// A state description member by member, so no padding byte reaches a recording.
template <class F>
void members(GpuBlendDesc& d, F f) {
  f(d.alphaToCoverage), f(d.independentBlend), f(d.blendEnable), f(d.src), f(d.dest), f(d.op), f(d.srcAlpha);
  f(d.destAlpha), f(d.opAlpha), f(d.writeMask);
}
template <class F>
void members(GpuStencilFace& d, F f) {
  f(d.failOp), f(d.depthFailOp), f(d.passOp), f(d.func);
}
template <class F>
void members(GpuDepthStencilDesc& d, F f) {
  f(d.depthEnable), f(d.depthWriteAll), f(d.depthFunc), f(d.stencilEnable), f(d.readMask), f(d.writeMask);
  members(d.front, f), members(d.back, f);
}
template <class F>
void members(GpuRasterizerDesc& d, F f) {
  f(d.fill), f(d.cull), f(d.frontCounterClockwise), f(d.depthClip), f(d.scissor);
}
template <class D>
void putDesc(D d) {
  members(d, [](const auto& x) { put(x); });
}

struct Reader {
  const uint8_t* p;
  template <class T>
  T get() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  template <class D>
  D desc() {
    D d;
    members(d, [this](auto& x) { x = this->get<std::remove_reference_t<decltype(x)>>(); });
    return d;
  }
};

void forgetFolds() {
  std::fill(std::begin(g_rec.foldAt), std::end(g_rec.foldAt), kNoFold);
}

// The ops that may read a setting (every op but those that only set one), one bit each: op()
// tests each op it records.
constexpr uint32_t opBit(Op o) {
  return uint32_t(1) << uint32_t(o);
}
constexpr uint32_t kReadingOps = opBit(Op::Start) | opBit(Op::Draw) | opBit(Op::DrawIndexed) |
                                 opBit(Op::Write) | opBit(Op::Update) | opBit(Op::ClearTarget) |
                                 opBit(Op::ClearDepth) | opBit(Op::Resolve) | opBit(Op::Flush);
static_assert(uint32_t(Op::Flush) < 32, "an op's bit fits the mask");

void op(Op o) {
  Recording& r = cur();
  if (r.used - std::max(r.ran, r.stateEnd) > kRunAtBytes) {
    runRecorded();
    r.used = r.ran = r.stateEnd;
    r.valid = false;
    forgetFolds();
  }
  if (kReadingOps & opBit(o)) g_rec.readAt = r.used;
  put(o);
}

// A setting set again before any op could read it: its earlier op is dead and leaves the
// recording, so a frame that sets its bindings twice (a room's first frame begins its scene
// again after the frame that changed rooms, which presented nothing) records what the frame
// after it does. Only ops after the last reading one move, and nothing names their places.
// Call before recording the setting's op; unit: the resource unit of a one-unit op.
void foldSetting(uint32_t key, Op o, uint32_t unit = 0) {
  Recording& r = cur();
  const size_t q = g_rec.foldAt[key];
  g_rec.foldAt[key] = r.used;
  if (q == kNoFold || q >= r.used || q < std::max({g_rec.readAt, r.ran, r.stateEnd})) return;
  Reader head{r.bytes.data() + q};
  if (head.get<Op>() != o) return;
  if (o == Op::Resources && (head.get<uint32_t>() != unit || head.get<uint32_t>() != 1)) return;
  const size_t n = opLength(r.bytes.data() + q);
  std::memmove(r.bytes.data() + q, r.bytes.data() + q + n, r.used - q - n);
  r.used -= n;
  for (size_t& at : g_rec.foldAt)
    if (at != kNoFold && at > q) at -= n;
}

// The first access of each texture in a frame decides whether the frame depends on what it
// held before: a whole clear or copy does not, a read or a partial write does.
// A touch by the call recorded from offset at; true at the frame's first touch of it.
bool touched(FrameTouch& f, bool write, bool whole, size_t at) {
  const bool first = f.seenInFrame != g_rec.frame;
  if (first) {
    f.writeEndBefore = f.seenInFrame + 1 == g_rec.frame ? f.writeEnd : 0;
    f.seenInFrame = g_rec.frame;
    f.overwrittenFirst = write && whole;
    f.firstAt = at;
    f.writeEnd = 0;
  }
  if (write) f.writeEnd = std::max(cur().used, at + 1);
  return first;
}

// at: where the touching call's record starts (the end of the recording before it is made).
void accessed(GpuTexture2D* t, bool write, bool whole, size_t at = cur().used) {
  if (!t || !touched(t->touch, write, whole, at)) return;
  t->depthWritten = false;
  g_rec.touchedTextures.push_back(t);
}

// Written this frame onto what it held before: first touched otherwise than by a whole overwrite.
bool buildsOnWhatItHeld(const FrameTouch& f) {
  return f.writeEnd != 0 && !f.overwrittenFirst;
}

void accessed(GpuBuffer* b, bool write, bool whole, size_t at) {
  if (b && touched(b->touch, write, whole, at)) g_rec.touchedBuffers.push_back(b);
}

void putState() {
  const RecordedState& st = g_rec.state;
  const size_t begin = cur().used;
  put(Op::Start);
  const size_t lengthAt = cur().used;
  put(uint32_t(0));
  auto part = [begin](uint32_t which, auto&& write) {
    const auto from = uint32_t(cur().used - begin);
    write();
    if (!g_rec.spansKnown) g_rec.spans[which] = {from, uint32_t(cur().used - begin)};
  };
  part(kPartTargets, [&] {
    for (auto* v : st.targets) put(v);
    put(st.depth);
  });
  part(kPartBlend, [&] { putDesc(st.blend); });
  part(kPartBlendFactor, [&] {
    for (float f : st.blendFactor) put(f);
  });
  part(kPartDepthStencil, [&] { putDesc(st.depthStencil); });
  part(kPartStencilRef, [&] { put(st.stencilRef); });
  part(kPartRaster, [&] { putDesc(st.raster); });
  for (uint32_t i = 0; i < kUnits; ++i) part(kPartResources + i, [&] { put(st.resources[i]); });
  for (uint32_t i = 0; i < kUnits; ++i) part(kPartSamplers + i, [&] { put(st.samplers[i]); });
  for (uint32_t i = 0; i < kUnits; ++i) part(kPartVsBuffers + i, [&] { put(st.vsBuffers[i]); });
  for (uint32_t i = 0; i < kUnits; ++i) part(kPartPsBuffers + i, [&] { put(st.psBuffers[i]); });
  part(kPartLayout, [&] { put(st.layout); });
  part(kPartVertexBuffer, [&] { put(st.vertexBuffer), put(st.stride), put(st.offset); });
  part(kPartIndexBuffer, [&] { put(st.indexBuffer); });
  part(kPartVs, [&] { put(st.vs); });
  part(kPartPs, [&] { put(st.ps); });
  part(kPartViewport, [&] {
    for (float f : st.viewport) put(f);
  });
  part(kPartScissor, [&] { put(st.scissor.left), put(st.scissor.top), put(st.scissor.right), put(st.scissor.bottom); });
  part(kPartTopology, [&] { put(st.topology); });
  g_rec.spansKnown = true;
  const auto length = uint32_t(cur().used - lengthAt - sizeof(uint32_t));
  std::memcpy(cur().bytes.data() + lengthAt, &length, sizeof length);
}

void beginFrame() {
  Recording& r = cur();
  r.used = r.ran = 0;
  r.ranEarly = false;
  r.valid = true;
  g_rec.touchedTextures.clear();
  g_rec.touchedBuffers.clear();
  g_rec.unread.reset();
  g_rec.drawn = false;
  forgetFolds();
  g_rec.readAt = 0;
  ++g_rec.frame;
  putState();
  r.stateEnd = r.used;
}

// Something outside the recording is about to change or free what it may name: what is kept
// runs first, and this frame and the next run whatever they hold.
void settle() {
  if (!g_rec.on) return;
  runRecorded();
  g_rec.mustRun = 2;
}

// ---- what each call does when it runs ----

void runTargets(GpuRenderTargetView* const* next, GpuDepthStencilView* depth) {
  for (int i = 0; i < 4; ++i)
    if (s.targets[i] != next[i]) s.targets[i] = next[i], s.targetsDirty = true;
  if (s.depth != depth) s.depth = depth, s.targetsDirty = true;
}

void runBlend(const GpuBlendDesc& d, const float* factor) {
  s.blendOn = d.blendEnable;
  if (d.blendEnable) {
    gl.glEnable(GL_BLEND);
    gl.glBlendFuncSeparate(blendFactor(d.src), blendFactor(d.dest), blendFactor(d.srcAlpha), blendFactor(d.destAlpha));
    gl.glBlendEquation(GL_FUNC_ADD);
  } else {
    gl.glDisable(GL_BLEND);
  }
  if (factor) gl.glBlendColor(factor[0], factor[1], factor[2], factor[3]);
  applyColourMask(d.writeMask);
}

void runDepthStencil(const GpuDepthStencilDesc& d, uint32_t ref) {
  if (d.depthEnable) gl.glEnable(GL_DEPTH_TEST);
  else gl.glDisable(GL_DEPTH_TEST);
  s.depthTest = d.depthEnable;
  s.stencilTest = d.stencilEnable;
  gl.glDepthFunc(comparison(d.depthFunc));
  gl.glDepthMask(d.depthWriteAll ? GL_TRUE : GL_FALSE);
  s.depthWrite = d.depthWriteAll;
  if (d.stencilEnable) gl.glEnable(GL_STENCIL_TEST);
  else gl.glDisable(GL_STENCIL_TEST);
  gl.glStencilFunc(comparison(d.front.func), static_cast<GLint>(ref), d.readMask);
  gl.glStencilOp(stencilOp(d.front.failOp), stencilOp(d.front.depthFailOp), stencilOp(d.front.passOp));
  gl.glStencilMask(d.writeMask);
  s.stencilWrite = d.writeMask;
}

void runRaster(const GpuRasterizerDesc& d) {
  s.lineFill = d.fill == 2;
  gl.glPolygonMode(GL_FRONT_AND_BACK, s.lineFill ? GL_LINE : GL_FILL);
  s.cullOn = d.cull == 2 || d.cull == 3;
  if (s.cullOn) {
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(d.cull == 2 ? GL_FRONT : GL_BACK);
  } else {
    gl.glDisable(GL_CULL_FACE);
  }
  gl.glFrontFace(d.frontCounterClockwise ? GL_CCW : GL_CW);
  if (d.depthClip) gl.glDisable(GL_DEPTH_CLAMP);
  else gl.glEnable(GL_DEPTH_CLAMP);
  s.scissorOn = d.scissor;
  if (d.scissor) gl.glEnable(GL_SCISSOR_TEST);
  else gl.glDisable(GL_SCISSOR_TEST);
}

void runViewport(const GpuViewport& v) {
  s.viewport[0] = GLfloat(static_cast<GLint>(v.x));
  s.viewport[1] = GLfloat(static_cast<GLint>(v.y));
  s.viewport[2] = GLfloat(static_cast<GLsizei>(v.width));
  s.viewport[3] = GLfloat(static_cast<GLsizei>(v.height));
  s.viewportRaised = false;
  gl.glViewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                static_cast<GLsizei>(v.height));
  gl.glDepthRange(v.minDepth, v.maxDepth);
}

enum : uint8_t { kRegionWhole = 0, kRegionNone = 1, kRegionRect = 2 };

void restoreScissor() {
  gl.glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  if (s.scissorOn) gl.glEnable(GL_SCISSOR_TEST);
  else gl.glDisable(GL_SCISSOR_TEST);
  s.regionScissor = false;
}

// GL's scissor for drawing into t in a frame run where it changed: t's region (within the
// frame's own scissor while that is on) or the frame's own. False when t is not drawn at all.
bool regionScissorFor(const GpuTexture2D* t) {
  if (!t || t->region == kRegionWhole) {
    if (s.regionScissor) restoreScissor();
    return true;
  }
  if (t->region == kRegionNone || t->restorePending) return false;
  GpuRect r = t->regionRect;
  if (s.scissorOn) {
    r.left = std::max(r.left, s.scissorBox[0]);
    r.top = std::max(r.top, s.scissorBox[1]);
    r.right = std::min(r.right, s.scissorBox[0] + s.scissorBox[2]);
    r.bottom = std::min(r.bottom, s.scissorBox[1] + s.scissorBox[3]);
  }
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glScissor(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  s.regionScissor = true;
  return true;
}

// Binds what a draw needs; false when there is nothing to draw into or with. Returns the
// vertex array's record of its index buffer.
bool prepareDraw(uint32_t count, GLuint** elements) {
  if (s.depth && (s.depthTest || s.stencilTest)) ensureStorage(s.depth->texture);
  bindTargets();
  if (!s.targetsComplete || !s.vs || !count) return false;
  if (s.regionRun && !regionScissorFor(s.targets[0] ? s.targets[0]->texture : nullptr)) return false;
  if (s.depth && (s.depthTest || s.stencilTest)) makePendingClear(s.depth->texture);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFbo);
  GLuint vs = s.vs->program, ps = s.ps ? s.ps->program : 0;
  if (vs != s.boundVs) gl.glUseProgramStages(s.pipeline, GL_VERTEX_SHADER_BIT, vs), s.boundVs = vs;
  if (ps != s.boundPs) gl.glUseProgramStages(s.pipeline, GL_FRAGMENT_SHADER_BIT, ps), s.boundPs = ps;
  // Points and lines put at exact pixel corners tie between two rows. The layer's rule gives the
  // row above (as it gives the column to the left), while this rasteriser, counting rows the
  // other way up, gives the row below; drawn a small fraction of a pixel higher they take the
  // layer's row, and nothing that does not sit on a tie moves to another pixel.
  bool raise = s.mode == GL_POINTS || s.mode == GL_LINES || s.mode == GL_LINE_STRIP;
  if (raise != s.viewportRaised) {
    s.viewportRaised = raise;
    applyViewport();
  }
  GLuint vao = s.layout ? s.layout->vao : s.emptyVao;
  *elements = s.layout ? &s.layout->elements : &s.emptyVaoElements;
  gl.glBindVertexArray(vao);
  gl.glBindVertexBuffer(0, s.vertexBuffer ? s.vertexBuffer->name : 0, s.offset, static_cast<GLsizei>(s.stride));
  ++g_counts.draws;
  for (GpuRenderTargetView* v : s.targets)
    if (v) noteWrite(v->texture);
  if (s.depth) noteWrite(s.depth->texture);
  noteTarget(boundTargets());
  beginFragmentQuery();
  return true;
}

void runDraw(uint32_t count, uint32_t start) {
  GLuint* elements = nullptr;
  if (!prepareDraw(count, &elements)) return;
  gl.glDrawArrays(s.mode, static_cast<GLint>(start), static_cast<GLsizei>(count));
}

void runDrawIndexed(uint32_t count, uint32_t startIndex) {
  if (!s.indexBuffer) return;
  GLuint* elements = nullptr;
  if (!prepareDraw(count, &elements)) return;
  GLuint vao = s.layout ? s.layout->vao : s.emptyVao;
  if (*elements != s.indexBuffer->name) {
    gl.glVertexArrayElementBuffer(vao, s.indexBuffer->name);
    *elements = s.indexBuffer->name;
  }
  gl.glDrawElementsBaseVertex(s.mode, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(uintptr_t(startIndex) * 2u), 0);
}

void runWrite(GpuBuffer* b, GpuMap mode, uint32_t from, uint32_t n, const void* data) {
  if (!n) return;
  GLbitfield access = GL_MAP_WRITE_BIT |
                      (mode == GpuMap::WriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
  void* p = gl.glMapNamedBufferRange(b->name, from, n, access);
  if (!p) return;
  std::memcpy(p, data, n);
  gl.glUnmapNamedBuffer(b->name);
}

void runClearTarget(GpuRenderTargetView* view, const float colour[4]) {
  const GpuTexture2D* t = view->texture;
  if (t->region == kRegionNone || t->restorePending) return;
  const bool inRegion = t->region == kRegionRect;
  const GpuRect& rc = t->regionRect;
  ++g_counts.clears;
  g_counts.pixelsFilled += inRegion ? uint64_t(rc.right - rc.left) * uint64_t(rc.bottom - rc.top)
                                    : uint64_t(t->desc.width) * t->desc.height;
  noteWrite(view->texture);
  // A region is filled in place: the rasteriser clears a scissored part of a target by drawing
  // over it, at several times the cost.
  if (inRegion) {
    TargetKey k;
    k.colour[0] = t->name;
    noteTarget(k);
    gl.glClearTexSubImage(t->name, 0, rc.left, rc.top, 0, rc.right - rc.left, rc.bottom - rc.top, 1, GL_RGBA,
                          GL_FLOAT, colour);
    return;
  }
  // A target that is bound is cleared where it is bound: clearing it through another
  // framebuffer would switch targets twice, ending the rasteriser's scene each time.
  int bound = -1;
  for (int i = 0; i < 4; ++i)
    if (s.targets[i] && s.targets[i]->texture == view->texture) bound = i;
  if (bound >= 0) {
    bindTargets();
    if (!s.targetsComplete) bound = -1;
  }
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (bound >= 0) {
    noteTarget(boundTargets());
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFbo);
    gl.glClearBufferfv(GL_COLOR, bound, colour);
  } else {
    TargetKey k;
    k.colour[0] = view->texture->name;
    noteTarget(k);
    gl.glNamedFramebufferTexture(s.clearFbo, GL_COLOR_ATTACHMENT0, view->texture->name, 0);
    gl.glClearNamedFramebufferfv(s.clearFbo, GL_COLOR, 0, colour);
    gl.glNamedFramebufferTexture(s.clearFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  }
  uint8_t m = s.colourMask;
  gl.glColorMask((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
  if (s.scissorOn) gl.glEnable(GL_SCISSOR_TEST);
}

void runResolve(GpuTexture2D* dest, GpuTexture2D* source) {
  makePendingClear(source);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, source->name, 0);
  gl.glNamedFramebufferTexture(s.clearFbo, GL_COLOR_ATTACHMENT0, dest->name, 0);
  gl.glDisable(GL_SCISSOR_TEST);
  auto w = static_cast<GLint>(dest->desc.width), h = static_cast<GLint>(dest->desc.height);
  ++g_counts.copies;
  g_counts.pixelsFilled += uint64_t(w) * uint64_t(h);
  noteWrite(dest);
  TargetKey k;
  k.colour[0] = dest->name;
  noteTarget(k);
  gl.glBlitNamedFramebuffer(s.readFbo, s.clearFbo, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  if (s.scissorOn) gl.glEnable(GL_SCISSOR_TEST);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  gl.glNamedFramebufferTexture(s.clearFbo, GL_COLOR_ATTACHMENT0, 0, 0);
}

template <class T>
void getList(Reader& r, T** out, uint32_t* start, uint32_t* count) {
  *start = r.get<uint32_t>();
  *count = r.get<uint32_t>();
  for (uint32_t i = 0; i < *count; ++i) out[i] = r.get<T*>();
}

// How many frames a kept copy's texture outlasts its last use (see endFrame): ten seconds at 60.
constexpr uint64_t kStaleCopyFrames = 600;

// A copy kept of t in the frame before, where that frame first differed from its own before.
bool keptFor(const GpuTexture2D* t) {
  return t->kept != 0 && t->keptIn + 1 == g_rec.frame;
}

GpuRect wholeOf(const GpuTexture2D* t) {
  return GpuRect{0, 0, int32_t(t->desc.width), int32_t(t->desc.height)};
}

// The rectangle r copied from one texture name to another of the same size and format.
void copyRect(GLuint from, GLuint to, const GpuRect& r) {
  gl.glCopyImageSubData(from, GL_TEXTURE_2D, 0, r.left, r.top, 0, to, GL_TEXTURE_2D, 0, r.left, r.top, 0,
                        r.right - r.left, r.bottom - r.top, 1);
}

// The rectangle r of t taken back from its kept copy.
void takeBack(GpuTexture2D* t, const GpuRect& r) {
  copyRect(t->kept, t->name, r);
  noteWrite(t);
  ++g_counts.keptRestored;
  g_counts.pixelsFilled += uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
}

// Targets whose kept copies hold what they held where this frame's run starts to draw.
void restoreKept() {
  for (GpuTexture2D* t : g_rec.restores) takeBack(t, wholeOf(t));
}

// In a frame run where it changed, the regions of the targets whose copies were kept by the op
// at (or before), taken back from the copies.
void restoreRegionsBy(size_t at, size_t* next) {
  for (; *next < g_rec.regionRestores.size() && g_rec.regionRestores[*next]->keptAt <= at; ++*next) {
    GpuTexture2D* t = g_rec.regionRestores[*next];
    takeBack(t, t->regionRect);
    t->restorePending = false;
  }
}

// Copies of the targets the frame draws into on both sides of at, the start of the op holding
// its first difference from the frame before, as they stand there: a frame that differs from
// this one at the same op takes them back instead of drawing again what comes before it (a fade
// drawn over a picture that holds still). Only targets wholly overwritten first and drawn whole.
bool keepable(const GpuTexture2D* t, size_t at) {
  const FrameTouch& f = t->touch;
  return f.overwrittenFirst && f.firstAt < at && f.writeEnd > at && !t->depthWritten && t->target == GL_TEXTURE_2D &&
         t->desc.sampleCount <= 1 && t->desc.mipLevels == 1 && t->desc.format != GpuFormat::D24_UNORM_S8_UINT &&
         t->region == kRegionWhole;
}

void keepCopies(size_t at) {
  for (GpuTexture2D* t : g_rec.touchedTextures) {
    if (!keepable(t, at)) continue;
    const bool takenBack = t->keptAt == at && keptFor(t) &&
                           std::find(g_rec.restores.begin(), g_rec.restores.end(), t) != g_rec.restores.end();
    if (!takenBack) {
      if (!t->kept) {
        gl.glCreateTextures(GL_TEXTURE_2D, 1, &t->kept);
        gl.glTextureStorage2D(t->kept, 1, internalFormat(t->desc.format), GLsizei(t->desc.width),
                              GLsizei(t->desc.height));
      }
      copyRect(t->name, t->kept, wholeOf(t));
      ++g_counts.copiesKept;
    }
    t->keptAt = at;
    t->keptIn = g_rec.frame;
  }
}

void runRecorded(size_t skipDrawsTo, size_t partAt) {
  Recording& rec = cur();
  if (!g_rec.on) {
    rec.used = rec.ran = rec.stateEnd = 0;
    return;
  }
  const size_t from = std::max(rec.ran, rec.stateEnd);
  if (from >= rec.used) return;
  Reader r{rec.bytes.data() + from};
  const uint8_t* end = rec.bytes.data() + rec.used;
  // Draws, clears and resolves that end by here leave what the targets already hold.
  const uint8_t* skipTo = rec.bytes.data() + skipDrawsTo;
  // Where to keep copies, when some target can be kept there: otherwise the ops are not measured.
  const bool keeps = partAt > 0 && std::any_of(g_rec.touchedTextures.begin(), g_rec.touchedTextures.end(),
                                               [partAt](const GpuTexture2D* t) { return keepable(t, partAt); });
  const uint8_t* part = keeps ? rec.bytes.data() + partAt : nullptr;
  bool restored = g_rec.restores.empty();
  size_t nextRegion = 0;
  bool left = false;
  while (r.p < end) {
    const uint8_t* opAt = r.p;
    if (!restored && opAt >= skipTo) restoreKept(), restored = true;
    if (g_rec.regionRestores.size() > nextRegion) restoreRegionsBy(size_t(opAt - rec.bytes.data()), &nextRegion);
    if (part && opAt + opLength(opAt) > part) keepCopies(size_t(opAt - rec.bytes.data())), part = nullptr;
    const Op o = r.get<Op>();
    switch (o) {
      case Op::Start:
        r.p += r.get<uint32_t>();
        break;
      case Op::Targets: {
        GpuRenderTargetView* next[4];
        for (auto& v : next) v = r.get<GpuRenderTargetView*>();
        runTargets(next, r.get<GpuDepthStencilView*>());
        break;
      }
      case Op::Blend: {
        const auto state = r.desc<GpuBlendDesc>();
        const bool hasFactor = r.get<bool>();
        float f[4];
        for (float& x : f) x = r.get<float>();
        runBlend(state, hasFactor ? f : nullptr);
        break;
      }
      case Op::DepthStencil: {
        const auto state = r.desc<GpuDepthStencilDesc>();
        runDepthStencil(state, r.get<uint32_t>());
        break;
      }
      case Op::Raster:
        runRaster(r.desc<GpuRasterizerDesc>());
        break;
      case Op::Viewport:
        runViewport(r.get<GpuViewport>());
        break;
      case Op::Scissor: {
        const GpuRect rc = r.get<GpuRect>();
        gl.glScissor(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        const GLint box[4] = {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        std::memcpy(s.scissorBox, box, sizeof box);
        s.regionScissor = false;
        break;
      }
      case Op::Resources: {
        GpuShaderResourceView* v[kListMax];
        uint32_t start, count;
        getList(r, v, &start, &count);
        for (uint32_t i = 0; i < count; ++i) {
          if (v[i]) makePendingClear(v[i]->texture);
          gl.glBindTextureUnit(start + i, v[i] ? v[i]->texture->name : 0);
        }
        break;
      }
      case Op::Samplers: {
        GpuSamplerState* v[kListMax];
        uint32_t start, count;
        getList(r, v, &start, &count);
        for (uint32_t i = 0; i < count; ++i) gl.glBindSampler(start + i, v[i] ? v[i]->name : 0);
        break;
      }
      case Op::VsBuffers:
      case Op::PsBuffers: {
        const bool ps = o == Op::PsBuffers;
        GpuBuffer* v[kListMax];
        uint32_t start, count;
        getList(r, v, &start, &count);
        for (uint32_t i = 0; i < count; ++i)
          gl.glBindBufferBase(GL_UNIFORM_BUFFER, (ps ? 8 : 0) + start + i, v[i] ? v[i]->name : 0);
        break;
      }
      case Op::Layout:
        s.layout = r.get<GpuInputLayout*>();
        break;
      case Op::Topology:
        switch (r.get<int32_t>()) {
          case GPU_TOPOLOGY_LINELIST: s.mode = GL_LINES; break;
          case GPU_TOPOLOGY_LINESTRIP: s.mode = GL_LINE_STRIP; break;
          case GPU_TOPOLOGY_TRIANGLELIST: s.mode = GL_TRIANGLES; break;
          case GPU_TOPOLOGY_TRIANGLESTRIP: s.mode = GL_TRIANGLE_STRIP; break;
          default: s.mode = GL_POINTS; break;
        }
        break;
      case Op::VertexBuffer:
        s.vertexBuffer = r.get<GpuBuffer*>();
        s.stride = r.get<uint32_t>();
        s.offset = r.get<uint32_t>();
        break;
      case Op::Vs:
        s.vs = r.get<GpuVertexShader*>();
        break;
      case Op::Ps:
        s.ps = r.get<GpuPixelShader*>();
        break;
      case Op::Draw: {
        const uint32_t count = r.get<uint32_t>();
        const uint32_t start = r.get<uint32_t>();
        if (r.p > skipTo) runDraw(count, start);
        else left = true;
        break;
      }
      case Op::IndexBuffer:
        s.indexBuffer = r.get<GpuBuffer*>();
        break;
      case Op::DrawIndexed: {
        const uint32_t count = r.get<uint32_t>();
        const uint32_t start = r.get<uint32_t>();
        if (r.p > skipTo) runDrawIndexed(count, start);
        else left = true;
        break;
      }
      case Op::Write: {
        auto* b = r.get<GpuBuffer*>();
        const auto mode = r.get<GpuMap>();
        const uint32_t from = r.get<uint32_t>(), n = r.get<uint32_t>();
        runWrite(b, mode, from, n, r.p);
        r.p += n;
        break;
      }
      case Op::Update: {
        auto* b = r.get<GpuBuffer*>();
        const uint32_t from = r.get<uint32_t>(), n = r.get<uint32_t>();
        gl.glNamedBufferSubData(b->name, from, n, r.p);
        r.p += n;
        break;
      }
      case Op::ClearTarget: {
        auto* view = r.get<GpuRenderTargetView*>();
        float c[4];
        for (float& x : c) x = r.get<float>();
        if (r.p > skipTo) runClearTarget(view, c);
        else left = true;
        break;
      }
      case Op::ClearDepth: {
        auto* view = r.get<GpuDepthStencilView*>();
        GpuTexture2D* t = view->texture;
        t->clearPending = true;
        t->clearDepth = r.get<float>();
        t->clearStencil = r.get<uint8_t>();
        break;
      }
      case Op::Resolve: {
        auto* dest = r.get<GpuTexture2D*>();
        auto* source = r.get<GpuTexture2D*>();
        if (r.p > skipTo) runResolve(dest, source);
        else left = true;
        break;
      }
      case Op::Flush:
        ++g_counts.flushes;
        gl.glFlush();
        break;
    }
    if (kCheckOpLengths && size_t(r.p - opAt) != opLength(opAt)) {
      std::fprintf(stderr, "recorded op %d read as %zu bytes, walked as %zu\n", int(o), size_t(r.p - opAt),
                   opLength(opAt));
      std::abort();
    }
  }
  rec.ran = rec.used;
  rec.ranEarly = true;
  if (left) ++g_counts.framesPartlyRun;
}

// How much of this frame's recording need not draw: the part it shares with the frame before,
// byte for byte, while everything that part touches holds what the frame before left in it.
// Each texture it writes must be wholly overwritten first and not written again later in the
// frame before (so it holds what the shared part made), and no texture it reads may have been
// written later in the frame before. A texture drawn into as depth is never left: its clears
// are made when first needed, which a left draw would not do. 0 when none of it can be left.
size_t firstDifference(const Recording& now, const Recording& last) {
  const size_t n = std::min(now.used, last.used);
  const auto at = std::mismatch(now.bytes.begin(), now.bytes.begin() + ptrdiff_t(n), last.bytes.begin());
  return size_t(at.first - now.bytes.begin());
}

// A target the frame before wrote after the shared part holds what that part made only in a copy
// kept where the frame before began to differ (keepCopies): the part then ends there, and the run
// takes the copy back (g_rec.restores).
size_t sharedDrawing(const Recording& now, size_t firstDiff) {
  size_t shared = firstDiff;
  g_rec.restores.clear();
  // A texture or buffer that breaks the rules ends the part left before its first touch;
  // that may break them for another (written by the frame before after the new end).
  for (bool cut = true; cut && shared > now.stateEnd;) {
    cut = false;
    for (const GpuTexture2D* t : g_rec.touchedTextures) {
      const FrameTouch& f = t->touch;
      const bool builds = buildsOnWhatItHeld(f) || (f.writeEnd != 0 && t->depthWritten);
      if (f.firstAt < shared && (f.writeEndBefore > shared || builds)) {
        const bool fromKept = !builds && keptFor(t) && t->keptAt > f.firstAt && t->keptAt <= shared;
        const size_t to = fromKept ? t->keptAt : f.firstAt;
        if (to < shared) shared = to, cut = true;
      }
    }
    // The part's buffer writes still run: what its draws read is what the frame before's read,
    // unless the frame before wrote a buffer after the part that this one reads before
    // overwriting it whole.
    for (const GpuBuffer* b : g_rec.touchedBuffers) {
      const FrameTouch& f = b->touch;
      if (f.firstAt < shared && f.writeEndBefore > shared && !f.overwrittenFirst) shared = f.firstAt, cut = true;
    }
  }
  if (shared <= now.stateEnd) return 0;
  for (GpuTexture2D* t : g_rec.touchedTextures)
    if (t->touch.firstAt < shared && t->touch.writeEndBefore > shared && keptFor(t) && t->keptAt == shared)
      g_rec.restores.push_back(t);
  return shared;
}

// ---- a frame run where it changed ----
//
// A frame whose recording is the frame before's but for the bytes some buffer writes upload
// (a sprite moved, a colour changed) need not redraw a target where nothing it shows changed:
// outside the rectangle that the changed primitives covered in the frame before and cover now,
// the target would get the same fragments in the same order as the frame before gave it, and
// still holds what they made. Such a target is cleared and drawn again inside that rectangle
// alone, or not at all when nothing it shows changed. A target qualifies when the frame
// overwrites it whole before anything else touches it, it is not drawn as depth, nothing reads
// it before its last write of the frame, and every changed draw into it places its vertices as
// the built-in shaders do (Gpu_MarkStandardPosition), so that where they land is known. A draw
// that samples a target drawn in the frame redraws wholly unless that target did not change.

// The recorded length of the op at p.
size_t opLength(const uint8_t* p) {
  Reader r{p};
  switch (r.get<Op>()) {
    case Op::Start: r.p += r.get<uint32_t>(); break;
    case Op::Targets: r.p += 4 * sizeof(GpuRenderTargetView*) + sizeof(GpuDepthStencilView*); break;
    case Op::Blend: r.desc<GpuBlendDesc>(), r.p += sizeof(bool) + 4 * sizeof(float); break;
    case Op::DepthStencil: r.desc<GpuDepthStencilDesc>(), r.p += sizeof(uint32_t); break;
    case Op::Raster: r.desc<GpuRasterizerDesc>(); break;
    case Op::Viewport: r.p += sizeof(GpuViewport); break;
    case Op::Scissor: r.p += sizeof(GpuRect); break;
    case Op::Resources:
    case Op::Samplers:
    case Op::VsBuffers:
    case Op::PsBuffers:
      r.p += sizeof(uint32_t);
      r.p += r.get<uint32_t>() * sizeof(void*);
      break;
    case Op::Layout:
    case Op::Vs:
    case Op::Ps:
    case Op::IndexBuffer: r.p += sizeof(void*); break;
    case Op::Topology: r.p += sizeof(int32_t); break;
    case Op::VertexBuffer: r.p += sizeof(GpuBuffer*) + 2 * sizeof(uint32_t); break;
    case Op::Draw:
    case Op::DrawIndexed: r.p += 2 * sizeof(uint32_t); break;
    case Op::Write: r.p += sizeof(GpuBuffer*) + sizeof(GpuMap) + sizeof(uint32_t), r.p += r.get<uint32_t>(); break;
    case Op::Update: r.p += sizeof(GpuBuffer*) + sizeof(uint32_t), r.p += r.get<uint32_t>(); break;
    case Op::ClearTarget: r.p += sizeof(GpuRenderTargetView*) + 4 * sizeof(float); break;
    case Op::ClearDepth: r.p += sizeof(GpuDepthStencilView*) + sizeof(float) + sizeof(uint8_t); break;
    case Op::Resolve: r.p += 2 * sizeof(GpuTexture2D*); break;
    case Op::Flush: break;
  }
  return size_t(r.p - p);
}

// The recorded state a frame's recording starts from (its Start record, as putState wrote it).
RecordedState readState(const uint8_t* p) {
  RecordedState st;
  Reader r{p + sizeof(Op) + sizeof(uint32_t)};
  for (auto& v : st.targets) v = r.get<GpuRenderTargetView*>();
  st.depth = r.get<GpuDepthStencilView*>();
  st.blend = r.desc<GpuBlendDesc>();
  for (float& f : st.blendFactor) f = r.get<float>();
  st.depthStencil = r.desc<GpuDepthStencilDesc>();
  st.stencilRef = r.get<uint32_t>();
  st.raster = r.desc<GpuRasterizerDesc>();
  for (auto& v : st.resources) v = r.get<GpuShaderResourceView*>();
  for (auto& v : st.samplers) v = r.get<GpuSamplerState*>();
  for (auto& v : st.vsBuffers) v = r.get<GpuBuffer*>();
  for (auto& v : st.psBuffers) v = r.get<GpuBuffer*>();
  st.layout = r.get<GpuInputLayout*>();
  st.vertexBuffer = r.get<GpuBuffer*>();
  st.stride = r.get<uint32_t>();
  st.offset = r.get<uint32_t>();
  st.indexBuffer = r.get<GpuBuffer*>();
  st.vs = r.get<GpuVertexShader*>();
  st.ps = r.get<GpuPixelShader*>();
  for (float& f : st.viewport) f = r.get<float>();
  st.scissor.left = r.get<int32_t>(), st.scissor.top = r.get<int32_t>();
  st.scissor.right = r.get<int32_t>(), st.scissor.bottom = r.get<int32_t>();
  st.topology = r.get<int32_t>();
  return st;
}

// Follows one recorded op (not a draw) into w, the part of the state a draw's extent needs.
void walkOp(const uint8_t* p, RecordedState& w) {
  Reader r{p};
  switch (r.get<Op>()) {
    case Op::Targets:
      for (auto& v : w.targets) v = r.get<GpuRenderTargetView*>();
      w.depth = r.get<GpuDepthStencilView*>();
      break;
    case Op::DepthStencil: w.depthStencil = r.desc<GpuDepthStencilDesc>(); break;
    case Op::Viewport: {
      const auto v = r.get<GpuViewport>();
      const float f[6] = {v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth};
      std::memcpy(w.viewport, f, sizeof f);
      break;
    }
    case Op::Resources:
    case Op::VsBuffers:
    case Op::PsBuffers: {
      const Op o = Op(*p);
      const uint32_t start = r.get<uint32_t>(), count = r.get<uint32_t>();
      for (uint32_t i = 0; i < count; ++i) {
        void* v = r.get<void*>();
        if (start + i >= kUnits) continue;
        if (o == Op::Resources) w.resources[start + i] = static_cast<GpuShaderResourceView*>(v);
        else (o == Op::VsBuffers ? w.vsBuffers : w.psBuffers)[start + i] = static_cast<GpuBuffer*>(v);
      }
      break;
    }
    case Op::Layout: w.layout = r.get<GpuInputLayout*>(); break;
    case Op::Topology: w.topology = r.get<int32_t>(); break;
    case Op::VertexBuffer:
      w.vertexBuffer = r.get<GpuBuffer*>();
      w.stride = r.get<uint32_t>();
      w.offset = r.get<uint32_t>();
      break;
    case Op::Vs: w.vs = r.get<GpuVertexShader*>(); break;
    case Op::Ps: w.ps = r.get<GpuPixelShader*>(); break;
    case Op::IndexBuffer: w.indexBuffer = r.get<GpuBuffer*>(); break;
    default: break;
  }
}

// A buffer write of the frame: its bytes in this frame and in the frame before.
struct WriteSpan {
  const GpuBuffer* buffer;
  uint32_t from, n;
  const uint8_t* now;
  const uint8_t* last;
};
struct RegionWalk {
  std::vector<WriteSpan> writes;
  size_t writesSoFar = 0;  // the writes recorded before the op being looked at
  size_t hint = 0;         // the write that held the last bytes found
};
RegionWalk g_walk;

enum class Bytes { Found, Unwritten, Unknown };

// The bytes [at, at + n) of b as the frame's writes so far leave them, in this frame and in the
// frame before: Found when one write of each holds them all, Unwritten when no write of either
// frame touches them (they are the same in both), Unknown otherwise.
Bytes fetch(const GpuBuffer* b, uint32_t at, uint32_t n, const uint8_t** now, const uint8_t** last) {
  RegionWalk& w = g_walk;
  auto overlaps = [&](const WriteSpan& x) { return x.buffer == b && x.from < at + n && at < x.from + x.n; };
  auto holds = [&](const WriteSpan& x) { return x.buffer == b && x.from <= at && at + n <= x.from + x.n; };
  auto found = [&](size_t i) {
    w.hint = i;
    *now = w.writes[i].now + (at - w.writes[i].from);
    *last = w.writes[i].last + (at - w.writes[i].from);
    return Bytes::Found;
  };
  // Most bytes a draw reads come from the write its batch made just before it.
  if (w.hint < w.writesSoFar && holds(w.writes[w.hint])) {
    bool later = false;
    for (size_t i = w.hint + 1; i < w.writesSoFar && !later; ++i) later = overlaps(w.writes[i]);
    if (!later) return found(w.hint);
  }
  for (size_t i = w.writesSoFar; i-- > 0;)
    if (overlaps(w.writes[i])) return holds(w.writes[i]) ? found(i) : Bytes::Unknown;
  for (const WriteSpan& x : w.writes)
    if (overlaps(x)) return Bytes::Unknown;
  return Bytes::Unwritten;
}

// Where the vertex v lands in its target through matrix m; false when it cannot be placed.
bool place(const float* m, const uint8_t* v, const GpuInputLayout* l, const GpuViewport& vp, float* x, float* y) {
  float p[3] = {0, 0, 0};
  std::memcpy(p, v + l->positionOffset, l->positionFloats * sizeof(float));
  float c[4];
  for (int j = 0; j < 4; ++j) c[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  if (!(c[3] > 1e-6f)) return false;
  *x = vp.x + (c[0] / c[3] + 1) * 0.5f * vp.width;
  *y = vp.y + (1 - c[1] / c[3]) * 0.5f * vp.height;
  return std::isfinite(*x) && std::isfinite(*y);
}

void widen(GpuTexture2D* t, float x0, float y0, float x1, float y1) {
  t->box[0] = std::min(t->box[0], x0), t->box[1] = std::min(t->box[1], y0);
  t->box[2] = std::max(t->box[2], x1), t->box[3] = std::max(t->box[3], y1);
  t->region = kRegionRect;
}

// Widens t's box by where the vertex v lands through matrix m; false when it cannot be placed.
bool extendBox(GpuTexture2D* t, const float* m, const uint8_t* v, const GpuInputLayout* l, const GpuViewport& vp) {
  float x, y;
  if (!place(m, v, l, vp, &x, &y)) return false;
  widen(t, x, y, x, y);
  return true;
}

// Widens t's box by where the primitive of n vertices v (placed through m) shows the changed
// texels of the texture x it samples at its texture coordinates; false when that cannot be told.
bool extendBySampled(GpuTexture2D* t, const GpuTexture2D* x, const float* m, const uint8_t* const* v, uint32_t n,
                     const GpuInputLayout* l, const GpuViewport& vp) {
  const float w = float(x->desc.width), h = float(x->desc.height);
  // The changed texels, with the margin a region is redrawn with and the texel a filter reaches.
  const float d[4] = {x->box[0] - 3, x->box[1] - 3, x->box[2] + 3, x->box[3] + 3};
  float px[3], py[3], tu[3], tv[3];
  float pb[4] = {1e30f, 1e30f, -1e30f, -1e30f}, tb[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (uint32_t k = 0; k < n; ++k) {
    if (!place(m, v[k], l, vp, &px[k], &py[k])) return false;
    float uv[2];
    std::memcpy(uv, v[k] + l->texcoordOffset, sizeof uv);
    tu[k] = uv[0] * w, tv[k] = uv[1] * h;
    if (!std::isfinite(tu[k]) || !std::isfinite(tv[k])) return false;
    pb[0] = std::min(pb[0], px[k]), pb[1] = std::min(pb[1], py[k]);
    pb[2] = std::max(pb[2], px[k]), pb[3] = std::max(pb[3], py[k]);
    tb[0] = std::min(tb[0], tu[k]), tb[1] = std::min(tb[1], tv[k]);
    tb[2] = std::max(tb[2], tu[k]), tb[3] = std::max(tb[3], tv[k]);
  }
  if (tb[2] < d[0] || tb[0] > d[2] || tb[3] < d[1] || tb[1] > d[3]) return true;  // shows none of them
  // Within the texture, a triangle maps texels to pixels affinely: the changed texels' corners
  // placed through that map bound where they show. A wrapping or flat one may show them anywhere.
  const bool inside = tb[0] >= -1 && tb[1] >= -1 && tb[2] <= w + 1 && tb[3] <= h + 1;
  const float a = tu[1] - tu[0], b = tu[2] - tu[0], c = tv[1] - tv[0], e = tv[2] - tv[0];
  const float det = n == 3 ? a * e - b * c : 0;
  if (!inside || std::fabs(det) < 1e-6f) {
    widen(t, pb[0], pb[1], pb[2], pb[3]);
    return true;
  }
  float q[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (int corner = 0; corner < 4; ++corner) {
    const float du = d[corner & 1 ? 2 : 0] - tu[0], dv = d[corner & 2 ? 3 : 1] - tv[0];
    const float s1 = (e * du - b * dv) / det, s2 = (a * dv - c * du) / det;
    const float cx = px[0] + s1 * (px[1] - px[0]) + s2 * (px[2] - px[0]);
    const float cy = py[0] + s1 * (py[1] - py[0]) + s2 * (py[2] - py[0]);
    q[0] = std::min(q[0], cx), q[1] = std::min(q[1], cy), q[2] = std::max(q[2], cx), q[3] = std::max(q[3], cy);
  }
  q[0] = std::max(q[0], pb[0]), q[1] = std::max(q[1], pb[1]), q[2] = std::min(q[2], pb[2]), q[3] = std::min(q[3], pb[3]);
  if (q[0] <= q[2] && q[1] <= q[3]) widen(t, q[0], q[1], q[2], q[3]);
  return true;
}

// What one draw of the frame changed in its target, gathered into the target's box; a draw
// whose changes cannot be placed makes its target redraw whole.
void walkDraw(const RecordedState& w, bool indexed, uint32_t count, uint32_t start, size_t at) {
  GpuTexture2D* t = w.targets[0] ? w.targets[0]->texture : nullptr;
  // What the draw samples of targets drawn in this frame. One read before its last write of the
  // frame would see, where the target is not redrawn, what the frame ends it with: it is redrawn
  // whole. A changed target read after that shows its changes where the draw's texture
  // coordinates put them, when the pixel shader samples it as the built-in ones do.
  const int sampling = w.ps ? w.ps->sampling : -1;
  const GpuTexture2D* sampled = nullptr;
  bool sampledWhole = false;
  for (uint32_t i = 0; i < kUnits && sampling != 0; ++i) {
    GpuTexture2D* x = w.resources[i] ? w.resources[i]->texture : nullptr;
    if (!x || x->touch.seenInFrame != g_rec.frame || x->touch.writeEnd == 0) continue;
    if (x->touch.writeEnd > at) x->region = kRegionWhole, sampledWhole = true;
    else if (x->region == kRegionWhole || (x->region == kRegionRect && (sampling != 1 || i != 0))) sampledWhole = true;
    else if (x->region == kRegionRect) sampled = x;
  }
  if (t && sampledWhole) t->region = kRegionWhole;
  // A draw into several targets is not followed: each is redrawn whole.
  if (w.targets[1] || w.targets[2] || w.targets[3])
    for (GpuRenderTargetView* v : w.targets)
      if (v) v->texture->region = kRegionWhole;
  if (!t || t->region == kRegionWhole) return;
  auto whole = [t] { t->region = kRegionWhole; };
  if ((w.depth && (w.depthStencil.depthEnable || w.depthStencil.stencilEnable)) || !w.vertexBuffer || !w.stride)
    return whole();
  const GpuViewport vp{w.viewport[0], w.viewport[1], w.viewport[2], w.viewport[3], w.viewport[4], w.viewport[5]};
  const GpuInputLayout* l = w.layout;
  const bool placeable = w.vs && w.vs->standardPosition && l && l->positionFloats &&
                         l->positionOffset + l->positionFloats * sizeof(float) <= w.stride;
  if (sampled && !(placeable && l->hasTexcoord && l->texcoordOffset + 2 * sizeof(float) <= w.stride)) return whole();
  // What the shaders read from their constant buffers is the frame before's, but for the
  // matrices that place the vertices (bytes 128-191 of vertex buffer 0).
  float mNow[16], mLast[16];
  bool matricesKnown = false, matricesChanged = false;
  for (int stage = 0; stage < 2; ++stage)
    for (uint32_t i = 0; i < kUnits; ++i) {
      const GpuBuffer* cb = (stage == 0 ? w.vsBuffers : w.psBuffers)[i];
      if (!cb) continue;
      const uint8_t *a, *b;
      const uint32_t n = cb->desc.byteWidth;
      const Bytes got = fetch(cb, 0, n, &a, &b);
      if (got == Bytes::Unknown) return whole();
      const bool matrices = stage == 0 && i == 0 && n >= 192;
      // Bytes neither frame wrote are what the calls recorded up to now left in them.
      if (got == Bytes::Unwritten) {
        if (!matrices || cb->recorded.size() < 192) continue;
        a = b = cb->recorded.data();
      } else if (matrices ? std::memcmp(a, b, 128) != 0 || std::memcmp(a + 192, b + 192, n - 192) != 0
                          : std::memcmp(a, b, n) != 0) {
        return whole();
      }
      if (!matrices) continue;
      std::memcpy(mNow, a + 128, sizeof mNow), std::memcpy(mLast, b + 128, sizeof mLast);
      matricesKnown = true;
      matricesChanged = std::memcmp(mNow, mLast, sizeof mNow) != 0;
    }
  uint32_t perPrim = 3, prims = 0, step = 3;
  switch (w.topology) {
    case GPU_TOPOLOGY_TRIANGLELIST: prims = count / 3; break;
    case GPU_TOPOLOGY_TRIANGLESTRIP: prims = count >= 3 ? count - 2 : 0, step = 1; break;
    case GPU_TOPOLOGY_LINELIST: perPrim = step = 2, prims = count / 2; break;
    case GPU_TOPOLOGY_LINESTRIP: perPrim = 2, step = 1, prims = count >= 2 ? count - 1 : 0; break;
    default: perPrim = step = 1, prims = count; break;
  }
  const std::vector<uint16_t>* indices = nullptr;
  if (indexed) {
    indices = w.indexBuffer ? &w.indexBuffer->indices : nullptr;
    if (!indices || size_t(start) + count > indices->size()) return whole();
  }
  for (uint32_t k = 0; k < prims; ++k) {
    const uint8_t *now[3], *last[3];
    bool changed = matricesChanged, unwritten = false;
    for (uint32_t j = 0; j < perPrim; ++j) {
      const uint32_t i = k * step + j;
      const uint32_t vertex = indexed ? (*indices)[start + i] : start + i;
      const uint64_t byte = uint64_t(w.offset) + uint64_t(vertex) * w.stride;
      if (byte + w.stride > w.vertexBuffer->desc.byteWidth) return whole();
      const Bytes got = fetch(w.vertexBuffer, uint32_t(byte), w.stride, &now[j], &last[j]);
      if (got == Bytes::Unknown) return whole();
      if (got == Bytes::Unwritten) unwritten = true;
      else changed = changed || std::memcmp(now[j], last[j], w.stride) != 0;
    }
    if (!changed && !sampled) continue;
    if (!placeable || !matricesKnown || unwritten) return whole();
    if (changed)
      for (uint32_t j = 0; j < perPrim; ++j)
        if (!extendBox(t, mNow, now[j], l, vp) || !extendBox(t, mLast, last[j], l, vp)) return whole();
    if (sampled && !extendBySampled(t, sampled, mNow, now, perPrim, l, vp)) return whole();
  }
}

// Everything the frame touched before at held there what it held at the same place in the frame
// before, given that the two frames' ops up to at are the same: each was wholly overwritten first,
// or neither frame wrote it (what a frame writes onto what it held, or reads before writing it
// later, may hold something else each frame). Uploads make frames run (mustRun) and are not
// looked at.
bool readsHoldStillBefore(size_t at) {
  auto still = [at](const FrameTouch& f) {
    return f.firstAt >= at || f.overwrittenFirst || (f.writeEnd == 0 && f.writeEndBefore == 0);
  };
  for (const GpuTexture2D* t : g_rec.touchedTextures)
    if (!still(t->touch)) return false;
  for (const GpuBuffer* b : g_rec.touchedBuffers)
    if (!still(b->touch)) return false;
  return true;
}

// Sets each target's region for running the frame where it changed; false when every target
// must be redrawn whole (the frame then runs as any other).
bool regionsOf(const Recording& now, const Recording& last) {
  if (now.used != last.used || now.stateEnd != last.stateEnd ||
      std::memcmp(now.bytes.data(), last.bytes.data(), now.stateEnd) != 0)
    return false;
  RegionWalk& rw = g_walk;
  rw.writes.clear();
  rw.writesSoFar = rw.hint = 0;
  const uint8_t* a = now.bytes.data();
  const uint8_t* b = last.bytes.data();
  // The two recordings differ only in what their writes upload.
  for (size_t at = now.stateEnd; at < now.used;) {
    const size_t n = opLength(a + at);
    if (at + n > now.used || opLength(b + at) != n) return false;
    const Op o = Op(a[at]);
    if (o == Op::Resolve) return false;
    if (o == Op::Write || o == Op::Update) {
      Reader r{a + at + sizeof(Op)};
      const auto* buffer = r.get<GpuBuffer*>();
      if (o == Op::Write) r.get<GpuMap>();
      const uint32_t from = r.get<uint32_t>(), bytes = r.get<uint32_t>();
      const size_t head = size_t(r.p - (a + at));
      if (std::memcmp(a + at, b + at, head) != 0) return false;
      rw.writes.push_back({buffer, from, bytes, a + at + head, b + at + head});
    } else if (std::memcmp(a + at, b + at, n) != 0) {
      return false;
    }
    at += n;
  }
  for (GpuTexture2D* t : g_rec.touchedTextures) {
    const FrameTouch& f = t->touch;
    // A region is cleared from float colours in place (runClearTarget): no integer targets.
    const bool drawnAnew = f.writeEnd != 0 && f.overwrittenFirst && !t->depthWritten && t->target == GL_TEXTURE_2D &&
                           t->desc.sampleCount <= 1 && t->desc.mipLevels == 1 &&
                           t->desc.format != GpuFormat::R8G8B8A8_UINT;
    t->region = drawnAnew ? kRegionNone : kRegionWhole;
    t->box[0] = t->box[1] = 1e30f;
    t->box[2] = t->box[3] = -1e30f;
  }
  RecordedState w = readState(a);
  for (size_t at = now.stateEnd; at < now.used;) {
    const Op o = Op(a[at]);
    if (o == Op::Draw || o == Op::DrawIndexed) {
      Reader r{a + at + sizeof(Op)};
      const uint32_t count = r.get<uint32_t>(), start = r.get<uint32_t>();
      walkDraw(w, o == Op::DrawIndexed, count, start, at);
    } else if (o == Op::Write || o == Op::Update) {
      ++rw.writesSoFar;
    } else {
      walkOp(a + at, w);
    }
    at += opLength(a + at);
  }
  bool any = false;
  for (GpuTexture2D* t : g_rec.touchedTextures) {
    if (t->region == kRegionRect) {
      // Two pixels round the box cover rounding and the points and lines drawn a little raised.
      const auto w = int32_t(t->desc.width), h = int32_t(t->desc.height);
      GpuRect& r = t->regionRect;
      r.left = std::clamp(int32_t(std::floor(std::max(t->box[0], -1e6f))) - 2, 0, w);
      r.top = std::clamp(int32_t(std::floor(std::max(t->box[1], -1e6f))) - 2, 0, h);
      r.right = std::clamp(int32_t(std::ceil(std::min(t->box[2], 1e6f))) + 2, 0, w);
      r.bottom = std::clamp(int32_t(std::ceil(std::min(t->box[3], 1e6f))) + 2, 0, h);
      if (r.left >= r.right || r.top >= r.bottom) t->region = kRegionNone;
      else if (r.left == 0 && r.top == 0 && r.right == w && r.bottom == h) t->region = kRegionWhole;
    }
    any = any || t->region != kRegionWhole;
  }
  if (!any)
    for (GpuTexture2D* t : g_rec.touchedTextures) t->region = kRegionWhole;
  return any;
}

// Runs the frame where it changed, with the regions regionsOf set. A target with a copy of what
// it held in the frame before (keptFor) at an op by where this frame first differs holds there,
// in that copy, what this frame's ops before it would make: the frame before's ops were these,
// and nothing they read changed (what regionsOf checked, or the target would be redrawn whole).
// Its region is taken back from the copy there instead of being cleared and drawn again up to
// there (the backdrop under a moving sprite); the copy serves the next frame too (endFrame).
void runWhereChanged(size_t partAt) {
  auto& restores = g_rec.regionRestores;
  restores.clear();
  for (GpuTexture2D* t : g_rec.touchedTextures)
    if (keptFor(t) && t->keptAt <= partAt && t->region == kRegionRect && t->touch.firstAt < t->keptAt)
      t->restorePending = true, restores.push_back(t);
  std::sort(restores.begin(), restores.end(),
            [](const GpuTexture2D* a, const GpuTexture2D* b) { return a->keptAt < b->keptAt; });
  gl.glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
  s.regionRun = true;
  runRecorded(0, partAt);
  s.regionRun = false;
  if (s.regionScissor) restoreScissor();
  for (GpuTexture2D* t : restores) t->restorePending = false;
  restores.clear();
  for (GpuTexture2D* t : g_rec.touchedTextures) t->region = kRegionWhole;
  ++g_counts.framesRunWhereChanged;
}

// Every target the frame writes after at would be drawn whole by a run where it changed.
bool drawnWholeAfter(size_t at) {
  return std::all_of(g_rec.touchedTextures.begin(), g_rec.touchedTextures.end(),
                     [at](const GpuTexture2D* t) { return t->touch.writeEnd <= at || t->region == kRegionWhole; });
}

// Zeroes the starting-state parts the frame set before reading them (see StartPart).
void forgetUnreadStart(Recording& now) {
  if (g_rec.unread.none() || now.stateEnd == 0) return;
  for (uint32_t i = 0; i < kStartParts; ++i)
    if (g_rec.unread.test(i)) {
      const Recorder::Span& sp = g_rec.spans[i];
      std::memset(now.bytes.data() + sp.from, 0, sp.to - sp.from);
    }
}

// Ends the frame's recording at Present: true when the frame was the last one again and
// nothing was run.
bool endFrame() {
  Recording& now = cur();
  Recording& last = g_rec.frames[1 - g_rec.current];
  forgetUnreadStart(now);
  const bool comparable = g_rec.compare && g_rec.mustRun == 0 && !now.ranEarly && last.valid;
  // Every target the frame writes must be wholly overwritten before anything else touches it.
  const bool reuse = comparable && now.used == last.used &&
                     std::memcmp(now.bytes.data(), last.bytes.data(), now.used) == 0 &&
                     std::none_of(g_rec.touchedTextures.begin(), g_rec.touchedTextures.end(),
                                  [](const GpuTexture2D* t) { return buildsOnWhatItHeld(t->touch); });
  size_t part = reuse ? now.used : 0;
  if (reuse) {
    ++g_counts.framesReused;
  } else {
    part = comparable ? firstDifference(now, last) : 0;
    if (comparable && g_rec.whereChanged && regionsOf(now, last)) {
      // A frame that can take back what it shares with the last, and whose every target
      // written after that would be drawn whole where it changed, runs from there instead.
      const size_t shared = sharedDrawing(now, part);
      if (shared != 0 && !g_rec.restores.empty() && drawnWholeAfter(shared)) {
        for (GpuTexture2D* t : g_rec.touchedTextures) t->region = kRegionWhole;
        runRecorded(shared, part);
      } else {
        g_rec.restores.clear();
        runWhereChanged(part);
      }
    } else {
      runRecorded(comparable ? sharedDrawing(now, part) : 0, part);
    }
    g_rec.restores.clear();
    g_rec.current = 1 - g_rec.current;
  }
  // A copy the last frame kept where this one is the same as the last holds what this one held
  // there, when what the frame read up to there held what it held in the last: the copy serves
  // the next frame too.
  // Any other copy this frame did not make can serve no later frame (keptFor), but its
  // texture stays a while for the target's next copy: making one anew is an allocation of the
  // target's size that the software rasteriser zeroes, page by page, before the copy overwrites
  // it. One unused for kStaleCopyFrames goes, so a target does not hold a second picture for good.
  for (GpuTexture2D* t : g_rec.touchedTextures) {
    if (comparable && keptFor(t) && t->keptAt <= part && readsHoldStillBefore(t->keptAt)) t->keptIn = g_rec.frame;
    if (t->kept && g_rec.frame - t->keptIn > kStaleCopyFrames) gl.glDeleteTextures(1, &t->kept), t->kept = 0;
  }
  if (g_rec.mustRun > 0) --g_rec.mustRun;
  beginFrame();
  return reuse;
}

void startRecording() {
  g_rec.on = true;
  g_rec.state = RecordedState{};
  for (Recording& r : g_rec.frames) r.used = r.ran = r.stateEnd = 0, r.valid = false;
  g_rec.mustRun = 2;
  beginFrame();
}

void stopRecording() {
  runRecorded();
  g_rec.on = false;
  for (Recording& r : g_rec.frames) {
    r.valid = false;
    r.used = r.ran = r.stateEnd = 0;
    std::vector<uint8_t>().swap(r.bytes);
  }
}

// A view, state or buffer about to be freed is named by nothing the recorder reads again.
template <class T, size_t N>
void forget(T* (&list)[N], const void* p) {
  for (auto& v : list)
    if (v == p) v = nullptr;
}
// A texture or buffer freed during a frame leaves the frame's touched lists, which the frame's
// end walks.
void forgetTouched(const void* p) {
  auto& textures = g_rec.touchedTextures;
  textures.erase(std::remove(textures.begin(), textures.end(), p), textures.end());
  auto& buffers = g_rec.touchedBuffers;
  buffers.erase(std::remove(buffers.begin(), buffers.end(), p), buffers.end());
}

void forgetRecorded(const void* p) {
  RecordedState& st = g_rec.state;
  forget(st.targets, p);
  forget(st.resources, p);
  forget(st.samplers, p);
  forget(st.vsBuffers, p);
  forget(st.psBuffers, p);
  if (st.depth == p) st.depth = nullptr;
  if (st.layout == p) st.layout = nullptr;
  if (st.vertexBuffer == p) st.vertexBuffer = nullptr;
  if (st.indexBuffer == p) st.indexBuffer = nullptr;
  if (st.vs == p) st.vs = nullptr;
  if (st.ps == p) st.ps = nullptr;
}

// A starting-state part set by the call being recorded.
void noteSet(uint32_t part) {
  if (!g_rec.drawn) g_rec.unread.set(part);
}

template <class T>
void putList(Op o, uint32_t start, uint32_t count, T* const* items, T** shadow, uint32_t firstPart) {
  if (count > kListMax) count = kListMax;
  if (o == Op::Resources && count == 1 && start < kUnits) foldSetting(kFoldResources + start, o, start);
  op(o);
  put(start), put(count);
  for (uint32_t i = 0; i < count; ++i) {
    T* v = items ? items[i] : nullptr;
    put(v);
    if (start + i < kUnits) shadow[start + i] = v, noteSet(firstPart + start + i);
    // Beyond the units followed, what the frame reads is not known: it runs.
    else if (v) g_rec.mustRun = std::max(g_rec.mustRun, 1);
  }
}
}  // namespace

void GpuContext::OMSetRenderTargets(uint32_t count, GpuRenderTargetView* const* views, GpuDepthStencilView* depth) {
  GpuRenderTargetView* next[4] = {};
  for (uint32_t i = 0; i < count && i < 4; ++i) next[i] = views ? views[i] : nullptr;
  foldSetting(kFoldTargets, Op::Targets);
  op(Op::Targets);
  for (int i = 0; i < 4; ++i) put(next[i]), g_rec.state.targets[i] = next[i];
  put(depth);
  g_rec.state.depth = depth;
  noteSet(kPartTargets);
}

void GpuContext::OMSetBlendState(GpuBlendState* state, const float factor[4], uint32_t) {
  const GpuBlendDesc d = state ? state->desc : GpuBlendDesc{};
  op(Op::Blend);
  putDesc(d);
  put(factor != nullptr);
  for (int i = 0; i < 4; ++i) put(factor ? factor[i] : 0.0f);
  g_rec.state.blend = d;
  noteSet(kPartBlend);
  if (factor) std::memcpy(g_rec.state.blendFactor, factor, sizeof g_rec.state.blendFactor), noteSet(kPartBlendFactor);
}

void GpuContext::OMSetDepthStencilState(GpuDepthStencilState* state, uint32_t ref) {
  const GpuDepthStencilDesc d = state ? state->desc : GpuDepthStencilDesc{};
  op(Op::DepthStencil);
  putDesc(d), put(ref);
  g_rec.state.depthStencil = d;
  g_rec.state.stencilRef = ref;
  noteSet(kPartDepthStencil), noteSet(kPartStencilRef);
}

void GpuContext::RSSetState(GpuRasterizerState* state) {
  const GpuRasterizerDesc d = state ? state->desc : GpuRasterizerDesc{};
  op(Op::Raster);
  putDesc(d);
  g_rec.state.raster = d;
  noteSet(kPartRaster);
}

void GpuContext::RSSetViewports(uint32_t count, const GpuViewport* v) {
  if (!count || !v) return;
  foldSetting(kFoldViewport, Op::Viewport);
  op(Op::Viewport);
  put(*v);
  const float f[6] = {v->x, v->y, v->width, v->height, v->minDepth, v->maxDepth};
  std::memcpy(g_rec.state.viewport, f, sizeof f);
  noteSet(kPartViewport);
}

void GpuContext::RSSetScissorRects(uint32_t count, const GpuRect* r) {
  if (!count || !r) return;
  foldSetting(kFoldScissor, Op::Scissor);
  op(Op::Scissor);
  put(*r);
  g_rec.state.scissor = *r;
  noteSet(kPartScissor);
}

void GpuContext::PSSetShaderResources(uint32_t start, uint32_t count, GpuShaderResourceView* const* views) {
  putList(Op::Resources, start, count, views, g_rec.state.resources, kPartResources);
}

void GpuContext::PSSetSamplers(uint32_t start, uint32_t count, GpuSamplerState* const* samplers) {
  putList(Op::Samplers, start, count, samplers, g_rec.state.samplers, kPartSamplers);
}

void GpuContext::VSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers) {
  putList(Op::VsBuffers, start, count, buffers, g_rec.state.vsBuffers, kPartVsBuffers);
}

void GpuContext::PSSetConstantBuffers(uint32_t start, uint32_t count, GpuBuffer* const* buffers) {
  putList(Op::PsBuffers, start, count, buffers, g_rec.state.psBuffers, kPartPsBuffers);
}

void GpuContext::IASetInputLayout(GpuInputLayout* layout) {
  op(Op::Layout);
  put(layout);
  g_rec.state.layout = layout;
  noteSet(kPartLayout);
}

void GpuContext::IASetPrimitiveTopology(int32_t t) {
  op(Op::Topology);
  put(t);
  g_rec.state.topology = t;
  noteSet(kPartTopology);
}

void GpuContext::IASetVertexBuffers(uint32_t, GpuBuffer* buffer, uint32_t stride, uint32_t offset) {
  op(Op::VertexBuffer);
  put(buffer), put(stride), put(offset);
  g_rec.state.vertexBuffer = buffer;
  g_rec.state.stride = stride;
  g_rec.state.offset = offset;
  noteSet(kPartVertexBuffer);
}

void GpuContext::VSSetShader(GpuVertexShader* vs) {
  op(Op::Vs);
  put(vs);
  g_rec.state.vs = vs;
  noteSet(kPartVs);
}

void GpuContext::PSSetShader(GpuPixelShader* ps) {
  op(Op::Ps);
  put(ps);
  g_rec.state.ps = ps;
  noteSet(kPartPs);
}

namespace {
// What a draw recorded from offset at reads and writes, for the frame's first-access record.
void noteDrawAccess(size_t at) {
  g_rec.drawn = true;
  const RecordedState& st = g_rec.state;
  for (GpuShaderResourceView* v : st.resources)
    if (v) accessed(v->texture, false, false, at);
  for (GpuRenderTargetView* v : st.targets)
    if (v) accessed(v->texture, true, false, at), v->texture->uniform = false;
  if (st.depth && (st.depthStencil.depthEnable || st.depthStencil.stencilEnable)) {
    accessed(st.depth->texture, true, false, at);
    st.depth->texture->depthWritten = true;
  }
  for (GpuBuffer* b : st.vsBuffers) accessed(b, false, false, at);
  for (GpuBuffer* b : st.psBuffers) accessed(b, false, false, at);
  accessed(st.vertexBuffer, false, false, at);
}
}  // namespace

void GpuContext::Draw(uint32_t count, uint32_t start) {
  if (!count) return;
  op(Op::Draw);
  const size_t at = cur().used - sizeof(Op);
  put(count), put(start);
  noteDrawAccess(at);
}

void GpuContext::IASetIndexBuffer(GpuBuffer* buffer) {
  op(Op::IndexBuffer);
  put(buffer);
  g_rec.state.indexBuffer = buffer;
  noteSet(kPartIndexBuffer);
}

void GpuContext::DrawIndexed(uint32_t count, uint32_t startIndex) {
  if (!count || !g_rec.state.indexBuffer) return;
  op(Op::DrawIndexed);
  const size_t at = cur().used - sizeof(Op);
  put(count), put(startIndex);
  noteDrawAccess(at);
  accessed(g_rec.state.indexBuffer, false, false, at);
}

GfxResult GpuContext::Map(GpuBuffer* b, GpuMap mode, void** data) {
  *data = nullptr;
  if (!b || b->desc.usage != GpuUsage::Dynamic) return GFX_E_INVALIDARG;
  // The caller writes into the buffer's copy here, which reaches the recording at Unmap.
  if (b->copy.size() != b->desc.byteWidth) b->copy.assign(b->desc.byteWidth, 0);
  b->mapMode = mode;
  *data = b->copy.data();
  return *data ? GFX_OK : GFX_E_FAIL;
}

void GpuContext::Unmap(GpuBuffer* b) {
  if (b) Unmap(b, 0, b->desc.byteWidth);
}

void GpuContext::Unmap(GpuBuffer* b, uint32_t from, uint32_t to) {
  if (!b || b->copy.empty()) return;
  if (to > b->copy.size()) to = uint32_t(b->copy.size());
  if (from > to) from = to;
  b->indices.clear();
  if (!b->recorded.empty()) std::memcpy(b->recorded.data() + from, b->copy.data() + from, to - from);
  op(Op::Write);
  const size_t at = cur().used - sizeof(Op);
  put(b), put(b->mapMode), put(from), put(to - from);
  putBytes(b->copy.data() + from, to - from);
  accessed(b, true, b->mapMode == GpuMap::WriteDiscard, at);
}

void GpuContext::UpdateSubresource(GpuBuffer* b, const GpuBox* box, const void* data) {
  if (!b || !data) return;
  uint32_t from = box ? box->left : 0;
  uint32_t to = box ? box->right : b->desc.byteWidth;
  if (to > b->desc.byteWidth) to = b->desc.byteWidth;
  if (to <= from) return;
  b->indices.clear();
  if (!b->recorded.empty()) std::memcpy(b->recorded.data() + from, data, to - from);
  op(Op::Update);
  const size_t at = cur().used - sizeof(Op);
  put(b), put(from), put(to - from);
  putBytes(data, to - from);
  accessed(b, true, from == 0 && to == b->desc.byteWidth, at);
}

void GpuContext::UpdateSubresource(GpuTexture2D* t, uint32_t mip, const GpuBox* box, const void* data, uint32_t pitch) {
  if (!t || !data || t->target != GL_TEXTURE_2D) return;
  // Texels are not kept in the recording: what came before runs now, and the change is
  // outside every recording.
  settle();
  makePendingClear(t);
  t->uniform = false;
  GLenum format, type;
  uint32_t bytes;
  uploadFormat(t->desc.format, &format, &type, &bytes);
  uint32_t w = (t->desc.width >> mip) ? (t->desc.width >> mip) : 1;
  uint32_t h = (t->desc.height >> mip) ? (t->desc.height >> mip) : 1;
  uint32_t left = box ? box->left : 0, top = box ? box->top : 0;
  uint32_t right = box ? box->right : w, bottom = box ? box->bottom : h;
  if (right > w) right = w;
  if (bottom > h) bottom = h;
  if (right <= left || bottom <= top) return;
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch ? static_cast<GLint>(pitch / bytes) : 0);
  gl.glTextureSubImage2D(t->name, static_cast<GLint>(mip), static_cast<GLint>(left), static_cast<GLint>(top),
                         static_cast<GLsizei>(right - left), static_cast<GLsizei>(bottom - top), format, type, data);
  gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GpuContext::ClearRenderTargetView(GpuRenderTargetView* view, const float colour[4]) {
  if (!view) return;
  GpuTexture2D* t = view->texture;
  accessed(t, true, true);
  // Cleared to this colour with nothing written since: a waiting frame clears the same
  // unchanged targets every time.
  if (t->uniform && std::memcmp(t->uniformColour, colour, sizeof t->uniformColour) == 0) return;
  t->uniform = true;
  std::memcpy(t->uniformColour, colour, sizeof t->uniformColour);
  op(Op::ClearTarget);
  put(view);
  for (int i = 0; i < 4; ++i) put(colour[i]);
  t->touch.writeEnd = cur().used;
}

void GpuContext::ClearDepthStencilView(GpuDepthStencilView* view, float depth, uint8_t stencil) {
  if (!view) return;
  accessed(view->texture, true, true);
  op(Op::ClearDepth);
  put(view), put(depth), put(stencil);
}

namespace {
void makePendingClear(GpuTexture2D* t) {
  ensureStorage(t);
  if (!t || !t->clearPending) return;
  t->clearPending = false;
  const float depth = t->clearDepth;
  const uint8_t stencil = t->clearStencil;
  ++g_counts.clears;
  g_counts.pixelsFilled += uint64_t(t->desc.width) * t->desc.height;
  noteWrite(t);
  bool bound = s.depth && s.depth->texture == t;
  if (bound) {
    bindTargets();
    bound = s.targetsComplete;
  }
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glDepthMask(GL_TRUE);
  gl.glStencilMask(0xFF);
  if (bound) {
    noteTarget(boundTargets());
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFbo);
    gl.glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
  } else {
    TargetKey k;
    k.depth = t->name;
    noteTarget(k);
    gl.glNamedFramebufferTexture(s.clearFbo, GL_DEPTH_STENCIL_ATTACHMENT, t->name, 0);
    gl.glClearNamedFramebufferfi(s.clearFbo, GL_DEPTH_STENCIL, 0, depth, stencil);
    gl.glNamedFramebufferTexture(s.clearFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  }
  gl.glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  gl.glStencilMask(s.stencilWrite);
  if (s.scissorOn) gl.glEnable(GL_SCISSOR_TEST);
}
}  // namespace

void GpuContext::ResolveSubresource(GpuTexture2D* dest, GpuTexture2D* source) {
  if (!dest || !source) return;
  accessed(source, false, false);
  accessed(dest, true, true);
  dest->uniform = false;
  op(Op::Resolve);
  put(dest), put(source);
  dest->touch.writeEnd = cur().used;
}

void GpuContext::Flush() {
  op(Op::Flush);
}

void GpuContext::ClearState() {
  // Back to the device's first state, which no recorded state names: the frame runs.
  settle();
  for (GpuShaderResourceView*& v : g_rec.state.resources) v = nullptr;
  for (GpuSamplerState*& v : g_rec.state.samplers) v = nullptr;
  for (GpuRenderTargetView*& v : g_rec.state.targets) v = nullptr;
  g_rec.state.depth = nullptr;
  g_rec.state.layout = nullptr;
  g_rec.state.vertexBuffer = nullptr;
  g_rec.state.vs = nullptr;
  g_rec.state.ps = nullptr;
  runTargets(g_rec.state.targets, nullptr);
  s.layout = nullptr;
  s.vertexBuffer = nullptr;
  s.vs = nullptr;
  s.ps = nullptr;
  for (GLuint i = 0; i < 8; ++i) gl.glBindTextureUnit(i, 0), gl.glBindSampler(i, 0);
  setDefaultStates();
}

namespace {
// Waits until the rasteriser has finished every write into t, when one may be in flight.
void waitForWrites(GpuTexture2D* t) {
  if (t->writtenIn != g_readEpoch) return;
  ++g_readEpoch;
  ++g_counts.finishes;
  GLsync fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fence) {
    gl.glFinish();
    return;
  }
  // Bounded: a fence that never signals (a lost context) falls back to the driver's own finish.
  constexpr GLuint64 kWaitNs = 10'000'000'000ull;
  const GLenum r = gl.glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
  gl.glDeleteSync(fence);
  if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) gl.glFinish();
}
}  // namespace

bool GpuContext::ReadPixels(GpuTexture2D* t, int32_t x, int32_t y, int32_t w, int32_t h, void* rgba) {
  if (!t || t->target != GL_TEXTURE_2D || w <= 0 || h <= 0 || x < 0 || y < 0) return false;
  if (t->desc.format != GpuFormat::R8G8B8A8_UNORM && t->desc.format != GpuFormat::B8G8R8A8_UNORM) return false;
  if (static_cast<uint32_t>(x + w) > t->desc.width || static_cast<uint32_t>(y + h) > t->desc.height) return false;
  runRecorded();
  ++g_counts.readBacks;
  waitForWrites(t);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, t->name, 0);
  gl.glNamedFramebufferReadBuffer(s.readFbo, GL_COLOR_ATTACHMENT0);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFbo);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  return gl.glGetError() == GL_NO_ERROR;
}

// ---- swap chain ----

GfxResult GpuSwapChain::GetBuffer(GpuTexture2D** out) {
  *out = s.backBuffer;
  if (!s.backBuffer) return GFX_E_FAIL;
  ++s.backBuffer->refs;
  return GFX_OK;
}

GfxResult GpuSwapChain::ResizeBuffers(uint32_t, uint32_t width, uint32_t height, GpuFormat format) {
  if (width == 0) width = 1;
  if (height == 0) height = 1;
  GpuTexture2DDesc d;
  d.width = width;
  d.height = height;
  d.format = format;
  d.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
  GpuTexture2D* next = nullptr;
  GfxResult r = g_device.CreateTexture2D(d, nullptr, &next);
  if (GfxFailed(r)) return r;
  ShareBuffer(nullptr);
  if (s.backBuffer) Gpu_Release(s.backBuffer);
  s.backBuffer = next;
  return GFX_OK;
}

GpuTexture2D* GpuSwapChain::SharedBuffer() const {
  return s.ownBackBuffer ? s.backBuffer : nullptr;
}

GfxResult GpuSwapChain::ShareBuffer(GpuTexture2D* texture) {
  settle();
  if (!texture) {
    if (!s.ownBackBuffer) return GFX_OK;
    if (s.backBuffer) Gpu_Release(s.backBuffer);
    s.backBuffer = s.ownBackBuffer;
    s.ownBackBuffer = nullptr;
    return GFX_OK;
  }
  if (!s.backBuffer || texture->target != GL_TEXTURE_2D || texture->desc.width != s.backBuffer->desc.width ||
      texture->desc.height != s.backBuffer->desc.height)
    return GFX_E_INVALIDARG;
  ++texture->refs;
  if (s.ownBackBuffer)
    Gpu_Release(s.backBuffer);
  else
    s.ownBackBuffer = s.backBuffer;
  s.backBuffer = texture;
  return GFX_OK;
}

GfxResult GpuSwapChain::SetFullscreenState(bool) {
  // The window area owns full screen; the chain's buffers follow the size it is given.
  return GFX_OK;
}

namespace {
// A context lost to a reset: this program's own commands caused it (reset) or something else did
// (removed); either way the device is made again.
GfxResult resetStatus() {
  const GLenum status = gl.glGetGraphicsResetStatus ? gl.glGetGraphicsResetStatus() : GL_NO_ERROR;
  if (status == GL_NO_ERROR) return GFX_OK;
  return status == GL_GUILTY_CONTEXT_RESET ? GFX_ERROR_DEVICE_RESET : GFX_ERROR_DEVICE_REMOVED;
}
}  // namespace

namespace {
const char* const kWindowVS =
    "#version 450 core\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "layout(location = 0) out vec2 v_Uv;\n"
    "void main() {\n"
    "  vec2 c = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
    "  v_Uv = c;\n"
    "  gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char* const kWindowPS =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D picture;\n"
    "layout(location = 0) in vec2 v_Uv;\n"
    "layout(location = 0) out vec4 o_Colour;\n"
    "void main() { o_Colour = texture(picture, v_Uv); }\n";

bool makeWindowProgram() {
  if (s.windowProgramTried) return s.windowPipeline != 0;
  s.windowProgramTried = true;
  s.windowVs = compileStage(GL_VERTEX_SHADER, kWindowVS, std::strlen(kWindowVS));
  s.windowPs = s.windowVs ? compileStage(GL_FRAGMENT_SHADER, kWindowPS, std::strlen(kWindowPS)) : 0;
  if (!s.windowPs) {
    if (s.windowVs) gl.glDeleteProgram(s.windowVs);
    s.windowVs = 0;
    return false;
  }
  gl.glCreateProgramPipelines(1, &s.windowPipeline);
  gl.glUseProgramStages(s.windowPipeline, GL_VERTEX_SHADER_BIT, s.windowVs);
  gl.glUseProgramStages(s.windowPipeline, GL_FRAGMENT_SHADER_BIT, s.windowPs);
  gl.glCreateSamplers(1, &s.windowSampler);
  gl.glSamplerParameteri(s.windowSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glSamplerParameteri(s.windowSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

void releaseWindowProgram() {
  if (s.windowPipeline) gl.glDeleteProgramPipelines(1, &s.windowPipeline);
  if (s.windowVs) gl.glDeleteProgram(s.windowVs);
  if (s.windowPs) gl.glDeleteProgram(s.windowPs);
  if (s.windowSampler) gl.glDeleteSamplers(1, &s.windowSampler);
}

// The back buffer drawn onto the window upside down, filtered as a blit of it would be. Not a
// blit: a software rasteriser compiles the shaders of its blit anew in every process (a tenth
// of a second of start-up), while a program's are kept between runs. The states the recorded
// calls set are put back, so the next frame starts from what its recording says.
bool drawOntoWindow(GLint w, GLint h, GLint dw, GLint dh) {
  if (!makeWindowProgram()) return false;
  const GLint filter = (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR;
  if (filter != s.windowFilter) {
    gl.glSamplerParameteri(s.windowSampler, GL_TEXTURE_MIN_FILTER, filter);
    gl.glSamplerParameteri(s.windowSampler, GL_TEXTURE_MAG_FILTER, filter);
    s.windowFilter = filter;
  }
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.glViewport(0, 0, dw, dh);
  if (s.blendOn) gl.glDisable(GL_BLEND);
  if (s.cullOn) gl.glDisable(GL_CULL_FACE);
  if (s.depthTest) gl.glDisable(GL_DEPTH_TEST);
  if (s.stencilTest) gl.glDisable(GL_STENCIL_TEST);
  if (s.lineFill) gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glBindProgramPipeline(s.windowPipeline);
  gl.glBindVertexArray(s.emptyVao);
  gl.glBindTextureUnit(0, s.backBuffer->name);
  gl.glBindSampler(0, s.windowSampler);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

  const RecordedState& st = g_rec.state;
  gl.glBindTextureUnit(0, st.resources[0] ? st.resources[0]->texture->name : 0);
  gl.glBindSampler(0, st.samplers[0] ? st.samplers[0]->name : 0);
  gl.glBindProgramPipeline(s.pipeline);
  gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFbo);
  applyViewport();
  if (s.blendOn) gl.glEnable(GL_BLEND);
  if (s.cullOn) gl.glEnable(GL_CULL_FACE);
  if (s.depthTest) gl.glEnable(GL_DEPTH_TEST);
  if (s.stencilTest) gl.glEnable(GL_STENCIL_TEST);
  if (s.lineFill) gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  applyColourMask(s.colourMask);
  return true;
}
}  // namespace

GfxResult GpuSwapChain::Present(uint32_t syncInterval) {
  const bool reused = endFrame();
  writeKeptPrograms();
  if (!s.backBuffer) return s.windowShowsLast = false, GFX_E_FAIL;
  if (GlContext_IsHeadless()) {
    if (reused) return resetStatus();
    ++g_counts.flushes;
    gl.glFlush();
    return resetStatus();
  }
  // The window holds this very picture: nothing to copy or swap. The display's own wait before
  // Present keeps the frames' pace.
  if (reused && s.windowShowsLast && !GlContext_TakeExposed()) return resetStatus();
  GlContext_SetSwapInterval(static_cast<int>(syncInterval));
  auto w = static_cast<GLint>(s.backBuffer->desc.width), h = static_cast<GLint>(s.backBuffer->desc.height);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, s.backBuffer->name, 0);
  gl.glNamedFramebufferReadBuffer(s.readFbo, GL_COLOR_ATTACHMENT0);
  gl.glDisable(GL_SCISSOR_TEST);
  int32_t dw = w, dh = h;
  if (!GlContext_DrawableSize(&dw, &dh)) dw = w, dh = h;
  ++g_counts.copies;
  g_counts.pixelsFilled += uint64_t(dw) * uint64_t(dh);
  TargetKey window;
  window.colour[0] = kWindowTarget;
  noteTarget(window);
  if (holdsUniformColour(s.backBuffer)) {
    // One colour all over: the window is cleared to it, which a software rasteriser fills
    // without shading every pixel of a copy.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glClearNamedFramebufferfv(0, GL_COLOR, 0, s.backBuffer->uniformColour);
    applyColourMask(s.colourMask);
  } else if (!drawOntoWindow(w, h, dw, dh)) {
    // Row 0 of the back buffer is the top of the picture; row 0 of the window is its bottom.
    gl.glBlitNamedFramebuffer(s.readFbo, 0, 0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                              (dw == w && dh == h) ? GL_NEAREST : GL_LINEAR);
  }
  if (s.scissorOn) gl.glEnable(GL_SCISSOR_TEST);
  gl.glNamedFramebufferTexture(s.readFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  GlContext_Swap();
  s.windowShowsLast = true;
  g_vblankPhase = syncInterval > 0 ? Clock_Now() : -1;
  return resetStatus();
}

GfxResult GpuSwapChain::GetContainingOutput(GpuOutput** out) {
  *out = nullptr;
  const int32_t display = g_outputSource.containing ? g_outputSource.containing() : GlContext_WindowDisplay();
  if (display < 0) return GFX_ERROR_NOT_FOUND;
  *out = new GpuOutput;
  (*out)->display = display;
  return GFX_OK;
}

GfxResult GpuOutput::WaitForVBlank() {
  if (g_outputSource.waitForVBlank) {
    g_outputSource.waitForVBlank(display);
    return GFX_OK;
  }
  // GL gives no blank to wait on apart from the swap: the next one is predicted from the display's
  // mode and the phase of the last synchronised swap. Without a phase there is nothing to wait for.
  if (g_vblankPhase < 0) return GFX_OK;
  const int32_t hz = GlContext_DisplayRefresh(display);
  const int64_t period = 1000000 / (hz > 0 ? hz : 60);
  const int64_t since = (Clock_Now() - g_vblankPhase) % period;
  Clock_Wait(period - since);
  return GFX_OK;
}

void Gpu_Release(GpuOutput* p) {
  delete p;
}

void Gpu_SetOutputSource(const GpuOutputSource& source) {
  g_outputSource = source;
}

// ---- creation ----

GfxResult Gpu_CreateDevice(void* window, GpuDevice** device, GpuContext** context, uint32_t* featureLevel) {
  *device = nullptr;
  *context = nullptr;
  if (!GlContext_Create(window)) return GFX_E_FAIL;
  s = ContextState{};
  gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // A context made again keeps its viewport, perhaps raised for the last points drawn.
  GLint viewport[4] = {};
  gl.glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 4; ++i) s.viewport[i] = GLfloat(viewport[i]);
  gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  gl.glCreateFramebuffers(1, &s.drawFbo);
  gl.glCreateFramebuffers(1, &s.readFbo);
  gl.glCreateFramebuffers(1, &s.clearFbo);
  gl.glCreateProgramPipelines(1, &s.pipeline);
  gl.glBindProgramPipeline(s.pipeline);
  gl.glCreateVertexArrays(1, &s.emptyVao);
  gl.glGetIntegerv(GL_MAX_SAMPLES, &s.maxSamples);
  gl.glEnable(GL_PROGRAM_POINT_SIZE);
  gl.glDisable(GL_PROGRAM_POINT_SIZE);
  setDefaultStates();
  while (gl.glGetError() != GL_NO_ERROR) {
  }
  startRecording();
  g_deviceMade = true;
  *device = &g_device;
  *context = &g_context;
  if (featureLevel) *featureLevel = GPU_FEATURE_LEVEL_11_0;
  return GFX_OK;
}

GfxResult Gpu_CreateSwapChain(GpuDevice*, void*, uint32_t width, uint32_t height, GpuSwapChain** out) {
  *out = nullptr;
  if (!g_deviceMade) return GFX_E_FAIL;
  GfxResult r = g_chain.ResizeBuffers(2, width, height, GpuFormat::B8G8R8A8_UNORM);
  if (GfxFailed(r)) return r;
  g_chainMade = true;
  *out = &g_chain;
  return GFX_OK;
}

void Gpu_ReleaseSwapChain(GpuSwapChain*) {
  if (!g_chainMade) return;
  g_chain.ShareBuffer(nullptr);
  if (s.backBuffer) Gpu_Release(s.backBuffer);
  s.backBuffer = nullptr;
  g_chainMade = false;
}

void Gpu_ReleaseDevice(GpuDevice*, GpuContext*) {
  if (!g_deviceMade) return;
  Gpu_ReleaseSwapChain(&g_chain);
  // The context's sampler objects go with it: one held past the device has no name to delete.
  for (GpuSamplerState* p : g_keptSamplers)
    if (p->refs > 1) p->name = 0;
  releaseKept(g_keptSamplers);
  releaseKept(g_keptBlends);
  releaseKept(g_keptDepths);
  releaseKept(g_keptRasters);
  stopRecording();
  if (s.queryActive) gl.glEndQuery(GL_SAMPLES_PASSED);
  if (s.fragmentQuery) gl.glDeleteQueries(1, &s.fragmentQuery);
  g_lastTarget = TargetKey{};
  gl.glDeleteFramebuffers(1, &s.drawFbo);
  gl.glDeleteFramebuffers(1, &s.readFbo);
  gl.glDeleteFramebuffers(1, &s.clearFbo);
  gl.glDeleteProgramPipelines(1, &s.pipeline);
  gl.glDeleteVertexArrays(1, &s.emptyVao);
  releaseWindowProgram();
  s = ContextState{};
  g_vblankPhase = -1;
  g_deviceMade = false;
  GlContext_Destroy();
}

bool Gpu_IsHeadless() {
  return GlContext_IsHeadless();
}

const char* Gpu_RendererName() {
  return GlContext_Renderer();
}

bool Gpu_TextureUniformColour(const GpuTexture2D* t, float rgba[4]) {
  if (!t || !holdsUniformColour(t)) return false;
  std::memcpy(rgba, t->uniformColour, sizeof t->uniformColour);
  return true;
}

void Gpu_MarkStandardPosition(GpuVertexShader* vs) {
  if (vs) vs->standardPosition = true;
}

void Gpu_MarkStandardSampling(GpuPixelShader* ps, bool samples) {
  if (ps) ps->sampling = samples ? 1 : 0;
}

void Gpu_RunWhereChanged(bool on) {
  g_rec.whereChanged = on;
}

void Gpu_CompareFrames(bool on) {
  g_rec.compare = on;
}

GpuPassCounts Gpu_TakePassCounts() {
  // Counts are of what has run: what is kept runs first.
  if (g_deviceMade) runRecorded(), endFragmentQuery();
  GpuPassCounts c = g_counts;
  g_counts = GpuPassCounts{};
  if (g_deviceMade) beginFragmentQuery();
  return c;
}

void Gpu_CountFragments(bool on) {
  g_countFragments = on;
  if (g_deviceMade && !on) endFragmentQuery();
}

GpuProgramCounts Gpu_ProgramCounts() {
  return keptPrograms().counts;
}

void Gpu_SetProgramStorePath(const std::string& path) {
  KeptPrograms& k = keptPrograms();
  k.store.Clear();
  k.path = path;
  k.read = false;
  k.counts = GpuProgramCounts{};
}

void Gpu_WriteProgramStore() {
  writeKeptPrograms();
}
