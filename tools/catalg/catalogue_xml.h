// The catalogue file format, read with Windows' XmlLite.
#pragma once

#include <vector>

#include "catalogue.h"

namespace xtal {

// Parses a whole catalogue file. Throws LoadError naming the line and column
// of the first fault.
Catalogue parseCatalogueXml(const std::vector<unsigned char>& bytes);

}  // namespace xtal
