// The functions HepXtal.dll exports, declared as a host calls them. Every one
// is a plain C function exported under its exact name (HepXtal.def).
//
// Host texts are UTF-16 buffers with a capacity in characters (written up to
// capacity - 1 units and a NUL). Host arrays are passed as the address of the
// host's array variable. 16-bit and boolean arguments are read from the low 16
// or 8 bits of their slot; a boolean is true when that byte is not 0.
// A failed run-time check is raised to the caller once the plug-in's lock is
// released: on Windows as structured exception 0xC000008C (range error),
// 0xC0000095 (overflow error) or 0xC0000017 (out of memory).
#pragma once

#include <cstdint>

#include "plugin/export_shell.h"

extern "C" {

using hx::plugin::Arg16;
using hx::plugin::ArgBool;
using HostBool = std::uint8_t;  // a boolean result: 0 false, 1 true
using Unused = std::uintptr_t;  // a pointer-sized argument that the plug-in does not read

// --- Binding -------------------------------------------------------------------------

// Binds the plug-in: the host's application window, the window that receives
// error reports, the language, and the module table naming the host-loaded
// libraries. May be called again to bind again.
void PElectro(std::uint64_t appWnd, std::uint64_t hostWnd, Arg16 language, const void* modules);

// --- Component description -----------------------------------------------------------

// Five length-prefixed 8-bit strings, each cut to the low byte of its maximum:
// title, author, version, web address, module name. Takes no lock.
void Identity(void* s1, std::int32_t max1, void* s2, std::int32_t max2, void* s3, std::int32_t max3,
              void* s4, std::int32_t max4, void* s5, std::int32_t max5);

// The host's type code of the component: 2.
std::uint16_t GetTypOp();

// The number of element records InitParCompo writes for one instance: 4.
std::int32_t RInCompo(Unused first, Unused second, Unused third, Unused fourth);

// Always true.
HostBool CalCompo(Arg16 first, Unused second, Unused third, Arg16 fourth);

// Writes the symbol size and pin geometry into one component record. Takes no lock.
void PointCompo(void* record);

// Sets up component record `index`: geometry and kind name. Answers true.
HostBool MakeCompo(Unused first, Arg16 index, const void* components, Unused fourth, Unused fifth,
                   Unused sixth, Arg16 language);

// Re-stamps the kind name of component record `index`. Answers false.
HostBool ChangeCompo(Unused first, Arg16 index, Arg16 third, const void* components, Unused fifth,
                     Unused sixth, Arg16 language);

// ChangeCompo with the stored language. Answers false.
HostBool OpenCompo(Unused first, Arg16 index, const void* components, Unused fourth, Unused fifth);

// Stores a newly loaded symbol bitmap, owned by the host, in *bitmap. Takes no lock.
void ImagCompo(std::int32_t first, void* bitmap);

// Stores a newly loaded symbol bitmap in *bitmap and, when setGeometry is
// true, writes the symbol geometry into the record.
void DonneCompo(void* bitmap, void* record, ArgBool setGeometry);

// Deletes the bitmap held in *bitmap and sets the variable to 0.
void SupImage(void* bitmap);

// --- Part catalogue ------------------------------------------------------------------

// The catalogue listing: the localized heading, then "I" + name + ";" per entry.
void GetCompo(void* dest, std::int32_t capacity, Arg16 language, Arg16 fourth);

// The catalogue entry text of component record `index`: name + ";".
void InfoCompo(Unused first, Arg16 index, Arg16 third, const void* components, Unused fifth,
               Unused sixth, void* dest, std::int32_t capacity, Arg16 language);

// Moves component record `index` to catalogue entry newIndex. Answers false
// after a completed or skipped change, true when a library entry point is missing.
HostBool NumChgCompo(Unused first, Arg16 index, Arg16 third, const void* components,
                     const void* owners, Unused sixth, ArgBool changed, std::int32_t ownerIndex,
                     std::int32_t newIndex);

// Print line `line` of the component list; *done becomes true past the last
// line. Answers false.
HostBool PrintCompo(Unused first, void* dest, std::int32_t capacity, std::int32_t line,
                    Arg16 language, Unused sixth, void* numberA, void* numberB, void* done);

// --- Parameters ----------------------------------------------------------------------

// Writes the tolerance parameter's descriptor: name;ft0;unit;
void GetValCompo(void* dest, std::int32_t capacity, std::int32_t third, Arg16 language);

// Checks a parameter text in place: field 0 becomes "0" unless it is a whole
// number from 0 to 100. With a capacity below 1 the buffer is left as it is.
void CtlValCompo(void* text, std::int32_t capacity, std::int32_t third, Arg16 language);

// --- Simulation model ----------------------------------------------------------------

// Writes the four equivalent-circuit element records of component `index`
// from *elementIndex on and advances the element index and id counters.
// Answers true when all four were written and the catalogue closed.
HostBool InitParCompo(Unused first, Arg16 index, void* elementIndex, const void* components,
                      const void* elements, Unused sixth, void* idCounter, Unused eighth,
                      Arg16 language, const double* TVal, ArgBool useValues);

}  // extern "C"
