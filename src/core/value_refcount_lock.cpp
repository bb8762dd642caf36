#include "core/value_refcount_lock.h"

#include <mutex>

namespace {
std::recursive_mutex& Lock() {
  static std::recursive_mutex mutex;  // created on first use
  return mutex;
}
}  // namespace

void Value_RefLock() {
  Lock().lock();
}
void Value_RefUnlock() {
  Lock().unlock();
}
