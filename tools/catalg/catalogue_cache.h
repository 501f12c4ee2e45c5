// Catalogues kept in memory between loads, so that loading an unchanged file
// again is a look-up. A load tells by the file's stamp (its size, creation
// and last-write times) whether the file is the one read before; it is read
// again whenever the stamp differs, and also while its last write is too
// recent for the stamp to tell two versions apart. Safe for any threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace xtal {

// Times in 100 ns since 1601, as Windows gives them.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t created = 0;
  std::uint64_t written = 0;
};

bool operator==(const FileStamp& a, const FileStamp& b);

class CatalogueCache {
 public:
  // The catalogues held: the most recently used.
  static constexpr std::size_t kCatalogues = 4;
  // A file written less than this before it was read is read again at every
  // load, until a read comes that long after its last write: a file system
  // may keep write times as coarsely as 2 s, so a second write within that
  // time may leave size and times as they were.
  static constexpr std::uint64_t kSettleTime = 2 * 10000000ull;

  explicit CatalogueCache(std::size_t capacity = kCatalogues);

  // The catalogue read from `path` when its file had `stamp`; null when there
  // is none, or when it must be read again.
  std::shared_ptr<const Catalogue> find(const std::u16string& path, const FileStamp& stamp);

  // Keeps `catalogue`, read from `path` at time `readAt` from a file that had
  // `stamp` just before; the least recently used one goes beyond capacity.
  void keep(const std::u16string& path, const FileStamp& stamp, std::uint64_t readAt,
            std::shared_ptr<const Catalogue> catalogue);

  void forget(const std::u16string& path);

 private:
  struct Held {
    std::u16string path;
    FileStamp stamp;
    std::shared_ptr<const Catalogue> catalogue;
  };

  std::mutex lock_;
  const std::size_t capacity_;
  std::vector<Held> held_;  // the most recently used first
};

}  // namespace xtal
