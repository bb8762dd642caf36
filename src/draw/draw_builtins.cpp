/*
 * Makes the drawing layer callable from scripts by function name. Each wrapper converts its script
 * arguments by position and passes them on to the Draw2D, Text or Sprite routines, whose common
 * settings sit in the shared DrawState. A table pairs names with wrappers; registration walks the
 * list of graphic rows, looks each name up there and then in the colour, surface, skeleton and
 * resource lookups, and adds the row. The Direct functions at the end do some of the same work for
 * callers that hold typed values and have no argument array.
 */
#include "draw/draw_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/float_int.h"
#include "core/memory_manager.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "draw/colour.h"
#include "draw/draw2d.h"
#include "draw/draw_batch.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/sprite_draw.h"
#include "draw/sprite_table.h"
#include "draw/text.h"
#include "script/builtins_highscore.h"
#include "script/builtins_rows.h"
#include "script/object_kind.h"
#include "world/instance.h"
#include "world/path.h"
#include "world/room.h"
#include "world/skeleton_hooks.h"

namespace {

// Gives every wrapper the signature that BuiltinFunction needs, so that its address can go into
// kOwn. No wrapper below looks at argc: args must hold at least as many values as the highest
// index the body reads.
#define BI(name) void name(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args)

float F(const RValue* a, int i) {
  return RValue_ArgFloat(a, i);
}
int32_t I(const RValue* a, int i) {
  return RValue_ArgInt32(a, i);
}
bool B(const RValue* a, int i) {
  return RValue_ArgBool(a, i);
}
// Arguments read as "a number above 0".
bool Above0(const RValue* a, int i) {
  // A plain comparison, so a fraction counts: 0.3 gives true, while 0, -1 and NaN give false.
  return RValue_ArgFloat(a, i) > 0;
}
void Real(RValue& r, double v) {
  Builtin_SetReal(r, v);
}

// The kind is tested before the cast because static_cast checks nothing itself. Callers get null
// for an object of another kind and must handle it.
CInstance* AsInstance(VXObjectBase* o) {
  return Object_IsInstance(o) ? static_cast<CInstance*>(o) : nullptr;
}

// A negative frame is the calling instance's frame.
int32_t FrameRule(int32_t frame, VXObjectBase* self) {
  // Zero and above pass through with no upper limit applied here.
  if (frame >= 0) return frame;
  // The image index can be fractional, so it is floored: 2.7 draws frame 2. With no instance
  // behind self the negative number goes on unchanged to the sprite routine.
  CInstance* inst = AsInstance(self);
  return inst ? Float_ToInt32(std::floor(inst->GetImageIndex())) : frame;
}

// ---- draw state and switches ----
BI(F_DrawSetColour) { DrawState_SetColour(I(args, 0)); }
BI(F_DrawSetAlpha) { DrawState_SetAlpha(F(args, 0)); }
// Only the low 24 bits go back to the script. The draw colour may carry a top byte, and without
// the mask 0xFF0000FF would come back as a huge number instead of 255.
BI(F_DrawGetColour) { Real(result, DrawState_GetColour() & 0xFFFFFF); }
BI(F_DrawGetAlpha) { Real(result, DrawState_GetAlpha()); }
BI(F_DrawSetCirclePrecision) { Draw2D_SetCirclePrecision(I(args, 0)); }
BI(F_DrawGetCirclePrecision) { Real(result, DrawState_GetCirclePrecision()); }
BI(F_DrawSetFont) { DrawState_SetFont(I(args, 0)); }
BI(F_DrawGetFont) { Real(result, DrawState_GetFont()); }
BI(F_DrawSetHAlign) { DrawState_SetHAlign(I(args, 0)); }
BI(F_DrawSetVAlign) { DrawState_SetVAlign(I(args, 0)); }
BI(F_DrawGetHAlign) { Real(result, DrawState_GetHAlign()); }
BI(F_DrawGetVAlign) { Real(result, DrawState_GetVAlign()); }
BI(F_ShaderEnableCornerId) { DrawState.cornerIds = B(args, 0); }
BI(F_DrawEnableDrawevent) { DrawState.drawEventEnabled = B(args, 0); }
BI(F_DrawEnableSwfAa) { DrawState.vectorAntialias = B(args, 0); }
// The level is kept within 0 to 1: -2 is stored as 0, 3 as 1, and 0.25 as it is.
BI(F_DrawSetSwfAaLevel) {
  float v = F(args, 0);
  DrawState.vectorAntialiasLevel = v < 0 ? 0 : v > 1 ? 1 : v;
}
BI(F_DrawGetSwfAaLevel) { Real(result, DrawState.vectorAntialiasLevel); }
// The result is -1 whichever way the switch is set; scripts read the state through the getter
// below, as 1 or 0.
BI(F_DrawEnableSkeletonBlendmodes) {
  DrawState.skeletonBlendModes = B(args, 0);
  Real(result, -1);
}
BI(F_DrawGetEnableSkeletonBlendmodes) { Real(result, DrawState.skeletonBlendModes ? 1 : 0); }
// Accepts the call, changes nothing and reports 0.
BI(F_DisplaySetWindowsAlternateSync) { Real(result, 0); }

// ---- clears and shapes ----
BI(F_DrawClear) { Draw2D_Clear(static_cast<uint32_t>(I(args, 0)) | 0xFF000000u); }
// Here the script supplies the alpha itself, whereas draw_clear forces the top byte to 0xFF.
BI(F_DrawClearAlpha) { Draw2D_ClearAlpha(I(args, 0), F(args, 1)); }
BI(F_DrawPoint) { Draw2D_Point(F(args, 0), F(args, 1)); }
BI(F_DrawPointColour) { Draw2D_PointColour(F(args, 0), F(args, 1), I(args, 2)); }
BI(F_DrawLine) { Draw2D_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BI(F_DrawLineColour) { Draw2D_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5)); }
BI(F_DrawLineWidth) { Draw2D_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BI(F_DrawLineWidthColour) {
  Draw2D_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), I(args, 6));
}
BI(F_DrawRectangle) { Draw2D_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BI(F_DrawRectangleColour) {
  Draw2D_RectangleColours(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), I(args, 6),
                          I(args, 7), B(args, 8));
}
// The plain form fixes both corner radii at 10; the ext form takes them from arguments 4 and 5,
// which moves the outline flag to argument 6.
BI(F_DrawRoundrect) { Draw2D_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, B(args, 4)); }
BI(F_DrawRoundrectExt) {
  // The outline flag goes through Above0 here, not through B as in the neighbouring round
  // rectangle wrappers, so anything greater than 0 means outline.
  Draw2D_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Above0(args, 6));
}
BI(F_DrawRoundrectColour) {
  Draw2D_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10, 10, I(args, 4), I(args, 5), B(args, 6));
}
BI(F_DrawRoundrectColourExt) {
  Draw2D_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                         I(args, 7), B(args, 8));
}
BI(F_DrawCircle) { Draw2D_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
BI(F_DrawCircleColour) {
  Draw2D_CircleColour(F(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), B(args, 5));
}
BI(F_DrawEllipse) { Draw2D_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BI(F_DrawEllipseColour) {
  Draw2D_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), B(args, 6));
}
BI(F_DrawTriangle) {
  Draw2D_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Above0(args, 6));
}
BI(F_DrawTriangleColour) {
  Draw2D_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6),
                        I(args, 7), I(args, 8), B(args, 9));
}
BI(F_DrawArrow) { Draw2D_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BI(F_DrawButton) { Draw2D_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BI(F_DrawHealthbar) {
  // The script gives only the end colours. Each is read once and used twice: as an end of the
  // scale, and in the half-and-half merge that supplies the middle colour.
  int32_t mn = I(args, 6), mx = I(args, 7);
  Draw2D_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), mn,
                   Colour_Merge(static_cast<uint32_t>(mn), static_cast<uint32_t>(mx), 0.5f), mx, I(args, 8),
                   B(args, 9), B(args, 10));
}

// ---- user primitives ----
BI(F_DrawPrimitiveBegin) { Draw2D_PrimitiveBegin(I(args, 0), -1); }
// The argument is kept at 64 bits because it may be the address of a texture-page entry, which I()
// would cut down to 32.
BI(F_DrawPrimitiveBeginTexture) { Draw2D_PrimitiveBegin(I(args, 0), RValue_ArgNumberOrPointer(args, 1)); }
BI(F_DrawVertex) { Draw2D_Vertex(F(args, 0), F(args, 1)); }
BI(F_DrawVertexColour) { Draw2D_VertexColour(F(args, 0), F(args, 1), I(args, 2), F(args, 3)); }
BI(F_DrawVertexTexture) { Draw2D_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BI(F_DrawVertexTextureColour) {
  Draw2D_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), F(args, 5));
}
BI(F_DrawPrimitiveEnd) { Draw2D_PrimitiveEnd(); }

// ---- path ----
void drawPath(const CMotionPath& p, float x, float y, bool absolute) {
  // Draws the path as one line strip with a vertex about every 4 units of length. With absolute
  // set the points stay where the path has them and x and y are ignored; otherwise the whole path
  // is shifted so that its start falls on x, y.
  float len = p.Length();
  auto n = static_cast<int32_t>(std::lround(len / 4.0f));
  // A path shorter than 2 units rounds to 0 steps. It has to stop here, since n is the divisor of
  // the position below.
  if (n <= 0) return;
  // A closed path gets one more vertex to draw its last stretch. At length 100, n is 25 and count
  // is 26, and the last pass samples position 25/25 = 1.
  int32_t count = n + (p.Closed() ? 1 : 0);
  // The room is for exactly count vertices, so once it is granted the loop must fill them all; do
  // not add an early return after this point.
  auto* v = static_cast<Vertex16*>(DrawBatch_Alloc(PRIM_LINESTRIP, kWhiteTexture, 16, count));
  if (!v) return;
  PathComputedPoint first = p.GetPosition(0);
  // For a path that starts at (10, 20) and is drawn at (100, 100), each point moves by (90, 80).
  float dx = absolute ? 0 : x - first.x, dy = absolute ? 0 : y - first.y;
  for (int32_t i = 0; i < count; ++i) {
    PathComputedPoint q = p.GetPosition(static_cast<float>(i) / static_cast<float>(n));
    v[i] = Vertex16{q.x + dx, q.y + dy, DrawState.depth, DrawState.colour};
  }
}
BI(F_DrawPath) {
  CMotionPath* p = PathTable_Get(I(args, 0));
  if (!p) {
    Runtime_FatalError("Trying to drawn non-existing path.");
    return;
  }
  // With the absolute flag set, arguments 1 and 2 are not even converted.
  if (B(args, 3)) {
    drawPath(*p, 0, 0, true);
  } else {
    float x = F(args, 1), y = F(args, 2);
    drawPath(*p, x, y, false);
  }
}

// ---- text ----
BI(F_DrawHighscore) {
  const int32_t x1 = I(args, 0), y1 = I(args, 1), x2 = I(args, 2), y2 = I(args, 3);
  // The height is split into ten rows, so y1 = 100 and y2 = 320 give 22 per row, with any
  // remainder dropped. The subtraction is done in 64 bits because two extreme int32 values would
  // overflow; y is 64 bits wide for the same reason.
  const int32_t row = static_cast<int32_t>((static_cast<int64_t>(y2) - y1) / 10);
  int64_t y = y1;
  for (int place = 1; place <= kHighScorePlaces; ++place, y += row) {
    char value[16];
    // The longest int32 is "-2147483648", 11 characters, so 16 bytes hold it with its terminator.
    std::snprintf(value, sizeof value, "%d", HighScore_Value(place));
    Text_Draw(static_cast<float>(x1), static_cast<float>(y), HighScore_Name(place), -1, -1);
    // The score is right-aligned by starting it its own width to the left of x2. It must be
    // measured with the same -1, -1 settings it is drawn with.
    Text_Draw(static_cast<float>(x2 - Text_Width(value, -1, -1)), static_cast<float>(y), value, -1, -1);
  }
}
// Draw_ValueText turns any kind of value into text in a shared buffer, so the text has to be used
// before the next conversion. The two -1 values fill the places that the ext form takes from the
// script.
BI(F_DrawText) { Text_Draw(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), -1, -1); }
BI(F_DrawTextExt) { Text_Draw(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), I(args, 3), I(args, 4)); }
BI(F_DrawTextColour) {
  Text_DrawColour(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), -1, -1, static_cast<uint32_t>(I(args, 3)),
                  static_cast<uint32_t>(I(args, 4)), static_cast<uint32_t>(I(args, 5)),
                  static_cast<uint32_t>(I(args, 6)), F(args, 7));
}
BI(F_DrawTextExtColour) {
  Text_DrawColour(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), I(args, 3), I(args, 4),
                  static_cast<uint32_t>(I(args, 5)), static_cast<uint32_t>(I(args, 6)),
                  static_cast<uint32_t>(I(args, 7)), static_cast<uint32_t>(I(args, 8)), F(args, 9));
}
BI(F_DrawTextTransformed) {
  Text_DrawTransformed(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
BI(F_DrawTextExtTransformed) {
  Text_DrawTransformed(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), I(args, 3), I(args, 4), F(args, 5),
                       F(args, 6), F(args, 7));
}
BI(F_DrawTextTransformedColour) {
  Text_DrawTransformedColour(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), -1, -1, F(args, 3), F(args, 4),
                             F(args, 5), static_cast<uint32_t>(I(args, 6)), static_cast<uint32_t>(I(args, 7)),
                             static_cast<uint32_t>(I(args, 8)), static_cast<uint32_t>(I(args, 9)), F(args, 10));
}
BI(F_DrawTextExtTransformedColour) {
  Text_DrawTransformedColour(F(args, 0), F(args, 1), Draw_ValueText(&args[2]), I(args, 3), I(args, 4), F(args, 5),
                             F(args, 6), F(args, 7), static_cast<uint32_t>(I(args, 8)),
                             static_cast<uint32_t>(I(args, 9)), static_cast<uint32_t>(I(args, 10)),
                             static_cast<uint32_t>(I(args, 11)), F(args, 12));
}
// Makes a private copy, so the text stays valid while the remaining arguments are converted and
// the string is measured. RValue_ArgString must not give null here, as std::string cannot be built
// from it.
std::string ArgCopy(const RValue* a, int i) {
  return std::string(RValue_ArgString(a, i));
}
BI(F_StringWidth) { Real(result, Text_Width(ArgCopy(args, 0).c_str(), -1, -1)); }
BI(F_StringWidthExt) {
  std::string t = ArgCopy(args, 0);
  Real(result, Text_Width(t.c_str(), I(args, 1), I(args, 2)));
}
BI(F_StringHeight) { Real(result, static_cast<double>(Text_Height(ArgCopy(args, 0).c_str(), -1, -1))); }
BI(F_StringHeightExt) {
  std::string t = ArgCopy(args, 0);
  Real(result, static_cast<double>(Text_Height(t.c_str(), I(args, 1), I(args, 2))));
}

// ---- sprites ----
CSprite* FindSprite(int32_t index) {
  // Raises the error itself but still returns null, so each caller has to test the result before
  // using it.
  CSprite* s = SpriteTable_At(index);
  if (!s) Runtime_FatalError("Trying to draw non-existing sprite.");
  return s;
}
// Refuses vector and skeletal sprites with an error that carries the script function's name, then
// returns false so that the caller stops. Every other type passes.
bool BitmapOnly(const CSprite& s, const char* name) {
  if (s.type == SPRITE_VECTOR) {
    Runtime_FatalError("%s: not supported for vector sprites", name);
    return false;
  }
  if (s.type == SPRITE_SKELETAL) {
    Runtime_FatalError("%s: not supported for skeleton based sprites", name);
    return false;
  }
  return true;
}

BI(F_DrawSelf) {
  // Does nothing, and raises no error, when self is not an instance.
  if (CInstance* inst = AsInstance(self)) draw_self_Direct(inst);
}
BI(F_DrawSprite) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  Sprite_RenderPlain(*s, frame, F(args, 2), F(args, 3));
}
BI(F_DrawSpriteExt) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  // The frame is already whole here: at image index 2.7, a frame of -1 arrives as 2.0.
  // draw_self_Direct passes the same routine the unfloored 2.7.
  Sprite_RenderTransformed(*s, static_cast<float>(frame), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                           static_cast<uint32_t>(I(args, 7)), F(args, 8));
}
BI(F_DrawSpriteGeneral) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s || !BitmapOnly(*s, "draw_sprite_general")) return;
  Sprite_RenderGeneral(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                       F(args, 9), F(args, 10), static_cast<uint32_t>(I(args, 11)), static_cast<uint32_t>(I(args, 12)),
                       static_cast<uint32_t>(I(args, 13)), static_cast<uint32_t>(I(args, 14)), F(args, 15));
}
BI(F_DrawSpritePart) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s || !BitmapOnly(*s, "draw_sprite_part")) return;
  // The plain form fills in scale 1, white and the current draw alpha, which the ext form below
  // reads from arguments 8 to 11.
  Sprite_RenderPart(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), 1, 1, 0xFFFFFF,
                    DrawState_GetAlpha());
}
BI(F_DrawSpritePartExt) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s || !BitmapOnly(*s, "draw_sprite_part_ext")) return;
  Sprite_RenderPart(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8),
                    F(args, 9), static_cast<uint32_t>(I(args, 10)), F(args, 11));
}
BI(F_DrawSpritePos) {
  int32_t index = I(args, 0);
  CSprite* s = FindSprite(index);
  if (!s || !BitmapOnly(*s, "draw_sprite_pos")) return;
  float xy[8];
  // Arguments 2 to 9 are four x, y pairs in a row, so the first corner lands in xy[0] and xy[1]
  // and the last in xy[6] and xy[7].
  for (int i = 0; i < 8; ++i) xy[i] = F(args, 2 + i);
  float alpha = F(args, 10);
  // The frame goes on as given; FrameRule is not applied, so a negative number is not replaced by
  // the instance's frame.
  int32_t frame = I(args, 1);
  Sprite_RenderCorners(*s, frame, xy, 0xFFFFFFFF, alpha);
}
BI(F_DrawSpriteStretched) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  Sprite_RenderStretched(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), 0xFFFFFF, DrawState_GetAlpha());
}
BI(F_DrawSpriteStretchedExt) {
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  Sprite_RenderStretched(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), static_cast<uint32_t>(I(args, 6)),
                         F(args, 7));
}
BI(F_DrawSpriteTiled) {
  // The tiling area is the room's width and height, so there must be a current room. This test
  // comes first, and with no room even a bad sprite index raises no error.
  if (!CurrentRoom) return;
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  Sprite_RenderTiled(*s, frame, F(args, 2), F(args, 3), 1, 1, true, true, 0, 0, static_cast<float>(CurrentRoom->width),
                     static_cast<float>(CurrentRoom->height), 0xFFFFFF, DrawState_GetAlpha());
}
BI(F_DrawSpriteTiledExt) {
  if (!CurrentRoom) return;
  int32_t index = I(args, 0), frame = FrameRule(I(args, 1), self);
  CSprite* s = FindSprite(index);
  if (!s) return;
  Sprite_RenderTiled(*s, frame, F(args, 2), F(args, 3), F(args, 4), F(args, 5), true, true, 0, 0,
                     static_cast<float>(CurrentRoom->width), static_cast<float>(CurrentRoom->height),
                     static_cast<uint32_t>(I(args, 6)), F(args, 7));
}

struct OwnRow {
  const char* name;
  BuiltinFunction fn;
};

// The names this file answers for. The color and colour spellings are separate rows that share one
// wrapper, so a new function with that word in its name needs both.
const OwnRow kOwn[] = {
    {"draw_set_color", F_DrawSetColour}, {"draw_set_colour", F_DrawSetColour}, {"draw_set_alpha", F_DrawSetAlpha},
    {"draw_get_color", F_DrawGetColour}, {"draw_get_colour", F_DrawGetColour}, {"draw_get_alpha", F_DrawGetAlpha},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision}, {"draw_get_circle_precision", F_DrawGetCirclePrecision},
    {"draw_set_font", F_DrawSetFont}, {"draw_get_font", F_DrawGetFont}, {"draw_set_halign", F_DrawSetHAlign},
    {"draw_set_valign", F_DrawSetVAlign}, {"draw_get_halign", F_DrawGetHAlign}, {"draw_get_valign", F_DrawGetVAlign},
    {"shader_enable_corner_id", F_ShaderEnableCornerId}, {"draw_enable_drawevent", F_DrawEnableDrawevent},
    {"draw_enable_swf_aa", F_DrawEnableSwfAa}, {"draw_set_swf_aa_level", F_DrawSetSwfAaLevel},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel}, {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes},
    {"display_set_windows_alternate_sync", F_DisplaySetWindowsAlternateSync},
    {"draw_clear", F_DrawClear}, {"draw_clear_alpha", F_DrawClearAlpha}, {"draw_point", F_DrawPoint},
    {"draw_point_color", F_DrawPointColour}, {"draw_point_colour", F_DrawPointColour}, {"draw_line", F_DrawLine},
    {"draw_line_color", F_DrawLineColour}, {"draw_line_colour", F_DrawLineColour}, {"draw_line_width", F_DrawLineWidth},
    {"draw_line_width_color", F_DrawLineWidthColour}, {"draw_line_width_colour", F_DrawLineWidthColour},
    {"draw_rectangle", F_DrawRectangle}, {"draw_rectangle_color", F_DrawRectangleColour},
    {"draw_rectangle_colour", F_DrawRectangleColour}, {"draw_roundrect", F_DrawRoundrect},
    {"draw_roundrect_ext", F_DrawRoundrectExt}, {"draw_roundrect_color", F_DrawRoundrectColour},
    {"draw_roundrect_colour", F_DrawRoundrectColour}, {"draw_roundrect_color_ext", F_DrawRoundrectColourExt},
    {"draw_roundrect_colour_ext", F_DrawRoundrectColourExt}, {"draw_circle", F_DrawCircle},
    {"draw_circle_color", F_DrawCircleColour}, {"draw_circle_colour", F_DrawCircleColour},
    {"draw_ellipse", F_DrawEllipse}, {"draw_ellipse_color", F_DrawEllipseColour},
    {"draw_ellipse_colour", F_DrawEllipseColour}, {"draw_triangle", F_DrawTriangle},
    {"draw_triangle_color", F_DrawTriangleColour}, {"draw_triangle_colour", F_DrawTriangleColour},
    {"draw_arrow", F_DrawArrow}, {"draw_button", F_DrawButton}, {"draw_healthbar", F_DrawHealthbar},
    {"draw_primitive_begin", F_DrawPrimitiveBegin}, {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture},
    {"draw_vertex", F_DrawVertex}, {"draw_vertex_color", F_DrawVertexColour}, {"draw_vertex_colour", F_DrawVertexColour},
    {"draw_vertex_texture", F_DrawVertexTexture}, {"draw_vertex_texture_color", F_DrawVertexTextureColour},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour}, {"draw_primitive_end", F_DrawPrimitiveEnd},
    {"draw_path", F_DrawPath}, {"draw_text", F_DrawText}, {"draw_text_ext", F_DrawTextExt},
    {"draw_text_color", F_DrawTextColour}, {"draw_text_colour", F_DrawTextColour},
    {"draw_text_ext_color", F_DrawTextExtColour}, {"draw_text_ext_colour", F_DrawTextExtColour},
    {"draw_text_transformed", F_DrawTextTransformed}, {"draw_text_ext_transformed", F_DrawTextExtTransformed},
    {"draw_text_transformed_color", F_DrawTextTransformedColour},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour}, {"string_width", F_StringWidth},
    {"string_width_ext", F_StringWidthExt}, {"string_height", F_StringHeight}, {"string_height_ext", F_StringHeightExt},
    {"draw_self", F_DrawSelf}, {"draw_sprite", F_DrawSprite}, {"draw_sprite_ext", F_DrawSpriteExt},
    {"draw_sprite_general", F_DrawSpriteGeneral}, {"draw_sprite_part", F_DrawSpritePart},
    {"draw_sprite_part_ext", F_DrawSpritePartExt}, {"draw_sprite_pos", F_DrawSpritePos},
    {"draw_sprite_stretched", F_DrawSpriteStretched}, {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt},
    {"draw_sprite_tiled", F_DrawSpriteTiled}, {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt},
};

struct GraphicRow {
  const char* name;
  int32_t argc;
};
// Registration follows the order of the included rows. The argument counts come from there too,
// not from the wrappers, so the two have to be kept in step by hand.
const GraphicRow kGraphicRows[] = {
#include "draw/graphic_rows.inc"
};

}  // namespace

// These follow the same contract as Draw_OwnBuiltin: a function for a name they know, null for one
// they do not.
BuiltinFunction Colour_OwnBuiltin(const char* name);
BuiltinFunction DrawResource_OwnBuiltin(const char* name);
BuiltinFunction DrawSurface_OwnBuiltin(const char* name);
BuiltinFunction Skeleton_OwnBuiltin(const char* name);

// Searches kOwn from the top with an exact, case-sensitive compare, then asks the other lookups in
// turn. The first match wins, so a name found in two places belongs to the earlier one. The answer
// of the last lookup is returned as it is, null included.
BuiltinFunction Draw_OwnBuiltin(const char* name) {
  for (const OwnRow& r : kOwn)
    if (std::strcmp(r.name, name) == 0) return r.fn;
  if (BuiltinFunction f = Colour_OwnBuiltin(name)) return f;
  if (BuiltinFunction f = DrawSurface_OwnBuiltin(name)) return f;
  if (BuiltinFunction f = Skeleton_OwnBuiltin(name)) return f;
  return DrawResource_OwnBuiltin(name);
}

// Its row belongs to the interaction family, registered below the drawing area.
void Draw_ProvideHighscoreBuiltin() {
  // The name is absent from kOwn, so this call is what attaches the function to it;
  // Graphic_RegisterBuiltins does not do so through that table.
  Builtin_Provide("draw_highscore", F_DrawHighscore);
}

void Graphic_RegisterBuiltins() {
  // Checked when compiling: adding or removing a row in the included list stops the build until
  // this number is changed as well.
  static_assert(sizeof kGraphicRows / sizeof kGraphicRows[0] == 257, "the Graphic group has 257 rows");
  for (const GraphicRow& r : kGraphicRows) {
    // The result is not tested, so a name that no lookup knows is still added, with a null
    // function and its argument count.
    BuiltinFunction fn = Draw_OwnBuiltin(r.name);
    // The row lives for one pass only, so Builtin_AddRows has to take what it needs before it
    // returns. The name it points to is a lasting string from the table.
    const BuiltinRow row{r.name, fn, r.argc};
    Builtin_AddRows(&row, 1);
  }
}

// Converts a value to text in one static buffer that is reused by each call. The returned pointer
// is good only until the next call, so two results cannot be held at once; use
// ValueToAllocatedText to keep one. The buffer has no lock and must not be shared between threads.
const char* Draw_ValueText(const RValue* value) {
  static TextBuilder builder;
  // Both the length and the first character are reset, so a value that adds no text cannot show
  // the previous one. The buffer pointer may still be null before first use, hence the test.
  builder.length = 0;
  if (builder.text) builder.text[0] = 0;
  RValue_ToText(&builder, value);
  return TextBuilder_Text(&builder);
}

// Copies the text into a block of its own that outlives later conversions. The caller owns the
// block, which comes from the memory manager and has to go back there. The second parameter is
// ignored.
char* ValueToAllocatedText(const RValue* value, int32_t) {
  const char* t = Draw_ValueText(value);
  size_t n = std::strlen(t);
  auto* out = static_cast<char*>(MemMgr_Alloc(n + 1, __FILE__, __LINE__, false));
  // The extra byte copies the terminator along with the text.
  std::memcpy(out, t, n + 1);
  return out;
}

// Draws an instance with its own sprite, position, scale, angle, blend and alpha. self is read at
// once and must not be null; the script wrapper tests for that before calling.
void draw_self_Direct(CInstance* self) {
  CSprite* s = SpriteTable_At(self->spriteIndex);
  if (!s) {
    Runtime_FatalError("Trying to draw non-existing sprite.");
    return;
  }
  // Must stay alive until the render call returns, so it is a named local; an unnamed temporary
  // would end on this same line.
  CurrentDrawScope scope(self);
  Sprite_RenderTransformed(*s, self->GetImageIndex(), self->x, self->y, self->imageXScale, self->imageYScale,
                           self->imageAngle, self->imageBlend, self->imageAlpha);
}

void draw_set_font_Direct(int32_t font) {
  DrawState_SetFont(font);
}
void draw_set_halign_Direct(int32_t value) {
  DrawState_SetHAlign(value);
}
void draw_set_valign_Direct(int32_t value) {
  DrawState_SetVAlign(value);
}

void draw_sprite_ext_Direct(CInstance* self, int32_t sprite, int32_t frame, float x, float y, float xscale,
                            float yscale, float angle, int32_t colour, float alpha) {
  // A null self is accepted, and a negative frame then goes on unchanged. The image index is
  // converted without the floor that FrameRule applies.
  if (frame < 0 && self) frame = Float_ToInt32(self->GetImageIndex());
  CSprite* s = SpriteTable_At(sprite);
  if (!s) {
    Runtime_FatalError("Unable to render sprite %d\n", sprite);
    return;
  }
  // The colour arrives signed and is cut to its low 24 bits, so -1 (0xFFFFFFFF) becomes 0xFFFFFF,
  // plain white.
  Sprite_RenderTransformed(*s, static_cast<float>(frame), x, y, xscale, yscale, angle,
                           static_cast<uint32_t>(colour) & 0xFFFFFF, alpha);
}

void draw_sprite_part_Direct(CInstance* self, int32_t sprite, int32_t frame, float left, float top, float width,
                             float height, float x, float y) {
  if (frame < 0 && self) frame = Float_ToInt32(self->GetImageIndex());
  CSprite* s = SpriteTable_At(sprite);
  if (!s) {
    Runtime_FatalError("Unable to render sprite %d\n", sprite);
    return;
  }
  // Uses the same fixed scale, white and current draw alpha as the draw_sprite_part wrapper.
  Sprite_RenderPart(*s, frame, left, top, width, height, x, y, 1, 1, 0xFFFFFF, DrawState_GetAlpha());
}

// Packs red into the lowest byte, then green, then blue: 255, 128, 0 gives 255 + 128 * 256 =
// 33023. The sum is unsigned, so large inputs wrap instead of overflowing a signed int. Parts are
// not limited to 0..255: a red of 256 gives the same result as a green of 1.
int32_t make_colour_rgb_Direct(int32_t red, int32_t green, int32_t blue) {
  return static_cast<int32_t>(static_cast<uint32_t>(red) + static_cast<uint32_t>(green) * 256u +
                              static_cast<uint32_t>(blue) * 65536u);
}
