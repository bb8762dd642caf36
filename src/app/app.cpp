#include "app/app.h"

#include "io/io_install.h"
#include "gfx/gfx_install.h"
#include "draw/draw_install.h"
#include "room/room_install.h"
#include "window/window_install.h"
#include "audio/audio_install.h"
#include "timeline/timeline_install.h"
#include "physics/physics_install.h"
#include "ext/ext_install.h"
#include "vm/vm_install.h"

// One include and one call per area, in the declared area order.

void App_InstallAreas() {
  Io_Install();
  Gfx_Install();
  Draw_Install();
  Room_Install();
  Window_Install();
  Audio_Install();
  Timeline_Install();
  Physics_Install();
  Ext_Install();
  Vm_Install();
}
