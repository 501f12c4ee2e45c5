/*
 * Holds loaded catalogues in a vector ordered by last use, with at most one entry per path. A hit
 * in find moves the entry to the front, keep inserts there and drops the last entry when over
 * capacity, and forget removes a path. Each of these takes the mutex for its whole run.
 */
#include "catalg/catalogue_cache.h"

#include <algorithm>
#include <utility>

namespace xtal {

bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.created == b.created && a.written == b.written;
}

CatalogueCache::CatalogueCache(std::size_t capacity) : capacity_(capacity) {
  // One place more than capacity, since keep inserts before it drops the last.
  held_.reserve(capacity_ + 1);
}

std::shared_ptr<const Catalogue> CatalogueCache::find(const std::u16string& path,
                                                      const FileStamp& stamp) {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto found =
      std::find_if(held_.begin(), held_.end(), [&](const Held& held) { return held.path == path; });
  // An entry with another stamp stays in place; the next keep for its path replaces it.
  if (found == held_.end() || !(found->stamp == stamp)) return nullptr;
  std::rotate(held_.begin(), found, found + 1);
  return held_.front().catalogue;
}

void CatalogueCache::keep(const std::u16string& path, const FileStamp& stamp, std::uint64_t readAt,
                          std::shared_ptr<const Catalogue> catalogue) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Comes before the settle test, so the old version goes even when the new one is not kept.
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&](const Held& held) { return held.path == path; }),
              held_.end());
  // The first comparison keeps the unsigned subtraction from wrapping when the write time lies
  // after readAt. Written 1 s before the read, the difference is 10000000, below kSettleTime, and
  // nothing is kept; at 3 s it is 30000000 and the catalogue is kept.
  const bool settled = stamp.written <= readAt && readAt - stamp.written >= kSettleTime;
  if (capacity_ == 0 || !settled) return;
  held_.insert(held_.begin(), Held{path, stamp, std::move(catalogue)});
  if (held_.size() > capacity_) held_.pop_back();
}

void CatalogueCache::forget(const std::u16string& path) {
  const std::lock_guard<std::mutex> hold(lock_);
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&](const Held& held) { return held.path == path; }),
              held_.end());
}

}  // namespace xtal
