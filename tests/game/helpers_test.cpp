// The animation tests and drawing shortcuts of the common library inside a running game: a
// four-frame sprite of the game's data with its speed set per case, the draw state read back, and
// rectangles drawn into a surface and counted pixel by pixel.
#include <cmath>

#include "core/runtime_error.h"
#include "game_run.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

using game::Ctx;
using game::Val;

// The title room is up once the fade from the start-up room has ended.
bool atTitle() {
  // The room index alone is not enough, because the fade still runs after the room has changed;
  // mode_ of object 18 goes back to 0 when the transition is over.
  return CurrentRoomIndex == 0 && GameRun::instanceVar(18, VR_mode_) == 0;
}

// kWater is an object index, for instance_create_depth; kReel is a sprite index. With four frames
// the end of the animation lies at image_index 4, which the positions in the cases below are built
// around.
constexpr double kWater = 10, kReel = 20;  // spr_player_reel: four frames

// The result is converted to a double, so this suits only built-ins that answer with a number; act
// takes the others.
double num(const char* fn, std::initializer_list<double> args) {
  return GameRun::real(fn, args);
}
// A call whose result is not wanted (it may be undefined).
void act(const char* fn, std::initializer_list<double> args) {
  // Nothing is converted here, so an undefined result does no harm, but it still has to be
  // released in case it holds a reference.
  RValue r = GameRun::callBuiltin(fn, args);
  RValue_Release(&r);
}

// All cases run inside one frame, so no game step moves image_index between setting it and asking
// the script. The answers are collected in got and compared after the run.
TEST_F(GameRun, AnimationEndAndHitFrameAgainstTheSpritesSpeed) {
  // A type of 1 means frames per game frame and 0 means frames per second. The frame column
  // reaches only the hit script, so the rows for the end script leave it at 0.
  struct Case {
    const char* what;
    CompiledFunction fn;
    double speed, type, imageSpeed, index, frame;
    double want;
  };
  // At 15 per second and 60 steps a second one step moves 0.25 frames: 3.75 + 0.25 reaches 4 and
  // is the end, 3.7 + 0.25 = 3.95 is not, and 3.749995 misses by only 0.000005. A hit on frame 2
  // is the last step before leaving it, from 3 - 0.25 = 2.75 up to but not including 3.
  const Case cases[] = {
      {"end, frames per game frame, at 3", ars_Script_animation_end, 1, 1, 1, 3, 0, 1},
      {"end, frames per game frame, at 2.9", ars_Script_animation_end, 1, 1, 1, 2.9, 0, 0},
      {"end, 15 per second at 60: 3.75", ars_Script_animation_end, 15, 0, 1, 3.75, 0, 1},
      {"end, 15 per second at 60: 3.7", ars_Script_animation_end, 15, 0, 1, 3.7, 0, 0},
      {"end within the epsilon", ars_Script_animation_end, 15, 0, 1, 3.749995, 0, 1},
      {"end, stopped", ars_Script_animation_end, 15, 0, 0, 3.9, 0, 0},
      {"hit 2 at 2.75", ars_Script_animation_hit_frame, 15, 0, 1, 2.75, 2, 1},
      {"hit 2 at 2.9", ars_Script_animation_hit_frame, 15, 0, 1, 2.9, 2, 1},
      {"hit 2 at 2.7", ars_Script_animation_hit_frame, 15, 0, 1, 2.7, 2, 0},
      {"hit 2 at 3", ars_Script_animation_hit_frame, 15, 0, 1, 3, 2, 0},
      {"hit, sprite speed 0: no window", ars_Script_animation_hit_frame, 0, 0, 1, 2.99, 2, 0},
      {"hit reads the speed as per second", ars_Script_animation_hit_frame, 15, 1, 1, 2.75, 2, 1},
  };
  std::vector<double> got;
  // Starts at a value the script should not give, so a call that never ran cannot pass for the
  // expected 0.
  double noSprite = -1;
  run([&](int) {
    if (!atTitle()) return false;
    // The speed belongs to the sprite and not to the instance, so it is kept here and put back
    // once the cases are through.
    const double savedSpeed = num("sprite_get_speed", {kReel}), savedType = num("sprite_get_speed_type", {kReel});
    const double id = num("instance_create_depth", {0, 0, 0, kWater});
    // The lookup takes an instance id as well as an object index, which turns the id just returned
    // into a pointer.
    VXObjectBase* self = Instance_FirstOfTarget(int32_t(id));
    const Ctx c{self, self};
    game::set(self, VR_sprite_index, kReel);
    for (const Case& k : cases) {
      act("sprite_set_speed", {kReel, k.speed, k.type});
      game::set(self, VR_image_speed, k.imageSpeed);
      game::set(self, VR_image_index, k.index);
      // The end script is called without arguments and the hit script with the frame, so the
      // function pointer decides the form of the call.
      got.push_back(k.fn == ars_Script_animation_end ? game::callScript(c, k.fn).real()
                                                     : game::callScript(c, k.fn, {k.frame}).real());
    }
    act("sprite_set_speed", {kReel, savedSpeed, savedType});
    // Without a sprite both answer from the same arithmetic, without an error.
    game::set(self, VR_sprite_index, -1);
    noSprite = game::callScript(c, ars_Script_animation_end).real();
    return true;
  });
  // Must hold before the loop indexes got: if the title never came up, got is empty.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].want) << cases[i].what;
  EXPECT_EQ(noSprite, 0);
}

TEST_F(GameRun, DrawSetFontExtAndDrawHitboxLeaveTheDrawStateAsTheyShould) {
  struct Case {
    double font, halign, valign, colour, alpha;
    double wantH, wantV, wantAlpha;
  };
  // Alignments outside 0 to 2 fall back to 0 and fractions are cut, so 3 and -1 give 0 and 1.9
  // gives 1. Alpha is clamped to 0 to 1 and kept as a byte: 0.5 * 255 = 127.5 becomes 127, read
  // back as 127 / 255.
  const Case cases[] = {
      {0, 3, 2, 0x123456, 2, 0, 2, 1},
      {0, -1, 1, 0xFF0000, -1, 0, 1, 0},
      {0, 1.9, 0.5, 255, 0.5, 1, 0, 127.0 / 255},
  };
  std::vector<std::vector<double>> got;
  double fontAfterBad = 0, alphaAfterHitbox = -1, colourAfterHitbox = -1, colourBefore = -1;
  std::string missingError;
  run([&](int) {
    if (!atTitle()) return false;
    const double id = num("instance_create_depth", {0, 0, 0, kWater});
    VXObjectBase* self = Instance_FirstOfTarget(int32_t(id));
    const Ctx c{self, self};
    const double font = game::gget(VR_FONT).real();
    for (const Case& k : cases) {
      game::callScript(c, ars_Script_draw_set_font_ext, {font, k.halign, k.valign, k.colour, k.alpha});
      // Read back before the next case overwrites the state. The order font, halign, valign,
      // colour, alpha is the one the checks index as got[i][0] to got[i][4].
      got.push_back({num("draw_get_font", {}), num("draw_get_halign", {}), num("draw_get_valign", {}),
                     num("draw_get_colour", {}), num("draw_get_alpha", {})});
    }
    game::callScript(c, ars_Script_draw_set_font_ext, {font + 100, 0, 0, 0, 1});
    fontAfterBad = num("draw_get_font", {});
    // The hitbox is drawn opaque and the alpha byte and the colour survive it.
    act("draw_set_alpha", {0.5});
    colourBefore = num("draw_get_colour", {});
    game::callScript(c, ars_Script_draw_hitbox);
    alphaAfterHitbox = num("draw_get_alpha", {});
    colourAfterHitbox = num("draw_get_colour", {});
    // Four arguments leave the alpha undefined. The exception is caught inside the probe so that
    // the lines after it still run and the game ends normally.
    try {
      game::callScript(c, ars_Script_draw_set_font_ext, {font, 0, 0, 0});
    } catch (const VXARSException& e) {
      missingError = e.message;
    }
    act("draw_set_alpha", {1});
    return true;
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(got[i][0], 0) << "the sprite font is current";
    EXPECT_EQ(got[i][1], cases[i].wantH);
    EXPECT_EQ(got[i][2], cases[i].wantV);
    EXPECT_EQ(got[i][3], cases[i].colour);
    EXPECT_NEAR(got[i][4], cases[i].wantAlpha, 1e-6);
  }
  EXPECT_EQ(fontAfterBad, -1) << "an index that is no font gives the default font";
  EXPECT_NEAR(alphaAfterHitbox, 127.0 / 255, 1e-6);
  EXPECT_EQ(colourAfterHitbox, colourBefore);
  EXPECT_NE(missingError.find("REAL argument is undefined"), std::string::npos) << missingError;
}

// Draws into a cleared 32 x 32 surface and gives back the alpha of every pixel.
std::vector<int> drawnAlphas(const std::function<void()>& draw) {
  const double surface = num("surface_create", {32, 32});
  act("surface_set_target", {surface});
  // Clearing to alpha 0 means that a non-zero alpha can only come from draw().
  act("draw_clear_alpha", {0, 0});
  draw();
  // Drawing goes back to the previous target before the surface is read and freed.
  act("surface_reset_target", {});
  std::vector<int> alphas;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double px = num("surface_getpixel_ext", {surface, double(x), double(y)});
      // The pixel is a 32-bit number with alpha in its top byte, so 0x80FFFFFF gives 128. Going
      // through int64_t keeps values above 0x7FFFFFFF intact.
      alphas.push_back(int(uint32_t(int64_t(px)) >> 24));
    }
  act("surface_free", {surface});
  return alphas;
}

// Draws at half alpha, so a pixel painted twice ends up with a higher alpha than one painted once,
// and overlaps can be counted from the surface.
TEST_F(GameRun, DrawRectanglePixelCoversItsPixelsOnce) {
  struct Case {
    const char* what;
    double w, h;
    bool outline, passOutline;
    int pixels;
    int doubled;  // pixels drawn twice
  };
  // The 10 x 6 outline is two rows of 10 and two sides of 4, 28 pixels. One pixel wide, both sides
  // fall on the same column, so its 4 middle pixels are drawn twice and the 2 end pixels once.
  const Case cases[] = {
      {"filled 10 x 6", 10, 6, false, true, 60, 0},
      {"outline 10 x 6", 10, 6, true, true, 28, 0},
      {"seven arguments: filled", 10, 6, false, false, 60, 0},
      {"outline one wide", 1, 6, true, true, 6, 4},
  };
  std::vector<std::pair<int, int>> got;
  std::vector<std::vector<int>> levels;
  run([&](int) {
    if (!atTitle()) return false;
    const double id = num("instance_create_depth", {0, 0, 0, kWater});
    VXObjectBase* self = Instance_FirstOfTarget(int32_t(id));
    const Ctx c{self, self};
    for (const Case& k : cases) {
      const std::vector<int> a = drawnAlphas([&] {
        if (k.passOutline)
          game::callScript(c, ars_Script_draw_rectangle_pixel, {12, 2, 3, k.w, k.h, 0xFFFFFF, 0.5, k.outline ? 1 : 0});
        else
          game::callScript(c, ars_Script_draw_rectangle_pixel, {12, 2, 3, k.w, k.h, 0xFFFFFF, 0.5});
      });
      // once starts above the largest byte and drops to the lowest non-zero alpha, the level of a
      // single pass. A pixel counts as drawn twice when it is more than 8 above that, which leaves
      // room for rounding; the count therefore needs at least one pixel drawn once.
      int covered = 0, twice = 0, once = 256;
      std::vector<int> seen;
      for (int v : a)
        if (v) once = std::min(once, v);
      for (int v : a) {
        if (v == 0) continue;
        ++covered;
        if (v > once + 8) ++twice;
        seen.push_back(v);
      }
      got.emplace_back(covered, twice);
      levels.push_back(seen);
    }
    return true;
  });
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, cases[i].pixels) << cases[i].what;
    EXPECT_EQ(got[i].second, cases[i].doubled) << cases[i].what;
  }
  // Each pixel of the 10 x 6 outline has one even alpha, the same as the filled box's.
  ASSERT_FALSE(levels[1].empty());
  // levels follows the order of cases, so index 1 is the outline and index 0 the filled box.
  for (int v : levels[1]) EXPECT_EQ(v, levels[0].front());
}

}  // namespace
