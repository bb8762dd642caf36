// An R-tree of instance bounding boxes (Guttman's, quadratic split, 6 branches at most and 2 at
// least per node). Rectangles are inclusive integer pixel bounds; areas are taken without the +1,
// so a one-pixel box has area 0. Nodes come from blocks of pooled nodes with a free list and are
// released only with the tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;

struct RTreeRect {
  int32_t minX, minY, maxX, maxY;
  bool operator==(const RTreeRect&) const = default;
};

struct RTreeNode;
struct RTreeBranch {
  RTreeRect rect;
  RTreeNode* child;  // internal nodes
  CInstance* data;   // leaves
};
constexpr int kRTreeMaxBranches = 6;
constexpr int kRTreeMinBranches = 2;
struct RTreeNode {
  int32_t count;
  int32_t level;  // 0 leaf, -1 just taken from the pool
  RTreeBranch branch[kRTreeMaxBranches];
};

// Returns false to stop the search.
using RTreeCallback = bool (*)(CInstance* inst, void* context);

class RTree {
 public:
  explicit RTree(int32_t nodesPerBlock = 1024);
  virtual ~RTree();
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const RTreeRect& rect, CInstance* inst);
  bool Remove(const RTreeRect& rect, CInstance* inst);
  bool RemoveAnywhere(CInstance* inst);
  // Depth first in branch order; false when a callback stopped it.
  bool Search(const RTreeRect& rect, RTreeCallback callback, void* context) const;
  int32_t Height() const { return root_->level; }
  const RTreeNode* Root() const { return root_; }
  int32_t Count() const;

 private:
  RTreeNode* allocNode();
  void freeNode(RTreeNode* node);
  bool insertRec(const RTreeBranch& b, RTreeNode* node, RTreeNode** split, int32_t level);
  void insertAt(const RTreeBranch& b, int32_t level);
  bool addBranch(const RTreeBranch& b, RTreeNode* node, RTreeNode** split);
  void splitNode(RTreeNode* node, const RTreeBranch& b, RTreeNode** split);
  bool removeRec(const RTreeRect& rect, CInstance* inst, RTreeNode* node, std::vector<RTreeNode*>& reinsert);

  int32_t nodesPerBlock_;
  std::vector<std::unique_ptr<RTreeNode[]>> blocks_;
  int32_t usedInBlock_;
  RTreeNode* freeList_ = nullptr;
  RTreeNode* root_;
  std::vector<RTreeNode*> reinsert_;
};

RTreeRect RTree_Cover(const RTreeNode* node);
