// Jobs run side by side: a pool of threads that takes indexed jobs in turn.
#pragma once

#include <cstddef>
#include <functional>

namespace xtalfit {

// Runs job(0) ... job(count - 1) on up to `threads` threads (0: one per core),
// each index once; returns when all are done. The first exception a job
// throws is rethrown once every thread has stopped; jobs not yet started are
// then skipped.
void forEachInParallel(std::size_t count, unsigned threads,
                       const std::function<void(std::size_t)>& job);

}  // namespace xtalfit
