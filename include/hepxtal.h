/* HepXtal.dll: the quartz crystal component plug-in, as a host calls it.
 *
 * A host includes this header for everything: the report messages and the
 * status codes (hepxtal/messages.h) and the exported functions
 * (hepxtal/functions.h). It loads HepXtal.dll, finds the functions by name
 * (or links against the DLL) and calls PElectro once before anything that
 * needs a library or reports an error. See docs/host-integration.md for the
 * record layouts and the order of calls.
 *
 * Conventions:
 * - Texts are UTF-16 buffers owned by the host, with a capacity in characters;
 *   the plug-in writes at most capacity - 1 units and a NUL.
 * - A host array is passed as the address of the host's array variable, which
 *   holds the address of the first record (or null); the signed 64-bit record
 *   count is stored in the 8 bytes before the first record.
 * - A boolean is one byte: 0 false, 1 true; any non-zero byte counts as true.
 * - Language codes are Windows primary language identifiers (9 English).
 * - A failed run-time check raises a structured exception to the caller after
 *   the plug-in has released its lock: HEPXTAL_STATUS_RANGE_ERROR,
 *   HEPXTAL_STATUS_OVERFLOW_ERROR or HEPXTAL_STATUS_NO_MEMORY.
 * - An exception that host code raises inside a call from the plug-in
 *   (catalg.dll, numconv.dll, the report window) reaches the caller with its
 *   own code, flags and parameters, also after the lock is released. Handling
 *   either by unwinding is safe; continuing execution is not possible.
 */
#ifndef HEPXTAL_H
#define HEPXTAL_H

#include "hepxtal/functions.h"
#include "hepxtal/messages.h"

#endif /* HEPXTAL_H */
