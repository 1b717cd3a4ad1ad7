// The folder-tree server's nodes, their paths, the items that describe them, the
// pending-item queues and the client list.
#include <windows.h>
#include <string.h>

#include "pixhub.h"
#include "strutil.h"
#include "tree_server.h"
#include "zlvvm.h"

// The root node is a member of this object and not a block of its own, so FreeSubtree does not
// pass it to RasFree.
TreeServer g_tree;

// Recognised by comparing keys, so a folder of this name would be taken for the placeholder. It
// must not contain a backslash, since TreeNewNode keeps just the part after the last one.
const char kPlaceholderName[] = "zelvar made dummy folder for expand flag";

namespace {

const int kPathBytes = 2048;

// One pending item: head fields and the payload behind them (one RasMalloc block).
struct QueueItem {
    DWORD message;  // ZlvTreeMsgNodeAdd / Remove / Update
    DWORD form;     // ZLVTREE_FORM_...
    DWORD size;     // payload bytes
    // The block is allocated as the offset of this field plus size, so it runs on past the
    // declared single byte.
    BYTE payload[1];
};

}  // namespace

// Pending items of one addressee (0 = every client).
struct Queue {
    HWND addressee;
    int count;
    int cap;           // 4, doubling
    QueueItem **items;
};

namespace {

// The copy belongs to the caller and is released with RasFree; null means no memory.
char *Dup(const char *text)
{
    size_t n = strlen(text);
    char *p = (char *)RasMalloc((int)n + 1);
    if (p)
        memcpy(p, text, n + 1);
    return p;
}

// The text after the last backslash (double-byte aware).
const char *AfterLastBackslash(const char *text)
{
    // The result points into text and is no copy. A text ending in a backslash, such as "c:\",
    // gives an empty string, which TreeNewNode and TreeSetKey treat as having no name.
    int at = StrFindChar(text, (int)strlen(text), '\\', 0);
    return at >= 0 ? text + at + 1 : text;
}

// "\\server" with no further backslash.
bool IsServerName(const char *name)
{
    // "\\srv" qualifies, "\\srv\pics" and a bare "\\" do not. The tests run left to right and stop
    // at the terminator, so short names are not read past their end.
    return name[0] == '\\' && name[1] == '\\' && name[2] && StrFindChar(name + 2, (int)strlen(name + 2), '\\', 1) < 0;
}

// Grows *array of count elements to hold one more (4, doubling); false on no memory.
bool Grow(void **array, int count, int *cap, int elemSize)
{
    // Capacity goes 0, 4, 8, 16. On failure the old array and its capacity are untouched. After
    // growth the elements live at a new address, so pointers to them taken earlier are invalid.
    if (count < *cap)
        return true;
    int newCap = *cap ? *cap * 2 : 4;
    void *bigger = RasMalloc(newCap * elemSize);
    if (!bigger)
        return false;
    if (*array) {
        memcpy(bigger, *array, (size_t)count * elemSize);
        RasFree(*array);
    }
    *array = bigger;
    *cap = newCap;
    return true;
}

// The addressee is left in place and the rest reset, so the entry counts as an empty queue
// afterwards.
void FreeQueue(Queue *q)
{
    for (int i = 0; i < q->count; i++)
        RasFree(q->items[i]);
    if (q->items)
        RasFree(q->items);
    q->items = nullptr;
    q->count = q->cap = 0;
}

// The result points into the queue array and holds until Grow or DropQueue moves its elements.
Queue *FindQueue(HWND addressee)
{
    for (int i = 0; i < g_tree.queueCount; i++)
        if (g_tree.queues[i].addressee == addressee)
            return &g_tree.queues[i];
    return nullptr;
}

// The last queue fills the gap: of three, dropping number 0 puts number 2 in its place. The order
// of queues carries no meaning.
void DropQueue(HWND addressee)
{
    for (int i = 0; i < g_tree.queueCount; i++) {
        if (g_tree.queues[i].addressee == addressee) {
            FreeQueue(&g_tree.queues[i]);
            g_tree.queues[i] = g_tree.queues[--g_tree.queueCount];
            return;
        }
    }
}

// The payload is copied, so the caller keeps its own block. The queue for an addressee is created
// with its first item.
void Queue1(HWND addressee, DWORD message, DWORD form, const BYTE *payload, DWORD size)
{
    // With no client attached, items for everyone have no reader; whoever attaches later is sent
    // the whole tree.
    if (!addressee && g_tree.clientCount == 0)
        return;
    Queue *q = FindQueue(addressee);
    if (!q) {
        if (!Grow((void **)&g_tree.queues, g_tree.queueCount, &g_tree.queueCap, sizeof(Queue)))
            return;
        q = &g_tree.queues[g_tree.queueCount++];
        // The slot may still hold the bytes of a queue that DropQueue moved elsewhere. Without
        // clearing, two queues would share one items array.
        memset(q, 0, sizeof(*q));
        q->addressee = addressee;
    }
    if (!Grow((void **)&q->items, q->count, &q->cap, sizeof(QueueItem *)))
        return;
    QueueItem *item = (QueueItem *)RasMalloc((int)(offsetof(QueueItem, payload) + size));
    if (!item)
        return;  // the item is lost; the client lacks it until the node is listed again
    item->message = message;
    item->form = form;
    item->size = size;
    memcpy(item->payload, payload, size);
    q->items[q->count++] = item;
}

// Takes the node out of its parent's list but leaves its own children attached. For a node without
// a parent nothing happens.
void UnlinkNode(ZlvTreeNode *node)
{
    ZlvTreeNode *parent = node->parent;
    if (!parent)
        return;
    if (node->prev)
        node->prev->next = node->next;
    else
        parent->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        parent->last = node->prev;
    parent->childCount--;
    node->parent = node->prev = node->next = nullptr;
}

// Frees children before their parent and does not touch the links of the node's own siblings, so
// the node must already be unlinked.
void FreeSubtree(ZlvTreeNode *node)
{
    while (node->first) {
        ZlvTreeNode *c = node->first;
        UnlinkNode(c);
        FreeSubtree(c);
    }
    // The shortcuts in g_tree are cleared as their nodes go, since other functions test them for
    // null before use.
    if (node == g_tree.desktop)
        g_tree.desktop = nullptr;
    if (node == g_tree.myDocuments)
        g_tree.myDocuments = nullptr;
    if (node == g_tree.network)
        g_tree.network = nullptr;
    if (node == g_tree.myComputer)
        g_tree.myComputer = nullptr;
    // The two names may be one shared block, which must be freed once.
    if (node->fs && node->fs != node->key)
        RasFree(node->fs);
    if (node->key)
        RasFree(node->key);
    // The record, the NETRESOURCE and its texts form a single block, so this one call releases
    // them all.
    if (node->net)
        RasFree(node->net);
    if (node != &g_tree.root)
        RasFree(node);
}

// Compares the first length bytes of a component with a whole name, case ignored.
bool SameName(const char *name, const char *component, int length)
{
    // The component need not be terminated: for "pics\a" with length 4, just "pics" is compared.
    // Lengths are checked first, so a longer name with the same beginning does not match.
    return name && (int)strlen(name) == length && StrSameName(LOCALE_SYSTEM_DEFAULT, name, length, component, length);
}

// Length of the first component of path (up to the first backslash).
int FirstComponent(const char *path)
{
    int at = StrFindChar(path, (int)strlen(path), '\\', 1);
    return at < 0 ? (int)strlen(path) : at;
}

}  // namespace

// Tells which nodes can be listed from disk. The range needs the drive kinds and
// ZLVTREE_KIND_FOLDER to stay contiguous.
bool TreeIsFolderKind(int kind)
{
    return kind == ZLVTREE_KIND_DESKTOP || kind == ZLVTREE_KIND_MYDOCUMENTS ||
           (kind >= ZLVTREE_KIND_FIXED && kind <= ZLVTREE_KIND_FOLDER);
}

// A server's name is the start of a share's path, so it is kept although the server itself is not
// listed as a folder.
static bool HasFsName(int kind)
{
    return TreeIsFolderKind(kind) || kind == ZLVTREE_KIND_SERVER;
}

// Appends the node as the last child; announcing it is up to the caller. Linking comes after all
// allocations, so a failure leaves the parent unchanged. Flags other than kNodeFlag are dropped,
// so a listing mark is not inherited from the parent.
ZlvTreeNode *TreeNewNode(ZlvTreeNode *parent, int kind, const char *key, const char *fs, DWORD flags)
{
    ZlvTreeNode *node = (ZlvTreeNode *)RasMalloc(sizeof(ZlvTreeNode));
    if (!node)
        return nullptr;
    memset(node, 0, sizeof(*node));
    node->kind = kind;
    node->flags = flags & kNodeFlag;
    if (key) {
        const char *k = AfterLastBackslash(key);
        if (*k && !(node->key = Dup(k))) {
            RasFree(node);
            return nullptr;
        }
    }
    if (fs && HasFsName(kind)) {
        // The desktop and My Documents hold a complete path and a server keeps its leading
        // backslashes, because paths begin with them. Other nodes keep the last part alone, as
        // TreeFsPathOf puts the parents' names in front.
        const char *f = (kind == ZLVTREE_KIND_DESKTOP || kind == ZLVTREE_KIND_MYDOCUMENTS || IsServerName(fs))
                            ? fs
                            : AfterLastBackslash(fs);
        if (*f) {
            // Equal names share one block, as with most plain folders. The comparison heeds case,
            // so names that differ in case are stored separately.
            node->fs = (node->key && strcmp(node->key, f) == 0) ? node->key : Dup(f);
            if (!node->fs) {
                FreeSubtree(node);
                return nullptr;
            }
        }
    }
    node->parent = parent;
    node->prev = parent->last;
    if (parent->last)
        parent->last->next = node;
    else
        parent->first = node;
    parent->last = node;
    parent->childCount++;
    return node;
}

// With no memory the old key stays. A key that is empty after its last backslash leaves the node
// without one.
void TreeSetKey(ZlvTreeNode *node, const char *key)
{
    const char *k = AfterLastBackslash(key);
    char *copy = *k ? Dup(k) : nullptr;
    if (*k && !copy)
        return;
    // A block shared with fs is still in use there, so it is left to fs, and the names are
    // separate from then on.
    if (node->key && node->key != node->fs)
        RasFree(node->key);
    node->key = copy;
}

// Copies the entry with its texts into one block: NetRecord, then the NETRESOURCE, then the
// strings. "\\srv" adds 6 bytes with its terminator, while a null text adds nothing and stays
// null. Without res just the scope is kept.
bool TreeSetNet(ZlvTreeNode *node, DWORD scope, const NETRESOURCEA *res)
{
    const char *texts[4] = {};
    size_t bytes = sizeof(NetRecord);
    if (res) {
        texts[0] = res->lpLocalName;
        texts[1] = res->lpRemoteName;
        texts[2] = res->lpComment;
        texts[3] = res->lpProvider;
        bytes += sizeof(NETRESOURCEA);
        for (const char *t : texts)
            if (t)
                bytes += strlen(t) + 1;
    }
    NetRecord *rec = (NetRecord *)RasMalloc((int)bytes);
    if (!rec)
        return false;
    rec->scope = scope;
    rec->res = nullptr;
    if (res) {
        rec->res = (NETRESOURCEA *)(rec + 1);
        *rec->res = *res;
        char *p = (char *)(rec->res + 1);
        LPSTR *fields[4] = {&rec->res->lpLocalName, &rec->res->lpRemoteName, &rec->res->lpComment,
                            &rec->res->lpProvider};
        for (int i = 0; i < 4; i++) {
            if (!texts[i]) {
                *fields[i] = nullptr;
                continue;
            }
            size_t n = strlen(texts[i]) + 1;
            memcpy(p, texts[i], n);
            *fields[i] = p;
            p += n;
        }
    }
    // The old record goes last, so a failed allocation leaves it in force and res may even point
    // into it.
    if (node->net)
        RasFree(node->net);
    node->net = rec;
    return true;
}

// Frees the node and its subtree without telling the clients.
void TreeFreeNode(ZlvTreeNode *node)
{
    UnlinkNode(node);
    FreeSubtree(node);
}

// The report has to come first, since the node's paths are built through the parent links that
// unlinking clears. One report covers the whole subtree.
void TreeRemoveNode(ZlvTreeNode *node)
{
    TreeQueueNode(0, ZlvTreeMsgNodeRemove, node);
    TreeFreeNode(node);
}

// TreeRemoveNode unlinks what it removes, so first moves on until the list is empty. The children
// are reported one by one.
void TreeRemoveChildren(ZlvTreeNode *node)
{
    while (node->first)
        TreeRemoveNode(node->first);
}

bool TreePathOf(const ZlvTreeNode *node, char *out, int size)
{
    // gather the key names upwards, then join them top down
    const ZlvTreeNode *chain[256];
    int n = 0;
    // The walk up ends at the first node without a key, which therefore begins the path.
    for (const ZlvTreeNode *p = node; p && p->key && n < 256; p = p->parent)
        chain[n++] = p;
    int len = 0;
    out[0] = 0;
    for (int i = n - 1; i >= 0; i--) {
        int k = (int)strlen(chain[i]->key);
        // The 2 stands for a separator and the terminator: with 5 bytes written and a 4-byte key,
        // 11 bytes are needed.
        if (len + k + 2 > size)
            return false;
        if (len)
            out[len++] = '\\';
        memcpy(out + len, chain[i]->key, k + 1);
        len += k;
    }
    return true;
}

// Joins the file-system names from the topmost connected one down to the node. A parent without
// such a name ends the chain, so a drive under My Computer starts its own path. On false, out may
// be empty or hold just part of a path.
bool TreeFsPathOf(const ZlvTreeNode *node, char *out, int size)
{
    const ZlvTreeNode *chain[256];
    int n = 0;
    for (const ZlvTreeNode *p = node; p && p->fs && n < 256; p = p->parent) {
        chain[n++] = p;
        // This name is already a complete path, so the desktop's path above it must not be put in
        // front.
        if (p->kind == ZLVTREE_KIND_MYDOCUMENTS)
            break;
    }
    int len = 0;
    out[0] = 0;
    for (int i = n - 1; i >= 0; i--) {
        const char *f = chain[i]->fs;
        int k = (int)strlen(f);
        // A stored trailing backslash is left out because the join adds its own; a byte belonging
        // to a double-byte character stays.
        if (k > 0 && f[k - 1] == '\\' && !(k >= 2 && TextIsDbcsPair(f + k - 2)))
            k--;
        // Besides separator and terminator, one byte is kept free for the backslash that a bare
        // drive gets below.
        if (len + k + 3 > size)
            return false;
        if (len)
            out[len++] = '\\';
        memcpy(out + len, f, k);
        len += k;
        out[len] = 0;
    }
    // "c:" alone would mean the current directory of that drive, while "c:\" is its root.
    if (len == 2 && out[1] == ':') {
        out[2] = '\\';
        out[3] = 0;
        len = 3;
    }
    return len > 2;
}

// Searches direct children and returns the first match. The name is taken by length, so it may be
// the start of a longer path.
ZlvTreeNode *TreeChildByKey(const ZlvTreeNode *node, const char *name, int length)
{
    for (ZlvTreeNode *c = node->first; c; c = c->next)
        if (c->key && SameName(c->key, name, length))
            return c;
    return nullptr;
}

// The last node is compared too before the search stops. A null last stands for an empty range and
// finds nothing.
ZlvTreeNode *TreeChildByKeyUpTo(const ZlvTreeNode *node, const ZlvTreeNode *last, const char *name, int length)
{
    for (ZlvTreeNode *c = last ? node->first : nullptr; c; c = c->next) {
        if (c->key && SameName(c->key, name, length))
            return c;
        if (c == last)
            break;
    }
    return nullptr;
}

// Follows keys relative to node among the nodes already there and lists nothing. An empty path
// gives null, and so does one ending in a backslash, because the loop then runs out of path.
ZlvTreeNode *ZlvTreeFindKey(ZlvTreeNode *node, const char *path)
{
    while (node && *path) {
        int n = FirstComponent(path);
        node = TreeChildByKey(node, path, n);
        if (!node || !path[n])
            return node;
        path += n + 1;
    }
    return nullptr;
}

// Finds a path among the existing nodes. Children that have no part in a path, such as My
// Computer, are looked through with the same path, so "c:\pics" can be found from the root.
ZlvTreeNode *ZlvTreeFindFsName(ZlvTreeNode *node, const char *path)
{
    int n;
    if (path[0] == '\\' && path[1] == '\\') {
        int at = StrFindChar(path + 2, (int)strlen(path + 2), '\\', 1);
        n = at < 0 ? (int)strlen(path) : at + 2;
    } else {
        n = FirstComponent(path);
    }
    if (n == 0)
        return nullptr;
    for (ZlvTreeNode *c = node->first; c; c = c->next) {
        if (c->fs && SameName(c->fs, path, n)) {
            // A single backslash after the match still counts as the end of the path.
            if (!path[n] || !path[n + 1])
                return c;
            // If the rest is not found here, the search goes on with the siblings.
            ZlvTreeNode *found = ZlvTreeFindFsName(c, path + n + 1);
            if (found)
                return found;
            continue;
        }
        // A named child that did not match must not be looked through, or "pics" would also match
        // a folder of that name deep inside another one. The desktop has a name but is not among
        // these kinds, since the drives lie below it.
        bool named = c->kind == ZLVTREE_KIND_MYDOCUMENTS || (c->kind >= ZLVTREE_KIND_SERVER && c->kind <= ZLVTREE_KIND_FOLDER);
        if (named && c->fs)
            continue;
        ZlvTreeNode *found = ZlvTreeFindFsName(c, path);
        if (found)
            return found;
    }
    return nullptr;
}

// Describes the node in one block: the info head, the network entry if there is one, then the
// texts. Sizes are summed first and the parts written afterwards, so a text added to one pass must
// be added to the other. The caller frees the block; null means no memory or a tree path that does
// not fit. The path buffers are static and shared by all calls.
BYTE *TreeNodeInfoPayload(const ZlvTreeNode *node, DWORD *size)
{
    static char treePath[kPathBytes], fsPath[kPathBytes];
    *size = 0;
    if (!TreePathOf(node, treePath, sizeof(treePath)))
        return nullptr;
    bool hasFs = TreeFsPathOf(node, fsPath, sizeof(fsPath));
    const NETRESOURCEA *res = node->net ? node->net->res : nullptr;
    const char *netTexts[4] = {};
    if (res) {
        netTexts[0] = res->lpLocalName;
        netTexts[1] = res->lpRemoteName;
        netTexts[2] = res->lpComment;
        netTexts[3] = res->lpProvider;
    }
    size_t bytes = ZLVTREE_NODEINFO_HEAD + (res ? ZLVTREE_NETRES_SIZE : 0);
    for (const char *t : netTexts)
        if (t)
            bytes += strlen(t) + 1;
    bytes += strlen(treePath) + 1;
    if (hasFs)
        bytes += strlen(fsPath) + 1;
    if (node->key)
        bytes += strlen(node->key) + 1;
    if (node->fs)
        bytes += strlen(node->fs) + 1;
    BYTE *p = (BYTE *)RasMalloc((int)bytes);
    if (!p)
        return nullptr;
    memset(p, 0, bytes);
    ZlvTreeNodeInfo info = {};
    info.kind = (DWORD)node->kind;
    info.flags = (node->flags & kNodeFlag) | (node->net ? ZLVTREE_INFO_NETRES : 0);
    info.scope = node->net ? node->net->scope : 0;
    DWORD at = ZLVTREE_NODEINFO_HEAD;
    // Writes a text at the running position and returns its offset from the start of the payload:
    // with at 100, "pics" returns 100 and moves at to 105. A missing text gets offset 0.
    auto put = [&](const char *text) -> DWORD {
        if (!text)
            return 0;
        DWORD where = at;
        size_t n = strlen(text) + 1;
        memcpy(p + at, text, n);
        at += (DWORD)n;
        return where;
    };
    if (res) {
        ZlvTreeNetRes copy = {res->dwScope, res->dwType, res->dwDisplayType, res->dwUsage, 0, 0, 0, 0};
        // The entry's place is reserved before its texts, but it is written after them, when their
        // offsets are known.
        info.netRes = at;
        at += ZLVTREE_NETRES_SIZE;
        copy.localName = put(netTexts[0]);
        copy.remoteName = put(netTexts[1]);
        copy.comment = put(netTexts[2]);
        copy.provider = put(netTexts[3]);
        memcpy(p + info.netRes, &copy, sizeof(copy));
    }
    info.treePath = put(treePath);
    info.fsPath = hasFs ? put(fsPath) : 0;
    info.treeName = put(node->key);
    info.fsName = put(node->fs);
    memcpy(p, &info, sizeof(info));
    *size = (DWORD)bytes;
    return p;
}

// The description is made now and not at flush time, so the node may be changed or freed while its
// item waits.
void TreeQueueNode(HWND addressee, DWORD message, const ZlvTreeNode *node)
{
    if (!addressee && g_tree.clientCount == 0)
        return;
    if (message == ZlvTreeMsgNodeRemove) {
        // The removal payload is two terminated strings, the tree path and then the file-system
        // path, the second empty if there is none. Each is limited to kPathBytes, so both fit even
        // at full length.
        static char buf[kPathBytes * 2];
        if (!TreePathOf(node, buf, kPathBytes))
            return;
        size_t n = strlen(buf) + 1;
        char *fs = buf + n;
        if (!TreeFsPathOf(node, fs, kPathBytes))
            fs[0] = 0;
        Queue1(addressee, message, ZLVTREE_FORM_PATH, (const BYTE *)buf, (DWORD)(n + strlen(fs) + 1));
        return;
    }
    DWORD size;
    BYTE *payload = TreeNodeInfoPayload(node, &size);
    if (!payload)
        return;
    Queue1(addressee, message, ZLVTREE_FORM_NODEINFO, payload, size);
    RasFree(payload);
}

// Packs the waiting items, in the order they were queued, into one block that the caller frees.
// The queue is dropped in any case, so its items are lost if the block cannot be allocated.
BYTE *TreeTakeBatch(HWND addressee, DWORD *size)
{
    *size = 0;
    Queue *q = FindQueue(addressee);
    if (!q)
        return nullptr;
    // A 64-bit sum cannot wrap before it is checked against the largest size that RasMalloc's int
    // argument can carry.
    unsigned long long bytes = ZLVTREE_BATCH_HEAD;
    DWORD count = 0;
    for (int i = 0; i < q->count; i++) {
        if (q->items[i]->size == 0)
            continue;
        bytes += ZlvTreeItemSpan(q->items[i]->size);
        count++;
    }
    BYTE *batch = nullptr;
    if (count > 0 && bytes <= 0x7FFFFFFF && (batch = (BYTE *)RasMalloc((int)bytes)) != nullptr) {
        // An item's span may be larger than its content, and clearing gives those gaps a defined
        // value.
        memset(batch, 0, (size_t)bytes);
        ZlvTreeBatch head = {count, 0};
        memcpy(batch, &head, sizeof(head));
        DWORD at = ZLVTREE_BATCH_HEAD;
        for (int i = 0; i < q->count; i++) {
            QueueItem *item = q->items[i];
            // Must skip the same items as the counting pass, or the count in the head would be
            // wrong.
            if (item->size == 0)
                continue;
            ZlvTreeItemHead ih = {item->message, item->form, item->size, 0};
            memcpy(batch + at, &ih, sizeof(ih));
            memcpy(batch + at + ZLVTREE_ITEM_HEAD, item->payload, item->size);
            at += (DWORD)ZlvTreeItemSpan(item->size);
        }
        *size = (DWORD)bytes;
    }
    DropQueue(addressee);
    return batch;
}

// A failed post is taken to mean that the client is gone, and it is dropped from the list. With
// nothing waiting no message is sent.
void ZlvTreeFlush(HWND addressee)
{
    DWORD size;
    BYTE *batch = TreeTakeBatch(addressee, &size);
    if (!batch)
        return;
    bool delivered = false;
    if (addressee) {
        delivered = ZlvVMPostMessage(g_tree.window, addressee, ZlvTreeMsgBatch, 0, 0, batch, (int)size) != 0;
    } else {
        // The position advances only after a successful post, so the client that fills a gap is
        // served too.
        for (int i = 0; i < g_tree.clientCount;) {
            HWND c = g_tree.clients[i];
            if (ZlvVMPostMessage(g_tree.window, c, ZlvTreeMsgBatch, 0, 0, batch, (int)size)) {
                delivered = true;
                i++;
            } else {
                ZlvTreeDropClient(c);  // the last entry moved into place i
            }
        }
    }
    RasFree(batch);
    if (!delivered) {
        if (addressee)
            ZlvTreeDropClient(addressee);
        else
            DropQueue(0);
    }
}

// A window already in the list is not added again and gets no second copy of the tree. Without
// memory for the list the client is not attached.
void TreeAttach(HWND client)
{
    if (!client)
        return;
    for (int i = 0; i < g_tree.clientCount; i++)
        if (g_tree.clients[i] == client)
            return;
    if (g_tree.clientCount >= g_tree.clientCap) {
        // The list grows through 2, 4 and 8 entries.
        int cap = g_tree.clientCap ? g_tree.clientCap * 2 : 2;
        HWND *bigger = (HWND *)RasMalloc(cap * (int)sizeof(HWND));
        if (!bigger)
            return;
        if (g_tree.clients) {
            memcpy(bigger, g_tree.clients, g_tree.clientCount * sizeof(HWND));
            RasFree(g_tree.clients);
        }
        g_tree.clients = bigger;
        g_tree.clientCap = cap;
    }
    g_tree.clients[g_tree.clientCount++] = client;
    // the whole tree, each node before its children, for this client alone
    ZlvTreeNode *node = g_tree.root.first;
    while (node) {
        TreeQueueNode(client, ZlvTreeMsgNodeAdd, node);
        if (node->first) {
            node = node->first;
            continue;
        }
        // After a leaf the walk climbs to the nearest ancestor with a next sibling: below c: the
        // last folder leads back up to c: and on to d:. Reaching the root ends it. No recursion or
        // stack is needed.
        while (node && !node->next && node != &g_tree.root)
            node = node->parent;
        node = (node && node != &g_tree.root) ? node->next : nullptr;
    }
    ZlvTreeFlush(client);
}

// Removes the window from the list and discards what was waiting for it. The last entry takes the
// free place, so a caller looping over the list must look at the same index again.
void ZlvTreeDropClient(HWND client)
{
    for (int i = 0; i < g_tree.clientCount; i++) {
        if (g_tree.clients[i] == client) {
            g_tree.clients[i] = g_tree.clients[--g_tree.clientCount];
            break;
        }
    }
    DropQueue(client);
    // With nobody left, the items waiting for everyone have no reader either.
    if (g_tree.clientCount == 0)
        TreeFreeQueues();
}

// Empties the queues but keeps the array and its capacity, so later items can use it without a new
// allocation.
void TreeFreeQueues(void)
{
    for (int i = 0; i < g_tree.queueCount; i++)
        FreeQueue(&g_tree.queues[i]);
    g_tree.queueCount = 0;
}
