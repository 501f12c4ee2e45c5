// InitParCompo: one crystal instance expanded into the four element records of
// its equivalent circuit, with the catalogue's values varied within the
// instance's tolerance.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue_library.h"
#include "checks/checked.h"
#include "host/compo_rec_layout.h"
#include "host/elem_rec_layout.h"
#include "host/float_array.h"
#include "host/host_array.h"
#include "host/record_bytes.h"
#include "model/equivalent_circuit.h"
#include "model/random_draws.h"
#include "plugin/exports.h"
#include "plugin/report.h"

using namespace hx;

namespace {

namespace TCompoRec = host::TCompoRec;
namespace TElemRec = host::TElemRec;

// numconv.dll: the number a 32-byte parameter text cell (UTF-16 units)
// denotes, NaN for none. Declared with the library's own parameter type: a
// call through a pointer of another function type is undefined.
using StrHepToFloatFn = double(const char16_t* cell);

constexpr int missingStrHepToFloat = 2;
constexpr int emptyValues = 3;
constexpr catalogue::MissingEntryReports catalogueReports{59, 60, 61};

// TVal: the catalogue index, the tolerance in percent, then the numbers of
// parameter cells 1 to 19.
constexpr std::size_t catalogueIndexValue = 0;
constexpr std::size_t toleranceValue = 1;
constexpr std::size_t valueCount = 1 + TCompoRec::paramText.count;

// The offsets of one terminal's fields in an element record.
struct TerminalFields {
  host::Field<std::int16_t> pin;
  host::Field<std::uint32_t> marker;
  host::Field<std::uint16_t> linkId;
  host::Field<std::uint8_t> linkSide;
};
constexpr TerminalFields terminal1Fields{TElemRec::terminal1Pin, TElemRec::terminal1Marker,
                                         TElemRec::terminal1LinkId, TElemRec::terminal1LinkSide};
constexpr TerminalFields terminal2Fields{TElemRec::terminal2Pin, TElemRec::terminal2Marker,
                                         TElemRec::terminal2LinkId, TElemRec::terminal2LinkSide};

// value rounded to the nearest integer, ties to even, whatever rounding mode
// the host has set: floor, the fraction of a non-negative value and the step
// to the next integer are all exact.
double roundHalfEven(double value) {
  const double magnitude = std::fabs(value);
  double whole = std::floor(magnitude);
  const double fraction = magnitude - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) == 1.0)) whole += 1.0;
  return std::copysign(whole, value);
}

// value rounded as above; a range error when the result is not a signed
// 32-bit integer (NaN and infinities included).
std::int32_t roundToInt32(double value) {
  const double rounded = roundHalfEven(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) checks::rangeError();
  return static_cast<std::int32_t>(rounded);
}

std::uint16_t readCounter(const void* counter) {
  return host::readField<std::uint16_t>(static_cast<const std::byte*>(counter), 0);
}

// Adds 1 to a host counter and answers the new value; an overflow error, with
// the counter left as it was, when it holds 65535.
std::uint16_t advanceCounter(void* counter) {
  const std::uint16_t next = checks::checkedAdd<std::uint16_t>(readCounter(counter), 1);
  host::writeField(static_cast<std::byte*>(counter), 0, next);
  return next;
}

// TVal of an instance: its catalogue index and its converted parameter cells,
// 0 for a cell that denotes no number. Built in `values`.
host::FloatArray instanceValues(const void* components, std::uint16_t index,
                                StrHepToFloatFn* strHepToFloat, double (&values)[valueCount]) {
  const host::HostArray records(components, TCompoRec::size);
  values[catalogueIndexValue] = host::readField(records.at(index), TCompoRec::catalogIndex);
  for (std::size_t cell = 0; cell < TCompoRec::paramText.count; ++cell) {
    const std::byte* text = records.at(index) + TCompoRec::paramText.unit(cell);
    const double number = strHepToFloat(reinterpret_cast<const char16_t*>(text));
    values[cell + 1] = std::isnan(number) ? 0.0 : number;
  }
  return host::FloatArray(values, valueCount);
}

// values[0] to values[9] of element record `record` become 0.
void clearValues(const host::HostArray& elements, std::uint16_t record) {
  std::byte* const at = elements.at(record);
  for (std::size_t i = 0; i < TElemRec::values.count; ++i)
    host::writeUnit(at, TElemRec::values, i, 0.0);
}

// Writes the rows of the equivalent circuit into element records, ids counted
// from `firstId`.
class ElementWriter {
 public:
  ElementWriter(const host::HostArray& elements, std::uint32_t componentIndex,
                std::uint16_t firstId)
      : elements_(elements), componentIndex_(componentIndex), firstId_(firstId) {}

  // Every field of one row, in the host's order; each write checks the record
  // index against the element count, and each id is checked to fit 16 bits.
  void write(std::uint16_t record, const model::ElementRow& row, double value) const {
    put(record, TElemRec::marker, model::ElementMarker);
    put(record, TElemRec::kind, row.kind);
    put(record, TElemRec::componentIndex, componentIndex_);
    put(record, TElemRec::reserved, std::uint32_t{0});
    put(record, TElemRec::id, id(row.idOffset));
    put(record, TElemRec::terminalCount, model::terminalCount);
    writeTerminal(record, terminal1Fields, row.terminal1);
    writeTerminal(record, terminal2Fields, row.terminal2);
    host::writeUnit(elements_.at(record), TElemRec::values, 0, value);
  }

 private:
  template <typename T, typename Value>
  void put(std::uint16_t record, host::Field<T> field, Value value) const {
    host::writeField(elements_.at(record), field, value);
  }

  std::uint16_t id(std::uint16_t offset) const {
    return checks::checkedNarrow<std::uint16_t>(std::int32_t{firstId_} + offset);
  }

  void writeTerminal(std::uint16_t record, const TerminalFields& fields,
                     const model::Terminal& terminal) const {
    put(record, fields.pin, terminal.pin);
    put(record, fields.marker, model::ElementMarker);
    put(record, fields.linkId, id(terminal.linkOffset));
    put(record, fields.linkSide, terminal.linkSide);
  }

  const host::HostArray& elements_;
  std::uint32_t componentIndex_;
  std::uint16_t firstId_;
};

using CatalogueFields = std::array<double, model::catalogueFieldsUsed>;

// Sizes CatalogValues (numberReader does), then reads the record that TVal[0]
// names: round(TVal[0]) + 1, checked to 32 bits before ReadNumDB is called.
// False after a report when ReadNumDB is missing.
bool readCatalogueFields(catalogue::CatalogueBracket& catalogue, const host::FloatArray& values,
                         CatalogueFields& fields) {
  catalogue::ReadNumDBFn* readNumDB = catalogue.numberReader();
  if (readNumDB == nullptr) return false;
  const std::int32_t recordNo = checks::checkedNarrow<std::int32_t>(
      std::int64_t{roundToInt32(values.at(catalogueIndexValue))} + 1);
  catalogue.readNumbers(readNumDB, recordNo);
  const plugin::CatalogValueArray& read = plugin::shared().CatalogValues;
  if (read.size() < fields.size()) checks::rangeError();
  std::copy_n(read.begin(), fields.size(), fields.begin());
  return true;
}

// Multiplies each field, in order, by its own factor (u - 0.5) * t / 50 + 1
// with a fresh draw u: within [1 - t/100, 1 + t/100) for t >= 0.
void varyWithinTolerance(CatalogueFields& fields, const host::FloatArray& values) {
  model::RandomDraws draws = model::RandomDraws::fromClock();
  const double tolerance = roundToInt32(values.at(toleranceValue));
  for (double& field : fields) field *= (draws.uniform() - 0.5) * tolerance / 50 + 1;
}

// Writes the equivalent circuit from element record `record` on; the first
// record's values are already cleared and its id taken. Answers the index of
// the last record written.
std::uint16_t writeCircuit(const host::HostArray& elements, std::uint16_t record,
                           std::uint32_t componentIndex, std::uint16_t firstId, void* idCounter,
                           const CatalogueFields& fields) {
  const ElementWriter writer(elements, componentIndex, firstId);
  for (std::size_t row = 0; row < model::elementCount; ++row) {
    if (row > 0) {
      record = checks::checkedAdd<std::uint16_t>(record, 1);
      advanceCounter(idCounter);
      clearValues(elements, record);
    }
    const model::ElementRow& element = model::equivalentCircuit[row];
    writer.write(record, element, fields[element.valueField]);
  }
  return record;
}

bool initParCompo(std::uint16_t index, void* elementIndex, const void* components,
                  const void* elements, void* idCounter, std::uint16_t language,
                  const double* hostValues, bool useValues) {
  plugin::SharedState& state = plugin::shared();
  auto* strHepToFloat =
      reinterpret_cast<StrHepToFloatFn*>(platform::findEntryPoint(state.MathLib, "StrHepToFloat"));
  if (strHepToFloat == nullptr) {
    plugin::reportMissingEntryPoint(u"StrHepToFloat", missingStrHepToFloat);
    return false;
  }

  double builtValues[valueCount];
  const host::FloatArray values =
      useValues ? host::FloatArray::fromHost(hostValues)
                : instanceValues(components, index, strHepToFloat, builtValues);
  if (values.empty()) {
    plugin::ReportToHost(plugin::reportText(u"Assign TVal", emptyValues));
    return false;
  }

  state.Language = language;
  const host::HostArray elementRecords(elements, TElemRec::size);
  const std::uint16_t firstRecord = readCounter(elementIndex);
  clearValues(elementRecords, firstRecord);
  const std::uint16_t firstId = advanceCounter(idCounter);

  catalogue::CatalogueBracket catalogue(catalogueReports);
  if (!catalogue.open()) return false;
  CatalogueFields fields;
  if (!readCatalogueFields(catalogue, values, fields)) return false;
  varyWithinTolerance(fields, values);
  const std::uint16_t lastRecord =
      writeCircuit(elementRecords, firstRecord, index, firstId, idCounter, fields);
  host::writeField(static_cast<std::byte*>(elementIndex), 0, lastRecord);
  return catalogue.close();
}

}  // namespace

extern "C" HostBool InitParCompo(Unused, Arg16 index, void* elementIndex, const void* components,
                                 const void* elements, Unused, void* idCounter, Unused,
                                 Arg16 language, const double* TVal, ArgBool useValues) {
  return plugin::lockedCall([&]() -> HostBool {
    return initParCompo(plugin::word16(index), elementIndex, components, elements, idCounter,
                        plugin::word16(language), TVal, plugin::boolean(useValues))
               ? 1
               : 0;
  });
}
