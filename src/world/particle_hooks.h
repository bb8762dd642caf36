// What the rooms and the frame step need of the particle systems, which live in the drawing
// area above; that area fills these at start-up (null: no particles). A system shown on a room
// layer is an element of kind 6 whose systemId is the system's id.
#pragma once

#include <cstdint>

struct CRoomLayerParticles;

struct ParticleHooks {
  // The frame step, after the end-step events.
  void (*updateAll)() = nullptr;
  // One system of the pending move list goes to the layer of its depth.
  void (*attachToLayer)(int32_t system) = nullptr;
  // Room start, after the new room's layer elements are initialised; room end, before the
  // room's layers are released.
  void (*roomStart)() = nullptr;
  void (*roomEnd)() = nullptr;
  // At the start of every room start: the preset effects lose their particles.
  void (*clearEffects)() = nullptr;
};
extern ParticleHooks Particle_Hooks;

constexpr int32_t kParticleElement = 6;

// Every system of the pending move list is attached, in order; the list is emptied.
void ApplyPendingParticleMoves();
// A new, empty particle-system element (owned by the layer that takes it).
CRoomLayerParticles* Layer_NewParticleElement();
