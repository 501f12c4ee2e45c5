// A quartz crystal's equivalent circuit, its four values, and the figures
// that follow from them. Every formula of the crystal in the tools is here.
#pragma once

namespace xtal {

// The motional arm R1, L1, C1 in series between the pins, and the shunt C0
// across them; the members in that order. The catalogue keeps them in
// another (catalogue_fields.h).
struct Crystal {
  double r1Ohm = 0;
  double l1H = 0;
  double c1F = 0;
  double c0F = 0;
};

// fs = 1 / (2 pi sqrt(L1 C1)): the motional arm's reactance is 0.
double seriesResonanceHz(const Crystal& crystal);
// fp = fs sqrt(1 + C1 / C0): the lossless crystal's admittance is 0.
double parallelResonanceHz(const Crystal& crystal);
// fL = fs sqrt(1 + C1 / (C0 + CL)): the lossless crystal in series with a
// load capacitance CL has no reactance. CL = 0 is the catalogue's series
// mode: fs.
double loadResonanceHz(const Crystal& crystal, double loadCapacitanceF);
// The load capacitance that puts fL at hz, the inverse of loadResonanceHz:
// C1 / ((hz / fs)^2 - 1) - C0. NaN where no load does: hz at or below fs, or
// at or above fp (where a load of 0 would take the lossless crystal).
double loadCapacitanceForHz(const Crystal& crystal, double hz);
// Q = 2 pi fs L1 / R1.
double qualityFactor(const Crystal& crystal);

// The pulling of fL by its load, (d fL / d CL) / fL per farad: the exact
// derivative of loadResonanceHz, -C1 / (2 (C0 + CL) (C0 + CL + C1)). NaN for
// CL <= 0: the series mode has no load to trim.
double trimSensitivityPerF(const Crystal& crystal, double loadCapacitanceF);
// The same to first order in C1 / (C0 + CL), as application notes write it:
// -C1 / (2 (C0 + CL)^2). Larger in magnitude than the exact figure by the
// factor 1 + C1 / (C0 + CL).
double trimSensitivityFirstOrderPerF(const Crystal& crystal, double loadCapacitanceF);

// How far value lies from reference, in parts per million of it:
// (value / reference - 1) 1e6.
inline double ppmFrom(double value, double reference) { return (value / reference - 1.0) * 1e6; }

}  // namespace xtal
