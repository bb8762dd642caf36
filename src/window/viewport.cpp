/*
 * Converts points between window pixels, application-surface pixels and room coordinates, in both
 * directions, chiefly for the mouse. A window point first loses the letterbox offset, is scaled to
 * the surface, made relative to a view port, and then goes through the camera's inverse matrix or
 * the view rectangle with its rotation; the opposite direction undoes these steps. Nothing is
 * stored here: the functions read the shared window, display, GUI, view-port and input records and
 * the room hooks on each call, so those must be current beforehand.
 */
#include "window/viewport.h"

#include <cmath>

#include "platform/display_state.h"
#include "window/input_state.h"
#include "window/main_window.h"

namespace {

// A hook that is not installed counts as false, so until then the mouse functions return plain
// window positions.
bool roomRunning() { return RoomView_Hooks.roomRunning && RoomView_Hooks.roomRunning(); }
bool usesCameras() { return RoomView_Hooks.usesCameras && RoomView_Hooks.usesCameras(); }

// Until the room render reports its application surface, the surface is the window's client.
float appW() { return float(GuiLayout.surfaceWidth > 0 ? GuiLayout.surfaceWidth : MainWindow.clientWidth); }
float appH() { return float(GuiLayout.surfaceHeight > 0 ? GuiLayout.surfaceHeight : MainWindow.clientHeight); }

// The back buffer as the display reports it, else the client size.
void backBuffer(int32_t* w, int32_t* h) {
  // Both sizes must be known, otherwise both come from the client; mixing the two sources would
  // distort the aspect.
  const bool known = DisplayState.backBufferWidth > 0 && DisplayState.backBufferHeight > 0;
  *w = known ? DisplayState.backBufferWidth : MainWindow.clientWidth;
  *h = known ? DisplayState.backBufferHeight : MainWindow.clientHeight;
}

bool letterboxApplies() { return DisplayState.keepAspect && GuiLayout.aspectSwitch && appW() > 0 && appH() > 0; }

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The
// plain int32_t casts elsewhere cut toward zero instead.
int32_t roundEven(double v) { return int32_t(std::nearbyint(v)); }

// The record qualifies for mouse mapping: active, one of the room's views, visible, drawn to
// the application surface.
bool qualifies(int32_t i) {
  const ViewPortRecord& r = ViewPorts[i];
  if (i > 7 || !r.active || r.surface != -1) return false;
  return !RoomView_Hooks.viewVisible || RoomView_Hooks.viewVisible(i);
}

// Window point to application-surface pixels, measured from the letterbox edge; false when the
// client (less the letterbox) has no size.
bool toSurface(int32_t wx, int32_t wy, int32_t* qx, int32_t* qy) {
  int32_t ox, oy, cw, ch;
  Window_LetterboxOffsets(&ox, &oy);
  ViewPort_ClientSize(&cw, &ch);
  const float dw = float(cw - 2 * ox), dh = float(ch - 2 * oy);
  // These values are divisors below. With a 640-wide surface in a 1280-wide client, no letterbox
  // and port scale 1, window x 100 becomes 640 / 1280 * 100 = 50.
  if (dw == 0 || dh == 0 || GuiLayout.portScaleX == 0 || GuiLayout.portScaleY == 0) return false;
  *qx = int32_t(appW() / dw / GuiLayout.portScaleX * float(wx - ox));
  *qy = int32_t(appH() / dh / GuiLayout.portScaleY * float(wy - oy));
  return true;
}

bool contains(int32_t i, int32_t wx, int32_t wy, int32_t rx, int32_t ry) {
  const ViewPortRecord& r = ViewPorts[i];
  // With cameras the test is made in surface pixels against the port; otherwise the room point is
  // tested against the view rectangle. The left and top edges belong to the port, the right and
  // bottom do not, so two adjoining ports never both claim a point.
  if (usesCameras()) {
    int32_t qx, qy;
    if (!toSurface(wx, wy, &qx, &qy)) return false;
    return r.portX <= float(qx) && float(qx) < r.portX + r.portWidth && r.portY <= float(qy) &&
           float(qy) < r.portY + r.portHeight;
  }
  return r.viewX <= float(rx) && float(rx) < r.viewX + r.viewWidth && r.viewY <= float(ry) &&
         float(ry) < r.viewY + r.viewHeight;
}

}  // namespace

void ViewPort_ClientSize(int32_t* w, int32_t* h) {
  *w = MainWindow.clientWidth;
  *h = MainWindow.clientHeight;
}

// At most one offset is non-zero. A 512 by 512 surface in a 1920 by 1080 back buffer has aspect 1;
// 1080 is not above 1920, so the bars go left and right, each (1920 - 1080) * 0.5 = 420 wide.
void Window_LetterboxOffsets(int32_t* ox, int32_t* oy) {
  *ox = *oy = 0;
  if (!letterboxApplies()) return;
  int32_t bw, bh;
  backBuffer(&bw, &bh);
  const float backW = float(bw), backH = float(bh);
  const float aspect = appW() / appH();
  if (backH > backW / aspect)
    *oy = int32_t((backH - appH() / appW() * backW) * 0.5f);
  else
    *ox = int32_t((backW - backH * aspect) * 0.5f);
}

void Window_GetLetterbox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  int32_t backW, backH;
  backBuffer(&backW, &backH);
  int32_t ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  // The results are edges, not sizes: in the 512 by 512 example left is 420 and right is 1080 +
  // 420 = 1500.
  if (letterboxApplies()) {
    const float aspect = appW() / appH();
    if (float(backH) > float(backW) / aspect) {
      *left = 0, *top = oy, *right = backW, *bottom = int32_t(appH() / appW() * float(backW) + float(oy));
    } else {
      *left = ox, *top = 0, *right = int32_t(float(backH) * aspect + float(ox)), *bottom = backH;
    }
    return;
  }
  *left = 0, *top = 0, *right = backW, *bottom = backH;
}

bool ViewPort_WindowToRoom(int32_t index, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  if (index < 0 || index >= kViewPortCount) return false;
  const ViewPortRecord& r = ViewPorts[index];
  if (!r.active || r.portWidth == 0 || r.portHeight == 0) return false;
  int32_t px, py;
  if (!toSurface(wx, wy, &px, &py)) return false;
  px -= int32_t(r.portX);
  py -= int32_t(r.portY);
  if (usesCameras()) {
    float m[16];
    // Without a matrix the point relative to the port is returned and still counts as success.
    if (!RoomView_Hooks.cameraInverseViewProjection ||
        !RoomView_Hooks.cameraInverseViewProjection(r.camera, m)) {
      *rx = px, *ry = py;
      return true;
    }
    // Maps the port to -1 to 1, so its left edge gives -1 and its middle 0, the range the inverse
    // matrix expects.
    const float nx = float(px) / r.portWidth * 2 - 1, ny = float(py) / r.portHeight * 2 - 1;
    *rx = int32_t(m[0] * nx + m[4] * ny + m[12] + 0.5f);
    *ry = int32_t(m[1] * nx + m[5] * ny + m[13] + 0.5f);
    return true;
  }
  const float dx = float(px) * r.viewWidth / r.portWidth, dy = float(py) * r.viewHeight / r.portHeight;
  if (std::fabs(r.angle) < 0.0001f) {
    *rx = roundEven(double(dx + r.viewX));
    *ry = roundEven(double(dy + r.viewY));
    return true;
  }
  // Turns about the view's centre by the negated angle, undoing the turn in ViewPort_RoomToWindow.
  // At 90 degrees a point 10 to the right of the centre ends up 10 greater in y.
  const float t = r.angle * float(-M_PI) / 180.0f;
  const float hx = dx - r.viewWidth / 2, hy = dy - r.viewHeight / 2;
  *rx = roundEven(double(std::cos(t) * hx + (r.viewWidth / 2 + r.viewX) + std::sin(t) * hy));
  *ry = roundEven(double((r.viewHeight / 2 + r.viewY) - std::sin(t) * hx + std::cos(t) * hy));
  return true;
}

void ViewPort_RoomToWindow(int32_t index, float x, float y, int32_t* px, int32_t* py) {
  *px = roundEven(double(x));
  *py = roundEven(double(y));
  // The outputs already hold the rounded input, so each early return below leaves that as the
  // answer.
  if (index < 0 || index >= kViewPortCount) return;
  const ViewPortRecord& r = ViewPorts[index];
  if (!r.active || r.viewWidth == 0 || r.viewHeight == 0) return;
  if (usesCameras()) {
    float m[16];
    if (!RoomView_Hooks.cameraViewProjection || !RoomView_Hooks.cameraViewProjection(r.camera, m)) return;
    const float w = m[3] * x + m[7] * y + m[15];
    if (w == 0) return;
    *px = int32_t(((m[0] * x + m[4] * y + m[12]) / w * 0.5f + 0.5f) * r.portWidth + r.portX);
    *py = int32_t(((m[1] * x + m[5] * y + m[13]) / w * 0.5f + 0.5f) * r.portHeight + r.portY);
    return;
  }
  const float dx = (x - r.viewX) * r.portWidth / r.viewWidth, dy = (y - r.viewY) * r.portHeight / r.viewHeight;
  if (std::fabs(r.angle) < 0.01f) {
    *px = roundEven(double(dx + r.portX));
    *py = roundEven(double(dy + r.portY));
    return;
  }
  const float a = r.angle * float(M_PI) / 180.0f;
  const float hx = dx - r.portWidth / 2, hy = dy - r.portHeight / 2;
  *px = roundEven(double(std::cos(a) * hx + (r.portWidth / 2 + r.portX) + std::sin(a) * hy));
  *py = roundEven(double((r.portHeight / 2 + r.portY) - std::sin(a) * hx + std::cos(a) * hy));
}

void ViewPort_RoomToFrame(int32_t index, float x, float y, int32_t* wx, int32_t* wy) {
  int32_t left, top, right, bottom;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  // The centre of the surface pixel, in surface pixels.
  float sx, sy, surfaceW = appW(), surfaceH = appH();
  // Repeats the conditions under which ViewPort_RoomToWindow would give up, so px and py are real
  // port positions when used.
  const bool mapped = index >= 0 && index < kViewPortCount && ViewPorts[index].active &&
                      ViewPorts[index].viewWidth != 0 && ViewPorts[index].viewHeight != 0;
  if (mapped) {
    int32_t px, py;
    ViewPort_RoomToWindow(index, x, y, &px, &py);
    sx = (float(px) + 0.5f) * GuiLayout.portScaleX;
    sy = (float(py) + 0.5f) * GuiLayout.portScaleY;
  } else {
    // Without views the whole room is drawn over the surface.
    int32_t roomW = 0, roomH = 0;
    if (RoomView_Hooks.roomSize) RoomView_Hooks.roomSize(&roomW, &roomH);
    // The room size replaces the surface size as divisor: room x 100 in a 640-wide room over a
    // 1280-wide frame gives 100.5 * 1280 / 640 = 201.
    if (roomW > 0 && roomH > 0) surfaceW = float(roomW), surfaceH = float(roomH);
    sx = std::floor(x) + 0.5f;
    sy = std::floor(y) + 0.5f;
  }
  if (surfaceW <= 0 || surfaceH <= 0) {
    *wx = int32_t(std::floor(sx)), *wy = int32_t(std::floor(sy));
    return;
  }
  *wx = left + int32_t(std::floor(sx * float(right - left) / surfaceW));
  *wy = top + int32_t(std::floor(sy * float(bottom - top) / surfaceH));
}

void Window_ToRoom(int32_t wx, int32_t wy, int32_t* rx, int32_t* ry) {
  int32_t ox, oy;
  Window_LetterboxOffsets(&ox, &oy);
  *rx = wx - ox;
  *ry = wy - oy;
  if (roomRunning()) {
    int32_t count = 0;
    for (int32_t i = 0; i < 8; ++i) count += qualifies(i) ? 1 : 0;
    if (count > 0) {
      int32_t x = *rx, y = *ry;
      // Runs from the highest index down, so the higher port wins where two overlap. If none
      // contains the point, the result of the last one tried stands, so a mouse outside the ports
      // still gets a room position.
      for (int32_t i = kViewPortCount - 1; i >= 0; --i) {
        if (!qualifies(i)) continue;
        ViewPort_WindowToRoom(i, wx, wy, &x, &y);
        *rx = x, *ry = y;
        if (contains(i, wx, wy, x, y)) return;
      }
      return;
    }
  }
  float sx = 1, sy = 1;
  if (roomRunning() && RoomView_Hooks.roomSize) {
    int32_t cw, ch, roomW = 0, roomH = 0;
    ViewPort_ClientSize(&cw, &ch);
    RoomView_Hooks.roomSize(&roomW, &roomH);
    const float dw = float(cw - 2 * ox), dh = float(ch - 2 * oy);
    // A minimised window has no client: the room scale stays 1 rather than dividing by zero.
    if (dw != 0) sx = float(roomW) / dw;
    if (dh != 0) sy = float(roomH) / dh;
  }
  *rx = int32_t(float(wx - ox) * sx);
  *ry = int32_t(float(wy - oy) * sy);
}

// Scans in the same order as Window_ToRoom but has no fallback: a point outside the qualifying
// ports gives -1.
int32_t ViewPort_FindAt(int32_t wx, int32_t wy) {
  if (!roomRunning()) return -1;
  for (int32_t i = kViewPortCount - 1; i >= 0; --i) {
    if (!qualifies(i)) continue;
    int32_t x = 0, y = 0;
    if (!ViewPort_WindowToRoom(i, wx, wy, &x, &y)) continue;
    if (contains(i, wx, wy, x, y)) return i;
  }
  return -1;
}

int32_t Device_MouseX(int32_t device) {
  if (device < 0 || device >= kMouseDevices) return 0;
  if (!roomRunning()) return Input.mouseX[device];
  int32_t rx, ry;
  // Both coordinates are needed even for one axis, because a rotated view mixes them.
  Window_ToRoom(Input.mouseX[device], Input.mouseY[device], &rx, &ry);
  return rx;
}

int32_t Device_MouseY(int32_t device) {
  if (device < 0 || device >= kMouseDevices) return 0;
  if (!roomRunning()) return Input.mouseY[device];
  int32_t rx, ry;
  Window_ToRoom(Input.mouseX[device], Input.mouseY[device], &rx, &ry);
  return ry;
}

int32_t ViewPort_WindowToRoomX(int32_t index) {
  // Stays 0 when the conversion fails, for example for an index out of range or an inactive port.
  int32_t rx = 0, ry = 0;
  ViewPort_WindowToRoom(index, Input.mouseX[0], Input.mouseY[0], &rx, &ry);
  return rx;
}

int32_t ViewPort_WindowToRoomY(int32_t index) {
  int32_t rx = 0, ry = 0;
  ViewPort_WindowToRoom(index, Input.mouseX[0], Input.mouseY[0], &rx, &ry);
  return ry;
}
