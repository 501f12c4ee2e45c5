// The records of one catalogue bracket: every record number from 1 to the
// count LoadDB answers, up to the largest count of all.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_library.h"
#include "library_doubles.h"
#include "plugin/plugin_state.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

// Opens a bracket on the catalogue double answering `recordCount` and hands
// it to `use`; the catalogue is closed afterwards.
template <typename Use>
void withCatalogue(std::int32_t recordCount, Use&& use) {
  hxtest::CatalogueDouble& double_ = hxtest::CatalogueDouble::get();
  double_.reset();
  double_.setCounts(recordCount, 4);
  PluginLock lock;
  shared().CatalogLib = double_.handle();
  {
    hx::catalogue::CatalogueBracket catalogue({0, 0, 0});
    ASSERT_TRUE(catalogue.open());
    use(catalogue);
  }
  shared().CatalogLib = 0;
  EXPECT_FALSE(double_.isOpen());
}

TEST(CatalogueBracket, VisitsTheRecordNumbersFromOneToTheCount) {
  const struct {
    std::int32_t count;
    std::vector<std::int32_t> visited;
  } cases[] = {{0, {}}, {-1, {}}, {INT_MIN, {}}, {3, {1, 2, 3}}};
  for (const auto& row : cases) {
    SCOPED_TRACE("record count " + std::to_string(row.count));
    std::vector<std::int32_t> visited;
    withCatalogue(row.count, [&](const hx::catalogue::CatalogueBracket& catalogue) {
      catalogue.forEachRecord([&](std::int32_t record) { visited.push_back(record); });
    });
    EXPECT_EQ(visited, row.visited);
  }
}

TEST(CatalogueBracket, EndsAfterTheLastRecordOfTheLargestCount) {
#ifndef __OPTIMIZE__
  GTEST_SKIP() << "2^31 steps take half a minute unoptimised; the optimised sanitizer builds "
                  "(fuzz, tsan) run this";
#endif
  std::int64_t visits = 0;
  std::int32_t last = 0;
  withCatalogue(INT_MAX, [&](const hx::catalogue::CatalogueBracket& catalogue) {
    catalogue.forEachRecord([&](std::int32_t record) {
      ++visits;
      last = record;
    });
  });
  EXPECT_EQ(visits, INT_MAX);
  EXPECT_EQ(last, INT_MAX);
}

}  // namespace
