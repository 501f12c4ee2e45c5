// Host code that raises inside a call from the plug-in: a catalogue library
// entry point, the value-conversion library or the report window, with an
// access violation or with a code of its own and parameters. The host handles
// the exception by unwinding. Afterwards the plug-in's lock is free for
// another thread, the catalogue that the plug-in opened is closed, and the
// host saw its own code, flags and parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_host.h"
#include "element_call.h"
#include "raise_fault.h"
#include "watchdog.h"

namespace hxtest {
namespace {

constexpr std::uintptr_t kUnmappedAddress = 0x10;
constexpr std::uint32_t kNoncontinuable = 1;

const struct {
  const char* name;
  DoubleFault fault;
} kFaults[] = {
    {"access violation", {kAccessViolation, 0, 2, {1, kUnmappedAddress}}},
    {"a code of the host's own", {0xE0484F53, kNoncontinuable, 3, {0x11, 0x2222, 0x333333}}},
};

// The host one case runs in, all on one thread: a report window, the two
// doubles bound, an instance on catalogue entry 1 that belongs to owner row 0.
struct FaultHost {
  explicit FaultHost(const char* catalogueVariant)
      : catalogue(CatalogueDouble::get(catalogueVariant)), numconv(NumconvDouble::get()) {
    catalogue.reset();
    catalogue.addRecord(u"A", {10, 11, 12, 13});
    catalogue.addRecord(u"B", {20, 21, 22, 23});
    numconv.reset();
    bindPlugin(window.handle(),
               {{u"catalg.dll", catalogue.handle()}, {u"numconv.dll", numconv.handle()}});
    put<std::uint32_t>(components.memory.record(0), TCompoRec::ident, 7);
    put<std::uint32_t>(owners.record(0), TOwnerRow::ident, 7);
    elements.setCatalogIndex(0, 1);
  }

  ReportRecorder window;
  CatalogueDouble& catalogue;
  NumconvDouble& numconv;
  ComponentRecords components{{{7, 1}}};
  HostArrayMemory owners{TOwnerRow::size, 1};
  ElementCall elements;
  GuardedText text{64};
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0xEE;
};

struct FaultCase {
  const char* name;
  const char* catalogueVariant;
  // Arms the fault in the host code the case is about.
  std::function<void(FaultHost&, const DoubleFault&)> arm;
  // The export call, as the host makes it.
  std::function<void(FaultHost&)> call;
  std::vector<std::string> log;  // the catalogue's calls
  bool catalogueOpen;
};

void raiseIn(const char* entryPoint, FaultHost& host, const DoubleFault& fault) {
  host.catalogue.raiseAt(entryPoint, fault);
}

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases = {
      {"GetCompo, LoadDB",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { raiseIn("LoadDB", host, fault); },
       [](FaultHost& host) {
         pluginExport<GetCompoFn>("GetCompo")(host.text.data(), host.text.capacity(), 9, 0);
       },
       {"LoadDB(DBXtal.xml) raised", "CloseDB()"},
       false},
      {"InfoCompo, ReadPCharDB",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { raiseIn("ReadPCharDB", host, fault); },
       [](FaultHost& host) {
         pluginExport<InfoCompoFn>("InfoCompo")(0, 0, 0, host.components.variable(), 0, 0,
                                                host.text.data(), host.text.capacity(), 9);
       },
       {"LoadDB(DBXtal.xml)", "ReadPCharDB(2,1) raised", "CloseDB()"},
       false},
      {"NumChgCompo, ReadNumDB",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { raiseIn("ReadNumDB", host, fault); },
       [](FaultHost& host) {
         pluginExport<NumChgCompoFn>("NumChgCompo")(0, 0, 0, host.components.variable(),
                                                    host.owners.variable(), 0, 1, 0, 0);
       },
       {"LoadDB(DBXtal.xml)", "ReadNumDB(1) raised", "CloseDB()"},
       false},
      // The listing is a temporary of 300 000 units.
      {"PrintCompo, ReadPCharDB",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { raiseIn("ReadPCharDB", host, fault); },
       [](FaultHost& host) {
         pluginExport<PrintCompoFn>("PrintCompo")(0, host.text.data(), host.text.capacity(), 1, 9,
                                                  0, &host.numberA, &host.numberB, &host.done);
       },
       {"LoadDB(DBXtal.xml)", "ReadPCharDB(1,1) raised", "CloseDB()"},
       false},
      {"InitParCompo, StrHepToFloat",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { host.numconv.raise(fault); },
       [](FaultHost& host) { host.elements(0); },
       {},
       false},
      // CloseDB raised: the library did not close, and the plug-in calls it
      // no more.
      {"InitParCompo, CloseDB",
       "catalg",
       [](FaultHost& host, const DoubleFault& fault) { raiseIn("CloseDB", host, fault); },
       [](FaultHost& host) { host.elements(0); },
       {"LoadDB(DBXtal.xml)", "ReadNumDB(2,values,3)", "CloseDB() raised"},
       true},
      {"InfoCompo, the report window at 1028",
       "catalg_without_LoadDB",
       [](FaultHost& host, const DoubleFault& fault) {
         host.window.onMessage = [&host, fault](std::uint32_t message) {
           if (message != kReportFirstNotice) return;
           const DoubleFault once = fault;
           host.window.onMessage = nullptr;  // destroys this function and its copy of the fault
           raiseFault(once);
         };
       },
       [](FaultHost& host) {
         pluginExport<InfoCompoFn>("InfoCompo")(0, 0, 0, host.components.variable(), 0, 0,
                                                host.text.data(), host.text.capacity(), 9);
       },
       {},
       false},
  };
  return cases;
}

TEST(HostFault, IsRaisedToTheHostAfterTheLockIsReleased) {
  for (const FaultCase& row : faultCases()) {
    for (const auto& fault : kFaults) {
      SCOPED_TRACE(std::string(row.name) + ", " + fault.name);
      HandledException seen;
      std::vector<std::string> log;
      bool open = false;
      finishOrEndProgram(
          [&] {
            FaultHost host(row.catalogueVariant);
            host.catalogue.clearLog();
            row.arm(host, fault.fault);
            seen = handledByUnwinding([&] { row.call(host); });
            log = host.catalogue.log();
            open = host.catalogue.isOpen();
            host.window.onMessage = nullptr;
            bindPlugin(0, {});
          },
          std::chrono::seconds(60), "A host fault");
      // Another thread gets the lock; a lock left held ends the program here.
      GuardedText dest(32);
      finishOrEndProgram(
          [&] { pluginExport<GetValCompoFn>("GetValCompo")(dest.data(), dest.capacity(), 0, 9); },
          std::chrono::seconds(10), "The plug-in's lock after a host fault");
      EXPECT_EQ(dest.text(), u"Tolerance;ft0;%;");

      ASSERT_TRUE(seen.raised) << "the host saw no exception";
      EXPECT_EQ(seen.code, fault.fault.code)
          << std::hex << "got 0x" << seen.code << ", expected 0x" << fault.fault.code;
      EXPECT_EQ(seen.flags, fault.fault.flags);
      const std::vector<std::uintptr_t> parameters(
          fault.fault.parameters, fault.fault.parameters + fault.fault.parameterCount);
      EXPECT_EQ(seen.parameters, parameters);
      EXPECT_EQ(log, row.log);
      EXPECT_EQ(open, row.catalogueOpen);
    }
  }
}

}  // namespace
}  // namespace hxtest
