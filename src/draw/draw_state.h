// The one process-wide draw state that every drawing routine reads: colour and alpha, text font
// and alignment, circle precision with its unit-circle tables, depth, the draw switches, the user
// primitive being built and the colour cache of textured quads.
//
// colour is a colour word: red in bits 0-7, green 8-15, blue 16-23 and in bits 24-31 the alpha
// byte as it was when the colour or alpha was last set.
#pragma once

#include <cstdint>


struct Vertex24 {  // the batcher's textured layout: u, v, colour, x, y, z
  float u, v;
  uint32_t colour;
  float x, y, z;
};
struct Vertex16 {  // position and colour
  float x, y, z;
  uint32_t colour;
};

constexpr int32_t kPrimMaxVertices = 1001;

struct DrawStateData {
  uint32_t colour = 0xFF000000;
  int32_t alpha = 255;
  uint32_t defaultColour = 0xFFFFFFFF;
  int32_t font = -1;
  int32_t halign = 0, valign = 0;
  int32_t circlePrecision = 24;
  float circleCos[65] = {}, circleSin[65] = {};
  float vertexOffsetX = 1.0f, vertexOffsetY = 1.0f;
  float depth = 0.0f;
  int32_t primKind = 0, primCount = 0, primTexture = -1;
  const void* primPageRect = nullptr;  // TexturePageRect of the user primitive, when given
  float primTexWidth = 0, primTexHeight = 0;
  Vertex24 primVertices[kPrimMaxVertices];
  float quadAlpha = 1.0f;
  uint32_t quadWhite[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  uint32_t quadWhiteIds[4] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF};
  uint32_t quadLast[4] = {};
  bool cornerIds = false;
  bool drawEventEnabled = true;
  bool skeletonBlendModes = false;
  bool vectorAntialias = false;
  float vectorAntialiasLevel = 1.0f;
};
extern DrawStateData DrawState;

void DrawState_SetColour(int32_t colour);
void DrawState_SetAlpha(float alpha);
float DrawState_GetAlpha();
uint32_t DrawState_GetColour();
int32_t DrawState_GetCirclePrecision();
// Back to the start-up values (every field; the circle tables at precision 24).
void DrawState_Init();

void Draw2D_InitCircleTable();
// Clamped to 4..64 and rounded down to a multiple of 4.
void Draw2D_SetCirclePrecision(int32_t precision);

// Four corner colour words of a textured quad; the result points at storage that the next call
// overwrites.
const uint32_t* Draw2D_QuadColours(uint32_t colour, float alpha);
