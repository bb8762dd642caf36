// The immediate 2-D primitive layer. Each primitive reserves its vertices from the batch, writes
// them and returns; nothing is kept between calls but the draw state.
//
// The offset rule: primitives add 1 to the x and y their description names (vertexOffsetX/Y);
// user-primitive vertices are stored as given. Colours marked rgb are packed with the draw
// alpha; words are complete colour words.
#pragma once

#include <cstdint>

void Draw2D_Point(float x, float y);
void Draw2D_PointColour(float x, float y, int32_t rgb);
void Draw2D_Line(float x1, float y1, float x2, float y2);
void Draw2D_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2);
void Draw2D_LineWidth(float x1, float y1, float x2, float y2, float width);
void Draw2D_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2);
void Draw2D_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void Draw2D_RectangleColours(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3,
                             int32_t c4, bool outline);
void Draw2D_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline);
void Draw2D_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t centre,
                            int32_t edge, bool outline);
void Draw2D_RoundRectColours(float left, float top, float right, float bottom, float rx, float ry,
                             uint32_t centre, uint32_t edge, bool outline);
void Draw2D_Circle(float x, float y, float r, bool outline);
void Draw2D_CircleColour(float x, float y, float r, int32_t centre, int32_t edge, bool outline);
void Draw2D_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void Draw2D_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline);
void Draw2D_EllipseColours(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline);
void Draw2D_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void Draw2D_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                           int32_t c3, bool outline);
void Draw2D_Arrow(float x1, float y1, float x2, float y2, float size);
void Draw2D_Button(float x1, float y1, float x2, float y2, bool up);
void Draw2D_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minColour,
                      int32_t midColour, int32_t maxColour, int32_t direction, bool showBack, bool showBorder);

// User primitives. texture: a texture id, -1 for none, or a texture-page entry's address; anything
// else raises "Illegal texture supplied." and the primitive has no texture.
void Draw2D_PrimitiveBegin(int32_t kind, int64_t texture);
void Draw2D_Vertex(float x, float y);
void Draw2D_VertexColour(float x, float y, int32_t rgb, float alpha);
void Draw2D_VertexTexture(float x, float y, float u, float v);
void Draw2D_VertexTextureColour(float x, float y, float u, float v, int32_t rgb, float alpha);
// Submits the whole primitives collected; an incomplete tail is dropped.
void Draw2D_PrimitiveEnd();

void Draw2D_Clear(uint32_t colourWord);
void Draw2D_ClearAlpha(int32_t rgb, float alpha);
