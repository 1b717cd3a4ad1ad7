// The codec's worker threads (jpg_pool.h).
#include "jpg_pool.h"

#include <stdlib.h>

#include "pixhub.h"

namespace {

enum {
    kMostWorkers = 8,          // worker threads of one pool at most
    kWorkerStack = 64 * 1024,  // stack reserved for a worker (a part needs a few kilobytes)
};

// Pictures from which the codec starts worker threads (see JpgPoolThreads).
const double kThreadedPixels = 1000000;

volatile LONG g_forcedThreads = 0;  // JpgPoolForceThreads' answer; 0 for the rule

}  // namespace

struct JpgPool {
    CRITICAL_SECTION lock;      // guards every field below but the handles
    CONDITION_VARIABLE wake;    // a run was started, or the pool is closing
    CONDITION_VARIABLE done;    // the last part of a run was made
    int count;                  // parts of the run in progress
    int next;                   // the next part to hand out (count when all are out)
    int pending;                // parts handed out or waiting, not yet made
    JpgPartProc make;           // the run's part maker
    void *context;              // its context
    int quit;                   // the pool is closing: workers end once no part is left
    int threads;                // worker threads started
    HANDLE worker[kMostWorkers];
};

namespace {

// Takes the next part of the run under the lock; -1 when none is left.
int TakePart(JpgPool *p, JpgPartProc *make, void **context)
{
    if (p->next >= p->count)
        return -1;
    *make = p->make;
    *context = p->context;
    return p->next++;
}

// Makes parts until none is left (entered and left with the lock held).
void MakeParts(JpgPool *p)
{
    JpgPartProc make;
    void *context;
    for (int part = TakePart(p, &make, &context); part >= 0; part = TakePart(p, &make, &context)) {
        LeaveCriticalSection(&p->lock);
        make(context, part);
        EnterCriticalSection(&p->lock);
        if (--p->pending == 0)
            WakeAllConditionVariable(&p->done);
    }
}

DWORD WINAPI Worker(void *parameter)
{
    JpgPool *p = static_cast<JpgPool *>(parameter);
    EnterCriticalSection(&p->lock);
    for (;;) {
        MakeParts(p);
        if (p->quit)
            break;
        SleepConditionVariableCS(&p->wake, &p->lock, INFINITE);
    }
    LeaveCriticalSection(&p->lock);
    return 0;
}

}  // namespace

int JpgPoolThreads(double pixels)
{
    int forced = (int)InterlockedCompareExchange(&g_forcedThreads, 0, 0);
    if (forced > 0)
        return forced > kMostWorkers ? kMostWorkers : forced;
    if (pixels < kThreadedPixels)
        return 0;
    int n = RasGetBandThreads() - 1;
    return n < 0 ? 0 : n > kMostWorkers ? kMostWorkers : n;
}

void JpgPoolForceThreads(int n)
{
    InterlockedExchange(&g_forcedThreads, n < 0 ? 0 : n);
}

JpgPool *JpgPoolOpen(int threads)
{
    if (threads < 1)
        return nullptr;
    if (threads > kMostWorkers)
        threads = kMostWorkers;
    JpgPool *p = (JpgPool *)calloc(1, sizeof(JpgPool));
    if (!p)
        return nullptr;
    InitializeCriticalSection(&p->lock);
    InitializeConditionVariable(&p->wake);
    InitializeConditionVariable(&p->done);
    for (int i = 0; i < threads; ++i) {
        HANDLE h = CreateThread(nullptr, kWorkerStack, Worker, p, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (!h)
            break;  // (the threads there are make every part)
        p->worker[p->threads++] = h;
    }
    if (p->threads == 0) {
        DeleteCriticalSection(&p->lock);
        free(p);
        return nullptr;
    }
    return p;
}

void JpgPoolStart(JpgPool *p, int count, JpgPartProc make, void *context)
{
    if (!p || count <= 0 || !make)
        return;
    EnterCriticalSection(&p->lock);
    while (p->pending > 0)  // (a caller that forgot to wait still gets whole runs)
        SleepConditionVariableCS(&p->done, &p->lock, INFINITE);
    p->make = make;
    p->context = context;
    p->count = count;
    p->next = 0;
    p->pending = count;
    LeaveCriticalSection(&p->lock);
    WakeAllConditionVariable(&p->wake);
}

void JpgPoolWait(JpgPool *p)
{
    if (!p)
        return;
    EnterCriticalSection(&p->lock);
    while (p->pending > 0)
        SleepConditionVariableCS(&p->done, &p->lock, INFINITE);
    LeaveCriticalSection(&p->lock);
}

void JpgPoolHelp(JpgPool *p)
{
    if (!p)
        return;
    EnterCriticalSection(&p->lock);
    MakeParts(p);
    LeaveCriticalSection(&p->lock);
    JpgPoolWait(p);
}

void JpgPoolRun(JpgPool *p, int count, JpgPartProc make, void *context)
{
    if (count <= 0 || !make)
        return;
    if (!p) {
        for (int part = 0; part < count; ++part)
            make(context, part);
        return;
    }
    JpgPoolStart(p, count, make, context);
    JpgPoolHelp(p);
}

void JpgPoolClose(JpgPool *p)
{
    if (!p)
        return;
    EnterCriticalSection(&p->lock);
    while (p->pending > 0)
        SleepConditionVariableCS(&p->done, &p->lock, INFINITE);
    p->quit = 1;
    LeaveCriticalSection(&p->lock);
    WakeAllConditionVariable(&p->wake);
    WaitForMultipleObjects((DWORD)p->threads, p->worker, TRUE, INFINITE);
    for (int i = 0; i < p->threads; ++i)
        CloseHandle(p->worker[i]);
    DeleteCriticalSection(&p->lock);
    free(p);
}
