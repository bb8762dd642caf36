/*
 * Keeps the pipeline matrices, view areas, cull rectangle and viewport in file-level variables and
 * passes changes on to the device. Gfx_SetViewArea turns a view area into a visible rectangle plus
 * view and projection matrices; Gfx_SetMatrices then refreshes the products and hands them to the
 * current shader. The matrix and viewport setters flush the vertex batch first, so geometry
 * already queued is drawn with the old values. The cull rectangle is recomputed only after
 * Gfx_MarkViewDirty. Both clear functions compare the stored viewport with the target size to
 * decide whether a device clear will do.
 */
#include "gfx/view.h"

#include "core/float_int.h"

#include <cmath>
#include <cstring>

#include "gfx/device_state.h"
#include "gfx/device_texture.h"
#include "gfx/display.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/vertex_batch.h"
#include "script/builtins_matrix.h"

namespace {

// Slots 3 and 4 are products of the first three and are rebuilt by the setters; everything is zero
// until a setter runs with a device present.
float g_m[5][16] = {};
GfxViewport g_viewport;
GfxViewArea g_area;
GfxProjection g_proj;
GfxIntRect g_visible;
GfxIntRect g_cull;
// Raised by Gfx_MarkViewDirty and Gfx_ResetView only. The matrix and area setters leave it alone,
// so whoever changes the world matrix or the visible area marks it as well, as Gfx_Clear does.
bool g_viewDirty = true;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

GfxViewport& Gfx_Viewport() { return g_viewport; }
GfxViewArea& Gfx_ViewArea() { return g_area; }
GfxProjection& Gfx_Projection() { return g_proj; }
const GfxIntRect& Gfx_VisibleArea() { return g_visible; }
const GfxIntRect& Gfx_CullRect() { return g_cull; }

void Gfx_ResetView() {
  std::memset(g_m, 0, sizeof g_m);
  g_viewport = GfxViewport{};
  g_area = GfxViewArea{};
  g_proj = GfxProjection{};
  g_visible = GfxIntRect{};
  g_cull = GfxIntRect{};
  g_viewDirty = true;
}

// An unrotated area is widened by just under one pixel per side before the cast cuts the fraction
// off, so partly covered pixels count: x 10.5 with w 100 gives left 9 (from 9.501) and right 111
// (from 111.499).
void Gfx_SetVisibleArea(float x, float y, float w, float h, float a) {
  if (std::fabs(a) < 0.001f) {
    g_visible = {static_cast<int32_t>(x - 0.999f), static_cast<int32_t>(y - 0.999f),
                 static_cast<int32_t>(x + w + 0.999f), static_cast<int32_t>(y + h + 0.999f)};
    return;
  }
  // The factor is pi / 180. The result is the upright box around the rotated area, sharing its
  // centre: 200 x 100 turned by 90 degrees becomes about 100 x 200.
  float r = a * 0.0174532924f;
  float s = std::fabs(std::sin(r)), k = std::fabs(std::cos(r));
  float W = k * w + s * h, H = s * w + k * h;
  g_visible = {static_cast<int32_t>(x + (w - W) * 0.5f), static_cast<int32_t>(y + (h - H) * 0.5f),
               static_cast<int32_t>(x + (w + W) * 0.5f), static_cast<int32_t>(y + (h + H) * 0.5f)};
}

// The area, visible rectangle and projection record are stored even without a device; the matrices
// are not, since Gfx_SetMatrices returns early then.
void Gfx_SetViewArea(float x, float y, float w, float h, float a) {
  g_area = {x, y, w, h, a};
  Gfx_SetVisibleArea(x, y, w, h, a);
  float cx = x + w * 0.5f, cy = y + h * 0.5f;
  // The angle is negated and tilts the up vector, so the camera rolls about the centre of the area
  // while eye and target stay on one line along z.
  float r = a * -0.0174532924f;
  const float up[3] = {std::sin(r), std::cos(r), 0};
  float view[16], proj[16];
  const float target[3] = {cx, cy, 0};
  if (Gfx_Get3DMode() && Gfx_GetPerspectiveFlag()) {
    // The eye stands w units before the z = 0 plane. With a window of 1 x h/w at distance 1, that
    // plane shows exactly w x h: for 640 x 480 the window is 1 x 0.75, and 640 times that is the
    // area again.
    const float eye[3] = {cx, cy, -w};
    Matrix_LookAt(view, eye, target, up);
    g_proj = {false, 1.0f, 32000.0f};
    Matrix_Perspective(proj, w / w, h / w, 1.0f, 32000.0f);
  } else {
    // Halfway into the 1 to 32000 depth range, so world z from -15999 to 16000 lies between the
    // planes.
    const float eye[3] = {cx, cy, -16000.0f};
    Matrix_LookAt(view, eye, target, up);
    g_proj = {true, 1.0f, 32000.0f};
    // Outside 3D mode the negative height flips the vertical axis.
    Matrix_Ortho(proj, w, Gfx_Get3DMode() ? h : -h, 1.0f, 32000.0f);
  }
  Gfx_SetMatrices(nullptr, view, proj);
}

void Gfx_MarkViewDirty() {
  g_viewDirty = true;
}

// Takes the corners of the visible rectangle back through the inverse of the world matrix, giving
// bounds in the coordinates used before that matrix applies. With a world translation of 100 in x,
// a visible span of 0 to 640 becomes -100 to 540.
void Gfx_UpdateCullBounds() {
  if (!g_viewDirty) return;
  float m[16];
  std::memcpy(m, g_m[2], sizeof m);
  Matrix_Invert(m);
  const float px[4] = {float(g_visible.left), float(g_visible.right), float(g_visible.right), float(g_visible.left)};
  const float py[4] = {float(g_visible.top), float(g_visible.top), float(g_visible.bottom), float(g_visible.bottom)};
  for (int i = 0; i < 4; ++i) {
    // Saturating: a view far out (a camera following something at 1e30) still has a rectangle.
    const int32_t X = Float_ToInt32(m[0] * px[i] + m[4] * py[i] + m[12]);
    const int32_t Y = Float_ToInt32(m[1] * px[i] + m[5] * py[i] + m[13]);
    // The first corner seeds the rectangle and the others widen it, so a rotating or mirroring
    // world matrix still yields left <= right and top <= bottom.
    if (i == 0) {
      g_cull = {X, Y, X, Y};
    } else {
      if (X < g_cull.left) g_cull.left = X;
      if (X > g_cull.right) g_cull.right = X;
      if (Y < g_cull.top) g_cull.top = Y;
      if (Y > g_cull.bottom) g_cull.bottom = Y;
    }
  }
  g_viewDirty = false;
}

// The record is stored before the context check because the clears read it to tell whole from
// partial viewports. The scissor follows the same rectangle, given as edges rather than as a size.
void Gfx_ApplyViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  g_viewport = {x, y, w, h};
  if (!GR_D3D_Context) return;
  GpuViewport vp;
  vp.x = float(x), vp.y = float(y), vp.width = float(w), vp.height = float(h);
  GR_D3D_Context->RSSetViewports(1, &vp);
  GpuRect r{x, y, x + w, y + h};
  GR_D3D_Context->RSSetScissorRects(1, &r);
}

void Gfx_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!GR_D3D_Device) return;
  VertexBatch_Flush();
  Gfx_ApplyViewport(x, y, w, h);
}

// An id outside 0 to 4 leaves out untouched, so the caller's buffer keeps what it held.
void Gfx_GetMatrix(int32_t id, float out[16]) {
  if (id < 0 || id > 4) return;
  std::memcpy(out, g_m[id], 64);
}

namespace {
// Last step of both setters, once all five matrices agree with each other.
void afterMatrices() {
  if (Shader_Current()) NativeShader_SetMatrices(Shader_Current(), g_m[0], g_m[1], g_m[2], g_m[3], g_m[4]);
  DeviceState_MarkDirty(kDirtyMatrices);
}
}  // namespace

// Ids 3 and 4 pass the check, but the products computed below overwrite them at once. The order of
// the two products matters, as world-view-projection reads the fresh world-view.
void Gfx_SetMatrix(int32_t id, const float m[16]) {
  if (!GR_D3D_Device || id < 0 || id > 4) return;
  VertexBatch_Flush();
  std::memcpy(g_m[id], m, 64);
  Matrix_Multiply(g_m[3], g_m[2], g_m[0]);
  Matrix_Multiply(g_m[4], g_m[3], g_m[1]);
  afterMatrices();
}

// Replaces several matrices with a single flush; a null pointer keeps the current one. World-view
// is recomputed only when one of its factors was given, while the last product depends on all
// three.
void Gfx_SetMatrices(const float* world, const float* view, const float* projection) {
  if (!GR_D3D_Device) return;
  VertexBatch_Flush();
  if (world) std::memcpy(g_m[2], world, 64);
  if (view) std::memcpy(g_m[0], view, 64);
  if (projection) std::memcpy(g_m[1], projection, 64);
  if (world || view) Matrix_Multiply(g_m[3], g_m[2], g_m[0]);
  Matrix_Multiply(g_m[4], g_m[3], g_m[1]);
  afterMatrices();
}

// Adjugate divided by determinant. The cofactors go to a separate array because each needs the
// original elements, and m is written only once the determinant is known to be nonzero: on false
// it is unchanged. For a matrix that doubles x alone, inv[0] is 1 and det 2, giving 0.5.
bool Matrix_Invert(float m[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] / det;
  return true;
}

bool Gfx_CopyAsClear(DeviceTexture* texture) {
  if (!GR_D3D_Device || !texture || !texture->gpu || (texture->gpu->flags & 1)) return false;
  float c[4];
  if (!Gpu_TextureUniformColour(texture->gpu->texture, c)) return false;
  // One target, the frame's or a surface, all of it in the viewport.
  RenderTargetLevel& level = RenderTarget_Current();
  // A clear writes one colour to one view, so a second bound target rules the shortcut out, as do
  // a partial viewport and a texture copied onto itself.
  DeviceTexture* target = level.colour[0];
  for (int i = 1; i < 4; ++i)
    if (level.colour[i]) return false;
  const int32_t tw = target ? target->width : Display_SwapChainWidth();
  const int32_t th = target ? target->height : Display_SwapChainHeight();
  if (target == texture || g_viewport.x != 0 || g_viewport.y != 0 || g_viewport.w != tw || g_viewport.h != th)
    return false;
  // Earlier queued draws have to reach the target before the clear, or they would land on top of
  // it.
  VertexBatch_Flush();
  if (target) {
    DeviceTexture_EnsureUploaded(target, false, -1);
    if (!target->gpu || !target->gpu->rtv || target->gpu->msTexture) return false;
    GR_D3D_Context->ClearRenderTargetView(target->gpu->rtv, c);
  } else {
    GR_D3D_Context->ClearRenderTargetView(Display_BackBufferView(), c);
  }
  return true;
}

void Gfx_Clear(uint32_t colour, float depth, int32_t, uint32_t flags) {
  if (!GR_D3D_Device || !flags) return;
  RenderTargetLevel& level = RenderTarget_Current();
  // Non-null slots are packed to the front, and the copies stay valid while the quad path rebinds
  // the slots. The first one's size stands for all; with none bound the back buffer is the target.
  DeviceTexture* colours[4] = {};
  int n = 0;
  for (auto* t : level.colour)
    if (t) colours[n++] = t;
  int32_t tw = Display_SwapChainWidth(), th = Display_SwapChainHeight();
  if (n) tw = colours[0]->width, th = colours[0]->height;
  VertexBatch_Flush();
  if (g_viewport.x == 0 && g_viewport.y == 0 && g_viewport.w == tw && g_viewport.h == th) {
    DeviceState_Save();
    if (flags & 1) {
      // Unpacks bytes to 0..1 from the low end: 0xFF0000FF becomes 1, 0, 0, 1, opaque red.
      const float c[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                          float((colour >> 16) & 0xFF) / 255.0f, float(colour >> 24) / 255.0f};
      if (n) {
        for (int i = 0; i < n; ++i) {
          DeviceTexture_EnsureUploaded(colours[i], false, -1);
          if (colours[i]->gpu && colours[i]->gpu->rtv) GR_D3D_Context->ClearRenderTargetView(colours[i]->gpu->rtv, c);
        }
      } else {
        GR_D3D_Context->ClearRenderTargetView(Display_BackBufferView(), c);
      }
    }
    if ((flags & 2) && level.depth) {
      DeviceTexture_EnsureUploaded(level.depth, false, -1);
      if (level.depth->gpu && level.depth->gpu->dsv) GR_D3D_Context->ClearDepthStencilView(level.depth->gpu->dsv, 1.0f, 0);
    }
    DeviceState_Restore();
    return;
  }
  // A partial viewport: draw the clear as a quad over it.
  float keep[3][16];
  for (int i = 0; i < 3; ++i) Gfx_GetMatrix(i, keep[i]);
  // With identity matrices the quad's corners at -1 and 1 are clip coordinates and fill the
  // viewport exactly.
  for (int i = 0; i < 3; ++i) Gfx_SetMatrix(i, kIdentity), Gfx_MarkViewDirty();
  DeviceState_Save();
  DeviceState_SetRenderState(RS_CULLMODE, 0);
  DeviceState_SetRenderState(RS_ALPHATESTENABLE, 0);
  DeviceState_SetRenderState(RS_ALPHABLENDENABLE, 0);
  // A depth-only clear draws the same quad with a zero write mask, leaving colour as it was.
  DeviceState_SetRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
  if (flags & 2) {
    DeviceState_SetRenderState(RS_ZENABLE, 1);
    DeviceState_SetRenderState(RS_ZFUNC, 8);
    DeviceState_SetRenderState(RS_ZWRITEENABLE, 1);
  } else {
    DeviceState_SetRenderState(RS_ZENABLE, 0);
  }
  bool pushed = n > 1;
  if (pushed) RenderTarget_Push();
  ShaderAsset* shader = Shader_Current();
  Shader_SetCurrent(nullptr);
  for (int i = 0; i < (n ? n : 1); ++i) {
    // Several targets are cleared one at a time, each alone in slot 0; a single target or the back
    // buffer is already bound and needs one pass.
    if (n > 1) {
      for (int s = 0; s < 4; ++s) RenderTarget_Set(s, s == 0 ? colours[i] : nullptr);
    }
    // Four vertices of 16 bytes: three floats of position and four bytes of colour. The corners
    // zigzag, so two triangles sharing the middle edge cover the square.
    auto* v = static_cast<float*>(VertexBatch_Alloc(5, nullptr, 16, 4));
    const float xy[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
      v[k * 4 + 0] = xy[k][0];
      v[k * 4 + 1] = xy[k][1];
      v[k * 4 + 2] = depth;
      // Copied as raw bits; a float conversion would change the packed bytes.
      std::memcpy(&v[k * 4 + 3], &colour, 4);
    }
    // Draws the quad now, before the next pass binds another target.
    VertexBatch_Flush();
  }
  if (pushed) RenderTarget_Pop();
  for (int i = 0; i < 3; ++i) Gfx_SetMatrix(i, keep[i]), Gfx_MarkViewDirty();
  DeviceState_Restore();
  Shader_SetCurrent(shader);
}
