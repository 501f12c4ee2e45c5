/*
 * Loads the plug-in library once and drives its PElectro export to bind it to a module table; the
 * standard binding first empties both doubles, whose handles then fill a two-row table that lives
 * only for the PElectro call.
 */
#include "plugin_exports.h"

namespace hxtest {

const BuiltLibrary& plugin() {
  static const BuiltLibrary library("HepXtal");
  if (!library.loaded()) ADD_FAILURE() << "the plug-in library did not load";
  return library;
}

void bindPlugin(std::uint64_t hostWnd, const std::vector<ModuleRow>& rows, std::uint16_t language) {
  ModuleTable table(rows);
  pluginExport<PElectroFn>("PElectro")(0x1234, hostWnd, language, table.variable());
}

void bindStandardDoubles(std::uint64_t hostWnd, std::uint16_t language) {
  CatalogueDouble& catalogue = CatalogueDouble::get();
  NumconvDouble& numconv = NumconvDouble::get();
  catalogue.reset();
  numconv.reset();
  bindPlugin(hostWnd, {{u"catalg.dll", catalogue.handle()}, {u"numconv.dll", numconv.handle()}},
             language);
}

}  // namespace hxtest
