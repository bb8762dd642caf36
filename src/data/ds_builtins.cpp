// The data-structure built-in family: registration in its fixed order, the family-wide members,
// and the stack, queue and priority-queue members (thin: validate, call, copy the result out).
#include "data/ds_builtins.h"

#include "core/value_ops.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_interface.h"
#include "data/ds_stack_queue.h"
#include "script/function_table.h"

namespace {

// Writes no result; the precision is one setting for the family, not one per container.
DS_BUILTIN(F_DS_SetPrecision) {
  DS_SetPrecision(RValue_ArgReal(args, 0));
}

DS_BUILTIN(F_DS_Exists) {
  // The answer is 0 until a live container is found. Unlike the other members, this one raises no
  // error for a dead index, since asking is its purpose.
  DS_SetReal(result, 0);
  // Held to the end of the function, so it covers the table look-up.
  DsLock lock;
  int32_t index = RValue_ArgInt32(args, 0);
  int32_t kind = RValue_ArgInt32(args, 1);
  bool live = false;
  switch (kind) {
    case DS_KIND_MAP:
      live = DS_Maps.At(index) != nullptr;
      break;
    case DS_KIND_LIST:
      live = DS_Lists.At(index) != nullptr;
      break;
    case DS_KIND_STACK:
      live = DS_Stacks.At(index) != nullptr;
      break;
    case DS_KIND_QUEUE:
      live = DS_Queues.At(index) != nullptr;
      break;
    case DS_KIND_GRID:
      live = DS_Grids.At(index) != nullptr;
      break;
    case DS_KIND_PRIORITY:
      live = DS_Priorities.At(index) != nullptr;
      break;
    // An unknown kind is answered with 0, like a dead index.
    default:
      break;
  }
  DS_SetReal(result, live ? 1 : 0);
}

// Creates a container at the lowest free slot of its table.
template <class T>
int32_t NewIn(DSTable<T>& table) {
  // The reserved slot is filled before the index is handed out, so the script never gets the
  // number of a slot still waiting for its container.
  int32_t index = table.Reserve();
  table.slots[index] = new T();
  return index;
}

template <class T>
void DestroyIn(DSTable<T>& table, const RValue* args) {
  int32_t index = RValue_ArgInt32(args, 0);
  // Looked up by hand and not through DS_ArgContainer, because the index is needed again to vacate
  // the slot.
  T* c = table.At(index);
  if (!c) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  // The slot is given up before the delete, so the table does not point at a container that is
  // being destroyed.
  table.Vacate(index);
  delete c;
}

// ---- stack --------------------------------------------------------------------------------------

DS_BUILTIN(F_DS_StackCreate) {
  DS_SetReal(result, DSStack_New());
}
DS_BUILTIN(F_DS_StackDestroy) {
  DestroyIn(DS_Stacks, args);
}
DS_BUILTIN(F_DS_StackClear) {
  if (CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0)) s->Clear();
}
DS_BUILTIN(F_DS_StackCopy) {
  // The target is checked first and a bad one ends the call, so two bad indices raise one error,
  // not two.
  CDS_Stack* d = DS_ArgContainer(DS_Stacks, args, 0);
  if (!d) return;
  CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 1);
  if (s) d->Assign(s);
}
DS_BUILTIN(F_DS_StackSize) {
  if (CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0)) DS_SetReal(result, s->Count());
}
DS_BUILTIN(F_DS_StackEmpty) {
  if (CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0)) DS_SetReal(result, s->Empty() ? 1 : 0);
}
// Registered with a variable argument count, so the count is checked here. With fewer than two
// arguments the index is not even looked up, and the error is the one for a missing container.
DS_BUILTIN(F_DS_StackPush) {
  CDS_Stack* s = argc >= 2 ? DS_ArgContainer(DS_Stacks, args, 0) : nullptr;
  if (argc < 2) {
    Runtime_FatalError(kDSNoSuchIndex);
    return;
  }
  if (!s) return;
  // Values go on from left to right: pushing 1, 2, 3 in one call leaves 3 on top.
  for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}
DS_BUILTIN(F_DS_StackPop) {
  CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0);
  if (!s) return;
  // Pop writes straight into result, while F_DS_StackTop copies a value that stays on the stack.
  s->Pop(&result);
}
DS_BUILTIN(F_DS_StackTop) {
  CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0);
  if (!s) return;
  // A null from Top leaves result as the caller set it.
  if (RValue* v = s->Top()) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_StackWrite) {
  // DS_SetText copies the text into the result and frees the block that WriteText returned, so it
  // must not be used afterwards.
  if (CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0)) DS_SetText(result, s->WriteText());
}
// The third argument is optional: DS_ArgLegacy looks at argc first and gives false when it is
// absent.
DS_BUILTIN(F_DS_StackRead) {
  if (CDS_Stack* s = DS_ArgContainer(DS_Stacks, args, 0))
    s->ReadText(RValue_ArgString(args, 1), DS_ArgLegacy(argc, args, 2));
}

// ---- queue --------------------------------------------------------------------------------------

DS_BUILTIN(F_DS_QueueCreate) {
  DS_SetReal(result, NewIn(DS_Queues));
}
DS_BUILTIN(F_DS_QueueDestroy) {
  DestroyIn(DS_Queues, args);
}
DS_BUILTIN(F_DS_QueueClear) {
  if (CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0)) q->Clear();
}
DS_BUILTIN(F_DS_QueueCopy) {
  CDS_Queue* d = DS_ArgContainer(DS_Queues, args, 0);
  if (!d) return;
  CDS_Queue* s = DS_ArgContainer(DS_Queues, args, 1);
  if (s) d->Assign(s);
}
DS_BUILTIN(F_DS_QueueSize) {
  if (CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0)) DS_SetReal(result, q->Count());
}
DS_BUILTIN(F_DS_QueueEmpty) {
  if (CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0)) DS_SetReal(result, q->Empty() ? 1 : 0);
}
DS_BUILTIN(F_DS_QueueEnqueue) {
  CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0);
  if (!q) return;
  // With just the index given, the loop adds nothing and no error is raised, unlike the stack's
  // push.
  for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
DS_BUILTIN(F_DS_QueueDequeue) {
  CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0);
  if (!q) return;
  // Dequeue returns a pointer and not a filled result, so the value is copied here, which also
  // strips the nested-container marks. Null leaves result alone.
  if (RValue* v = q->Dequeue()) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_QueueHead) {
  CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0);
  if (!q) return;
  if (RValue* v = q->Head()) DS_SetCopy(result, v);
}
// Like F_DS_QueueHead, this reads without removing; a queue with nothing to give leaves result
// unchanged.
DS_BUILTIN(F_DS_QueueTail) {
  CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0);
  if (!q) return;
  if (RValue* v = q->Tail()) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_QueueWrite) {
  if (CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0)) DS_SetText(result, q->WriteText());
}
DS_BUILTIN(F_DS_QueueRead) {
  if (CDS_Queue* q = DS_ArgContainer(DS_Queues, args, 0))
    q->ReadText(RValue_ArgString(args, 1), DS_ArgLegacy(argc, args, 2));
}

// ---- priority queue -----------------------------------------------------------------------------

DS_BUILTIN(F_DS_PriorityCreate) {
  DS_SetReal(result, NewIn(DS_Priorities));
}
DS_BUILTIN(F_DS_PriorityDestroy) {
  DestroyIn(DS_Priorities, args);
}
DS_BUILTIN(F_DS_PriorityClear) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) p->Clear();
}
DS_BUILTIN(F_DS_PriorityCopy) {
  CDS_Priority* d = DS_ArgContainer(DS_Priorities, args, 0);
  if (!d) return;
  CDS_Priority* s = DS_ArgContainer(DS_Priorities, args, 1);
  if (s) d->Assign(s);
}
DS_BUILTIN(F_DS_PrioritySize) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) DS_SetReal(result, p->Count());
}
DS_BUILTIN(F_DS_PriorityEmpty) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) DS_SetReal(result, p->Empty() ? 1 : 0);
}
DS_BUILTIN(F_DS_PriorityAdd) {
  // args[1] is the value and args[2] its priority, the same order as in
  // F_DS_PriorityChangePriority. Both are read without looking at argc, so the registered count of
  // 3 has to hold.
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) p->Add(&args[1], &args[2]);
}
DS_BUILTIN(F_DS_PriorityChangePriority) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) p->ChangePriority(&args[1], &args[2]);
}
DS_BUILTIN(F_DS_PriorityFindPriority) {
  CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0);
  if (!p) return;
  // A null from FindPriority leaves result as it was; no error is raised.
  if (RValue* v = p->FindPriority(&args[1])) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_PriorityDeleteValue) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) p->DeleteValue(&args[1]);
}
DS_BUILTIN(F_DS_PriorityDeleteMin) {
  CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0);
  // An empty queue is no error: result stays as it was and DeleteMin is not called.
  if (!p || p->Empty()) return;
  p->DeleteMin(&result);
  // DeleteMin fills result directly and so bypasses DS_SetCopy; the nested-container marks have to
  // be masked off here. F_DS_PriorityDeleteMax does the same.
  result.kind &= KIND_MASK;
}
DS_BUILTIN(F_DS_PriorityFindMin) {
  CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0);
  if (!p) return;
  // The value stays in the queue, so the script gets a copy.
  if (RValue* v = p->FindMin()) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_PriorityDeleteMax) {
  CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0);
  if (!p || p->Empty()) return;
  p->DeleteMax(&result);
  result.kind &= KIND_MASK;
}
DS_BUILTIN(F_DS_PriorityFindMax) {
  CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0);
  if (!p) return;
  if (RValue* v = p->FindMax()) DS_SetCopy(result, v);
}
DS_BUILTIN(F_DS_PriorityWrite) {
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0)) DS_SetText(result, p->WriteText());
}
DS_BUILTIN(F_DS_PriorityRead) {
  // The flag is read as a boolean here, not through DS_ArgLegacy's "above 0" test as for stacks
  // and queues; it is still optional.
  if (CDS_Priority* p = DS_ArgContainer(DS_Priorities, args, 0))
    p->ReadText(RValue_ArgString(args, 1), argc > 2 && RValue_ArgBool(args, 2));
}

}  // namespace

// Adds 23 rows, 11 for stacks and 12 for queues. The last argument is the argument count including
// the container index, and -1 stands for a variable count. Since a row's position is its function
// id, a row put in the middle shifts the ids of all rows after it.
void DS_RegisterStackQueue() {
  FunctionTable_Add("ds_stack_create", F_DS_StackCreate, 0);
  FunctionTable_Add("ds_stack_destroy", F_DS_StackDestroy, 1);
  FunctionTable_Add("ds_stack_clear", F_DS_StackClear, 1);
  FunctionTable_Add("ds_stack_copy", F_DS_StackCopy, 2);
  FunctionTable_Add("ds_stack_size", F_DS_StackSize, 1);
  FunctionTable_Add("ds_stack_empty", F_DS_StackEmpty, 1);
  FunctionTable_Add("ds_stack_push", F_DS_StackPush, -1);
  FunctionTable_Add("ds_stack_pop", F_DS_StackPop, 1);
  FunctionTable_Add("ds_stack_top", F_DS_StackTop, 1);
  FunctionTable_Add("ds_stack_write", F_DS_StackWrite, 1);
  FunctionTable_Add("ds_stack_read", F_DS_StackRead, 2);
  FunctionTable_Add("ds_queue_create", F_DS_QueueCreate, 0);
  FunctionTable_Add("ds_queue_destroy", F_DS_QueueDestroy, 1);
  FunctionTable_Add("ds_queue_clear", F_DS_QueueClear, 1);
  FunctionTable_Add("ds_queue_copy", F_DS_QueueCopy, 2);
  FunctionTable_Add("ds_queue_size", F_DS_QueueSize, 1);
  FunctionTable_Add("ds_queue_empty", F_DS_QueueEmpty, 1);
  FunctionTable_Add("ds_queue_enqueue", F_DS_QueueEnqueue, -1);
  FunctionTable_Add("ds_queue_dequeue", F_DS_QueueDequeue, 1);
  FunctionTable_Add("ds_queue_head", F_DS_QueueHead, 1);
  FunctionTable_Add("ds_queue_tail", F_DS_QueueTail, 1);
  FunctionTable_Add("ds_queue_write", F_DS_QueueWrite, 1);
  FunctionTable_Add("ds_queue_read", F_DS_QueueRead, 2);
}

// Kept apart from the stacks and queues because these 16 rows come after the lists and maps.
void DS_RegisterPriorities() {
  FunctionTable_Add("ds_priority_create", F_DS_PriorityCreate, 0);
  FunctionTable_Add("ds_priority_destroy", F_DS_PriorityDestroy, 1);
  FunctionTable_Add("ds_priority_clear", F_DS_PriorityClear, 1);
  FunctionTable_Add("ds_priority_copy", F_DS_PriorityCopy, 2);
  FunctionTable_Add("ds_priority_size", F_DS_PrioritySize, 1);
  FunctionTable_Add("ds_priority_empty", F_DS_PriorityEmpty, 1);
  FunctionTable_Add("ds_priority_add", F_DS_PriorityAdd, 3);
  FunctionTable_Add("ds_priority_change_priority", F_DS_PriorityChangePriority, 3);
  FunctionTable_Add("ds_priority_find_priority", F_DS_PriorityFindPriority, 2);
  FunctionTable_Add("ds_priority_delete_value", F_DS_PriorityDeleteValue, 2);
  FunctionTable_Add("ds_priority_delete_min", F_DS_PriorityDeleteMin, 1);
  FunctionTable_Add("ds_priority_find_min", F_DS_PriorityFindMin, 1);
  FunctionTable_Add("ds_priority_delete_max", F_DS_PriorityDeleteMax, 1);
  FunctionTable_Add("ds_priority_find_max", F_DS_PriorityFindMax, 1);
  FunctionTable_Add("ds_priority_write", F_DS_PriorityWrite, 1);
  FunctionTable_Add("ds_priority_read", F_DS_PriorityRead, 2);
}

// The order of these calls is part of the id scheme. Counted within the family, the first two rows
// are 0 and 1, stacks and queues take 2 to 24, and lists start at 25.
void DS_RegisterBuiltins() {
  FunctionTable_Add("ds_set_precision", F_DS_SetPrecision, 1);
  FunctionTable_Add("ds_exists", F_DS_Exists, 2);
  DS_RegisterStackQueue();
  DS_RegisterLists();
  DS_RegisterMaps();
  DS_RegisterPriorities();
  DS_RegisterGrids();
}
