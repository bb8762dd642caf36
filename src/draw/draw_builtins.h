// The "Graphic.." family (257 rows in registration order; rows of other areas take the
// implementations those areas provide by name) and the direct forms the compiled game scripts
// call without the function table.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

class CInstance;

void Graphic_RegisterBuiltins();
// The draw area's implementation of a row of any family, or null.
BuiltinFunction Draw_OwnBuiltin(const char* name);
// Hands the resource family its sprite, font and texture rows.
void Draw_ProvideResourceBuiltins();
// Hands the interaction family its draw_highscore row.
void Draw_ProvideHighscoreBuiltin();

void draw_self_Direct(CInstance* self);
void draw_set_font_Direct(int32_t font);
void draw_set_halign_Direct(int32_t value);
void draw_set_valign_Direct(int32_t value);
void draw_sprite_ext_Direct(CInstance* self, int32_t sprite, int32_t frame, float x, float y, float xscale,
                            float yscale, float angle, int32_t colour, float alpha);
void draw_sprite_part_Direct(CInstance* self, int32_t sprite, int32_t frame, float left, float top, float width,
                             float height, float x, float y);
int32_t make_colour_rgb_Direct(int32_t red, int32_t green, int32_t blue);

// The text form of any value, for the draw_text family.
const char* Draw_ValueText(const RValue* value);
// ValueToAllocatedText: the value's text in a new buffer that the caller frees with MemMgr_Free.
char* ValueToAllocatedText(const RValue* value, int32_t initialSize);
