// xtalfit's entry point on Windows: the wide arguments become UTF-8, as every
// path inside the program is.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/utf.h"
#include "xtalfit/xtalfit.h"

int wmain(int argc, wchar_t** argv) {
  // Reports are written byte for byte, LF line ends as on every system.
  _setmode(_fileno(stdout), _O_BINARY);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(xtal::utf8FromWide(argv[i]));
  return xtalfit::xtalfitMain(arguments);
}
