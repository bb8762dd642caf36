/*
 * Holds the table of object types, reads them from the game file, and keeps their event maps,
 * parent links and instance lists. Loading creates every type first, then links parents, copies
 * events down from ancestors to descendants, and finally extends collision handlers to the
 * descendants of the object collided with. Each event belongs to the type that loaded it; other
 * maps only point to it, so they must drop it before that type is destroyed. Instances are listed
 * under their type and under each ancestor, which lets the target iterator at the end walk an
 * object and its descendants through one list.
 */
#include "world/object_type.h"

#include <cstring>
#include <unordered_set>
#include <vector>

#include "script/code_entry.h"
#include "script/runtime_flags.h"
#include "world/clock_now.h"
#include "world/game_header.h"
#include "world/game_wad.h"
#include "world/instance.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_transition.h"
#include "world/runner_log.h"

int32_t InternalObjectIndex = 0;

namespace object_table_detail {
std::vector<CObjectType*> objects;
View view;
}  // namespace object_table_detail

namespace {

std::vector<CObjectType*>& g_objects = object_table_detail::objects;
// One past the highest slot, empty slots included, so it is not the number of live types.
int32_t g_objectCount = 0;

// After every change of g_objects' size or storage.
void syncView() {
  object_table_detail::view = {g_objects.data(), static_cast<uint32_t>(g_objects.size())};
}

}  // namespace

// Only the type that made the event deletes it, and the code goes with it; maps that inherited the
// event share the same pointer.
CObjectEvent::~CObjectEvent() {
  delete code;
}

// ---- event map ----

CObjectEventMap::CObjectEventMap() : capacity_(8), mask_(7), threshold_(static_cast<int32_t>(8 * 0.6)) {
  entries_.resize(8);
}

void CObjectEventMap::Grow() {
  std::vector<Entry> old = std::move(entries_);
  // The capacity stays a power of two, so that mask_ can stand in for a modulo.
  capacity_ *= 2;
  mask_ = capacity_ - 1;
  threshold_ = static_cast<int32_t>(capacity_ * 0.6);
  entries_.assign(capacity_, Entry{});
  for (const Entry& e : old)
    if (e.hash) Place(e);
}

// Robin Hood placement without touching the count; equal keys replace.
void CObjectEventMap::Place(Entry e) {
  int32_t i = static_cast<int32_t>(e.hash & mask_);
  int32_t d = 0;
  for (;;) {
    Entry& slot = entries_[i];
    if (slot.hash == 0) {
      slot = e;
      return;
    }
    // How far the occupant sits from its home slot, wrapping round the end: with capacity 8, an
    // entry at slot 1 whose home is 7 gives (8 + 1 - 7) & 7 = 2.
    int32_t sd = (capacity_ + i - static_cast<int32_t>(slot.hash & mask_)) & mask_;
    if (sd == d && slot.hash == e.hash && slot.key == e.key) {
      slot.event = e.event;
      // Insert counted the entry before placing it, so a replaced key takes that count back.
      --count_;
      return;
    }
    // An occupant nearer its home gives up the slot and is carried on in place of the new entry,
    // which keeps probe distances even.
    if (sd < d) {
      std::swap(slot, e);
      d = sd;
    }
    i = (i + 1) & mask_;
    ++d;
  }
}

CObjectEvent* CObjectEventMap::FindProbing(uint64_t key) const {
  return Find(key);
}

void CObjectEventMap::Insert(uint64_t key, CObjectEvent* event) {
  // Growth comes before placement, so a free slot always remains and the probe loop in Place ends.
  // At capacity 8 the threshold is 4 (4.8 cut down): the sixth entry finds a count of 5 and
  // doubles the table to 16.
  if (count_ > threshold_) Grow();
  ++count_;
  ++version_;
  // The upper half of the key is the event kind. The bound keeps the shift below 64, beyond which
  // it would be undefined.
  if ((key >> 32) < 64) kindMask_ |= uint64_t(1) << (key >> 32);
  if ((key >> 32) < kEventKindCount && uint32_t(key) == 0) subZero_[key >> 32] = event;
  Place(Entry{event, key, Hash(key)});
}

// Keeps only the entries whose event belongs to the owner and rebuilds the table from them. No
// event is deleted, but each one's owner is read, so all events in the map must still be alive.
void CObjectEventMap::RemoveForeign(int32_t owner) {
  std::vector<Entry> keep;
  for (const Entry& e : entries_)
    if (e.hash && e.event->owner == owner) keep.push_back(e);
  entries_.assign(capacity_, Entry{});
  count_ = 0;
  // Insert only ever adds to the kind mask and the sub-zero shortcuts, so both start empty or they
  // would go on reporting removed events.
  kindMask_ = 0;
  for (CObjectEvent*& e : subZero_) e = nullptr;
  ++version_;
  for (const Entry& e : keep) Insert(e.key, e.event);
}

// ---- instance lists ----

void SLinkedList::Append(CInstance* inst) {
  Node* n;
  if (intrusive) {
    // An instance has one embedded node and so can be on one intrusive list at a time; appending
    // moves it. This comes before tail is read, since the instance may be the tail of this very
    // list.
    if (inst->ownList) inst->ownList->Remove(inst);
    n = &inst->ownNode;
    *n = Node{nullptr, tail, inst};
    inst->ownList = this;
  } else {
    // A plain list allocates a node per entry and does not look for duplicates.
    n = new Node{nullptr, tail, inst};
  }
  if (tail)
    tail->next = n;
  else
    head = n;
  tail = n;
  ++count;
}

namespace {
// The instance's own node, off every list.
void leaveOwnList(CInstance* inst) {
  inst->ownNode = SLinkedList::Node{nullptr, nullptr, nullptr};
  inst->ownList = nullptr;
}
}  // namespace

// Each conditional selects the link to patch: the neighbour's, or the list's own head or tail at
// an end. The node is neither reset nor freed; that is left to the caller.
void SLinkedList::Unlink(Node* n) {
  (n->prev ? n->prev->next : head) = n->next;
  (n->next ? n->next->prev : tail) = n->prev;
  --count;
}

// Constant time for an intrusive list, a search from the head for a plain one, where only the
// first match goes. Returns false when the instance is not on this list.
bool SLinkedList::Remove(CInstance* inst) {
  if (intrusive) {
    // Unlinking a node that is on another list would change this list's count, head or tail.
    if (inst->ownList != this) return false;
    Unlink(&inst->ownNode);
    leaveOwnList(inst);
    return true;
  }
  for (Node* n = head; n; n = n->next) {
    if (n->item != inst) continue;
    Unlink(n);
    delete n;
    return true;
  }
  return false;
}

void SLinkedList::Clear() {
  for (Node* n = head; n;) {
    // Read first, because the step below resets or frees the node that holds the link.
    Node* next = n->next;
    if (intrusive) {
      leaveOwnList(n->item);
    } else {
      delete n;
    }
    n = next;
  }
  head = tail = nullptr;
  count = 0;
}

// ---- object type ----

CObjectType::CObjectType(int32_t index) : objectIndex(index) {}

CObjectType::~CObjectType() {
  for (CObjectEvent* e : ownEvents) delete e;
}

void CObjectType::Reset() {
  spriteIndex = -1;
  depth = 0;
  flags = OBJ_VISIBLE | OBJ_ALWAYS;
  parentIndex = -1;
  maskIndex = -1;
  parent = nullptr;
  name.clear();
  ownInstances.Clear();
  allInstances.Clear();
}

namespace {

// Event lists and event records met so far in the object chunk: the format gives each event kind
// its own list and each event its own record, so one met twice would multiply the events made
// from a small file.
std::unordered_set<uint32_t> g_eventRecordsSeen;

// Record offsets of the objects being read, by index, so that a refusal after the records are
// read still names the place in the file it is about (empty outside the object chunk's load).
std::vector<uint32_t> g_objectRecords;

// Lists and records share one set, so an offset used as an event list cannot serve as an event
// record either.
void claimEventRecord(const GameWad& w, uint32_t at, const char* what) {
  if (!g_eventRecordsSeen.insert(at).second) w.Fail(at, std::string(what) + " reached through more than one list");
}

}  // namespace

bool ObjectType_SpriteTagSeen = false;

// Reads one record: eight fixed words, a physics block from version 6, two flags and friction more
// from version 9, the shape points, then the event lists. With version 9 and two points the number
// of event kinds is at 32 + 36 + 12 + 16 = 96 bytes from the start.
void CObjectType::Load(uint32_t entry) {
  const GameWad& w = TheGameWad();
  uint8_t v = GameHeader().version;
  name = w.TextOr(w.U32(entry), "");
  uint32_t sprite = w.U32(entry + 4);
  // The top bit is a tag only when the three bits below it are clear: 0x80000005 becomes sprite 5
  // and records the tag, while 0xFFFFFFFF is left alone and becomes -1.
  if ((sprite & 0x70000000u) == 0) {
    if (sprite & 0x80000000u) ObjectType_SpriteTagSeen = true;
    sprite &= 0x7FFFFFFFu;
  }
  spriteIndex = static_cast<int32_t>(sprite);
  if (w.I32(entry + 8))
    flags |= OBJ_VISIBLE;
  else
    flags &= ~OBJ_VISIBLE;
  if (w.I32(entry + 12)) flags |= OBJ_SOLID;
  depth = w.I32(entry + 16);
  if (w.I32(entry + 20)) flags |= OBJ_PERSISTENT;
  parentIndex = w.I32(entry + 24);
  maskIndex = w.I32(entry + 28);
  uint64_t at = uint64_t(entry) + 32;
  if (v >= 6) {
    physicsEnabled = w.I32(at) != 0;
    sensor = w.I32(at + 4) != 0;
    shape = w.I32(at + 8);
    density = w.F32(at + 12);
    restitution = w.F32(at + 16);
    group = w.I32(at + 20);
    linearDamping = w.F32(at + 24);
    angularDamping = w.F32(at + 28);
    int32_t points = w.I32(at + 32);
    at += 36;
    if (v >= 9) {
      friction = w.F32(at);
      awake = w.I32(at + 4) != 0;
      kinematic = w.I32(at + 8) != 0;
      at += 12;
    }
    if (points < 0) w.Fail(at, "negative physics point count");
    // The product is taken in 64 bits so that a huge count cannot wrap to a small size.
    w.need(at, uint64_t(points) * 8);
    for (int32_t i = 0; i < points; ++i, at += 8) shapePoints.emplace_back(w.F32(at), w.F32(at + 4));
  }
  uint32_t kinds = w.U32(at);
  w.need(at + 4, uint64_t(kinds) * 4);
  bool haveCode = Code_CompiledCode || Code_ChunkRead;
  for (uint32_t kind = 0; kind < kinds; ++kind) {
    uint32_t list = w.U32(at + 4 + 4ull * kind);
    // A zero offset means that there are no events of this kind.
    if (!list) continue;
    claimEventRecord(w, list, "event list");
    uint32_t n = w.ListCount(list);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t ev = w.U32(list + 4 + 4ull * i);
      if (!ev) continue;
      claimEventRecord(w, ev, "event record");
      int32_t sub = w.I32(ev);
      uint32_t actions = w.ListCount(ev + 4);
      auto* event = new CObjectEvent;
      event->owner = objectIndex;
      // Ownership lies here, not in the map: if a kind and sub-kind occur twice, the later event
      // takes the key and both are still deleted with the type.
      ownEvents.push_back(event);
      // Only the first action is read; its code index is at byte 32 of the action record.
      if (actions > 0 && haveCode) {
        uint32_t action = w.U32(ev + 8);
        int32_t codeIndex = w.I32(action + 32);
        event->code = new CCode(codeIndex, false);
      }
      // An event without code is inserted as well, and so still keeps an ancestor's event from
      // being inherited under that key.
      events.Insert(CObjectEventMap::Key(static_cast<int32_t>(kind), sub), event);
    }
  }
}

// FindEvent also returns inherited events; the owner tells them apart.
CObjectEvent* CObjectType::FindOwnEvent(int32_t kind, int32_t subKind) const {
  CObjectEvent* e = FindEvent(kind, subKind);
  return e && e->owner == objectIndex ? e : nullptr;
}

// An instance of 3, whose parent is 1, goes on the own list of 3 and on the full lists of both 3
// and 1.
void CObjectType::AddInstance(CInstance* inst) {
  ownInstances.Append(inst);
  for (CObjectType* t = this; t; t = t->parent) t->allInstances.Append(inst);
}

void CObjectType::RemoveInstance(CInstance* inst) {
  ownInstances.Remove(inst);
  for (CObjectType* t = this; t; t = t->parent) t->allInstances.Remove(inst);
}

void CObjectType::ClearInstanceLists() {
  ownInstances.Clear();
  allInstances.Clear();
}

// Walks by parent index through the table, so it does not need linked pointers. A type is not its
// own descendant, and a missing ancestor ends the walk with false.
bool CObjectType::IsDescendantOf(int32_t index) const {
  for (const CObjectType* t = this; t->parentIndex >= 0;) {
    if (t->parentIndex == index) return true;
    t = ObjectTable_Get(t->parentIndex);
    if (!t) return false;
  }
  return false;
}

void CObjectType::InheritFrom(const CObjectType* ancestor) {
  ancestor->events.ForEach([&](uint64_t key, CObjectEvent* ev) {
    // A key already present wins, so nothing inherited overrides a nearer definition.
    if (!events.Find(key)) events.Insert(key, ev);
  });
}

void CObjectType::InheritEvents() {
  // Nearest ancestor first: as existing keys stay, the parent's event beats the grandparent's.
  for (CObjectType* a = parent; a; a = a->parent) InheritFrom(a);
}

// Enough only when the parent's map is already complete, so callers go from ancestors to
// descendants.
void CObjectType::InheritFromParent() {
  if (parent) InheritFrom(parent);
}

void CObjectType::AddCollisionForChildren(CObjectEvent* event, const CObjectType* other) {
  // An explicit work list: a chain of descendants may be far deeper than the native stack.
  std::vector<const CObjectType*> pending{other};
  while (!pending.empty()) {
    const CObjectType* o = pending.back();
    pending.pop_back();
    for (const CObjectType* child : o->children) {
      uint64_t key = CObjectEventMap::Key(EV_COLLISION, child->objectIndex);
      if (!events.Find(key)) events.Insert(key, event);
      // Pushed even when its key was taken, so the levels below it are still reached.
      pending.push_back(child);
    }
  }
}

void CObjectType::ExpandOwnCollisions() {
  flags |= OBJ_COLLISIONS_EXPANDED;
  // Collected first because inserting may regrow the map while ForEach is walking it.
  std::vector<std::pair<CObjectEvent*, CObjectType*>> collected;
  collected.reserve(256);
  events.ForEach([&](uint64_t key, CObjectEvent* ev) {
    if ((key >> 32) != EV_COLLISION) return;
    // One the parent holds as well was extended there already, and what that gave it comes
    // over below: extending it again in every descendant would cost the chain's depth each time.
    if (parent && parent->events.Find(key) == ev) return;
    CObjectType* other = ObjectTable_Get(static_cast<int32_t>(key & 0xFFFFFFFFu));
    if (other && !other->children.empty()) collected.emplace_back(ev, other);
  });
  // Own handlers are extended before the parent's are copied. If this type and its parent both
  // handle 4, and 7 is a child of 4, this type's handler takes key 7 and the parent's extended one
  // is then passed over.
  for (auto& [ev, other] : collected) AddCollisionForChildren(ev, other);
  if (parent) {
    parent->events.ForEach([&](uint64_t key, CObjectEvent* ev) {
      if ((key >> 32) != EV_COLLISION) return;
      if (!ObjectTable_Has(static_cast<int32_t>(key & 0xFFFFFFFFu))) return;
      if (!events.Find(key)) events.Insert(key, ev);
    });
  }
}

void CObjectType::ExpandCollisionEvents() {
  // The parent first, and its parent before it: walked up, then expanded from the top down.
  std::vector<CObjectType*> chain;
  // Stops at the first ancestor already expanded, whose map is taken as finished.
  for (CObjectType* t = this; t && !(t->flags & OBJ_COLLISIONS_EXPANDED); t = t->parent) {
    // Set on the way up: a parent chain never loops (refused at load), but this keeps it finite.
    t->flags |= OBJ_COLLISIONS_EXPANDED;
    chain.push_back(t);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ExpandOwnCollisions();
}

void CObjectType::SetKeptInTree() {
  std::vector<CObjectType*> pending{this};
  while (!pending.empty()) {
    CObjectType* t = pending.back();
    pending.pop_back();
    // Either flag ends the walk on this branch, so the children of such a type are not visited
    // from here.
    if (t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE)) continue;
    t->flags |= OBJ_KEPT_IN_TREE;
    pending.insert(pending.end(), t->children.begin(), t->children.end());
  }
}

// ---- object table ----

void ObjectTable_Init() {
  ObjectTable_FreeAll();
}

// Takes ownership of the type and deletes whatever held its index before.
void ObjectTable_Insert(CObjectType* type) {
  int32_t idx = type->objectIndex;
  if (idx >= static_cast<int32_t>(g_objects.size())) {
    g_objects.resize(idx + 1, nullptr);
    syncView();
  }
  delete g_objects[idx];
  g_objects[idx] = type;
  if (idx >= g_objectCount) g_objectCount = idx + 1;
}

bool OBJT_Load(uint32_t body, uint32_t length) {
  const GameWad& w = TheGameWad();
  uint32_t n = w.U32(body);
  // In 32 bits a count of 0x40000000 times 4 would wrap to 0 and pass this test.
  if (uint64_t(n) * 4 + 4 > length) w.Fail(body, "object list longer than its chunk");
  // Target numbers above 99999 mean instances, so object indices end there. With 99999 objects the
  // file fills 0 to 99998 and the internal object added below takes 99999.
  if (n > 99999) w.Fail(body, "more objects than object indices");
  g_objects.assign(n, nullptr);
  syncView();
  g_objectCount = static_cast<int32_t>(n);
  g_eventRecordsSeen.clear();
  struct Forget {
    // Runs on every way out, an exception included. Swapping with an empty container gives the
    // memory back, which clear need not do.
    ~Forget() {
      std::unordered_set<uint32_t>().swap(g_eventRecordsSeen);
      std::vector<uint32_t>().swap(g_objectRecords);
    }
  } forget;
  g_objectRecords.assign(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = w.U32(body + 4 + 4ull * i);
    if (!entry) continue;
    g_objectRecords[i] = entry;
    auto* t = new CObjectType(static_cast<int32_t>(i));
    // Stored before it is read, so the table already owns the type if Load does not finish.
    g_objects[i] = t;
    t->Load(entry);
  }
  // Waits until every record is read, as a parent may have a higher index than its child.
  ObjectTable_LinkParents();
  ObjectTable_AddInternal();
  return true;
}

void ObjectTable_LinkParents() {
  for (CObjectType* t : g_objects) {
    if (!t) continue;
    t->parent = nullptr;
    t->children.clear();
  }
  for (CObjectType* t : g_objects) {
    // An index outside the object range, or one with no type below, leaves the object without a
    // parent.
    if (!t || t->parentIndex < 0 || t->parentIndex > 99999) continue;
    CObjectType* p = ObjectTable_Get(t->parentIndex);
    if (!p) continue;
    t->parent = p;
    p->children.push_back(t);
  }
  // Ancestors before descendants, each object placed once: the work stays linear in the objects
  // whatever the chain's order in the file. A chain that comes back to where it started would
  // make every ancestor walk endless.
  enum : uint8_t { kUnseen, kOnChain, kPlaced };
  std::vector<uint8_t> state(g_objects.size(), kUnseen);
  std::vector<CObjectType*> order, chain;
  order.reserve(g_objects.size());
  for (CObjectType* t : g_objects) {
    if (!t) continue;
    chain.clear();
    CObjectType* a = t;
    for (; a && state[size_t(a->objectIndex)] == kUnseen; a = a->parent) {
      state[size_t(a->objectIndex)] = kOnChain;
      chain.push_back(a);
    }
    // Earlier climbs have marked all their objects as placed, so meeting one still on the chain
    // means that this climb came back to itself.
    if (a && state[size_t(a->objectIndex)] == kOnChain) {
      // The object's parent field (word 6 of its record) when it came from the file.
      const size_t i = size_t(t->objectIndex);
      const uint32_t record = i < g_objectRecords.size() ? g_objectRecords[i] : 0;
      TheGameWad().Fail(record ? record + 24 : 0, "object " + t->name + " is its own ancestor");
    }
    // A climb from 5 through 3 to 1 is appended as 1, 3, 5. When the outer loop reaches 3 it is
    // already placed and adds nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      state[size_t((*it)->objectIndex)] = kPlaced;
      order.push_back(*it);
    }
  }
  int64_t start = Clock_NowMicros();
  // Each object copies its parent's finished map, which already holds everything further up.
  for (CObjectType* t : order) t->InheritFromParent();
  // A separate pass after all plain inheritance: were the two mixed, a child would copy its
  // parent's extended handlers first, and they would block the extension of its own.
  for (CObjectType* t : order)
    if (!(t->flags & OBJ_COLLISIONS_EXPANDED)) t->ExpandOwnCollisions();
  RUN_RELEASE("Collision Event time(microsecs)=%ld\n", static_cast<long>(Clock_NowMicros() - start));
}

// Takes the slot after the highest one: with a count of 12 the new type gets index 12 and the
// count becomes 13.
int32_t ObjectTable_AddInternal() {
  auto* t = new CObjectType(g_objectCount);
  t->name = "__VXInternalObject__" + std::to_string(g_objectCount);
  ObjectTable_Insert(t);
  InternalObjectIndex = t->objectIndex;
  return InternalObjectIndex;
}

bool ObjectTable_Has(int32_t index) {
  return ObjectTable_Get(index) != nullptr;
}

int32_t ObjectTable_Find(const char* name) {
  if (!name) return -1;
  for (CObjectType* t : g_objects)
    if (t && t->name == name) return t->objectIndex;
  return -1;
}

// The pointer refers to the type's own string and is valid only while the type lives and its name
// is unchanged.
const char* ObjectTable_Name(int32_t index) {
  CObjectType* t = ObjectTable_Get(index);
  return t ? t->name.c_str() : "<undefined>";
}

// Empties the slot without shrinking the table or the count, so indices do not shift and the view
// stays valid. Links from other types are not touched here; the caller has to have dropped them.
void ObjectTable_Remove(int32_t index) {
  if (CObjectType* t = ObjectTable_Get(index)) {
    delete t;
    g_objects[index] = nullptr;
  }
}

void ObjectTable_ClearInstanceLists() {
  for (CObjectType* t : g_objects)
    if (t) t->ClearInstanceLists();
}

void ObjectTable_FreeAll() {
  // Leaves a null in the slot, so the loop below does not delete the same type twice.
  ObjectTable_Remove(InternalObjectIndex);
  InternalObjectIndex = 0;
  for (CObjectType* t : g_objects) delete t;
  g_objects.clear();
  syncView();
  g_objectCount = 0;
}

int32_t ObjectTable_Count() {
  return g_objectCount;
}

bool Object_Prepare() {
  RUN_TRACE("Preparing %d objects:\n", g_objectCount);
  return true;
}

// ---- target iterator ----

void CTargetIterator::Init(int32_t target, VXObjectBase* self, VXObjectBase* other) {
  target_ = target;
  index_ = 0;
  node_ = nullptr;
  roomInstance_ = nullptr;
  single_ = nullptr;
  // Holds unless a branch below finds something, so a missing instance, room or object gives an
  // empty walk.
  state_ = Done;
  if (target == -1 || target == -2) {
    single_ = target == -1 ? self : other;
    state_ = single_ ? Single : Done;
  } else if (target == -3) {
    if (CurrentRoom) {
      roomInstance_ = CurrentRoom->activeInstances.first;
      state_ = roomInstance_ ? RoomList : Done;
    }
  } else if (target == -5) {
    single_ = Runner_GlobalObject();
    state_ = single_ ? Single : Done;
  } else if (target > 99999) {
    single_ = InstanceIdMap::Find(target);
    state_ = single_ ? Single : Done;
  } else if (CObjectType* t = ObjectTable_Get(target)) {
    // The full list, so instances of descendants are visited too.
    node_ = t->allInstances.head;
    state_ = ObjectList;
    if (!node_) {
      state_ = PendingObjects;
      SkipPending();
    }
  }
}

void CTargetIterator::SkipPending() {
  // Find the next pending-list entry whose object index is the target, moving on to the next
  // list at the end.
  while (state_ == PendingObjects || state_ == PendingActivation) {
    auto& list = state_ == PendingObjects ? PendingObjectList : PendingActivationList;
    while (index_ < static_cast<int32_t>(list.size()) && list[index_]->objectIndex != target_) ++index_;
    // On return the index is at a match or the state is Done, which Current relies on. With
    // pending object indices 4, 9, 4 and target 4 the walk stops at 0 and 2, then turns to the
    // activation list.
    if (index_ < static_cast<int32_t>(list.size())) return;
    if (state_ == PendingObjects) {
      state_ = PendingActivation;
      index_ = 0;
    } else {
      state_ = Done;
    }
  }
}

// Does not advance, and returns null once the walk is done.
VXObjectBase* CTargetIterator::Current() {
  switch (state_) {
    case Single:
      return single_;
    case RoomList:
      return roomInstance_;
    case ObjectList:
      return node_ ? node_->item : nullptr;
    case PendingObjects:
      return PendingObjectList[index_];
    case PendingActivation:
      return PendingActivationList[index_];
    case Done:
      break;
  }
  return nullptr;
}

void CTargetIterator::Next() {
  switch (state_) {
    case Single:
      state_ = Done;
      break;
    case RoomList:
      // The link is followed only now, after the caller has worked on the instance, so the
      // instance has to stay in the list until this call; the same holds for the object list
      // below.
      roomInstance_ = roomInstance_->nextInRoom;
      if (!roomInstance_) state_ = Done;
      break;
    case ObjectList:
      node_ = node_->next;
      if (!node_) {
        state_ = PendingObjects;
        index_ = 0;
        SkipPending();
      }
      break;
    case PendingObjects:
    case PendingActivation:
      ++index_;
      SkipPending();
      break;
    case Done:
      break;
  }
}
