// A host that calls back into the plug-in while it handles report message
// 1028, on the thread that sent the report: the plug-in holds its lock while
// it reports, and the call-back enters the same recursive lock again. The
// outer call then finishes as it does without a call-back.
#include <gtest/gtest.h>

#include <chrono>

#include "catalogue_host.h"
#include "element_call.h"
#include "watchdog.h"

namespace hxtest {
namespace {

// What the host saw during one outer call.
struct CallBack {
  std::vector<ReportRecorder::Message> messages;
  std::u16string descriptor;  // GetValCompo in French, called at the first 1028
  std::u16string checked;     // CtlValCompo of "101;x;", called then too
  std::vector<std::string> log;
  bool open = false;
};

// Binds the catalogue double `variant` with a report window of a new thread,
// and runs `outer` on that thread. While the window handles the first 1028 it
// calls GetValCompo and CtlValCompo, on the window's (and the report's) thread.
CallBack callBackDuringReport(const std::string& variant, const std::function<void()>& outer) {
  CatalogueDouble& catalogue = CatalogueDouble::get(variant);
  catalogue.reset();
  catalogue.addRecord(u"A", {10, 11, 12, 13});
  catalogue.addRecord(u"B", {20, 21, 22, 23});
  CallBack seen;
  finishOrEndProgram(
      [&] {
        ReportRecorder window;
        bindPlugin(window.handle(), {{u"catalg.dll", catalogue.handle()},
                                     {u"numconv.dll", NumconvDouble::get().handle()}});
        GuardedText descriptor(32), checked(16);
        checked.set(u"101;x;");
        bool called = false;
        window.onMessage = [&](std::uint32_t message) {
          if (message != 1028 || called) return;
          called = true;
          pluginExport<GetValCompoFn>("GetValCompo")(descriptor.data(), descriptor.capacity(), 0,
                                                     12);
          pluginExport<CtlValCompoFn>("CtlValCompo")(checked.data(), checked.capacity(), 0, 9);
        };
        catalogue.clearLog();
        outer();
        window.onMessage = nullptr;
        seen.messages = window.messages();
        seen.descriptor = descriptor.text();
        seen.checked = checked.text();
        bindPlugin(0, {});
      },
      std::chrono::seconds(60), "Call-back during a report");
  seen.log = catalogue.log();
  seen.open = catalogue.isOpen();
  return seen;
}

// The window got one report, whole, and the call-back's answers are right;
// the lock is free for another thread afterwards.
void expectCalledBack(const CallBack& seen, const std::u16string& report) {
  ASSERT_EQ(seen.messages.size(), 3u);
  const std::uint32_t sequence[] = {1029, 1028, 1030};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen.messages[i].message, sequence[i]);
  EXPECT_EQ(seen.messages[1].text, report);
  EXPECT_EQ(seen.messages[2].text, report) << "the call-back changed the report";
  EXPECT_EQ(seen.descriptor, u"Tolérance;ft0;%;");
  EXPECT_EQ(seen.checked, u"0;x;");
  GuardedText dest(32);
  EXPECT_TRUE(finishesOnOtherThread([&] {
    pluginExport<GetValCompoFn>("GetValCompo")(dest.data(), dest.capacity(), 0, 9);
  })) << "the lock was not released";
}

TEST(CallBackDuringReport, GetCompoKeepsTheHeading) {
  GuardedText dest(32);
  const CallBack seen = callBackDuringReport("catalg_without_ReadPCharDB", [&] {
    pluginExport<GetCompoFn>("GetCompo")(dest.data(), dest.capacity(), 9, 0);
  });
  expectCalledBack(seen, u"0101;HepXtal.dll; ReadPCharDB=nil, error = 51");
  EXPECT_EQ(dest.text(), u"PQuartz;");
  EXPECT_EQ(seen.log, (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));
  EXPECT_FALSE(seen.open);
}

TEST(CallBackDuringReport, InfoCompoLeavesTheTextAlone) {
  ComponentRecords components({{1, 1}});
  GuardedText dest(8);
  const CallBack seen = callBackDuringReport("catalg_without_CloseDB", [&] {
    pluginExport<InfoCompoFn>("InfoCompo")(0, 0, 0, components.variable(), 0, 0, dest.data(),
                                           dest.capacity(), 9);
  });
  expectCalledBack(seen, u"0101;HepXtal.dll; CloseDB=nil, error = 55");
  EXPECT_EQ(dest.text(), u"########");
  EXPECT_EQ(seen.log, (std::vector<std::string>{"LoadDB(DBXtal.xml)", "ReadPCharDB(2,1)"}));
  EXPECT_TRUE(seen.open) << "no CloseDB to close it with";
}

TEST(CallBackDuringReport, NumChgCompoAnswersTrueAndStoresNothing) {
  ComponentRecords components({{7, 0}});
  HostArrayMemory owners(TOwnerRow::size, 1);
  put<std::uint32_t>(owners.record(0), TOwnerRow::ident, 7);
  std::uint8_t answer = 0;
  const CallBack seen = callBackDuringReport("catalg_without_ReadNumDB", [&] {
    answer = pluginExport<NumChgCompoFn>("NumChgCompo")(0, 0, 0, components.variable(),
                                                        owners.variable(), 0, 1, 0, 1);
  });
  expectCalledBack(seen, u"0101;HepXtal.dll; ReadNumDB=nil, error = 57");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(components.catalogIndex(0), 0);
  EXPECT_EQ(seen.log, (std::vector<std::string>{"LoadDB(DBXtal.xml)", "CloseDB()"}));
}

TEST(CallBackDuringReport, PrintCompoPrintsFromTheHeading) {
  GuardedText dest(64);
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0xEE;
  const CallBack seen = callBackDuringReport("catalg_without_LoadDB", [&] {
    pluginExport<PrintCompoFn>("PrintCompo")(0, dest.data(), dest.capacity(), 0, 9, 0, &numberA,
                                             &numberB, &done);
  });
  expectCalledBack(seen, u"0101;HepXtal.dll; LoadDB=nil, error = 50");
  EXPECT_EQ(dest.text(), u"Components HepXtal: Quartz:");
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(seen.log.empty());
}

TEST(CallBackDuringReport, InitParCompoKeepsTheRecordsItWrote) {
  ElementCall call;
  call.setCatalogIndex(0, 1);
  std::uint8_t answer = 0xEE;
  const CallBack seen = callBackDuringReport("catalg_without_CloseDB", [&] { answer = call(0); });
  expectCalledBack(seen, u"0101;HepXtal.dll; CloseDB=nil, error = 61");
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(call.values(0), (std::vector<double>{22, 20, 23, 21}));
  EXPECT_EQ(call.idCounter, 4);
  EXPECT_EQ(call.elementIndex, 3);
  EXPECT_EQ(seen.log, (std::vector<std::string>{"LoadDB(DBXtal.xml)", "ReadNumDB(2,values,3)"}));
  EXPECT_TRUE(seen.open) << "no CloseDB to close it with";
}

}  // namespace
}  // namespace hxtest
