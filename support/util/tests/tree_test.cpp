// The folder tree on real windows: a tree made by CreateDirList2 in a frame that passes
// its notifications to DirListEventExec, the folder picker as a real modal dialog, the
// folder-tree server's protocol against a stand-in server window of the test (batches
// built byte by byte), network places through a fake enumerator, rename by label edit.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pixhub.h"

#include "testutil.h"
#include "tree_testutil.h"
#include "ui_testutil.h"
#include "zlvole.h"
#include "zlvtreeproto.h"
#include "zlvutil.h"
#include "zlvvm.h"

namespace {

// ---------------------------------------------------------------------------
// Batches as the server lays them out
// ---------------------------------------------------------------------------

void Put32(std::vector<BYTE> &b, DWORD v)
{
    // The low byte goes first, so 0x705 becomes 05 07 00 00, the byte order the golden batch below
    // spells out by hand.
    for (int i = 0; i < 4; i++)
        b.push_back((BYTE)(v >> (8 * i)));
}

// The closing NUL is part of what goes in, so NodeInfo has to count size() + 1 bytes for each text
// when it works out offsets.
void PutText(std::vector<BYTE> &b, const std::string &t)
{
    b.insert(b.end(), t.begin(), t.end());
    b.push_back(0);
}

// A node payload: head, then tree path, file-system path, tree name, file-system name.
std::vector<BYTE> NodeInfo(DWORD kind, DWORD flags, const std::string &treePath, const std::string &fsPath,
                           const std::string &treeName, const std::string &fsName)
{
    // The offsets are worked out before anything is written, because the head that holds them
    // comes first. The head is eight DWORDs, hence the start at 32. With the tree path
    // "Desktop\Gold1" (13 characters and a NUL) the file-system path lands at 32 + 14 = 46. The
    // order of the sums here must match the order of the PutText calls below.
    std::vector<BYTE> p;
    DWORD at = 32;
    DWORD treePathAt = at;
    at += (DWORD)treePath.size() + 1;
    DWORD fsPathAt = at;
    at += (DWORD)fsPath.size() + 1;
    DWORD treeNameAt = at;
    at += (DWORD)treeName.size() + 1;
    // Only the file-system name can be left out: offset 0 stands for "none". The other three
    // texts, when empty, still take one NUL byte and keep a real offset.
    DWORD fsNameAt = fsName.empty() ? 0 : at;
    Put32(p, kind);
    Put32(p, flags);
    Put32(p, treePathAt);
    Put32(p, fsPathAt);
    Put32(p, treeNameAt);
    Put32(p, fsNameAt);
    // The last two head fields, at bytes 24 and 28, are the NETRESOURCE offset and the scope. Zero
    // means the node carries no network record; the damaged-batch test patches byte 24 to point it
    // at bad places.
    Put32(p, 0);
    Put32(p, 0);
    PutText(p, treePath);
    PutText(p, fsPath);
    PutText(p, treeName);
    // This has to follow the same condition as fsNameAt above, or the head would point at a text
    // that is not there.
    if (!fsName.empty())
        PutText(p, fsName);
    return p;
}

// Two NUL-ended texts back to back, with no head and no offsets. The tests send it as form 0,
// mainly for removals; an empty file-system path leaves just its NUL.
std::vector<BYTE> PathPayload(const std::string &treePath, const std::string &fsPath)
{
    std::vector<BYTE> p;
    PutText(p, treePath);
    PutText(p, fsPath);
    return p;
}

// Builds one batch: an 8-byte head, then the items, each with a 16-byte head of its own. Item may
// be called any number of times; the count reaches the head only in Done, so the bytes are not
// ready to send before that.
struct Batch {
    // The batch head: the item count in the first four bytes, filled in by Done, then four
    // reserved bytes.
    std::vector<BYTE> bytes = std::vector<BYTE>(8, 0);
    DWORD items = 0;
    // claimed: the payload size written in the head (default: the real one)
    void Item(DWORD message, DWORD form, const std::vector<BYTE> &payload, long long claimed = -1)
    {
        // Padding is measured from the item's own start, not from the start of the batch.
        size_t start = bytes.size();
        Put32(bytes, message);
        Put32(bytes, form);
        // The wide signed type lets a test claim 0xFFFFFFFF as a true size: as a long long it is
        // positive, so it is not mistaken for the -1 that means "use the real size".
        Put32(bytes, claimed < 0 ? (DWORD)payload.size() : (DWORD)claimed);
        Put32(bytes, 0xCDCDCDCD);  // (reserved: any value)
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        // Item head plus payload, rounded up to a multiple of 8: 16 + n + 7 is the n + 23 here. A
        // payload of 14 gives 37 / 8 * 8 = 32, one of 72 gives 95 / 8 * 8 = 88. The real size is
        // used even when another is claimed, so a false claim leaves the next item where an honest
        // one would put it.
        size_t span = ((payload.size() + 23) / 8) * 8;
        while (bytes.size() - start < span)
            bytes.push_back(0xEE);  // padding: any value
        items++;
    }
    // A count can be forced to differ from the items really added, as Done(3) does on a batch of
    // two. The result is a copy, so the builder keeps its own bytes.
    std::vector<BYTE> Done(long long count = -1)
    {
        DWORD c = count < 0 ? items : (DWORD)count;
        memcpy(bytes.data(), &c, 4);
        return bytes;
    }
};

// ---------------------------------------------------------------------------
// A stand-in server window in this process
// ---------------------------------------------------------------------------

struct ServerLog {
    // The tree windows named in the lParam of the attach and detach messages, in order of arrival.
    std::vector<HWND> attached, detached;
    std::vector<std::string> opened;  // tree paths of 0x703 records
    std::vector<HWND> openSenders;
};
ServerLog g_server;

// The window belongs to the test's own thread, so posted messages reach this procedure only while
// the test pumps. A test has to pump before it reads g_server.
LRESULT CALLBACK FakeServerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == ZlvTreeMsgAttach)
        g_server.attached.push_back((HWND)lp);
    else if (msg == ZlvTreeMsgDetach)
        g_server.detached.push_back((HWND)lp);
    else if (msg == ZLVVM_MSG_ARRIVED) {
        // An arrived message is turned into a record that this procedure then owns and must
        // release with RasFree; the text is copied out before that.
        ZlvVMRecord *r = nullptr;
        if (ZlvVMTranslateMessage(w, msg, wp, lp, &r) && r) {
            // dataSize counts the closing NUL, so one byte is dropped. A size of 0 is kept from
            // wrapping round to a huge length and gives an empty string.
            if (r->message == ZlvTreeMsgOpenPath && r->data)
                g_server.opened.push_back(std::string((const char *)r->data, r->dataSize ? r->dataSize - 1 : 0));
            // The sender is noted for every record, whatever its message, so this list can grow
            // longer than the list of opened paths. The tests compare only the last entry of each.
            g_server.openSenders.push_back(r->sender);
            RasFree(r);
        }
        return 1;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

class FakeServer {
public:
    FakeServer()
    {
        // Drops what an earlier test left in the log, before the new window can receive anything.
        g_server = ServerLog();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = FakeServerProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = ZLVTREE_CLASS;
        RegisterClassA(&wc);
        // Without WS_VISIBLE the window is never shown. Class and title are the constants from the
        // protocol header, the same ones a real server window would be known by.
        window = CreateWindowA(ZLVTREE_CLASS, ZLVTREE_TITLE, WS_OVERLAPPED, -100, -100, 50, 50, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ZlvVMPrologue(window);
    }
    // The order matters: the message link is ended while the window handle is still valid, and the
    // window goes before its class, since Windows refuses to unregister a class that still has a
    // window. A class left behind would carry over into the next test.
    ~FakeServer()
    {
        ZlvVMEpilogue(window);
        DestroyWindow(window);
        UnregisterClassA(ZLVTREE_CLASS, GetModuleHandleA(nullptr));
    }
    // Posts a batch as if it came from the server, or from another window when one is given, then
    // pumps so that the tree has had time to handle it on return. A failed ASSERT leaves only this
    // function; the calling test runs on.
    void Send(HWND tree, const std::vector<BYTE> &batch, HWND from = nullptr)
    {
        ASSERT_EQ(ZlvVMPostMessage(from ? from : window, tree, ZlvTreeMsgBatch, 0, 0, batch.data(), (int)batch.size()),
                  1);
        PumpFor(150);
    }
    HWND window;
};

// ---------------------------------------------------------------------------
// Fixture: a tree in a frame, folders of the test's own
// ---------------------------------------------------------------------------

class TreeTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so no test works with an empty
    // root. The name "t" matters too: AMissingPathOpensTheFirstListableFolder expects an item with
    // that text.
    void SetUp() override
    {
        ResetTreeLog();
        root = TreeWorkFolder("t");
        ASSERT_FALSE(root.empty());
    }
    // Runs after the locals of the test body are gone, so a FakeServer is destroyed before the
    // tree is closed here, unless the test closes the tree itself. The language and the network
    // enumerator are process-wide settings and are put back for the next test.
    void TearDown() override
    {
        host.Close();
        ZlvUtilChgOption(0, 0);
        DirListSetNetEnumerator(nullptr);
    }
    std::string root;
    TreeHost host;
};

// The folders cover three cases side by side: b is the one opened, b2 has a sub-folder, b3 has
// none.
TEST_F(TreeTest, OpensAtTheFolderWithItsParentsListed)
{
    MakeFolders(root, {"a", "a\\b", "a\\b\\c", "a\\b2", "a\\b2\\deep", "a\\b3"});
    ASSERT_TRUE(host.Open(root + "\\a\\b", 0));
    HWND tree = host.tree;
    HTREEITEM cur = TreeView_GetSelection(tree);
    ASSERT_TRUE(cur);
    EXPECT_EQ(ItemText(tree, cur), "b");
    EXPECT_EQ(host.Text(), root + "\\a\\b") << "the text control shows the current folder";
    EXPECT_TRUE(SameFolder(CurrentDir(), root + "\\a\\b")) << "the current folder is the process's";
    // the parents are open; the folder's siblings are listed, sorted, each with an expand
    // button only when it has sub-folders
    HTREEITEM a = TreeView_GetParent(tree, cur);
    EXPECT_EQ(ItemText(tree, a), "a");
    EXPECT_TRUE(TreeView_GetItemState(tree, a, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(ChildTexts(tree, a), (std::vector<std::string>{"b", "b2", "b3"}));
    // b2 was never expanded, yet its sub-folder is already below it; that is what gives it an
    // expand button, while the empty b3 gets none.
    EXPECT_EQ(ChildTexts(tree, FindChild(tree, a, "b2")), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(ChildTexts(tree, FindChild(tree, a, "b3")).empty());
    // the chain up to the Desktop: a drive under My Computer under the Desktop
    std::vector<std::string> chain = PathTexts(tree, cur);
    // The least there can be is the Desktop, My Computer, a drive and one folder. Asserted,
    // because the lines below index into the vector.
    ASSERT_GE(chain.size(), 4u);
    EXPECT_EQ(chain[0], DesktopName());
    EXPECT_EQ(chain[1], ComputerName());
    // the current item shows the selected folder image, the others the plain one
    EXPECT_NE(ItemImage(tree, cur), ItemImage(tree, FindChild(tree, a, "b3")));
    SaveTreeShot(host, "tree_open");
}

TEST_F(TreeTest, TopHoldsMyComputerWithDrivesInLetterOrderAndTheNetwork)
{
    ASSERT_TRUE(host.Open(root, 0));
    HWND tree = host.tree;
    HTREEITEM desktop = TreeView_GetRoot(tree);
    ASSERT_TRUE(desktop);
    EXPECT_EQ(ItemText(tree, desktop), DesktopName());
    std::vector<std::string> top = ChildTexts(tree, desktop);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0], ComputerName());
    // every drive the system has, in drive-letter order
    HTREEITEM computer = FindChild(tree, desktop, ComputerName());
    std::vector<char> letters;
    for (char l = 'a'; l <= 'z'; l++) {
        char r[4] = {l, ':', '\\', 0};
        // GetDriveTypeA gives 0 for unknown and 1 for no such root; anything above that is a drive
        // the system has.
        if (GetDriveTypeA(r) > DRIVE_NO_ROOT_DIR)
            letters.push_back(l);
    }
    // One item for each letter found, so a missing drive and a doubled one both show up as a wrong
    // count.
    EXPECT_EQ(ChildCount(tree, computer), letters.size());
    EXPECT_NE(std::find(top.begin(), top.end(), NetworkName()), top.end()) << "the Network item";
}

TEST_F(TreeTest, SelectingAFolderMakesItCurrentAndCallsBack)
{
    MakeFolders(root, {"s", "s\\one", "s\\two"});
    ASSERT_TRUE(host.Open(root + "\\s\\one", 0));
    HWND tree = host.tree;
    HTREEITEM two = FindChild(tree, TreeView_GetParent(tree, TreeView_GetSelection(tree)), "two");
    ASSERT_TRUE(two);
    // Opening the tree may have logged selections of its own; they are cleared so that exactly one
    // is left to count.
    TreeLog().selections.clear();
    TreeView_SelectItem(tree, two);
    PumpFor(100);
    ASSERT_EQ(TreeLog().selections.size(), 1u);
    EXPECT_TRUE(SameFolder(TreeLog().selections[0], root + "\\s\\two"));
    // A selection made in the control reaches the callback together with its notification. When
    // the server removes the current folder, the callback comes without one, as
    // RemovingTheCurrentFolderMakesTheNextCandidateCurrent checks.
    EXPECT_TRUE(TreeLog().selectionHadNotification[0]);
    EXPECT_TRUE(SameFolder(CurrentDir(), root + "\\s\\two"));
    EXPECT_EQ(host.Text(), TreeLog().selections[0]);
    char out[512];
    EXPECT_EQ(DlgDirSelectEx2(host.frame, out, sizeof(out), kTreeId), 1);
    EXPECT_TRUE(SameFolder(out, root + "\\s\\two"));
}

// My Computer is no folder that could become current. The attempt to select it must leave the
// selection as it was and log no callback.
TEST_F(TreeTest, SelectingMyComputerTogglesItWithoutChangingTheFolder)
{
    ASSERT_TRUE(host.Open(root, 0));
    HWND tree = host.tree;
    HTREEITEM computer = FindChild(tree, TreeView_GetRoot(tree), ComputerName());
    HTREEITEM before = TreeView_GetSelection(tree);
    TreeLog().selections.clear();
    TreeView_SelectItem(tree, computer);
    PumpFor(100);
    EXPECT_EQ(TreeView_GetSelection(tree), before);
    EXPECT_TRUE(TreeLog().selections.empty());
    // the current folder lies below: closing My Computer is refused
    ToggleByButton(tree, computer);
    PumpFor(50);
    EXPECT_TRUE(TreeView_GetItemState(tree, computer, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(TreeTest, AMissingPathOpensTheFirstListableFolder)
{
    ASSERT_TRUE(host.Open(root + "\\no such folder", 0));
    // nothing became current for the path itself; a gone path is refused later too
    EXPECT_EQ(DlgDirList2(host.frame, (root + "\\still missing").c_str(), kTreeId, kTextId, nullptr), 0);
    EXPECT_EQ(DlgDirList2(host.frame, root.c_str(), kTreeId, kTextId, nullptr), 1);
    // "t" is the last part of the work folder made in SetUp, so the refused path in between left
    // the tree able to go on to a good one.
    EXPECT_EQ(ItemText(host.tree, TreeView_GetSelection(host.tree)), "t");
}

// The three levels below e are needed to see the listing run ahead: once x is expanded, y must
// already hold z, although y itself stays closed.
TEST_F(TreeTest, ExpandingListsAndCollapsingShowsTheClosedImage)
{
    MakeFolders(root, {"e", "e\\x", "e\\x\\y", "e\\x\\y\\z"});
    ASSERT_TRUE(host.Open(root + "\\e", 0));
    HWND tree = host.tree;
    HTREEITEM e = TreeView_GetSelection(tree);
    HTREEITEM x = FindChild(tree, e, "x");
    ASSERT_TRUE(x);
    // Taken while x is still closed, as the value to compare with after opening and again after
    // closing.
    int closedImage = ItemImage(tree, x);
    TreeView_Expand(tree, x, TVE_EXPAND);
    PumpFor(50);
    HTREEITEM y = FindChild(tree, x, "y");
    ASSERT_TRUE(y);
    EXPECT_EQ(ChildTexts(tree, y), (std::vector<std::string>{"z"}));
    EXPECT_NE(ItemImage(tree, x), closedImage) << "an open folder shows the open image";
    ToggleByButton(tree, x);
    // The expanded state is checked straight after the click, the image only after some pumping.
    EXPECT_FALSE(TreeView_GetItemState(tree, x, TVIS_EXPANDED) & TVIS_EXPANDED);
    PumpFor(50);
    EXPECT_EQ(ItemImage(tree, x), closedImage);
}

// Changes on disk are not looked for at once: one folder is removed and one made behind the tree's
// back, and the result is checked only after g has been closed and opened again.
TEST_F(TreeTest, AFolderGoneFromDiskLosesItsItemWhenListedAgain)
{
    MakeFolders(root, {"g", "g\\keep", "g\\gone"});
    ASSERT_TRUE(host.Open(root + "\\g", 0));
    HWND tree = host.tree;
    HTREEITEM g = TreeView_GetSelection(tree);
    ASSERT_TRUE(FindChild(tree, g, "gone"));
    ASSERT_TRUE(RemoveDirectoryA((root + "\\g\\gone").c_str()));
    MakeFolders(root, {"g\\new"});
    EXPECT_EQ(DlgDirList2(host.frame, (root + "\\g\\keep").c_str(), kTreeId, kTextId, nullptr), 1);
    EXPECT_EQ(DlgDirList2(host.frame, (root + "\\g").c_str(), kTreeId, kTextId, nullptr), 1);
    // closing and opening it again lists it again
    ToggleByButton(tree, g);
    ToggleByButton(tree, g);
    EXPECT_EQ(ChildTexts(tree, g), (std::vector<std::string>{"keep", "new"}));
    // a path that no longer exists loses its item at once
    ASSERT_TRUE(RemoveDirectoryA((root + "\\g\\keep").c_str()));
    // Here no second listing is needed: asking for a path that is gone returns 0 and takes its
    // item away in the same call.
    EXPECT_EQ(DlgDirList2(host.frame, (root + "\\g\\keep").c_str(), kTreeId, kTextId, nullptr), 0);
    EXPECT_FALSE(FindChild(tree, g, "keep"));
}

TEST_F(TreeTest, TheWatcherNoticesAFolderMadeInTheCurrentFolder)
{
    // The watcher is not in every build, so its absence skips the test rather than failing it.
    if (!WatcherPresent())
        GTEST_SKIP() << "this build of zlvutil has no folder-change watcher";
    MakeFolders(root, {"w"});
    ASSERT_TRUE(host.Open(root + "\\w", 1));
    HWND tree = host.tree;
    HTREEITEM w = TreeView_GetSelection(tree);
    // The folder is made only after the tree has settled, so that it cannot come from the first
    // listing and has to be noticed later.
    PumpFor(300);
    MakeFolders(root, {"w\\appeared"});
    bool seen = false;
    // At most 60 rounds of 100 ms, about 6 s or three polls of 2 s. The loop ends as soon as the
    // item shows up, so a quick watcher does not cost the full time.
    for (int i = 0; i < 60 && !seen; i++) {
        PumpFor(100);
        seen = FindChild(tree, w, "appeared") != nullptr;
    }
    EXPECT_TRUE(seen) << "within a few polls of 2 s";
    EXPECT_GE(TreeLog().changes, 1);
}

TEST_F(TreeTest, SetForceAddsTheMissingItemsOfAPath)
{
    MakeFolders(root, {"f"});
    ASSERT_TRUE(host.Open(root + "\\f", 0));
    // Only f exists; none of the three parts below it is on disk, so items for them can come only
    // from the forced call.
    std::string deep = root + "\\f\\not\\on\\disk";
    EXPECT_EQ(DlgDirSetForce2(host.frame, kTreeId, deep.c_str()), 1);
    HTREEITEM f = TreeView_GetSelection(host.tree);
    HTREEITEM n = FindChild(host.tree, f, "not");
    // Asserted, not expected, because the next searches start from this item.
    ASSERT_TRUE(n);
    ASSERT_TRUE(FindChild(host.tree, n, "on"));
    EXPECT_TRUE(FindChild(host.tree, FindChild(host.tree, n, "on"), "disk"));
    EXPECT_EQ(DlgDirSetForce2(host.frame, kTreeId, "nobackslash"), 0);
    EXPECT_EQ(DlgDirSetForce2(host.frame, kTreeId, "a\\b"), 0) << "neither a drive root nor \\\\server";
}

// ---------------------------------------------------------------------------
// Network places through a fake enumerator
// ---------------------------------------------------------------------------

struct FakeNet {
    // What the fake enumerator was asked, counted and listed in order. A test resets it before it
    // installs the fake.
    int opens = 0;
    std::vector<std::string> containers;  // remote name of each container opened ("" = top)
};
// A global for the same reason as g_server: the enumerator's callbacks are plain functions and get
// no pointer of the test's.
FakeNet g_net;

// The fake network: Top -> Workgroup "HOMEGROUP" -> servers \\ALPHA (shares pics, docs)
// and \\BETA.
struct FakeEntry {
    // One row for each child, tied to its parent by the parent's remote name, so the flat table
    // describes a tree.
    const char *container;  // remote name of the container ("" for the top)
    const char *remote;
    const char *comment;
    DWORD displayType;
};
// The order of the rows is the order in which children are handed out. pics stands before docs on
// purpose of the check below, which expects shares in this order and not sorted.
const FakeEntry kFakeNet[] = {
    {"", "HOMEGROUP", nullptr, RESOURCEDISPLAYTYPE_DOMAIN},
    {"HOMEGROUP", "\\\\ALPHA", "alpha box", RESOURCEDISPLAYTYPE_SERVER},
    {"HOMEGROUP", "\\\\BETA", nullptr, RESOURCEDISPLAYTYPE_SERVER},
    {"\\\\ALPHA", "\\\\ALPHA\\pics", nullptr, RESOURCEDISPLAYTYPE_SHARE},
    {"\\\\ALPHA", "\\\\ALPHA\\docs", nullptr, RESOURCEDISPLAYTYPE_SHARE},
};

// The state behind one enumeration handle: made by FakeOpen, read by FakeNext, deleted by
// FakeClose. done marks that the rows have been given out.
struct FakeEnum {
    std::string container;
    bool done;
};

// A null record, or one without a remote name, means the top of the network and is logged as "".
// The other calls get their container from the handle made here.
DWORD WINAPI FakeOpen(DWORD, DWORD type, DWORD, NETRESOURCEA *c, HANDLE *e)
{
    g_net.opens++;
    EXPECT_EQ(type, (DWORD)RESOURCETYPE_DISK);
    std::string name = c && c->lpRemoteName ? c->lpRemoteName : "";
    g_net.containers.push_back(name);
    *e = (HANDLE) new FakeEnum{name, false};
    return NO_ERROR;
}

// Gives all rows of the container in one call, laid out as WNetEnumResource does it: the records
// from the front of the buffer, their texts packed down from its end.
DWORD WINAPI FakeNext(HANDLE e, DWORD *count, void *buffer, DWORD *size)
{
    auto *f = (FakeEnum *)e;
    // The second call on a handle ends the enumeration; without this a caller that loops until
    // there are no more items would never stop.
    if (f->done)
        return ERROR_NO_MORE_ITEMS;
    f->done = true;
    std::vector<const FakeEntry *> rows;
    for (const FakeEntry &r : kFakeNet)
        if (f->container == r.container)
            rows.push_back(&r);
    // A container with no rows, such as \\BETA or a share, ends at once.
    if (rows.empty())
        return ERROR_NO_MORE_ITEMS;
    auto *out = (NETRESOURCEA *)buffer;
    // Starts just past the end of the buffer and moves down before each copy. With a buffer of
    // 16384 bytes, "\\ALPHA" (7 characters and a NUL) goes to 16376 and its comment "alpha box"
    // (10 bytes) to 16366.
    char *text = (char *)buffer + *size;
    for (size_t i = 0; i < rows.size(); i++) {
        // Clears the pointers too, so a row without a comment hands out a null lpComment.
        memset(&out[i], 0, sizeof(out[i]));
        out[i].dwDisplayType = rows[i]->displayType;
        out[i].dwType = RESOURCETYPE_DISK;
        text -= strlen(rows[i]->remote) + 1;
        strcpy(text, rows[i]->remote);
        out[i].lpRemoteName = text;
        if (rows[i]->comment) {
            text -= strlen(rows[i]->comment) + 1;
            strcpy(text, rows[i]->comment);
            out[i].lpComment = text;
        }
    }
    *count = (DWORD)rows.size();
    return NO_ERROR;
}

DWORD WINAPI FakeClose(HANDLE e)
{
    delete (FakeEnum *)e;
    return NO_ERROR;
}

TEST_F(TreeTest, NetworkPlacesComeFromTheEnumerator)
{
    g_net = FakeNet();
    ZlvNetEnumerator fake = {FakeOpen, FakeNext, FakeClose};
    // Installed before the tree is opened, so that the count of 0 opens checked below covers the
    // tree's start as well.
    ASSERT_EQ(DirListSetNetEnumerator(&fake), 1);
    ASSERT_TRUE(host.Open(root, 0));
    HWND tree = host.tree;
    HTREEITEM network = FindChild(tree, TreeView_GetRoot(tree), NetworkName());
    ASSERT_TRUE(network);
    EXPECT_EQ(g_net.opens, 0) << "nothing is enumerated before the Network is opened";
    // The placeholder lets the control draw an expand button without asking the network, which can
    // be slow, until someone opens the item.
    EXPECT_EQ(ChildCount(tree, network), 1u) << "a placeholder gives it an expand button";
    TreeView_Expand(tree, network, TVE_EXPAND);
    PumpFor(50);
    HTREEITEM group = FindChild(tree, network, "HOMEGROUP");
    ASSERT_TRUE(group);
    EXPECT_EQ(ChildTexts(tree, network), (std::vector<std::string>{"HOMEGROUP"})) << "the placeholder went";
    EXPECT_EQ(ChildCount(tree, group), 1u) << "a new container gets a placeholder";
    TreeView_Expand(tree, group, TVE_EXPAND);
    PumpFor(50);
    std::vector<std::string> servers = ChildTexts(tree, group);
    EXPECT_EQ(servers, (std::vector<std::string>{"ALPHA", "BETA"}));
    HTREEITEM alpha = FindChild(tree, group, "ALPHA");
    TreeView_Expand(tree, alpha, TVE_EXPAND);
    PumpFor(50);
    EXPECT_EQ(ChildTexts(tree, alpha), (std::vector<std::string>{"pics", "docs"}));
    // each share waits with a placeholder until it is opened
    EXPECT_EQ(ChildCount(tree, FindChild(tree, alpha, "pics")), 1u);
    // the enumerator was asked for the top, the group and the server, by their records
    ASSERT_GE(g_net.containers.size(), 3u);
    EXPECT_EQ(g_net.containers[0], "");
    EXPECT_NE(std::find(g_net.containers.begin(), g_net.containers.end(), "HOMEGROUP"), g_net.containers.end());
    EXPECT_NE(std::find(g_net.containers.begin(), g_net.containers.end(), "\\\\ALPHA"), g_net.containers.end());
    // a network container cannot become the current folder
    HTREEITEM before = TreeView_GetSelection(tree);
    // Like My Computer, a server cannot be current: the attempt must leave the selection
    // unchanged.
    TreeView_SelectItem(tree, alpha);
    PumpFor(50);
    EXPECT_EQ(TreeView_GetSelection(tree), before);
}

// ---------------------------------------------------------------------------
// The folder-tree server's protocol
// ---------------------------------------------------------------------------

TEST_F(TreeTest, AttachesAnnouncesAndDetaches)
{
    FakeServer server;
    MakeFolders(root, {"p", "p\\q"});
    ASSERT_TRUE(host.Open(root + "\\p", 0));
    PumpFor(200);
    ASSERT_EQ(g_server.attached, std::vector<HWND>{host.tree});
    // the current item's tree path, as the names from the Desktop down
    std::string treePath = TreePathOf(host.tree, TreeView_GetSelection(host.tree));
    ASSERT_FALSE(g_server.opened.empty());
    // Only the last announcement is compared, since opening the tree may announce more than one
    // path.
    EXPECT_EQ(g_server.opened.back(), treePath);
    EXPECT_EQ(g_server.openSenders.back(), host.tree);
    // opening a folder announces it too
    HTREEITEM q = FindChild(host.tree, TreeView_GetSelection(host.tree), "q");
    TreeView_SelectItem(host.tree, q);
    PumpFor(200);
    EXPECT_EQ(g_server.opened.back(), treePath + "\\q");
    // Kept aside before closing, because the detach message is compared with the old handle.
    HWND tree = host.tree;
    host.Close();
    PumpFor(100);
    EXPECT_EQ(g_server.detached, std::vector<HWND>{tree});
}

TEST_F(TreeTest, BatchItemsAddRemoveAndRenameDrives)
{
    FakeServer server;
    MakeFolders(root, {"r", "r\\child"});
    ASSERT_TRUE(host.Open(root + "\\r", 0));
    HWND tree = host.tree;
    HTREEITEM r = TreeView_GetSelection(tree);
    std::string rPath = TreePathOf(tree, r);
    std::string fsR = root + "\\r";
    // Kind 13 is a folder and flag 1 asks for sorting. The three items are one that is new, one
    // the tree already has and one whose parent it does not know; only the first may change the
    // tree.
    Batch b;
    b.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 1, rPath + "\\server made", fsR + "\\server made", "server made", "server made"));
    b.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 1, rPath + "\\child", fsR + "\\child", "child", "child"));  // present
    b.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 1, "Nowhere\\Unknown\\x", "c:\\x", "x", "x"));  // unknown parent
    server.Send(tree, b.Done());
    EXPECT_EQ(ChildTexts(tree, r), (std::vector<std::string>{"child", "server made"}));
    // a removal by tree path
    Batch rm;
    // The folder never existed on disk; the removal needs nothing but its tree path to find the
    // item.
    rm.Item(ZlvTreeMsgNodeRemove, 0, PathPayload(rPath + "\\server made", fsR + "\\server made"));
    server.Send(tree, rm.Done());
    EXPECT_EQ(ChildTexts(tree, r), (std::vector<std::string>{"child"}));
    // a drive added again under a new label renames the drive's item; an update does the
    // same and drops its children
    HTREEITEM computer = FindChild(tree, TreeView_GetRoot(tree), ComputerName());
    std::string computerPath = TreePathOf(tree, computer);
    // the drive of the work folder: the third item on the current folder's way down
    HTREEITEM drive = r;
    // Climbs from the current folder until the parent is My Computer; the item reached is the
    // drive. If My Computer is never met, the walk ends at null and the assertion below reports
    // it.
    while (drive && TreeView_GetParent(tree, drive) != computer)
        drive = TreeView_GetParent(tree, drive);
    ASSERT_TRUE(drive);
    std::string fsDrive = root.substr(0, 2);
    Batch relabel;
    // The tree path carries the new label, under which no item exists yet, so the existing drive
    // cannot be found by that path. The check below reads the old item handle: it passes only if
    // that very item was renamed.
    relabel.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(8, 1, computerPath + "\\NEWLABEL (" + fsDrive + ")", fsDrive + "\\",
                                                "NEWLABEL (" + fsDrive + ")", fsDrive));
    server.Send(tree, relabel.Done());
    EXPECT_EQ(ItemText(tree, drive), "NEWLABEL (" + fsDrive + ")");
}

TEST_F(TreeTest, BatchItemSpansAndCountsAsTheServerLaysThemOut)
{
    FakeServer server;
    ASSERT_TRUE(host.Open(root, 0));
    HWND tree = host.tree;
    HTREEITEM desktop = TreeView_GetRoot(tree);
    // The golden bytes spell out "Desktop" letter by letter, so the test can go on only where the
    // tree's root has that name.
    ASSERT_EQ(ItemText(tree, desktop), "Desktop") << "the golden bytes below name it";
    // A batch written out byte by byte: count 2; a form-0 addition "Desktop\Gold0"
    // (payload 14 bytes: span (14 + 23) / 8 * 8 = 32) and a form-1 addition of
    // "Desktop\Gold1" (payload 72 bytes: span 88, no padding).
    const BYTE golden[] = {
        2, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA,  // count 2, reserved
        // item 1: 0x705, form 0, payload 14, reserved
        0x05, 0x07, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0x11, 0x11, 0x11, 0x11,
        'D', 'e', 's', 'k', 't', 'o', 'p', '\\', 'G', 'o', 'l', 'd', '0', 0,  // 14 bytes
        0xEE, 0xEE,                                                          // padding to 32
        // item 2: 0x705, form 1, payload 72, reserved
        0x05, 0x07, 0, 0, 1, 0, 0, 0, 72, 0, 0, 0, 0x22, 0x22, 0x22, 0x22,
        13, 0, 0, 0,   // kind: folder
        1, 0, 0, 0,    // flags: sort
        32, 0, 0, 0,   // tree path at 32
        46, 0, 0, 0,   // file-system path at 46
        60, 0, 0, 0,   // tree name at 60
        66, 0, 0, 0,   // file-system name at 66
        0, 0, 0, 0,    // no NETRESOURCE
        0, 0, 0, 0,    // scope
        'D', 'e', 's', 'k', 't', 'o', 'p', '\\', 'G', 'o', 'l', 'd', '1', 0,  // 32..45
        'C', ':', '\\', 'G', 'o', 'l', 'd', '1', 'x', 'y', 'z', 'w', 'v', 0,  // 46..59
        'G', 'o', 'l', 'd', '1', 0,                                            // 60..65
        'G', 'o', 'l', 'd', '1', 0,                                            // 66..71: the payload's end
    };
    // Guards the hand-written array: 8 for the batch head, 32 and 88 for the items, 128 in all. A
    // byte lost while editing stops the build instead of sending a wrong batch.
    static_assert(sizeof(golden) == 8 + 32 + 88, "two items of 32 and 88 bytes");
    server.Send(tree, std::vector<BYTE>(golden, golden + sizeof(golden)));
    std::vector<std::string> top = ChildTexts(tree, desktop);
    EXPECT_NE(std::find(top.begin(), top.end(), "Gold0"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "Gold1"), top.end());

    // Our own builder gives the same bytes for the same items.
    Batch b;
    std::vector<BYTE> p0 = PathPayload("Desktop\\Gold0", "");
    // PathPayload gives 13 + 1 bytes for the tree path and 1 for the empty second text, 15 in all;
    // without the last one it is the 14 of the golden item.
    p0.pop_back();  // (the form-0 payload above carries the tree path only)
    b.Item(ZlvTreeMsgNodeAdd, 0, p0);
    EXPECT_EQ(b.bytes.size(), 8u + 32u) << "a payload of 14 takes 32 bytes";
    Batch sizes;
    // 9 and 8 lie on either side of a rounding step: (9 + 23) / 8 * 8 = 32, but (8 + 23) / 8 * 8 =
    // 24.
    sizes.Item(ZlvTreeMsgNodeAdd, 0, std::vector<BYTE>(9, 'a'));
    EXPECT_EQ(sizes.bytes.size(), 8u + 32u) << "payload 9: 32 bytes";
    Batch sizes8;
    sizes8.Item(ZlvTreeMsgNodeAdd, 0, std::vector<BYTE>(8, 'a'));
    EXPECT_EQ(sizes8.bytes.size(), 8u + 24u) << "payload 8: 24 bytes";

    // Count 3 with room for only 2 items: the 2 are applied.
    Batch three;
    three.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 0, "Desktop\\Three1", "", "Three1", "Three1"));
    three.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 0, "Desktop\\Three2", "", "Three2", "Three2"));
    // The head claims one item more than the batch holds, so the reader has to stop at the end of
    // the bytes and not at the count.
    server.Send(tree, three.Done(3));
    top = ChildTexts(tree, desktop);
    EXPECT_NE(std::find(top.begin(), top.end(), "Three1"), top.end());
    EXPECT_NE(std::find(top.begin(), top.end(), "Three2"), top.end());
}

// Damaged batches: each case holds one bad item before a good one; nothing is applied
// from the bad item, and the tree stays usable.
TEST_F(TreeTest, DamagedBatchItemsAreNotApplied)
{
    FakeServer server;
    ASSERT_TRUE(host.Open(root, 0));
    HWND tree = host.tree;
    HTREEITEM desktop = TreeView_GetRoot(tree);
    ASSERT_EQ(ItemText(tree, desktop), "Desktop");
    // Sent after each bad item. Whether it arrives shows if the reader could still find the start
    // of the next item.
    std::vector<BYTE> good = NodeInfo(13, 0, "Desktop\\Fine", "", "Fine", "Fine");
    struct Case {
        const char *what;
        std::vector<BYTE> payload;
        long long claimed;  // payload size written in the head
        bool goodAfter;     // the good item after it still applies
    };
    std::vector<BYTE> base = NodeInfo(13, 0, "Desktop\\Bad", "", "Bad", "Bad");
    // Copies the sound payload and overwrites one DWORD of its head. field is a byte offset: 0 is
    // the kind, 8 the tree path, 16 the tree name, 24 the NETRESOURCE.
    auto with = [&](int field, DWORD value) {
        std::vector<BYTE> p = base;
        memcpy(p.data() + field, &value, 4);
        return p;
    };
    // The last byte of the payload is the NUL of the file-system name, the text that stands last.
    std::vector<BYTE> noNul = base;
    noNul.back() = 'X';  // the last text runs to the end of the payload
    // The first four cases lie about the payload size, so the next item cannot be found and the
    // good one is lost as well. The rest are sound in size and bad inside, so only they are
    // dropped. In 32 bits 0xFFFFFFF0 + 23 wraps to 7, a span of 0. The base payload has 32 + 12 +
    // 1 + 4 + 4 = 53 bytes: a tree name at 53 starts just past its end, and a NETRESOURCE at 49
    // has 4 bytes left.
    std::vector<Case> cases = {
        {"payload size wraps in 32 bits", base, 0xFFFFFFF0LL, false},
        {"payload size 0xFFFFFFFF", base, 0xFFFFFFFFLL, false},
        {"payload size beyond the batch", base, 100000, false},
        {"payload size 0", base, 0, false},
        {"kind 200", with(0, 200), -1, true},
        {"tree path offset beyond the payload", with(8, 5000), -1, true},
        {"tree name offset inside the head's end", with(16, (DWORD)base.size()), -1, true},
        {"NETRESOURCE offset beyond the payload", with(24, (DWORD)base.size() - 4), -1, true},
        {"NETRESOURCE offset that wraps", with(24, 0xFFFFFFF0u), -1, true},
        {"text without its NUL", noNul, -1, true},
        {"payload shorter than the node head", std::vector<BYTE>(20, 0), -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // (a fresh name each time, so that an item the tree took would show)
        Batch b;
        b.Item(ZlvTreeMsgNodeAdd, 1, c.payload, c.claimed);
        b.Item(ZlvTreeMsgNodeAdd, 1, good);
        server.Send(tree, b.Done());
        std::vector<std::string> top = ChildTexts(tree, desktop);
        EXPECT_EQ(std::find(top.begin(), top.end(), "Bad"), top.end());
        EXPECT_EQ(std::find(top.begin(), top.end(), "Fine") != top.end(), c.goodAfter);
        // The good item is taken out again, so that the next case starts without it; left in
        // place, it would look as if every later batch had applied it.
        if (HTREEITEM fine = FindChild(tree, desktop, "Fine")) {
            Batch rm;
            rm.Item(ZlvTreeMsgNodeRemove, 0, PathPayload("Desktop\\Fine", ""));
            server.Send(tree, rm.Done());
            ASSERT_FALSE(FindChild(tree, desktop, "Fine"));
            (void)fine;
        }
    }
    // a batch shorter than its head, and one from a window that is not the server
    server.Send(tree, std::vector<BYTE>{1, 0, 0});
    // A window of the same process with the same message link as the server. It differs from the
    // server in nothing but its handle, so the refusal must come from the sender check.
    HWND stranger = MakeFrame("stranger", 0, 0, 10, 10);
    ZlvVMPrologue(stranger);
    Batch b;
    b.Item(ZlvTreeMsgNodeAdd, 1, NodeInfo(13, 0, "Desktop\\Stranger", "", "Stranger", "Stranger"));
    server.Send(tree, b.Done(), stranger);
    EXPECT_FALSE(FindChild(tree, desktop, "Stranger")) << "only the server changes the tree";
    ZlvVMEpilogue(stranger);
    DestroyWindow(stranger);
}

TEST_F(TreeTest, RemovingTheCurrentFolderMakesTheNextCandidateCurrent)
{
    FakeServer server;
    MakeFolders(root, {"c", "c\\first", "c\\second"});
    ASSERT_TRUE(host.Open(root + "\\c\\first", 0));
    HWND tree = host.tree;
    // Read before the removal, while the item still exists.
    std::string firstPath = TreePathOf(tree, TreeView_GetSelection(tree));
    TreeLog().selections.clear();
    Batch rm;
    // Only the tree is told; the folder stays on disk. The change of the current folder therefore
    // comes from the batch alone.
    rm.Item(ZlvTreeMsgNodeRemove, 0, PathPayload(firstPath, root + "\\c\\first"));
    server.Send(tree, rm.Done());
    HTREEITEM cur = TreeView_GetSelection(tree);
    EXPECT_EQ(ItemText(tree, cur), "second") << "the next sibling";
    ASSERT_EQ(TreeLog().selections.size(), 1u);
    EXPECT_TRUE(SameFolder(TreeLog().selections[0], root + "\\c\\second"));
    EXPECT_FALSE(TreeLog().selectionHadNotification[0]);
    // the last child gone: its parent
    std::string secondPath = TreePathOf(tree, cur);
    Batch rm2;
    // An empty file-system path is enough here: the tree path alone names the item.
    rm2.Item(ZlvTreeMsgNodeRemove, 0, PathPayload(secondPath, ""));
    server.Send(tree, rm2.Done());
    EXPECT_EQ(ItemText(tree, TreeView_GetSelection(tree)), "c");
}

// ---------------------------------------------------------------------------
// Rename by label edit
// ---------------------------------------------------------------------------

TEST_F(TreeTest, RenamesAFolderByEditingItsLabel)
{
    MakeFolders(root, {"n", "n\\old", "n\\other"});
    ASSERT_TRUE(host.Open(root + "\\n\\other", 0));
    HWND tree = host.tree;
    // (the folders renamed below must be the test's own)
    ASSERT_EQ(ItemText(tree, TreeView_GetSelection(tree)), "other");
    HTREEITEM n = TreeView_GetParent(tree, TreeView_GetSelection(tree));
    ASSERT_TRUE(EditLabel(tree, FindChild(tree, n, "old"), "renamed"));
    EXPECT_TRUE(IsFolder(root + "\\n\\renamed"));
    EXPECT_FALSE(IsFolder(root + "\\n\\old"));
    // Siblings stay sorted after the rename: "old" stood before "other", "renamed" stands after
    // it.
    EXPECT_EQ(ChildTexts(tree, n), (std::vector<std::string>{"other", "renamed"}));
    // the same name in another case changes nothing
    ASSERT_TRUE(EditLabel(tree, FindChild(tree, n, "renamed"), "RENAMED"));
    EXPECT_EQ(ChildTexts(tree, n), (std::vector<std::string>{"other", "renamed"}));
}

TEST_F(TreeTest, RenamingTheCurrentFolderFirstMakesItsParentCurrent)
{
    MakeFolders(root, {"m", "m\\cur"});
    ASSERT_TRUE(host.Open(root + "\\m\\cur", 0));
    HWND tree = host.tree;
    ASSERT_EQ(ItemText(tree, TreeView_GetSelection(tree)), "cur");
    TreeLog().selections.clear();
    ASSERT_TRUE(EditLabel(tree, TreeView_GetSelection(tree), "moved"));
    EXPECT_TRUE(IsFolder(root + "\\m\\moved"));
    ASSERT_FALSE(TreeLog().selections.empty());
    // The first callback names the parent: m becomes current before the folder is renamed. The
    // selection then stays on m and does not move to the new name.
    EXPECT_TRUE(SameFolder(TreeLog().selections[0], root + "\\m"));
    EXPECT_EQ(ItemText(tree, TreeView_GetSelection(tree)), "m");
}

// A new name that would take the folder elsewhere is refused with the rename message.
TEST_F(TreeTest, ARenameThatLeavesTheFolderIsRefused)
{
    MakeFolders(root, {"k", "k\\sub", "k\\sub\\stay"});
    ASSERT_TRUE(host.Open(root + "\\k\\sub", 0));
    HWND tree = host.tree;
    ASSERT_EQ(ItemText(tree, TreeView_GetSelection(tree)), "sub");
    HTREEITEM stay = FindChild(tree, TreeView_GetSelection(tree), "stay");
    // A step up with a new name, a path of two parts, a drive prefix and the bare parent: each
    // would make the new path point somewhere other than a sibling of stay.
    for (const char *name : {"..\\escaped", "a\\b", "c:x", ".."}) {
        SCOPED_TRACE(name);
        // Set up before the edit, because the refusal shows a modal box inside EditLabel; that
        // call returns only once the box has been answered.
        SameThreadAnswerer a([](HWND d) { ClickButton(d, IDOK); });
        ASSERT_TRUE(EditLabel(tree, stay, name));
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, L"Rename Folder");
        EXPECT_TRUE(a.seen.HasText(L"Can't rename ."));
        EXPECT_TRUE(IsFolder(root + "\\k\\sub\\stay"));
        // Where "..\escaped" would have put the folder: one level up from k\sub.
        EXPECT_FALSE(IsFolder(root + "\\k\\escaped"));
    }
    // drives, the Desktop and My Documents take no label edit
    EXPECT_FALSE(TreeView_EditLabel(tree, TreeView_GetRoot(tree)) && GetFocus() == TreeView_GetEditControl(tree) &&
                 TreeView_GetEditControl(tree));
    // TRUE cancels, so an edit that did start would be thrown away without renaming anything.
    TreeView_EndEditLabelNow(tree, TRUE);
}

TEST_F(TreeTest, RightClickOnANetworkItemSaysItCannotRunInBothLanguages)
{
    for (int language : {0, 1}) {
        // Set before the tree is opened, and the tree is closed at the end of each round, so each
        // language gets a tree of its own. TearDown puts language 0 back.
        ZlvUtilChgOption(language, 0);
        ASSERT_TRUE(host.Open(root, 0));
        HWND tree = host.tree;
        HTREEITEM computer = FindChild(tree, TreeView_GetRoot(tree), ComputerName());
        SameThreadAnswerer a([](HWND d) { ClickButton(d, IDOK); }, language ? "exec_j" : "exec_e");
        RightClickItem(host, computer);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, language ? L"フォルダの実行" : L"Execute Folder");
        EXPECT_TRUE(a.seen.HasText(language ? L"このフォルダの実行は、出来ませんでした。" : L"Can't execute ."));
        host.Close();
    }
}

// ---------------------------------------------------------------------------
// The folder picker
// ---------------------------------------------------------------------------

class PickerTest : public TreeTest {};

TEST_F(PickerTest, ChoosesAnotherFolderInBothLanguages)
{
    MakeFolders(root, {"pick", "pick\\from", "pick\\to"});
    HWND owner = MakeFrame("picker owner", 40, 40, 400, 300);
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        ZlvUtilChgOption(language, 0);
        // Goes in as the starting folder and comes out as the chosen one, so it is filled afresh
        // for each language.
        char path[512];
        lstrcpyA(path, (root + "\\pick\\from").c_str());
        std::string shownText;
        // The picker is modal and does not return until it is closed, so the answer runs from
        // inside its message loop on this same thread. The captured locals are still alive then,
        // since the call below has not returned.
        SameThreadAnswerer a(
            [&](HWND d) {
                HWND tree = GetDlgItem(d, 1000);
                char text[512];
                GetDlgItemTextA(d, 1001, text, sizeof(text));
                // Read before the selection moves, so it shows the folder the dialog opened at.
                shownText = text;
                HTREEITEM from = TreeView_GetSelection(tree);
                HTREEITEM to = from ? FindChild(tree, TreeView_GetParent(tree, from), "to") : nullptr;
                if (to)
                    TreeView_SelectItem(tree, to);
                UpdateWindow(d);
                PumpFor(300);
                SaveScreenShot(SeenRect(d), language ? "picker_j" : "picker_e");
                ClickButton(d, IDOK);
            });
        // 1 means that a folder other than the starting one was chosen; path then holds it.
        EXPECT_EQ(GetDirNameWithList2(owner, nullptr, path, 512), 1);
        // Makes sure the dialog was really seen and answered before a.seen is read.
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, language ? L"フォルダ名の参照" : L"Get Folder Name");
        EXPECT_TRUE(a.seen.HasText(language ? L"ｷｬﾝｾﾙ" : L"Cancel"));
        EXPECT_TRUE(SameFolder(shownText, root + "\\pick\\from"));
        EXPECT_TRUE(SameFolder(path, root + "\\pick\\to"));
    }
    DestroyWindow(owner);
}

// OK without a change counts the same as Cancel: the call returns 0 and leaves the path byte for
// byte as it was. The title passed in takes the place of the standard caption.
TEST_F(PickerTest, OkOnTheSameFolderOrCancelGivesZero)
{
    MakeFolders(root, {"same"});
    HWND owner = MakeFrame("picker owner", 40, 40, 400, 300);
    for (int button : {IDOK, IDCANCEL}) {
        char path[512];
        lstrcpyA(path, (root + "\\same").c_str());
        std::string before = path;
        SameThreadAnswerer a([&](HWND d) { ClickButton(d, button); });
        EXPECT_EQ(GetDirNameWithList22(owner, "Pick one", path, 512, 1), 0);
        ASSERT_TRUE(a.Wait());
        EXPECT_EQ(a.seen.caption, L"Pick one");
        EXPECT_EQ(std::string(path), before);
    }
    DestroyWindow(owner);
}

TEST_F(PickerTest, APathOnAMissingDriveOpensAtTheFirstFixedDrive)
{
    char missing = 0;
    // Searches down from z, where free letters are likeliest, and stops at the first one without a
    // drive.
    for (char l = 'z'; l >= 'd' && !missing; l--) {
        char r[4] = {l, ':', '\\', 0};
        if (GetDriveTypeA(r) <= DRIVE_NO_ROOT_DIR)
            missing = l;
    }
    // On a system with every letter from d to z in use there is no path to test with.
    ASSERT_TRUE(missing);
    char firstFixed[4] = "";
    // Searches upward and keeps the first fixed drive as a root such as "c:\", the form the
    // dialog's text is compared with.
    for (char l = 'a'; l <= 'z' && !firstFixed[0]; l++) {
        char r[4] = {l, ':', '\\', 0};
        if (GetDriveTypeA(r) == DRIVE_FIXED)
            lstrcpyA(firstFixed, r);
    }
    char path[512];
    wsprintfA(path, "%c:\\gone\\away", missing);
    std::string shown;
    SameThreadAnswerer a([&](HWND d) {
        char text[512];
        GetDlgItemTextA(d, 1001, text, sizeof(text));
        shown = text;
        ClickButton(d, IDOK);
    });
    // OK is pressed without picking anything, yet the result is 1: the folder the dialog fell back
    // to differs from the path passed in, unlike in OkOnTheSameFolderOrCancelGivesZero.
    EXPECT_EQ(GetDirNameWithList(nullptr, path, 512), 1);
    ASSERT_TRUE(a.Wait());
    // Compared without regard to case, because the root above is built from a lower-case letter.
    EXPECT_EQ(lstrcmpiA(shown.c_str(), firstFixed), 0) << shown;
    EXPECT_EQ(lstrcmpiA(path, firstFixed), 0);
}

}  // namespace
