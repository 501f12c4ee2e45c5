#include "csv_writer.h"

#include <charconv>
#include <string>
#include <vector>

namespace xtalfit {

namespace {

void append(std::string& line, double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.push_back(',');
  line.append(text, result.ptr);
}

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

void writeSweepCsv(const Sweep& sweep, std::ostream& out) {
  const std::vector<DumpColumn> columns = columnsOf(sweep);
  const bool scattering = sweep.kind == Sweep::Kind::OnePort || sweep.kind == Sweep::Kind::TwoPort;
  std::string header = "f_hz";
  for (const DumpColumn& column : columns) header += std::string(",") + column.name;
  if (sweep.kind == Sweep::Kind::Scalar) header += ",s21_mag";
  if (scattering) header += ",z0_ohm";
  out << header << "\n";
  std::string line;
  for (std::size_t i = 0; i < sweep.size(); ++i) {
    line.clear();
    append(line, sweep.frequencyHz[i]);
    line.erase(0, 1);
    for (const DumpColumn& column : columns) {
      append(line, (*column.values)[i].real());
      append(line, (*column.values)[i].imag());
    }
    if (sweep.kind == Sweep::Kind::Scalar) append(line, sweep.s21[i].real());
    if (scattering) append(line, sweep.z0Ohm);
    line.push_back('\n');
    out << line;
  }
}

}  // namespace xtalfit
