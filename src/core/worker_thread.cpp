/*
 * Runs a callback on its own thread and reports its state through atomics. Start fills in the
 * fields before the thread exists; Entry then sets the slot, name and priority on the new thread,
 * runs the callback and publishes the result.
 */
#include "core/worker_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

thread_local intptr_t t_slot = 0;

// Niceness stands in for thread priority; raising it needs privileges and quietly stays as is.
void ApplyPriority(int type) {
  int nice = 0;
  switch (type) {
    case WorkerThread::kPriorityBelowNormal:
      nice = 5;
      break;
    case WorkerThread::kPriorityNormal:
      return;
    case WorkerThread::kPriorityTimeCritical:
      nice = -10;
      break;
    default:
      return;
  }
  // On Linux a thread id here changes that thread alone, so this must run on the thread being
  // adjusted.
  const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

}  // namespace

void ThreadSlot_Set(intptr_t value) {
  t_slot = value;
}

intptr_t ThreadSlot_Get() {
  return t_slot;
}

bool Thread_IsMainThread() {
  return t_slot == 1;
}

WorkerThread::~WorkerThread() {
  // The stop request comes before the wait, or a body that loops until asked to stop would never
  // end.
  RequestStop();
  Join();
  termMutex_.Destroy();
}

void WorkerThread::Init() {
  lastError_ = 0;
  stopRequested_.store(false);
  running_.store(false);
  userValue_ = 0;
  callback_ = nullptr;
  result_.store(0);
  name_[0] = '\0';
  termMutex_.Init("TermMutex");
}

bool WorkerThread::Start(Callback callback, uint64_t userValue, const char* name, int priorityType) {
  // A thread stays joinable after its body returns, so Join is needed before the wrapper can be
  // started again.
  if (thread_.joinable() || callback == nullptr) {
    lastError_ = thread_.joinable() ? EBUSY : EINVAL;
    return false;
  }
  userValue_ = userValue;
  callback_ = callback;
  priority_ = priorityType;
  stopRequested_.store(false, std::memory_order_release);
  name_[0] = '\0';
  if (name != nullptr) {
    strncpy(name_, name, kMaxNameLength);
    // strncpy adds no terminator when the name fills all 15 characters.
    name_[kMaxNameLength] = '\0';
  }
  // Set before the thread is made; set afterwards, it could overwrite the false stored by a body
  // that finished quickly.
  running_.store(true, std::memory_order_release);
  try {
    thread_ = std::thread(&WorkerThread::Entry, this);
  } catch (const std::system_error& e) {
    lastError_ = e.code().value();
    running_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void WorkerThread::Entry(WorkerThread* self) {
  ThreadSlot_Set(0);
  if (self->name_[0] != '\0') pthread_setname_np(pthread_self(), self->name_);
  ApplyPriority(self->priority_);
  const int32_t result = self->callback_(self);
  // Stored before running_ is cleared, so whoever sees Running() turn false after the body also
  // sees its result.
  self->result_.store(result, std::memory_order_release);
  self->running_.store(false, std::memory_order_release);
}

void WorkerThread::Join() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // a body that ends its own wrapper cannot wait for itself
    return;
  }
  thread_.join();
}
