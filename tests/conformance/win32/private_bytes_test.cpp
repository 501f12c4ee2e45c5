// The process's private bytes stay flat over 100 000 mixed calls, error paths
// included. Windows only: this is the system's own count of the memory the
// process holds (heap, bitmaps, thread stacks); the portable build checks the
// same paths allocation by allocation under LeakSanitizer.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "../catalogue_host.h"
#include "../element_call.h"

namespace hxtest {
namespace {

// Windows counts the process's private committed bytes in both PrivateUsage
// and PagefileUsage; Wine fills in only PagefileUsage.
std::size_t privateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  EXPECT_TRUE(GetProcessMemoryInfo(
      GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters));
  return std::max(counters.PrivateUsage, counters.PagefileUsage);
}

constexpr int kCalls = 100000;
constexpr int kWarmUpCalls = 2000;
constexpr int kErrorInterval = 50;
// Far above the heap's own ups and downs; about what one lost block of 150
// bytes adds when it is lost on every call of one path of the mix (7 000
// calls each), or of 3.6 KB on every call of one raised error (285 each).
constexpr std::size_t kAllowedGrowth = 1 << 20;
// What the doubles raise in place of answering.
constexpr DoubleFault kHostFault{0xE0484F53, 0, 1, {0x5A}};

TEST(PrivateBytes, StayFlatOverMixedCalls) {
  auto* getCompo = pluginExport<GetCompoFn>("GetCompo");
  auto* infoCompo = pluginExport<InfoCompoFn>("InfoCompo");
  auto* numChgCompo = pluginExport<NumChgCompoFn>("NumChgCompo");
  auto* printCompo = pluginExport<PrintCompoFn>("PrintCompo");
  auto* ctlValCompo = pluginExport<CtlValCompoFn>("CtlValCompo");
  auto* getValCompo = pluginExport<GetValCompoFn>("GetValCompo");
  auto* imagCompo = pluginExport<ImagCompoFn>("ImagCompo");
  auto* donneCompo = pluginExport<DonneCompoFn>("DonneCompo");
  auto* supImage = pluginExport<SupImageFn>("SupImage");
  auto* makeCompo = pluginExport<MakeCompoFn>("MakeCompo");
  auto* identity = pluginExport<IdentityFn>("Identity");

  ReportRecorder window;
  const char* const variants[] = {"catalg", "catalg_without_ReadPCharDB", "catalg_without_CloseDB",
                                  "catalg_without_ReadNumDB"};
  const auto bind = [&](const char* variant) {
    bindPlugin(window.handle(), {{u"catalg.dll", CatalogueDouble::get(variant).handle()},
                                 {u"numconv.dll", NumconvDouble::get().handle()}});
  };
  for (const char* variant : variants) {
    CatalogueDouble& catalogue = CatalogueDouble::get(variant);
    catalogue.reset();
    for (const char16_t* name : {u"A", u"B", u"C"}) catalogue.addRecord(name, {1, 2, 3, 4});
  }

  ComponentRecords components({{7, 0}});
  HostArrayMemory owners(TOwnerRow::size, 1);
  put<std::uint32_t>(owners.record(0), TOwnerRow::ident, 7);
  GuardedText text(300);
  std::vector<std::byte> record(TCompoRec::size);
  std::vector<std::byte> identityStrings(5 * 256);
  double numberA = 0, numberB = 0;
  std::uint8_t done = 0;
  std::int32_t next = 0;
  ElementCall elements;
  elements.setCell(0, 0, u"10");
  const auto expand = [&](std::uint16_t idCounter) {
    elements.elementIndex = 0;
    elements.idCounter = idCounter;
    elements(0);
  };

  const std::vector<std::function<void()>> mix = {
      [&] {
        bind("catalg");
        getCompo(text.data(), text.capacity(), 9, 0);
      },
      [&] { infoCompo(0, 0, 0, components.variable(), 0, 0, text.data(), text.capacity(), 4); },
      [&] {
        next = (next + 1) % 3;
        numChgCompo(0, 0, 0, components.variable(), owners.variable(), 0, 1, 0, next);
      },
      [&] { printCompo(0, text.data(), 64, next, 25, 0, &numberA, &numberB, &done); },
      [&] {
        text.set(u"101;abc;");
        ctlValCompo(text.data(), text.capacity(), 0, 9);
      },
      [&] { getValCompo(text.data(), text.capacity(), 0, 17); },
      [&] {
        std::uint64_t bitmap = 0;
        imagCompo(0, &bitmap);
        supImage(&bitmap);
      },
      [&] {
        std::uint64_t bitmap = 0;
        donneCompo(&bitmap, record.data(), 1);
        supImage(&bitmap);
      },
      [&] { makeCompo(0, 0, components.variable(), 0, 0, 0, 9); },
      [&] { expand(0); },
      [&] {
        std::byte* s = identityStrings.data();
        identity(s, 255, s + 256, 255, s + 512, 255, s + 768, 255, s + 1024, 255);
      },
      // Reports, each with the catalogue closed where CloseDB exists.
      [&] {
        bind("catalg_without_ReadPCharDB");
        getCompo(text.data(), text.capacity(), 9, 0);
      },
      [&] {
        bind("catalg_without_CloseDB");
        infoCompo(0, 0, 0, components.variable(), 0, 0, text.data(), text.capacity(), 9);
      },
      [&] {
        bind("catalg_without_ReadNumDB");
        numChgCompo(0, 0, 0, components.variable(), owners.variable(), 0, 1, 0, next + 1);
        bind("catalg");
      },
  };
  // Run-time errors raised to the host, one every kErrorInterval calls: each
  // runs on a thread of its own (failureOf).
  const std::vector<std::function<void()>> errors = {
      [&] { failureOf([&] { expand(65532); }); },
      [&] { failureOf([&] { getCompo(text.data(), 0, 9, 0); }); },
      [&] {
        failureOf([&] {
          infoCompo(0, 5, 0, components.variable(), 0, 0, text.data(), text.capacity(), 9);
        });
      },
      [&] {
        failureOf([&] { printCompo(0, text.data(), 64, -1, 9, 0, &numberA, &numberB, &done); });
      },
      [&] {
        failureOf([&] {
          numChgCompo(0, 0, 0, components.variable(), owners.variable(), 0, 1, 0, 65536);
        });
      },
      // Host code that raises: the listing's temporary of 600 KB, the open
      // catalogue and the lock are released as for the plug-in's own errors.
      [&] {
        bind("catalg");
        CatalogueDouble::get().raiseAt("ReadPCharDB", kHostFault);
        failureOf([&] { printCompo(0, text.data(), 64, 1, 9, 0, &numberA, &numberB, &done); });
      },
      [&] {
        NumconvDouble::get().raise(kHostFault);
        failureOf([&] { expand(0); });
      },
  };
  const auto run = [&](int calls) {
    for (int i = 0; i < calls; ++i) {
      if (i % kErrorInterval == 0) {
        errors[static_cast<std::size_t>(i / kErrorInterval) % errors.size()]();
      } else {
        mix[static_cast<std::size_t>(i) % mix.size()]();
      }
      if (i % 256 == 0) {
        for (const char* variant : variants) CatalogueDouble::get(variant).clearLog();
        window.clear();
      }
    }
  };

  run(kWarmUpCalls);
  const std::size_t before = privateBytes();
  run(kCalls);
  const std::size_t after = privateBytes();
  std::printf("Private bytes: %zu before, %zu after %d calls\n", before, after, kCalls);
  EXPECT_LE(after, before + kAllowedGrowth)
      << "grew by " << (after - before) << " bytes over " << kCalls << " calls";
  EXPECT_FALSE(CatalogueDouble::get().isOpen());
  bindPlugin(0, {});
}

}  // namespace
}  // namespace hxtest
