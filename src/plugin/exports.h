// The functions HepXtal.dll exports: the host's own declarations
// (include/hepxtal/functions.h), with each 16-bit and boolean argument taken
// as its whole slot, from which the plug-in reads the low 16 or 8 bits. Every
// definition must match its declaration there, or it does not compile.
#pragma once

#include <cstdint>

#include "plugin/export_shell.h"

#define HEPXTAL_ARG16 hx::plugin::Arg16
#define HEPXTAL_ARG_BOOL hx::plugin::ArgBool
#include "hepxtal/functions.h"

extern "C" {

using hx::plugin::Arg16;
using hx::plugin::ArgBool;
using HostBool = HepXtalBool;
using Unused = std::uintptr_t;  // a pointer-sized argument that the plug-in does not read

}  // extern "C"
