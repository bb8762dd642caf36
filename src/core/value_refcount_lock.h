// The reference-count lock around string reference counts (re-entrant, process-wide).
#pragma once

void Value_RefLock();
void Value_RefUnlock();

struct RefCountLock {
  RefCountLock() { Value_RefLock(); }
  ~RefCountLock() { Value_RefUnlock(); }
  RefCountLock(const RefCountLock&) = delete;
  RefCountLock& operator=(const RefCountLock&) = delete;
};
