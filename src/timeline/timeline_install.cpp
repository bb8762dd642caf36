#include "timeline/timeline_install.h"

#include "core/runtime_error.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"
#include "timeline/anim_curve.h"
#include "timeline/timeline.h"

namespace {

void loadTimelines(uint32_t body, uint32_t length) {
  TimeLine_Load(body, length);
}

void prepare() {
  TimeLine_Prepare();  // compiled moments always prepare
}

void loadCurves(uint32_t body, uint32_t length) {
  AnimCurve_Load(body, length);
}

void provideBuiltins() {
  TimeLine_ProvideBuiltins();
  AnimCurve_ProvideBuiltins();
}

void shutdown() {
  TimeLine_Free();
  AnimCurve_FreeAll();
  // Member names are numbered afresh by the next pass: its prototypes are made anew.
  AnimCurve_ForgetPrototypes();
}

const char* curveName(int32_t index) {
  return AnimCurve_GetName(index);
}

int32_t findTimeline(const char* name) {
  return TimeLine_FindByName(name);
}

const char* timelineName(int32_t index) {
  return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
}

}  // namespace

void Timeline_Install() {
  TimelineLayer layer;
  layer.handleTimelines = TimeLine_HandleInstances;
  Neighbours_SetTimelineLayer(layer);
  Neighbours_AddChunkReader("TMLN", loadTimelines);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, TimeLine_Init);
  Neighbours_AddStageHook(RunnerStage::PrepareTimelines, prepare);
  Neighbours_AddChunkReader("ACRV", loadCurves);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, AnimCurve_FreeAll);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);
  Asset_SetTable(ASSET_TIMELINE, findTimeline, timelineName);
  Asset_SetCount(ASSET_TIMELINE, TimeLine_CountAll);
  Asset_SetTable(ASSET_ANIMCURVE, AnimCurve_Find, curveName);
  Asset_SetCount(ASSET_ANIMCURVE, AnimCurve_Count);
  RuntimeErrorHooks hooks = RuntimeError_Hooks();
  hooks.timelineName = TimeLine_GetName;
  RuntimeError_SetHooks(hooks);
}
