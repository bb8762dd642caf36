// The path_* built-ins over the path table.
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "script/function_table.h"
#include "world/path.h"

namespace {

using Args = RValue*;

// Every handler that edits or reads one path starts here. A null return means that argument 0
// names no path. The editing handlers then do nothing and most getters answer -1, while
// F_PathAppend raises an error.
CMotionPath* pathArg(Args args) {
  return PathTable_Get(RValue_ArgInt32(args, 0));
}

// Truth values reach scripts as the reals 1.0 and 0.0, so the yes/no handlers share this
// conversion.
void setBool(RValue& r, bool b) {
  Builtin_SetReal(r, b ? 1.0 : 0.0);
}

// Gives each handler the one signature that BuiltinRow stores. The two object parameters stay
// unnamed because no path function depends on the calling instance. A handler that casts result to
// void leaves it exactly as the caller passed it in.
#define PATH_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, Args args)

// The only handler that works without argument 0, since there is no path to look up yet. The
// script receives whatever number PathTable_Add returns.
PATH_BUILTIN(F_PathAdd) {
  (void)argc;
  (void)args;
  Builtin_SetReal(result, PathTable_Add());
}
PATH_BUILTIN(F_PathAddPoint) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args))
    p->AddPoint(RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3));
}
// Argument 1 is the point's position in the list and the three floats follow it. That puts them
// one place later than in F_PathAddPoint, which has no position to give.
PATH_BUILTIN(F_PathInsertPoint) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args))
    p->InsertPoint(RValue_ArgInt32(args, 1), RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3),
                   RValue_ArgFloat(args, 4));
}
PATH_BUILTIN(F_PathChangePoint) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args))
    p->ChangePoint(RValue_ArgInt32(args, 1), RValue_ArgFloat(args, 2), RValue_ArgFloat(args, 3),
                   RValue_ArgFloat(args, 4));
}
PATH_BUILTIN(F_PathDeletePoint) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->DeletePoint(RValue_ArgInt32(args, 1));
}
PATH_BUILTIN(F_PathClearPoints) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Clear();
}
// Both paths are looked up before anything is changed, so a bad second index leaves the first path
// as it was. The two messages tell the script which argument was wrong. Passing the same index
// twice makes q equal to p.
PATH_BUILTIN(F_PathAppend) {
  (void)argc;
  (void)result;
  CMotionPath* p = pathArg(args);
  if (!p) return Runtime_FatalError("Appending to non-existing path.");
  CMotionPath* q = PathTable_Get(RValue_ArgInt32(args, 1));
  if (!q) return Runtime_FatalError("Appending a non-existing path.");
  p->Append(q);
}
// No path pointer is fetched here: the table works on the two indices itself and reports failure
// through its return value.
PATH_BUILTIN(F_PathAssign) {
  (void)argc;
  (void)result;
  if (!PathTable_Assign(RValue_ArgInt32(args, 0), RValue_ArgInt32(args, 1)))
    Runtime_FatalError("Error assigning a path.");
}
PATH_BUILTIN(F_PathDelete) {
  (void)argc;
  // The table's own functions work on indices, so the number is kept and checked with
  // PathTable_Has instead of being turned into a pointer.
  const int32_t n = RValue_ArgInt32(args, 0);
  if (!PathTable_Has(n)) {
    // The result is written before the error is raised, so it already holds false whatever the
    // error call does next.
    setBool(result, false);
    return Runtime_FatalError("Trying to delete non-existing path.");
  }
  setBool(result, PathTable_Delete(n));
}
PATH_BUILTIN(F_PathDuplicate) {
  (void)argc;
  const int32_t n = RValue_ArgInt32(args, 0);
  if (!PathTable_Has(n)) {
    // A failed duplicate answers 0, unlike the getters below, which answer -1. As in F_PathDelete,
    // the result is set before the error.
    Builtin_SetReal(result, 0);
    return Runtime_FatalError("Trying to duplicate non-existing path.");
  }
  Builtin_SetReal(result, PathTable_Duplicate(n));
}
PATH_BUILTIN(F_PathExists) {
  (void)argc;
  setBool(result, PathTable_Has(RValue_ArgInt32(args, 0)));
}
PATH_BUILTIN(F_PathFlip) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Flip();
}
PATH_BUILTIN(F_PathMirror) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Mirror();
}
PATH_BUILTIN(F_PathReverse) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Reverse();
}
PATH_BUILTIN(F_PathRotate) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Rotate(RValue_ArgFloat(args, 1));
}
PATH_BUILTIN(F_PathRescale) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Scale(RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2));
}
PATH_BUILTIN(F_PathShift) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->Shift(RValue_ArgFloat(args, 1), RValue_ArgFloat(args, 2));
}
PATH_BUILTIN(F_PathSetClosed) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->SetClosed(RValue_ArgBool(args, 1));
}
PATH_BUILTIN(F_PathSetKind) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->SetKind(RValue_ArgInt32(args, 1));
}
PATH_BUILTIN(F_PathSetPrecision) {
  (void)argc;
  (void)result;
  if (CMotionPath* p = pathArg(args)) p->SetPrecision(RValue_ArgInt32(args, 1));
}
PATH_BUILTIN(F_PathGetClosed) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  // The null test comes first and short-circuits, so a path that does not exist reads as not
  // closed. A script that must tell the two apart needs path_exists.
  setBool(result, p && p->Closed());
}
PATH_BUILTIN(F_PathGetKind) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  // -1 stands for a path that does not exist. The getters for number, precision and length follow
  // the same rule.
  Builtin_SetReal(result, p ? p->Kind() : -1);
}
PATH_BUILTIN(F_PathGetNumber) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  Builtin_SetReal(result, p ? p->PointCount() : -1);
}
PATH_BUILTIN(F_PathGetPrecision) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  Builtin_SetReal(result, p ? p->Precision() : -1);
}
PATH_BUILTIN(F_PathGetLength) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  Builtin_SetReal(result, p ? p->Length() : -1);
}
// The index goes straight to PathTable_Name with no existence test here, so the answer for an
// unknown index is the table's.
PATH_BUILTIN(F_PathGetName) {
  (void)argc;
  Builtin_SetString(result, PathTable_Name(RValue_ArgInt32(args, 0)));
}

// One body serves three script functions: Component 0 picks x, 1 picks y and any other value picks
// speed. The choice is fixed at compile time by the rows in Path_ProvideBuiltins. An unknown path
// gives -1, which a real coordinate can also be.
template <int Component>
PATH_BUILTIN(F_PathGetPointComponent) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  if (!p) return Builtin_SetReal(result, -1);
  const PathPoint q = p->GetPoint(RValue_ArgInt32(args, 1));
  Builtin_SetReal(result, Component == 0 ? q.x : Component == 1 ? q.y : q.speed);
}

// Same selection as F_PathGetPointComponent, but argument 1 is a position along the path instead
// of a point number. Instance_AdvancePath uses the same scale, with 0 for the start and 1 for the
// end.
template <int Component>
PATH_BUILTIN(F_PathGetPositionComponent) {
  (void)argc;
  CMotionPath* p = pathArg(args);
  if (!p) return Builtin_SetReal(result, -1);
  const PathComputedPoint q = p->GetPosition(RValue_ArgFloat(args, 1));
  Builtin_SetReal(result, Component == 0 ? q.x : Component == 1 ? q.y : q.speed);
}

}  // namespace

// The number in each row counts the arguments its handler reads: path_add_point has 4 because it
// reads indices 0 to 3. Handlers pick arguments by fixed index, so change the row and the handler
// together. path_get_name and path_name share one handler and therefore always agree.
void Path_ProvideBuiltins() {
  static const BuiltinRow rows[] = {
      {"path_add", F_PathAdd, 0},
      {"path_add_point", F_PathAddPoint, 4},
      {"path_insert_point", F_PathInsertPoint, 5},
      {"path_change_point", F_PathChangePoint, 5},
      {"path_delete_point", F_PathDeletePoint, 2},
      {"path_clear_points", F_PathClearPoints, 1},
      {"path_append", F_PathAppend, 2},
      {"path_assign", F_PathAssign, 2},
      {"path_delete", F_PathDelete, 1},
      {"path_duplicate", F_PathDuplicate, 1},
      {"path_exists", F_PathExists, 1},
      {"path_flip", F_PathFlip, 1},
      {"path_mirror", F_PathMirror, 1},
      {"path_reverse", F_PathReverse, 1},
      {"path_rotate", F_PathRotate, 2},
      {"path_rescale", F_PathRescale, 3},
      {"path_shift", F_PathShift, 3},
      {"path_set_closed", F_PathSetClosed, 2},
      {"path_set_kind", F_PathSetKind, 2},
      {"path_set_precision", F_PathSetPrecision, 2},
      {"path_get_closed", F_PathGetClosed, 1},
      {"path_get_kind", F_PathGetKind, 1},
      {"path_get_number", F_PathGetNumber, 1},
      {"path_get_precision", F_PathGetPrecision, 1},
      {"path_get_length", F_PathGetLength, 1},
      {"path_get_name", F_PathGetName, 1},
      {"path_name", F_PathGetName, 1},
      {"path_get_point_x", F_PathGetPointComponent<0>, 2},
      {"path_get_point_y", F_PathGetPointComponent<1>, 2},
      {"path_get_point_speed", F_PathGetPointComponent<2>, 2},
      {"path_get_x", F_PathGetPositionComponent<0>, 2},
      {"path_get_y", F_PathGetPositionComponent<1>, 2},
      {"path_get_speed", F_PathGetPositionComponent<2>, 2},
  };
  for (const BuiltinRow& r : rows) Builtin_Provide(r.name, r.implementation);
}
