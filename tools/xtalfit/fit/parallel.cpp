/*
 * Spreads indexed jobs over threads that draw from one shared counter, the caller's own thread
 * among them, so a slow job does not hold up the others.
 */
#include "xtalfit/fit/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace xtalfit {

void forEachInParallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t)>& job) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(threads, count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  std::mutex errorLock;
  auto work = [&] {
    // The increment is atomic, so no two threads draw the same index; a failure stops further jobs
    // but lets running ones finish.
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        job(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(errorLock);
        if (!firstError) firstError = std::current_exception();
        failed = true;
      }
    }
  };
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
  }
  // Read without the lock: the joins above have ended every other thread that could write it.
  if (firstError) std::rethrow_exception(firstError);
}

}  // namespace xtalfit
