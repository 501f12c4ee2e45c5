// The texts a host sees in each of the 13 languages, by language code.
#pragma once

#include <cstdint>
#include <string>

namespace hxtest {

// Each text ends with its own semicolon, so texts can be joined directly: parameterName, "ft0;"
// and unit give "Tolerance;ft0;%;" for language 9.
struct LocalizedTexts {
  std::uint16_t language;
  const char* name;
  std::u16string heading;        // text 0
  std::u16string parameterName;  // text 2
  std::u16string unit;           // text 3
};

// The codes have gaps, so a row is found by its language field and not by its position. Chinese
// and Japanese use the full-width percent sign, a different character from the "%" in the other
// rows.
inline const LocalizedTexts kLocalizedTexts[] = {
    {1, "Arabic", u"Pالكوارتز;", u"التسامح;", u"%;"},
    {4, "Chinese", u"P石英;", u"寬容;", u"％;"},
    {7, "German", u"PQuartz;", u"Toleranz;", u"%;"},
    {9, "English", u"PQuartz;", u"Tolerance;", u"%;"},
    {10, "Spanish", u"PCuarzo;", u"la tolerancia;", u"%;"},
    {12, "French", u"PQuartz;", u"Tolérance;", u"%;"},
    {13, "Hebrew", u"Pקוורץ;", u"סובלנות;", u"%;"},
    {16, "Italian", u"PQuarzo;", u"tolleranza;", u"%;"},
    {17, "Japanese", u"P石英;", u"許容;", u"％;"},
    {22, "Portuguese", u"PQuartz;", u"de tolerância;", u"%;"},
    {25, "Russian", u"PКварцевые;", u"терпимость;", u"%;"},
    {33, "Indonesian", u"PKuarsa;", u"Toleransi;", u"%;"},
    {57, "Hindi", u"Pक्वार्ट्ज;", u"सहिष्णुता;", u"%;"},
};

}  // namespace hxtest
