// xtalfit's entry point on POSIX systems: the arguments are UTF-8 already.
#include <string>
#include <vector>

#include "xtalfit/xtalfit.h"

int main(int argc, char** argv) {
  return xtalfit::xtalfitMain(std::vector<std::string>(argv + 1, argv + argc));
}
