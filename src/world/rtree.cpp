/*
 * Stores instance pointers under rectangles in a balanced tree, so that a search enters only the
 * branches whose rectangles overlap the query. Level 0 nodes hold the instances, and higher nodes
 * hold children with a rectangle covering each. Insertion descends to a target level and passes
 * splits upwards, possibly adding a new root; removal takes out underfull nodes and inserts their
 * branches again at the same level. Nodes come from blocks and are recycled through a free list.
 */
#include "world/rtree.h"

#include <algorithm>
#include <cmath>

namespace {

float area(const RTreeRect& r) {
  return static_cast<float>(r.maxX - r.minX) * static_cast<float>(r.maxY - r.minY);
}

RTreeRect combine(const RTreeRect& a, const RTreeRect& b) {
  return {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX),
          std::max(a.maxY, b.maxY)};
}

// Edges count as part of a rectangle: one ending at x = 10 overlaps one starting at x = 10 if
// their y ranges also meet.
bool overlap(const RTreeRect& a, const RTreeRect& b) {
  return a.maxX >= b.minX && b.maxX >= a.minX && a.maxY >= b.minY && b.maxY >= a.minY;
}

// Fills the gap with the last branch, so order is not kept and index i then means another branch.
// Callers stop iterating after it.
void disconnect(RTreeNode* node, int i) {
  node->branch[i] = node->branch[node->count - 1];
  --node->count;
}

// Picks the branch whose rectangle grows least, then the smaller one on a tie. For (12,0)-(14,10),
// a branch (0,0)-(10,10) would grow from 100 to 140, while (11,0)-(20,20) grows by 0 and wins.
int pickBranch(const RTreeRect& rect, const RTreeNode* node) {
  int best = 0;
  float bestIncrease = 0, bestArea = 0;
  for (int i = 0; i < node->count; ++i) {
    const float a = area(node->branch[i].rect);
    const float increase = area(combine(rect, node->branch[i].rect)) - a;
    if (i == 0 || increase < bestIncrease || (increase == bestIncrease && a < bestArea)) {
      best = i;
      bestIncrease = increase;
      bestArea = a;
    }
  }
  return best;
}

// A false result means that the callback asked to stop, and it is passed up through all levels so
// no further branch is tried.
bool searchRect(const RTreeNode* node, const RTreeRect& rect, RTreeCallback callback, void* context) {
  for (int i = 0; i < node->count; ++i) {
    const RTreeBranch& b = node->branch[i];
    if (!overlap(b.rect, rect)) continue;
    if (node->level > 0) {
      if (!searchRect(b.child, rect, callback, context)) return false;
    } else if (!callback(b.data, context)) {
      return false;
    }
  }
  return true;
}

int32_t countRec(const RTreeNode* node) {
  if (node->level == 0) return node->count;
  int32_t n = 0;
  for (int i = 0; i < node->count; ++i) n += countRec(node->branch[i].child);
  return n;
}

}  // namespace

// Needs at least one branch, since it starts from branch[0] unchecked.
RTreeRect RTree_Cover(const RTreeNode* node) {
  RTreeRect r = node->branch[0].rect;
  for (int i = 1; i < node->count; ++i) r = combine(r, node->branch[i].rect);
  return r;
}

// Starting with the block counted as full makes the first allocNode create one.
RTree::RTree(int32_t nodesPerBlock) : nodesPerBlock_(nodesPerBlock), usedInBlock_(nodesPerBlock) {
  root_ = allocNode();
  root_->level = 0;
}

RTree::~RTree() = default;

// The level stays -1 until the caller sets it, and old branch contents remain beyond the count of
// 0.
RTreeNode* RTree::allocNode() {
  RTreeNode* n;
  if (freeList_) {
    n = freeList_;
    freeList_ = n->branch[0].child;  // a free node keeps the next free one here
  } else {
    if (usedInBlock_ == nodesPerBlock_) {
      blocks_.emplace_back(new RTreeNode[nodesPerBlock_]);
      usedInBlock_ = 0;
    }
    n = &blocks_.back()[usedInBlock_++];
  }
  n->count = 0;
  n->level = -1;
  return n;
}

// Overwrites branch[0].child, so a caller that still needs that child must read it first.
void RTree::freeNode(RTreeNode* node) {
  node->branch[0].child = freeList_;
  freeList_ = node;
}

int32_t RTree::Count() const {
  return countRec(root_);
}

// Divides a full node's branches plus b between node and a new sibling. A group stops at kLimit,
// which leaves at least kRTreeMinBranches for the other: with a maximum of 8 and a minimum of 4, 9
// entries would split 5 to 4 at the most uneven.
void RTree::splitNode(RTreeNode* node, const RTreeBranch& b, RTreeNode** split) {
  constexpr int kAll = kRTreeMaxBranches + 1;
  constexpr int kLimit = kAll - kRTreeMinBranches;
  RTreeBranch buf[kAll];
  for (int i = 0; i < kRTreeMaxBranches; ++i) buf[i] = node->branch[i];
  buf[kRTreeMaxBranches] = b;
  float areas[kAll];
  RTreeRect all = buf[0].rect;
  for (int i = 0; i < kAll; ++i) {
    areas[i] = area(buf[i].rect);
    all = combine(all, buf[i].rect);
  }
  int group[kAll];
  for (int& g : group) g = -1;
  int count[2] = {0, 0};
  RTreeRect cover[2];
  float coverArea[2];
  auto classify = [&](int i, int g) {
    group[i] = g;
    cover[g] = count[g] == 0 ? buf[i].rect : combine(cover[g], buf[i].rect);
    coverArea[g] = area(cover[g]);
    ++count[g];
  };
  // Seeds: the pair that wastes the most area together.
  int seed0 = 0, seed1 = 1;
  // Waste can be negative, so the start lies below any possible value. Two identical 10 by 10
  // boxes waste 100 - 100 - 100 = -100, and the start is -101 if nothing else widens the cover.
  float worst = -area(all) - 1;
  for (int i = 0; i < kAll - 1; ++i)
    for (int j = i + 1; j < kAll; ++j) {
      const float waste = area(combine(buf[i].rect, buf[j].rect)) - areas[i] - areas[j];
      if (waste > worst) {
        worst = waste;
        seed0 = i;
        seed1 = j;
      }
    }
  classify(seed0, 0);
  classify(seed1, 1);
  while (count[0] + count[1] < kAll && count[0] < kLimit && count[1] < kLimit) {
    // Places the entry with the strongest preference next. One that would enlarge group 0 by 5 and
    // group 1 by 30 has a difference of 25 and goes to group 0; equal differences favour the group
    // with fewer entries.
    float biggest = -1;
    int chosen = -1, chosenGroup = 0;
    for (int i = 0; i < kAll; ++i) {
      if (group[i] >= 0) continue;
      const float g0 = area(combine(buf[i].rect, cover[0])) - coverArea[0];
      const float g1 = area(combine(buf[i].rect, cover[1])) - coverArea[1];
      const float diff = g1 - g0;
      const int pref = diff >= 0 ? 0 : 1;
      const float mag = std::fabs(diff);
      if (mag > biggest || (mag == biggest && count[pref] < count[chosenGroup])) {
        biggest = mag;
        chosen = i;
        chosenGroup = pref;
      }
    }
    classify(chosen, chosenGroup);
  }
  if (count[0] + count[1] < kAll) {
    const int rest = count[0] >= kLimit ? 1 : 0;
    for (int i = 0; i < kAll; ++i)
      if (group[i] < 0) classify(i, rest);
  }
  RTreeNode* other = allocNode();
  other->level = node->level;
  node->count = 0;
  for (int i = 0; i < kAll; ++i) {
    RTreeNode* target = group[i] == 0 ? node : other;
    target->branch[target->count++] = buf[i];
  }
  *split = other;
}

bool RTree::addBranch(const RTreeBranch& b, RTreeNode* node, RTreeNode** split) {
  if (node->count < kRTreeMaxBranches) {
    node->branch[node->count++] = b;
    return false;
  }
  splitNode(node, b, split);
  return true;
}

// Returns true when node was split, with the new sibling in split. The level names where b
// belongs: 0 for an instance, higher for a whole subtree that Remove puts back.
bool RTree::insertRec(const RTreeBranch& b, RTreeNode* node, RTreeNode** split, int32_t level) {
  if (node->level > level) {
    const int i = pickBranch(b.rect, node);
    RTreeNode* other = nullptr;
    if (!insertRec(b, node->branch[i].child, &other, level)) {
      // Without a split the child only gained b, so widening is enough. After a split it has lost
      // branches, and its cover is computed afresh below.
      node->branch[i].rect = combine(b.rect, node->branch[i].rect);
      return false;
    }
    node->branch[i].rect = RTree_Cover(node->branch[i].child);
    return addBranch(RTreeBranch{RTree_Cover(other), other, nullptr}, node, split);
  }
  return addBranch(b, node, split);
}

void RTree::insertAt(const RTreeBranch& b, int32_t level) {
  RTreeNode* other = nullptr;
  if (!insertRec(b, root_, &other, level)) return;
  // The tree grows only at the root, which keeps all leaves at the same depth.
  RTreeNode* newRoot = allocNode();
  newRoot->level = root_->level + 1;
  newRoot->branch[0] = RTreeBranch{RTree_Cover(root_), root_, nullptr};
  newRoot->branch[1] = RTreeBranch{RTree_Cover(other), other, nullptr};
  newRoot->count = 2;
  root_ = newRoot;
}

// Duplicates are not checked: an instance inserted twice has two entries, and one Remove takes out
// one of them.
void RTree::Insert(const RTreeRect& rect, CInstance* inst) {
  insertAt(RTreeBranch{rect, nullptr, inst}, 0);
}

bool RTree::removeRec(const RTreeRect& rect, CInstance* inst, RTreeNode* node,
                      std::vector<RTreeNode*>& reinsert) {
  if (node->level > 0) {
    for (int i = 0; i < node->count; ++i) {
      if (!overlap(rect, node->branch[i].rect)) continue;
      RTreeNode* child = node->branch[i].child;
      // Sibling rectangles may overlap, so a miss in one child does not end the search.
      if (!removeRec(rect, inst, child, reinsert)) continue;
      if (child->count >= kRTreeMinBranches) {
        node->branch[i].rect = RTree_Cover(child);
      } else {
        // The underfull child leaves the tree with its branches intact; Remove inserts them again
        // later.
        reinsert.push_back(child);
        disconnect(node, i);
      }
      return true;
    }
    return false;
  }
  for (int i = 0; i < node->count; ++i) {
    if (node->branch[i].data == inst) {
      disconnect(node, i);
      return true;
    }
  }
  return false;
}

// The rectangle only guides the descent, and the leaf compares the pointer alone. It must overlap
// the stored rectangle, or the entry may be missed and false returned.
bool RTree::Remove(const RTreeRect& rect, CInstance* inst) {
  reinsert_.clear();
  if (!removeRec(rect, inst, root_, reinsert_)) return false;
  // Local copy: reinsertion can itself never shrink nodes, but keep the member list reusable.
  for (size_t k = 0; k < reinsert_.size(); ++k) {
    RTreeNode* n = reinsert_[k];
    // Branches go back at the level of their old node, so subtrees move whole. The node is freed
    // only afterwards, as allocNode could otherwise reuse it while it is being read.
    for (int i = 0; i < n->count; ++i) insertAt(n->branch[i], n->level);
    freeNode(n);
  }
  reinsert_.clear();
  // An inner root with one child adds nothing, so that child becomes the root and the tree loses a
  // level.
  if (root_->count == 1 && root_->level > 0) {
    RTreeNode* old = root_;
    root_ = old->branch[0].child;
    freeNode(old);
  }
  return true;
}

// For when the stored rectangle is not known: the cover of the root overlaps every branch, so the
// whole tree may be walked.
bool RTree::RemoveAnywhere(CInstance* inst) {
  if (root_->count == 0) return false;
  return Remove(RTree_Cover(root_), inst);
}

bool RTree::Search(const RTreeRect& rect, RTreeCallback callback, void* context) const {
  return searchRect(root_, rect, callback, context);
}
