// The header compiled as C++: the same host program as header_use.c.
#define HEPXTAL_LANGUAGE_NAME "C++"
#include "header_use.c"
