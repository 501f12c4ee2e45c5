// StrHepToFloat of the portable build, where wchar_t is 32 bits wide: the cell
// is taken as the 16-bit units a host hands over.
#include "numconv/circuit_number.h"

// cell: host-owned, read up to its NUL and never past 16 units. Answers NaN
// when the text denotes no number.
extern "C" double StrHepToFloat(const char16_t* cell) { return xtal::cellNumber(cell); }
