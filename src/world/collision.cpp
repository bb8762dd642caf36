/*
 * Keeps the boxes of qualifying instances in one R-tree and turns overlaps into collision events.
 * UpdateInCollisionTree only queues an instance: the refresh queue leads to a box computation that
 * ends in Instance_UpdateTreeEntry, and the check queue holds the instances the next
 * HandleCollision searches with. That pass refreshes the tree, collects candidate pairs by box,
 * and only then tests them precisely and runs events. INST_IN_COLLISION_TREE must agree with the
 * entry in g_tree, so code that replaces the tree also clears the flag. An instance must go
 * through RTree_RemoveInstance before it is freed, because the queues, side table and deferred
 * list hold raw pointers.
 */
#include "world/collision.h"
#include "core/profile_regions.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "world/bbox.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/room.h"

bool CollisionTree_AllInstancesKept = false;

namespace {

RTree* g_tree = nullptr;
// Compared with collisionPassStamp to tell which instances have already searched in the current
// pass.
int32_t g_pass = 0;

// The check and refresh lists are linked through a side table keyed by the instance, so queuing
// allocates only the first time an instance is queued; its entry goes when the instance does.
// Entries of the map never move, so each link also keeps its neighbours' links: an unlink or a
// push looks up only the instance itself.
struct SideLinks;
struct ListLink {
  CInstance* prev = nullptr;
  CInstance* next = nullptr;
  SideLinks* prevLinks = nullptr;
  SideLinks* nextLinks = nullptr;
  bool listed = false;
};
struct SideLinks {
  ListLink check, refresh;
};
std::unordered_map<const CInstance*, SideLinks>& links() {
  static auto* m = new std::unordered_map<const CInstance*, SideLinks>(1024);
  return *m;
}

// The member pointer selects which of the two links in SideLinks this queue uses, so one set of
// functions serves both queues and an instance can be in both at once.
struct InstanceQueue {
  CInstance* head = nullptr;
  SideLinks* headLinks = nullptr;
  ListLink SideLinks::*member;
};
InstanceQueue g_check{nullptr, nullptr, &SideLinks::check};
InstanceQueue g_refresh{nullptr, nullptr, &SideLinks::refresh};

SideLinks* findLinks(const CInstance* inst) {
  auto it = links().find(inst);
  return it == links().end() ? nullptr : &it->second;
}

bool isQueued(const InstanceQueue& q, const CInstance* inst) {
  SideLinks* s = findLinks(inst);
  return s && (s->*q.member).listed;
}

// Null prevLinks marks the head, so the queue itself is patched instead of a neighbour. Resetting
// the link clears listed, which makes a second unlink harmless.
void unlinkFrom(InstanceQueue& q, SideLinks* s) {
  ListLink& l = s->*q.member;
  if (!l.listed) return;
  if (l.prevLinks) {
    ListLink& p = l.prevLinks->*q.member;
    p.next = l.next;
    p.nextLinks = l.nextLinks;
  } else {
    q.head = l.next;
    q.headLinks = l.nextLinks;
  }
  if (l.nextLinks) {
    ListLink& n = l.nextLinks->*q.member;
    n.prev = l.prev;
    n.prevLinks = l.prevLinks;
  }
  l = ListLink{};
}

void unlink(InstanceQueue& q, CInstance* inst) {
  if (SideLinks* s = findLinks(inst)) unlinkFrom(q, s);
}

// Unlinks first, so an instance is in a queue at most once and queuing it again moves it to the
// front: pushing A, B, A leaves A, B.
void pushHead(InstanceQueue& q, CInstance* inst) {
  SideLinks* s = &links()[inst];
  unlinkFrom(q, s);
  ListLink& l = s->*q.member;
  l.listed = true;
  l.next = q.head;
  l.nextLinks = q.headLinks;
  if (q.headLinks) {
    ListLink& h = q.headLinks->*q.member;
    h.prev = inst;
    h.prevLinks = s;
  }
  q.head = inst;
  q.headLinks = s;
}

// Unlinks one by one rather than just dropping the head: a link left marked as listed would later
// patch neighbours it no longer has.
void clearQueue(InstanceQueue& q) {
  while (q.headLinks) unlinkFrom(q, q.headLinks);
  q.head = nullptr;
}

RTree* ensureTree() {
  if (!g_tree) g_tree = new RTree(1024);
  return g_tree;
}

// Entries whose move a running search put off.
int32_t g_searching = 0;
std::vector<CInstance*> g_deferred;

void flushDeferred() {
  // Moving an entry can defer nothing more: no search runs now.
  for (size_t k = 0; k < g_deferred.size(); ++k) {
    CInstance* inst = g_deferred[k];
    // The box the entry was filed under may have been overwritten since the move was put off, so
    // the entry is removed without a rectangle.
    if (inst->flags & INST_IN_COLLISION_TREE) g_tree->RemoveAnywhere(inst);
    inst->flags &= ~INST_IN_COLLISION_TREE;
    if (inst->IsLive() && Instance_QualifiesForTree(inst)) {
      g_tree->Insert(Instance_TreeRect(inst), inst);
      inst->flags |= INST_IN_COLLISION_TREE;
    }
  }
  g_deferred.clear();
}

// Counts nested searches, since a callback may start another one; only the outermost applies the
// deferred moves.
template <typename F>
bool searching(F&& f) {
  ++g_searching;
  const bool r = f();
  if (--g_searching == 0 && !g_deferred.empty()) flushDeferred();
  return r;
}

struct CollisionPair {
  CInstance* querying;
  CInstance* found;
};
std::vector<CollisionPair> g_pairs;
// Instances to check again next pass, in the order they were walked. Pushing them back in reverse
// keeps that order: for A, B, first B then A is pushed, leaving A at the head.
std::vector<CInstance*> g_holding;

bool hasCollisionEventFor(const CInstance* a, const CInstance* b) {
  return a->objectType && a->objectType->FindEvent(EV_COLLISION, b->objectIndex);
}

// Drops a found instance that has already searched in this pass, so an overlap is recorded once.
// If A searches first and finds B, A is then stamped; when B's search finds A, the pair is
// skipped. An event on either side is enough to keep a pair.
bool collisionPairFilter(CInstance* found, void* context) {
  auto* querying = static_cast<CInstance*>(context);
  if (found == querying || found->collisionPassStamp == g_pass) return true;
  if (!hasCollisionEventFor(querying, found) && !hasCollisionEventFor(found, querying)) return true;
  if (g_pairs.capacity() == 0) g_pairs.reserve(64);
  g_pairs.push_back({querying, found});
  return true;
}

void putBack(CInstance* inst) {
  inst->SetPosition(inst->xprevious, inst->yprevious);
  if (inst->pathTimeline) Instance_SetPathPosition(inst, inst->pathTimeline->pathPositionPrevious);
}

bool isSolid(const CInstance* inst) {
  return (inst->flags & INST_SOLID) != 0;
}

// Tests again at the time of handling, because events of earlier pairs may have moved or
// deactivated either instance. With a solid involved, the events run at the previous positions and
// the step is then retried: from xprevious 96 with hspeed 4 and no path, x goes back to 96, then
// to 100, and to 96 again if they still overlap. A handler that sets hspeed to 0 leaves it at 96.
void performCollisionPair(CInstance* a, CInstance* b) {
  if (!Collision_Instance(a, b, true, false)) return;
  if ((a->flags & INST_DEACTIVATED) || (b->flags & INST_DEACTIVATED)) return;
  // The check queue was already emptied for this pass, so this makes b search in the next one even
  // if it does not move.
  Instance_QueueCollisionCheck(b);
  if (isSolid(a) || isSolid(b)) {
    putBack(a);
    putBack(b);
  }
  PerformInstanceEvent(a, b, EV_COLLISION, b->objectIndex);
  PerformInstanceEvent(b, a, EV_COLLISION, a->objectIndex);
  // Read again after the events, as a handler may have changed the solid flag.
  if (!isSolid(a) && !isSolid(b)) return;
  Instance_AdvancePath(a);
  Instance_AdvancePath(b);
  a->SetPosition(a->x + a->hspeed, a->y + a->vspeed);
  b->SetPosition(b->x + b->hspeed, b->y + b->vspeed);
  if (Collision_Instance(a, b, true, false)) {
    putBack(a);
    putBack(b);
  }
}

}  // namespace

RTree* CollisionTree() {
  return g_tree;
}

bool CollisionTree_Search(const RTreeRect& rect, RTreeCallback callback, void* context) {
  if (!g_tree) return true;
  return searching([&] { return g_tree->Search(rect, callback, context); });
}

bool Instance_QualifiesForTree(const CInstance* inst) {
  const CObjectType* t = inst->objectType;
  if (!t) return false;
  return CollisionTree_AllInstancesKept || (t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE)) ||
         (inst->flags & INST_SOLID);
}

RTreeRect Instance_TreeRect(const CInstance* inst) {
  return {std::min(inst->bboxLeft, inst->bboxRight), std::min(inst->bboxTop, inst->bboxBottom),
          std::max(inst->bboxLeft, inst->bboxRight), std::max(inst->bboxTop, inst->bboxBottom)};
}

void CInstance::UpdateInCollisionTree() {
  const CObjectType* t = objectType;
  if (!t) return;
  if ((t->flags & (OBJ_COLLISION_EVENTS | OBJ_KEPT_IN_TREE)) || (flags & INST_SOLID))
    pushHead(g_refresh, this);
  Instance_QueueCollisionCheck(this);
}

// A solid instance whose object lacks the collision events flag stays in the tree to be found, but
// never searches itself.
void Instance_QueueCollisionCheck(CInstance* inst) {
  if (inst->objectType && (inst->objectType->flags & OBJ_COLLISION_EVENTS)) pushHead(g_check, inst);
}

void Instance_UpdateTreeEntry(CInstance* inst, const int32_t oldBox[4]) {
  const bool inTree = (inst->flags & INST_IN_COLLISION_TREE) != 0;
  if (!inTree && !inst->IsLive()) return;
  if (!Instance_QualifiesForTree(inst)) return;
  RTree* tree = ensureTree();
  // Changing the tree now would disturb the running search. The entry is filed later under the box
  // the instance has by then, so one listing covers several moves.
  if (g_searching > 0) {
    if (std::find(g_deferred.begin(), g_deferred.end(), inst) == g_deferred.end()) g_deferred.push_back(inst);
    return;
  }
  const RTreeRect now = Instance_TreeRect(inst);
  const RTreeRect old{std::min(oldBox[0], oldBox[2]), std::min(oldBox[1], oldBox[3]),
                      std::max(oldBox[0], oldBox[2]), std::max(oldBox[1], oldBox[3])};
  if (inTree) {
    if (old == now) return;
    // The old box is the quick way to the entry; the fallback covers an entry filed under a
    // different box.
    if (!tree->Remove(old, inst)) tree->RemoveAnywhere(inst);
  }
  tree->Insert(now, inst);
  inst->flags |= INST_IN_COLLISION_TREE;
}

// The instance must not be in the tree yet and no search may be running, since this inserts
// directly. Passing false keeps the box computation from adding an entry of its own.
void RTree_InsertForQuery(CInstance* inst) {
  Instance_EnsureBox(inst, false);
  ensureTree()->Insert(Instance_TreeRect(inst), inst);
  inst->flags |= INST_IN_COLLISION_TREE;
}

void RTree_RefreshMoved() {
  while (CInstance* inst = g_refresh.head) {
    // Unlinked before the computation, so the loop always advances and a dead instance is simply
    // dropped.
    unlinkFrom(g_refresh, g_refresh.headLinks);
    if (inst->IsLive()) Compute_BoundingBox(inst, true);
  }
}

void RTree_Ensure(CInstance* inst) {
  ensureTree();
  Compute_BoundingBox(inst, true);
  Instance_QueueCollisionCheck(inst);
}

void RTree_RemoveInstance(CInstance* inst) {
  g_deferred.erase(std::remove(g_deferred.begin(), g_deferred.end(), inst), g_deferred.end());
  if ((inst->flags & INST_IN_COLLISION_TREE) && g_tree) {
    if (!g_tree->Remove(Instance_TreeRect(inst), inst)) g_tree->RemoveAnywhere(inst);
  }
  inst->flags &= ~INST_IN_COLLISION_TREE;
  unlink(g_check, inst);
  unlink(g_refresh, inst);
  // Must come after both unlinks: neighbours in the queues point into this entry and would be left
  // dangling.
  links().erase(inst);
}

// Leaves the new tree empty and both queues cleared, whereas RTree_Rebuild refills the tree from
// the current room.
void RTree_Reset() {
  delete g_tree;
  g_tree = new RTree(1024);
  clearQueue(g_check);
  clearQueue(g_refresh);
  // No instance has an entry in the new tree; a flag left set would keep it out for good.
  if (CurrentRoom)
    for (InstanceList* list : {&CurrentRoom->activeInstances, &CurrentRoom->deactivatedInstances})
      for (CInstance* i = list->first; i; i = i->nextInRoom) i->flags &= ~INST_IN_COLLISION_TREE;
}

void RTree_Rebuild(bool clearQueryFlags) {
  delete g_tree;
  g_tree = new RTree(1024);
  if (!CurrentRoom) return;
  if (clearQueryFlags) {
    for (int32_t i = 0, n = ObjectTable_Count(); i < n; ++i)
      if (CObjectType* t = ObjectTable_Get(i)) t->flags &= ~OBJ_KEPT_IN_TREE;
  }
  for (CInstance* inst = CurrentRoom->activeInstances.first; inst; inst = inst->nextInRoom) {
    // With the flag clear, Instance_UpdateTreeEntry skips the removal and its unchanged-box
    // shortcut, so an instance that has not moved still gets into the new tree.
    inst->flags &= ~INST_IN_COLLISION_TREE;
    inst->flags |= INST_BOX_DIRTY;
    inst->UpdateInCollisionTree();
    if (inst->IsLive()) Compute_BoundingBox(inst, true);
  }
  for (CInstance* inst = CurrentRoom->deactivatedInstances.first; inst; inst = inst->nextInRoom)
    inst->flags &= ~INST_IN_COLLISION_TREE;
}

int32_t CollisionPass_Number() {
  return g_pass;
}

void HandleCollision() {
  ProfileRegionScope region(PROFILE_ENGINE, PROF_HANDLE_COLLISION);
  g_pairs.clear();
  g_holding.clear();
  if (g_tree) {
    RTree_RefreshMoved();
    // The searches only collect pairs, so taking the head each time walks the list in order.
    while (CInstance* inst = g_check.head) {
      unlinkFrom(g_check, g_check.headLinks);
      if (inst->IsLive()) {
        CollisionTree_Search(Instance_TreeRect(inst), collisionPairFilter, inst);
        CollisionSpriteInfo s;
        // A precise mask with several frames can change shape without the instance moving, so it
        // is kept for the next pass.
        if ((inst->flags & INST_PRECISE_MASK) && CollisionSprite_Get(Instance_CollisionSprite(inst), &s) &&
            s.frameCount > 1)
          g_holding.push_back(inst);
        inst->collisionPassStamp = g_pass;
      }
    }
  }
  // Makes every stamp of this pass stale at once: instances stamped 7 no longer match when the
  // next pass runs as 8.
  ++g_pass;
  clearQueue(g_check);
  // The holding list was built at its head: its first is the last pushed.
  for (auto it = g_holding.rbegin(); it != g_holding.rend(); ++it) pushHead(g_check, *it);
  // Events can queue more pairs' instances but never append pairs; walk by index all the same.
  for (size_t i = 0; i < g_pairs.size(); ++i) performCollisionPair(g_pairs[i].querying, g_pairs[i].found);
}

bool CollisionCheck_IsQueued(const CInstance* inst) {
  return isQueued(g_check, inst);
}
bool TreeRefresh_IsQueued(const CInstance* inst) {
  return isQueued(g_refresh, inst);
}
