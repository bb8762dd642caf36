/*
 * Turns the target of a with-statement into a fixed list of passes and steps through it.
 * With_Begin saves self and other, sorts the target into a single object, an object index or the
 * whole active list, and sets self for the first pass. With_Next then walks the cursor down to the
 * null in entry 0, and With_End puts both pointers back. The list is complete before the body
 * first runs, so instances the body creates are not visited.
 */
#include "script/with_statement.h"

#include "core/runtime_error.h"
#include "core/value_ops.h"
#include "script/instance_hooks.h"

static int32_t SinglePass(WithIterator* it, VXObjectBase** self, VXObjectBase** other, VXObjectBase* s,
                          VXObjectBase* o) {
  it->passList = new VXObjectBase*[1];
  it->passList[0] = nullptr;
  // The cursor starts one past the null, so the first With_Next steps onto it and stops after this
  // one pass.
  it->cursor = it->passList + 1;
  *self = s;
  *other = o;
  return 1;
}

int32_t With_CollectObject(WithIterator* it, VXObjectBase** self, VXObjectBase** other, int32_t objectIndex) {
  if (!Instance_HooksInstalled() || !Object_Exists(objectIndex)) return 0;
  // The collect list: an intrusive list through the instances, so that an instance found twice
  // moves to the tail instead of being visited twice.
  VXObjectBase* head = nullptr;
  VXObjectBase* tail = nullptr;
  int32_t n = 0;
  auto append = [&](VXObjectBase* inst) {
    if (!Instance_IsEligible(inst)) return true;
    WithLink* link = Instance_Hooks.withLinkOf(inst);
    // A second find unlinks the instance from its old place and appends it again. It is not the
    // tail here, so link->next is not null.
    if (link->listed) {
      if (inst == tail) return true;
      WithLink* nextLink = Instance_Hooks.withLinkOf(link->next);
      nextLink->prev = link->prev;
      if (link->prev != nullptr)
        Instance_Hooks.withLinkOf(link->prev)->next = link->next;
      else
        head = link->next;
      --n;
    }
    link->prev = tail;
    link->next = nullptr;
    link->listed = true;
    if (tail != nullptr)
      Instance_Hooks.withLinkOf(tail)->next = inst;
    else
      head = inst;
    tail = inst;
    ++n;
    return true;
  };
  Instance_ForEach(INSTLIST_OBJECT, objectIndex, append);
  Instance_ForEach(INSTLIST_PENDING_OBJECT, objectIndex, [&](VXObjectBase* inst) {
    return Instance_Hooks.objectIndexOf(inst) == objectIndex ? append(inst) : true;
  });
  Instance_ForEach(INSTLIST_PENDING_ACTIVATION, objectIndex, [&](VXObjectBase* inst) {
    return Instance_Hooks.objectIndexOf(inst) == objectIndex ? append(inst) : true;
  });
  if (n == 0) return 0;
  // The last instance goes straight to self, so n entries hold the null and the other n - 1. For
  // A, B, C the list is null, A, B: self starts as C, then With_Next gives B, A and the end.
  it->passList = new VXObjectBase*[static_cast<size_t>(n)];
  it->passList[0] = nullptr;
  int32_t i = 0;
  VXObjectBase* last = nullptr;
  for (VXObjectBase* inst = head; inst != nullptr;) {
    WithLink* link = Instance_Hooks.withLinkOf(inst);
    // Read before the link is reset. Links must be cleared here, or the next collection would take
    // listed from this one as its own.
    VXObjectBase* next = link->next;
    if (i + 1 < n) it->passList[i + 1] = inst;
    last = inst;
    *link = WithLink{nullptr, nullptr, false};
    ++i;
    inst = next;
  }
  it->cursor = it->passList + n;
  *self = last;
  *other = it->savedSelf;
  return n;
}

int32_t With_Begin(WithIterator* it, VXObjectBase** self, VXObjectBase** other, const RValue* target) {
  it->savedSelf = *self;
  it->savedOther = *other;
  // Null until something is gathered, so With_Next and With_End work after each early return.
  it->passList = nullptr;
  it->cursor = nullptr;
  int32_t t = 0;
  switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      t = RValue_ToInt32(target);
      break;
    case VALUE_OBJECT:
      if (target->obj == nullptr) return 0;
      return SinglePass(it, self, other, target->obj, it->savedSelf);
    default:
      Runtime_FatalError("invalid with reference");
      return 0;
  }
  if (t == -1 || t == -6) return SinglePass(it, self, other, it->savedSelf, it->savedSelf);
  if (t == -2) return SinglePass(it, self, other, it->savedOther, it->savedSelf);
  if (t == -4 || t == -5 || t == -7) return -1;
  if (t == -3) {
    if (!Instance_HooksInstalled() || !Instance_Hooks.hasRoom()) return 0;
    // Two walks: count, then fill the one pass-list allocation.
    int32_t n = 0;
    Instance_ForEach(INSTLIST_ACTIVE, 0, [&](VXObjectBase* inst) {
      if (Instance_IsEligible(inst)) ++n;
      return true;
    });
    if (n == 0) return 0;
    it->passList = new VXObjectBase*[static_cast<size_t>(n)];
    it->passList[0] = nullptr;
    int32_t i = 0;
    VXObjectBase* last = nullptr;
    Instance_ForEach(INSTLIST_ACTIVE, 0, [&](VXObjectBase* inst) {
      if (!Instance_IsEligible(inst)) return true;
      if (i + 1 < n) it->passList[i + 1] = inst;
      last = inst;
      return ++i < n;
    });
    it->cursor = it->passList + i;
    *self = last;
    *other = it->savedSelf;
    return i;
  }
  if (t < 0) return 0;
  // Below 100000 the number is an object index and may give many passes; from there up it is an
  // instance id and gives at most one.
  if (t < 100000) return With_CollectObject(it, self, other, t);
  VXObjectBase* inst = Instance_FindById(t);
  if (inst == nullptr || !Instance_IsEligible(inst)) return 0;
  return SinglePass(it, self, other, inst, it->savedSelf);
}

bool With_Next(WithIterator* it, VXObjectBase** self) {
  if (it->passList == nullptr) return false;
  --it->cursor;
  if (*it->cursor == nullptr) return false;
  *self = *it->cursor;
  return true;
}

// Needs With_Begin to have run, since the saved pointers come from there.
void With_End(WithIterator* it, VXObjectBase** self, VXObjectBase** other) {
  delete[] it->passList;
  it->passList = nullptr;
  it->cursor = nullptr;
  *self = it->savedSelf;
  *other = it->savedOther;
}
