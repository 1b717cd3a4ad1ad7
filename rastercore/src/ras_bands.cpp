// Bands of a pixel pass made on several threads (ras_bands.h).
#include <windows.h>

#include "pixhub.h"
#include "ras_bands.h"

namespace {

enum {
    kMostThreads = 4,           // threads of one run at most (memory-bound passes gained nothing past four)
    kThreadStack = 64 * 1024,   // stack reserved for a worker (a band needs a few hundred bytes)
};

// Work from which the bands are made on threads (see RasRunBands).
const double kThreadedWork = 1000000;

// The cap RasSetBandThreads put in place; 0 for none.
volatile LONG g_threadCap = 0;

// One run shared by its threads.
struct RasBandRun {
    int count;           // bands in all
    volatile LONG next;  // bands handed out (the next band is next, taken by increment)
    RasBandProc make;    // makes one band
    void *context;       // the caller's, for make
};

// The next band to make, or -1 when every band is handed out.
int TakeBand(RasBandRun *run)
{
    LONG band = InterlockedIncrement(&run->next) - 1;
    return band < run->count ? (int)band : -1;
}

DWORD WINAPI BandWorker(void *parameter)
{
    RasBandRun *run = static_cast<RasBandRun *>(parameter);
    for (int band = TakeBand(run); band >= 0; band = TakeBand(run))
        run->make(run->context, band);
    return 0;
}

// Threads for a run big enough: one per processor, within kMostThreads and the cap.
int BandThreads()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int n = (int)info.dwNumberOfProcessors;
    int cap = (int)InterlockedCompareExchange(&g_threadCap, 0, 0);
    if (cap > 0 && n > cap)
        n = cap;
    return n < 1 ? 1 : n > kMostThreads ? kMostThreads : n;
}

}  // namespace

void RasRunBands(int count, double work, RasBandProc make, void *context)
{
    if (count <= 0 || !make)
        return;
    int threads = work >= kThreadedWork ? BandThreads() : 1;
    if (threads > count)
        threads = count;
    RasBandRun run = {count, 0, make, context};
    HANDLE workers[kMostThreads];
    int started = 0;
    for (int i = 1; i < threads; ++i) {
        HANDLE h = CreateThread(nullptr, kThreadStack, BandWorker, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!h)
            break;  // (the threads there are, the calling one at least, make every band)
        workers[started++] = h;
    }
    BandWorker(&run);
    if (started > 0)
        WaitForMultipleObjects((DWORD)started, workers, TRUE, INFINITE);
    for (int i = 0; i < started; ++i)
        CloseHandle(workers[i]);
}

extern "C" void WINAPI RasSetBandThreads(int threads)
{
    InterlockedExchange(&g_threadCap, threads < 0 ? 0 : threads);
}

extern "C" int WINAPI RasGetBandThreads(void)
{
    return BandThreads();
}
