// The folder-tree server's batches for a tree of many folders (bench/run_tree.sh runs it
// beside find -type d on the same tree).
//
//   tree_bench.exe <server folder> <tree root> <expected folders>
//
// Starts ZlvTree.exe from the server folder, attaches a client and times its first batch
// (the server's start and its tree of the machine); then asks the server to expand the
// tree root, attaches a second client and times that client's first batch, which holds
// the root's folders. Prints start_ms, batch_ms, the items and bytes of that batch and
// the root's folders found in it.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "pixhub.h"
#include "zlvtreeproto.h"
#include "zlvvm.h"

namespace {

struct Batch {
    DWORD items;
    DWORD bytes;
    DWORD under;  // items whose file-system path lies below the tree root
};
Batch g_got[2];
int g_have[2];
std::string g_root;
int g_expected;     // folders below the tree root
int g_listed;       // of them, added to the first client after its first batch
int g_allListed;    // g_listed reached g_expected

LRESULT CALLBACK ClientProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != ZLVVM_MSG_ARRIVED)
        return DefWindowProcA(w, msg, wp, lp);
    ZlvVMRecord *r = nullptr;
    if (ZlvVMTranslateMessage(w, msg, wp, lp, &r) && r) {
        int which = (int)GetWindowLongPtrA(w, GWLP_USERDATA);
        if (r->message == ZlvTreeMsgBatch && g_have[which] && which == 0) {
            // the first client's later batches: the folders the expand listed
            ZlvTreeBatchCursor c;
            ZlvTreeItemView it;
            ZlvTreeBatchBegin(&c, r->data, r->dataSize);
            while (ZlvTreeBatchNext(&c, &it)) {
                ZlvTreeNodeView v;
                if (it.message == ZlvTreeMsgNodeAdd && it.form == ZLVTREE_FORM_NODEINFO &&
                    ZlvTreeReadNodeInfo(it.payload, it.payloadSize, &v) && v.fsPath &&
                    strlen(v.fsPath) > g_root.size() && _strnicmp(v.fsPath, g_root.c_str(), g_root.size()) == 0)
                    g_listed++;
            }
            g_allListed = g_listed >= g_expected;
        } else if (r->message == ZlvTreeMsgBatch && !g_have[which]) {
            Batch b = {0, r->dataSize, 0};
            ZlvTreeBatchCursor c;
            ZlvTreeItemView it;
            ZlvTreeBatchBegin(&c, r->data, r->dataSize);
            while (ZlvTreeBatchNext(&c, &it)) {
                b.items++;
                ZlvTreeNodeView v;
                if (it.form == ZLVTREE_FORM_NODEINFO && ZlvTreeReadNodeInfo(it.payload, it.payloadSize, &v) &&
                    v.fsPath && strlen(v.fsPath) > g_root.size() && _strnicmp(v.fsPath, g_root.c_str(), g_root.size()) == 0)
                    b.under++;
            }
            g_got[which] = b;
            g_have[which] = 1;
        }
        RasFree(r);
    }
    return 1;
}

HWND Client(int which)
{
    HWND w = CreateWindowA("TreeBenchClient", "c", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(w, GWLP_USERDATA, which);
    ZlvVMPrologue(w);
    return w;
}

bool PumpUntil(int *flag, DWORD ms)
{
    DWORD start = GetTickCount();
    while (!*flag) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (*flag)
            break;
        if (GetTickCount() - start > ms)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return (double)(b.QuadPart - a.QuadPart) * 1000.0 / (double)f.QuadPart;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: tree_bench <server folder> <tree root> <expected folders>\n");
        return 2;
    }
    g_root = argv[2];
    int expected = atoi(argv[3]);
    g_expected = expected;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ClientProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TreeBenchClient";
    RegisterClassA(&wc);
    HWND a = Client(0), b = Client(1);
    if (FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE)) {
        fprintf(stderr, "a folder-tree server is running already\n");
        return 1;
    }
    LARGE_INTEGER f, t0, t1, t2, t3;
    QueryPerformanceFrequency(&f);
    std::string exe = std::string(argv[1]) + "\\ZlvTree.exe";
    char cmd[1024];
    snprintf(cmd, sizeof(cmd), "\"%s\" %u", exe.c_str(), (unsigned)(UINT_PTR)a);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    QueryPerformanceCounter(&t0);
    if (!CreateProcessA(exe.c_str(), cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "cannot start %s\n", exe.c_str());
        return 1;
    }
    HWND server = nullptr;
    for (int i = 0; i < 6000 && !(server = FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE)); i++)
        Sleep(10);
    if (!server) {
        fprintf(stderr, "no server window\n");
        return 1;
    }
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)a);
    if (!PumpUntil(&g_have[0], 120000)) {
        fprintf(stderr, "no first batch\n");
        return 1;
    }
    QueryPerformanceCounter(&t1);
    // the expand: the server lists the tree root and sends its folders to the client
    LARGE_INTEGER tl;
    ZlvVMPostMessage(a, server, ZlvTreeMsgExpandPath, 0, 0, g_root.c_str(), (int)g_root.size() + 1);
    if (!PumpUntil(&g_allListed, 1800000)) {
        fprintf(stderr, "the expand listed %d of %d folders\n", g_listed, expected);
        return 1;
    }
    QueryPerformanceCounter(&tl);
    // then a second client: its first batch holds the whole tree with every folder
    QueryPerformanceCounter(&t2);
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)b);
    if (!PumpUntil(&g_have[1], 600000)) {
        fprintf(stderr, "no batch for the second client\n");
        return 1;
    }
    QueryPerformanceCounter(&t3);
    PostMessageA(server, ZlvTreeMsgDetach, 0, (LPARAM)a);
    PostMessageA(server, ZlvTreeMsgDetach, 0, (LPARAM)b);
    WaitForSingleObject(pi.hProcess, 30000);
    ZlvVMEpilogue(a);
    ZlvVMEpilogue(b);
    printf("start_ms=%.1f first_items=%lu expand_ms=%.1f batch_ms=%.1f items=%lu bytes=%lu folders=%lu expected=%d\n",
           Ms(t0, t1, f), g_got[0].items, Ms(t1, tl, f), Ms(t2, t3, f), g_got[1].items, g_got[1].bytes,
           g_got[1].under, expected);
    return (int)g_got[1].under >= expected ? 0 : 1;
}
