// The fixture skeleton drawn headless: two frames of walk, a cross-fade, the additive slot with
// blend modes on (and the blend state back afterwards), the clipped arm; the tint-black uniform.
#include <gtest/gtest.h>

#include "core/value_ops.h"
#include "draw/draw2d.h"
#include "draw/draw_builtins.h"
#include "draw/draw_install.h"
#include "platform/sandbox.h"
#include "draw/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "gpu_fixture.h"
#include "skeleton_fixture.h"
#include "wadbuild/gfx_chunks.h"
#include "world/frame_timer.h"
#include "world/game_header.h"

namespace {

// Draws the fixture skeleton through the GPU and compares the target with stored pictures by name,
// and in places also checks render states and uniform values. SetUp packs the sprite and a shader
// into one data file in memory, loads its two chunks and leaves the skeleton in `data`, from which
// the tests draw directly or through a built-in found by name. Three tests compare with the same
// picture, skeleton_walk_frames, so the direct call, the built-in and the loose files must agree.
// The draw state and the pending shader are global, so TearDown puts them back.
const char* kTintVS =
    "#version 450 core\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "layout(std140, binding = 0) uniform Matrices { mat4 ad_Matrices[5]; };\n"
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "layout(location = 0) out vec4 v_Colour;\n"
    "void main() { gl_Position = ad_Matrices[4] * vec4(in_Position, 1.0); v_Colour = in_Colour; }\n";
// The uniform is multiplied by 0.0, so the output is the plain vertex colour whatever the uniform
// holds; its value is checked in memory, not in a picture.
const char* kTintPS =
    "#version 450 core\n"
    "layout(std140, binding = 8) uniform Params { vec4 ad_SpineTintBlackColour; };\n"
    "layout(location = 0) in vec4 v_Colour;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = v_Colour + ad_SpineTintBlackColour * 0.0; }\n";

class SkeletonDrawn : public DrawGpuTest {
 protected:
  void SetUp() override {
    DrawGpuTest::SetUp();
    // The tint cache lives outside the fixture, so it is reset before drawing and values from an
    // earlier test cannot satisfy a later one.
    Skeleton_ResetTintCache();
    // One data file: the fixture sprite and a shader that declares the tint-black uniform.
    wadbuild::WadBuilder b;
    wadbuild::Gen8Fields h;
    h.majorVersion = 1;
    wadbuild::writeGen8(b, h);
    wadbuild::SpriteDesc s;
    s.name = "spr_skel";
    s.type = 2;
    // Blob version 2 here, where Skel_FixtureData loads version 1.
    s.skeletonBlob = Skel_FixtureBlob(2);
    wadbuild::writeSprt(b, {s}, false);
    wadbuild::ShaderDesc sh;
    sh.name = "sh_tint";
    sh.kind = 1;
    sh.vertex.source = kTintVS;
    // 320 bytes are the five mat4 of the vertex source at 64 bytes each; the size and the array
    // length must change together.
    sh.vertex.buffers = {{"Matrices", 0, 320}};
    sh.vertex.variables = {{"ad_Matrices", 0, 0, 320, 3, 4, 4, 5}};
    sh.vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}};
    sh.pixel.source = kTintPS;
    sh.pixel.buffers = {{"Params", 0, 16}};
    sh.pixel.variables = {{"ad_SpineTintBlackColour", 0, 0, 16, 3, 4, 1, 0}};
    wadbuild::writeShdr(b, {sh});
    Wad_Load(b.build());
    uint32_t body, length;
    // A failed ASSERT leaves SetUp at once and the test body is skipped, so the tests can use
    // `data` without checking it.
    ASSERT_TRUE(Wad_Chunk("SPRT", &body, &length));
    SpriteTable_Load(body, length);
    ASSERT_TRUE(Wad_Chunk("SHDR", &body, &length));
    ASSERT_TRUE(Shader_LoadChunk(body, length));
    data = SpriteTable_At(0)->skeleton;
    ASSERT_TRUE(data && data->IsValid());
    DrawState.skeletonBlendModes = false;
  }
  void TearDown() override {
    // The selection is dropped before the shaders are freed, so that it does not outlive the
    // shader it names.
    Shader_SetPending(-1);
    Shader_FreeAll();
    DrawState.skeletonBlendModes = false;
    DrawGpuTest::TearDown();
  }
  SkeletonSpriteData* data = nullptr;
};

TEST_F(SkeletonDrawn, TwoFramesOfWalk) {
  // Frame 0 on the left, frame 15 (the arm raised, the body tinted) on the right.
  data->DrawSkeleton("walk", nullptr, 0, 18, 44, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  data->DrawSkeleton("walk", nullptr, 15, 44, 44, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  EXPECT_TRUE(Golden("skeleton_walk_frames"));
}

// Calls a built-in with no self or other instance. It releases the arguments after the call, so
// callers hand over freshly made values and must not use them again.
RValue Row(const char* name, std::vector<RValue> args) {
  BuiltinFunction fn = Draw_OwnBuiltin(name);
  RValue r = RValue_Real(0);
  fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (RValue& a : args) RValue_Release(&a);
  return r;
}
RValue Text(const char* t) {
  RValue v;
  RValue_InitCString(&v, t);
  return v;
}

// The skin is passed as an empty text where the direct calls pass null; the shared picture shows
// that both give the same skin.
TEST_F(SkeletonDrawn, TheDrawBuiltinTakesAWholeFrame) {
  Row("draw_skeleton", {RValue_Real(0), Text("walk"), Text(""), RValue_Real(0), RValue_Real(18), RValue_Real(44),
                        RValue_Real(1), RValue_Real(1), RValue_Real(0), RValue_Real(0xFFFFFF), RValue_Real(1)});
  // 15.7 is drawn at frame 15.
  Row("draw_skeleton", {RValue_Real(0), Text("walk"), Text(""), RValue_Real(15.7), RValue_Real(44), RValue_Real(44),
                        RValue_Real(1), RValue_Real(1), RValue_Real(0), RValue_Real(0xFFFFFF), RValue_Real(1)});
  EXPECT_TRUE(Golden("skeleton_walk_frames"));
}

TEST_F(SkeletonDrawn, FilesBesideEachOtherDrawAsTheBlobDoes) {
  Draw_Install();
  // All three files go into one folder because sprite_add is given only the .json path and has to
  // find the other two from it.
  for (const char* f : {"fixture_skel.json", "fixture_skel.atlas", "fixture_skel.png"}) {
    const std::string bytes = Skel_ReadFixture(f);
    ASSERT_TRUE(LoadSave_WriteSaveFile((std::string("skel/") + f).c_str(), bytes.data(), bytes.size()));
  }
  RValue r = Row("sprite_add", {Text("skel/fixture_skel.json"), RValue_Real(1), RValue_Real(0), RValue_Real(0),
                                RValue_Real(0), RValue_Real(0)});
  CSprite* s = SpriteTable_At(static_cast<int32_t>(r.real));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->type, SPRITE_SKELETAL);
  // The largest int32_t, although the call asked for 1 frame: a skeletal sprite does not take its
  // frame count from that argument.
  EXPECT_EQ(s->frameCount, 2147483647);
  ASSERT_TRUE(s->skeleton && s->skeleton->IsValid());
  EXPECT_GE(SkeletonAtlas_PageTexture(s->skeleton, 0), 0);
  s->skeleton->DrawSkeleton("walk", nullptr, 0, 18, 44, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  s->skeleton->DrawSkeleton("walk", nullptr, 15, 44, 44, 1, 1, 0, 0xFFFFFF, 1, nullptr);
  EXPECT_TRUE(Golden("skeleton_walk_frames"));
  // Without its atlas the path is tried as an image, which it is not.
  LoadSave_DeleteSaveFile("skel/fixture_skel.atlas");
  EXPECT_EQ(Row("sprite_add", {Text("skel/fixture_skel.json"), RValue_Real(1), RValue_Real(0), RValue_Real(0),
                               RValue_Real(0), RValue_Real(0)}).real,
            -1);
  for (const char* f : {"skel/fixture_skel.json", "skel/fixture_skel.png"}) LoadSave_DeleteSaveFile(f);
}

TEST_F(SkeletonDrawn, MidwayThroughAMix) {
  SkeletonInstance s(data);
  // This pose gives the fade a pose to start from. The mix has to be set before SetAnimation,
  // which looks it up when it changes the animation.
  s.Pose(15, 24, 44, 1, 1, 0, nullptr, nullptr);  // walk, arm up
  s.SetMix("walk", "wave", 0.5f);
  ASSERT_TRUE(s.SetAnimation("wave"));
  // From frame 15 to 22.5 is 7.5 frames, which at 30 a second is the 0.25 s.
  s.Pose(22.5f, 24, 44, 1, 1, 0, nullptr, nullptr);  // 0.25 s into a 0.5 s fade
  s.RenderAttachments(data, s.skeleton, 0xFFFFFF, 1);
  EXPECT_TRUE(Golden("skeleton_mid_mix"));
}

TEST_F(SkeletonDrawn, AdditiveSlotWithBlendModesAndTheStateRestored) {
  DrawState.skeletonBlendModes = true;
  // Read before anything is drawn, to be compared after the additive slot has changed the blend.
  const uint32_t src = RenderState_Get(g_RenderStates, RS_SRCBLEND), dst = RenderState_Get(g_RenderStates, RS_DESTBLEND);
  // Over a grey ground the gem adds instead of covering.
  DrawState_SetColour(0x808080);
  Draw2D_Rectangle(0, 0, 63, 63, false);
  // Back to white, so the grey of the ground does not stay set for the skeleton.
  DrawState_SetColour(0xFFFFFF);
  data->DrawSkeleton("walk", nullptr, 0, 24, 50, 2, 2, 0, 0xFFFFFF, 1, nullptr);
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_SRCBLEND), src);
  EXPECT_EQ(RenderState_Get(g_RenderStates, RS_DESTBLEND), dst);
  EXPECT_TRUE(Golden("skeleton_additive"));
}

// A negative x scale reverses the winding of the clip polygon, so this also covers clipping with
// its corners in the opposite order.
TEST_F(SkeletonDrawn, ClippedArmScaledAndTurned) {
  // Twice the size, mirrored and turned: the clip still ends the arm at its polygon.
  data->DrawSkeleton("walk", nullptr, 0, 40, 50, -2, 2, 20, 0xFFFFFF, 1, nullptr);
  EXPECT_TRUE(Golden("skeleton_clipped"));
}

TEST_F(SkeletonDrawn, TintBlackUniformFollowsTheDarkColour) {
  Shader_SetPending(0);
  ShaderAsset* sh = Shader_Current();
  ASSERT_NE(sh, nullptr);
  ASSERT_FALSE(sh->hasError) << sh->errorText;
  const int32_t u = NativeShader_FindUniform(sh, "ad_SpineTintBlackColour");
  ASSERT_GE(u, 0);
  DrawState_SetColour(0xFFFFFF);
  data->DrawSkeleton("walk", nullptr, 0, 32, 44, 1, 1, 0, 0xFFFFFF, 0.5f, nullptr);
  // The last slot drawn is the glow with its dark colour (0.5, 0, 0).
  const float* v = Skeleton_TintCacheValues();
  // 0.5 held as an 8-bit channel is 128, and 128 / 255 is about 0.50196, hence not exactly 0.5.
  EXPECT_NEAR(v[0], 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 0.0f);
  // The fourth component matches the alpha of 0.5 passed to DrawSkeleton.
  EXPECT_EQ(v[3], 0.5f);
  float shadow[4];
  // The cache alone would not prove that the shader received the values, so the uniform's own copy
  // is read as well.
  std::memcpy(shadow, NativeShader_UniformShadow(sh->native, u), sizeof shadow);
  EXPECT_EQ(shadow[0], v[0]);
  EXPECT_EQ(shadow[3], 0.5f);
}

}  // namespace
