// Shared state that the catalogue exports leave behind and that no export
// shows: the numeric fields of the entry read last, and the stored language.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "library_doubles.h"
#include "plugin/exports.h"
#include "plugin/plugin_state.h"

namespace {

using hx::plugin::PluginLock;
using hx::plugin::shared;

// The catalogue double next to this program, bound as CatalogLib.
class CatalogueState : public testing::Test {
 protected:
  void SetUp() override {
    catalogue_.reset();
    PluginLock lock;
    shared().CatalogLib = catalogue_.handle();
  }
  void TearDown() override {
    PluginLock lock;
    shared().CatalogLib = 0;
  }

  void addRecord(const std::vector<double>& values) { catalogue_.addRecord(u"entry", values); }

  hxtest::CatalogueDouble& catalogue_ = hxtest::CatalogueDouble::get();
};

TEST_F(CatalogueState, NumChgCompoKeepsTheNewEntrysNumericFields) {
  addRecord({1, 2, 3, 4});
  addRecord({5, 6, 7, 8, 9});
  // One component record (ident 7, entry 0) and one owner row with the same ident.
  hxtest::HostArrayMemory components(hxtest::TCompoRec::size, 1);
  hxtest::HostArrayMemory owners(hxtest::TOwnerRow::size, 1);
  hxtest::put<std::uint32_t>(components.record(0), hxtest::TCompoRec::ident, 7);
  hxtest::put<std::uint32_t>(owners.record(0), hxtest::TOwnerRow::ident, 7);

  EXPECT_EQ(NumChgCompo(0, 0, 0, components.variable(), owners.variable(), 0, 1, 0, 1), 0);
  PluginLock lock;
  const auto& values = shared().CatalogValues;
  EXPECT_EQ(std::vector<double>(values.begin(), values.end()),
            (std::vector<double>{5, 6, 7, 8, 9}));
}

TEST_F(CatalogueState, GetCompoStoresTheLanguageBeforeItChecksTheCapacity) {
  {
    PluginLock lock;
    shared().Language = 9;
  }
  EXPECT_THROW(GetCompo(nullptr, 0, 12, 0), std::range_error);
  PluginLock lock;
  EXPECT_EQ(shared().Language, 12);
}

}  // namespace
