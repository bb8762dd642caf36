/*
 * Fills the hook table the planners and the grid path finder call through, pairing the query and
 * path owners' installers with two grid functions defined here.
 */
#include "world/motion_planning_install.h"

#include "core/value_ops.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "world/instance_query.h"
#include "world/motion_planning_hooks.h"
#include "world/path.h"

namespace {

bool DsGridSize(int32_t index, int32_t* width, int32_t* height) {
  DsLock lock;
  // An index with no grid returns false and leaves both outputs unwritten.
  const CDS_Grid2D* g = DS_Grids.At(index);
  if (!g) return false;
  *width = g->width;
  *height = g->height;
  return true;
}

void DsGridSet(int32_t index, int32_t x, int32_t y, double value) {
  DsLock lock;
  CDS_Grid2D* g = DS_Grids.At(index);
  // A bad index or a cell outside the grid is ignored.
  if (!g || !g->Contains(x, y)) return;
  const RValue v = RValue_Real(value);
  g->Set(x, y, &v);
}

}  // namespace

void MotionPlanning_InstallHooks() {
  Query_InstallMotionHooks();
  Path_InstallMotionHooks();
  MotionPlanning_Hooks.dsGridSize = DsGridSize;
  MotionPlanning_Hooks.dsGridSet = DsGridSet;
  // No draw layer yet: mp_grid_draw draws nothing until one installs drawRectangle.
}
