// The common script library: small formulas, the singleton guard, animation tests and drawing
// shortcuts; its global part binds every script to a global of its name.
#include <cmath>

#include "game/refs.h"
#include "script/method_values.h"

using namespace game;

namespace {

Val clampV(const Ctx& c, const Val& x, const Val& lo, const Val& hi) {
  return call(c, FN_clamp, {x, lo, hi});
}

}  // namespace

GAME_ENTRY(ars_GlobalScript_lib_common_functions) {
  GAME_BEGIN(ars_GlobalScript_lib_common_functions);
  struct Binding {
    const VariableRef* var;
    CompiledFunction fn;
  };
  // The name list is expanded with OBJECTS empty, so just its COMMON names become bindings.
  const Binding bindings[] = {
#define COMMON(n) {&VR_##n, ars_Script_##n},
#define OBJECTS(n)
#include "game/script_names.inc"
#undef COMMON
#undef OBJECTS
  };
  for (const Binding& b : bindings) {
    Val m;
    Method_Bind(&m.r, b.fn, self);
    set(self, *b.var, m);
  }
  return result;
}

GAME_ENTRY(ars_Script_within) {
  GAME_BEGIN(ars_Script_within);
  const Val value = c.arg(0), centre = c.arg(1), range = c.arg(2);
  if (lt(value, centre - range)) GAME_RETURN(0);
  if (gt(value, centre + range)) GAME_RETURN(0);
  GAME_RETURN(1);
}

// Arguments run low, high, value: 10, 20, 15 gives 5 / 10 = 0.5, and 25 is clamped to 1. The two
// ends must differ because their distance is the divisor.
GAME_ENTRY(ars_Script_normalize) {
  GAME_BEGIN(ars_Script_normalize);
  const Val span = c.arg(1) - c.arg(0), offset = c.arg(2) - c.arg(0);
  GAME_RETURN(clampV(c, offset / span, 0, 1));
}

// Same argument order as normalize, then the curve t * t * (3 - 2t), which is flat at both ends. A
// t of 0.25 gives 0.0625 * 2.5 = 0.15625.
GAME_ENTRY(ars_Script_smooth_step) {
  GAME_BEGIN(ars_Script_smooth_step);
  const Val t = clampV(c, (c.arg(2) - c.arg(0)) / (c.arg(1) - c.arg(0)), 0, 1);
  GAME_RETURN((t * t) * (Val(3) - Val(2) * t));
}

// Rounds the quotient down, so a positive divisor gives a result that is not negative: -1 and 4
// give -1 - (-1 * 4) = 3.
GAME_ENTRY(ars_Script_mod2) {
  GAME_BEGIN(ars_Script_mod2);
  const Val a = c.arg(0), b = c.arg(1);
  GAME_RETURN(a - call(c, FN_floor, {a / b}) * b);
}

// Swings between from and to around their midpoint, once per duration in seconds; current_time is
// in milliseconds. The offset is a fraction of a cycle. From 0 to 10 over 2 seconds with no
// offset, a time of 500 ms is a quarter turn, so the result is 5 + 1 * 5 = 10.
GAME_ENTRY(ars_Script_wave) {
  GAME_BEGIN(ars_Script_wave);
  const Val from = c.arg(0), to = c.arg(1), duration = c.arg(2), offset = c.arg(3);
  const Val half = (to - from) * Val(0.5);
  const Val shift = duration * offset;
  const Val phase = ((get(self, VR_current_time) * Val(0.001) + shift) / duration) * Val(6.28318530717959);
  GAME_RETURN((from + half) + call(c, FN_sin, {phase}) * half);
}

GAME_ENTRY(ars_Script_lerp_smooth) {
  GAME_BEGIN(ars_Script_lerp_smooth);
  const Val from = c.arg(0), to = c.arg(1), amount = c.arg(2);
  const Val threshold = argc > 3 ? c.arg(3) : Val(0.0005);
  const Val d = call(c, FN_abs, {Val(RValue_ToReal(&from.r) - RValue_ToReal(&to.r))}) - threshold;
  // Interpolation alone only creeps nearer, so a small enough gap snaps to the target. With the
  // default threshold, a gap of 0.0004 leaves d at -0.0001 and returns to.
  if (lt(d, Val(-0.00001))) GAME_RETURN(to);
  GAME_RETURN(call(c, FN_lerp, {from, to, amount}));
}

// Limits the remaining distance to one step either way, so the target is never overshot: from 3
// towards 0 by 1 gives 2, and from 0.4 gives 0. The step must not be negative.
GAME_ENTRY(ars_Script_approach) {
  GAME_BEGIN(ars_Script_approach);
  const Val value = c.arg(0), target = c.arg(1), step = c.arg(2);
  GAME_RETURN(value + clampV(c, target - value, Val(-step.real()), step));
}

// Both bounds belong to the range and may come in either order, hence the extra 1 in the span. For
// 0 to 4 the span is 5, so 5 wraps to 0 and -1 wraps to 4.
GAME_ENTRY(ars_Script_wrap) {
  GAME_BEGIN(ars_Script_wrap);
  const Val lo = call(c, FN_min, {c.arg(1), c.arg(2)}), hi = call(c, FN_max, {c.arg(1), c.arg(2)});
  const Val v = c.arg(0) - lo;
  const Val span = (hi - lo) + Val(1);
  GAME_RETURN((v - call(c, FN_floor, {v / span}) * span) + lo);
}

GAME_ENTRY(ars_Script_singleton_check) {
  GAME_BEGIN(ars_Script_singleton_check);
  const Val n = call(c, FN_instance_number, {get(self, VR_object_index)});
  // The count includes the caller, so 2 means another instance exists. The one destroyed is
  // whichever instance runs this check.
  if (ge(n, 2)) call(c, FN_instance_destroy);
  return result;
}

GAME_ENTRY(ars_Script_foreach) {
  GAME_BEGIN(ars_Script_foreach);
  const Val array = c.arg(0), function = c.arg(1);
  // Anything but an array is skipped without an error.
  if ((array.r.kind & KIND_MASK) != VALUE_ARRAY) return result;
  for (double i = 0; lt(i, call(c, FN_array_length, {array})); i += 1) {
    Val element = call(c, FN_array_get, {array, i});
    // A fresh cell on each pass takes the callback's result and releases it, so a returned value
    // cannot stop the loop.
    Val out;
    RValue* one[] = {&element.r};
    Method_Call(self, other, &out.r, 1, &function.r, one);
  }
  return result;
}

GAME_ENTRY(ars_Script_any) {
  GAME_BEGIN(ars_Script_any);
  const Val value = c.arg(0);
  // Argument 0 is the value sought and the candidates start at 1; with no candidates the answer is
  // 0.
  for (int32_t i = 1; i < argc; ++i)
    if (eq(c.arg(i), value)) GAME_RETURN(1);
  GAME_RETURN(0);
}

GAME_ENTRY(ars_Script_is_even) {
  GAME_BEGIN(ars_Script_is_even);
  const Val n = c.arg(0);
  const int64_t m = static_cast<int64_t>(std::trunc(n.real()));
  // Flipping the lowest bit adds 1 to an even number and subtracts 1 from an odd one: 4 becomes 5,
  // which equals 4 + 1, but 5 becomes 4, not 6. A fraction never matches: 4.5 compares 5 with 5.5.
  GAME_RETURN(eq(Val(double(m ^ 1)), n + Val(1)) ? 1 : 0);
}

GAME_ENTRY(ars_Script_animation_end) {
  GAME_BEGIN(ars_Script_animation_end);
  const Val index = get(self, VR_image_index), speed = get(self, VR_image_speed);
  const Val sprite = get(self, VR_sprite_index), frames = get(self, VR_image_number);
  // Speed type 1 already counts frames per game step; otherwise the speed is per second and is
  // divided by the game's rate.
  const Val divisor =
      eq(call(c, FN_sprite_get_speed_type, {sprite}), 1) ? Val(1) : call(c, FN_game_get_speed, {0});
  const Val step = (speed * call(c, FN_sprite_get_speed, {sprite})) / divisor;
  // Looks one step ahead, to report the end before the index wraps. At 15 frames per second in a
  // 60 per second game the step is 0.25, so 8 frames end from index 7.75.
  GAME_RETURN(ge(index + step, frames) ? 1 : 0);
}

// True during the last step in which the frame shows, so a steady animation hits once per pass.
// With a game speed of 60 and a sprite speed of 15 the step is 0.25, and frame 2 hits from 2.75 up
// to but not including 3. The sprite speed is taken as frames per second and must not be zero.
GAME_ENTRY(ars_Script_animation_hit_frame) {
  GAME_BEGIN(ars_Script_animation_hit_frame);
  const Val frame = c.arg(0);
  const Val spriteSpeed = call(c, FN_sprite_get_speed, {get(self, VR_sprite_index)});
  const Val rate = call(c, FN_game_get_speed, {0}) / spriteSpeed;
  const Val step = get(self, VR_image_speed) / rate;
  if (lt(get(self, VR_image_index), (frame + Val(1)) - step)) GAME_RETURN(0);
  GAME_RETURN(lt(get(self, VR_image_index), frame + Val(1)) ? 1 : 0);
}

GAME_ENTRY(ars_Script_draw_hitbox) {
  GAME_BEGIN(ars_Script_draw_hitbox);
  // Alpha is shared drawing state, so it is saved here and put back after the box is drawn.
  const Val saved = call(c, FN_draw_get_alpha);
  call(c, FN_draw_set_alpha, {1});
  call(c, FN_draw_rectangle_color,
       {get(self, VR_bbox_left), get(self, VR_bbox_top), get(self, VR_bbox_right), get(self, VR_bbox_bottom),
        32768, 32768, 32768, 32768, 1});
  call(c, FN_draw_set_alpha, {saved});
  return result;
}

GAME_ENTRY(ars_Script_draw_set_font_ext) {
  GAME_BEGIN(ars_Script_draw_set_font_ext);
  // Each argument is taken as a number first, as the direct forms take them: a missing one is
  // the conversion error.
  auto whole = [&](int i) { return Val(std::trunc(c.arg(i).real())); };
  call(c, FN_draw_set_font, {whole(0)});
  call(c, FN_draw_set_halign, {whole(1)});
  call(c, FN_draw_set_valign, {whole(2)});
  call(c, FN_draw_set_colour, {whole(3)});
  // Alpha keeps its fraction, narrowed to single precision, where the four settings above are cut
  // to whole numbers.
  call(c, FN_draw_set_alpha, {Val(double(float(c.arg(4).real())))});
  return result;
}

GAME_ENTRY(ars_Script_draw_rectangle_pixel) {
  GAME_BEGIN(ars_Script_draw_rectangle_pixel);
  const Val sprite = c.arg(0), x = c.arg(1), y = c.arg(2), w = c.arg(3), h = c.arg(4), colour = c.arg(5),
            alpha = c.arg(6);
  const bool outline = c.arg(7).truthy();
  // Width and height are passed as scale factors, so they equal pixels only for a sprite of 1 by
  // 1.
  auto strip = [&](const Val& px, const Val& py, const Val& sx, const Val& sy) {
    call(c, FN_draw_sprite_ext, {sprite, 0, px, py, sx, sy, 0, colour, alpha});
  };
  if (!outline) {
    strip(x, y, w, h);
    return result;
  }
  // Each strip stops short of one corner and the next one covers it, so no pixel is drawn twice
  // and a translucent outline stays even. For 4 by 3 the strips cover 3 + 2 + 3 + 2 = 10 pixels,
  // the whole border.
  strip(x, y, w - Val(1), 1);
  strip((x + w) - Val(1), y, 1, h - Val(1));
  strip(x + Val(1), (y + h) - Val(1), w - Val(1), 1);
  strip(x, y + Val(1), 1, h - Val(1));
  return result;
}

namespace {

constexpr double kTileChecker = 19;
constexpr double kTilemapKind = 5;

// Moves the probe away once a test is over, so that it does not stay on the last tile tried. The
// write reaches every instance of the object.
void parkProbe() {
  setOn(kTileChecker, VR_x, -32);
  setOn(kTileChecker, VR_y, -32);
}

}  // namespace

// The slice size is a third of the sprite's width and serves for height as well, so the sprite
// should be square. Pieces are never cut: a 24 pixel sprite gives slices of 8, and an inner width
// of 20 takes pieces at 0, 8 and 16, running 4 pixels past the end. The centre therefore comes
// first, the edges are laid over its overrun, and the corners over that of the edges.
GAME_ENTRY(ars_Script_draw_9slice) {
  GAME_BEGIN(ars_Script_draw_9slice);
  const Val sprite = c.arg(0), x = c.arg(1), y = c.arg(2), width = c.arg(3), height = c.arg(4);
  const Val s = call(c, FN_sprite_get_width, {sprite}) / Val(3);
  const Val innerW = width - s * Val(2), innerH = height - s * Val(2);
  // A slice that is not positive (a missing sprite with errors suppressed) never advances a
  // counter: each run then draws at most one piece, so the call ends.
  const bool advances = gt(s, Val(0));
  const int32_t spriteIndex = RValue_ToInt32(&sprite.r);
  const float size = float(s.real());
  auto piece = [&](const Val& left, const Val& top, const Val& px, const Val& py) {
    // The frame follows the calling instance's own image_index, with the fraction dropped.
    const auto frame = static_cast<int32_t>(std::trunc(get(self, VR_image_index).real()));
    drawSpritePart(self, spriteIndex, frame, float(left.real()), float(top.real()), size, size, float(px.real()),
                   float(py.real()));
  };
  auto run = [&](const Val& limit, auto body) {
    for (Val k = 0; lt(k, limit); k = k + s) {
      body(k);
      if (!advances) break;
    }
  };
  const Val zero = 0, twoS = s * Val(2);
  run(innerH, [&](const Val& i) { run(innerW, [&](const Val& j) { piece(s, s, (x + s) + j, (y + s) + i); }); });
  run(innerW, [&](const Val& k) { piece(s, zero, (x + s) + k, y); });
  run(innerW, [&](const Val& k) { piece(s, twoS, (x + s) + k, (y + height) - s); });
  run(innerH, [&](const Val& k) { piece(zero, s, x, (y + s) + k); });
  run(innerH, [&](const Val& k) { piece(twoS, s, (x + width) - s, (y + s) + k); });
  piece(zero, zero, x, y);
  piece(twoS, zero, (x + width) - s, y);
  piece(zero, twoS, x, (y + height) - s);
  piece(twoS, twoS, (x + width) - s, (y + height) - s);
  return result;
}

// Finds the cells that the caller's bounding box would cover at x, y and looks there for tiles of
// the wanted index. Apart from index 1, a match must also touch the probe object, which is placed
// on the cell and shows the tile's shape.
GAME_ENTRY(ars_Script_tile_meeting) {
  GAME_BEGIN(ars_Script_tile_meeting);
  const Val layer = c.arg(0), x = c.arg(1), y = c.arg(2), index = c.arg(3);
  const Val tilemap = call(c, FN_layer_tilemap_get_id, {layer});
  const Val layerId = call(c, FN_layer_get_id, {layer});
  if (!call(c, FN_instance_exists, {kTileChecker}).truthy()) call(c, FN_instance_create_depth, {0, 0, 0, kTileChecker});
  if (eq(tilemap, -1) || !eq(call(c, FN_layer_get_element_type, {tilemap}), kTilemapKind)) {
    call(c, FN_show_debug_message, {"Checking for collisions on non-existant layer / tilemap"});
    GAME_RETURN(0);
  }
  const Val ownX = get(self, VR_x), ownY = get(self, VR_y);
  // The bbox variables describe the present position, so adding this offset gives the box at the
  // tested one: with x at 100 and the left edge at 92, testing 104 looks from 96.
  const Val dx = x - ownX, dy = y - ownY;
  const Val firstCol = call(c, FN_tilemap_get_cell_x_at_pixel, {tilemap, get(self, VR_bbox_left) + dx, ownY});
  const Val firstRow = call(c, FN_tilemap_get_cell_y_at_pixel, {tilemap, ownX, get(self, VR_bbox_top) + dy});
  const Val lastCol = call(c, FN_tilemap_get_cell_x_at_pixel, {tilemap, get(self, VR_bbox_right) + dx, ownY});
  const Val lastRow = call(c, FN_tilemap_get_cell_y_at_pixel, {tilemap, ownX, get(self, VR_bbox_bottom) + dy});
  for (Val col = firstCol; le(col, lastCol); col = col + Val(1)) {
    for (Val row = firstRow; le(row, lastRow); row = row + Val(1)) {
      const Val tile = call(c, FN_tile_get_index, {call(c, FN_tilemap_get, {tilemap, col, row})});
      // Tile index 0 is an empty cell.
      if (!tile.truthy()) continue;
      if (index.isUndefined()) continue;
      // Index 1 counts as filling its cell, so overlapping the cell is enough and no shape test is
      // made.
      if (eq(tile, index) && eq(tile, 1)) {
        parkProbe();
        GAME_RETURN(1);
      }
      // The probe must stand on the cell and show the tile's frame before place_meeting runs.
      // Column 3 of 16 pixel tiles on a layer at 40 puts it at 88.
      setOn(kTileChecker, VR_x,
            col * call(c, FN_tilemap_get_tile_width, {tilemap}) + call(c, FN_layer_get_x, {layerId}));
      setOn(kTileChecker, VR_y,
            row * call(c, FN_tilemap_get_tile_height, {tilemap}) + call(c, FN_layer_get_y, {layerId}));
      setOn(kTileChecker, VR_image_index, tile);
      if (eq(tile, index) && call(c, FN_place_meeting, {x, y, kTileChecker}).truthy()) {
        parkProbe();
        GAME_RETURN(1);
      }
    }
  }
  parkProbe();
  GAME_RETURN(0);
}

// Returns the array dx, dy shortened until the move is free of collisions; self is not moved here.
// Instances are tested first, and the tile tests start from what that leaves.
GAME_ENTRY(ars_Script_move_with_collisions) {
  GAME_BEGIN(ars_Script_move_with_collisions);
  const Val collider = c.arg(0);
  Val dx = c.arg(1), dy = c.arg(2);
  const Val zero = Val::Int64(0);
  auto px = [&] { return get(self, VR_x); };
  auto py = [&] { return get(self, VR_y); };
  auto pm = [&](const Val& atX, const Val& atY) {
    return call(c, FN_place_meeting, {atX, atY, collider}).truthy();
  };
  auto tm = [&](int64_t k, const Val& atX, const Val& atY) {
    return callScript(c, ars_Script_tile_meeting, {"Collisions", atX, atY, Val::Int64(k)}).truthy();
  };
  // Approaching 0 by 1 ends exactly on 0, as in 2.5, 1.5, 0.5, 0, so the loops that also test
  // moving are bound to finish.
  auto shrink = [&](Val& v) { v = callScript(c, ars_Script_approach, {v, 0, 1}); };
  auto moving = [&](const Val& v) { return !eq(v, zero); };

  // When falling, the sideways move is settled at the present height before the drop, so a wall
  // does not shorten the fall. Otherwise the vertical move is settled first.
  if (gt(dy, zero)) {
    if (pm(px() + dx, py() + dy)) {
      while (pm(px() + dx, py()) && moving(dx)) shrink(dx);
      while (pm(px() + dx, py() + dy) && moving(dy)) shrink(dy);
    }
  } else if (pm(px() + dx, py() + dy)) {
    while (pm(px(), py() + dy) && moving(dy)) shrink(dy);
    while (pm(px() + dx, py() + dy) && moving(dx)) shrink(dx);
  }

  if (gt(dy, zero)) {
    if (tm(1, px() + dx, py() + dy)) {
      while (tm(1, px() + dx, py()) && moving(dx)) shrink(dx);
      while (tm(1, px() + dx, py() + dy) && moving(dy)) shrink(dy);
    }
    // Platforms hold only what comes down onto them from outside.
    for (int64_t k : {int64_t(2), int64_t(3)}) {
      // Overlapping at the present position lets the mover pass, and only dy is shortened, so
      // platforms never block sideways movement.
      if (tm(k, px() + dx, py() + dy) && !tm(k, px(), py()))
        while (tm(k, px() + dx, py() + dy) && moving(dy)) shrink(dy);
    }
  } else if (tm(1, px() + dx, py() + dy)) {
    while (tm(1, px(), py() + dy) && moving(dy)) shrink(dy);
    while (tm(1, px() + dx, py() + dy) && moving(dx)) shrink(dx);
  }
  GAME_RETURN(call(c, FN_NewARSArray, {dx, dy}));
}
