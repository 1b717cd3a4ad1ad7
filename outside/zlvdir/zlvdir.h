/*
 * zlvDir: folder search and file status.
 * A search record is a caller-owned buffer of ZLV_FIND_RECORD_SIZE bytes; callers look
 * inside it only through the calls below.
 */
#ifndef ZLVDIR_H
#define ZLVDIR_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZLV_FIND_RECORD_SIZE 536

/* ZlvFindChkAttribute codes */
#define ZLV_ATTR_FOLDER 1

/* Attribute bits of ZlvGetFileStatus status word 0 */
#define ZLV_STATUS_READONLY 0x1
#define ZLV_STATUS_FOLDER 0x2
#define ZLV_STATUS_HIDDEN 0x4
#define ZLV_STATUS_SYSTEM 0x8

int WINAPI ZlvFindFirstFile(HANDLE *find, const char *pattern, void *record);
int WINAPI ZlvFindFirstFileEx(HANDLE *find, const char *pattern, void *record);
int WINAPI ZlvFindNextFile(HANDLE find, void *record);
void WINAPI ZlvFindClose(HANDLE find);
const char *WINAPI ZlvFindGetFname(const void *record);
int WINAPI ZlvFindChkAttribute(const void *record, int code);
DWORD WINAPI ZlvFindGetFileSizeLow(const void *record);
DWORD WINAPI ZlvFindGetFileSizeHigh(const void *record);
DWORD WINAPI ZlvFindGetTimeWrite(const void *record);
int WINAPI ZlvGetFileStatus(const char *path, DWORD *status3);
int WINAPI ZlvGetCurrentDirectory(int size, char *buffer);
int WINAPI ZlvSetCurrentDirectory(const char *path);
int WINAPI ZlvAlreadyDirectory(const char *path);
int WINAPI ZlvChangeDiskAndDir(const char *path, int length);

#ifdef __cplusplus
}
#endif

#endif /* ZLVDIR_H */
