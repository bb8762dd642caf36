// Particle types, systems and emitters, addressed by integer ids.
//
// Tables: types and systems are slots of pointers (null = free, the first free slot is taken,
// else the table grows by one); emitters live by value in their system and are reused by the
// exists flag. Ids are therefore reused lowest first.
//
// A system's particles are held by value in creation order (index 0 the oldest); entries from
// the count up to the capacity are spare records. The capacity grows to count + 100 when one
// more is needed (a burst of n raises it to count + n first). A system holds as many particles
// as a script asks for up to a gigabyte of records; a creation or burst past that is refused
// whole with a line on the debug console. Step and death types that create each other in a
// cycle stop spawning once a life pass has gone through more generations than there are type
// slots. After warm-up an update allocates nothing: dead particles are removed by one
// compaction that copies records in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kParticleShapeCount = 14;

struct PartType {
  int32_t sprite = -1;
  bool animate = true, stretch = false, randomFrame = false;
  int32_t shape = 0;
  float sizeMin = 1, sizeMax = 1, sizeIncrement = 0, sizeWiggle = 0;
  float xScale = 1, yScale = 1;
  int32_t lifeMin = 100, lifeMax = 100;
  int32_t deathType = 0, deathNumber = 0;
  int32_t stepType = 0, stepNumber = 0;
  float speedMin = 0, speedMax = 0, speedIncrement = 0, speedWiggle = 0;
  float directionMin = 0, directionMax = 0, directionIncrement = 0, directionWiggle = 0;
  float gravityAmount = 0, gravityDirection = 270;
  float orientationMin = 0, orientationMax = 0, orientationIncrement = 0, orientationWiggle = 0;
  bool orientationRelative = false;
  // 0 one colour, 1 two (fade), 2 three (middle at half life), 3 RGB ranges, 4 HSV ranges, 5 mix.
  int32_t colourMode = 0;
  int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
  float alphaStart = 1, alphaMiddle = 1, alphaEnd = 1;
  bool additive = false;
};

struct PartEmitter {
  bool exists = false;
  // Particles per update; -n makes one with a chance of one in n.
  int32_t streamNumber = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = 0;  // 0 linear, 1 gaussian, 2 inverse gaussian
  int32_t shape = 0;         // 0 rectangle, 1 ellipse, 2 diamond, 3 line
  int32_t streamType = 0;
};

struct PartParticle {
  bool alive = false;
  int32_t type = 0;
  int32_t age = 0, lifetime = 0;
  float x = 0, y = 0, xPrevious = 0, yPrevious = 0;
  float speed = 0, direction = 0, angle = 0;
  int32_t colour = 0;
  float alpha = 0, size = 0;
  int32_t startFrame = 0;
  int32_t seed = 0;  // 0-99999: the phase of the wiggles
};

struct PartSystem {
  int32_t capacity = 0, count = 0;
  std::vector<PartParticle> particles;  // capacity entries
  std::vector<PartEmitter> emitters;
  size_t emitterHint = 0;  // every emitter below it exists
  bool oldToNew = true;
  float depth = 0;
  float x = 0, y = 0;
  bool autoUpdate = true, autoDraw = true;
  int32_t layerElement = -1;
  bool destroyAtRoomEnd = false;
};

// Random range: min when max - min <= 0 (no draw); distribution 1 gaussian, 2 inverse gaussian.
float Particles_RandomInRange(float min, float max, int32_t distribution);
// Direction (degrees, 0-360) and speed of a velocity whose y grows downward; a zero vector
// keeps the direction given.
void Particle_VectorToDirection(float vx, float vy, float* direction, float* speed);

int32_t PartType_Create();
void PartType_Destroy(int32_t id);
void PartType_Clear(int32_t id);
bool PartType_Exists(int32_t id);
PartType* PartType_Get(int32_t id);
int32_t PartTypes_Count();

// layer: a layer id or -1 (the current room at depth 0); -1 when no layer element can be made.
int32_t PartSystem_Create(int32_t layer, bool persistent);
void PartSystem_Destroy(int32_t id);
void PartSystem_Reset(int32_t id);
bool PartSystem_Exists(int32_t id);
PartSystem* PartSystem_Get(int32_t id);
void PartSystem_Update(int32_t id);
void PartSystem_SetPosition(int32_t id, float x, float y);
void PartSystem_SetAutoUpdate(int32_t id, bool on);
void PartSystem_SetAutoDraw(int32_t id, bool on);
void PartSystem_SetDrawOrder(int32_t id, bool oldToNew);
// Stores the depth and queues the system once for a move to the layer of that depth.
void PartSystem_SetDepth(int32_t id, float depth);
int32_t PartSystem_ParticleCount(int32_t id);
void PartSystem_ClearParticles(int32_t id);
int32_t PartSystems_Count();
int32_t PartSystems_SlotCount();
int32_t PartEmitters_Count();

int32_t PartEmitter_Create(int32_t system);
void PartEmitter_Destroy(int32_t system, int32_t emitter);
void PartEmitter_DestroyAll(int32_t system);
bool PartEmitter_Exists(int32_t system, int32_t emitter);
void PartEmitter_Clear(int32_t system, int32_t emitter);
void PartEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                           int32_t shape, int32_t distribution);
void PartEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
void PartEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

void PartParticles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
void PartParticles_CreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number);

void ParticleSystem_UpdateAll();
// Start-up and shutdown: every system and type freed, the tables empty.
void Particles_Init();
void Particles_FreeAll();

// ---- drawing, depth order and layers ----

// Makes the 14 shape textures (once; drawing makes them when still missing).
void Particles_CreateShapeTextures();
void Particles_ReleaseShapeTextures();
// The data file's embedded images named like the shapes, used instead of the shape textures.
void Particles_BindShapeImages();
void Particles_ClearShapeImages();
// The alpha picture of a built-in shape (64 x 64 bytes).
const uint8_t* Particles_ShapeAlpha(int32_t shape);

void PartSystem_DrawRange(int32_t id, int32_t first, int32_t end, int32_t step);
void PartSystem_Draw(int32_t id);
void PartSystem_DrawIt(int32_t id);
void PartSystems_DrawAtDepth(float depth);
float PartSystems_MaxDepth();
float PartSystems_NextDepthBelow(float depth);

void PartSystem_AttachToLayer(int32_t id);
void PartSystem_SetLayer(int32_t id, int32_t layer);
int32_t PartSystem_GetLayer(int32_t id);
void Particles_RoomEnd();
void Particles_RoomStart();
// Layer step of creation: the element id for a new system, -1 (nothing made) when the layer is
// missing; layerDepth receives the depth of the layer that took the element.
int32_t Particles_MakeElement(int32_t layer, int32_t* layerDepth);
void Particles_BindElement(int32_t elementId, int32_t system);
void Particles_RemoveElement(PartSystem* s);

// ---- preset effects ----

// below: the system under most things; kinds 0-11; size 0 small, 2 large, else medium.
void Effects_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effects_Clear();
void Effects_EnsureSystems();
void Effects_EnsureTypes();
// f from the target and measured rates.
float Effects_SpeedFactorFor(double target, double measured);
float Effects_SpeedFactor();
int32_t Effects_BelowSystem();
int32_t Effects_AboveSystem();
// Called when every type is freed: the presets are made again by the next effect.
void Effects_ForgetTypes();
void Effects_Reset();

void Particle_RegisterBuiltins();
