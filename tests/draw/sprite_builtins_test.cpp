// The sprite and font rows' checks and answers, on run-time sprites without a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/array_record.h"
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/draw_builtins.h"
#include "draw/font_table.h"
#include "draw/sprite.h"
#include "draw/sprite_runtime.h"
#include "draw/sprite_table.h"
#include "gfx/image_codec.h"

namespace {

// Calls a built-in straight from its table entry. The result starts as real 0, so a row that
// writes no answer reads as 0. EXPECT_NE does not leave the function, hence the second test of fn:
// an unknown name fails the test without a call through null.
RValue Row(const char* name, std::vector<RValue> args) {
  BuiltinFunction fn = Draw_OwnBuiltin(name);
  EXPECT_NE(fn, nullptr) << name;
  RValue r = RValue_Real(0);
  if (fn) fn(r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return r;
}

// Gives the raised message, or an empty string when the row raises nothing, so a case table can
// expect either. Exceptions of other types pass through to gtest.
std::string ErrorOf(const char* name, std::vector<RValue> args) {
  try {
    Row(name, std::move(args));
  } catch (const VXARSException& e) {
    return e.message;
  }
  return "";
}

class SpriteRows : public ::testing::Test {
 protected:
  // Slots are made in this order from an empty table, giving ids 0, 1 and 2. Tests below rely on
  // the numbers: one expects "sprite id 1" for the vector sprite, another expects the next slot to
  // be 3.
  void SetUp() override {
    SpriteBitmap b;
    b.width = b.height = 2;
    b.pixels.assign(4, 0xFFFFFFFF);
    bitmap = SpriteTable_NewSlot();
    Sprite_LoadFromPixels(*SpriteTable_At(bitmap), b, 1, true, false, false, 0, 0, true);
    vector = SpriteTable_NewSlot();
    SpriteTable_At(vector)->type = SPRITE_VECTOR;
    skeletal = SpriteTable_NewSlot();
    SpriteTable_At(skeletal)->type = SPRITE_SKELETAL;
    SpriteTable_At(skeletal)->frameCount = kSkeletalFrameCount;
  }
  void TearDown() override {
    // The table outlives the fixture; without this the next SetUp would not start at id 0.
    SpriteTable_Clear();
    FontTable_Init();
  }
  int32_t bitmap, vector, skeletal;
};

// Pairs of two unsuitable sprites fix the order of the checks. For sprite_assign, {k, v} names the
// vector source although the destination is skeletal, so both vector checks come before the
// skeleton check that {k, b} reaches. Some rows answer a skeletal sprite with the vector wording.
TEST_F(SpriteRows, TypeChecksInTheirOrder) {
  RValue b = RValue_Real(bitmap), v = RValue_Real(vector), k = RValue_Real(skeletal), none = RValue_Real(99);
  struct Case {
    const char* row;
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {"sprite_assign", {none, b}, "Cannot assign to or from non-existing sprite"},
      {"sprite_assign", {v, k}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
      {"sprite_assign", {k, v}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
      {"sprite_assign", {k, b}, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
      {"sprite_merge", {b, none}, "Cannot merge to or from non-existing sprite"},
      {"sprite_merge", {b, k}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
      {"sprite_duplicate", {v}, "sprite_duplicate: not supported for vector sprites"},
      {"sprite_collision_mask", {k, b, b, b, b, b, b, b, b}, "sprite_collision_mask: not supported for vector sprites"},
      {"sprite_get_uvs", {k, b}, "sprite_get_uvs: not supported for vector sprites"},
      {"sprite_get_texture", {k, b}, "sprite_get_texture: not supported for skeleton based sprites"},
      {"sprite_get_texture", {none, b}, "Trying to get texture from non-existing sprite."},
      {"draw_sprite_part", {v, b, b, b, b, b, b, b}, "draw_sprite_part: not supported for vector sprites"},
      {"draw_sprite", {none, b, b, b}, "Trying to draw non-existing sprite."},
      {"font_add_sprite", {none, b, b, b}, "Trying to create font from non-existing sprite."},
      {"font_delete", {none}, "Trying to delete non-existing font."},
      {"texture_global_scale", {RValue_Real(3)}, "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
      {"texture_global_scale", {RValue_Real(4)}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.row, c.args), c.error) << c.row;
  // The cases run in table order: 3 is refused, then 4 is accepted and stays set.
  EXPECT_EQ(Image_GlobalScale(), 4);
  // The scale is global and TearDown leaves it alone, so it is put back here.
  Image_SetGlobalScale(1);
  // Skeletal sprites report their frame count as the largest int.
  EXPECT_EQ(Row("sprite_get_number", {k}).real, 2147483647.0);
  // Stretching a skeletal sprite draws nothing and raises nothing.
  EXPECT_EQ(ErrorOf("draw_sprite_stretched", {k, b, b, b, b, b}), "");
}

// Id 77 is reported and passed over, since the message for the vector sprite after it appears too.
TEST_F(SpriteRows, PrefetchMultiStopsAtAVectorSprite) {
  TErrStreamConsole capture;
  tagIConsole* keep = DebugConsole;
  // The global points at a local until it is restored, so the checks in between are EXPECT; a
  // failing ASSERT would return first.
  DebugConsole = &capture;
  RValue list;
  RefDynamicArrayOfRValue* a = RValue_ArrayCreate();
  RValue_ArraySetLength(a, 4);
  a->elements[0] = RValue_Real(bitmap);
  a->elements[1] = RValue_Real(77);
  a->elements[2] = RValue_Real(vector);
  a->elements[3] = RValue_Real(bitmap);
  RValue_InitArray(&list, a);
  EXPECT_EQ(Row("sprite_prefetch_multi", {list}).real, -1);
  RValue_Release(&list);
  EXPECT_EQ(Row("sprite_prefetch_multi", {RValue_Real(3)}).real, -1);
  DebugConsole = keep;
  std::string text = capture.Text();
  EXPECT_NE(text.find("sprite_prefetch_multi: Sprite id 77 not found\n"), std::string::npos);
  EXPECT_NE(text.find("sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n"), std::string::npos);
  EXPECT_NE(text.find("sprite_prefetch_multi: parameter should be array of sprite indices\n"), std::string::npos);
}

TEST_F(SpriteRows, DeletedSlotsStayAndNewSpritesAppend) {
  EXPECT_EQ(Row("sprite_delete", {RValue_Real(bitmap)}).real, 1);
  EXPECT_EQ(Row("sprite_delete", {RValue_Real(bitmap)}).real, -1);
  EXPECT_EQ(Row("sprite_exists", {RValue_Real(bitmap)}).real, 0);
  // Slot 0 is deleted but not used again.
  EXPECT_EQ(SpriteTable_NewSlot(), 3);
  // Of the four slots, 1, 2 and 3 are live.
  EXPECT_EQ(SpriteTable_CountLive(), 3);
  EXPECT_EQ(Row("sprite_get_width", {RValue_Real(bitmap)}).real, -1);
  EXPECT_STREQ(SpriteTable_NameOf(bitmap), "<undefined>");
  EXPECT_EQ(SpriteTable_Find("__newsprite0"), -1);
}

}  // namespace
