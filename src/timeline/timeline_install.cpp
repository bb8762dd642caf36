/*
 * Connects timelines, animation curves and sequences to the runner. Timeline_Install registers
 * chunk readers, stage hooks, asset lookups and event hooks, and the small functions above it
 * adapt the modules' own functions to the signatures those expect. Tables are emptied before the
 * chunks are read, filled by the readers, prepared once the sprites are there, and freed at
 * shutdown.
 */
#include "timeline/timeline_install.h"

#include "core/runtime_error.h"
#include "runner/neighbours.h"
#include "script/builtin_vars_registry.h"
#include "script/builtins_resource.h"
#include "timeline/anim_curve.h"
#include "timeline/sequence.h"
#include "timeline/sequence_layer.h"
#include "timeline/sprite_sequence.h"
#include "timeline/timeline.h"
#include "window/gestures.h"
#include "world/events.h"
#include "world/room.h"

namespace {

void loadTimelines(uint32_t body, uint32_t length) {
  // The loader's bool is dropped, since a chunk reader returns nothing.
  TimeLine_Load(body, length);
}

void prepare() {
  TimeLine_Prepare();  // compiled moments always prepare
  // Every sprite is read by now.
  SpriteSequence_LoadAll();
  Sequence_Prepare();
}

void loadCurves(uint32_t body, uint32_t length) {
  AnimCurve_Load(body, length);
}

void loadSequences(uint32_t body, uint32_t length) {
  Sequence_Load(body, length);
}

void provideBuiltins() {
  TimeLine_ProvideBuiltins();
  AnimCurve_ProvideBuiltins();
  Sequence_ProvideBuiltins();
}

// Empties what an earlier load left behind before new chunks fill the tables. Timelines are not in
// here: TimeLine_Init is hooked to the same stage for them.
void beforeChunks() {
  SpriteSequence_FreeAll();
  Sequence_FreeAll();
  Sequence_ResetCounters();
}

void shutdown() {
  TimeLine_Free();
  SpriteSequence_FreeAll();
  Sequence_FreeAll();
  // Member names are numbered afresh by the next pass: its prototypes are made anew.
  AnimCurve_ForgetPrototypes();
  SeqScript_ForgetPrototypes();
}

const char* curveName(int32_t index) {
  return AnimCurve_GetName(index);
}

int32_t findTimeline(const char* name) {
  return TimeLine_FindByName(name);
}

// Null for a missing timeline, where TimeLine_GetName would give the text "<undefined>" and pass
// for a real name.
const char* timelineName(int32_t index) {
  return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
}

int32_t sequenceCount() {
  return SequenceManager::SequenceTableLength();
}

void broadcastStep(int32_t subKind) {
  SequenceManager::BroadcastEvent(CurrentRoom, 3, subKind);
}

void stepSequences() {
  SequenceInstances_Step(CurrentRoom);
}

void postSpriteEvents() {
  // The queue is cleared after posting, so a message queued in this step is not posted again in
  // the next.
  Sequence_PostSpriteEvents();
  SeqEvents_ClearQueue();
}

void broadcastAsync(int32_t kind, int32_t subKind) {
  SequenceManager::BroadcastEvent(CurrentRoom, kind, subKind);
}

// Event data of a sequence comes first; -1 there means none, and the gesture's event data is
// returned instead.
bool getEventData(VXObjectBase*, int32_t, RValue* out) {
  *out = RValue_Real(Sequence_EventData != -1 ? Sequence_EventData : Gesture_EventData());
  return true;
}

}  // namespace

void Timeline_Install() {
  // Fields not assigned below keep the defaults of TimelineLayer.
  TimelineLayer layer;
  layer.handleTimelines = TimeLine_HandleInstances;
  layer.broadcastStep = broadcastStep;
  layer.stepSequences = stepSequences;
  layer.postSpriteEvents = postSpriteEvents;
  Neighbours_SetTimelineLayer(layer);
  Neighbours_AddChunkReader("TMLN", loadTimelines);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, TimeLine_Init);
  Neighbours_AddStageHook(RunnerStage::PrepareTimelines, prepare);
  Neighbours_AddChunkReader("ACRV", loadCurves);
  Neighbours_AddChunkReader("SEQN", loadSequences);
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, beforeChunks);
  Neighbours_AddStageHook(RunnerStage::ProvideBuiltins, provideBuiltins);
  Neighbours_AddStageHook(RunnerStage::Shutdown, shutdown);
  Neighbours_AddFamily(FamilyStep::Vexa, LayerSequence_RegisterBuiltins);
  Asset_SetTable(ASSET_TIMELINE, findTimeline, timelineName);
  Asset_SetCount(ASSET_TIMELINE, TimeLine_CountAll);
  Asset_SetTable(ASSET_ANIMCURVE, AnimCurve_Find, curveName);
  Asset_SetCount(ASSET_ANIMCURVE, AnimCurve_Count);
  Asset_SetTable(ASSET_SEQUENCE, Sequence_Find, Sequence_GetName);
  Asset_SetCount(ASSET_SEQUENCE, sequenceCount);
  Events_SequenceBroadcast = broadcastAsync;
  SequenceLayer_Install();
  SpriteSequence_InstallHooks();
  BuiltinVar_Provide("event_data", getEventData, nullptr);
  // The current hooks are fetched, changed in one field and set again, so the hooks other modules
  // put there survive. Error reports take TimeLine_GetName directly and so show "<undefined>" for
  // a missing timeline.
  RuntimeErrorHooks hooks = RuntimeError_Hooks();
  hooks.timelineName = TimeLine_GetName;
  RuntimeError_SetHooks(hooks);
}
