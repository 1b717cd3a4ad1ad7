/*
 * zlvVM: window messages that carry a block of data between windows of different
 * programs. The sender writes the message and its data into a file in a mailbox folder
 * of its own under the shared temporary folder, then sends or posts ZLVVM_MSG_ARRIVED
 * (wParam = the file's sequence number, lParam = the sender window); the receiver turns
 * that back into a ZlvVMRecord with ZlvVMTranslateMessage, which deletes the file.
 *
 * Every window that takes part calls ZlvVMPrologue when it is created and ZlvVMEpilogue
 * before it is destroyed. A window procedure that is sent (not posted) ZLVVM_MSG_ARRIVED
 * returns nonzero for it; the sender counts a zero as a failed delivery.
 */
#ifndef ZLVVM_H
#define ZLVVM_H

#include <windows.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The one window message zlvVM sends or posts. */
#define ZLVVM_MSG_ARRIVED 0x500

/* Bytes of a message file's header; its data follows it. */
#define ZLVVM_HEADER_SIZE 28

/*
 * One message. In the file: a header of seven little-endian 32-bit fields in the order
 * of this record (data always 0; window handles are 32 bits wide wherever windows are
 * shared between programs) followed by dataSize data bytes, 28 + dataSize bytes in all.
 * In memory, as ZlvVMTranslateMessage hands it out: one RasMalloc block holding this
 * record and the data right after it (ZLVVM_RECORD_SIZE bytes in: 28, as in the file, in
 * the 32-bit program), data pointing there (null when there is no data); the receiver
 * frees the block with one RasFree and never frees data on its own.
 */
typedef struct ZlvVMRecord {
    HWND receiver;   /* window the message is for */
    UINT message;    /* message the receiver acts on (WM_COMMAND, ...; never 0x500) */
    WPARAM wParam;   /* first parameter of that message, carried unchanged */
    LPARAM lParam;   /* second parameter of that message, carried unchanged */
    HWND sender;     /* window that sent it */
    DWORD dataSize;  /* data bytes after the header (0 allowed) */
    void *data;      /* 0 in the file; in memory the block's start + ZLVVM_RECORD_SIZE, or null */
} ZlvVMRecord;

/* Bytes of the record in memory before its data. */
#define ZLVVM_RECORD_SIZE ((int)sizeof(ZlvVMRecord))

/* (the 64-bit build, which exists only to time the code natively, lays the record out
 * as its compiler does; the file's header stays as above) */
#if defined(__cplusplus) && !defined(_WIN64)
static_assert(sizeof(void *) == 4, "the record's handle and pointer fields are 32 bits");
static_assert(sizeof(ZlvVMRecord) == ZLVVM_HEADER_SIZE, "ZlvVMRecord is 28 bytes");
static_assert(offsetof(ZlvVMRecord, receiver) == 0, "receiver at 0");
static_assert(offsetof(ZlvVMRecord, message) == 4, "message at 4");
static_assert(offsetof(ZlvVMRecord, wParam) == 8, "wParam at 8");
static_assert(offsetof(ZlvVMRecord, lParam) == 12, "lParam at 12");
static_assert(offsetof(ZlvVMRecord, sender) == 16, "sender at 16");
static_assert(offsetof(ZlvVMRecord, dataSize) == 20, "data size at 20");
static_assert(offsetof(ZlvVMRecord, data) == 24, "data pointer at 24");
#endif

/* The shared temporary folder (no trailing backslash, except the relative fall-back
 * "temp"), worked out once per process. Owned by the library: copy it, never free it. */
const char *WINAPI ZlvVMgetTempDir(void);
/* Creates window's mailbox folder. 0 for a null window, else 1. */
int WINAPI ZlvVMPrologue(HWND window);
/* Deletes window's mailbox with the message files still in it, then sweeps the
 * mailboxes of windows that no longer exist. 0 for a null window, else 1. */
int WINAPI ZlvVMEpilogue(HWND window);
/* Writes the message file into sender's mailbox and sends (posts) ZLVVM_MSG_ARRIVED to
 * receiver. data may be null when size is 0. 1 when the file was written and the send
 * (post) returned nonzero, else 0. */
int WINAPI ZlvVMSendMessage(HWND sender, HWND receiver, UINT message, WPARAM wParam,
                            LPARAM lParam, const void *data, int size);
int WINAPI ZlvVMPostMessage(HWND sender, HWND receiver, UINT message, WPARAM wParam,
                            LPARAM lParam, const void *data, int size);
/* For msg ZLVVM_MSG_ARRIVED with the wParam and lParam it came with: reads and deletes
 * the message file and hands out the record (caller frees with RasFree); 1 when a record
 * was delivered. A missing, damaged or unreadable file gives 0 and *record null. For any
 * other msg: 0, *record untouched. window is not consulted. */
int WINAPI ZlvVMTranslateMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam,
                                 ZlvVMRecord **record);
/* Deletes every mailbox folder under the temporary folder, live window or not; 0 when
 * there was none. */
int WINAPI ZlvVMFreeAllData(void);

#ifdef __cplusplus
}
#endif

#endif /* ZLVVM_H */
