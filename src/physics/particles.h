// The world's particle system (liquid and soft-body particles): per-particle flags, position,
// velocity, colour and user data; groups over contiguous index ranges; a solver run in each
// sub-step of the world (pressure and static pressure, damping, viscosity, powder, surface
// tension, colour mixing, repulsion between groups, solid groups, springs and elastic groups,
// reactive pairing, barriers, rigid groups, walls, and collision with the library's fixtures).
//
// Flag values are the published ones games pass unchanged.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <utility>
#include <vector>

enum ParticleFlag : uint32_t {
  kParticleWater = 0,
  kParticleZombie = 1u << 1,
  kParticleWall = 1u << 2,
  kParticleSpring = 1u << 3,
  kParticleElastic = 1u << 4,
  kParticleViscous = 1u << 5,
  kParticlePowder = 1u << 6,
  kParticleTensile = 1u << 7,
  kParticleColourMixing = 1u << 8,
  kParticleDestructionListener = 1u << 9,
  kParticleBarrier = 1u << 10,
  kParticleStaticPressure = 1u << 11,
  kParticleReactive = 1u << 12,
  kParticleRepulsive = 1u << 13,
};

enum ParticleGroupFlag : uint32_t {
  kGroupSolid = 1u << 0,
  kGroupRigid = 1u << 1,
  kGroupCanBeEmpty = 1u << 2,
  kGroupWillBeDestroyed = 1u << 3,
  kGroupNeedsUpdateDepth = 1u << 4,
};

struct ParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct ParticleDef {
  uint32_t flags = 0;
  b2Vec2 position{0, 0};
  b2Vec2 velocity{0, 0};
  ParticleColour colour;
  int64_t userData = 0;
};

struct ParticleGroupDef {
  enum Shape : uint8_t { kNone, kCircle, kPolygon };
  uint32_t flags = 0, groupFlags = 0;
  b2Vec2 position{0, 0};
  float angle = 0;
  b2Vec2 linearVelocity{0, 0};
  float angularVelocity = 0;
  ParticleColour colour;
  float strength = 1;
  bool destroyAutomatically = true;
  int64_t userData = 0;
  Shape shape = kNone;
  float circleRadius = 0;
  std::vector<b2Vec2> vertices;  // polygon (a box is four)
  bool boxShape = false;         // the four vertices of a box, not script points
};

struct ParticleGroup {
  int32_t first = 0, last = 0;  // [first, last)
  uint32_t groupFlags = 0;
  float strength = 1;
  bool destroyAutomatically = true;
  int64_t userData = 0;
  b2Transform transform;
  // Rigid-group motion and the mass figures, refreshed each step.
  float mass = 0, inertia = 0;
  b2Vec2 centre{0, 0}, linearVelocity{0, 0};
  float angularVelocity = 0;
  bool live = true;
  bool depthStale = true;  // a solid group's depths wait for the next step's contacts
};

class ParticleSystem {
 public:
  ParticleSystem();
  int32_t CreateParticle(const ParticleDef& def);
  // Marks it for removal at the next step (out of range: nothing).
  void DestroyParticle(int32_t index);
  int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
  // A group's id (index into groups), or -1 when the system is full.
  int32_t CreateGroup(const ParticleGroupDef& def);
  void DestroyGroupParticles(int32_t group);
  // The particles of from become part of to; from goes.
  void JoinGroups(int32_t to, int32_t from);
  void Step(float dt, const b2Vec2& gravity, b2World* world);
  // Drops zombie particles, keeps group ranges contiguous.
  void Compact();
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(flags.size()); }
  int32_t MaxCount() const { return maxCount; }
  void SetMaxCount(int32_t n);
  void SetRadius(float r);
  float Radius() const { return radius; }
  ParticleGroup* Group(int32_t id);
  void UpdateGroupFigures(ParticleGroup& g) const;

  // Per particle.
  std::vector<uint32_t> flags;
  std::vector<b2Vec2> positions, velocities;
  std::vector<ParticleColour> colours;
  std::vector<int64_t> userData;
  std::vector<int32_t> groupOf;  // group id or -1

  std::vector<ParticleGroup> groups;
  int32_t maxCount = 0;  // 0: no limit
  float radius = 1, density = 1, damping = 1, gravityScale = 1;
  float pressureStrength = 0.05f, viscousStrength = 0.25f, powderStrength = 0.5f, springStrength = 0.25f,
        elasticStrength = 0.25f;
  float surfaceTensionPressureStrength = 0.2f, surfaceTensionNormalStrength = 0.2f, repulsiveStrength = 1,
        ejectionStrength = 0.5f, staticPressureStrength = 0.005f, staticPressureRelaxation = 0.2f;
  int32_t staticPressureIterations = 8;
  int32_t colourMixingStrength256 = 128;  // a half of the difference a step, in 1/256ths

  // A group's flags as scripts set them: turning it solid asks for its depths again.
  void SetGroupFlags(ParticleGroup& g, uint32_t groupFlags);
  // Pairs (springs, elastic links and barrier segments) held between particles.
  int32_t PairCount() const { return static_cast<int32_t>(springs_.size()); }
  // How far inside its solid group a particle lies (metres; 0 at the surface and outside).
  float Depth(int32_t i) const { return depth_[static_cast<size_t>(i)]; }

 private:
  struct Pair {
    int32_t a, b;
    float restLength, strength;
  };
  struct Contact {
    int32_t a, b;
    float weight;
    b2Vec2 normal;
  };
  void findContacts();
  void makeReactivePairs();
  void updateDepths();
  void solveRepulsive(float dt);
  void solveTensile(float dt);
  void solveSolid(float dt);
  void solveColourMixing();
  void solveStaticPressure(float dt);
  void solveBarrier(float dt);
  void dampFixtureContact(int32_t i, b2Body* body, const b2Vec2& n, float dist, float dt);
  void solvePressure(float dt);
  void solveViscous();
  void solvePowder(float dt);
  void solveSprings(float dt);
  void solveRigid(float dt);
  void solveCollision(float dt, b2World* world);
  void addSprings(int32_t from, int32_t to, float strength, float reach);
  float particleMass() const;
  std::vector<Pair> springs_;
  std::vector<Contact> contacts_;
  // Kept between steps so a warm step allocates nothing.
  std::vector<float> weights_, pressure_, scratch_;
  std::vector<b2Vec2> normals_;
  // Per particle, kept in step with the public arrays.
  std::vector<float> depth_, staticPressure_;
  uint32_t allFlags_ = 0;  // every particle's flags or'ed, this step
  bool orderValid_ = false;  // order_ still a permutation of today's indices
  std::vector<int32_t> cellIndex_, order_, newIndex_;
  std::vector<std::pair<int64_t, int64_t>> cells_;
  std::vector<b2Fixture*> found_;
};
