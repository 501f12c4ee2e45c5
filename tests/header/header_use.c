/* A host program that links against HepXtal.dll through include/hepxtal.h
 * alone. The same source is compiled as C here and as C++ by header_use.cpp:
 * the header must declare every export, in both languages, as the library
 * defines it. It answers 0 when the answers it checks are right. */
#include <stdio.h>
#include <string.h>

#include "hepxtal.h"

#ifndef HEPXTAL_LANGUAGE_NAME
#define HEPXTAL_LANGUAGE_NAME "C"
#endif

/* Every export, so that the program does not link when one is missing. */
static void (*const exportsUsed[])(void) = {
    (void (*)(void))PElectro,    (void (*)(void))Identity,    (void (*)(void))GetTypOp,
    (void (*)(void))RInCompo,    (void (*)(void))CalCompo,    (void (*)(void))PointCompo,
    (void (*)(void))MakeCompo,   (void (*)(void))ChangeCompo, (void (*)(void))OpenCompo,
    (void (*)(void))ImagCompo,   (void (*)(void))DonneCompo,  (void (*)(void))SupImage,
    (void (*)(void))GetCompo,    (void (*)(void))InfoCompo,   (void (*)(void))NumChgCompo,
    (void (*)(void))PrintCompo,  (void (*)(void))GetValCompo, (void (*)(void))CtlValCompo,
    (void (*)(void))InitParCompo};

static int failures = 0;

static void expectText(const char* what, const uint16_t* got, const char* expected) {
  size_t i = 0;
  while (expected[i] != 0 && got[i] == (uint16_t)(unsigned char)expected[i]) ++i;
  if (expected[i] != 0 || got[i] != 0) {
    printf("%s: differs from \"%s\" at unit %u\n", what, expected, (unsigned)i);
    ++failures;
  }
}

static void expectNumber(const char* what, long got, long expected) {
  if (got != expected) {
    printf("%s: got %ld, expected %ld\n", what, got, expected);
    ++failures;
  }
}

static void setText(uint16_t* buffer, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) buffer[i] = (uint16_t)(unsigned char)text[i];
  buffer[i] = 0;
}

int main(void) {
  uint16_t text[64];
  unsigned char version[256];
  unsigned char unused[5][2];
  size_t i;

  for (i = 0; i < sizeof exportsUsed / sizeof exportsUsed[0]; ++i) {
    if (exportsUsed[i] == NULL) {
      printf("export %u is null\n", (unsigned)i);
      ++failures;
    }
  }
  expectNumber("GetTypOp", GetTypOp(), 2);
  expectNumber("RInCompo", RInCompo(0, 0, 0, 0), 4);
  expectNumber("CalCompo", CalCompo(0, 0, 0, 0), 1);

  Identity(unused[0], 0, unused[1], 0, version, 255, unused[2], 0, unused[3], 0);
  expectNumber("Identity version length", version[0], 5);
  if (memcmp(version + 1, "V16.0", 5) != 0) {
    printf("Identity version: not \"V16.0\"\n");
    ++failures;
  }

  GetValCompo(text, 64, 0, 9);
  expectText("GetValCompo", text, "Tolerance;ft0;%;");
  setText(text, "101;x;");
  CtlValCompo(text, 64, 0, 9);
  expectText("CtlValCompo", text, "0;x;");

  expectNumber("HEPXTAL_MSG_REPORT_BUFFER", HEPXTAL_MSG_REPORT_BUFFER, 1029);
  expectNumber("HEPXTAL_MSG_REPORT_FIRST_NOTICE", HEPXTAL_MSG_REPORT_FIRST_NOTICE, 1028);
  expectNumber("HEPXTAL_MSG_REPORT_SECOND_NOTICE", HEPXTAL_MSG_REPORT_SECOND_NOTICE, 1030);
  expectNumber("HEPXTAL_STATUS_RANGE_ERROR", (long)(HEPXTAL_STATUS_RANGE_ERROR >> 16), 0xC000);
  printf("%s: %d failures\n", HEPXTAL_LANGUAGE_NAME, failures);
  return failures == 0 ? 0 : 1;
}
