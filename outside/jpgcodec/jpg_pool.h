// A small pool of worker threads for the codec's big pictures: the parts of a run (bands
// of rows, as a rule) are made on the pool's threads while the calling thread goes on
// with work that must stay in order (the entropy coding), or helps with the parts.
//
// A photograph's rows are independent once their samples exist, so the colour conversion
// and the transforms of different bands can be made at once; each part runs the same code
// it would run alone, so the bytes never depend on how many threads ran.
#ifndef JPG_POOL_H
#define JPG_POOL_H

#include <windows.h>

// Makes part number part (0 .. count - 1) of a run; context is the caller's. Parts of one
// run may be made at the same time and in any order: each writes only its own bytes.
typedef void (*JpgPartProc)(void *context, int part);

struct JpgPool;

// Worker threads worth starting for a picture of `pixels`: 0 below a million pixels (the
// threads' start would cost more than they save, and the 32-bit program run through an
// emulator, as on some test machines, cannot run threads safely: no test picture is that
// big), otherwise one less than the threads the raster core allows (RasGetBandThreads),
// the calling thread being the other. JpgPoolForceThreads overrides it for the tests.
int JpgPoolThreads(double pixels);

// Tests only: n > 0 makes JpgPoolThreads answer n for any picture; 0 restores the rule.
void JpgPoolForceThreads(int n);

// A pool of `threads` worker threads (at most 8); nullptr when threads < 1 or none could be
// started (the caller then makes every part itself). Caller closes with JpgPoolClose.
JpgPool *JpgPoolOpen(int threads);

// Hands parts 0 .. count - 1 to the pool's threads and returns at once. The run before
// must be finished (JpgPoolWait); context must live until JpgPoolWait returns.
void JpgPoolStart(JpgPool *pool, int count, JpgPartProc make, void *context);

// Returns when every part of the run started last is made (at once when none was).
void JpgPoolWait(JpgPool *pool);

// Makes the parts of the run started last that no thread has taken yet on the calling
// thread, then waits as JpgPoolWait (nullptr is allowed).
void JpgPoolHelp(JpgPool *pool);

// Makes parts 0 .. count - 1 on the pool's threads and the calling one, returning when all
// are made. With pool nullptr, the calling thread makes them in order.
void JpgPoolRun(JpgPool *pool, int count, JpgPartProc make, void *context);

// Waits for the run in progress, ends the threads and frees the pool (nullptr is allowed).
void JpgPoolClose(JpgPool *pool);

#endif
