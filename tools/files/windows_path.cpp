/*
 * Path conversion that leaves all decoding, malformed input included, to wideFromUtf8.
 */
#include "files/windows_path.h"

#include "text/utf.h"

namespace xtal {

std::wstring widePath(const std::string& path) { return wideFromUtf8(path); }

}  // namespace xtal
