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
#include "parameters/tolerance.h"
#include "plugin/exports.h"
#include "plugin/report.h"
#include "plugin/report_numbers.h"

using namespace hx;

namespace {

namespace TCompoRec = host::TCompoRec;
namespace TElemRec = host::TElemRec;

// numconv.dll: the number a 32-byte parameter text cell (UTF-16 units)
// denotes, NaN for none. Declared with the library's own parameter type: a
// call through a pointer of another function type is undefined.
using StrHepToFloatFn = double(const char16_t* cell);

// TVal: the catalogue index, then the numbers of parameter cells 0 to 19.
constexpr std::size_t kCatalogueIndexValue = 0;
constexpr std::size_t valueOfCell(std::size_t cell) { return 1 + cell; }
constexpr std::size_t kToleranceValue = valueOfCell(parameters::kTolerance.cell);
constexpr std::size_t kValueCount = valueOfCell(TCompoRec::paramText.count);

// The offsets of one terminal's fields in an element record.
struct TerminalFields {
  host::Field<std::int16_t> pin;
  host::Field<std::uint32_t> marker;
  host::Field<std::uint16_t> linkId;
  host::Field<std::uint8_t> linkSide;
};
constexpr TerminalFields kTerminal1Fields{TElemRec::terminal1Pin, TElemRec::terminal1Marker,
                                          TElemRec::terminal1LinkId, TElemRec::terminal1LinkSide};
constexpr TerminalFields kTerminal2Fields{TElemRec::terminal2Pin, TElemRec::terminal2Marker,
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

// value as a signed 32-bit integer; a range error when it is none (NaN and
// infinities included).
std::int32_t toInt32(double value) {
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) checks::rangeError();
  return static_cast<std::int32_t>(value);
}

// The catalogue record that TVal[0] names: round(TVal[0]) + 1, checked to 32
// bits as one number, so that an index just below the range still names the
// first record number of the range. The sum is exact wherever it can fit.
std::int32_t recordNumber(double catalogueIndex) {
  return toInt32(roundHalfEven(catalogueIndex) + 1);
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
                                StrHepToFloatFn* strHepToFloat, double (&values)[kValueCount]) {
  const host::HostArray records(components, TCompoRec::size);
  values[kCatalogueIndexValue] = host::readField(records.at(index), TCompoRec::catalogIndex);
  for (std::size_t cell = 0; cell < TCompoRec::paramText.count; ++cell) {
    const std::byte* text = records.at(index) + TCompoRec::paramText.unit(cell);
    const double number =
        platform::callHostFunction(strHepToFloat, reinterpret_cast<const char16_t*>(text));
    values[valueOfCell(cell)] = std::isnan(number) ? 0.0 : number;
  }
  return host::FloatArray(values, kValueCount);
}

using CatalogueFields = std::array<double, model::kCatalogueFieldsUsed>;

// The element records of one instance's equivalent circuit, written row by
// row from the record that the element index counter names; each write checks
// the record index against the element count.
class CircuitWriter {
 public:
  // Prepares the first record: its values cleared, then its id taken from the
  // id counter (an overflow error when the counter holds 65535).
  CircuitWriter(const void* elements, void* elementIndex, void* idCounter,
                std::uint32_t componentIndex)
      : elements_(elements, TElemRec::size),
        elementIndex_(elementIndex),
        idCounter_(idCounter),
        componentIndex_(componentIndex),
        record_(readCounter(elementIndex)) {
    clearValues();
    firstId_ = advanceCounter(idCounter_);
  }

  // Writes the first row into the prepared record, then each later row into
  // the next record, once its id is taken and its values cleared; finally
  // stores the index of the last record in the element index counter.
  void write(const CatalogueFields& fields) {
    for (std::size_t row = 0; row < model::kElementCount; ++row) {
      if (row > 0) {
        record_ = checks::checkedAdd<std::uint16_t>(record_, 1);
        advanceCounter(idCounter_);
        clearValues();
      }
      const model::ElementRow& element = model::kEquivalentCircuit[row];
      writeRow(element, fields[static_cast<std::size_t>(element.value)]);
    }
    host::writeField(static_cast<std::byte*>(elementIndex_), 0, record_);
  }

 private:
  void clearValues() const {
    std::byte* const at = elements_.at(record_);
    for (std::size_t i = 0; i < TElemRec::values.count; ++i) {
      host::writeUnit(at, TElemRec::values, i, 0.0);
    }
  }

  // Every field of one row, in the host's order; each id is checked to fit
  // 16 bits.
  void writeRow(const model::ElementRow& row, double value) const {
    put(TElemRec::marker, model::ElementMarker);
    put(TElemRec::kind, static_cast<std::uint16_t>(row.kind));
    put(TElemRec::componentIndex, componentIndex_);
    put(TElemRec::reserved, std::uint32_t{0});
    put(TElemRec::id, id(row.idOffset));
    put(TElemRec::terminalCount, model::kTerminalCount);
    writeTerminal(kTerminal1Fields, row.terminal1);
    writeTerminal(kTerminal2Fields, row.terminal2);
    host::writeUnit(elements_.at(record_), TElemRec::values, 0, value);
  }

  void writeTerminal(const TerminalFields& fields, const model::Terminal& terminal) const {
    put(fields.pin, terminal.pin);
    put(fields.marker, model::ElementMarker);
    put(fields.linkId, id(terminal.linkOffset));
    put(fields.linkSide, terminal.linkSide);
  }

  template <typename T, typename Value>
  void put(host::Field<T> field, Value value) const {
    host::writeField(elements_.at(record_), field, value);
  }

  std::uint16_t id(std::uint16_t offset) const {
    return checks::checkedNarrow<std::uint16_t>(std::int32_t{firstId_} + offset);
  }

  const host::HostArray elements_;
  void* const elementIndex_;
  void* const idCounter_;
  const std::uint32_t componentIndex_;
  std::uint16_t record_;
  std::uint16_t firstId_ = 0;
};

// Sizes CatalogValues (numberReader does), then reads the record that TVal[0]
// names: round(TVal[0]) + 1, checked to 32 bits before ReadNumDB is called.
// False after a report when ReadNumDB is missing.
bool readCatalogueFields(catalogue::CatalogueBracket& catalogue, const host::FloatArray& values,
                         CatalogueFields& fields) {
  catalogue::ReadNumDBFn* readNumDB = catalogue.numberReader();
  if (readNumDB == nullptr) return false;
  catalogue.readNumbers(readNumDB, recordNumber(values.at(kCatalogueIndexValue)));
  const plugin::CatalogValueArray& read = plugin::shared().CatalogValues;
  if (read.size() < fields.size()) checks::rangeError();
  std::copy_n(read.begin(), fields.size(), fields.begin());
  return true;
}

// Multiplies each field, in order, by its own factor (u - 0.5) * t / 50 + 1
// with a fresh draw u: within [1 - t/100, 1 + t/100) for t >= 0.
void varyWithinTolerance(CatalogueFields& fields, const host::FloatArray& values) {
  model::RandomDraws draws = model::RandomDraws::fromClock();
  const double tolerance = toInt32(roundHalfEven(values.at(kToleranceValue)));
  for (double& field : fields) field *= (draws.uniform() - 0.5) * tolerance / 50 + 1;
}

bool initParCompo(plugin::SharedState& state, std::uint16_t index, void* elementIndex,
                  const void* components, const void* elements, void* idCounter,
                  std::uint16_t language, const double* hostValues, bool useValues) {
  auto* strHepToFloat =
      reinterpret_cast<StrHepToFloatFn*>(platform::findEntryPoint(state.MathLib, "StrHepToFloat"));
  if (strHepToFloat == nullptr) {
    plugin::reportMissingEntryPoint(u"StrHepToFloat", plugin::kMissingStrHepToFloat);
    return false;
  }

  double builtValues[kValueCount];
  const host::FloatArray values =
      useValues ? host::FloatArray::fromHost(hostValues)
                : instanceValues(components, index, strHepToFloat, builtValues);
  if (values.empty()) {
    plugin::ReportToHost(plugin::reportText(u"Assign TVal", plugin::kEmptyValues));
    return false;
  }

  // Only now, past the first two checks, the language is stored.
  state.Language = language;
  CircuitWriter circuit(elements, elementIndex, idCounter, index);

  catalogue::CatalogueBracket catalogue(plugin::kExpansionReports);
  if (!catalogue.open()) return false;
  CatalogueFields fields;
  if (!readCatalogueFields(catalogue, values, fields)) return false;
  varyWithinTolerance(fields, values);
  circuit.write(fields);
  return catalogue.close();
}

}  // namespace

extern "C" HostBool InitParCompo(Unused, Arg16 index, std::uint16_t* elementIndex,
                                 const void* components, const void* elements, Unused,
                                 std::uint16_t* idCounter, Unused, Arg16 language,
                                 const double* TVal, ArgBool useValues) {
  return plugin::lockedCall([&](plugin::SharedState& state) -> HostBool {
    return initParCompo(state, plugin::word16(index), elementIndex, components, elements, idCounter,
                        plugin::word16(language), TVal, plugin::boolean(useValues))
               ? 1
               : 0;
  });
}
