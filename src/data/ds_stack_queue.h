// The stack (last in, first out), the queue (first in, first out, compacted as its head moves on)
// and the priority queue (unsorted pairs; a removal moves the last entry into the hole, and of
// equal priorities the first in storage order wins). Storage grows in steps of 16 slots.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "data/ds_core.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // The former top entry moves into out (its old value released first), so the stack keeps no
  // reference to it; false and out untouched when empty.
  bool Pop(RValue* out);
  RValue* Top() const { return count > 0 ? &entries[count - 1] : nullptr; }
  int32_t Count() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Stack* source);
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* entries = nullptr;
  DS_GCProxy* proxy = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // The head slot (copy it before the next change), or null when empty.
  RValue* Dequeue();
  RValue* Head() const { return tail > head ? &entries[head] : nullptr; }
  RValue* Tail() const { return tail > head ? &entries[tail - 1] : nullptr; }
  int32_t Count() const { return tail - head; }
  bool Empty() const { return head == tail; }
  void Clear();
  void Assign(const CDS_Queue* source);
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t tail = 0;
  int32_t head = 0;
  int32_t capacity = 0;
  int32_t allocated = 0;  // slots of the storage block (kept by Clear)
  RValue* entries = nullptr;
  DS_GCProxy* proxy = nullptr;
};

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  void ChangePriority(const RValue* value, const RValue* priority);
  RValue* FindPriority(const RValue* value) const;
  void DeleteValue(const RValue* value);
  RValue* FindMax() const;
  RValue* FindMin() const;
  void DeleteMax(RValue* out);
  void DeleteMin(RValue* out);
  int32_t Count() const { return count; }
  bool Empty() const { return count == 0; }
  void Clear();
  void Assign(const CDS_Priority* source);
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t valueCapacity = 0;
  RValue* values = nullptr;
  int32_t priorityCapacity = 0;
  RValue* priorities = nullptr;
  DS_GCProxy* proxy = nullptr;

 private:
  int32_t BestIndex(bool highest) const;
  int32_t FindValue(const RValue* value) const;
  void RemoveAt(int32_t index);
};
