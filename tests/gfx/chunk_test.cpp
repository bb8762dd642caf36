// The builder's TPAG, TXTR and SHDR writers against the engine's readers.
#include <gtest/gtest.h>

#include <cstring>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/draw_builtins.h"
#include "draw/gfx_bridge.h"
#include "draw/surface.h"
#include "draw/texture_groups.h"
#include "gfx/quad_emit.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx_fixture.h"
#include "script/builtins_resource.h"
#include "wadbuild/draw_chunks.h"
#include "wadbuild/gfx_chunks.h"
#include "world/game_wad.h"

namespace {

using namespace wadbuild;

// Takes the first chunk with the tag. When none matches, both outputs keep what they held, and the
// callers leave them uninitialised, so the result has to be checked before body or length is used.
bool FindChunk(const char* tag, uint32_t* body, uint32_t* length) {
  for (const WadChunk& c : GameWad_Chunks(TheGameWad()))
    if (c.tag == tag) {
      *body = c.body, *length = c.length;
      return true;
    }
  return false;
}

// Each test builds a small data file with WadBuilder, hands it over through Load, finds the chunk
// it wants and calls that chunk's loader itself. Load runs no chunk loader, so a test that skips
// this step sees no pages or shaders from its file.
class ChunkTest : public GfxTest {
 protected:
  void Load(WadBuilder& b) {
    GameWad_SetData(b.build());
    uint32_t body, length;
    // The position of the page records is put into the global data file by hand, before any test
    // calls TXTR_LoadPages, which rewrites the page numbers in those records. Files without a TPAG
    // chunk, such as the shader ones, leave these two fields as they are.
    if (FindChunk("TPAG", &body, &length)) {
      TheGameWad().tpagBody = body;
      TheGameWad().tpagSeen = true;
    }
  }
  void TearDown() override {
    // Shaders are freed before the base fixture is torn down, so none built by one test is still
    // listed or current in the next.
    Shader_FreeAll();
    GfxTest::TearDown();
  }
};

TEST_F(ChunkTest, PackedImagesComeBackOnTheirPagesAndDrawWhereTheyWere) {
  // Two 8 x 8 images: a red square with a transparent border of 2, and a solid blue one.
  std::vector<uint32_t> a(64, 0), bpx(64, 0xFFFF0000u);
  for (int y = 2; y < 6; ++y)
    for (int x = 2; x < 6; ++x) a[size_t(y) * 8 + x] = 0xFF0000FFu;
  // Sized once and never grown afterwards: the images below keep pointers to these elements, and
  // packPages fills in the source and target rectangles through them. A reallocation before
  // writeTpag would leave those pointers dangling.
  std::vector<PageEntryDesc> entries(2);
  WadBuilder b;
  entries[0].label = b.newLabel();
  entries[1].label = b.newLabel();
  std::vector<PackImage> images = {{8, 8, a, &entries[0]}, {8, 8, bpx, &entries[1]}};
  std::vector<TexturePageDesc> pages = packPages(images, 16);
  ASSERT_EQ(pages.size(), 1u);
  // Columns 2 to 5 of the red image are opaque, so 4 of its 8 columns are stored, and the target
  // offset of 2 puts them back where they were.
  EXPECT_EQ(entries[0].srcW, 4);  // trimmed
  EXPECT_EQ(entries[0].tgtX, 2);
  writeTpag(b, entries);
  writeTxtr(b, pages, false);  // no header chunk: the older entry layout
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("TXTR", &body, &length));
  TXTR_LoadPages(body, length);
  ASSERT_EQ(TexturePages_Count(), 1);
  int32_t id = TexturePages_TextureId(0);
  ASSERT_TRUE(TextureTable_IsValid(id));
  ASSERT_TRUE(FindChunk("TPAG", &body, &length));
  // Record offsets follow the first four bytes of the chunk's body, one every four bytes. They
  // count from the start of the data file, not from the chunk, which is why they are added to
  // bytes.data() below.
  uint32_t rec0 = TheGameWad().U32(body + 4), rec1 = TheGameWad().U32(body + 8);
  // The records are used in place inside the loaded file, so these pointers hold only until the
  // next Load replaces its bytes.
  auto* r0 = reinterpret_cast<TexturePageRect*>(TheGameWad().bytes.data() + rec0);
  auto* r1 = reinterpret_cast<TexturePageRect*>(TheGameWad().bytes.data() + rec1);
  // Loading the pages replaced the page number in the record with the texture id, which is what
  // the quad emitter draws from. The full frame width of 8 stays in the record beside it.
  EXPECT_EQ(r0->texture, id);
  EXPECT_EQ(r1->frameW, 8);
  RenderState_SetInterpolation(false);
  // With blending off, the texture's values reach the frame unchanged and can be compared exactly.
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  ASSERT_TRUE(EmitPageRectQuad(r0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
  // Drawn at x = 16, the untrimmed blue image covers columns 16 to 23, so both of its outer
  // corners are checked below.
  ASSERT_TRUE(EmitPageRectQuad(r1, 0, 0, 16, 0, 1, 1, 0, 0xFFFFFF, 1));
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(1, 1), 0u);  // the trimmed border is not drawn
  EXPECT_EQ(Pixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(6, 6), 0u);
  EXPECT_EQ(Pixel(16, 0), 0xFFFF0000u);
  EXPECT_EQ(Pixel(23, 7), 0xFFFF0000u);
}

TEST_F(ChunkTest, APageNumberOutsideThePageListIsLeftAlone) {
  WadBuilder b;
  std::vector<PageEntryDesc> entries(1);
  // The file has one page, so 0 is the only page number that can be turned into a texture id.
  entries[0].page = 5;
  writeTpag(b, entries);
  writeTxtr(b, {TexturePageDesc{false, 0, rawPage(1, 1, {0xFFFFFFFFu})}}, false);
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("TXTR", &body, &length));
  TXTR_LoadPages(body, length);
  ASSERT_TRUE(FindChunk("TPAG", &body, &length));
  // The page number is the 16-bit field 20 bytes into the record. It still reads 5, where a valid
  // number would have become a texture id.
  EXPECT_EQ(int16_t(TheGameWad().U16(TheGameWad().U32(body + 4) + 20)), 5);
}

const char* kTintVS =
    "#version 450 core\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "layout(std140, binding = 0) uniform Matrices { mat4 ad_Matrices[5]; };\n"
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "void main() { gl_Position = ad_Matrices[4] * vec4(in_Position, 1.0); v_Colour = in_Colour; }\n";
// The terms multiplied by 0.0 keep arr and m in use without changing the colour, so the output is
// simply the tint times the vertex colour.
const char* kTintPS =
    "#version 450 core\n"
    "layout(std140, binding = 8) uniform Params { vec4 _u_tint; vec2 arr[4]; mat4 m; };\n"
    "layout(location = 0) in vec4 v_Colour;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = _u_tint * v_Colour + vec4(arr[3], 0.0, 0.0) * 0.0 + m[0] * 0.0; }\n";

// The descriptions are written by hand and have to agree with the GLSL above: the engine takes
// names, offsets and sizes from them. The pixel buffer in slot 0 here is the block at binding 8 in
// the source.
ShaderDesc TintShader() {
  ShaderDesc s;
  s.name = "sh_tint";
  s.kind = 1;
  s.vertex.source = kTintVS;
  s.vertex.buffers = {{"Matrices", 0, 320}};
  s.vertex.variables = {{"ad_Matrices", 0, 0, 320, 3, 4, 4, 5}};
  s.vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
  s.pixel.source = kTintPS;
  s.pixel.buffers = {{"Params", 0, 144}};
  // Offsets follow std140, where each array element starts on a 16-byte boundary. The tint takes
  // bytes 0 to 15; arr starts at 16 and its size is 3 * 16 + 8 = 56, as the last vec2 is not
  // padded; m starts at 16 + 4 * 16 = 80 and ends at 144, the buffer's size.
  s.pixel.variables = {{"_u_tint", 0, 0, 16, 3, 4, 1, 0}, {"arr", 0, 16, 56, 3, 2, 1, 4}, {"m", 0, 80, 64, 5, 4, 4, 0}};
  s.pixel.samplers = {{"sampler__ad_BaseTexture", 2}};
  return s;
}

TEST_F(ChunkTest, AShaderFromTheChunkDrawsWithItsUniforms) {
  WadBuilder b;
  ShaderDesc broken;
  broken.name = "sh_broken";
  broken.vertex.error = "error: line 3: nope";
  // The empty description in the middle separates position in the chunk from shader index:
  // sh_broken is third in the list but gets index 1.
  writeShdr(b, {TintShader(), ShaderDesc{}, broken});
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  ASSERT_TRUE(Shader_LoadChunk(body, length));
  ASSERT_EQ(Shader_Count(), 2);  // the hole takes no slot
  ShaderAsset* s = Shader_Get(0);
  ASSERT_FALSE(s->hasError) << s->errorText;
  EXPECT_STREQ(Shader_GetName(0), "sh_tint");
  EXPECT_EQ(Shader_FindByName("sh_broken"), 1);
  EXPECT_TRUE(Shader_Get(1)->hasError);
  EXPECT_EQ(Shader_Get(1)->errorText, "error: line 3: nope");
  // Stage 0 is the vertex stage, as the error raised further down spells out.
  EXPECT_EQ(Shader_Get(1)->failedStage, 0);
  EXPECT_EQ(s->baseTextureStage, 2);  // found through its "sampler__" name
  int32_t tint = NativeShader_FindUniform(s, "u_tint");
  EXPECT_EQ(tint, 1);  // after ad_Matrices, found through its "_" name
  EXPECT_EQ(NativeShader_FindUniform(s, "nothing"), -1);

  Shader_SetPending(0);
  EXPECT_EQ(Shader_Current(), s);
  EXPECT_EQ(BaseTextureStage, 2);
  // White vertices times this tint give full red, no blue and a green of 127.5, which may round
  // either way, hence the tolerance of 1.
  const double half[4] = {1, 0.5, 0, 1};
  ASSERT_TRUE(NativeShader_SetFloatValues(tint, 4, half));
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
  // The rectangle waits in the vertex batch until it is flushed, so reading the pixel earlier
  // would show the frame without it.
  VertexBatch_Flush();
  uint32_t c = Pixel(3, 3);
  EXPECT_EQ(c & 0xFF, 0xFFu);
  EXPECT_NEAR(int((c >> 8) & 0xFF), 0x80, 1);
  EXPECT_EQ((c >> 16) & 0xFF, 0u);
  Shader_SetPending(-1);
  EXPECT_EQ(BaseTextureStage, 0);
  DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(3, 3), 0xFFFFFFFFu);

  // Setting a shader that failed to build raises its text; the report names the shader and stage,
  // and the running event is put back afterwards.
  const EventContext saved = CurrentEventContext;
  // A recognisable value, so the check after the catch can tell that raising the error put the
  // event back and did not leave its own behind.
  CurrentEventContext.kind = 3;
  try {
    Shader_SetPending(1);
    ADD_FAILURE() << "no error raised";
  } catch (const VXARSException& e) {
    EXPECT_EQ(e.message, "error: line 3: nope");
    // rfind with position 0 matches only at the very start, so this checks a prefix and leaves
    // whatever follows in the long message open.
    EXPECT_EQ(e.longMessage.rfind("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken\n\n\nerror: line 3: nope",
                                  0),
              0u)
        << e.longMessage;
  }
  EXPECT_EQ(CurrentEventContext.kind, 3);
  CurrentEventContext = saved;
  // Selects no shader, so the failed one is not left chosen for whatever draws next.
  Shader_SetPending(-1);
}

TEST_F(ChunkTest, UniformArraysAndMatricesFollowTheirPackingRules) {
  WadBuilder b;
  writeShdr(b, {TintShader()});
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  Shader_LoadChunk(body, length);
  ShaderAsset* s = Shader_Get(0);
  // The uniform writes below name no shader: they go to the current one, so it has to be selected
  // first.
  Shader_SetPending(0);
  int32_t arr = NativeShader_FindUniform(s, "arr"), m = NativeShader_FindUniform(s, "m");
  // The shadow is the copy of the uniform data in ordinary memory. The pointer is to the
  // variable's own first byte, so at(i) counts floats from the start of arr, not of the buffer.
  const uint8_t* shadow = NativeShader_UniformShadow(s->native, arr);
  auto at = [&](int i) {
    float f;
    std::memcpy(&f, shadow + 4 * i, 4);
    return f;
  };
  float v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Eight floats are four vec2 elements. Element i lands at float 4 * i, so 3 and 4 go to floats 4
  // and 5, and 7 and 8 to floats 12 and 13.
  NativeShader_SetFloats(arr, 8, v);
  EXPECT_EQ(at(0), 1);
  EXPECT_EQ(at(1), 2);
  EXPECT_EQ(at(4), 3);  // each element in its own 16-byte register
  EXPECT_EQ(at(12), 7);
  EXPECT_EQ(at(13), 8);
  {
    CapturedConsole log(&ReleaseConsole);
    float w[10] = {};
    // The data is all zeros, so at(0) still being 1 shows that the whole write was dropped and not
    // cut down to the four elements that fit.
    NativeShader_SetFloats(arr, 10, w);  // five elements for four: refused
    EXPECT_EQ(log.Count("Trying to set too much data for shader uniform arr...\n"), 1);
    EXPECT_EQ(at(0), 1);
  }
  float mat[16];
  for (int i = 0; i < 16; ++i) mat[i] = float(i);
  // Entry i of the source holds i, so a transposed copy has source entry 4 at position 1 and
  // source entry 1 at position 4.
  NativeShader_SetMatrixValues(m, 1, mat);
  const uint8_t* ms = NativeShader_UniformShadow(s->native, m);
  float t[16];
  std::memcpy(t, ms, 64);
  EXPECT_EQ(t[1], 4.0f);  // a kind-1 shader stores the transpose
  EXPECT_EQ(t[4], 1.0f);
  Shader_SetPending(-1);
  // No current shader: writes do nothing.
  EXPECT_FALSE(NativeShader_SetFloats(arr, 2, v));
}

// A variable's columns, rows and elements must fit its size: a shape that does not is a blob the
// device cannot use, refused when it is read (a uniform write would otherwise divide by zero or
// write past the shadow).
TEST_F(ChunkTest, AVariableWhoseShapeDoesNotFitItsSizeMakesThePixelBlobUnusable) {
  // The usable sizes leave out the padding after the last element: 3 * 16 + 8 = 56 and 3 * 16 + 4
  // = 52. The wrapping cases rely on 32-bit arithmetic: 0x40000000 * 4 is 2^32, which becomes 0,
  // and so does 0x10000000 elements of 16 bytes, so a check on the wrapped product would let them
  // pass.
  struct Case {
    const char* what;
    uint32_t buffer, size, columns, rows, elements;
    bool usable;
  } cases[] = {
      {"a float2 array of four", 0, 56, 2, 1, 4, true},
      {"a float array of four", 0, 52, 1, 1, 4, true},
      {"columns times four wraps to 0", 0, 16, 0x40000000, 1, 4, false},
      {"rows times four wraps to 0", 0, 64, 4, 0x40000000, 0, false},
      {"five columns", 0, 80, 5, 1, 0, false},
      {"no columns", 0, 16, 0, 1, 0, false},
      {"more elements than the size holds", 0, 16, 4, 1, 0x10000000, false},
      {"a zero-size uniform in an empty buffer", 1, 0, 1, 1, 0, false},
  };
  for (const Case& k : cases) {
    ShaderDesc sh = TintShader();
    // This becomes buffer 1, after Params at 0, and is the one the last case names.
    sh.pixel.buffers.push_back({"Empty", 3, 0});
    // The added variable sits at offset 0, over the tint when it is in Params. That does not
    // matter here, as nothing is drawn and only its shape is under test.
    sh.pixel.variables.push_back({"u_odd", k.buffer, 0, k.size, 3, k.columns, k.rows, k.elements});
    WadBuilder b;
    writeShdr(b, {sh});
    Load(b);
    uint32_t body, length;
    ASSERT_TRUE(FindChunk("SHDR", &body, &length));
    Shader_LoadChunk(body, length);
    ShaderAsset* s = Shader_Get(0);
    ASSERT_NE(s, nullptr);
    if (k.usable) {
      EXPECT_FALSE(s->hasError) << k.what << ": " << s->errorText;
      Shader_SetPending(0);
      const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      EXPECT_TRUE(NativeShader_SetFloats(NativeShader_FindUniform(s, "u_odd"), 8, v)) << k.what;
      Shader_SetPending(-1);
    } else {
      EXPECT_EQ(s->errorText, "Pixel shader not compatible with this device") << k.what;
      EXPECT_EQ(s->native, nullptr) << k.what;
      try {
        // The load itself raises nothing and only stores the text; the error comes when the shader
        // is selected.
        Shader_SetPending(0);
        ADD_FAILURE() << k.what << ": no error raised";
      } catch (const VXARSException& e) {
        EXPECT_EQ(e.message, "Pixel shader not compatible with this device") << k.what;
      }
      Shader_SetPending(-1);
    }
  }
}

// An empty constant buffer (no bytes, no variables) is kept; binding it uploads a device buffer
// that its shadow covers.
TEST_F(ChunkTest, AnEmptyConstantBufferDrawsLikeAnyOther) {
  ShaderDesc sh = TintShader();
  // Slot 3 is declared nowhere in the GLSL, so the buffer exists only in the description and the
  // shader's colour cannot depend on it.
  sh.pixel.buffers.push_back({"Empty", 3, 0});
  WadBuilder b;
  writeShdr(b, {sh});
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  Shader_LoadChunk(body, length);
  ShaderAsset* s = Shader_Get(0);
  ASSERT_FALSE(s->hasError) << s->errorText;
  Shader_SetPending(0);
  const double white[4] = {1, 1, 1, 1};
  NativeShader_SetFloatValues(NativeShader_FindUniform(s, "u_tint"), 4, white);
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  DrawRect(0, 0, 8, 8, 0xFF00FF00u);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(3, 3), 0xFF00FF00u);
  Shader_SetPending(-1);
}

// What one load keeps for its programs is bounded by the chunk's length: shaders whose constant
// buffers ask for more than their bytes could describe are refused as invalid, the ones before
// them still build.
TEST_F(ChunkTest, ConstantBufferShadowsAreBoundedByTheChunksLength) {
  // Each copy asks for 320 + 144 + 2 * 65536 = 131536 bytes of shadow, while the two extra buffers
  // add only their short descriptions to the chunk. All 64 together would need 8418304 bytes.
  ShaderDesc big = TintShader();
  big.pixel.buffers.push_back({"Wide", 3, 65536});
  big.pixel.buffers.push_back({"Wider", 4, 65536});
  std::vector<ShaderDesc> many(64, big);
  WadBuilder b;
  writeShdr(b, many);
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  CapturedConsole log;
  Shader_LoadChunk(body, length);
  ASSERT_EQ(Shader_Count(), 64);
  uint64_t kept = 0;
  int32_t built = 0;
  for (int32_t i = 0; i < Shader_Count(); ++i) {
    ShaderAsset* s = Shader_Get(i);
    if (!s->native) {
      EXPECT_EQ(s->errorText, "Invalid shader");
      continue;
    }
    // Holds only while no shader before this one was refused, so the built shaders form an
    // unbroken run from index 0.
    EXPECT_EQ(built, i) << "only the shaders after the bound are refused";
    ++built;
    kept += 320 + 144 + 2 * 65536;
  }
  EXPECT_GE(built, 1);
  EXPECT_LT(built, 64);
  // The allowance is a fixed 65536 bytes plus 64 for each byte of the chunk. By this sum, one such
  // shader fits once the chunk is at least 1032 bytes long.
  EXPECT_LE(kept, 65536 + 64 * uint64_t(length));
  EXPECT_EQ(log.Count("Invalid shader (is it marked as incompatible type for this target?) \"sh_tint\":\n"),
            64 - built);
  // A constant buffer larger than the device allows makes its blob unusable.
  ShaderDesc huge = TintShader();
  // The pixel buffers of 65536 bytes above were accepted, so 16 bytes more is just past the limit.
  // This one is in the vertex stage, and the error text names that stage.
  huge.vertex.buffers.push_back({"Huge", 3, 65536 + 16});
  WadBuilder c;
  writeShdr(c, {huge});
  Load(c);
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  Shader_LoadChunk(body, length);
  EXPECT_EQ(Shader_Get(0)->errorText, "Vertex shader not compatible with this device");
}

// texture_debug_messages switches the release console's lines for textures made resident and
// flushed, naming the texture group that lists each one.
TEST_F(ChunkTest, TextureDebugMessagesNameTheGroupOfEachUploadAndFlush) {
  Draw_InstallDevice();
  // Three pixels wide, yet the messages below report a width of 4: they give the size of the
  // texture on the device, not that of the image.
  const int32_t grouped = MakeTexture(3, 2, std::vector<uint32_t>(6, 0xFFFFFFFFu));
  const int32_t alone = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFFFFFFFFu));
  WadBuilder b;
  // The group lists page 0, a number from the data file. TextureGroup_RemapPages below turns it
  // into the texture id at that position of its list, and without this the messages could not find
  // the group by id.
  writeTgin(b, {{"grp_ui", {0}, {}, {}, {}, {}}});
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("TGIN", &body, &length));
  ASSERT_TRUE(TextureGroup_LoadChunk(body, length));
  TextureGroup_RemapPages({grouped});
  auto messages = [](double on) {
    RValue r = RValue_Real(0), arg = RValue_Real(on);
    Draw_OwnBuiltin("texture_debug_messages")(r, nullptr, nullptr, 1, &arg);
  };
  // The first flush meets a texture that is not resident and writes nothing. The prefetch then
  // makes it resident and the second flush drops it, so one round gives one line of each kind for
  // the grouped texture.
  auto cycle = [&]() {
    for (int32_t id : {grouped, alone}) {
      DeviceTexture* t = TextureTable_GetDeviceTexture(id);
      DeviceTexture_Flush(t);
      DeviceTexture_Prefetch(t);
      DeviceTexture_Flush(t);
    }
  };
  {
    CapturedConsole release(&ReleaseConsole), debug;
    messages(1);
    cycle();
    const std::string id = std::to_string(grouped);
    // The whole text is compared, so this also shows that the texture in no group adds no line
    // here.
    EXPECT_EQ(release.text(), "Texture unpacked - Group: \"grp_ui\", Texture ID: " + id + ", Width: 4, Height 2\n" +
                                  "Texture flushed - Group: \"grp_ui\", Texture ID: " + id + ", Width: 4, Height 2\n");
    EXPECT_EQ(debug.Count("Texture #"), 0);
  }
  {
    CapturedConsole release(&ReleaseConsole);
    messages(0);
    cycle();
    EXPECT_EQ(release.text(), "");
  }
  // The groups would otherwise stay loaded after this test, naming a texture id that belongs to
  // it.
  TextureGroups_Clear();
}

// Samples the middle of stage 1 and ignores the vertex colour, so the pixel depends on just the
// two things the rebuild test follows: the bound texture and the uniform.
const char* kStagePS =
    "#version 450 core\n"
    "layout(std140, binding = 8) uniform Params { vec4 _u_tint; };\n"
    "layout(binding = 1) uniform sampler2D stage1;\n"
    "layout(location = 0) in vec4 v_Colour;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(stage1, vec2(0.5)) * _u_tint; }\n";

// What a script holds on the device across a rebuild: the current shader keeps its uniform values,
// a texture stage set again binds the texture anew, a surface is gone (its id names nothing), and
// batched drawing and read-back go on.
TEST_F(ChunkTest, WhatAScriptHoldsOnTheDeviceAfterARebuild) {
  Draw_InstallDevice();
  // Keeps the vertex stage of the tint shader and replaces the pixel stage together with its
  // buffers, variables and samplers, since the old descriptions would not match the new source.
  ShaderDesc sh = TintShader();
  sh.pixel.source = kStagePS;
  sh.pixel.buffers = {{"Params", 0, 16}};
  sh.pixel.variables = {{"_u_tint", 0, 0, 16, 3, 4, 1, 0}};
  sh.pixel.samplers = {{"stage1", 1}};
  WadBuilder b;
  writeShdr(b, {sh});
  Load(b);
  uint32_t body, length;
  ASSERT_TRUE(FindChunk("SHDR", &body, &length));
  Shader_LoadChunk(body, length);
  ShaderAsset* s = Shader_Get(0);
  ASSERT_FALSE(s->hasError) << s->errorText;
  const int32_t green = MakeTexture(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u));
  DeviceTexture* t = TextureTable_GetDeviceTexture(green);
  const int32_t surface = Surface_Create(8, 8, -1);
  ASSERT_TRUE(SurfaceTable_Contains(surface));
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  Shader_SetPending(0);
  const double half[4] = {1, 0.5, 1, 1};
  ASSERT_TRUE(NativeShader_SetFloatValues(NativeShader_FindUniform(s, "u_tint"), 4, half));
  // Binds the texture on every call, because the rebuild leaves stage 1 empty. It does not set the
  // uniform, so the second call has to find the value from before the rebuild.
  auto draw = [&]() {
    DeviceTexture_SetStage(1, t);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    VertexBatch_Flush();
    return Pixel(3, 3);
  };
  const uint32_t before = draw();
  // Green 255 times 0.5 is 127.5, and the texture has no red, so a red of 0 shows that the white
  // of the rectangle did not come through.
  EXPECT_NEAR(int((before >> 8) & 0xFF), 0x80, 1);
  EXPECT_EQ(before & 0xFF, 0u);

  // The device is replaced between two frames: the open one is ended first and a new one begun
  // before anything is drawn.
  Display_EndScene();
  Display_RecreateDevice();
  Display_BeginFrame_Impl();
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  // Clears the frame, so the matching pixel below has to come from the new draw.
  Gfx_Clear(0, 1.0f, 0, 3);
  EXPECT_EQ(Shader_Current(), s);
  EXPECT_EQ(DeviceTexture_StageTexture(1), nullptr);
  EXPECT_EQ(draw(), before) << "the uniform set before the rebuild, the texture bound again";
  EXPECT_FALSE(SurfaceTable_Contains(surface));
  Shader_SetPending(-1);
  // Drawn with no shader selected and away from the first rectangle, to show that ordinary batched
  // drawing works on the new device too.
  DrawRect(8, 8, 16, 16, 0xFF0000FFu);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(12, 12), 0xFF0000FFu);
}

}  // namespace
