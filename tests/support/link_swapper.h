// A thread that keeps exchanging a name with a link to somewhere else, as an attacker racing a
// reader would: each exchange is one atomic step, so the name is always either the real entry or
// the link. Bounded: it stops after a number of exchanges or when destroyed, whichever is first.
#pragma once

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

namespace folders {

class LinkSwapper {
 public:
  // name must exist; a link to target is made beside it and exchanged with it from now on.
  LinkSwapper(const std::filesystem::path& name, const std::filesystem::path& target, int maxSwaps = 2000000)
      : name_(name), spare_(name.string() + ".swap") {
    std::filesystem::create_symlink(target, spare_);
    thread_ = std::thread([this, maxSwaps] {
      for (int i = 0; i < maxSwaps && !stop_.load(std::memory_order_relaxed); ++i) {
        if (renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, spare_.c_str(), RENAME_EXCHANGE) != 0) break;
        swaps_.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;
  // Stops, leaves the real entry at the name and removes the link.
  ~LinkSwapper() {
    stop_ = true;
    thread_.join();
    if (std::filesystem::is_symlink(name_))
      renameat2(AT_FDCWD, name_.c_str(), AT_FDCWD, spare_.c_str(), RENAME_EXCHANGE);
    std::error_code ec;
    std::filesystem::remove(spare_, ec);
  }
  int Swaps() const { return swaps_.load(); }

 private:
  std::filesystem::path name_, spare_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

}  // namespace folders
