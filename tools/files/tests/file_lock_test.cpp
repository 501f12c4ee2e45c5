// FileLock: one holder at a time however many wait, a bounded wait that
// says so once, and no lock file left once it is released.
#include "files/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "files/tests/test_files.h"

namespace xtal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::freshFolder;

TEST(FileLock, ASecondHolderWaitsWithinItsLimitAndSaysSoOnce) {
  const fs::path folder = freshFolder();
  const std::string file = (folder / "DBXtal.xml").string();
  {
    const FileLock first(file);
    EXPECT_EQ(first.lockPath(), file + ".lock");
    EXPECT_TRUE(fs::exists(first.lockPath()));
    int noticed = 0;
    LockWait wait;
    wait.limit = 300ms;
    wait.notice = 50ms;
    wait.noticed = [&] { ++noticed; };
    try {
      const FileLock second(file, wait);
      ADD_FAILURE() << "two holders at once";
    } catch (const FileError& error) {
      EXPECT_EQ(error.verb(), "lock");
      EXPECT_EQ(error.path(), file);
      EXPECT_EQ(error.why(), "another program has held its lock (" + file + ".lock) for 0.3 s");
    }
    EXPECT_EQ(noticed, 1);
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "the lock file is left";
}

TEST(FileLock, AWaiterTakesItAsItIsReleased) {
  const std::string file = (freshFolder() / "DBXtal.xml").string();
  auto first = std::make_unique<FileLock>(file);
  std::thread releasing([&] {
    std::this_thread::sleep_for(100ms);
    first.reset();
  });
  const FileLock second(file);  // within the default 60 s
  releasing.join();
  EXPECT_TRUE(fs::exists(second.lockPath()));
}

// Holders that each read a count, wait and write it one higher, as a
// catalogue update does: with the lock none is lost, and never are two
// inside at once (also while a lock file is removed and made again).
TEST(FileLock, HoldersInTurnLoseNoUpdate) {
  const std::string file = (freshFolder() / "DBXtal.xml").string();
  constexpr int kHolders = 6, kRounds = 15;
  std::atomic<int> count{0}, inside{0}, together{0};
  std::vector<std::thread> holders;
  for (int h = 0; h < kHolders; ++h) {
    holders.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        const FileLock lock(file);
        if (inside.fetch_add(1) != 0) together.fetch_add(1);
        const int seen = count.load(std::memory_order_relaxed);
        std::this_thread::sleep_for(1ms);
        count.store(seen + 1, std::memory_order_relaxed);
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& holder : holders) holder.join();
  EXPECT_EQ(count.load(), kHolders * kRounds);
  EXPECT_EQ(together.load(), 0);
  EXPECT_FALSE(fs::exists(file + ".lock"));
}

TEST(FileLock, RefusesALockFileThatCannotBeMade) {
  const std::string file = (freshFolder() / "none" / "DBXtal.xml").string();
  try {
    const FileLock lock(file);
    ADD_FAILURE() << "a lock in a folder that is not there";
  } catch (const FileError& error) {
    EXPECT_EQ(error.verb(), "lock");
    EXPECT_EQ(error.why().find("another program"), std::string::npos) << error.why();
  }
}

}  // namespace
}  // namespace xtal
