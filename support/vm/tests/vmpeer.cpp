// The second process of zlvVM's two-process tests:
//   zlvvm_peer.exe echo|refuse|stay <test window, hexadecimal>
// It makes a window with a mailbox and greets the test window with a zlvVM message
// (kHello, wParam 0x11223344, lParam 0x55667788, kHelloSize pattern bytes). Then:
//   echo    answers kEcho messages with the data reversed (kEchoed, by send), kPostEcho
//           ones the same by post, kPostAndLeave by a post followed at once by the
//           peer's own ZlvVMEpilogue (then it ends); kQuit ends it
//   refuse  returns 0 for every zlvVM message without reading it; kQuit (a plain
//           message) ends it
//   stay    does nothing more until it is killed (a process that ends without its
//           ZlvVMEpilogue)
// Every mode ends by itself once the test window is gone.
// Exit code 0 when every message it read carried what it should.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "peer_protocol.h"
#include "pixhub.h"
#include "zlvvm.h"

namespace {

const UINT_PTR kWatchdog = 1;      // timer: ends the peer when the test is gone
const DWORD kLifetimeMs = 120000;  // and at the latest after two minutes
DWORD g_started;
HWND g_test;
bool g_refuse;
int g_faults;

void Reply(HWND self, const ZlvVMRecord *r, bool post)
{
    std::vector<BYTE> reversed(r->dataSize);
    const BYTE *d = (const BYTE *)r->data;
    for (DWORD i = 0; i < r->dataSize; i++)
        reversed[i] = d[r->dataSize - 1 - i];
    const void *data = r->dataSize ? reversed.data() : nullptr;
    int ok = post ? ZlvVMPostMessage(self, r->sender, kEchoed, r->wParam, r->lParam, data, (int)r->dataSize)
                  : ZlvVMSendMessage(self, r->sender, kEchoed, r->wParam, r->lParam, data, (int)r->dataSize);
    if (!ok)
        g_faults++;
}

LRESULT OnArrived(HWND self, WPARAM wParam, LPARAM lParam)
{
    if (g_refuse)
        return 0;
    ZlvVMRecord *r = nullptr;
    if (!ZlvVMTranslateMessage(self, ZLVVM_MSG_ARRIVED, wParam, lParam, &r)) {
        g_faults++;
        return 0;
    }
    if (r->receiver != self || r->sender != (HWND)lParam || r->sender != g_test ||
        (r->dataSize == 0) != (r->data == nullptr))
        g_faults++;
    switch (r->message) {
    case kEcho:
        Reply(self, r, false);
        break;
    case kPostEcho:
        Reply(self, r, true);
        break;
    case kPostAndLeave:
        Reply(self, r, true);
        ZlvVMEpilogue(self);
        PostQuitMessage(0);
        break;
    case kQuit:
        PostQuitMessage(0);
        break;
    default:
        g_faults++;
    }
    RasFree(r);
    return 1;
}

LRESULT CALLBACK PeerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == kWatchdog) {
        if (!IsWindow(g_test) || GetTickCount() - g_started > kLifetimeMs)
            PostQuitMessage(0);
        return 0;
    }
    if (msg == ZLVVM_MSG_ARRIVED)
        return OnArrived(w, wParam, lParam);
    if (msg == kQuit) {
        PostQuitMessage(0);
        return 1;
    }
    return DefWindowProcA(w, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR cmdLine, int)
{
    char mode[16] = "";
    unsigned long test = 0;
    if (sscanf(cmdLine, "%15s %lx", mode, &test) != 2)
        return 2;
    g_test = (HWND)(UINT_PTR)test;
    g_started = GetTickCount();
    g_refuse = strcmp(mode, "refuse") == 0;

    WNDCLASSA wc = {};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "ZlvVMPeerClass";
    RegisterClassA(&wc);
    HWND self = CreateWindowA("ZlvVMPeerClass", "zlvVM peer", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, instance, nullptr);
    if (!self || !ZlvVMPrologue(self))
        return 3;

    std::vector<BYTE> hello(kHelloSize);
    PeerPattern(hello.data(), kHelloSize);
    if (!ZlvVMSendMessage(self, g_test, kHello, 0x11223344, 0x55667788, hello.data(), kHelloSize))
        return 4;

    // (a test that ended early must not leave this process behind: it would keep the
    // test runner's output open)
    SetTimer(self, kWatchdog, 200, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (strcmp(mode, "echo") == 0 || g_refuse)
        ZlvVMEpilogue(self);  // (again after kPostAndLeave: a second call is harmless)
    DestroyWindow(self);
    return g_faults ? 1 : 0;
}
