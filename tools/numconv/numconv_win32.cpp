// StrHepToFloat as a Windows host calls it: the cell is UTF-16 text.
#include "numconv/circuit_number.h"

static_assert(sizeof(wchar_t) == 2, "a Windows wide character is one UTF-16 unit");

// cell: host-owned, read up to its NUL and never past 16 units. Answers NaN
// when the text denotes no number.
extern "C" double StrHepToFloat(const wchar_t* cell) { return xtal::cellNumber(cell); }
