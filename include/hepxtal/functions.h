/* HepXtal.dll: the exported functions, declared as a host calls them.
 *
 * Every function is a plain C function of the x64 calling convention,
 * exported under its exact name. Arguments the plug-in does not read are
 * pointer-sized (uintptr_t); a host may pass anything there.
 *
 * Threads: the plug-in has one recursive lock. A function that "holds the
 * lock" holds it for its whole call, including its calls into catalg.dll and
 * numconv.dll and the reports it sends; one that "takes no lock" touches no
 * state of the plug-in and may run at any time on any thread. A call back into
 * the plug-in from a report handler on the reporting thread re-enters the
 * lock; a call from another thread waits until the report is handled.
 */
#ifndef HEPXTAL_FUNCTIONS_H
#define HEPXTAL_FUNCTIONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t HepXtalBool; /* a boolean result or argument: 0 false, 1 true */

/* A 16-bit argument and a boolean argument. The plug-in reads only the low
 * 16 bits, or the low 8 bits (true when not 0), of the argument's slot, so a
 * host may declare them as wide as it likes; the plug-in's own build declares
 * the whole slot. */
#ifndef HEPXTAL_ARG16
#define HEPXTAL_ARG16 uint16_t
#endif
#ifndef HEPXTAL_ARG_BOOL
#define HEPXTAL_ARG_BOOL HepXtalBool
#endif

/* --- Binding ---------------------------------------------------------------- */

/* Binds the plug-in: the application window, the window that receives error
 * reports, the language, and the module table naming the host-loaded libraries
 * ("catalg.dll", "numconv.dll"; rows of 64 bytes: 17 UTF-16 units of name at 0,
 * the module handle at 40, a handle of 0 ends the table). May be called again.
 * Holds the lock. */
void PElectro(uint64_t appWnd, uint64_t hostWnd, HEPXTAL_ARG16 language, const void* modules);

/* --- Component description ---------------------------------------------------- */

/* Five length-prefixed 8-bit strings (byte 0 the length), each cut to the low
 * byte of its maximum: title, author, version, web address, module name.
 * Takes no lock. */
void Identity(void* s1, int32_t max1, void* s2, int32_t max2, void* s3, int32_t max3, void* s4,
              int32_t max4, void* s5, int32_t max5);

/* The component's type code: 2. Takes no lock. */
uint16_t GetTypOp(void);

/* The number of element records InitParCompo writes for one instance: 4.
 * Takes no lock. */
int32_t RInCompo(uintptr_t first, uintptr_t second, uintptr_t third, uintptr_t fourth);

/* Always true. Takes no lock. */
HepXtalBool CalCompo(HEPXTAL_ARG16 first, uintptr_t second, uintptr_t third, HEPXTAL_ARG16 fourth);

/* Writes the symbol size (16 x 16) and the two pins into one component record.
 * Takes no lock. */
void PointCompo(void* record);

/* Sets up component record `index` (geometry and kind name "Xtal"). True.
 * Holds the lock. */
HepXtalBool MakeCompo(uintptr_t first, HEPXTAL_ARG16 index, const void* components,
                      uintptr_t fourth, uintptr_t fifth, uintptr_t sixth, HEPXTAL_ARG16 language);

/* Re-stamps the kind name of component record `index`. False. Holds the lock. */
HepXtalBool ChangeCompo(uintptr_t first, HEPXTAL_ARG16 index, HEPXTAL_ARG16 third,
                        const void* components, uintptr_t fifth, uintptr_t sixth,
                        HEPXTAL_ARG16 language);

/* ChangeCompo with the language stored last. False. Holds the lock. */
HepXtalBool OpenCompo(uintptr_t first, HEPXTAL_ARG16 index, const void* components,
                      uintptr_t fourth, uintptr_t fifth);

/* Stores a newly loaded 16 x 16 symbol bitmap in *bitmap (an HBITMAP variable);
 * the host owns it until it hands it to SupImage. Takes no lock. */
void ImagCompo(int32_t first, void* bitmap);

/* As ImagCompo; also writes the symbol geometry into `record` when setGeometry.
 * Holds the lock. */
void DonneCompo(void* bitmap, void* record, HEPXTAL_ARG_BOOL setGeometry);

/* Deletes the bitmap held in *bitmap and sets the variable to 0. Holds the lock. */
void SupImage(void* bitmap);

/* --- Part catalogue ----------------------------------------------------------- */

/* The catalogue listing: the localized heading ("PQuartz;"), then
 * "I" + name + ";" per entry, in record order. Holds the lock. */
void GetCompo(void* dest, int32_t capacity, HEPXTAL_ARG16 language, HEPXTAL_ARG16 fourth);

/* The catalogue entry text of component record `index`: name + ";". Holds the
 * lock. */
void InfoCompo(uintptr_t first, HEPXTAL_ARG16 index, HEPXTAL_ARG16 third, const void* components,
               uintptr_t fifth, uintptr_t sixth, void* dest, int32_t capacity,
               HEPXTAL_ARG16 language);

/* Moves component record `index` to catalogue entry newIndex (from 0) when
 * `changed`, ownerIndex is not -1, the entry differs and the owner row's ident
 * (offset 48) equals the record's; then re-stamps the record as ChangeCompo
 * does, with the language stored last. False after a completed or skipped
 * change, true when a catalogue library entry point is missing. Holds the lock
 * for the change, releases it, and takes it again for the re-stamp. */
HepXtalBool NumChgCompo(uintptr_t first, HEPXTAL_ARG16 index, HEPXTAL_ARG16 third,
                        const void* components, const void* owners, uintptr_t sixth,
                        HEPXTAL_ARG_BOOL changed, int32_t ownerIndex, int32_t newIndex);

/* Print line `line` (from 0) of the component list with its two numbers;
 * *done becomes true past the last line. False. Takes the lock to store the
 * language, then again for the listing, as GetCompo; the line is cut from the
 * listing without it. */
HepXtalBool PrintCompo(uintptr_t first, void* dest, int32_t capacity, int32_t line,
                       HEPXTAL_ARG16 language, uintptr_t sixth, double* numberA, double* numberB,
                       HepXtalBool* done);

/* --- Parameters --------------------------------------------------------------- */

/* The tolerance parameter's descriptor: name;ft0;unit; ("Tolerance;ft0;%;").
 * Holds the lock. */
void GetValCompo(void* dest, int32_t capacity, int32_t third, HEPXTAL_ARG16 language);

/* Checks a parameter text in place: field 0 becomes "0" unless it is a whole
 * number from 0 to 100; later ";"-terminated fields are kept. With a capacity
 * below 1 the buffer is left as it is. Holds the lock. */
void CtlValCompo(void* text, int32_t capacity, int32_t third, HEPXTAL_ARG16 language);

/* --- Simulation model --------------------------------------------------------- */

/* Writes the four equivalent-circuit element records of component `index`
 * from *elementIndex on, advancing *elementIndex (to the last record written)
 * and *idCounter (by four). With useValues false the values come from the
 * instance (catalogue entry and the tolerance text in parameter cell 0);
 * otherwise from TVal = [catalogue index, tolerance, ...], a float array with
 * its count before it. True when all four were written and the catalogue
 * closed. Holds the lock. */
HepXtalBool InitParCompo(uintptr_t first, HEPXTAL_ARG16 index, uint16_t* elementIndex,
                         const void* components, const void* elements, uintptr_t sixth,
                         uint16_t* idCounter, uintptr_t eighth, HEPXTAL_ARG16 language,
                         const double* TVal, HEPXTAL_ARG_BOOL useValues);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HEPXTAL_FUNCTIONS_H */
