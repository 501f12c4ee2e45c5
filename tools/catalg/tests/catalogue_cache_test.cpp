// The catalogues catalg keeps between loads: found again only for the stamp
// they were read with, once settled; the most recently used kept; safe from
// many threads at once (the ThreadSanitizer build runs this test).
#include "catalg/catalogue_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/load_catalogue.h"

namespace {

using xtal::CatalogueCache;
using xtal::FileStamp;

// Ten million ticks to a second make one tick 100 ns.
constexpr std::uint64_t kSecond = 10000000;  // FileStamp ticks
constexpr std::uint64_t kWritten = 1000 * kSecond;
constexpr FileStamp kStamp{120, 900 * kSecond, kWritten};
// The earliest read time at which a file last written at kWritten counts as settled; one tick less
// is refused.
constexpr std::uint64_t kSettledRead = kWritten + CatalogueCache::kSettleTime;

// A catalogue whose one entry is named `name`.
std::shared_ptr<const xtal::Catalogue> catalogueNamed(const std::string& name) {
  // The name goes into the XML unescaped, so it must hold no quote, ampersand or angle bracket.
  return std::make_shared<const xtal::Catalogue>(
      xtal::loadCatalogue("<catalogue><entry name=\"" + name + "\"/></catalogue>"));
}

std::string nameOf(const std::shared_ptr<const xtal::Catalogue>& catalogue) {
  return xtal::utf8FromUtf16(catalogue->entry(0).name);
}

TEST(CatalogueCache, FindsACatalogueOnlyForTheStampItWasReadWith) {
  CatalogueCache cache;
  const auto catalogue = catalogueNamed("A");
  cache.keep(u"a.xml", kStamp, kSettledRead, catalogue);
  // Compares pointers, so the cache must hand back the very object it was given, not an equal one.
  EXPECT_EQ(cache.find(u"a.xml", kStamp), catalogue);
  EXPECT_EQ(cache.find(u"b.xml", kStamp), nullptr);

  struct Changed {
    const char* what;
    FileStamp stamp;
  };
  // Each row alters one field of kStamp and leaves the other two, so a comparison that skipped any
  // field would fail its row.
  const Changed changes[] = {
      {"edited to another size", {121, kStamp.created, kStamp.written}},
      {"edited, same size", {kStamp.size, kStamp.created, kStamp.written + 1}},
      {"replaced by a file of the same size and time", {kStamp.size, kStamp.created + 1, kWritten}},
  };
  for (const Changed& change : changes) {
    SCOPED_TRACE(change.what);
    EXPECT_EQ(cache.find(u"a.xml", change.stamp), nullptr);
  }
  EXPECT_EQ(cache.find(u"a.xml", kStamp), catalogue) << "a differing stamp forgets nothing";

  cache.forget(u"a.xml");
  EXPECT_EQ(cache.find(u"a.xml", kStamp), nullptr);
}

TEST(CatalogueCache, KeepsNothingReadSoonAfterItsLastWrite) {
  // Ticks are unsigned: in the last row readAt minus the write time would wrap round to a huge age
  // and pass for settled, so that order needs its own case.
  const struct {
    const char* what;
    std::uint64_t readAt;
    bool kept;
  } reads[] = {
      {"read just after the write", kWritten + 1, false},
      {"read a moment before it settles", kSettledRead - 1, false},
      {"read as it settles", kSettledRead, true},
      {"read long after", kSettledRead + 3600 * kSecond, true},
      {"written in the future of the read", kWritten - kSecond, false},
  };
  for (const auto& read : reads) {
    SCOPED_TRACE(read.what);
    // A fresh cache for each row, so that nothing kept by an earlier row can answer for a later
    // one.
    CatalogueCache cache;
    cache.keep(u"a.xml", kStamp, read.readAt, catalogueNamed("A"));
    EXPECT_EQ(cache.find(u"a.xml", kStamp) != nullptr, read.kept);
  }

  CatalogueCache cache;
  cache.keep(u"a.xml", kStamp, kSettledRead, catalogueNamed("old"));
  // Read at the very tick of the write, so not settled. The stamp equals the old one, and an entry
  // left in place would still be found with outdated content.
  cache.keep(u"a.xml", kStamp, kWritten, catalogueNamed("new"));
  EXPECT_EQ(cache.find(u"a.xml", kStamp), nullptr) << "an unsettled read replaces the one before";
}

TEST(CatalogueCache, HoldsTheMostRecentlyUsed) {
  CatalogueCache cache;
  const std::u16string paths[] = {u"0.xml", u"1.xml", u"2.xml", u"3.xml", u"4.xml"};
  // Four entries fill a cache of the default size. Finding 0 moves it behind 3, leaving the order
  // 1, 2, 3, 0, so keeping 4 drops 1 and not 0.
  for (int i = 0; i < 4; ++i) cache.keep(paths[i], kStamp, kSettledRead, catalogueNamed("x"));
  ASSERT_NE(cache.find(paths[0], kStamp), nullptr);  // now the most recent
  cache.keep(paths[4], kStamp, kSettledRead, catalogueNamed("x"));
  const bool expected[] = {true, false, true, true, true};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(cache.find(paths[i], kStamp) != nullptr, expected[i])
        << xtal::utf8FromUtf16(paths[i]);

  // With room for no entry, keep must still return normally and store nothing.
  CatalogueCache none(0);
  none.keep(paths[0], kStamp, kSettledRead, catalogueNamed("x"));
  EXPECT_EQ(none.find(paths[0], kStamp), nullptr);
}

// Eight threads keep, find and forget six catalogues at once and read the
// ones they find; each found catalogue is the one kept for its path.
TEST(CatalogueCache, ServesManyThreadsAtOnce) {
  CatalogueCache cache;
  std::vector<std::shared_ptr<const xtal::Catalogue>> catalogues;
  // Filled before any thread starts and only read afterwards, so the vector needs no lock.
  for (int i = 0; i < 6; ++i)
    catalogues.push_back(catalogueNamed("catalogue " + std::to_string(i)));
  std::atomic<int> wrong{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop changes t while threads start, so each takes its own copy; the rest is shared by
    // reference and outlives them because of the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        const int i = (round + t) % 6;
        // Makes a single digit, so i must stay below 10.
        const std::u16string path = u"catalogue " + std::u16string(1, char16_t(u'0' + i));
        // One round in seven forgets. As 7 and 6 share no factor, the forgotten path moves on each
        // time: thread 0 forgets 0, 1, 2 in rounds 0, 7, 14.
        if (round % 7 == t % 7) {
          cache.forget(path);
        } else if (const auto held = cache.find(path, kStamp)) {
          ++found;
          if (nameOf(held) != "catalogue " + std::to_string(i)) ++wrong;
        } else {
          // Two threads may miss the same path and both keep it; they store the same pointer, so
          // the order does not matter.
          cache.keep(path, kStamp, kSettledRead, catalogues[i]);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // Without a single hit, the count of wrong names would be zero and prove nothing.
  EXPECT_GT(found.load(), 0);
}

}  // namespace
