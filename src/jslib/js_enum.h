// Member enumeration of library objects: named members in PropertyMap slot order, then the
// elements of the element store as decimal names, then (walking prototypes) the members of each
// prototype that no nearer member shadows.
#pragma once

#include <cstdint>
#include <memory>

#include "core/rvalue.h"

class VXObjectBase;

struct PropertyIterator {
  VXObjectBase* object = nullptr;
  int32_t phase = 2;  // 0 named members, 1 elements, 2 finished
  int32_t counter = 0;
  int32_t mask = 1;  // reported when the member shares a bit with it; 0 reports every member
  bool walkPrototypes = false;
  bool showInternal = false;
  VXObjectBase* origin = nullptr;
  std::unique_ptr<PropertyIterator> child;

  void Init(VXObjectBase* o) { InitWithMask(o, 1); }
  void InitWithMask(VXObjectBase* o, int32_t m);
  // The next name (a new string value in out, which the caller releases); false when exhausted.
  bool NextKey(RValue* out);
  // The next raw (name, member) pair of this level; name is a new string, member a borrowed view.
  void NextRaw(RValue* name, RValue* member);
};
