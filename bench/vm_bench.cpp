// zlvVM's transport against a plain WM_COPYDATA: round trips of a data block between
// two processes (this program and a copy of it started as the server).
//
//   vm_bench.exe [ROUNDS] [SIZE]     prints rounds=... size=... vm_ms=... copydata_ms=...
//   vm_bench.exe serve <client>      (the server side, started by the client)
//
// A round trip: the client sends SIZE bytes to the server, whose window procedure reads
// them and sends SIZE bytes back the same way, which the client's window procedure reads
// and checks. Through zlvVM the blocks travel as message files (ZlvVMSendMessage /
// ZlvVMTranslateMessage, each block handed out as the receiver's own RasMalloc block);
// through WM_COPYDATA the receiver copies the block into a RasMalloc block of its own as
// well, so that both ends hold the same afterwards.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "pixhub.h"
#include "zlvvm.h"

namespace {

const UINT kRequest = WM_APP + 1;  // zlvVM message: client -> server
const UINT kReply = WM_APP + 2;    // zlvVM message: server -> client
const UINT kReady = WM_APP + 3;    // plain: server -> client, lParam = server window
const UINT kQuit = WM_APP + 4;     // plain: client -> server

HWND g_peer;           // the other side's window
int g_size;            // block size
BYTE *g_block;         // the block this side sends
long g_replies;        // blocks received back (client) or requests served (server)
long g_faults;         // blocks that did not carry what was sent
bool g_server;

void Fill(BYTE *b, int n, int seed)
{
    for (int i = 0; i < n; i++)
        b[i] = (BYTE)(i * 13 + seed);
}

// Checks a received block against what the other side fills in for round `round`.
void Check(const BYTE *data, int n, int round)
{
    if (n != g_size || (n && (data[0] != (BYTE)round || data[n - 1] != (BYTE)((n - 1) * 13 + round))))
        g_faults++;
}

void OnBlock(HWND self, UINT kind, int round, const BYTE *data, int n)
{
    Check(data, n, round);
    if (g_server) {
        Fill(g_block, g_size, round);
        g_replies++;
        if (kind == kRequest) {
            if (!ZlvVMSendMessage(self, g_peer, kReply, round, 0, g_block, g_size))
                g_faults++;
        } else {
            COPYDATASTRUCT cds = {(ULONG_PTR)round, (DWORD)g_size, g_block};
            SendMessageA(g_peer, WM_COPYDATA, (WPARAM)self, (LPARAM)&cds);
        }
    } else {
        g_replies++;
    }
}

LRESULT CALLBACK BenchProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case ZLVVM_MSG_ARRIVED: {
        ZlvVMRecord *r = nullptr;
        if (!ZlvVMTranslateMessage(w, msg, wParam, lParam, &r)) {
            g_faults++;
            return 0;
        }
        OnBlock(w, r->message, (int)r->wParam, (const BYTE *)r->data, (int)r->dataSize);
        RasFree(r);
        return 1;
    }
    case WM_COPYDATA: {
        auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        // (the data is gone once this returns: keep a copy, as a real receiver would)
        BYTE *copy = static_cast<BYTE *>(RasMalloc((int)cds->cbData + 1));
        if (!copy) {
            g_faults++;
            return 0;
        }
        memcpy(copy, cds->lpData, cds->cbData);
        OnBlock(w, WM_COPYDATA, (int)cds->dwData, copy, (int)cds->cbData);
        RasFree(copy);
        return 1;
    }
    case kReady:
        g_peer = (HWND)lParam;
        return 0;
    case kQuit:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

HWND MakeWindow(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BenchProc;
    wc.hInstance = instance;
    wc.lpszClassName = "ZlvVMBenchClass";
    RegisterClassA(&wc);
    return CreateWindowA("ZlvVMBenchClass", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
}

int Serve(HWND self, HWND client)
{
    g_server = true;
    g_peer = client;
    PostMessageA(client, kReady, 0, (LPARAM)self);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0)
        DispatchMessageA(&m);
    return g_faults ? 1 : 0;
}

// ms for `rounds` round trips by one transport.
double Rounds(HWND self, int rounds, bool viaVM)
{
    g_replies = 0;
    double t0 = bench::Now();
    for (int i = 0; i < rounds; i++) {
        Fill(g_block, g_size, i);
        if (viaVM) {
            if (!ZlvVMSendMessage(self, g_peer, kRequest, i, 0, g_block, g_size))
                g_faults++;
        } else {
            COPYDATASTRUCT cds = {(ULONG_PTR)i, (DWORD)g_size, g_block};
            SendMessageA(g_peer, WM_COPYDATA, (WPARAM)self, (LPARAM)&cds);
        }
    }
    double ms = bench::Now() - t0;
    if (g_replies != rounds)
        g_faults++;
    return ms;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int)
{
    int rounds = 1000;
    g_size = 4096;
    unsigned long client = 0;
    bool serve = sscanf(cmdLine, "serve %lx", &client) == 1;
    if (!serve)
        sscanf(cmdLine, "%d %d", &rounds, &g_size);
    if (rounds < 1 || g_size < 0)
        return 2;
    g_block = static_cast<BYTE *>(malloc((size_t)g_size + 1));
    HWND self = MakeWindow(instance);
    if (!g_block || !self || !ZlvVMPrologue(self))
        return 3;
    if (serve) {
        int code = Serve(self, (HWND)(UINT_PTR)client);
        ZlvVMEpilogue(self);
        return code;
    }

    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof(program));
    char cmd[MAX_PATH + 64];
    snprintf(cmd, sizeof(cmd), "\"%s\" serve %lx", program, (unsigned long)(UINT_PTR)self);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 4;
    // wait for the server's window
    MSG m;
    DWORD start = GetTickCount();
    while (!g_peer && GetTickCount() - start < 20000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    if (!g_peer)
        return 5;
    Rounds(self, 20, true);  // warm-up: files, caches and code paged in
    Rounds(self, 20, false);
    double vm = Rounds(self, rounds, true);
    double copydata = Rounds(self, rounds, false);
    PostMessageA(g_peer, kQuit, 0, 0);
    WaitForSingleObject(pi.hProcess, 20000);
    DWORD serverCode = 1;
    GetExitCodeProcess(pi.hProcess, &serverCode);
    ZlvVMEpilogue(self);
    if (g_faults || serverCode) {
        printf("failed: %ld faults here, server exit %lu\n", g_faults, serverCode);
        return 1;
    }
    printf("rounds=%d size=%d vm_ms=%.1f copydata_ms=%.1f\n", rounds, g_size, vm, copydata);
    return 0;
}
