/*
 * Bands of a resampling run on several threads. A large resample (a smooth rotation of a
 * photograph, a warp) makes every output row from the source alone: rows are independent,
 * so bands of rows can be made at once on the processors there are. Each band runs the
 * same code it would run alone, so the pixels do not depend on how many threads ran.
 *
 * The calling thread makes bands too and is the only one that reports progress (the host's
 * indicator is a window of the user-interface thread): after each band it made it is told
 * how many bands are done in all, and once more when every band is done.
 */
#ifndef SK_DRAW_BANDS_H
#define SK_DRAW_BANDS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes band number band (0 .. count - 1); context is the caller's. May run on any thread,
   together with other bands: it writes only what belongs to its band. */
typedef void (*DrawBandProc)(void *context, int band);
/* done bands of count are finished (called on the calling thread only, done rising). */
typedef void (*DrawBandsDoneProc)(void *context, int done, int count);

/* Runs make over bands 0 .. count - 1 and returns when all are made. work is the run's
   size in units of about a pixel's smooth resampling each: below a threshold, or on a
   single processor, or when no thread can be started, the bands are made one after the
   other on the calling thread (in order). doneProc may be null. */
void DrawRunBands(int count, double work, DrawBandProc make, DrawBandsDoneProc doneProc, void *context);

/* The threads DrawRunBands uses at most for a large run (the processors, at most 16).
   DrawSetBandThreads(n) with n >= 1 runs every run, large or small, on n threads (1: always
   on the calling thread); 0 goes back to the processors for large runs. For benchmarks,
   which compare the pixels made on one thread with those made on all. */
int DrawBandThreads(void);
void DrawSetBandThreads(int threads);

#ifdef __cplusplus
}
#endif

#endif
