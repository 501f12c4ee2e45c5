// Test doubles of the host-loaded libraries: a programmable catalogue library
// (catalg) and a value-conversion library (numconv), each with a call log.
// Besides the entry points the plug-in uses, each exports control functions
// that the tests find by name. Variants built from the same sources lack one
// plug-in entry point each.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Catalogue double: control.
using CatalgResetFn = void();  // no records, counts from the records, empty log
// Appends a record: its name (NUL-terminated, may be longer than 255 units)
// and its numeric fields.
using CatalgAddRecordFn = void(const char16_t* name, const double* values, std::int32_t count);
// Makes LoadDB answer these counts instead of the ones the records give.
using CatalgSetCountsFn = void(std::int32_t recordCount, std::int32_t fieldCount);
// The call log, one line per call, e.g. "LoadDB(DBXtal.xml)", "ReadPCharDB(3,1)",
// "ReadNumDB(6,values,3)" ("null" for a null array), "CloseDB()". Copies at
// most capacity - 1 bytes and a NUL; answers the full length.
using CatalgLogFn = std::size_t(char* out, std::size_t capacity);
// Empties the call log; records and counts stay.
using CatalgClearLogFn = void();
// Whether LoadDB has been called without a CloseDB after it.
using CatalgIsOpenFn = std::int32_t();

// Value-conversion double: control.
using NumconvResetFn = void();
using NumconvCallCountFn = std::int32_t();

// What a double raises in place of answering, at the next call of one entry
// point. On Windows a structured exception: code 0xC0000005 makes a real
// access violation, a write to the address parameters[1]; any other code is
// raised with these flags and parameters. In the portable build this struct
// is thrown as a C++ exception.
struct DoubleFault {
  std::uint32_t code;
  std::uint32_t flags;
  std::uint32_t parameterCount;
  std::uintptr_t parameters[15];
};
inline constexpr std::uint32_t kAccessViolation = 0xC0000005;

// Arms `fault` for the next call of entry point `name` ("LoadDB",
// "ReadPCharDB", "ReadNumDB", "CloseDB"), which logs itself with " raised"
// and raises; a null fault disarms. Reset disarms all.
using CatalgRaiseAtFn = void(const char* name, const DoubleFault* fault);
// The same for StrHepToFloat.
using NumconvRaiseFn = void(const DoubleFault* fault);

}  // extern "C"
