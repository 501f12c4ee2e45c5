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

}  // extern "C"
