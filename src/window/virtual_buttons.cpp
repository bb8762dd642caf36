/*
 * Turns touches over rectangles in GUI coordinates into key and mouse-button state, and draws,
 * saves and restores those rectangles. The records in Input.virtualButtons are filled from the
 * options file or a saved game. The per-frame update maps each live touch into GUI space, collects
 * the hits in a 32-bit mask and compares it with g_lastMask to find presses, holds and releases.
 * Drawing goes on from GUI units to back-buffer pixels. Flag value 1 lets a record take touches;
 * it is drawn only when value 2 is set as well. Without the table, update, draw and clear do
 * nothing.
 */
#include "window/virtual_buttons.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/value_ops.h"
#include "data/buffer.h"
#include "draw/draw2d.h"
#include "draw/draw_state.h"
#include "gfx/display.h"
#include "gfx/view.h"
#include "platform/display_state.h"
#include "platform/ini_file.h"
#include "script/constants.h"
#include "window/input_state.h"
#include "window/viewport.h"

namespace {

std::string g_texture;
// Bit i is set when slot i was touched in the last update; the next update derives its edges from
// it.
uint32_t g_lastMask = 0;

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Named constants are kept in lower case; the options file may write them in any case.
bool constantValue(const std::string& name, double* out) {
  std::string lower(name);
  // The cast matters: std::tolower is undefined for a negative char, which a non-ASCII byte can
  // be.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const RValue* v = Constant_Find(lower.c_str());
  if (!v) return false;
  *out = RValue_ToReal(v);
  return true;
}

// Writes byte by byte, lowest first, so the save layout does not depend on the host's byte order:
// 852 (0x354) becomes 54 03 00 00.
void put32(BufferObject* b, int32_t v) {
  uint8_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = uint8_t(uint32_t(v) >> (8 * i));
  b->WriteBlock(w, 1, 4);
}
void put16(BufferObject* b, int32_t v) {
  const uint8_t w[2] = {uint8_t(v), uint8_t(uint32_t(v) >> 8)};
  b->WriteBlock(w, 1, 2);
}
// A short read returns false and leaves *v as it was.
bool get32(BufferObject* b, int32_t* v) {
  uint8_t w[4] = {};
  if (b->ReadBlock(w, 1, 4) != 4) return false;
  *v = int32_t(uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24);
  return true;
}
bool get16(BufferObject* b, uint16_t* v) {
  uint8_t w[2] = {};
  if (b->ReadBlock(w, 1, 2) != 2) return false;
  *v = uint16_t(w[0] | w[1] << 8);
  return true;
}

// Hit and changed is a press, hit alone a hold, changed alone a release. The flags are only raised
// here, so state set by another source in the same frame survives.
void setEdges(uint8_t* pressed, uint8_t* held, uint8_t* released, bool hit, bool changed) {
  if (hit && changed) *pressed = 1;
  if (hit && !changed) *held = 1;
  if (!hit && changed) *released = 1;
}

}  // namespace

// A VK_ name yields the low byte of its constant, other text the code of its first character, so A
// gives 65. Zero means no key: it comes back for empty text, an unknown VK_ name, an MB_ name or
// leading white space, and the update then looks at the mouse button.
int32_t IO_VirtualButtonKeyOf(const std::string& text) {
  if (text.empty()) return 0;
  if (startsWith(text, "VK_") || startsWith(text, "vk_")) {
    double v = 0;
    return constantValue(text, &v) ? int32_t(uint8_t(int32_t(v))) : 0;
  }
  if (startsWith(text, "MB_") || std::isspace(static_cast<unsigned char>(text[0]))) return 0;
  return static_cast<unsigned char>(text[0]);
}

int32_t IO_VirtualButtonMouseOf(const std::string& text) {
  if (!startsWith(text, "MB_") && !startsWith(text, "mb_")) return 0;
  double v = 0;
  return constantValue(text, &v) ? int32_t(v) : 0;
}

void IO_LoadVirtualButtons(const IniFile& ini) {
  const int32_t count = ini.ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  if (const IniFile::Key* t = ini.FindKey("IO_VIRTUAL_BUTTONS", "TEXTURE")) g_texture = t->value;
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton* b = IO_AllocVirtualButton();
    if (!b) break;  // all in use: the rest are skipped
    char section[32];
    std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
    b->x = ini.ReadInt(section, "X", 0);
    b->y = ini.ReadInt(section, "Y", 0);
    b->width = ini.ReadInt(section, "W", 0);
    b->height = ini.ReadInt(section, "H", 0);
    b->u = ini.ReadInt(section, "U", 0);
    b->v = ini.ReadInt(section, "V", 0);
    // Right and bottom are exclusive: X 10 with W 50 gives right 60, and the hit test accepts 10
    // to 59.
    b->right = b->x + b->width;
    b->bottom = b->y + b->height;
    const IniFile::Key* key = ini.FindKey(section, "KEY");
    b->key = key ? IO_VirtualButtonKeyOf(key->value) : 0;
    const IniFile::Key* button = ini.FindKey(section, "BUTTON");
    b->mouseButton = button ? IO_VirtualButtonMouseOf(button->value) : 0;
    // Live for touches but not yet visible, since drawing needs flag value 2 too.
    b->flags = 1;
  }
}

void IO_UpdateVirtualButtons() {
  VirtualButton* table = Input.virtualButtons;
  if (!table) return;
  const GuiLayoutData& g = GuiLayout;
  uint32_t mask = 0;
  for (TouchPoint& p : Input.touchCopy) {
    // The sign bit of the state marks a touch to process; zeroing the state below keeps it from
    // being counted twice.
    if (int32_t(p.state) >= 0) continue;
    const float x = float(p.x), y = float(p.y);
    const int32_t gx = int32_t(x * g.m00 + y * g.m10 + g.tx);
    const int32_t gy = int32_t(x * g.m01 + y * g.m11 + g.ty);
    // The mask has 32 bits, so slots from 32 up take no part in touch handling.
    for (int32_t i = 0; i < 32 && i < kVirtualButtons; ++i) {
      const VirtualButton& b = table[i];
      if ((b.flags & 1) && b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom) mask |= 1u << i;
    }
    p.state = 0;  // consumed
  }
  // XOR leaves the bits that differ from the last update: mask 3 after mask 1 gives 2, a press for
  // slot 1 while slot 0 is held.
  const uint32_t changedMask = mask ^ g_lastMask;
  for (int32_t i = 0; i < 32 && i < kVirtualButtons; ++i) {
    const VirtualButton& b = table[i];
    if (!(b.flags & 1)) continue;
    const bool hit = (mask >> i) & 1, changed = (changedMask >> i) & 1;
    // A key takes precedence; the mouse button counts only when the key is 0. Buttons are numbered
    // from 1 in the record but from 0 in the arrays of device 0.
    if (b.key > 0 && b.key < kKeyCount) {
      setEdges(&Input.keyPressed[b.key], &Input.keyHeld[b.key], &Input.keyReleased[b.key], hit, changed);
    } else if (b.key == 0 && b.mouseButton >= 1 && b.mouseButton <= kMouseButtons) {
      const int32_t m = b.mouseButton - 1;
      setEdges(&Input.mousePressed[0][m], &Input.mouseHeld[0][m], &Input.mouseReleased[0][m], hit, changed);
    }
  }
  g_lastMask = mask;
}

VirtualButtonDrawHooks VirtualButton_DrawHooks;

void IO_DrawVirtualButtons() {
  const VirtualButton* table = Input.virtualButtons;
  if (!table) return;
  bool any = false;
  // With no visible record the function leaves before any render state is read or changed.
  for (int32_t i = 0; i < kVirtualButtons && !any; ++i) any = (table[i].flags & 3) == 3;
  if (!any) return;
  const int32_t bw = Display_GetBackbufferWidth(), bh = Display_GetBackbufferHeight();
  if (bw <= 0 || bh <= 0) return;
  // A GUI size of -1 follows the back buffer.
  const float gw = float(GuiLayout.guiWidth != -1 ? GuiLayout.guiWidth : bw);
  const float gh = float(GuiLayout.guiHeight != -1 ? GuiLayout.guiHeight : bh);
  if (gw == 0 || gh == 0) return;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  const float ox = float(left), oy = float(top);
  // The buttons draw in back-buffer pixels; the game's own view comes back afterwards.
  const bool overlay = VirtualButton_DrawHooks.begin && VirtualButton_DrawHooks.end;
  float view[16], projection[16];
  Gfx_GetMatrix(0, view);
  Gfx_GetMatrix(1, projection);
  const GfxViewport port = Gfx_Viewport();
  const GfxViewArea area = Gfx_ViewArea();
  const float depth = DrawState.depth;
  if (overlay) {
    VirtualButton_DrawHooks.begin();
  } else {
    Gfx_ApplyViewport(0, 0, bw, bh);
    Gfx_SetViewArea(0, 0, float(bw), float(bh), 0);
  }
  DrawState.depth = 0.5f;
  // The GUI spans the area inside the letterbox, taking the bars on both sides as equal. With gw
  // 640, bw 1280 and ox 100, x 320 gives 0.5 * 1080 + 100 = 640.
  auto wx = [&](int32_t x) { return float(x) / gw * (float(bw) - 2 * ox) + ox; };
  auto wy = [&](int32_t y) { return float(y) / gh * (float(bh) - 2 * oy) + oy; };
  Draw2D_PrimitiveBegin(4, -1);  // triangle list
  for (int32_t i = 0; i < kVirtualButtons; ++i) {
    const VirtualButton& b = table[i];
    if ((b.flags & 3) != 3) continue;
    const float l = wx(b.x), t = wy(b.y), r = wx(b.right), btm = wy(b.bottom);
    const float corners[6][2] = {{l, t}, {r, t}, {r, btm}, {r, btm}, {l, btm}, {l, t}};
    for (const auto& c : corners) Draw2D_VertexColour(c[0], c[1], 0xFFFFFF, 1.0f);
  }
  Draw2D_PrimitiveEnd();
  DrawState.depth = depth;
  if (overlay) {
    VirtualButton_DrawHooks.end();
    return;
  }
  Gfx_SetMatrix(0, view);
  Gfx_SetMatrix(1, projection);
  Gfx_SetVisibleArea(area.x, area.y, area.w, area.h, area.angle);
  if (port.w >= 0) Gfx_ApplyViewport(port.x, port.y, port.w, port.h);
}

void IO_ClearVirtualButtons() {
  if (!Input.virtualButtons) return;
  for (int32_t i = 0; i < kVirtualButtons; ++i) Input.virtualButtons[i].flags = 0;
}

void IO_WriteGameSave(BufferObject* b) {
  put32(b, kVirtualButtonSaveTag);
  put32(b, kVirtualButtons);
  for (int32_t i = 0; i < kVirtualButtons; ++i) {
    // Without a table, blank records with their index are still written, so the section has a
    // fixed length of 8 + 128 * 44 bytes.
    VirtualButton r{};
    r.index = uint16_t(i);
    if (Input.virtualButtons) r = Input.virtualButtons[i];
    put16(b, r.flags);
    put16(b, r.index);
    // This order is the save format; the field list in IO_ReadGameSave has to match it.
    for (int32_t v : {r.x, r.y, r.right, r.bottom, r.width, r.height, r.u, r.v, r.key, r.mouseButton}) put32(b, v);
  }
}

bool IO_ReadGameSave(BufferObject* b) {
  int32_t tag = 0, count = 0;
  if (!get32(b, &tag) || tag != kVirtualButtonSaveTag) return false;
  if (!get32(b, &count) || count < 0) return false;
  if (count > kVirtualButtons) count = kVirtualButtons;
  // A section cut short changes nothing.
  VirtualButton read[kVirtualButtons];
  for (int32_t i = 0; i < count; ++i) {
    VirtualButton& r = read[i];
    r = VirtualButton{};
    if (!get16(b, &r.flags) || !get16(b, &r.index)) return false;
    int32_t* fields[] = {&r.x, &r.y, &r.right, &r.bottom, &r.width, &r.height, &r.u, &r.v, &r.key, &r.mouseButton};
    for (int32_t* f : fields)
      if (!get32(b, f)) return false;
    // The slot's own position stays its index, whatever the image says.
    r.index = uint16_t(i);
  }
  // Reached only after each record was read whole. Slots from count up keep their content, and
  // without a table the section is consumed but dropped.
  if (Input.virtualButtons)
    for (int32_t i = 0; i < count; ++i) Input.virtualButtons[i] = read[i];
  return true;
}

const std::string& IO_VirtualButtonTexture() { return g_texture; }
uint32_t IO_VirtualButtonMask() { return g_lastMask; }
void IO_ResetVirtualButtons() {
  g_texture.clear();
  // With a zero mask, a button touched in the next update registers as a fresh press, not as a
  // hold.
  g_lastMask = 0;
}
