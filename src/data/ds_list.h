// CDS_List: the script list, an ordered growable row of values. Appends grow the capacity by the
// larger of 16 and capacity / 8; entries keep their whole kind word, marks included.
#pragma once

#include <cstdint>

#include "core/rvalue.h"
#include "data/ds_core.h"

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Append(const RValue* value);
  void Insert(int32_t position, const RValue* value);
  void Delete(int32_t position);
  void Replace(int32_t position, const RValue* value);
  // Negative positions report "DS_LIST index is negative (%d)\n"; returns out.
  RValue* SetAt(int32_t position, const RValue* value, RValue* out = nullptr);
  RValue* ItemAt(int32_t position) const {
    return position >= 0 && position < count ? &entries[position] : nullptr;
  }
  int32_t Count() const { return count; }
  bool Empty() const { return count == 0; }
  int32_t FindIndex(const RValue* value) const;
  void Clear();
  void Assign(const CDS_List* source);
  void Sort(bool ascending);
  void Shuffle();
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t count = 0;
  int32_t capacity = 0;
  RValue* entries = nullptr;
  int32_t stamp = 0;
  DS_GCProxy* proxy = nullptr;
  bool busy = false;  // a clear is under way

 private:
  void GrowTo(int32_t newCapacity, uint32_t fillKind);
  void StoreAt(int32_t position, const RValue* value);
};
