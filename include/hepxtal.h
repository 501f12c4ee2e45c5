/* HepXtal.dll: the quartz crystal component plug-in, as a host calls it.
 *
 * A host loads HepXtal.dll, finds these functions by name (or links against
 * the DLL) and calls PElectro once before anything that needs a library or
 * reports an error. Every function is a plain C function of the x64 calling
 * convention. See docs/host-integration.md for the record layouts and the
 * order of calls.
 *
 * Conventions:
 * - Texts are UTF-16 buffers owned by the host, with a capacity in characters;
 *   the plug-in writes at most capacity - 1 units and a NUL.
 * - A host array is passed as the address of the host's array variable, which
 *   holds the address of the first record (or null); the signed 64-bit record
 *   count is stored in the 8 bytes before the first record.
 * - A boolean is one byte: 0 false, 1 true; any non-zero byte counts as true.
 * - Language codes are Windows primary language identifiers (9 English).
 * - A failed run-time check raises a structured exception to the caller after
 *   the plug-in has released its lock: HEPXTAL_STATUS_RANGE_ERROR,
 *   HEPXTAL_STATUS_OVERFLOW_ERROR or HEPXTAL_STATUS_NO_MEMORY.
 */
#ifndef HEPXTAL_H
#define HEPXTAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Messages the plug-in sends to the report window named in PElectro, all with
 * lParam 0. The host answers HEPXTAL_MSG_REPORT_BUFFER with the address of a
 * UTF-16 buffer of HEPXTAL_REPORT_BUFFER_UNITS units that it owns; the two
 * notices carry that address as wParam once the text is in it. */
#define HEPXTAL_MSG_REPORT_FIRST_NOTICE 1028  /* WM_USER + 4 */
#define HEPXTAL_MSG_REPORT_BUFFER 1029        /* WM_USER + 5, wParam 10000 */
#define HEPXTAL_MSG_REPORT_SECOND_NOTICE 1030 /* WM_USER + 6 */
#define HEPXTAL_REPORT_BUFFER_UNITS 10000

/* Structured-exception codes of a failed run-time check. */
#define HEPXTAL_STATUS_RANGE_ERROR 0xC000008Cu    /* an index or a narrowing out of range */
#define HEPXTAL_STATUS_OVERFLOW_ERROR 0xC0000095u /* a counter that cannot grow */
#define HEPXTAL_STATUS_NO_MEMORY 0xC0000017u      /* a temporary could not be allocated */

typedef uint8_t HepXtalBool; /* a boolean result or argument */

/* --- Binding ---------------------------------------------------------------- */

/* Binds the plug-in: the application window, the window that receives error
 * reports, the language, and the module table naming the host-loaded libraries
 * ("catalg.dll", "numconv.dll"; rows of 64 bytes: 17 UTF-16 units of name at 0,
 * the module handle at 40, a handle of 0 ends the table). May be called again. */
void PElectro(uint64_t appWnd, uint64_t hostWnd, uint16_t language, const void* modules);

/* --- Component description ---------------------------------------------------- */

/* Five length-prefixed 8-bit strings (byte 0 the length), each cut to the low
 * byte of its maximum: title, author, version, web address, module name. */
void Identity(void* s1, int32_t max1, void* s2, int32_t max2, void* s3, int32_t max3, void* s4,
              int32_t max4, void* s5, int32_t max5);

/* The component's type code: 2. */
uint16_t GetTypOp(void);

/* The number of element records InitParCompo writes for one instance: 4. */
int32_t RInCompo(uintptr_t first, uintptr_t second, uintptr_t third, uintptr_t fourth);

/* Always true. */
HepXtalBool CalCompo(uint16_t first, uintptr_t second, uintptr_t third, uint16_t fourth);

/* Writes the symbol size (16 x 16) and the two pins into one component record. */
void PointCompo(void* record);

/* Sets up component record `index` (geometry and kind name "Xtal"). True. */
HepXtalBool MakeCompo(uintptr_t first, uint16_t index, const void* components, uintptr_t fourth,
                      uintptr_t fifth, uintptr_t sixth, uint16_t language);

/* Re-stamps the kind name of component record `index`. False. */
HepXtalBool ChangeCompo(uintptr_t first, uint16_t index, uint16_t third, const void* components,
                        uintptr_t fifth, uintptr_t sixth, uint16_t language);

/* ChangeCompo with the language stored last. False. */
HepXtalBool OpenCompo(uintptr_t first, uint16_t index, const void* components, uintptr_t fourth,
                      uintptr_t fifth);

/* Stores a newly loaded 16 x 16 symbol bitmap in *bitmap (an HBITMAP variable);
 * the host owns it until it hands it to SupImage. */
void ImagCompo(int32_t first, void* bitmap);

/* As ImagCompo; also writes the symbol geometry into `record` when setGeometry. */
void DonneCompo(void* bitmap, void* record, HepXtalBool setGeometry);

/* Deletes the bitmap held in *bitmap and sets the variable to 0. */
void SupImage(void* bitmap);

/* --- Part catalogue ----------------------------------------------------------- */

/* The catalogue listing: the localized heading ("PQuartz;"), then
 * "I" + name + ";" per entry, in record order. */
void GetCompo(void* dest, int32_t capacity, uint16_t language, uint16_t fourth);

/* The catalogue entry text of component record `index`: name + ";". */
void InfoCompo(uintptr_t first, uint16_t index, uint16_t third, const void* components,
               uintptr_t fifth, uintptr_t sixth, void* dest, int32_t capacity, uint16_t language);

/* Moves component record `index` to catalogue entry newIndex (from 0) when
 * `changed`, ownerIndex is not -1, the entry differs and the owner row's ident
 * (offset 48) equals the record's. False after a completed or skipped change,
 * true when a catalogue library entry point is missing. */
HepXtalBool NumChgCompo(uintptr_t first, uint16_t index, uint16_t third, const void* components,
                        const void* owners, uintptr_t sixth, HepXtalBool changed,
                        int32_t ownerIndex, int32_t newIndex);

/* Print line `line` (from 0) of the component list with its two numbers;
 * *done becomes true past the last line. False. */
HepXtalBool PrintCompo(uintptr_t first, void* dest, int32_t capacity, int32_t line,
                       uint16_t language, uintptr_t sixth, double* numberA, double* numberB,
                       HepXtalBool* done);

/* --- Parameters --------------------------------------------------------------- */

/* The tolerance parameter's descriptor: name;ft0;unit; ("Tolerance;ft0;%;"). */
void GetValCompo(void* dest, int32_t capacity, int32_t third, uint16_t language);

/* Checks a parameter text in place: field 0 becomes "0" unless it is a whole
 * number from 0 to 100; later ";"-terminated fields are kept. */
void CtlValCompo(void* text, int32_t capacity, int32_t third, uint16_t language);

/* --- Simulation model --------------------------------------------------------- */

/* Writes the four equivalent-circuit element records of component `index`
 * from *elementIndex on, advancing *elementIndex (to the last record written)
 * and *idCounter (by four). With useValues false the values come from the
 * instance (catalogue entry and the tolerance text in parameter cell 0);
 * otherwise from TVal = [catalogue index, tolerance, ...], a float array with
 * its count before it. True when all four were written and the catalogue
 * closed. */
HepXtalBool InitParCompo(uintptr_t first, uint16_t index, uint16_t* elementIndex,
                         const void* components, const void* elements, uintptr_t sixth,
                         uint16_t* idCounter, uintptr_t eighth, uint16_t language,
                         const double* TVal, HepXtalBool useValues);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HEPXTAL_H */
