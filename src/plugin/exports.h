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

// Binds the plug-in: the host's application window, the window that receives
// error reports, the language, and the module table naming the host-loaded
// libraries. May be called again to bind again.
void PElectro(std::uint64_t appWnd, std::uint64_t hostWnd, Arg16 language, const void* modules);

// Writes the tolerance parameter's descriptor: name;ft0;unit;
void GetValCompo(void* dest, std::int32_t capacity, std::int32_t third, Arg16 language);

// Checks a parameter text in place: field 0 becomes "0" unless it is a whole
// number from 0 to 100. With a capacity below 1 the buffer is left as it is.
void CtlValCompo(void* text, std::int32_t capacity, std::int32_t third, Arg16 language);

}  // extern "C"
