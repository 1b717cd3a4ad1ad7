// The folder-tree server: its nodes, paths and item layouts in this process, and real
// ZlvTree.exe processes started, attached to, asked for paths, watched and detached.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "pixhub.h"
#include "tree_server.h"
#include "zlvtreeproto.h"
#include "zlvvm.h"

namespace {

// ---- in this process: nodes, paths and layouts ----

class TreeNodes : public ::testing::Test {
protected:
    // The server's functions work on the global g_tree, so each test begins with it zeroed: no
    // nodes, no queues.
    void SetUp() override { memset(&g_tree, 0, sizeof(g_tree)); }
    void TearDown() override
    {
        // Relies on TreeFreeNode taking the node out of the root's list, so that root.first moves
        // on to the next one until none is left.
        while (g_tree.root.first)
            TreeFreeNode(g_tree.root.first);
        TreeFreeQueues();
        // The queue array is a block of its own and is released after the queues in it. Zeroing
        // g_tree then leaves no stale pointer for the next test.
        if (g_tree.queues)
            RasFree(g_tree.queues);
        memset(&g_tree, 0, sizeof(g_tree));
    }
};

// Builds a small tree by hand and checks the names each node keeps, the two kinds of path made
// from them, and the searches in the opposite direction.
TEST_F(TreeNodes, PathsOfDrivesFoldersAndMyDocuments)
{
    ZlvTreeNode *desk = TreeNewNode(&g_tree.root, ZLVTREE_KIND_DESKTOP, "Desktop", "C:\\users\\me\\Desktop", 0);
    // The file-system name is passed on purpose: the check below expects a container to drop it.
    ZlvTreeNode *pc = TreeNewNode(desk, ZLVTREE_KIND_MYCOMPUTER, "My Computer", "ignored", 0);
    ZlvTreeNode *c = TreeNewNode(pc, ZLVTREE_KIND_FIXED, "System (C:)", "c:", kNodeFlag);
    ZlvTreeNode *temp = TreeNewNode(c, ZLVTREE_KIND_FOLDER, "Temp", "Temp", kNodeFlag);
    ZlvTreeNode *docs = TreeNewNode(desk, ZLVTREE_KIND_MYDOCUMENTS, "My Documents", "C:\\users\\me\\Documents", 0);
    ZlvTreeNode *pics = TreeNewNode(docs, ZLVTREE_KIND_FOLDER, "x\\pics", "x\\pics", kNodeFlag);
    ZlvTreeNode *srv = TreeNewNode(desk, ZLVTREE_KIND_SERVER, "\\\\srv", "\\\\srv", 0);
    ASSERT_TRUE(desk && pc && c && temp && docs && pics && srv);
    EXPECT_EQ(pc->fs, nullptr);          // a container has no file-system name
    EXPECT_STREQ(pics->key, "pics");     // the text after the last backslash
    EXPECT_EQ(pics->fs, pics->key);      // equal names share their storage
    EXPECT_STREQ(srv->key, "srv");
    EXPECT_STREQ(srv->fs, "\\\\srv");    // a server keeps its whole name

    // A null fs marks a node for which TreeFsPathOf has to fail.
    struct {
        ZlvTreeNode *node;
        const char *tree, *fs;
    } cases[] = {
        {desk, "Desktop", "C:\\users\\me\\Desktop"},
        {pc, "Desktop\\My Computer", nullptr},
        {c, "Desktop\\My Computer\\System (C:)", "c:\\"},
        {temp, "Desktop\\My Computer\\System (C:)\\Temp", "c:\\Temp"},
        {docs, "Desktop\\My Documents", "C:\\users\\me\\Documents"},
        {pics, "Desktop\\My Documents\\pics", "C:\\users\\me\\Documents\\pics"},
    };
    // Tree paths join the keys from the desktop down. File-system paths start lower, at the drive
    // or at a folder with a full path of its own: "c:" alone gives "c:\", and with Temp below it
    // "c:\Temp", with a single backslash.
    for (auto &k : cases) {
        char path[512];
        ASSERT_TRUE(TreePathOf(k.node, path, sizeof(path)));
        EXPECT_STREQ(path, k.tree);
        if (k.fs) {
            ASSERT_TRUE(TreeFsPathOf(k.node, path, sizeof(path))) << k.tree;
            EXPECT_STREQ(path, k.fs);
        } else {
            EXPECT_FALSE(TreeFsPathOf(k.node, path, sizeof(path))) << k.tree;
        }
    }
    // Both searches ignore case, and a drive is found without its closing backslash. A name that
    // is not in the tree gives null, not the closest folder above it.
    EXPECT_EQ(ZlvTreeFindKey(&g_tree.root, "desktop\\MY COMPUTER\\system (c:)\\temp"), temp);
    EXPECT_EQ(ZlvTreeFindFsName(&g_tree.root, "C:\\TEMP"), temp);
    EXPECT_EQ(ZlvTreeFindFsName(&g_tree.root, "c:"), c);
    EXPECT_EQ(ZlvTreeFindFsName(&g_tree.root, "c:\\nothing"), nullptr);
}

// Pins the bytes of a batch, the format a client reads on the other side.
TEST_F(TreeNodes, RemovalItemOfTempOnDriveCAndItsBatchLayout)
{
    ZlvTreeNode *desk = TreeNewNode(&g_tree.root, ZLVTREE_KIND_DESKTOP, "D", "C:\\d", 0);
    ZlvTreeNode *pc = TreeNewNode(desk, ZLVTREE_KIND_MYCOMPUTER, "PC", nullptr, 0);
    ZlvTreeNode *c = TreeNewNode(pc, ZLVTREE_KIND_FIXED, "C", "c:", kNodeFlag);
    ZlvTreeNode *temp = TreeNewNode(c, ZLVTREE_KIND_FOLDER, "Temp", "Temp", kNodeFlag);
    HWND client = (HWND)0x1234;  // a queue of its own needs no attached client
    TreeQueueNode(client, ZlvTreeMsgNodeRemove, temp);
    DWORD size;
    BYTE *batch = TreeTakeBatch(client, &size);
    ASSERT_TRUE(batch);
    // "D\PC\C\Temp" NUL "c:\Temp" NUL: 20 bytes of payload, an item of 40, a batch of 48
    const char payload[] = "D\\PC\\C\\Temp\0c:\\Temp";
    // An 8-byte batch head, then a 16-byte item head and 20 bytes of payload; these 36 are rounded
    // up to 40, and 8 + 40 = 48.
    ASSERT_EQ(size, 48u);
    // One item, message 0x0706 at offset 8 and payload length 20 at offset 16. Just the first 20
    // bytes are compared, so the last word of the item head is left open.
    const BYTE head[24] = {1, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x07, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(batch, head, 20), 0);
    EXPECT_EQ(memcmp(batch + 24, payload, sizeof(payload)), 0);
    RasFree(batch);
    EXPECT_EQ(TreeTakeBatch(client, &size), nullptr);  // the queue went with the batch
}

// Checks the payload of a network node twice: word by word against the layout, then through the
// reader that clients use.
TEST_F(TreeNodes, NodeInfoPayloadIsExactlyItsPartsAndReadsBack)
{
    ZlvTreeNode *desk = TreeNewNode(&g_tree.root, ZLVTREE_KIND_DESKTOP, "Desk", "C:\\d", 0);
    ZlvTreeNode *net = TreeNewNode(desk, ZLVTREE_KIND_NETWORK, "Net", nullptr, 0);
    ZlvTreeNode *srv = TreeNewNode(net, ZLVTREE_KIND_SERVER, "\\\\srv", "\\\\srv", kNodeFlag);
    // The local name and the comment stay null, so they add no bytes to the payload.
    NETRESOURCEA r = {};
    r.dwScope = 2;
    r.dwType = 1;
    r.dwDisplayType = RESOURCEDISPLAYTYPE_SERVER;
    r.lpRemoteName = (char *)"\\\\srv";
    r.lpProvider = (char *)"Prov";
    ASSERT_TRUE(TreeSetNet(srv, RESOURCE_GLOBALNET, &r));
    DWORD size;
    BYTE *p = TreeNodeInfoPayload(srv, &size);
    ASSERT_TRUE(p);
    // 32 head + 32 NETRESOURCE + "\\srv" 6 + "Prov" 5 + "Desk\Net\srv" 13 + "\\srv" 6 + "srv" 4 + "\\srv" 6
    EXPECT_EQ(size, 32u + 32 + 6 + 5 + 13 + 6 + 4 + 6);
    DWORD words[16];
    // Words 0 to 7 are the head and words 8 to 15 the NETRESOURCE copy, in which the string
    // pointers have become offsets from the start of the payload. The remote name is at 64 and
    // takes 6 bytes, so the provider follows at 70.
    memcpy(words, p, sizeof(words));
    EXPECT_EQ(words[0], 7u);   // kind
    EXPECT_EQ(words[1], 3u);   // node flag + network record
    EXPECT_EQ(words[6], 32u);  // NETRESOURCE copy at 32
    // This word belongs to the head and holds the scope given to TreeSetNet, RESOURCE_GLOBALNET,
    // which is 2.
    EXPECT_EQ(words[7], 2u);   // scope
    EXPECT_EQ(words[12], 0u);  // no local name
    EXPECT_EQ(words[13], 64u); // remote name first, at 64
    EXPECT_EQ(words[15], 70u); // provider behind it
    ZlvTreeNodeView v;
    ASSERT_TRUE(ZlvTreeReadNodeInfo(p, size, &v));
    EXPECT_STREQ(v.treePath, "Desk\\Net\\srv");
    EXPECT_STREQ(v.fsPath, "\\\\srv");
    EXPECT_STREQ(v.treeName, "srv");
    EXPECT_STREQ(v.fsName, "\\\\srv");
    EXPECT_STREQ(v.provider, "Prov");
    RasFree(p);
}

std::string WorkDir()
{
    char path[MAX_PATH];
    GetCurrentDirectoryA(sizeof(path), path);
    return path;
}

// CreateDirectoryA makes one level at a time, so rel has to name a parent before its children:
// "one" before "one\sub".
void MakeFolders(const std::string &root, const std::vector<std::string> &rel)
{
    CreateDirectoryA(root.c_str(), nullptr);
    for (auto &r : rel)
        CreateDirectoryA((root + "\\" + r).c_str(), nullptr);
}

// Deletes from the leaves up, as a folder must be empty to go. A missing path does no harm, so
// tests call it before set-up too.
void RemoveTree(const std::string &path)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = fd.cFileName;
            if (n == "." || n == "..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + "\\" + n);
            else
                DeleteFileA((path + "\\" + n).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Runs the listing on real folders: once to see how deep it looks, and again after one folder has
// gone.
TEST_F(TreeNodes, ListingFindsFoldersOneLevelAheadAndDropsVanishedOnes)
{
    std::string root = WorkDir() + "\\listing";
    RemoveTree(root);
    MakeFolders(root, {"empty", "one", "one\\sub", "two", "two\\x", "two\\y"});
    // A plain file beside the folders; if the listing took it for a node, the count below would be
    // 4.
    CloseHandle(CreateFileA((root + "\\file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ZlvTreeNode *top = TreeNewNode(&g_tree.root, ZLVTREE_KIND_DESKTOP, "Top", root.c_str(), 0);
    ZlvTreeListNode(top, 1, 0);
    EXPECT_EQ(top->opened, 1);
    EXPECT_EQ(top->childCount, 3);  // folders only
    // The key's length is passed separately: 5 for "empty", 3 for "one" and "two".
    ZlvTreeNode *empty = TreeChildByKey(top, "empty", 5);
    ZlvTreeNode *one = TreeChildByKey(top, "one", 3);
    ZlvTreeNode *two = TreeChildByKey(top, "two", 3);
    ASSERT_TRUE(empty && one && two);
    EXPECT_EQ(empty->childCount, 0);  // no sub-folders: no children
    EXPECT_EQ(one->childCount, 1);    // its one sub-folder before it is opened
    EXPECT_EQ(two->childCount, 1);    // only the first: enough for the expand mark
    // Having a child does not mean opened: the child found ahead is there while the folder itself
    // has yet to be listed.
    EXPECT_EQ(one->opened, 0);
    EXPECT_EQ(one->flags & kNodeFlag, kNodeFlag);
    RemoveTree(root + "\\one");
    // Listing an opened node again compares it with the disk: "one" is dropped and the count goes
    // from 3 to 2.
    ZlvTreeListNode(top, 1, 0);
    EXPECT_EQ(TreeChildByKey(top, "one", 3), nullptr);
    EXPECT_EQ(top->childCount, 2);
    EXPECT_STREQ(kPlaceholderName, "zelvar made dummy folder for expand flag");
    RemoveTree(root);
}

// ---- real ZlvTree.exe processes ----

struct Received {
    // data is a copy of its own, since ClientProc frees the record as soon as it has stored it.
    HWND sender;
    std::vector<BYTE> data;
};
// Filled by ClientProc while messages are pumped and emptied in the fixture's set-up. All client
// windows share it, so with two clients it counts the batches of both.
std::vector<Received> g_batches;
int g_otherRecords;

// The clients' window procedure: turns an arrival message into a record and keeps the contents of
// batches. Other records are merely counted.
LRESULT CALLBACK ClientProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == ZLVVM_MSG_ARRIVED) {
        ZlvVMRecord *r = nullptr;
        if (ZlvVMTranslateMessage(w, msg, wp, lp, &r) && r) {
            if (r->message == ZlvTreeMsgBatch)
                g_batches.push_back({r->sender, std::vector<BYTE>((BYTE *)r->data, (BYTE *)r->data + r->dataSize)});
            else
                g_otherRecords++;
            // The translated record belongs to the receiver, which has to free it whatever its
            // message was.
            RasFree(r);
        }
        return 1;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeClient()
{
    static bool registered;
    // A window class can be registered once per process, while every test makes at least one
    // client.
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ClientProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ZlvTreeTestClient";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND w = CreateWindowA("ZlvTreeTestClient", "client", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    // Connects the window to the message transport; each client made here needs ZlvVMEpilogue
    // before its window is destroyed.
    ZlvVMPrologue(w);
    return w;
}

// Waits for a condition while dispatching messages. A plain sleep would not do: batches reach
// g_batches only through ClientProc, which runs from this loop. False means that more than ms
// passed without success.
bool PumpUntil(const std::function<bool()> &done, DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Tested after the queue is drained and before the time is looked at, so even a very short
        // wait takes in what has already arrived.
        if (done())
            return true;
        // The unsigned difference stays right when the tick count wraps around to zero.
        if (GetTickCount() - start > ms)
            return false;
        Sleep(20);
    }
}

struct Item {
    DWORD message;
    ZlvTreeNodeView node;  // form 1
    std::string path;      // tree path (either form)
    std::string fsPath;
};

// Decodes a batch into a list that the tests can search, checking its structure on the way. A
// batch whose head cannot be read gives an empty list.
std::vector<Item> Items(const std::vector<BYTE> &batch)
{
    std::vector<Item> out;
    ZlvTreeBatchCursor c;
    ZlvTreeItemView it;
    if (!ZlvTreeBatchBegin(&c, batch.data(), (DWORD)batch.size()))
        return out;
    while (ZlvTreeBatchNext(&c, &it)) {
        Item item = {};
        item.message = it.message;
        if (it.form == ZLVTREE_FORM_NODEINFO) {
            // A node-info item gives both paths. For the other form just the tree path is read and
            // fsPath stays empty, so FindFs cannot find such an item by a file-system path.
            EXPECT_TRUE(ZlvTreeReadNodeInfo(it.payload, it.payloadSize, &item.node));
            item.path = item.node.treePath ? item.node.treePath : "";
            item.fsPath = item.node.fsPath ? item.node.fsPath : "";
        } else {
            const char *p;
            EXPECT_TRUE(ZlvTreeReadPath(it.payload, it.payloadSize, &p));
            item.path = p ? p : "";
        }
        out.push_back(item);
    }
    // Together the two checks show that no counted item is cut off and that no bytes are left over
    // behind the last one.
    EXPECT_EQ(c.index, c.count) << "every item the batch counts fits it";
    EXPECT_EQ(c.offset, (DWORD)batch.size()) << "the batch is exactly its items";
    return out;
}

std::string Upper(std::string s)
{
    // The length is passed explicitly; for an empty string it is 0 and nothing is touched.
    CharUpperBuffA(&s[0], (DWORD)s.size());
    return s;
}

// Finds an item whose file-system path ends in tail (case ignored).
const Item *FindFs(const std::vector<Item> &items, DWORD message, const std::string &fsPath)
{
    // The whole path has to be equal, so a folder below fsPath does not match. The result points
    // into items and is valid only as long as that list.
    for (auto &i : items)
        if (i.message == message && Upper(i.fsPath) == Upper(fsPath))
            return &i;
    return nullptr;
}

// Gives each test a client window and keeps track of the processes it starts, so that no server is
// left to be found by the next test.
class TreeServerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_batches.clear();
        g_otherRecords = 0;
        client = MakeClient();
        ASSERT_TRUE(client);
    }
    void TearDown() override
    {
        // Tests that have already seen the server end set server to null, and then no detach is
        // sent.
        if (server)
            PostMessageA(server, ZlvTreeMsgDetach, 0, (LPARAM)client);
        for (HANDLE p : processes) {
            // A process that has not ended within 20 seconds is killed, as a server still running
            // would answer the next test's search for its window.
            if (WaitForSingleObject(p, 20000) == WAIT_TIMEOUT)
                TerminateProcess(p, 9);
            CloseHandle(p);
        }
        ZlvVMEpilogue(client);
        DestroyWindow(client);
    }
    // Starts ZlvTree.exe from the program folder with arguments; its process handle.
    HANDLE Start(const std::string &args)
    {
        std::string exe = std::string(PIX_OUT_DIR) + "\\ZlvTree.exe";
        // The build's output path may have forward slashes; they are turned for the command line.
        for (char &ch : exe)
            if (ch == '/')
                ch = '\\';
        std::string cmd = "\"" + exe + "\" " + args;
        STARTUPINFOA si = {};
    si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ADD_FAILURE() << "cannot start " << cmd;
            return nullptr;
        }
        CloseHandle(pi.hThread);
        // The handle stays open for the tests to wait on, and the tear-down closes it.
        processes.push_back(pi.hProcess);
        return pi.hProcess;
    }
    HWND StartServer()
    {
        char arg[32];
        // The client's window handle goes to the server as a decimal number on the command line.
        snprintf(arg, sizeof(arg), "%u", (unsigned)(UINT_PTR)client);
        if (!Start(arg))
            return nullptr;
        // The server counts as started once its window can be found by class and title. The lambda
        // stores the handle in server, which stays null if a minute passes without one.
        PumpUntil([&] { return (server = FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE)) != nullptr; }, 60000);
        return server;
    }
    bool WaitBatches(size_t n, DWORD ms)
    {
        return PumpUntil([&] { return g_batches.size() >= n; }, ms);
    }
    // Waits for a batch holding an item of message with file-system path fsPath (for a
    // removal: tree path ending in name).
    bool WaitItem(DWORD message, const std::string &fsPath, DWORD ms)
    {
        // Each round decodes all batches received so far, so an item that came before the call is
        // found as well.
        return PumpUntil(
            [&] {
                for (auto &b : g_batches)
                    if (FindFs(Items(b.data), message, fsPath))
                        return true;
                return false;
            },
            ms);
    }
    HWND client = nullptr;
    HWND server = nullptr;
    std::vector<HANDLE> processes;
};

TEST_F(TreeServerProcess, AttachGivesTheWholeTreeOnceParentsFirstAndTheLastDetachEndsIt)
{
    ASSERT_TRUE(StartServer());
    HANDLE process = processes[0];
    // a second start finds the running server and ends at once
    HANDLE second = Start("");
    ASSERT_TRUE(second);
    // Only the second process is waited for here; the first has to go on, as the attach below is
    // sent to its window.
    EXPECT_EQ(WaitForSingleObject(second, 60000), WAIT_OBJECT_0);

    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)client);
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)client);  // ignored
    ASSERT_TRUE(WaitBatches(1, 60000));
    // The condition is never true, so this just pumps messages for 3 seconds, time for a second
    // copy of the tree to show up if one were sent.
    PumpUntil([] { return false; }, 3000);
    ASSERT_EQ(g_batches.size(), 1u) << "a repeated attach does not send the tree again";
    EXPECT_EQ(g_batches[0].sender, server);
    std::vector<Item> items = Items(g_batches[0].data);
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0].message, (DWORD)ZlvTreeMsgNodeAdd);
    EXPECT_EQ(items[0].node.kind, (DWORD)ZLVTREE_KIND_DESKTOP);
    std::vector<std::string> seen;
    bool drive = false;
    // A client can build its tree in one pass only if each parent is known before its children.
    // For "Desktop\My Computer\C" the text before the last backslash, "Desktop\My Computer", must
    // be among the paths seen already; the desktop has no backslash and is exempt.
    for (auto &i : items) {
        EXPECT_EQ(i.message, (DWORD)ZlvTreeMsgNodeAdd);
        size_t cut = i.path.rfind('\\');
        if (cut != std::string::npos) {
            std::string parent = i.path.substr(0, cut);
            bool before = false;
            for (auto &s : seen)
                before = before || s == parent;
            EXPECT_TRUE(before) << i.path << " came before its parent";
        }
        seen.push_back(i.path);
        // A path of three characters is a bare drive root such as "c:\".
        if (i.node.kind == ZLVTREE_KIND_FIXED && i.fsPath.size() == 3)
            drive = true;
    }
    EXPECT_TRUE(drive) << "My Computer lists the fixed drives";
    EXPECT_TRUE(FindFs(items, ZlvTreeMsgNodeAdd, "c:\\windows")) << "drive c: is listed";

    PostMessageA(server, ZlvTreeMsgDetach, 0, (LPARAM)client);
    // Cleared so that the tear-down does not post a second detach to a window that is going away.
    server = nullptr;
    EXPECT_EQ(WaitForSingleObject(process, 30000), WAIT_OBJECT_0) << "the last detach ends the server";
    EXPECT_EQ(FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE), nullptr);
}

// A client that goes away without detaching (its program crashed) is dropped; the
// server does not run on for the rest of the session for clients that are all gone.
TEST_F(TreeServerProcess, ClientsThatAreGoneWithoutDetachingAreDroppedAndTheServerEnds)
{
    ASSERT_TRUE(StartServer());
    HANDLE process = processes[0];
    HWND other = MakeClient();
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)client);
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)other);
    // One batch for each client, as both windows collect into the same list; from here on both are
    // known to be attached.
    ASSERT_TRUE(WaitBatches(2, 60000));
    // one gone: the other keeps the server
    ZlvVMEpilogue(other);
    DestroyWindow(other);
    // A timeout of 0 only asks for the state, so that PumpUntil can go on dispatching between the
    // questions.
    auto ended = [&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; };
    // The wait is longer than the 10-second refresh, so the server has had an occasion to notice
    // the lost client and must still be running for the other.
    EXPECT_FALSE(PumpUntil(ended, 12000)) << "a client is still there";
    // the last gone as well, with no detach
    ZlvVMEpilogue(client);
    DestroyWindow(client);
    client = MakeClient();  // (for the fixture's tear-down)
    server = nullptr;
    EXPECT_TRUE(PumpUntil(ended, 30000)) << "the server ended";
    EXPECT_EQ(FindWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE), nullptr);
}

// Follows one server through an expand request and then through a folder made and removed on drive
// c:, with malformed requests first to show that it outlives them.
TEST_F(TreeServerProcess, ExpandedPathIsListedAndFoldersMadeOnDriveCComeAndGo)
{
    std::string root = WorkDir() + "\\expand";
    RemoveTree(root);
    MakeFolders(root, {"a", "b", "b\\c", "b\\c\\deep"});
    char pid[32];
    // The process id keeps the name apart from those of other runs, as this folder lies in the
    // root of the drive and not in the work folder.
    snprintf(pid, sizeof(pid), "c:\\zlvtree_watch_%lu", GetCurrentProcessId());
    std::string made = pid;
    RemoveTree(made);

    ASSERT_TRUE(StartServer());
    PostMessageA(server, ZlvTreeMsgAttach, 0, (LPARAM)client);
    ASSERT_TRUE(WaitBatches(1, 60000));

    // malformed requests are dropped: a path without its NUL, an empty record
    std::string bad = "c:\\windows";
    // The transport accepts both requests; it is the server that has to reject them. The size
    // given here leaves out the closing NUL, which the valid request further down includes.
    EXPECT_TRUE(ZlvVMPostMessage(client, server, ZlvTreeMsgExpandPath, 0, 0, bad.data(), (int)bad.size()));
    EXPECT_TRUE(ZlvVMPostMessage(client, server, ZlvTreeMsgOpenPath, 0, 0, nullptr, 0));

    EXPECT_TRUE(ZlvVMPostMessage(client, server, ZlvTreeMsgExpandPath, 0, 0, root.c_str(), (int)root.size() + 1));
    // the changes go out with the next sending (the 10-second refresh at the latest)
    EXPECT_TRUE(WaitItem(ZlvTreeMsgNodeAdd, root + "\\b\\c", 30000));
    EXPECT_TRUE(WaitItem(ZlvTreeMsgNodeAdd, root + "\\a", 1000));
    // Item "b\c" is already in, so a short look through the received batches is enough to see that
    // the deeper folder was not sent with it.
    EXPECT_FALSE(WaitItem(ZlvTreeMsgNodeAdd, root + "\\b\\c\\deep", 10))
        << "only one level below the expanded folder is listed";
    EXPECT_TRUE(IsWindow(server));

    // a folder made directly on drive c: reaches the client through the change watch
    ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
    EXPECT_TRUE(WaitItem(ZlvTreeMsgNodeAdd, made, 20000)) << "new folder announced";
    // Batches before this point are skipped, so that only a removal reported after the folder has
    // gone can count.
    size_t before = g_batches.size();
    ASSERT_TRUE(RemoveDirectoryA(made.c_str()));
    bool removed = PumpUntil(
        [&] {
            // The tree path shows the drive under its display name, so just the part after "c:\"
            // is compared, as the end of the path. The length test matters: for a path one
            // character shorter than that part, the unsigned difference would wrap to npos and
            // equal a failed rfind, a false match.
            for (size_t i = before; i < g_batches.size(); i++)
                for (auto &it : Items(g_batches[i].data))
                    if (it.message == ZlvTreeMsgNodeRemove && Upper(it.path).size() > made.size() - 3 &&
                        Upper(it.path).rfind(Upper(made.substr(3))) == it.path.size() - (made.size() - 3))
                        return true;
            return false;
        },
        20000);
    EXPECT_TRUE(removed) << "removed folder reported";
    RemoveTree(made);
    RemoveTree(root);
}

}  // namespace
