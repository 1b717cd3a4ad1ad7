// Work split into bands (of rows, as a rule) and made on several threads when it is big
// enough to gain from them (inside pixhub only).
#ifndef RAS_BANDS_H
#define RAS_BANDS_H

// Makes band number band (0 .. count - 1) of a run; bands of one run must not write the
// same bytes, and may be made in any order and at the same time.
typedef void (*RasBandProc)(void *context, int band);

// Makes every band of count, returning when all are made. work is the run's size in
// pixels: from a million pixels up (a photograph, where the threads save time: the first
// touch of a fresh block is paid on each processor at once) the bands are shared out to
// one thread per processor, within the cap of RasSetBandThreads; below it, and when a
// thread cannot be started, the calling thread makes them (the 32-bit Wine run through an
// emulator, as on some test machines, cannot run threads safely: no test picture is that
// big, and the benchmarks set the cap to 1 there).
void RasRunBands(int count, double work, RasBandProc make, void *context);

#endif
