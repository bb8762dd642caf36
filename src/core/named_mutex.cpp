#include "core/named_mutex.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>

namespace {

std::recursive_mutex* NewLock() {
  void* mem = malloc(sizeof(std::recursive_mutex));
  if (mem == nullptr) abort();  // no lock means no safe way to go on
  return new (mem) std::recursive_mutex();
}

void DeleteLock(std::recursive_mutex* lock) {
  lock->~recursive_mutex();
  free(lock);
}

// Not destroyed at exit: a worker may still take it while the process ends.
union RefMutexHolder {
  constexpr RefMutexHolder() : mutex() {}
  ~RefMutexHolder() {}
  NamedMutex mutex;
};
constinit RefMutexHolder g_ref;
NamedMutex& g_refMutex = g_ref.mutex;

}  // namespace

std::recursive_mutex* NamedMutex::Ensure() {
  std::recursive_mutex* lock = lock_.load(std::memory_order_acquire);
  if (lock != nullptr) return lock;
  std::recursive_mutex* made = NewLock();
  if (lock_.compare_exchange_strong(lock, made, std::memory_order_acq_rel)) return made;
  DeleteLock(made);  // another thread made it first
  return lock;
}

void NamedMutex::Init(const char*) {
  Ensure();
}

void NamedMutex::InitCopy(const char*) {
  Ensure();
}

void NamedMutex::Destroy() {
  if (std::recursive_mutex* lock = lock_.exchange(nullptr, std::memory_order_acq_rel)) DeleteLock(lock);
}

bool NamedMutex::Lock() {
  Ensure()->lock();
  return true;
}

void NamedMutex::Unlock() {
  if (std::recursive_mutex* lock = lock_.load(std::memory_order_acquire)) lock->unlock();
}

NamedMutex* NamedMutex_Get(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // Never destroyed: threads may still hold these while the process exits.
  static std::mutex* tableLock = new std::mutex;
  static auto* table = new std::map<std::string, std::unique_ptr<NamedMutex>, std::less<>>;
  std::lock_guard<std::mutex> hold(*tableLock);
  auto it = table->find(std::string_view(name));
  if (it == table->end()) {
    auto made = std::make_unique<NamedMutex>();
    made->Init(name);
    it = table->emplace(name, std::move(made)).first;
  }
  return it->second.get();
}

void RefMutex_Init() {
  g_refMutex.Init("MemoryManagerMutex");
}

void RefMutex_Lock() {
  g_refMutex.Lock();
}

void RefMutex_Unlock() {
  g_refMutex.Unlock();
}
