/*
 * Writes a sweep as CSV text: the kind picks the header and the list of complex columns, and one
 * loop writes the rows from that list, so both must keep the same columns in the same order.
 */
#include "sweep_csv.h"

#include <charconv>
#include <string>
#include <vector>

namespace xtalfit {

namespace {

// The comma comes first; to_chars adds no NUL, so result.ptr marks the end.
void append(std::string& line, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.push_back(',');
  line.append(text, result.ptr);
}

}  // namespace

void writeSweepCsv(const Sweep& sweep, std::ostream& out) {
  std::vector<const std::vector<Complex>*> columns;
  switch (sweep.kind) {
    case Sweep::Kind::OnePort:
      out << "f_hz,s11_re,s11_im\n";
      columns = {&sweep.s11};
      break;
    case Sweep::Kind::TwoPort:
      out << "f_hz,s11_re,s11_im,s21_re,s21_im,s12_re,s12_im,s22_re,s22_im\n";
      columns = {&sweep.s11, &sweep.s21, &sweep.s12, &sweep.s22};
      break;
    case Sweep::Kind::Impedance:
      out << "f_hz,r_ohm,x_ohm\n";
      columns = {&sweep.zOhm};
      break;
    case Sweep::Kind::Scalar:
      out << "f_hz,s21_mag\n";
      break;
  }
  std::string line;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    line.clear();
    append(line, sweep.frequencyHz[i]);
    // Drops the comma that append put before the row's first number.
    line.erase(0, 1);
    for (const std::vector<Complex>* column : columns) {
      append(line, (*column)[i].real());
      append(line, (*column)[i].imag());
    }
    // Real by definition, so it skips the pair loop, which would add an imaginary column.
    if (sweep.kind == Sweep::Kind::Scalar) append(line, sweep.s21[i].real());
    line.push_back('\n');
    out << line;
  }
}

}  // namespace xtalfit
