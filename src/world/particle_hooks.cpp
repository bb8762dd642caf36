#include "world/particle_hooks.h"

#include <vector>

#include "world/layers.h"
#include "world/pending_lists.h"

ParticleHooks Particle_Hooks;

void ApplyPendingParticleMoves() {
  // An attach never queues again, but take the list first all the same.
  static std::vector<int32_t> moving;
  moving.clear();
  moving.swap(PendingParticleMoveList);
  if (Particle_Hooks.attachToLayer)
    for (int32_t id : moving) Particle_Hooks.attachToLayer(id);
  moving.clear();
  if (PendingParticleMoveList.empty()) PendingParticleMoveList.swap(moving);
}

CRoomLayerParticles* Layer_NewParticleElement() {
  auto* e = new CRoomLayerParticles;
  e->initialised = true;
  return e;
}
