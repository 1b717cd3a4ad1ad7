/*
 * The folder-tree server's protocol, shared by the server (ZlvTree.exe) and the
 * folder-tree control of zlvutil (its client).
 *
 * Plain posted messages carry attach and detach (lParam = the client tree window);
 * path requests and batches of node items travel as zlvVM records (zlvvm.h) whose data
 * is laid out as below. All fields are little-endian 32-bit words, no padding.
 *
 * Batch data: ZlvTreeBatch, then its items back to back. An item is a ZlvTreeItemHead
 * followed by its payload, the whole item padded to ((payload size + 23) / 8) * 8 bytes.
 * Payload forms: ZLVTREE_FORM_NODEINFO = a ZlvTreeNodeInfo with its variable part;
 * ZLVTREE_FORM_PATH = a tree path, NUL, a file-system path, NUL (only the first is read).
 *
 * Everything that arrives from another process is read through the checked readers at
 * the end of this header: ZlvTreeBatchNext walks the items within the data size (item
 * spans in 64 bits), ZlvTreeReadNodeInfo and ZlvTreeReadPath take a payload only when
 * every offset and every text lies inside it.
 */
#ifndef ZLVTREEPROTO_H
#define ZLVTREEPROTO_H

#include <windows.h>
#include <stddef.h>
#include <string.h>

/* The server's window: class and title (one server per desktop), and its program file
 * in the program folder, started with the client tree window's handle in decimal. */
#define ZLVTREE_CLASS "ZlvTreeClass"
#define ZLVTREE_TITLE "ZlvTree"
#define ZLVTREE_PROGRAM "ZlvTree.exe"

/* Window messages and item messages. */
enum {
    ZlvTreeMsgAttach = 0x700,     /* posted to the server, lParam = client tree window */
    ZlvTreeMsgDetach = 0x701,     /* posted to the server, lParam = client tree window */
    ZlvTreeMsgExpandPath = 0x702, /* zlvVM record: file-system path, NUL (UNC: "\\\\...") */
    ZlvTreeMsgOpenPath = 0x703,   /* zlvVM record: tree path of the client's current item, NUL */
    ZlvTreeMsgBatch = 0x704,      /* zlvVM record posted by the server: a ZlvTreeBatch */
    ZlvTreeMsgNodeAdd = 0x705,    /* item: node added (form 1) */
    ZlvTreeMsgNodeRemove = 0x706, /* item: node removed (form 0) */
    ZlvTreeMsgNodeUpdate = 0x707  /* item: drive node changed (form 1) */
};

/* Node kinds (the folder tree's kinds; 0, 2 and 8 to 13 have a file-system path). */
#define ZLVTREE_KIND_DESKTOP 0
#define ZLVTREE_KIND_MYCOMPUTER 1  /* also a drive of an unknown type, on the client */
#define ZLVTREE_KIND_MYDOCUMENTS 2
#define ZLVTREE_KIND_NETWORK 3     /* Network Neighborhood */
#define ZLVTREE_KIND_NETROOT 4     /* network container of display type root */
#define ZLVTREE_KIND_NETPROVIDER 5 /* display type network */
#define ZLVTREE_KIND_NETGROUP 6    /* domain, workgroup or other container */
#define ZLVTREE_KIND_SERVER 7      /* "\\server" */
#define ZLVTREE_KIND_FIXED 8
#define ZLVTREE_KIND_REMOTE 9
#define ZLVTREE_KIND_RAMDISK 10
#define ZLVTREE_KIND_REMOVABLE 11
#define ZLVTREE_KIND_CDROM 12
#define ZLVTREE_KIND_FOLDER 13     /* folder, network share, the placeholder */
#define ZLVTREE_KIND_COUNT 14

/* Item payload forms. */
#define ZLVTREE_FORM_PATH 0
#define ZLVTREE_FORM_NODEINFO 1

/* ZlvTreeNodeInfo flags. */
#define ZLVTREE_INFO_SORT 0x1   /* the server's node flag; the client sorts the children */
#define ZLVTREE_INFO_NETRES 0x2 /* a NETRESOURCE copy is present */

/* Batch head; the items follow at offset 8. */
typedef struct ZlvTreeBatch {
    DWORD count;    /* number of items */
    DWORD reserved; /* not read */
} ZlvTreeBatch;

/* Item head; the payload follows at offset 16 of the item. */
typedef struct ZlvTreeItemHead {
    DWORD message;     /* ZlvTreeMsgNodeAdd, ZlvTreeMsgNodeRemove or ZlvTreeMsgNodeUpdate */
    DWORD form;        /* ZLVTREE_FORM_NODEINFO or ZLVTREE_FORM_PATH */
    DWORD payloadSize; /* payload bytes (more than 0) */
    DWORD reserved;    /* not read */
} ZlvTreeItemHead;

/* The NETRESOURCE copy inside a node payload: the four text fields hold offsets of
 * NUL-terminated strings from the payload start, 0 for none. */
typedef struct ZlvTreeNetRes {
    DWORD scope;       /* dwScope */
    DWORD type;        /* dwType */
    DWORD displayType; /* dwDisplayType */
    DWORD usage;       /* dwUsage */
    DWORD localName;   /* offset of lpLocalName's text, 0 none */
    DWORD remoteName;  /* offset of lpRemoteName's text, 0 none */
    DWORD comment;     /* offset of lpComment's text, 0 none */
    DWORD provider;    /* offset of lpProvider's text, 0 none */
} ZlvTreeNetRes;

/* Node payload (form 1). Offsets count from the payload start; 0 means absent. The
 * server lays out the variable part as: the NETRESOURCE copy at 32 when present and its
 * strings from 64, then tree path, file-system path, tree name, file-system name. */
typedef struct ZlvTreeNodeInfo {
    DWORD kind;         /* ZLVTREE_KIND_... */
    DWORD flags;        /* ZLVTREE_INFO_SORT, ZLVTREE_INFO_NETRES */
    DWORD treePath;     /* offset: tree names from the root joined by backslashes */
    DWORD fsPath;       /* offset: file-system path */
    DWORD treeName;     /* offset: the node's tree name (item text) */
    DWORD fsName;       /* offset: the node's file-system name */
    DWORD netRes;       /* offset of a ZlvTreeNetRes */
    DWORD scope;        /* enumeration scope of the node's network record */
} ZlvTreeNodeInfo;

#define ZLVTREE_BATCH_HEAD 8
#define ZLVTREE_ITEM_HEAD 16
#define ZLVTREE_NODEINFO_HEAD 32
#define ZLVTREE_NETRES_SIZE 32

#ifdef __cplusplus
static_assert(sizeof(ZlvTreeBatch) == ZLVTREE_BATCH_HEAD, "batch head is 8 bytes");
static_assert(offsetof(ZlvTreeBatch, count) == 0, "count at 0");
static_assert(offsetof(ZlvTreeBatch, reserved) == 4, "reserved at 4");
static_assert(sizeof(ZlvTreeItemHead) == ZLVTREE_ITEM_HEAD, "item head is 16 bytes");
static_assert(offsetof(ZlvTreeItemHead, message) == 0, "message at 0");
static_assert(offsetof(ZlvTreeItemHead, form) == 4, "form at 4");
static_assert(offsetof(ZlvTreeItemHead, payloadSize) == 8, "payload size at 8");
static_assert(offsetof(ZlvTreeItemHead, reserved) == 12, "reserved at 12");
static_assert(sizeof(ZlvTreeNetRes) == ZLVTREE_NETRES_SIZE, "NETRESOURCE copy is 32 bytes");
static_assert(offsetof(ZlvTreeNetRes, scope) == 0, "dwScope at 0");
static_assert(offsetof(ZlvTreeNetRes, type) == 4, "dwType at 4");
static_assert(offsetof(ZlvTreeNetRes, displayType) == 8, "dwDisplayType at 8");
static_assert(offsetof(ZlvTreeNetRes, usage) == 12, "dwUsage at 12");
static_assert(offsetof(ZlvTreeNetRes, localName) == 16, "lpLocalName at 16");
static_assert(offsetof(ZlvTreeNetRes, remoteName) == 20, "lpRemoteName at 20");
static_assert(offsetof(ZlvTreeNetRes, comment) == 24, "lpComment at 24");
static_assert(offsetof(ZlvTreeNetRes, provider) == 28, "lpProvider at 28");
static_assert(sizeof(ZlvTreeNodeInfo) == ZLVTREE_NODEINFO_HEAD, "node info head is 32 bytes");
static_assert(offsetof(ZlvTreeNodeInfo, kind) == 0, "kind at 0");
static_assert(offsetof(ZlvTreeNodeInfo, flags) == 4, "flags at 4");
static_assert(offsetof(ZlvTreeNodeInfo, treePath) == 8, "tree path at 8");
static_assert(offsetof(ZlvTreeNodeInfo, fsPath) == 12, "file-system path at 12");
static_assert(offsetof(ZlvTreeNodeInfo, treeName) == 16, "tree name at 16");
static_assert(offsetof(ZlvTreeNodeInfo, fsName) == 20, "file-system name at 20");
static_assert(offsetof(ZlvTreeNodeInfo, netRes) == 24, "NETRESOURCE offset at 24");
static_assert(offsetof(ZlvTreeNodeInfo, scope) == 28, "scope at 28");
#endif

/* Bytes an item of payloadSize takes in a batch: head and payload rounded up to 8,
 * ((payloadSize + 23) / 8) * 8, in 64 bits so that no payload size wraps. */
static inline unsigned long long ZlvTreeItemSpan(DWORD payloadSize)
{
    return (((unsigned long long)payloadSize + 23) / 8) * 8;
}

/* ---- checked reading of what arrived from another process ---- */

/* Walk position in a batch; filled by ZlvTreeBatchBegin. */
typedef struct ZlvTreeBatchCursor {
    const BYTE *data; /* the batch data (not owned) */
    DWORD size;       /* its size in bytes */
    DWORD offset;     /* offset of the next item */
    DWORD index;      /* items taken so far */
    DWORD count;      /* item count the batch claims */
} ZlvTreeBatchCursor;

/* One item as the walk hands it out; payload points into the batch data. */
typedef struct ZlvTreeItemView {
    DWORD message;      /* item message */
    DWORD form;         /* payload form */
    const BYTE *payload;/* payloadSize bytes, all inside the batch */
    DWORD payloadSize;  /* more than 0 */
} ZlvTreeItemView;

/* Starts a walk over size bytes of batch data; 0 (nothing to walk) when data is null or
 * shorter than the batch head. */
static inline int ZlvTreeBatchBegin(ZlvTreeBatchCursor *cursor, const void *data, DWORD size)
{
    ZlvTreeBatch head;
    memset(cursor, 0, sizeof(*cursor));
    if (!data || size < ZLVTREE_BATCH_HEAD)
        return 0;
    memcpy(&head, data, sizeof(head));
    cursor->data = (const BYTE *)data;
    cursor->size = size;
    cursor->offset = ZLVTREE_BATCH_HEAD;
    cursor->count = head.count;
    return 1;
}

/* The next item into *item: 1, or 0 when the walk ends: the claimed count is reached,
 * fewer than 16 bytes remain, the item's span does not fit what remains, or its payload
 * size is 0 (a malformed length ends the batch). */
static inline int ZlvTreeBatchNext(ZlvTreeBatchCursor *cursor, ZlvTreeItemView *item)
{
    ZlvTreeItemHead head;
    unsigned long long remaining, span;
    if (!cursor->data || cursor->index >= cursor->count || cursor->offset > cursor->size)
        return 0;
    remaining = (unsigned long long)cursor->size - cursor->offset;
    if (remaining < ZLVTREE_ITEM_HEAD)
        return 0;
    memcpy(&head, cursor->data + cursor->offset, sizeof(head));
    span = ZlvTreeItemSpan(head.payloadSize);
    if (head.payloadSize == 0 || span > remaining)
        return 0;
    item->message = head.message;
    item->form = head.form;
    item->payload = cursor->data + cursor->offset + ZLVTREE_ITEM_HEAD;
    item->payloadSize = head.payloadSize;
    cursor->offset += (DWORD)span;
    cursor->index++;
    return 1;
}

/* The NUL-terminated text at offset of a payload of size bytes: 1 with *text pointing at
 * it (null for offset 0, which means absent), 0 when the offset lies outside the payload
 * or the text has no NUL inside it. */
static inline int ZlvTreePayloadText(const BYTE *payload, DWORD size, DWORD offset,
                                     const char **text)
{
    *text = NULL;
    if (offset == 0)
        return 1;
    if (offset >= size || !memchr(payload + offset, 0, size - offset))
        return 0;
    *text = (const char *)(payload + offset);
    return 1;
}

/* A node payload as read: every text is null when absent, else NUL-terminated inside
 * the payload. */
typedef struct ZlvTreeNodeView {
    DWORD kind;            /* 0 to 13 */
    DWORD flags;           /* ZLVTREE_INFO_... as sent */
    DWORD scope;           /* network record's scope */
    const char *treePath;  /* tree path */
    const char *fsPath;    /* file-system path */
    const char *treeName;  /* tree name (item text) */
    const char *fsName;    /* file-system name */
    int hasNetRes;         /* 1 when a NETRESOURCE copy came */
    ZlvTreeNetRes netRes;  /* its fixed fields as sent (text fields are offsets) */
    const char *localName; /* its texts, null when absent */
    const char *remoteName;
    const char *comment;
    const char *provider;
} ZlvTreeNodeView;

/* Reads a form-1 payload: 1, or 0 when it is shorter than its head, names a kind above
 * 13, or any offset or text does not lie inside it (the NETRESOURCE copy included). */
static inline int ZlvTreeReadNodeInfo(const BYTE *payload, DWORD size, ZlvTreeNodeView *view)
{
    ZlvTreeNodeInfo info;
    memset(view, 0, sizeof(*view));
    if (!payload || size < ZLVTREE_NODEINFO_HEAD)
        return 0;
    memcpy(&info, payload, sizeof(info));
    if (info.kind >= ZLVTREE_KIND_COUNT)
        return 0;
    view->kind = info.kind;
    view->flags = info.flags;
    view->scope = info.scope;
    if (!ZlvTreePayloadText(payload, size, info.treePath, &view->treePath) ||
        !ZlvTreePayloadText(payload, size, info.fsPath, &view->fsPath) ||
        !ZlvTreePayloadText(payload, size, info.treeName, &view->treeName) ||
        !ZlvTreePayloadText(payload, size, info.fsName, &view->fsName))
        return 0;
    if (info.netRes != 0) {
        if ((unsigned long long)info.netRes + ZLVTREE_NETRES_SIZE > size)
            return 0;
        memcpy(&view->netRes, payload + info.netRes, sizeof(view->netRes));
        if (!ZlvTreePayloadText(payload, size, view->netRes.localName, &view->localName) ||
            !ZlvTreePayloadText(payload, size, view->netRes.remoteName, &view->remoteName) ||
            !ZlvTreePayloadText(payload, size, view->netRes.comment, &view->comment) ||
            !ZlvTreePayloadText(payload, size, view->netRes.provider, &view->provider))
            return 0;
        view->hasNetRes = 1;
    }
    return 1;
}

/* Reads a form-0 payload: 1 with *treePath the first text, 0 when the payload holds no
 * NUL. */
static inline int ZlvTreeReadPath(const BYTE *payload, DWORD size, const char **treePath)
{
    *treePath = NULL;
    if (!payload || size == 0 || !memchr(payload, 0, size))
        return 0;
    *treePath = (const char *)payload;
    return 1;
}

#endif /* ZLVTREEPROTO_H */
