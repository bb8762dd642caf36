// The collision tree of the running game and the per-step collision event pass.
//
// Instances that qualify (their object has collision events or was asked for by a query, the
// all-instances flag is set, or they are solid) have an entry in the one RTree. Moves only queue
// the instance on the refresh list; RTree_RefreshMoved brings the tree up to date before every
// query and pass. Instances queued on the check list are tested by the next HandleCollision.
#pragma once

#include <cstdint>

#include "world/rtree.h"

class CInstance;

// The tree, made on first need (null before).
RTree* CollisionTree();
// Set by a query over all instances; cleared when a room's defaults are set.
extern bool CollisionTree_AllInstancesKept;

bool Instance_QualifiesForTree(const CInstance* inst);
// The instance's box in min/max order.
RTreeRect Instance_TreeRect(const CInstance* inst);

// Called by the box computation with the box before it.
void Instance_UpdateTreeEntry(CInstance* inst, const int32_t oldBox[4]);
void Instance_QueueCollisionCheck(CInstance* inst);
void RTree_RefreshMoved();
void RTree_Ensure(CInstance* inst);
void RTree_RemoveInstance(CInstance* inst);
void RTree_Rebuild(bool clearQueryFlags);
void RTree_Reset();
// Searches of the tree. A box recomputed by a visitor never changes the tree under the search:
// its entry is moved when the search is over.
bool CollisionTree_Search(const RTreeRect& rect, RTreeCallback callback, void* context);

// Inserts an instance found live and outside the tree by a query's preparation.
void RTree_InsertForQuery(CInstance* inst);

// The collision pass of one step (the frame step calls it after the asynchronous requests).
void HandleCollision();
int32_t CollisionPass_Number();

// Test and benchmark access to the queues.
bool CollisionCheck_IsQueued(const CInstance* inst);
bool TreeRefresh_IsQueued(const CInstance* inst);
