// Loading a catalogue file by the catalogue library's rules (docs/catalogue.md):
// the code catalg.dll runs, for host-side tools that read or write catalogues.
// XmlLite reads the XML on Windows, libxml2 elsewhere; both are given the same
// checked text and report it to the same rules.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_error.h"
#include "catalogue/catalogue_text.h"

namespace xtal {

// The catalogue that `bytes`, a whole catalogue file, holds. Throws
// CatalogueError with the line and column of the first fault, or without a
// place for bytes beyond kLargestCatalogueFile; the error names no file.
// With `unread`, every value that is not a number is added there with its
// line and column, left out of its entry, and the load goes on: a checker
// lists them all in one run.
Catalogue loadCatalogue(std::string_view bytes, std::vector<UnreadValue>* unread = nullptr);

// The catalogue file at `path`. Throws CatalogueError naming the file: one
// that cannot be read (with the system's reason), is not a regular file or is
// larger than kLargestCatalogueFile, or whatever loadCatalogue refuses. The
// faults added to `unread` name the file too.
Catalogue loadCatalogueFile(const std::filesystem::path& path,
                            std::vector<UnreadValue>* unread = nullptr);

}  // namespace xtal
