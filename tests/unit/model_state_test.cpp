// What InitParCompo leaves in the shared state: the language from its fifth
// step on, and the catalogue record's unvaried fields. Neither shows at the
// library's boundary, so the core is called directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library_doubles.h"
#include "plugin/exports.h"
#include "plugin/plugin_state.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

// A PTPa of two values: the count, then the elements.
struct TwoValues {
  std::int64_t count = 2;
  double values[2];
};

TEST(InitParCompoState, LeavesTheLanguageAndTheUnvariedCatalogueFields) {
  hxtest::CatalogueDouble& catalg = hxtest::CatalogueDouble::get();
  hxtest::CatalogueDouble& withoutLoadDB = hxtest::CatalogueDouble::get("catalg_without_LoadDB");
  hxtest::NumconvDouble& numconv = hxtest::NumconvDouble::get();
  hxtest::NumconvDouble& withoutConversion =
      hxtest::NumconvDouble::get("numconv_without_StrHepToFloat");
  const std::vector<double> fields = {10.0, 25e-15, 6e-12, 2.533e-3, 1e7};
  for (hxtest::CatalogueDouble* catalogue : {&catalg, &withoutLoadDB}) {
    catalogue->reset();
    catalogue->addRecord(u"Xtal", fields);
  }
  const struct {
    const char* name;
    const hxtest::CatalogueDouble& catalogue;
    const hxtest::NumconvDouble& numconv;
    std::int64_t valueCount;
    std::uint8_t result;
    std::uint16_t language;  // on return, from 3
  } cases[] = {
      {"all read", catalg, numconv, 2, 1, 12},
      {"no StrHepToFloat", catalg, withoutConversion, 2, 0, 3},
      {"empty TVal", catalg, numconv, 0, 0, 3},
      {"no LoadDB", withoutLoadDB, numconv, 2, 0, 12},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    {
      PluginLock lock;
      shared().HostWnd = 0;
      shared().CatalogLib = row.catalogue.handle();
      shared().MathLib = row.numconv.handle();
      shared().Language = 3;
      shared().CatalogValues.clear();
    }
    // Catalogue entry 0 at a tolerance of 50 %: the records carry varied values.
    TwoValues values{row.valueCount, {0, 50}};
    hxtest::HostArrayMemory elements(hxtest::TElemRec::size, 4);
    std::uint16_t elementIndex = 0, idCounter = 0;
    EXPECT_EQ(InitParCompo(0, 0, &elementIndex, nullptr, elements.variable(), 0, &idCounter, 0, 12,
                           values.values, 1),
              row.result);
    PluginLock lock;
    EXPECT_EQ(shared().Language, row.language);
    if (row.result == 1) {
      EXPECT_EQ(std::vector<double>(shared().CatalogValues.begin(), shared().CatalogValues.end()),
                fields);
    }
  }
}

}  // namespace
