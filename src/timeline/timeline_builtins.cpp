// The timeline_* built-ins over the timeline table.
#include "core/console.h"
#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/builtins_rows.h"
#include "timeline/timeline.h"

namespace {

// Gives a built-in the common signature. The self and other parameters are unnamed, as none of the
// functions here use them.
#define TL_BUILTIN(name) void name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

void setBool(RValue& r, bool b) {
  Builtin_SetReal(r, b ? 1.0 : 0.0);
}

// Null for an index without a timeline, so callers must test it.
CTimeLine* timelineArg(RValue* args) {
  return TimeLine_Get(RValue_ArgInt32(args, 0));
}

TL_BUILTIN(F_TimelineAdd) {
  (void)argc;
  (void)args;
  Builtin_SetReal(result, TimeLine_Add());
}

TL_BUILTIN(F_TimelineDelete) {
  (void)argc;
  const int32_t index = RValue_ArgInt32(args, 0);
  if (!TimeLine_Exists(index)) {
    // Set before the error is raised, so the result holds a value if the call returns.
    setBool(result, false);
    return Runtime_FatalError("Trying to delete non-existing timeline.");
  }
  setBool(result, TimeLine_Delete(index));
}

TL_BUILTIN(F_TimelineExists) {
  (void)argc;
  setBool(result, TimeLine_Exists(RValue_ArgInt32(args, 0)));
}

TL_BUILTIN(F_TimelineName) {
  (void)argc;
  Builtin_SetString(result, TimeLine_GetName(RValue_ArgInt32(args, 0)));
}

TL_BUILTIN(F_TimelineClear) {
  (void)argc;
  (void)result;
  // Drops the moments but keeps the timeline, so its index still exists.
  if (CTimeLine* t = timelineArg(args)) t->Clear();
}

TL_BUILTIN(F_TimelineMomentAdd) {
  (void)argc;
  (void)args;
  (void)result;
  // Reports itself on the console and changes nothing.
  DebugConsole->WriteFormatted("timeline_moment_add :: deprecated function\n");
}

TL_BUILTIN(F_TimelineMomentAddScript) {
  (void)argc;
  (void)result;
  CTimeLine* t = timelineArg(args);
  if (!t) return;
  const int32_t time = RValue_ArgInt32(args, 1), script = RValue_ArgInt32(args, 2);
  // Adding refuses a taken time and setting refuses a free one, so the lookup picks the one that
  // will act.
  if (t->FindMoment(time) < 0)
    t->AddMomentScript(time, script);
  else
    t->SetMomentScript(time, script);
}

TL_BUILTIN(F_TimelineMomentClear) {
  (void)argc;
  (void)result;
  if (CTimeLine* t = timelineArg(args)) t->RemoveMoment(RValue_ArgInt32(args, 1));
}

TL_BUILTIN(F_TimelineSize) {
  (void)argc;
  CTimeLine* t = timelineArg(args);
  // A missing timeline gives -1, which tells it apart from an empty one with size 0.
  Builtin_SetReal(result, t ? t->MomentCount() : -1);
}

TL_BUILTIN(F_TimelineMaxMoment) {
  (void)argc;
  CTimeLine* t = timelineArg(args);
  // The times ascend, so the last entry is the greatest. An empty timeline asks for moment -1,
  // which MomentTime answers with 0; a missing one gives -1.
  Builtin_SetReal(result, t ? t->MomentTime(t->MomentCount() - 1) : -1);
}

}  // namespace

void TimeLine_ProvideBuiltins() {
  Builtin_Provide("timeline_add", F_TimelineAdd);
  Builtin_Provide("timeline_delete", F_TimelineDelete);
  Builtin_Provide("timeline_exists", F_TimelineExists);
  Builtin_Provide("timeline_name", F_TimelineName);
  Builtin_Provide("timeline_clear", F_TimelineClear);
  Builtin_Provide("timeline_moment_add", F_TimelineMomentAdd);
  Builtin_Provide("timeline_moment_add_script", F_TimelineMomentAddScript);
  Builtin_Provide("timeline_moment_clear", F_TimelineMomentClear);
  Builtin_Provide("timeline_size", F_TimelineSize);
  Builtin_Provide("timeline_max_moment", F_TimelineMaxMoment);
}
