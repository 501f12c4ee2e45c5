/*
 * Copies values between a Crystal and an array by walking kCrystalFields, so both directions share
 * one order and each undoes the other.
 */
#include "crystal/catalogue_fields.h"

namespace xtal {

Crystal crystalFromFields(const CrystalFieldValues& values) {
  Crystal crystal;
  for (std::size_t i = 0; i < kCrystalFieldCount; ++i) crystal.*kCrystalFields[i].value = values[i];
  return crystal;
}

CrystalFieldValues fieldsOf(const Crystal& crystal) {
  CrystalFieldValues values{};
  for (std::size_t i = 0; i < kCrystalFieldCount; ++i) values[i] = crystal.*kCrystalFields[i].value;
  return values;
}

}  // namespace xtal
