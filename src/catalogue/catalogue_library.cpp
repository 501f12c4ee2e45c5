/*
 * Wraps the host's catalogue library in a bracket that loads the file, reads names and numbers
 * from it and closes it again. An export calls open() first, since the record and field counts
 * come from LoadDB, then reads through the functions that nameReader() and numberReader() return,
 * and ends with close(). The destructor closes whatever an early exit left open. Number values
 * pass through the plug-in's shared CatalogValues array.
 */
#include "catalogue/catalogue_library.h"

#include <exception>
#include <vector>

#include "checks/run_time_error.h"
#include "platform/platform.h"
#include "plugin/plugin_state.h"
#include "plugin/report.h"

namespace hx::catalogue {
namespace {

template <typename Function>
Function* lookUp(const char* name) {
  return reinterpret_cast<Function*>(platform::findEntryPoint(plugin::shared().CatalogLib, name));
}

}  // namespace

CatalogueBracket::~CatalogueBracket() noexcept(false) {
  if (!open_) return;
  auto* closeDB = lookUp<CloseDBFn>("CloseDB");
  if (closeDB == nullptr) return;
  // An equal count means no new exception is in flight, so one raised by CloseDB may leave the
  // destructor; during unwinding it would end the process.
  if (std::uncaught_exceptions() == uncaughtAtStart_) {
    platform::callHostFunction(closeDB);
    return;
  }
  // The call is unwinding: what ended it stands, whatever CloseDB raises.
  try {
    platform::callHostFunction(closeDB);
  } catch (const platform::HostException&) {
  }
}

bool CatalogueBracket::open() {
  auto* loadDB = lookUp<LoadDBFn>("LoadDB");
  if (loadDB == nullptr) {
    plugin::reportMissingEntryPoint(u"LoadDB", reports_.loadDB);
    return false;
  }
  std::int32_t fieldCount = 0;
  // Set before the call, so that the destructor still closes the catalogue if LoadDB raises.
  open_ = true;
  recordCount_ = platform::callHostFunction(loadDB, kCatalogueFile, &fieldCount);
  fieldCount_ = fieldCount;
  return true;
}

ReadPCharDBFn* CatalogueBracket::nameReader() const {
  auto* readPCharDB = lookUp<ReadPCharDBFn>("ReadPCharDB");
  if (readPCharDB == nullptr) plugin::reportMissingEntryPoint(u"ReadPCharDB", reports_.read);
  return readPCharDB;
}

ReadNumDBFn* CatalogueBracket::numberReader() const {
  // Checked before the cast, which would turn -1 into a huge size.
  if (fieldCount_ < 0) checks::rangeError();
  plugin::shared().CatalogValues.resize(static_cast<std::size_t>(fieldCount_));
  auto* readNumDB = lookUp<ReadNumDBFn>("ReadNumDB");
  if (readNumDB == nullptr) plugin::reportMissingEntryPoint(u"ReadNumDB", reports_.read);
  return readNumDB;
}

void CatalogueBracket::readNumbers(ReadNumDBFn* readNumDB, std::int32_t recordNo) const {
  plugin::CatalogValueArray& values = plugin::shared().CatalogValues;
  // An empty array is handed over as null with last index -1.
  platform::callHostFunction(readNumDB, recordNo, values.empty() ? nullptr : values.data(),
                             static_cast<std::int64_t>(values.size()) - 1);
}

bool CatalogueBracket::close() {
  auto* closeDB = lookUp<CloseDBFn>("CloseDB");
  // Cleared before the call, so that the destructor does not close a second time, even if CloseDB
  // raises.
  open_ = false;
  if (closeDB == nullptr) {
    plugin::reportMissingEntryPoint(u"CloseDB", reports_.closeDB);
    return false;
  }
  platform::callHostFunction(closeDB);
  return true;
}

std::u16string_view EntryName::read(ReadPCharDBFn* readPCharDB, std::int32_t recordNo) {
  // A reader that writes nothing then yields an empty name instead of the previous record's.
  buffer_[0] = 0;
  buffer_[kMaxNameLength] = 0;
  platform::callHostFunction(readPCharDB, recordNo, kNameField, buffer_);
  std::size_t length = 0;
  while (length < kMaxNameLength && buffer_[length] != 0) ++length;
  // The view points into this object's buffer, so the next read overwrites it.
  return {buffer_, length};
}

}  // namespace hx::catalogue
