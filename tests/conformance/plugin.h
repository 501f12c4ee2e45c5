// The plug-in under test, loaded once per test program, and its exports as a
// host declares them. 16-bit and boolean arguments are declared 64 bits wide
// where a test sets the upper bits of the slot.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_host.h"

namespace hxtest {

using PElectroFn = void(std::uint64_t appWnd, std::uint64_t hostWnd, std::uint16_t language,
                        void* modules);
using GetValCompoFn = void(void* dest, std::int32_t capacity, std::int32_t third,
                           std::uint16_t language);
using CtlValCompoFn = void(void* text, std::int32_t capacity, std::int32_t third,
                           std::uint16_t language);

// The plug-in library, loaded on first use and kept for the whole program.
const Library& plugin();

// An export of the plug-in; the test fails when it is missing.
template <typename Function>
Function* pluginExport(const char* name) {
  auto* function = plugin().function<Function>(name);
  EXPECT_NE(function, nullptr) << "export " << name << " missing";
  return function;
}

// UTF-16 text for failure messages, as UTF-8.
std::string utf8(const std::u16string& text);

}  // namespace hxtest
