// The plug-in under test, loaded once per test program, its exports as a host
// declares them, and binding it to the test doubles. 16-bit and boolean
// arguments are declared 64 bits wide where a test sets the upper bits of the
// slot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "library_doubles.h"
#include "test_host.h"

namespace hxtest {

// The exports, with their arguments in the host's positions. Arguments the
// plug-in does not read are pointer-sized integers here.
using PElectroFn = void(std::uint64_t appWnd, std::uint64_t hostWnd, std::uint16_t language,
                        void* modules);
using IdentityFn = void(void* s1, std::int32_t max1, void* s2, std::int32_t max2, void* s3,
                        std::int32_t max3, void* s4, std::int32_t max4, void* s5,
                        std::int32_t max5);
using GetTypOpFn = std::uint16_t();
using RInCompoFn = std::int32_t(std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
using CalCompoFn = std::uint8_t(std::uint16_t, std::uintptr_t, std::uintptr_t, std::uint16_t);
using PointCompoFn = void(void* record);
using MakeCompoFn = std::uint8_t(std::uintptr_t first, std::uint16_t index, void* components,
                                 std::uintptr_t fourth, std::uintptr_t fifth, std::uintptr_t sixth,
                                 std::uint16_t language);
using ChangeCompoFn = std::uint8_t(std::uintptr_t first, std::uint16_t index, std::uint16_t third,
                                   void* components, std::uintptr_t fifth, std::uintptr_t sixth,
                                   std::uint16_t language);
using OpenCompoFn = std::uint8_t(std::uintptr_t first, std::uint16_t index, void* components,
                                 std::uintptr_t fourth, std::uintptr_t fifth);
using ImagCompoFn = void(std::int32_t first, void* bitmap);
using DonneCompoFn = void(void* bitmap, void* record, std::uint8_t setGeometry);
using SupImageFn = void(void* bitmap);
using GetCompoFn = void(void* dest, std::int32_t capacity, std::uint16_t language,
                        std::uint16_t fourth);
using InfoCompoFn = void(std::uintptr_t first, std::uint16_t index, std::uint16_t third,
                         void* components, std::uintptr_t fifth, std::uintptr_t sixth, void* dest,
                         std::int32_t capacity, std::uint16_t language);
using NumChgCompoFn = std::uint8_t(std::uintptr_t first, std::uint16_t index, std::uint16_t third,
                                   void* components, void* owners, std::uintptr_t sixth,
                                   std::uint8_t changed, std::int32_t ownerIndex,
                                   std::int32_t newIndex);
using PrintCompoFn = std::uint8_t(std::uintptr_t first, void* dest, std::int32_t capacity,
                                  std::int32_t line, std::uint16_t language, std::uintptr_t sixth,
                                  double* numberA, double* numberB, std::uint8_t* done);
using GetValCompoFn = void(void* dest, std::int32_t capacity, std::int32_t third,
                           std::uint16_t language);
using CtlValCompoFn = void(void* text, std::int32_t capacity, std::int32_t third,
                           std::uint16_t language);
using InitParCompoFn = std::uint8_t(std::uintptr_t first, std::uint16_t index,
                                    std::uint16_t* elementIndex, void* components, void* elements,
                                    std::uintptr_t sixth, std::uint16_t* idCounter,
                                    std::uintptr_t eighth, std::uint16_t language,
                                    const double* TVal, std::uint8_t useValues);

// The plug-in library, loaded on first use and kept for the whole program.
const BuiltLibrary& plugin();

// An export of the plug-in; the test fails when it is missing.
template <typename Function>
Function* pluginExport(const char* name) {
  auto* function = plugin().function<Function>(name);
  EXPECT_NE(function, nullptr) << "export " << name << " missing";
  return function;
}

// PElectro with the given window, language and module table.
void bindPlugin(std::uint64_t hostWnd, const std::vector<ModuleRow>& rows,
                std::uint16_t language = 9);

// Binds the standard doubles, "catalg.dll" and "numconv.dll", reset and empty.
void bindStandardDoubles(std::uint64_t hostWnd, std::uint16_t language = 9);

}  // namespace hxtest
