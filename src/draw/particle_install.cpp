/*
 * Connects the particle code to the runner by registering functions for its stages and filling the
 * hook table that the world code calls through.
 */
#include "draw/particle_install.h"

#include "draw/particles.h"
#include "runner/neighbours.h"
#include "world/particle_hooks.h"

namespace {

void endGame() {
  // Before the device goes at shutdown; drawing makes them again when a new pass needs them.
  Particles_ReleaseShapeTextures();
}

}  // namespace

void Particles_Install() {
  Neighbours_AddFamily(FamilyStep::Particle, Particle_RegisterBuiltins);
  Neighbours_AddStageHook(RunnerStage::InitSubsystems, Particles_Init);
  // Image pointers are dropped before the chunks load and looked up again afterwards, so none from
  // earlier data stays in use.
  Neighbours_AddStageHook(RunnerStage::BeforeChunks, Particles_ClearShapeImages);
  Neighbours_AddStageHook(RunnerStage::AfterChunks, Particles_BindShapeImages);
  Neighbours_AddStageHook(RunnerStage::PrepareGraphics, Particles_CreateShapeTextures);
  Neighbours_AddStageHook(RunnerStage::EndGame, endGame);
  Neighbours_AddStageHook(RunnerStage::Shutdown, Particles_FreeAll);
  // Assigned directly, so a later assignment would replace these handlers.
  Particle_Hooks.updateAll = ParticleSystem_UpdateAll;
  Particle_Hooks.attachToLayer = PartSystem_AttachToLayer;
  Particle_Hooks.roomStart = Particles_RoomStart;
  Particle_Hooks.roomEnd = Particles_RoomEnd;
  Particle_Hooks.clearEffects = Effects_Clear;
}
