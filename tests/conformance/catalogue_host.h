// A host for the catalogue exports: a report window, the catalogue double
// bound as "catalg.dll", and component records laid out as the host's.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component_record.h"
#include "library_doubles.h"
#include "plugin_exports.h"

namespace hxtest {

// The catalogue double's log of one successful listing of `count` records.
inline std::vector<std::string> listingLog(int count) {
  std::vector<std::string> log{"LoadDB(DBXtal.xml)"};
  for (int record = 1; record <= count; ++record) {
    log.push_back("ReadPCharDB(" + std::to_string(record) + ",1)");
  }
  log.push_back("CloseDB()");
  return log;
}

class CatalogueHost : public testing::Test {
 protected:
  void SetUp() override { bindCatalogue("catalg", {u"A", u"B"}); }

  // Binds the catalogue double `variant` as "catalg.dll", reset and holding
  // one record per name with four numeric fields, and clears the window.
  CatalogueDouble& bindCatalogue(const std::string& variant,
                                 const std::vector<std::u16string>& names) {
    catalogue = &CatalogueDouble::get(variant);
    catalogue->reset();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const double base = 10.0 * static_cast<double>(i + 1);
      catalogue->addRecord(names[i], {base, base + 1, base + 2, base + 3});
    }
    bindPlugin(window.handle(), {{u"catalg.dll", catalogue->handle()}});
    window.clear();
    return *catalogue;
  }

  // The window received exactly one report: 1029 for a buffer, then 1028 and
  // 1030 with the buffer holding `text`.
  void expectOneReport(const std::u16string& text) const {
    const auto& messages = window.messages();
    ASSERT_EQ(messages.size(), 3u) << "messages received";
    EXPECT_EQ(messages[0].message, 1029u);
    EXPECT_EQ(messages[0].wParam, 10000u);
    for (std::size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(messages[i].message, i == 1 ? 1028u : 1030u);
      EXPECT_EQ(messages[i].wParam, window.bufferAddress());
      EXPECT_EQ(messages[i].text, text)
          << "got \"" << utf8(messages[i].text) << "\", expected \"" << utf8(text) << "\"";
    }
    for (const auto& message : messages) EXPECT_EQ(message.lParam, 0);
  }

  ReportRecorder window;
  CatalogueDouble* catalogue = nullptr;
};

// A host array of component records filled with 0xA5, each with its ident
// and catalogIndex.
struct ComponentRecords {
  explicit ComponentRecords(const std::vector<std::pair<std::uint32_t, std::uint16_t>>& records)
      : memory(TCompoRec::size, static_cast<std::int64_t>(records.size()), std::byte{0xA5}) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      put(memory.record(i), TCompoRec::ident, records[i].first);
      put(memory.record(i), TCompoRec::catalogIndex, records[i].second);
    }
  }
  std::vector<std::byte> bytes(std::size_t i) const {
    return {memory.record(i), memory.record(i) + TCompoRec::size};
  }
  std::uint16_t catalogIndex(std::size_t i) const {
    return get<std::uint16_t>(memory.record(i), TCompoRec::catalogIndex);
  }
  void* variable() { return memory.variable(); }

  HostArrayMemory memory;
};

}  // namespace hxtest
