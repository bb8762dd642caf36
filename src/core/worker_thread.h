// WorkerThread: the thread wrapper of the collector's worker, the audio threads and the
// debugger link. Each one makes its own "TermMutex" at construction. The body runs while
// StopRequested() is clear; destroying a started WorkerThread asks it to stop and joins it,
// so a body must look at the flag now and then.
//
// The engine's thread-local slot: start-up stores 1 in it on the main thread; every worker
// starts with it cleared, which is how code tells the main thread from the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/named_mutex.h"

class WorkerThread {
 public:
  using Callback = int32_t (*)(WorkerThread* thread);

  // Priority types of Start.
  static constexpr int kPriorityBelowNormal = 0;
  static constexpr int kPriorityNormal = 1;
  static constexpr int kPriorityTimeCritical = 2;
  // pthread names hold 15 characters.
  static constexpr size_t kMaxNameLength = 15;

  WorkerThread() { Init(); }
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // All fields cleared, the termination mutex made.
  void Init();
  // Runs callback on a new thread named name (cut to 15 characters). False when the thread
  // cannot be made (LastError() holds the reason) or one is already running.
  bool Start(Callback callback, uint64_t userValue, const char* name, int priorityType);
  // Waits without limit for the thread to end.
  void Join();
  void RequestStop() { stopRequested_.store(true, std::memory_order_release); }

  bool StopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
  bool Running() const { return running_.load(std::memory_order_acquire); }
  int32_t LastError() const { return lastError_; }
  uint64_t UserValue() const { return userValue_; }
  NamedMutex* TermMutex() { return &termMutex_; }
  const char* Name() const { return name_; }
  int32_t Result() const { return result_.load(std::memory_order_acquire); }

 private:
  static void Entry(WorkerThread* self);

  std::thread thread_;
  int32_t lastError_ = 0;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  uint64_t userValue_ = 0;
  Callback callback_ = nullptr;
  int priority_ = kPriorityNormal;
  std::atomic<int32_t> result_{0};
  char name_[kMaxNameLength + 1] = {};
  NamedMutex termMutex_;
};

// The engine's one thread-local slot.
void ThreadSlot_Set(intptr_t value);
intptr_t ThreadSlot_Get();
// True on the thread whose slot holds 1 (the main thread, once start-up has set it).
bool Thread_IsMainThread();
