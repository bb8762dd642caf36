// The list of instances an object type keeps, shared by the type and the instance record: an
// object's own list links a node that each instance carries.
#pragma once

#include <cstdint>

class CInstance;

// Doubly linked list of instances. An object's own list (intrusive) links each instance's own
// node, since an instance has exactly one own object: a walk then reads one record per instance
// and a removal needs no search. Other lists allocate a node per entry.
struct SLinkedList {
  struct Node {
    Node* next;
    Node* prev;
    CInstance* item;
  };
  explicit SLinkedList(bool intrusive = false) : intrusive(intrusive) {}
  SLinkedList(const SLinkedList&) = delete;
  SLinkedList& operator=(const SLinkedList&) = delete;
  ~SLinkedList() { Clear(); }

  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;
  const bool intrusive;

  // An intrusive list takes the instance off the own list it was on first.
  void Append(CInstance* inst);
  bool Remove(CInstance* inst);
  void Clear();

 private:
  void Unlink(Node* n);
};
