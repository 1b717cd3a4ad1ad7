// Bands of a resampling run on several threads (draw_bands.h).
#include "draw_bands.h"

namespace {

enum {
    kMostThreads = 16,             // threads of one run at most
    kThreadStack = 256 * 1024,     // stack reserved for a worker (a band needs a few KB)
};

// Work (about a pixel's smooth resampling a unit) from which the bands are made on threads:
// a picture of a million pixels and more (a photograph), where threads save seconds. (The
// 32-bit Wine run through an emulator, as on some test machines, cannot end a thread
// safely: below this, as every test picture is, no thread is started.)
const double kThreadedWork = 1000000;

// The limit DrawSetBandThreads put in place; 0 for the processors.
volatile LONG g_threadLimit = 0;

// One run shared by its threads.
struct BandRun {
    int count;          // bands in all
    volatile LONG next; // bands handed out (the next band is next, taken by increment)
    volatile LONG done; // bands finished
    DrawBandProc make;  // makes one band
    void *context;      // the caller's, for make
};

// The next band to make, or -1 when every band is handed out.
int TakeBand(BandRun *run)
{
    LONG band = InterlockedIncrement(&run->next) - 1;
    return band < run->count ? (int)band : -1;
}

DWORD WINAPI BandWorker(void *parameter)
{
    BandRun *run = (BandRun *)parameter;
    for (int band = TakeBand(run); band >= 0; band = TakeBand(run)) {
        run->make(run->context, band);
        InterlockedIncrement(&run->done);
    }
    return 0;
}

int Processors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int n = (int)info.dwNumberOfProcessors;
    return n < 1 ? 1 : n > kMostThreads ? kMostThreads : n;
}

}  // namespace

extern "C" {

int DrawBandThreads(void)
{
    LONG limit = InterlockedCompareExchange(&g_threadLimit, 0, 0);
    return limit > 0 ? (int)limit : Processors();
}

void DrawSetBandThreads(int threads)
{
    InterlockedExchange(&g_threadLimit, threads < 0 ? 0 : threads > kMostThreads ? kMostThreads : threads);
}

void DrawRunBands(int count, double work, DrawBandProc make, DrawBandsDoneProc doneProc, void *context)
{
    if (count <= 0 || !make)
        return;
    // (a limit set for a test runs even a small picture on its threads)
    bool limited = InterlockedCompareExchange(&g_threadLimit, 0, 0) > 0;
    int threads = DrawBandThreads();
    if (threads > count)
        threads = count;
    if (!limited && !(work >= kThreadedWork))
        threads = 1;
    BandRun run = {count, 0, 0, make, context};
    HANDLE workers[kMostThreads];
    int started = 0;
    for (int i = 1; i < threads; ++i) {
        HANDLE h = CreateThread(nullptr, kThreadStack, BandWorker, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!h)
            break; // (the threads there are, the calling one at least, make every band)
        workers[started++] = h;
    }
    for (int band = TakeBand(&run); band >= 0; band = TakeBand(&run)) {
        make(context, band);
        LONG done = InterlockedIncrement(&run.done);
        if (doneProc && done < count)
            doneProc(context, (int)done, count);
    }
    if (started > 0)
        WaitForMultipleObjects((DWORD)started, workers, TRUE, INFINITE);
    for (int i = 0; i < started; ++i)
        CloseHandle(workers[i]);
    if (doneProc)
        doneProc(context, count, count);
}

}  // extern "C"
