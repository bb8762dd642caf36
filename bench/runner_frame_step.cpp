// The frame step and event dispatch over many instances, against calling the same handlers in a
// plain loop: what the dispatcher itself costs per handler.
#include <benchmark/benchmark.h>

#include "runner/frame_step.h"
#include "runner/game_load.h"
#include "runner/startup.h"
#include "runner/wad_link.h"
#include "script/compiled_link.h"
#include "wadbuild/chunks.h"
#include "world/bbox.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_type.h"
#include "world/room.h"

namespace {

volatile double g_sink = 0;

RValue* onStep(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  auto* i = static_cast<CInstance*>(self);
  i->x += 1;
  g_sink = g_sink + i->x;
  return r;
}
RValue* onDraw(VXObjectBase* self, VXObjectBase*, RValue* r, int32_t, RValue**) {
  g_sink = g_sink + static_cast<CInstance*>(self)->y;
  return r;
}

FunctionRef g_ids[2];
CompiledEntry g_table[] = {{"ars_Object_obj_bench_Step_0", onStep, &g_ids[0]},
                           {"ars_Object_obj_bench_Draw_0", onDraw, &g_ids[1]}};
VariableRef* g_vars[] = {nullptr};
FunctionRef* g_fns[] = {nullptr};
CompiledTables g_tables{0, 0, 2, g_vars, g_fns, g_table};

struct Scene {
  CGameRoom* room = nullptr;
  explicit Scene(int count) {
    CompiledCode_SetTables(&g_tables);
    wadbuild::WadBuilder b;
    wadbuild::writeGen8(b, wadbuild::Gen8Fields{});
    std::vector<wadbuild::ObjectDesc> o(1);
    o[0].name = "obj_bench";
    o[0].events = {{3, 0, 0}, {8, 0, 1}};
    wadbuild::writeObjt(b, 17, o);
    GameWad_SetData(b.build());
    WadLink_CompiledCodeLink();
    GameWad_ReadHeader();
    LoadGameData();
    EventObjectLists_Build();
    room = new CGameRoom;
    SetCurrentRoom(room);
    for (int k = 0; k < count; ++k) room->AddInstance(static_cast<float>(k % 160), 10, 0, 0);
  }
  ~Scene() {
    SetCurrentRoom(nullptr);
    delete room;
    Runner_Shutdown();
    CompiledCode_SetTables(nullptr);
    CompiledCode_Unload();
  }
};

void BM_FrameStepWithStepAndDraw(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DoAStep();
    // The room drawing runs each visible instance's Draw event the same way.
    for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom)
      PerformInstanceEvent(i, i, EV_DRAW, 0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_FrameStepWithStepAndDraw)->Arg(10000);

// The frame step's own share: the same step as above without the draw events.
void BM_FrameStepAlone(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) DoAStep();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameStepAlone)->Arg(1)->Arg(1000)->Arg(10000);

// As above with every instance showing one 4-frame sprite that has no sequence.
bool fourFrames(int32_t, CollisionSpriteInfo* out) {
  *out = CollisionSpriteInfo{};
  out->frameCount = 4;
  return true;
}
bool noSequence(CInstance*) {
  return false;
}
// Every instance of the scene shows sprite 0 while it lives; the hooks are put back after.
struct SpritedScene : Scene {
  const CollisionSpriteHooks sprites = CollisionSprite_Hooks;
  const SpriteSequenceHooks sequences = SpriteSequence_Hooks;
  explicit SpritedScene(int count) : Scene(count) {
    CollisionSprite_Hooks.lookup = fourFrames;
    SpriteSequence_Hooks.animate = noSequence;
    for (CInstance* i = room->activeInstances.first; i; i = i->nextInRoom) i->spriteIndex = 0;
  }
  ~SpritedScene() {
    CollisionSprite_Hooks = sprites;
    SpriteSequence_Hooks = sequences;
  }
};
void BM_FrameStepAloneWithSprites(benchmark::State& state) {
  SpritedScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) DoAStep();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameStepAloneWithSprites)->Arg(10000);

// The update stage's walk alone (previous positions and the animation step), over instances
// with no sprite and over instances that all show one sprite.
void BM_UpdateWalk(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Step_UpdateInstances());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateWalk)->Arg(1000)->Arg(10000);

void BM_UpdateWalkWithSprites(benchmark::State& state) {
  SpritedScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Step_UpdateInstances());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UpdateWalkWithSprites)->Arg(10000);

// As the step alone, with one instance destroyed and one created each frame, so that every frame
// starts with a changed instance list.
void BM_FrameStepAloneWithChurn(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DestroyInstance(scene.room->activeInstances.first);
    CreateInstanceAtDepth(0, 0, 10, 0, nullptr);
    DoAStep();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameStepAloneWithChurn)->Arg(10000);

// The motion pass over instances that have nothing to move, the common case.
void BM_MotionPassNothingToMove(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) HandleInstanceMovement(false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MotionPassNothingToMove)->Arg(1000)->Arg(10000);

// Gives one instance in a thousand a speed.
void moveAFew(const Scene& scene) {
  int k = 0;
  for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom)
    if (k++ % 1000 == 0) i->SetHSpeed(0.25f);
}

// The motion pass where one instance in a thousand moves: the pass walks every instance.
void BM_MotionPassAFewMoving(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  moveAFew(scene);
  for (auto _ : state) HandleInstanceMovement(false);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MotionPassAFewMoving)->Arg(1000)->Arg(10000);

// The step alone in that room.
void BM_FrameStepAloneAFewMoving(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  moveAFew(scene);
  for (auto _ : state) DoAStep();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameStepAloneAFewMoving)->Arg(10000);

// The step pass alone: each instance's step handler through the object's instance list.
void BM_StepPass(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) HandleStep(EV_STEP_NORMAL);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepPass)->Arg(1000)->Arg(10000);

void BM_PlainLoopOverTheSameHandlers(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  RValue result{};
  for (auto _ : state) {
    for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom)
      onStep(i, i, &result, 0, nullptr);
    for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom)
      onDraw(i, i, &result, 0, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PlainLoopOverTheSameHandlers)->Arg(10000);

// The loop above lets the compiler inline both handlers into it; a compiled handler is always
// reached through its table's pointer, so this is the plain loop the dispatcher can be held to.
void BM_PlainLoopThroughTheHandlerPointers(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  RValue result{};
  CompiledFunction step = g_table[0].function, draw = g_table[1].function;
  benchmark::DoNotOptimize(step);
  benchmark::DoNotOptimize(draw);
  for (auto _ : state) {
    for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom) step(i, i, &result, 0, nullptr);
    for (CInstance* i = scene.room->activeInstances.first; i; i = i->nextInRoom) draw(i, i, &result, 0, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_PlainLoopThroughTheHandlerPointers)->Arg(10000);

void BM_PerformEventPerHandler(benchmark::State& state) {
  Scene scene(1);
  CInstance* i = scene.room->activeInstances.first;
  for (auto _ : state) PerformEvent(i, i, 0, EV_STEP, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PerformEventPerHandler);

void BM_DirectHandlerCall(benchmark::State& state) {
  Scene scene(1);
  CInstance* i = scene.room->activeInstances.first;
  RValue result{};
  for (auto _ : state) onStep(i, i, &result, 0, nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectHandlerCall);

// As above through the handler's pointer, which the compiler cannot inline.
void BM_HandlerCallThroughItsPointer(benchmark::State& state) {
  Scene scene(1);
  CInstance* i = scene.room->activeInstances.first;
  RValue result{};
  CompiledFunction step = g_table[0].function;
  benchmark::DoNotOptimize(step);
  for (auto _ : state) step(i, i, &result, 0, nullptr);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandlerCallThroughItsPointer);

}  // namespace
