/*
 * Forwards locking and unlocking to the RefMutex calls, which must pair.
 */
#include "core/value_refcount_lock.h"

#include "core/named_mutex.h"

void Value_RefLock() {
  RefMutex_Lock();
}
void Value_RefUnlock() {
  RefMutex_Unlock();
}
