/*
 * Writes a sweep as CSV text, with the columns that its kind calls for. These are chosen once, as
 * pointers into the sweep, and the header and the rows both walk that list, so names and cells
 * stay in step. The stream overload only hands the pieces made by the other one to the stream.
 */
#include "xtalfit/sweep/csv_writer.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

namespace xtalfit {

namespace {

// Without a precision, to_chars gives the shortest text that reads back to the same double,
// whatever the locale. The longest takes 24 characters (-2.2250738585072014e-308), so 32 always
// hold it and the result's error code needs no test.
void append(std::string& line, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.push_back(',');
  line.append(text, result.ptr);
}

// One vector of complex values and the two header names it fills, joined by their comma. The
// vector stays the sweep's, which must outlive this.
struct DumpColumn {
  const char* name;
  const std::vector<Complex>* values;
};

// The columns of the sweep's kind that it holds, each as real and imaginary
// part.
std::vector<DumpColumn> columnsOf(const Sweep& sweep) {
  switch (sweep.kind) {
    case Sweep::Kind::Impedance:
      return {{"r_ohm,x_ohm", &sweep.zOhm}};
    case Sweep::Kind::Scalar:
      return {};
    case Sweep::Kind::OnePort:
    case Sweep::Kind::TwoPort:
      break;
  }
  std::vector<DumpColumn> columns;
  for (const DumpColumn& column :
       {DumpColumn{"s11_re,s11_im", &sweep.s11}, DumpColumn{"s21_re,s21_im", &sweep.s21},
        DumpColumn{"s12_re,s12_im", &sweep.s12}, DumpColumn{"s22_re,s22_im", &sweep.s22}}) {
    if (!column.values->empty()) columns.push_back(column);
  }
  return columns;
}

}  // namespace

void writeSweepCsv(const Sweep& sweep, const std::function<void(std::string_view)>& write) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::vector<DumpColumn> columns = columnsOf(sweep);
  const bool scattering = sweep.kind == Sweep::Kind::OnePort || sweep.kind == Sweep::Kind::TwoPort;
  std::string text = "f_hz";
  for (const DumpColumn& column : columns) text += std::string(",") + column.name;
  if (sweep.kind == Sweep::Kind::Scalar) text += ",s21_mag";
  if (scattering) text += ",z0_ohm";
  text += "\n";
  text.reserve(kPiece + 512);
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    const std::size_t start = text.size();
    append(text, sweep.frequencyHz[i]);
    // Drops the comma that append puts before the frequency. The row begins at start, not at 0,
    // since earlier rows may still wait in the buffer.
    text.erase(start, 1);
    for (const DumpColumn& column : columns) {
      append(text, (*column.values)[i].real());
      append(text, (*column.values)[i].imag());
    }
    if (sweep.kind == Sweep::Kind::Scalar) append(text, sweep.s21[i].real());
    if (scattering) append(text, sweep.z0Ohm);
    text.push_back('\n');
    // Tested after a whole row, so no piece ends inside one.
    if (text.size() >= kPiece) {
      write(text);
      text.clear();
    }
  }
  if (!text.empty()) write(text);
}

void writeSweepCsv(const Sweep& sweep, std::ostream& out) {
  writeSweepCsv(sweep, [&](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
}

}  // namespace xtalfit
