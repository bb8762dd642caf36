// NamedMutex: the runtime's one lock primitive, recursive (a thread may take it again while it
// holds it). The lock itself lives on the heap and is made on first use, so a NamedMutex can be
// a constant-initialised global that is safe to lock before start-up. The name is not stored:
// two NamedMutex objects are two locks even when their names agree. NamedMutex_Get hands out
// shared process-wide locks by name ("HttpMutex", "SocketMutex", ...).
//
// The lock memory comes straight from malloc, never from operator new: the memory manager
// itself locks a NamedMutex and operator new may route into it.
#pragma once

#include <atomic>
#include <mutex>

class NamedMutex {
 public:
  constexpr NamedMutex() = default;
  ~NamedMutex() { Destroy(); }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Allocate and initialise the lock (nothing when it already exists).
  void Init(const char* name);
  // The initialiser global mutexes use on first use; identical to Init.
  void InitCopy(const char* name);
  // Delete the lock; it must not be held.
  void Destroy();
  // Enter, blocking; re-entrant. Makes the lock first when it does not exist yet.
  bool Lock();
  void Unlock();
  bool IsCreated() const { return lock_.load(std::memory_order_acquire) != nullptr; }

 private:
  std::recursive_mutex* Ensure();
  std::atomic<std::recursive_mutex*> lock_{nullptr};
};

// Scoped hold of a NamedMutex.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& m) : m_(m) { m_.Lock(); }
  ~NamedMutexLock() { m_.Unlock(); }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

 private:
  NamedMutex& m_;
};

// The process-wide mutex of that name, created on first use; the same name gives the same
// mutex for the life of the process. Null or empty names give null.
NamedMutex* NamedMutex_Get(const char* name);

// The reference-count lock of counted strings, its own mutex named "MemoryManagerMutex"
// (distinct from the memory manager's lock of the same name).
void RefMutex_Init();
void RefMutex_Lock();
void RefMutex_Unlock();
