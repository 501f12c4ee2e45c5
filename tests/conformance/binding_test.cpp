// PElectro: reading the host's module table.
#include <gtest/gtest.h>

#include "element_call.h"
#include "library_doubles.h"
#include "plugin_exports.h"

namespace hxtest {
namespace {

TEST(PElectro, ReadsNoRowBeyondTheTableCount) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  // Every row is in use (no handle 0), so the walk must end at the count; the
  // table's last byte is followed by an inaccessible page.
  HostArrayMemory table(TModuleRow::size, 3, std::byte{0xAB});
  const char16_t* names[] = {u"kernel32.dll", u"user32.dll", u"GDI32.DLL"};
  // None of these names is a library the plug-in binds, so the made-up handles 0x1000 to 0x1002
  // are not taken over.
  for (std::size_t i = 0; i < 3; ++i) putModuleRow(table.record(i), {names[i], 0x1000 + i});
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, table.variable()); }), 0u);
}

TEST(PElectro, ReadsAll17UnitsOfANameWithoutNul) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  HostArrayMemory table(TModuleRow::size, 1, std::byte{0xCD});
  // The letters a to q fill all 17 units, so a search for a NUL would run on past the name.
  putModuleRow(table.record(0), {u"abcdefghijklmnopq", 0x2000});
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, table.variable()); }), 0u);
}

TEST(PElectro, TakesEmptyAndNullTables) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  HostArrayMemory empty(TModuleRow::size, 0);
  HostArrayMemory null(TModuleRow::size, 0);
  null.setNull();
  HostArrayMemory negative(TModuleRow::size, 0);
  // A negative count must mean no rows; read as unsigned, -5 would become a huge row count.
  negative.setCount(-5);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, empty.variable()); }), 0u);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, null.variable()); }), 0u);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, negative.variable()); }), 0u);
  // Here the argument itself is null, whereas the calls above pass a variable that describes an
  // empty or null array.
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, nullptr); }), 0u);
}

TEST(PElectro, ReleasesTheLock) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  HostArrayMemory empty(TModuleRow::size, 0);
  pElectro(0, 0, 12, empty.variable());
  GuardedText dest(32);
  // The lock is recursive, so a second call on this thread would succeed even if PElectro still
  // held it. Only another thread can show that it was released.
  EXPECT_TRUE(finishesOnOtherThread([&] { getValCompo(dest.data(), dest.capacity(), 0, 12); }));
  EXPECT_EQ(dest.text(), u"Tolérance;ft0;%;");
}

// The libraries a bound plug-in calls: InitParCompo converts an instance's
// cells through MathLib and reads its catalogue record through CatalogLib.
// Two catalogue doubles with separate call logs show which one is bound;
// the value-conversion double without StrHepToFloat shows as report 2.
class BoundLibraries : public ::testing::Test {
 protected:
  std::uint64_t numconv() const { return NumconvDouble::get().handle(); }
  std::uint64_t noConversion() const {
    return NumconvDouble::get("numconv_without_StrHepToFloat").handle();
  }
  std::uint64_t catalogue() const { return CatalogueDouble::get().handle(); }
  std::uint64_t otherCatalogue() const { return CatalogueDouble::get(kOtherCatalogue).handle(); }

  void bind(const std::vector<ModuleRow>& rows) { bindPlugin(window_.handle(), rows); }

  // "<value conversion> + <catalogue>", each named after the double that was
  // called, "none" for a catalogue left uncalled.
  std::string called() {
    NumconvDouble::get().reset();
    for (const char* variant : {"catalg", kOtherCatalogue}) {
      CatalogueDouble& double_ = CatalogueDouble::get(variant);
      double_.reset();
      // Both catalogues hold the same record, so only their call logs tell which one was used.
      double_.addRecord(u"Xtal", {1, 2, 3, 4});
    }
    // Reports left from earlier calls would break the exact comparison with a single report below.
    window_.clear();
    ElementCall call;
    const bool done = call(0) == 1;
    // One expansion of this element makes 20 conversions; any other count shows as "?", unless the
    // report checked next explains it.
    std::string conversion = NumconvDouble::get().calls() == 20 ? "numconv" : "?";
    if (window_.reports() ==
        std::vector<std::u16string>{u"0101;HepXtal.dll; StrHepToFloat=nil, error = 2"}) {
      conversion = "no StrHepToFloat";
    }
    std::string catalogueCalled = "none";
    for (const char* variant : {"catalg", kOtherCatalogue}) {
      // If both catalogues had been called, the later variant in the list would be named.
      if (!CatalogueDouble::get(variant).log().empty()) catalogueCalled = variant;
    }
    return conversion + " + " + catalogueCalled + (done ? "" : " (failed)");
  }

  // InitParCompo reads numbers, not texts, from the catalogue, so a double that lacks ReadPCharDB
  // still serves the call and can stand as the second catalogue.
  static constexpr const char* kOtherCatalogue = "catalg_without_ReadPCharDB";
  ReportRecorder window_;
};

TEST_F(BoundLibraries, FollowTheRulesOfTheModuleTable) {
  const std::string both = "numconv + catalg";
  // This is also the state each case starts from, so it is the answer when a table binds nothing.
  // The first case with two catalg.dll rows expects it too, because its later row names the other
  // catalogue; the case with the rows swapped tells the two apart.
  const std::string neither = "numconv + catalg_without_ReadPCharDB";
  // Rows that must be ignored carry a double that would change the answer: a wrongly bound
  // noConversion() gives "no StrHepToFloat" instead of "numconv". In the 17-unit case both names
  // fill the field exactly (10 + 7 and 11 + 6 units), so a comparison that stopped at the end of
  // the library's name would match them.
  const struct {
    const char* name;
    std::vector<ModuleRow> rows;
    std::string called;
  } cases[] = {
      {"ASCII capitals fold", {{u"NUMCONV.DLL", numconv()}, {u"CaTaLg.DlL", catalogue()}}, both},
      {"the walk stops at handle 0",
       {{u"catalg.dll", 0}, {u"numconv.dll", noConversion()}, {u"catalg.dll", catalogue()}},
       neither},
      {"a folder in front does not match",
       {{u"C:\\X\\catalg.dll", catalogue()}, {u"lib/numconv.dll", noConversion()}},
       neither},
      {"the later of two rows wins",
       {{u"catalg.dll", catalogue()}, {u"catalg.dll", otherCatalogue()}},
       neither},
      {"the later of two rows wins, other order",
       {{u"catalg.dll", otherCatalogue()}, {u"catalg.dll", catalogue()}},
       both},
      {"all 17 units are compared",
       {{u"catalg.dllcatalg.", catalogue()}, {u"numconv.dll      ", noConversion()}},
       neither},
      {"a later row with another name keeps the handles",
       {{u"catalg.dll", catalogue()}, {u"kernel32.dll", otherCatalogue()}},
       both},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Start from the value-conversion double and the other catalogue.
    bind({{u"numconv.dll", numconv()}, {u"catalg.dll", otherCatalogue()}});
    // Binding on top of the first table, not from an empty state, makes an ignored row visible as
    // an unchanged handle.
    bind(row.rows);
    EXPECT_EQ(called(), row.called);
  }
}

TEST_F(BoundLibraries, KeepHandlesThatALaterTableLacks) {
  bind({{u"numconv.dll", noConversion()}, {u"catalg.dll", catalogue()}});
  // Without StrHepToFloat the call fails before it opens the catalogue, hence "none".
  EXPECT_EQ(called(), "no StrHepToFloat + none (failed)");
  bind({{u"numconv.dll", numconv()}});
  // The second table names only the conversion library, so the catalogue used here is still the
  // one from the first table.
  EXPECT_EQ(called(), "numconv + catalg");
  bind({{u"catalg.dll", otherCatalogue()}});
  EXPECT_EQ(called(), "numconv + catalg_without_ReadPCharDB");
  // An empty table clears nothing: both handles from the two binds before it stay in use.
  bind({});
  EXPECT_EQ(called(), "numconv + catalg_without_ReadPCharDB");
}

}  // namespace
}  // namespace hxtest
