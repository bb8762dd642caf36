// Vertex formats and vertex buffers through their built-ins: layouts, the builder's refusals,
// both writer sets, submits (also cut into pieces), freezing and buffers made from binary buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "data/buffer_table.h"
#include "draw/draw_builtins.h"
#include "draw/draw_install.h"
#include "draw/gfx_bridge.h"
#include "gfx/image_codec.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffer.h"
#include "gfx/vertex_format.h"
#include "gfx_fixture.h"
#include "platform/sandbox.h"
#include "script/function_table.h"
#include "world/game_wad.h"

namespace {

RValue N(double v) {
  return RValue_Real(v);
}

// Runs a built-in by name, as a script would, with null for both instances. Registration is done
// once per process, guarded by the static flag. The result is read as a number, so this suits
// built-ins that return one or nothing. Those that return a pointer go through DrawRow further
// down.
double Call(const char* name, std::vector<RValue> args = {}) {
  static bool registered = false;
  if (!registered) {
    VertexBuffer_RegisterBuiltins();
    VertexFormat_RegisterBuiltins();
    Shader_RegisterBuiltins();
    registered = true;
  }
  int32_t id = -1;
  // An ASSERT cannot be used in a function that returns a value. An unknown name is therefore
  // recorded as a failure here, and the null check on fn skips the call and yields 0.
  EXPECT_TRUE(FunctionId_Resolve(name, &id)) << name;
  BuiltinFunction fn = nullptr;
  FunctionTable_Get(id, nullptr, &fn, nullptr);
  RValue r = RValue_Real(0);
  if (fn) fn(r, nullptr, nullptr, int(args.size()), args.data());
  return r.real;
}

// Returns the message a built-in throws, or an empty string if it throws nothing. Searching an
// empty string for the expected text finds nothing, so a missing error fails the check as well.
std::string ErrorOf(const char* name, std::vector<RValue> args = {}) {
  try {
    Call(name, std::move(args));
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}

// Opens a format, adds the named elements and closes it.
int32_t Format(std::initializer_list<const char*> adders) {
  // One format can be open at a time. An adder that throws would leave this one open, and the next
  // begin would then be refused.
  Call("vertex_format_begin");
  for (const char* a : adders) Call(a);
  return int32_t(Call("vertex_format_end"));
}

// Fixture for tests that go through the built-ins. Its helpers leave everything they make in the
// global tables, and TearDown empties those.
class VertexBuffers : public GfxTest {
 protected:
  void TearDown() override {
    // The choice of writers is global, so a test that picked the fast set must not pass it on.
    // Buffers are freed before the base class tears down the device, since frozen ones have a
    // device copy.
    VertexBuffer_SelectWriters(true);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    GfxTest::TearDown();
  }
  // A buffer of n vertices of a position + colour format, written with the current writers.
  int32_t Triangles(int32_t format, const std::vector<float>& xy, uint32_t colour) {
    int32_t b = int32_t(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(b), N(format)});
    // Takes the coordinates in pairs, and a leftover single value is ignored. Position is written
    // before colour because the fast writers append in call order, so the calls have to follow the
    // format's layout.
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
      Call("vertex_position", {N(b), N(xy[i]), N(xy[i + 1])});
      Call("vertex_argb", {N(b), N(colour)});
    }
    Call("vertex_end", {N(b)});
    return b;
  }
};

TEST_F(VertexBuffers, FormatLayoutsAndIds) {
  // Three floats, a 4-byte colour and two floats give offsets 0, 12 and 16 and a stride of 12 + 4
  // + 8 = 24.
  int32_t a = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const VertexFormat* f = VertexFormat_Find(a);
  ASSERT_NE(f, nullptr);
  // Format ids carry this marker in their top byte and count up below it, so a small number such
  // as 5 is not taken for a format.
  EXPECT_EQ(a & 0xFF000000, 0x1000000);
  EXPECT_EQ(f->stride, 24);
  EXPECT_EQ(f->elements[1].offset, 12);
  EXPECT_EQ(f->elements[2].offset, 16);
  // 22 is bits 1, 2 and 4, and the custom element below shows usage 4 to be the texcoord.
  // usageBits numbers the same three elements differently, as bits 0 to 2.
  EXPECT_EQ(f->usageMask, 22u);
  EXPECT_EQ(f->usageBits, 7u);
  // Both spellings of the texcoord adder work. The index counts elements of the same semantic, so
  // the second texcoord gets 1 although a normal stands between them.
  int32_t b = Format({"vertex_format_add_textcoord", "vertex_format_add_normal", "vertex_format_add_texcoord"});
  EXPECT_EQ(b, a + 1);
  const VertexFormat* g = VertexFormat_Find(b);
  EXPECT_EQ(g->inputs[0].index, 0u);
  EXPECT_EQ(g->inputs[2].index, 1u);
  EXPECT_STREQ(g->inputs[2].semantic, "TEXCOORD");
  // Custom usages 5 and 6 become texcoords.
  Call("vertex_format_begin");
  // Type 4 takes 16 bytes, and usage 6 is stored as 4.
  Call("vertex_format_add_custom", {N(4), N(6)});
  const VertexFormat* c = VertexFormat_Find(int32_t(Call("vertex_format_end")));
  EXPECT_EQ(c->elements[0].usage, 4);
  EXPECT_EQ(c->stride, 16);
  Call("vertex_format_delete", {N(a)});
  EXPECT_EQ(VertexFormat_Find(a), nullptr);
  Call("vertex_format_delete", {N(12345)});  // unknown: nothing
}

// A create takes the lowest free index, whichever order the deletes came in.
TEST(VertexBufferTable, ACreateTakesTheLowestFreeIndex) {
  // Earlier tests may have left buffers behind, and the ids checked here start from an empty
  // table. This test has no fixture, so it also clears up at the end by itself.
  VertexBuffer_FreeAll();
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(VertexBuffer_Create(16), i);
  ASSERT_TRUE(VertexBuffer_Delete(3));
  ASSERT_TRUE(VertexBuffer_Delete(1));
  // 3 was deleted first, so handing out the oldest free index would give 3 here.
  EXPECT_EQ(VertexBuffer_Create(16), 1);
  EXPECT_EQ(VertexBuffer_Create(16), 3);
  EXPECT_EQ(VertexBuffer_Create(16), 5);
  // Index 0 is freed when the table has no other gap, so the create must look back to the start
  // and not append at 6.
  ASSERT_TRUE(VertexBuffer_Delete(0));
  EXPECT_EQ(VertexBuffer_Create(16), 0);
  VertexBuffer_FreeAll();
  EXPECT_EQ(VertexBuffer_Create(16), 0) << "an emptied table starts again at 0";
  VertexBuffer_FreeAll();
}

TEST_F(VertexBuffers, BuilderRefusals) {
  // Two built-ins share their code with another spelling and report that one's name: add_color
  // speaks of add_colour, add_texcoord of add_textcoord.
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"vertex_format_add_position", {}, "vertex_format_add_position(): haven't started a new format."},
      {"vertex_format_add_color", {}, "vertex_format_add_colour(): haven't started a new format."},
      {"vertex_format_add_texcoord", {}, "vertex_format_add_textcoord(): haven't started a new format."},
      {"vertex_format_add_custom", {N(1), N(1)}, "vertex_format_add_custom(): haven't started a new format."},
      {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"vertex_format_begin", {N(1)}, "vertex_format_begin(): Illegal argument count"},
  };
  // Every case runs with no format open. The begin with an argument must be refused before it
  // opens one, or the plain begin after the loop would fail.
  for (const Case& k : cases)
    EXPECT_NE(ErrorOf(k.name, k.args).find(k.error), std::string::npos) << k.name << ": " << ErrorOf(k.name, k.args);
  Call("vertex_format_begin");
  EXPECT_NE(ErrorOf("vertex_format_begin").find("Can't start a new format, still creating another one."),
            std::string::npos);
  // Each of the two calls has one bad argument, first type 7 and then usage 15, so the message
  // shows which check refused it.
  EXPECT_NE(ErrorOf("vertex_format_add_custom", {N(7), N(1)}).find("vertex_format_add_custom(): illegal types"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_format_add_custom", {N(1), N(15)}).find("vertex_format_add_custom(): illegal usage"),
            std::string::npos);
  // 32 elements are the limit. The refused custom elements above must not have taken up room, or
  // one of these adds would throw.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_normal");
  EXPECT_NE(ErrorOf("vertex_format_add_normal").find("vertex_format_add_normal(): Too many elements"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_format_add_custom", {N(1), N(1)}).find("vertex_format_add_custom(): Too many elements"),
            std::string::npos);
  // A refused add leaves the format open, so it can still be ended here.
  Call("vertex_format_end");
}

// The checked writers place each element by the format's layout and count a vertex once all its
// elements are there. The steps build on each other: a refused call must leave the buffer as it
// was, because the later calls finish the same vertices.
TEST_F(VertexBuffers, CheckedWriters) {
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  int32_t b = int32_t(Call("vertex_create_buffer"));
  EXPECT_NE(ErrorOf("vertex_position", {N(b), N(1), N(2)}).find("Must use vertex_begin() before writing to buffer"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_submit", {N(b), N(4), N(-1)}).find("Must finish with vertex_end() before submitting."),
            std::string::npos);
  Call("vertex_begin", {N(b), N(f)});
  {
    // The warning goes to the release console, so that one is captured. The block limits the
    // capture to these two writes.
    CapturedConsole release(&ReleaseConsole);
    // Colour comes second in the format, so writing it first earns the warning but no error. Alpha
    // 0.5 is cut to 127, the 0x7F checked below.
    Call("vertex_colour", {N(b), N(0x0000FF), N(0.5)});
    Call("vertex_position", {N(b), N(3), N(4)});
    EXPECT_EQ(release.Count("warning - vertex_colour - vertex buffer is being filled out of order"), 1);
  }
  const VertexBuffer* vb = VertexBuffer_FromIndex(b);
  // The two elements came in the wrong order, and they still complete one vertex.
  EXPECT_EQ(vb->vertexCount, 1);
  float xy[2];
  std::memcpy(xy, vb->bytes.data(), 8);
  EXPECT_EQ(xy[0], 3);
  uint32_t c;
  // The colour lies behind the 8 bytes of position although it was written first.
  std::memcpy(&c, vb->bytes.data() + 8, 4);
  EXPECT_EQ(c, 0x7F0000FFu);
  // Opens the second vertex. Until it has its colour, another position is refused, and so is
  // ending the buffer.
  Call("vertex_position", {N(b), N(5), N(6)});
  EXPECT_NE(ErrorOf("vertex_position", {N(b), N(5), N(6)}).find("element already written"), std::string::npos);
  EXPECT_NE(ErrorOf("vertex_normal", {N(b), N(0), N(0), N(1)}).find("Vertex format does not contain selected type."),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_position", {N(b), N(5)}).find("VERTEX BUILDER: Illegal argument count"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_end", {N(b)}).find("Must finish writing vertex before end."), std::string::npos);
  // Supplies the missing colour. The refused end left the buffer open, so this write and the next
  // end both succeed.
  Call("vertex_argb", {N(b), N(0xFF00FF00)});
  Call("vertex_end", {N(b)});
  EXPECT_EQ(Call("vertex_get_number", {N(b)}), 2);
  // The size is the room reserved, not the bytes used: two vertices fill just 2 * 12 = 24.
  EXPECT_EQ(Call("vertex_get_buffer_size", {N(b)}), 32768);
  EXPECT_NE(ErrorOf("vertex_get_buffer_size", {N(99)}).find("Vertex Buffer index is out of range"), std::string::npos);
  EXPECT_NE(ErrorOf("vertex_get_number", {N(99)}).find("specified vertex buffer doesn't exists"), std::string::npos);
}

// The fast writers check neither order nor completeness. They append bytes, and the vertex count
// is worked out from the total when the buffer is ended.
TEST_F(VertexBuffers, FastWritersAppendInCallOrder) {
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  VertexBuffer_SelectWriters(false);
  int32_t b = int32_t(Call("vertex_create_buffer_ext", {N(16)}));
  // 16 bytes were asked for, and the buffer starts with 256.
  EXPECT_EQ(Call("vertex_get_buffer_size", {N(b)}), 256);
  Call("vertex_begin", {N(b), N(f)});
  // 40 vertices of 12 bytes make 480, past the initial 256, so the buffer must grow while it is
  // being written.
  for (int i = 0; i < 40; ++i) {
    Call("vertex_position", {N(b), N(i), N(i)});
    Call("vertex_argb", {N(b), N(0xFFFFFFFF)});
  }
  Call("vertex_position", {N(b), N(1), N(1)});  // a partial vertex is accepted, not counted
  EXPECT_EQ(ErrorOf("vertex_end", {N(b)}), "");
  const VertexBuffer* vb = VertexBuffer_FromIndex(b);
  // The 480 bytes plus the lone position's 8 make 488, and 488 / 12 leaves 40 whole vertices. The
  // checked set would have refused the end.
  EXPECT_EQ(vb->vertexCount, 40);
  EXPECT_GE(vb->capacity, 40u * 12 + 8);
  // Bad buffers are refused without a message.
  Call("vertex_position", {N(77), N(1), N(1)});
  Call("vertex_submit", {N(77), N(4), N(-1)});
}

TEST_F(VertexBuffers, SubmitsFreezingAndPieces) {
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  // The long edge runs along x + y = 32, so (6, 6) is inside the triangle and (28, 28) is outside.
  int32_t b = Triangles(f, {2, 2, 30, 2, 2, 30}, 0xFF0000FF);
  Call("vertex_submit", {N(b), N(4), N(-1)});
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(6, 6), 0xFF0000FFu);
  EXPECT_EQ(Pixel(28, 28), 0u);
  Call("vertex_freeze", {N(b)});
  EXPECT_EQ(Call("vertex_get_buffer_size", {N(b)}), 32768);
  // Type 6 is refused for this frozen buffer, while type 4 below is drawn.
  EXPECT_NE(ErrorOf("vertex_submit", {N(b), N(6), N(-1)}).find("vertex_submit: Primitive type error."),
            std::string::npos);
  // Freezing is final: neither a second freeze nor a new begin is accepted.
  EXPECT_NE(ErrorOf("vertex_freeze", {N(b)}).find("vertex_freeze: Illegal vertex buffer specified."),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_begin", {N(b), N(f)}).find("Illegal vertex buffer specified"), std::string::npos);
  // Wipes the first drawing, so the pixel below has to come from the frozen buffer. No batch flush
  // is asked for after that submit, unlike the first one.
  Gfx_Clear(0, 1.0f, 0, 3);
  Call("vertex_submit", {N(b), N(4), N(-1)});
  EXPECT_EQ(Pixel(6, 6), 0xFF0000FFu);

  // 20,000 vertices: a list is cut into pieces of 16,383, a strip draws nothing.
  std::vector<float> many;
  // All points lie on one line, so the triangles have no area. This part looks at the reservations
  // alone.
  for (int i = 0; i < 20000; ++i) many.insert(many.end(), {float(i % 3), 0});
  int32_t big = Triangles(f, many, 0xFFFFFFFF);
  int32_t before = VertexBatch_Counters().reservations;
  // The strip is one chain of triangles in which each vertex depends on those before it. It is not
  // cut, and so it reserves nothing.
  Call("vertex_submit", {N(big), N(5), N(-1)});
  EXPECT_EQ(VertexBatch_Counters().reservations, before);
  Call("vertex_submit", {N(big), N(4), N(-1)});
  // 16,383 is a multiple of 3, so no triangle is split between pieces. The second piece takes the
  // remaining 3,617 vertices.
  EXPECT_EQ(VertexBatch_Counters().reservations, before + 2);

  // A deleted format makes the buffer's submits fail.
  int32_t other = Triangles(f, {0, 0, 1, 0, 0, 1}, 0xFFFFFFFF);
  Call("vertex_format_delete", {N(f)});
  EXPECT_NE(ErrorOf("vertex_submit", {N(other), N(4), N(-1)}).find("vertex_submit: vertex format invalid"),
            std::string::npos);
  // Without colour the built-in shaders cannot draw it.
  int32_t plain = Format({"vertex_format_add_position"});
  int32_t p = int32_t(Call("vertex_create_buffer"));
  Call("vertex_begin", {N(p), N(plain)});
  Call("vertex_position", {N(p), N(0), N(0)});
  Call("vertex_end", {N(p)});
  EXPECT_NE(ErrorOf("vertex_submit", {N(p), N(4), N(-1)}).find("not supported by fixed function emulation"),
            std::string::npos);
  // A successful delete answers -1, and the same index is refused afterwards.
  EXPECT_EQ(Call("vertex_delete_buffer", {N(p)}), -1);
  EXPECT_NE(ErrorOf("vertex_delete_buffer", {N(p)}).find("Invalid vertex buffer specified"), std::string::npos);
}

TEST_F(VertexBuffers, BuffersFromBinaryBuffers) {
  int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  int32_t bin = Buffer_Create(128, 1, 1);
  std::vector<uint8_t> bytes(100, 7);
  Buffer_AppendBytes(bin, bytes.data(), 100);
  int32_t v = int32_t(Call("vertex_create_buffer_from_buffer", {N(bin), N(f)}));
  const VertexBuffer* vb = VertexBuffer_FromIndex(v);
  ASSERT_NE(vb, nullptr);
  // 100 bytes hold four whole vertices of 24 with 4 bytes over. The extra bytes are copied too, so
  // writeOffset is 100, but they are not counted. The room is again 256, where the _ext form below
  // takes exactly 2 * 24 = 48.
  EXPECT_EQ(vb->vertexCount, 4);
  EXPECT_EQ(vb->writeOffset, 100u);
  EXPECT_EQ(vb->capacity, 256u);
  EXPECT_EQ(vb->bytes[99], 7);
  // Starts 24 bytes in, at the second vertex, and takes two.
  int32_t e = int32_t(Call("vertex_create_buffer_from_buffer_ext", {N(bin), N(f), N(24), N(2)}));
  EXPECT_EQ(VertexBuffer_FromIndex(e)->capacity, 48u);
  EXPECT_EQ(VertexBuffer_FromIndex(e)->vertexCount, 2);
  EXPECT_NE(ErrorOf("vertex_create_buffer_from_buffer_ext", {N(bin), N(f), N(0), N(-1)})
                .find("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"),
            std::string::npos);
  // This count times 24 does not fit in 32 bits. The size has to be refused, not wrapped round to
  // something that seems to fit.
  EXPECT_NE(ErrorOf("vertex_create_buffer_from_buffer_ext", {N(bin), N(f), N(0), N(0x7FFFFFFF)})
                .find("could not create vertex buffer"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_create_buffer_from_buffer", {N(999), N(f)}).find("specified buffer doesn't exists"),
            std::string::npos);
  EXPECT_NE(ErrorOf("vertex_create_buffer_from_buffer", {N(bin), N(5)}).find("specified vertex format doesn't exist"),
            std::string::npos);
  Buffer_Free(bin);
}

TEST_F(VertexBuffers, AUserFormatDrawsThroughItsOwnLayout) {
  // Colour first, then a 3-D position and a texcoord: offsets the built-in layouts do not have.
  Call("vertex_format_begin");
  // Puts the colour at 0, the position at 4 and the texcoord at 16. The stride is 24, the same as
  // for the position-first format tested earlier, so the stride alone cannot tell the layouts
  // apart.
  Call("vertex_format_add_colour");
  Call("vertex_format_add_position_3d");
  Call("vertex_format_add_texcoord");
  int32_t f = int32_t(Call("vertex_format_end"));
  int32_t b = int32_t(Call("vertex_create_buffer"));
  Call("vertex_begin", {N(b), N(f)});
  const float tri[3][2] = {{4, 4}, {28, 8}, {10, 28}};
  // A different colour at each corner makes the blend across the triangle depend on every vertex
  // being read from the right offset.
  const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  for (int i = 0; i < 3; ++i) {
    Call("vertex_argb", {N(b), N(colours[i])});
    Call("vertex_position_3d", {N(b), N(tri[i][0]), N(tri[i][1]), N(0)});
    Call("vertex_texcoord", {N(b), N(0), N(0)});
  }
  Call("vertex_end", {N(b)});
  Call("vertex_submit", {N(b), N(4), N(-1)});
  VertexBatch_Flush();
  EXPECT_TRUE(MatchesGolden(ReadFrame(), kW, kH, "user_vertex_format", 2));
}

}  // namespace

namespace {

// Runs on the unchecked writers with blending off, so a drawn pixel has exactly the colour that
// was written. The inherited TearDown selects the checked writers again.
class FastVertexBuffers : public VertexBuffers {
 protected:
  void SetUp() override {
    VertexBuffers::SetUp();
    // Has to follow the base SetUp, which prepares the device and its states.
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
    format_ = Format({"vertex_format_add_position", "vertex_format_add_colour"});
    VertexBuffer_SelectWriters(false);
  }
  int32_t format_ = -1;
};

// The fast set takes any primitive type: one outside 1 to 6 (-1 is the batch's own "empty" mark)
// draws as a point list, however often it is submitted, and the batch stays in its memory.
TEST_F(FastVertexBuffers, ATypeOutsideTheListDrawsPointsAndLeavesOtherDrawsAlone) {
  for (int32_t type : {-1, 0, 7, 1000}) {
    Gfx_Clear(0, 1.0f, 0, 3);
    // Coordinates ending in .5 are pixel centres, so the point at (9.5, 3.5) fills pixel (9, 3).
    int32_t b = Triangles(format_, {3.5f, 3.5f, 9.5f, 3.5f, 3.5f, 9.5f}, 0xFF00FF00);
    // More vertices than one batch may hold, in reservations of three.
    for (int i = 0; i < 6000; ++i) Call("vertex_submit", {N(b), N(type), N(-1)});
    // An ordinary draw straight after the odd type. The batch has to leave the points behind and
    // still draw this where it belongs.
    DrawRect(20, 20, 30, 30, 0xFF0000FF);
    VertexBatch_Flush();
    EXPECT_EQ(Pixel(9, 3), 0xFF00FF00u) << type;
    EXPECT_EQ(Pixel(6, 6), 0u) << type << ": points, not a triangle";
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu) << type;
    // Holds the batch's capacity to 65,536 at most after 6,000 submits of three vertices, so
    // memory that grows without being reused would show.
    EXPECT_LE(VertexBatch_Info().capacity * 16, 1 << 20) << type;
    Call("vertex_delete_buffer", {N(b)});
  }
}

// A buffer frozen by the fast set without an end (or without any content) has no device copy:
// its submits draw nothing and the batch goes on.
TEST_F(FastVertexBuffers, AFrozenBufferWithoutContentDrawsNothing) {
  CapturedConsole log;
  // Three ways to have nothing to draw: a buffer that was not begun, one with a complete vertex
  // but no end, and one ended without any vertex.
  int32_t never = int32_t(Call("vertex_create_buffer"));
  int32_t open = int32_t(Call("vertex_create_buffer"));
  Call("vertex_begin", {N(open), N(format_)});
  Call("vertex_position", {N(open), N(4), N(4)});
  Call("vertex_argb", {N(open), N(0xFFFFFFFF)});
  int32_t empty = int32_t(Call("vertex_create_buffer"));
  Call("vertex_begin", {N(empty), N(format_)});
  Call("vertex_end", {N(empty)});
  for (int32_t b : {never, open, empty}) {
    // The fast set accepts the freeze in all three cases, so it falls to the submit to notice that
    // there is no device copy.
    Call("vertex_freeze", {N(b)});
    Call("vertex_submit", {N(b), N(4), N(-1)});
  }
  // Drawn after the three empty submits to show that the batch still works. The log check then
  // makes sure they were skipped before reaching the code that complains about the format.
  DrawRect(0, 0, 8, 8, 0xFF0000FF);
  VertexBatch_Flush();
  EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(log.Count("Invalid vertex format"), 0);
}

// A device made again gets the frozen buffers' vertices back; deleting one afterwards touches only
// its own copy, so batched drawing and read-back go on.
TEST_F(VertexBuffers, FrozenBuffersDrawAgainOnADeviceMadeAgain) {
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  // Two triangles in opposite corners, so each buffer can be checked at a pixel the other does not
  // touch.
  int32_t kept = Triangles(f, {0, 0, 16, 0, 0, 16}, 0xFF0000FF);
  int32_t gone = Triangles(f, {16, 16, 32, 16, 16, 32}, 0xFF00FF00);
  Call("vertex_freeze", {N(kept)});
  Call("vertex_freeze", {N(gone)});
  // The scene is ended before its device goes away, and a new frame is begun on the next one
  // before anything is drawn.
  Display_EndScene();
  Display_RecreateDevice();
  Display_BeginFrame_Impl();
  // Set again so that the exact pixel checks do not depend on the setting outliving the old
  // device.
  RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  Gfx_Clear(0, 1.0f, 0, 3);
  Call("vertex_submit", {N(kept), N(4), N(-1)});
  Call("vertex_submit", {N(gone), N(4), N(-1)});
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel(19, 19), 0xFF00FF00u);
  // The deleted buffer was frozen on the old device and is released on the new one. Batched
  // drawing and the remaining frozen buffer are then both used, since either would suffer if the
  // wrong device object had been released.
  Call("vertex_delete_buffer", {N(gone)});
  Gfx_Clear(0, 1.0f, 0, 3);
  DrawRect(20, 0, 30, 10, 0xFFFF0000);
  VertexBatch_Flush();
  Call("vertex_submit", {N(kept), N(4), N(-1)});
  EXPECT_EQ(Pixel(25, 5), 0xFFFF0000u);
  EXPECT_EQ(Pixel(3, 3), 0xFF0000FFu);
}

}  // namespace

namespace {

// Images added at run time and texture values that name texture-page entries: entries made at run
// time (an added sprite's) and entries inside the data file, which must lie there whole.
class TextureValues : public VertexBuffers {
 protected:
  void SetUp() override {
    VertexBuffers::SetUp();
    // Installs the drawing built-ins once per process, after the base SetUp has run.
    static bool installed = false;
    if (!installed) Draw_Install(), installed = true;
    RenderState_Set(g_RenderStates, RS_ALPHABLENDENABLE, 0);
  }
  void TearDown() override {
    // One test puts a data file in place. Emptying it here keeps later tests from treating
    // addresses inside it as page entries.
    GameWad_SetData({});
    VertexBuffers::TearDown();
  }
  // Calls a drawing built-in directly and returns the whole value, because sprite_get_texture
  // answers with a pointer. The name must exist, as the function found is called without a check.
  static RValue DrawRow(const char* name, std::vector<RValue> args) {
    RValue r = RValue_Real(0);
    Draw_OwnBuiltin(name)(r, nullptr, nullptr, int(args.size()), args.data());
    return r;
  }
  // A textured square over (0, 0)-(16, 16) submitted with the texture value.
  void SubmitSquare(const RValue& texture) {
    int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    int32_t b = int32_t(Call("vertex_create_buffer"));
    Call("vertex_begin", {N(b), N(f)});
    // Two triangles sharing the diagonal. Dividing the corners by 16 runs the texture coordinates
    // from 0 to 1, so the whole image covers the square.
    const float corners[6][2] = {{0, 0}, {16, 0}, {16, 16}, {16, 16}, {0, 16}, {0, 0}};
    for (const auto& c : corners) {
      Call("vertex_position", {N(b), N(c[0]), N(c[1])});
      Call("vertex_argb", {N(b), N(0xFFFFFFFF)});
      Call("vertex_texcoord", {N(b), N(c[0] / 16), N(c[1] / 16)});
    }
    Call("vertex_end", {N(b)});
    Call("vertex_submit", {N(b), N(4), texture});
    VertexBatch_Flush();
  }
};

TEST_F(TextureValues, AnAddedSpritesPageEntryIsATextureValue) {
  // In memory, low byte first, this is FF 00 00 FF, an opaque red in the byte order the encoder
  // reads.
  std::vector<uint32_t> red(4 * 4, 0xFF0000FFu);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(red.data()), 4, 4, &png));
  // sprite_add takes a file name, so the image has to be in the save area before the call.
  ASSERT_TRUE(LoadSave_WriteSaveFile("texture_value_red.png", png.data(), png.size()));
  RValue name;
  RValue_InitCString(&name, "texture_value_red.png");
  RValue sprite = DrawRow("sprite_add", {name, N(1), N(0), N(0), N(0), N(0)});
  RValue_Release(&name);
  ASSERT_GE(sprite.real, 0);
  RValue value = DrawRow("sprite_get_texture", {sprite, N(0)});
  // The value is the address of a page entry and not a texture id. The entry names the texture,
  // which is how the device texture to compare with is found.
  ASSERT_EQ(value.Kind(), VALUE_PTR);
  const TexturePageRect* entry = static_cast<const TexturePageRect*>(value.ptr);
  DeviceTexture* t = TextureTable_GetDeviceTexture(entry->texture);
  ASSERT_NE(t, nullptr);
  // Texels are measured on the device texture, which need not have the image's 4 x 4 size.
  EXPECT_EQ(Call("texture_get_texel_width", {value}), 1.0 / t->width);
  EXPECT_EQ(Call("texture_get_texel_height", {value}), 1.0 / t->height);
  Call("texture_set_stage", {N(3), value});
  EXPECT_EQ(DeviceTexture_StageTexture(3), t);
  SubmitSquare(value);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
}

TEST_F(TextureValues, AnEntryInsideTheDataFileMustLieThereWhole) {
  const int32_t tex = MakeTexture(8, 4, std::vector<uint32_t>(32, 0xFF00FF00u));
  DeviceTexture* t = TextureTable_GetDeviceTexture(tex);
  // A 64-byte file with whole entries naming the texture at 17 (an odd address) and at 40 (the
  // last 22 bytes but two).
  std::vector<uint8_t> file(64, 0);
  // Eleven 16-bit fields take 22 bytes. The entry at 17 ends at 39, just before the one at 40, and
  // that one ends at 62 of 64. Starting at 44 would reach 66. The entries are copied in bytewise
  // because 17 is not aligned for 16-bit values.
  const int16_t entry[11] = {0, 0, 8, 4, 0, 0, 8, 4, 8, 4, int16_t(tex)};
  std::memcpy(file.data() + 17, entry, sizeof entry);
  std::memcpy(file.data() + 40, entry, sizeof entry);
  GameWad_SetData(std::move(file));
  // The vector has been moved from, so addresses must be taken from the data file's own base.
  const uint8_t* base = TheGameWad().base();
  struct Case {
    const char* what;
    ptrdiff_t at;
    bool names;
  } cases[] = {
      {"a whole entry", 40, true},
      {"a whole entry at an odd address", 17, true},
      {"an entry running 2 bytes past the end", 44, false},
      {"2 bytes before the end", 62, false},
      {"the end itself", 64, false},
  };
  // The round with the check in place comes first, because the second one removes it and it is put
  // back after both loops.
  for (bool hook : {true, false}) {
    if (!hook) Shader_SetPageRectCheck(nullptr);  // the device alone, without the drawing area
    for (const Case& k : cases) {
      RValue v = RValue_Pointer(const_cast<uint8_t*>(base) + k.at);
      // Clears the stage, so that a texture left by the previous case cannot pass for this one's
      // result.
      Call("texture_set_stage", {N(3), N(-1)});
      // A value that names no texture gives a texel width of 1.0, which differs from the real 1 /
      // width of this texture.
      EXPECT_EQ(Call("texture_get_texel_width", {v}), k.names ? 1.0 / t->width : 1.0) << k.what << hook;
      Call("texture_set_stage", {N(3), v});
      EXPECT_EQ(DeviceTexture_StageTexture(3), k.names ? t : nullptr) << k.what << hook;
    }
  }
  // Brings back the page check that the second round removed, for the tests that follow.
  Draw_InstallDevice();
}


// A strip wider than any device texture loads: each frame is a texture of its own.
TEST_F(TextureValues, AStripWiderThanADeviceTextureLoadsFrameByFrame) {
  // 20,000 columns in 100 frames make each frame 200 wide, so the last one starts at column
  // 19,800.
  std::vector<uint32_t> strip(20000 * 2, 0xFF00FF00u);
  for (int y = 0; y < 2; ++y)
    for (int x = 19800; x < 20000; ++x) strip[size_t(y) * 20000 + x] = 0xFF0000FFu;  // the last frame red
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNG_Encode(reinterpret_cast<const uint8_t*>(strip.data()), 20000, 2, &png));
  ASSERT_TRUE(LoadSave_WriteSaveFile("texture_value_strip.png", png.data(), png.size()));
  RValue name;
  RValue_InitCString(&name, "texture_value_strip.png");
  RValue sprite = DrawRow("sprite_add", {name, N(100), N(0), N(0), N(0), N(0)});
  RValue_Release(&name);
  ASSERT_GE(sprite.real, 0);
  // Frames count from 0, so 99 is the red one. Any other frame would draw green.
  RValue last = DrawRow("sprite_get_texture", {sprite, N(99)});
  ASSERT_EQ(last.Kind(), VALUE_PTR);
  SubmitSquare(last);
  EXPECT_EQ(Pixel(8, 8), 0xFF0000FFu);
}

}  // namespace
