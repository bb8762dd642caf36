// Object types (OBJT) and their event maps.
//
// OBJT: uint32 count, then offsets of entries (0 leaves a hole). Entry: name, sprite, visible,
// solid, depth, persistent, parent, mask; V>=6 physics (enabled, sensor, shape, density,
// restitution, group, linear and angular damping, point count); V>=9 friction, awake,
// kinematic; V>=6 the points; then the event block: kind count K and K offsets of kind lists,
// each {n, n offsets of {sub-kind, action count, action offsets}}. Word 8 of the first action
// is the handler's code index.
//
// The event map is keyed by (kind << 32 | sub-kind) and, after ObjectTable_LinkParents, already
// holds every handler inherited from the ancestors and every collision event extended over the
// other object's descendants, so dispatch is one lookup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/code_call_word.h"
#include "script/compiled_link.h"
#include "world/instance_links.h"

class CCode;
class CInstance;
class VXObjectBase;

// Event kinds.
enum EventKind : int32_t {
  EV_CREATE = 0,
  EV_DESTROY = 1,
  EV_ALARM = 2,
  EV_STEP = 3,
  EV_COLLISION = 4,
  EV_KEYBOARD = 5,
  EV_MOUSE = 6,
  EV_OTHER = 7,
  EV_DRAW = 8,
  EV_KEYPRESS = 9,
  EV_KEYRELEASE = 10,
  EV_TRIGGER = 11,
  EV_CLEANUP = 12,
  EV_GESTURE = 13,
  EV_PRECREATE = 14,
};
constexpr int32_t kEventKindCount = 15;
constexpr int32_t EV_STEP_NORMAL = 0, EV_STEP_BEGIN = 1, EV_STEP_END = 2;
constexpr int32_t EV_OTHER_OUTSIDE = 0, EV_OTHER_BOUNDARY = 1, EV_OTHER_GAME_START = 2, EV_OTHER_GAME_END = 3,
                  EV_OTHER_ROOM_START = 4, EV_OTHER_ROOM_END = 5, EV_OTHER_ANIMATION_END = 7,
                  EV_OTHER_END_OF_PATH = 8, EV_OTHER_USER0 = 10;

struct CObjectEvent {
  CCode* code = nullptr;
  int32_t owner = -1;  // index of the object that defines the handler
  // code's compiled function as dispatch resolved it, good while callKey == Code_CallKey().
  uint64_t callKey = kNoCallKey;
  CompiledFunction function = nullptr;
  ~CObjectEvent();
};

class CObjectEventMap {
 public:
  CObjectEventMap();
  static uint64_t Key(int32_t kind, int32_t subKind) {
    return (uint64_t(uint32_t(kind)) << 32) | uint32_t(subKind);
  }
  // Inline: dispatch looks up once per handler run.
  static uint32_t Hash(uint64_t key) {
    unsigned __int128 product = static_cast<unsigned __int128>(key) * 0x9E3779B97F4A7C55ull;
    auto high = static_cast<uint32_t>(static_cast<uint64_t>(product) >> 32);
    return (high + 1) & 0x7FFFFFFFu;
  }
  void Insert(uint64_t key, CObjectEvent* event);
  // Find for one (kind, sub-kind): the common cases inline, the probe out of line.
  CObjectEvent* Find(int32_t kind, int32_t subKind) const {
    if (static_cast<uint32_t>(kind) < kEventKindCount) {
      if (subKind == 0) return subZero_[kind];
      if (!((kindMask_ >> kind) & 1)) return nullptr;
    }
    return FindProbing(Key(kind, subKind));
  }
  CObjectEvent* FindProbing(uint64_t key) const;
  // The handler of (kind, 0) for a kind below kEventKindCount.
  CObjectEvent* FindSubZero(int32_t kind) const { return subZero_[kind]; }
  CObjectEvent* Find(uint64_t key) const {
    // Most misses are for a kind the object has no handler of at all.
    const uint64_t kind = key >> 32;
    if (kind < kEventKindCount && uint32_t(key) == 0) return subZero_[kind];
    if (kind < 64 && !((kindMask_ >> kind) & 1)) return nullptr;
    const uint32_t h = Hash(key);
    const Entry* slots = entries_.data();
    int32_t i = static_cast<int32_t>(h & mask_);
    for (int32_t steps = 0;; ++steps) {
      const Entry& slot = slots[i];
      if (slot.hash == 0) return nullptr;
      if (slot.hash == h && slot.key == key) return slot.event;
      int32_t sd = (capacity_ + i - static_cast<int32_t>(slot.hash & mask_)) & mask_;
      if (steps > sd) return nullptr;
      i = (i + 1) & mask_;
    }
  }
  void RemoveForeign(int32_t owner);
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Changes on every insert and removal: a lookup kept by a caller is good while this is the same.
  uint32_t Version() const { return version_; }
  template <typename F>
  void ForEach(F&& f) const {
    for (const Entry& e : entries_)
      if (e.hash) f(e.key, e.event);
  }

 private:
  struct Entry {
    CObjectEvent* event = nullptr;
    uint64_t key = 0;
    uint32_t hash = 0;
  };
  void Grow();
  void Place(Entry e);
  int32_t capacity_, count_ = 0, mask_, threshold_;
  uint64_t kindMask_ = 0;  // bit k: some key of kind k (below 64) may be present
  // The handlers of sub-kind 0 (the plain step, draw, create...), which dispatch asks for most.
  CObjectEvent* subZero_[kEventKindCount] = {};
  uint32_t version_ = 0;
  std::vector<Entry> entries_;
};

enum ObjectTypeFlags : int32_t {
  OBJ_SOLID = 0x1,
  OBJ_VISIBLE = 0x2,
  OBJ_PERSISTENT = 0x4,
  OBJ_COLLISION_EVENTS = 0x8,
  OBJ_ALWAYS = 0x10,
  OBJ_KEPT_IN_TREE = 0x20,
  OBJ_COLLISIONS_EXPANDED = 0x40,
};

class CObjectType {
 public:
  explicit CObjectType(int32_t index);
  ~CObjectType();
  CObjectType(const CObjectType&) = delete;
  CObjectType& operator=(const CObjectType&) = delete;

  void Reset();
  void Load(uint32_t entry);
  CObjectEvent* FindEvent(int32_t kind, int32_t subKind) const { return events.Find(kind, subKind); }
  bool HasEvent(int32_t kind, int32_t subKind) const { return FindEvent(kind, subKind) != nullptr; }
  CObjectEvent* FindOwnEvent(int32_t kind, int32_t subKind) const;
  void AddInstance(CInstance* inst);
  void RemoveInstance(CInstance* inst);
  void ClearInstanceLists();
  bool IsDescendantOf(int32_t objectIndex) const;
  // Every ancestor's handlers that this map lacks, nearest first.
  void InheritEvents();
  // The same from the parent's map alone, which must already hold its own ancestors'.
  void InheritFromParent();
  void ExpandCollisionEvents();
  // This object's step of ExpandCollisionEvents, its parent already expanded.
  void ExpandOwnCollisions();
  void SetKeptInTree();
  bool UsesPhysics() const { return physicsEnabled; }

  std::string name;
  CObjectType* parent = nullptr;
  std::vector<CObjectType*> children;  // child types in link order
  CObjectEventMap events;
  std::vector<CObjectEvent*> ownEvents;  // the events this object defines (owned)
  std::vector<std::pair<float, float>> shapePoints;
  bool physicsEnabled = false, sensor = false, awake = true, kinematic = false;
  int32_t shape = 0, group = 0;
  float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  SLinkedList ownInstances{true};
  SLinkedList allInstances;
  int32_t flags = OBJ_VISIBLE | OBJ_ALWAYS;
  int32_t spriteIndex = -1;
  int32_t depth = 0;
  int32_t parentIndex = -1;
  int32_t maskIndex = -1;
  int32_t objectIndex;

 private:
  void AddCollisionForChildren(CObjectEvent* event, const CObjectType* other);
  // The handlers of ancestor's map that this map lacks.
  void InheritFrom(const CObjectType* ancestor);
};

void ObjectTable_Init();
bool OBJT_Load(uint32_t body, uint32_t length);
// Links parents; a parent chain that loops back is a malformed file (WadError).
void ObjectTable_LinkParents();
int32_t ObjectTable_AddInternal();
bool ObjectTable_Has(int32_t index);
namespace object_table_detail {
extern std::vector<CObjectType*> objects;  // by object index; null for holes
// objects' storage and size, kept with every change of it, so a lookup is one compare and a load.
struct View {
  CObjectType* const* data = nullptr;
  uint32_t count = 0;
};
extern View view;
}  // namespace object_table_detail
inline CObjectType* ObjectTable_Get(int32_t index) {
  const object_table_detail::View& v = object_table_detail::view;
  return static_cast<uint32_t>(index) < v.count ? v.data[index] : nullptr;
}
// The handler an object has for (kind, sub-kind), inherited ones included; null without one.
inline CObjectEvent* ObjectTable_FindEvent(int32_t index, int32_t kind, int32_t subKind) {
  const CObjectType* t = ObjectTable_Get(index);
  return t ? t->FindEvent(kind, subKind) : nullptr;
}
int32_t ObjectTable_Find(const char* name);
const char* ObjectTable_Name(int32_t index);
void ObjectTable_Remove(int32_t index);
void ObjectTable_ClearInstanceLists();
void ObjectTable_FreeAll();
int32_t ObjectTable_Count();
extern int32_t InternalObjectIndex;
// Some object type's sprite word carried the tag bit (the debug overlay's panel shows it).
extern bool ObjectType_SpriteTagSeen;
bool Object_Prepare();
// Adds an object type at an index (tests and run-time objects); the table takes ownership.
void ObjectTable_Insert(CObjectType* type);

// Walks the instances a target value denotes: -1 self, -2 other, -3 all, -5 global, an id of
// 100000 or more, otherwise an object index with its descendants (and pending changes to it).
class CTargetIterator {
 public:
  void Init(int32_t target, VXObjectBase* self, VXObjectBase* other);
  VXObjectBase* Current();
  void Next();

 private:
  enum State { Done, Single, RoomList, ObjectList, PendingObjects, PendingActivation };
  State state_ = Done;
  SLinkedList::Node* node_ = nullptr;
  CInstance* roomInstance_ = nullptr;
  VXObjectBase* single_ = nullptr;
  int32_t target_ = 0;
  int32_t index_ = 0;
  void SkipPending();
};
