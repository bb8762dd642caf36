// The list and grid members of the data-structure family.
#include "core/console.h"
#include "core/value_ops.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_grid.h"
#include "data/ds_interface.h"
#include "data/ds_list.h"
#include "script/function_table.h"

namespace {

// ---- lists --------------------------------------------------------------------------------------

DS_BUILTIN(F_DS_ListCreate) {
  DS_SetReal(result, DSList_New());
}

DS_BUILTIN(F_DS_ListDestroy) {
  int32_t index = RValue_ArgInt32(args, 0);
  // Only the range is tested here; an index inside it is passed on, and what the slot holds is
  // left to DSList_Destroy.
  if (index < 0 || index >= DS_Lists.length) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  DSList_Destroy(index);
}

DS_BUILTIN(F_DS_ListClear) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Clear();
}
DS_BUILTIN(F_DS_ListCopy) {
  CDS_List* d = DS_ArgContainer(DS_Lists, args, 0);
  if (!d) return;
  // Reached only with a live target, so a bad target and a bad source never raise two errors in
  // one call.
  if (CDS_List* s = DS_ArgContainer(DS_Lists, args, 1)) d->Assign(s);
}
DS_BUILTIN(F_DS_ListSize) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) DS_SetReal(result, l->Count());
}
DS_BUILTIN(F_DS_ListEmpty) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) DS_SetReal(result, l->Empty() ? 1 : 0);
}
DS_BUILTIN(F_DS_ListAdd) {
  // The row has a variable argument count, so a call without any value is caught here, before the
  // list is looked up, with the error for a missing container.
  if (argc < 2) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  // Values are appended from left to right, so they keep the order of the call.
  for (int i = 1; i < argc; ++i) l->Append(&args[i]);
}
DS_BUILTIN(F_DS_ListInsert) {
  // args[1] is the position and args[2] the value. The position is not checked here but handed to
  // the list as it is; the same goes for replace and delete.
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Insert(RValue_ArgInt32(args, 1), &args[2]);
}
DS_BUILTIN(F_DS_ListReplace) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Replace(RValue_ArgInt32(args, 1), &args[2]);
}
DS_BUILTIN(F_DS_ListDelete) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Delete(RValue_ArgInt32(args, 1));
}
DS_BUILTIN(F_DS_ListFindIndex) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) DS_SetReal(result, l->FindIndex(&args[1]));
}
DS_BUILTIN(F_DS_ListFindValue) {
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  // ItemAt gives null when there is no such item; result then stays as the caller set it, without
  // an error.
  if (RValue* v = l->ItemAt(RValue_ArgInt32(args, 1))) DS_SetCopy(result, v);
}
// Shared by the is-map and is-list tests. The marks are bits in the item's kind beside the type
// itself, so one AND answers the question. With no item at that position result is not written.
void ListIsMarked(RValue& result, RValue* args, uint32_t mark) {
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  if (RValue* v = l->ItemAt(RValue_ArgInt32(args, 1))) DS_SetBool(result, (v->kind & mark) != 0);
}
DS_BUILTIN(F_DS_ListIsMap) {
  ListIsMarked(result, args, DS_MARK_MAP);
}
DS_BUILTIN(F_DS_ListIsList) {
  ListIsMarked(result, args, DS_MARK_LIST);
}
void ListMark(RValue& result, RValue* args, uint32_t mark) {
  // Set first, so that a dead list or a missing item leaves -1 for the script.
  DS_SetReal(result, -1);
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  RValue* v = l->ItemAt(RValue_ArgInt32(args, 1));
  if (!v) return;
  // The mark is set on the stored item itself, through the pointer from ItemAt, and leaves its
  // type bits alone. The script's copy below loses the mark again in DS_SetCopy.
  v->kind |= mark;
  DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_ListMarkAsList) {
  ListMark(result, args, DS_MARK_LIST);
}
DS_BUILTIN(F_DS_ListMarkAsMap) {
  ListMark(result, args, DS_MARK_MAP);
}
DS_BUILTIN(F_DS_ListSort) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Sort(RValue_ArgBool(args, 1));
}
DS_BUILTIN(F_DS_ListShuffle) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) l->Shuffle();
}
DS_BUILTIN(F_DS_ListWrite) {
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0)) DS_SetText(result, l->WriteText());
}
DS_BUILTIN(F_DS_ListRead) {
  // DS_ArgLegacy gives false when the call has just two arguments, so the flag may be left out.
  if (CDS_List* l = DS_ArgContainer(DS_Lists, args, 0))
    l->ReadText(RValue_ArgString(args, 1), DS_ArgLegacy(argc, args, 2));
}
DS_BUILTIN(F_DS_ListSet) {
  // Kept only for the console line below.
  int32_t index = RValue_ArgInt32(args, 0);
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  int32_t pos = RValue_ArgInt32(args, 1);
  // A negative position is reported on the console and ignored, not raised as a fatal error. A
  // position at or past the end goes on to SetAt.
  if (pos < 0) {
    ReleaseConsole->WriteFormatted("LIST %d index is negative (%d)\n", index, pos);
    return;
  }
  l->SetAt(pos, &args[2]);
}
// Stores the new value and returns the one it replaced: with 5 in the item and 8 given, the list
// holds 8 and the script gets 5.
DS_BUILTIN(F_DS_ListSetPost) {
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  RValue old;
  // old needs a valid state before SetAt gets it, because it is copied and released below whatever
  // SetAt does with it.
  DS_InitValues(&old, 1);
  l->SetAt(RValue_ArgInt32(args, 1), &args[2], &old);
  DS_SetCopy(result, &old);
  // The result has its own copy by now, so the old value is let go here; without this its
  // reference or text would leak.
  RValue_Release(&old);
}
// The counterpart of F_DS_ListSetPost: with 5 in the item and 8 given, the script gets 8. The
// result is copied from the argument, not read back from the list.
DS_BUILTIN(F_DS_ListSetPre) {
  CDS_List* l = DS_ArgContainer(DS_Lists, args, 0);
  if (!l) return;
  l->SetAt(RValue_ArgInt32(args, 1), &args[2]);
  DS_SetCopy(result, &args[2]);
}

// ---- grids --------------------------------------------------------------------------------------

DS_BUILTIN(F_DS_GridCreate) {
  // Width comes first, then height.
  DS_SetReal(result, DSGrid_New(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1)));
}
DS_BUILTIN(F_DS_GridDestroy) {
  int32_t index = RValue_ArgInt32(args, 0);
  CDS_Grid2D* g = DS_Grids.At(index);
  if (!g) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  // The slot is vacated before the delete, as DestroyIn does for queues, so the table never points
  // at a grid that is being torn down.
  DS_Grids.Vacate(index);
  delete g;
}
DS_BUILTIN(F_DS_GridCopy) {
  CDS_Grid2D* d = DS_ArgContainer(DS_Grids, args, 0);
  if (!d) return;
  if (CDS_Grid2D* s = DS_ArgContainer(DS_Grids, args, 1)) d->Assign(s);
}
DS_BUILTIN(F_DS_GridResize) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->Resize(RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2));
}
DS_BUILTIN(F_DS_GridWidth) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0)) DS_SetReal(result, g->width);
}
DS_BUILTIN(F_DS_GridHeight) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0)) DS_SetReal(result, g->height);
}
DS_BUILTIN(F_DS_GridClear) {
  // One value goes to the whole grid.
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0)) g->Fill(&args[1]);
}

// The checked cell access: a live grid and a cell inside it, else the out-of-bounds line.
CDS_Grid2D* CheckedCell(RValue* args, int32_t* x, int32_t* y) {
  // The index is read again only to name the grid in the message.
  int32_t index = RValue_ArgInt32(args, 0);
  CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0);
  // x and y are still unset on this path, so callers may use them only after a non-null return.
  if (!g) return nullptr;
  *x = RValue_ArgInt32(args, 1);
  *y = RValue_ArgInt32(args, 2);
  // Callers pass x and y straight to Set, At or ApplyAt, so this test is what keeps them inside
  // the grid.
  if (!g->Contains(*x, *y)) {
    ReleaseConsole->WriteFormatted("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index,
                                   *x, *y, g->width, g->height);
    return nullptr;
  }
  return g;
}

DS_BUILTIN(F_DS_GridSet) {
  int32_t x, y;
  // args[3] is read only once both the grid and the cell are known to be good.
  if (CDS_Grid2D* g = CheckedCell(args, &x, &y)) g->Set(x, y, &args[3]);
}
DS_BUILTIN(F_DS_GridGet) {
  int32_t x, y;
  if (CDS_Grid2D* g = CheckedCell(args, &x, &y)) DS_SetCopy(result, g->At(x, y));
}
// Release mode skips the messages, but never the bounds: a bad index or cell does nothing.
DS_BUILTIN(F_DS_GridSetUnchecked) {
  // At is called directly, because DS_ArgContainer would raise the error that this variant leaves
  // out.
  CDS_Grid2D* g = DS_Grids.At(RValue_ArgInt32(args, 0));
  int32_t x = RValue_ArgInt32(args, 1), y = RValue_ArgInt32(args, 2);
  if (g && g->Contains(x, y)) g->Set(x, y, &args[3]);
}
DS_BUILTIN(F_DS_GridGetUnchecked) {
  CDS_Grid2D* g = DS_Grids.At(RValue_ArgInt32(args, 0));
  int32_t x = RValue_ArgInt32(args, 1), y = RValue_ArgInt32(args, 2);
  if (g && g->Contains(x, y)) DS_SetCopy(result, g->At(x, y));
}
DS_BUILTIN(F_DS_GridSetPre) {
  int32_t x, y;
  CDS_Grid2D* g = CheckedCell(args, &x, &y);
  if (!g) return;
  // Write first, then read back: with 5 in the cell and 8 given, the script gets 8.
  g->Set(x, y, &args[3]);
  DS_SetCopy(result, g->At(x, y));
}
DS_BUILTIN(F_DS_GridSetPost) {
  int32_t x, y;
  CDS_Grid2D* g = CheckedCell(args, &x, &y);
  if (!g) return;
  // The copy must come before the write: with 5 in the cell and 8 given, the script gets 5. The
  // other way round it would get the new value.
  DS_SetCopy(result, g->At(x, y));
  g->Set(x, y, &args[3]);
}
DS_BUILTIN(F_DS_GridAdd) {
  int32_t x, y;
  // ApplyAt takes the grid's index besides the cell, so the argument is read a second time. The
  // operation code is the only difference from F_DS_GridMultiply.
  if (CDS_Grid2D* g = CheckedCell(args, &x, &y))
    g->ApplyAt(RValue_ArgInt32(args, 0), DS_CELL_ADD, x, y, &args[3]);
}
DS_BUILTIN(F_DS_GridMultiply) {
  int32_t x, y;
  if (CDS_Grid2D* g = CheckedCell(args, &x, &y))
    g->ApplyAt(RValue_ArgInt32(args, 0), DS_CELL_MULTIPLY, x, y, &args[3]);
}

// Shared by set, add and multiply over a rectangle: args[1] to args[4] are its corners and args[5]
// the value, which is why these rows take 6 arguments. The corners are not checked here;
// ApplyRegion gets them as given.
void GridRegionOp(RValue* args, int32_t op) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->ApplyRegion(op, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
                   RValue_ArgInt32(args, 4), &args[5]);
}
DS_BUILTIN(F_DS_GridSetRegion) {
  GridRegionOp(args, DS_CELL_SET);
}
DS_BUILTIN(F_DS_GridAddRegion) {
  GridRegionOp(args, DS_CELL_ADD);
}
DS_BUILTIN(F_DS_GridMultiplyRegion) {
  GridRegionOp(args, DS_CELL_MULTIPLY);
}

// The same three operations over a disk: centre x, centre y and radius, then the value in args[4].
// They are read as reals and not as integers, so a centre such as 2.5 keeps its fraction.
void GridDiskOp(RValue* args, int32_t op) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->ApplyDisk(op, RValue_ArgReal(args, 1), RValue_ArgReal(args, 2), RValue_ArgReal(args, 3), &args[4]);
}
DS_BUILTIN(F_DS_GridSetDisk) {
  GridDiskOp(args, DS_CELL_SET);
}
DS_BUILTIN(F_DS_GridAddDisk) {
  GridDiskOp(args, DS_CELL_ADD);
}
DS_BUILTIN(F_DS_GridMultiplyDisk) {
  GridDiskOp(args, DS_CELL_MULTIPLY);
}

// args[0] is the grid that changes and args[1] the one read from. Then come the four corners of
// the source region and the x and y of its place in the target, 8 arguments in all. Both indices
// may name the same grid, and then g and s are equal.
void GridGridOp(RValue* args, int32_t op) {
  CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0);
  if (!g) return;
  CDS_Grid2D* s = DS_ArgContainer(DS_Grids, args, 1);
  if (!s) return;
  g->ApplyGridRegion(op, s, RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3), RValue_ArgInt32(args, 4),
                     RValue_ArgInt32(args, 5), RValue_ArgInt32(args, 6), RValue_ArgInt32(args, 7));
}
DS_BUILTIN(F_DS_GridSetGridRegion) {
  GridGridOp(args, DS_CELL_SET);
}
DS_BUILTIN(F_DS_GridAddGridRegion) {
  GridGridOp(args, DS_CELL_ADD);
}
DS_BUILTIN(F_DS_GridMultiplyGridRegion) {
  GridGridOp(args, DS_CELL_MULTIPLY);
}

using RegionStat = void (CDS_Grid2D::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskStat = void (CDS_Grid2D::*)(RValue*, double, double, double) const;

// Runs one of the four rectangle statistics, chosen by member pointer, so the argument reading
// stands in one place. A new statistic needs the exact RegionStat signature, const included. The
// method writes result itself; for a dead grid result is left alone.
void GridRegionStat(RValue& result, RValue* args, RegionStat fn) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    (g->*fn)(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
             RValue_ArgInt32(args, 4));
}
// The disk version of GridRegionStat, with centre and radius read as reals.
void GridDiskStat(RValue& result, RValue* args, DiskStat fn) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    (g->*fn)(&result, RValue_ArgReal(args, 1), RValue_ArgReal(args, 2), RValue_ArgReal(args, 3));
}
DS_BUILTIN(F_DS_GridGetSum) {
  GridRegionStat(result, args, &CDS_Grid2D::RegionSum);
}
DS_BUILTIN(F_DS_GridGetMax) {
  GridRegionStat(result, args, &CDS_Grid2D::RegionMax);
}
DS_BUILTIN(F_DS_GridGetMin) {
  GridRegionStat(result, args, &CDS_Grid2D::RegionMin);
}
DS_BUILTIN(F_DS_GridGetMean) {
  GridRegionStat(result, args, &CDS_Grid2D::RegionMean);
}
DS_BUILTIN(F_DS_GridGetDiskSum) {
  GridDiskStat(result, args, &CDS_Grid2D::DiskSum);
}
DS_BUILTIN(F_DS_GridGetDiskMax) {
  GridDiskStat(result, args, &CDS_Grid2D::DiskMax);
}
DS_BUILTIN(F_DS_GridGetDiskMin) {
  GridDiskStat(result, args, &CDS_Grid2D::DiskMin);
}
DS_BUILTIN(F_DS_GridGetDiskMean) {
  GridDiskStat(result, args, &CDS_Grid2D::DiskMean);
}

// One search serves three questions, picked by which: 0 asks whether the value occurs, 1 for its x
// and 2 for its y. The value looked for is args[5], after the four corners.
void GridValueRegion(RValue& result, RValue* args, int which) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->RegionValue(&result, RValue_ArgInt32(args, 1), RValue_ArgInt32(args, 2), RValue_ArgInt32(args, 3),
                   RValue_ArgInt32(args, 4), &args[5], which);
}
// The codes for which are those of GridValueRegion; the value is args[4] here, since a disk takes
// three numbers and not four.
void GridValueDisk(RValue& result, RValue* args, int which) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->DiskValue(&result, RValue_ArgReal(args, 1), RValue_ArgReal(args, 2), RValue_ArgReal(args, 3), &args[4],
                 which);
}
DS_BUILTIN(F_DS_GridValueExists) {
  GridValueRegion(result, args, 0);
}
DS_BUILTIN(F_DS_GridValueX) {
  GridValueRegion(result, args, 1);
}
DS_BUILTIN(F_DS_GridValueY) {
  GridValueRegion(result, args, 2);
}
DS_BUILTIN(F_DS_GridValueDiskExists) {
  GridValueDisk(result, args, 0);
}
DS_BUILTIN(F_DS_GridValueDiskX) {
  GridValueDisk(result, args, 1);
}
DS_BUILTIN(F_DS_GridValueDiskY) {
  GridValueDisk(result, args, 2);
}
DS_BUILTIN(F_DS_GridShuffle) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0)) g->Shuffle();
}
DS_BUILTIN(F_DS_GridWrite) {
  // WriteText returns a block that DS_SetText frees after copying it into the result.
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0)) DS_SetText(result, g->WriteText());
}
DS_BUILTIN(F_DS_GridRead) {
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->ReadText(RValue_ArgString(args, 1), DS_ArgLegacy(argc, args, 2));
}
DS_BUILTIN(F_DS_GridSort) {
  // args[1] is the column to sort by. The script's boolean becomes a direction: true gives 1,
  // false gives -1.
  if (CDS_Grid2D* g = DS_ArgContainer(DS_Grids, args, 0))
    g->Sort(RValue_ArgInt32(args, 1), RValue_ArgBool(args, 2) ? 1 : -1);
}

}  // namespace

// Swaps the functions behind two existing rows, so their ids stay the same. Only plain set and get
// have an unchecked form; the pre, post, add and multiply accessors go through CheckedCell in both
// modes. The flag is stored too, so that DS_RegisterGrids picks the same pair if it runs later.
void DS_SelectGridAccessors(bool checks) {
  DS_ChecksEnabled = checks;
  FunctionTable_Replace("ds_grid_set", checks ? F_DS_GridSet : F_DS_GridSetUnchecked);
  FunctionTable_Replace("ds_grid_get", checks ? F_DS_GridGet : F_DS_GridGetUnchecked);
}

// Adds 23 rows, numbers 25 to 47 within the family. The counts include the list index, and the
// members read args up to that count without testing argc. Only ds_list_add has a variable count
// and checks it itself.
void DS_RegisterLists() {
  FunctionTable_Add("ds_list_create", F_DS_ListCreate, 0);
  FunctionTable_Add("ds_list_destroy", F_DS_ListDestroy, 1);
  FunctionTable_Add("ds_list_clear", F_DS_ListClear, 1);
  FunctionTable_Add("ds_list_copy", F_DS_ListCopy, 2);
  FunctionTable_Add("ds_list_size", F_DS_ListSize, 1);
  FunctionTable_Add("ds_list_empty", F_DS_ListEmpty, 1);
  FunctionTable_Add("ds_list_add", F_DS_ListAdd, -1);
  FunctionTable_Add("ds_list_insert", F_DS_ListInsert, 3);
  FunctionTable_Add("ds_list_replace", F_DS_ListReplace, 3);
  FunctionTable_Add("ds_list_delete", F_DS_ListDelete, 2);
  FunctionTable_Add("ds_list_find_index", F_DS_ListFindIndex, 2);
  FunctionTable_Add("ds_list_find_value", F_DS_ListFindValue, 2);
  FunctionTable_Add("ds_list_is_map", F_DS_ListIsMap, 2);
  FunctionTable_Add("ds_list_is_list", F_DS_ListIsList, 2);
  FunctionTable_Add("ds_list_mark_as_list", F_DS_ListMarkAsList, 2);
  FunctionTable_Add("ds_list_mark_as_map", F_DS_ListMarkAsMap, 2);
  FunctionTable_Add("ds_list_sort", F_DS_ListSort, 2);
  FunctionTable_Add("ds_list_shuffle", F_DS_ListShuffle, 1);
  FunctionTable_Add("ds_list_write", F_DS_ListWrite, 1);
  FunctionTable_Add("ds_list_read", F_DS_ListRead, 2);
  FunctionTable_Add("ds_list_set", F_DS_ListSet, 3);
  FunctionTable_Add("ds_list_set_post", F_DS_ListSetPost, 3);
  FunctionTable_Add("ds_list_set_pre", F_DS_ListSetPre, 3);
}

// The last 40 rows of the family. The counts follow the layouts read above: a rectangle with a
// value takes 6, a disk with a value 5, and the statistics one fewer, as they have no value.
void DS_RegisterGrids() {
  FunctionTable_Add("ds_grid_create", F_DS_GridCreate, 2);
  FunctionTable_Add("ds_grid_destroy", F_DS_GridDestroy, 1);
  FunctionTable_Add("ds_grid_copy", F_DS_GridCopy, 2);
  FunctionTable_Add("ds_grid_resize", F_DS_GridResize, 3);
  FunctionTable_Add("ds_grid_width", F_DS_GridWidth, 1);
  FunctionTable_Add("ds_grid_height", F_DS_GridHeight, 1);
  FunctionTable_Add("ds_grid_clear", F_DS_GridClear, 2);
  // Chosen by the flag at registration; DS_SelectGridAccessors can still change this row and
  // ds_grid_get afterwards.
  FunctionTable_Add("ds_grid_set", DS_ChecksEnabled ? F_DS_GridSet : F_DS_GridSetUnchecked, 4);
  FunctionTable_Add("ds_grid_set_pre", F_DS_GridSetPre, 4);
  FunctionTable_Add("ds_grid_set_post", F_DS_GridSetPost, 4);
  FunctionTable_Add("ds_grid_add", F_DS_GridAdd, 4);
  FunctionTable_Add("ds_grid_multiply", F_DS_GridMultiply, 4);
  FunctionTable_Add("ds_grid_set_region", F_DS_GridSetRegion, 6);
  FunctionTable_Add("ds_grid_add_region", F_DS_GridAddRegion, 6);
  FunctionTable_Add("ds_grid_multiply_region", F_DS_GridMultiplyRegion, 6);
  FunctionTable_Add("ds_grid_set_disk", F_DS_GridSetDisk, 5);
  FunctionTable_Add("ds_grid_add_disk", F_DS_GridAddDisk, 5);
  FunctionTable_Add("ds_grid_multiply_disk", F_DS_GridMultiplyDisk, 5);
  FunctionTable_Add("ds_grid_set_grid_region", F_DS_GridSetGridRegion, 8);
  FunctionTable_Add("ds_grid_add_grid_region", F_DS_GridAddGridRegion, 8);
  FunctionTable_Add("ds_grid_multiply_grid_region", F_DS_GridMultiplyGridRegion, 8);
  FunctionTable_Add("ds_grid_get", DS_ChecksEnabled ? F_DS_GridGet : F_DS_GridGetUnchecked, 3);
  FunctionTable_Add("ds_grid_get_sum", F_DS_GridGetSum, 5);
  FunctionTable_Add("ds_grid_get_max", F_DS_GridGetMax, 5);
  FunctionTable_Add("ds_grid_get_min", F_DS_GridGetMin, 5);
  FunctionTable_Add("ds_grid_get_mean", F_DS_GridGetMean, 5);
  FunctionTable_Add("ds_grid_get_disk_sum", F_DS_GridGetDiskSum, 4);
  FunctionTable_Add("ds_grid_get_disk_max", F_DS_GridGetDiskMax, 4);
  FunctionTable_Add("ds_grid_get_disk_min", F_DS_GridGetDiskMin, 4);
  FunctionTable_Add("ds_grid_get_disk_mean", F_DS_GridGetDiskMean, 4);
  FunctionTable_Add("ds_grid_value_exists", F_DS_GridValueExists, 6);
  FunctionTable_Add("ds_grid_value_x", F_DS_GridValueX, 6);
  FunctionTable_Add("ds_grid_value_y", F_DS_GridValueY, 6);
  FunctionTable_Add("ds_grid_value_disk_exists", F_DS_GridValueDiskExists, 5);
  FunctionTable_Add("ds_grid_value_disk_x", F_DS_GridValueDiskX, 5);
  FunctionTable_Add("ds_grid_value_disk_y", F_DS_GridValueDiskY, 5);
  FunctionTable_Add("ds_grid_shuffle", F_DS_GridShuffle, 1);
  FunctionTable_Add("ds_grid_write", F_DS_GridWrite, 1);
  FunctionTable_Add("ds_grid_read", F_DS_GridRead, 2);
  FunctionTable_Add("ds_grid_sort", F_DS_GridSort, 3);
}
