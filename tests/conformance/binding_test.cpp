// PElectro: reading the host's module table.
#include <gtest/gtest.h>

#include "plugin.h"

namespace hxtest {
namespace {

constexpr std::size_t kModuleRowSize = 64;
constexpr std::size_t kModuleRowHandle = 40;

void putModuleName(std::byte* row, const std::u16string& name) {
  for (std::size_t i = 0; i < name.size() && i < 17; ++i) put(row, 2 * i, name[i]);
  if (name.size() < 17) put(row, 2 * name.size(), char16_t{0});
}

TEST(PElectro, ReadsNoRowBeyondTheTableCount) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  // Every row is in use (no handle 0), so the walk must end at the count; the
  // table's last byte is followed by an inaccessible page.
  HostArrayMemory table(kModuleRowSize, 3, std::byte{0xAB});
  const char16_t* names[] = {u"kernel32.dll", u"user32.dll", u"GDI32.DLL"};
  for (std::size_t i = 0; i < 3; ++i) {
    putModuleName(table.record(i), names[i]);
    put<std::uint64_t>(table.record(i), kModuleRowHandle, 0x1000 + i);
  }
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, table.variable()); }), 0u);
}

TEST(PElectro, ReadsAll17UnitsOfANameWithoutNul) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  HostArrayMemory table(kModuleRowSize, 1, std::byte{0xCD});
  putModuleName(table.record(0), u"abcdefghijklmnopq");
  put<std::uint64_t>(table.record(0), kModuleRowHandle, 0x2000);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, table.variable()); }), 0u);
}

TEST(PElectro, TakesEmptyAndNullTables) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  HostArrayMemory empty(kModuleRowSize, 0);
  HostArrayMemory null(kModuleRowSize, 0);
  null.setNull();
  HostArrayMemory negative(kModuleRowSize, 0);
  negative.setCount(-5);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, empty.variable()); }), 0u);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, null.variable()); }), 0u);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, negative.variable()); }), 0u);
  EXPECT_EQ(failureOf([&] { pElectro(0, 0, 9, nullptr); }), 0u);
}

TEST(PElectro, ReleasesTheLock) {
  auto* pElectro = pluginExport<PElectroFn>("PElectro");
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  HostArrayMemory empty(kModuleRowSize, 0);
  pElectro(0, 0, 12, empty.variable());
  GuardedText dest(32);
  EXPECT_TRUE(finishesOnOtherThread([&] { getValCompo(dest.data(), dest.capacity(), 0, 12); }));
  EXPECT_EQ(dest.text(), u"Tolérance;ft0;%;");
}

}  // namespace
}  // namespace hxtest
