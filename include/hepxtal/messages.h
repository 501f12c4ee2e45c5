/* HepXtal.dll: what the plug-in sends to the host besides its answers, the
 * report messages, and the status codes of a failed run-time check. */
#ifndef HEPXTAL_MESSAGES_H
#define HEPXTAL_MESSAGES_H

/* Messages the plug-in sends with SendMessageW to the report window named in
 * PElectro, all with lParam 0, on the thread of the call that reports and
 * while it holds the plug-in's lock. The host answers
 * HEPXTAL_MSG_REPORT_BUFFER with the address of a UTF-16 buffer of
 * HEPXTAL_REPORT_BUFFER_UNITS units that it owns (0: no buffer, no report);
 * the two notices carry that address as wParam once the text is in it. */
#define HEPXTAL_MSG_REPORT_FIRST_NOTICE 1028  /* WM_USER + 4 */
#define HEPXTAL_MSG_REPORT_BUFFER 1029        /* WM_USER + 5, wParam 10000 */
#define HEPXTAL_MSG_REPORT_SECOND_NOTICE 1030 /* WM_USER + 6 */
#define HEPXTAL_REPORT_BUFFER_UNITS 10000

/* Structured-exception codes of a failed run-time check, raised to the caller
 * once the plug-in has released its lock and freed its temporaries. */
#define HEPXTAL_STATUS_RANGE_ERROR 0xC000008Cu    /* an index or a narrowing out of range */
#define HEPXTAL_STATUS_OVERFLOW_ERROR 0xC0000095u /* a counter that cannot grow */
#define HEPXTAL_STATUS_NO_MEMORY 0xC0000017u      /* a temporary could not be allocated */

#endif /* HEPXTAL_MESSAGES_H */
