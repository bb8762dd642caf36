#include "timeline/timeline_install.h"

#include "core/runtime_error.h"
#include "runner/neighbours.h"
#include "script/builtins_resource.h"
#include "timeline/timeline.h"

namespace {

void loadTimelines(uint32_t body, uint32_t length) {
  TimeLine_Load(body, length);
}

void prepare() {
  TimeLine_Prepare();  // compiled moments always prepare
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
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, TimeLine_ProvideBuiltins);
  Neighbours_AddStageHook(RunnerStage::Shutdown, TimeLine_Free);
  Asset_SetTable(ASSET_TIMELINE, findTimeline, timelineName);
  Asset_SetCount(ASSET_TIMELINE, TimeLine_CountAll);
  RuntimeErrorHooks hooks = RuntimeError_Hooks();
  hooks.timelineName = TimeLine_GetName;
  RuntimeError_SetHooks(hooks);
}
