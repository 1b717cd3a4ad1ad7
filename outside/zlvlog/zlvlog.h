/*
 * zlvlog: the product's log. One text file per program, "<short name>.log" in the
 * program's own folder; each call appends whole lines, so a crash loses nothing
 * written before it.
 */
#ifndef ZLVLOG_H
#define ZLVLOG_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Names the log after the program's short name; 1 on success, 0 for an empty or
   overlong name. Lines written before the first call go nowhere. */
int WINAPI zlvlogInit(const char *shortName);

/* Deletes the log file, so that this run starts a fresh one; 1 when no file is left. */
int WINAPI zlvlogDelete(void);

/* Appends one line describing the system (date, system version, processors, memory,
   display); 1 on success. */
int WINAPI zlvlogSysInfoWrite(void);

/* Appends text as one line; 1 on success, 0 before zlvlogInit or on a write failure. */
int WINAPI zlvlogWrite(const char *text);

/* The full path of the log file (empty before zlvlogInit); for tools and tests. */
int WINAPI zlvlogGetPath(char *buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* ZLVLOG_H */
