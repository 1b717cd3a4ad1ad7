/*
 * Inside the raster core: the plug-in type table and the process-wide settings that
 * detection, the dialog filters, the capability queries and the front ends share.
 */
#ifndef RAS_REGISTRY_H
#define RAS_REGISTRY_H

#include "pixhub.h"

/* Longest type code: the spec field holds "*." + code + NUL in 8 bytes. */
#define RAS_CODE_MAX 5
/* The plug-in folder buffer, without a trailing backslash. */
#define RAS_FOLDER_MAX 1024
/* Box that whole loads render vector pictures into. */
#define RAS_VECTOR_BOX_W 1280
#define RAS_VECTOR_BOX_H 1024
/* Size of the vector record of the plug-in interface and the places the core fills
 * (the record is the vector library's, VecFileData; shapekit.h pins the same places). */
#ifdef _WIN64
/* (the 64-bit benchmark build: the compiler's layout of the record) */
#define RAS_VEC_SIZE 168
#define RAS_VEC_WIDTH 16
#define RAS_VEC_HEIGHT 20
#define RAS_VEC_MARK 56
#define RAS_VEC_FLAGS 60
#define RAS_VEC_TYPE 112
#define RAS_VEC_OWNER 116
#define RAS_VEC_PROGRESS 136
#else
#define RAS_VEC_SIZE 128
#define RAS_VEC_WIDTH 12
#define RAS_VEC_HEIGHT 16
#define RAS_VEC_MARK 48
#define RAS_VEC_FLAGS 52
#define RAS_VEC_TYPE 84
#define RAS_VEC_OWNER 88
#define RAS_VEC_PROGRESS 100
#endif

/* Entry points of the vector library, bound by name when it is present. */
typedef int(WINAPI *RasShapekitInitializeProc)(void);
typedef int(WINAPI *RasVecMakeToRasProc)(RasFileData *data, int width, int height, int exact,
                                         struct VecFileData *vec);
typedef int(WINAPI *RasVecFileFreeDataProc)(struct VecFileData *vec);

/* Number of types in the table (0 before initialisation). */
int RasRegCount(void);
/* Entry of a type index, or null when the index is outside the table. */
RasLibraryEntry *RasRegEntry(int index);
/* Entry of an active type (registration count above 0), or null. */
RasLibraryEntry *RasRegActive(int index);
/* The plug-in folder without a trailing backslash; empty before initialisation. */
const char *RasRegFolder(void);
/* Owner window for plug-in dialogs. */
HWND RasRegOwner(void);
/* 1 Japanese, 0 English. */
int RasRegJapanese(void);
/* 1 when codes in specs are upper case. */
int RasRegUpperCodes(void);
/* The vector library's render and free entries; null when it is not loaded. */
RasVecMakeToRasProc RasRegVecMakeToRas(void);
RasVecFileFreeDataProc RasRegVecFileFreeData(void);

/* Builds the filter pair of one type from its spec (ras_detect.cpp). */
void RasDetectBuildPair(RasLibraryEntry *entry);

/* ASCII case-insensitive comparison of two texts, stepping over Shift-JIS pairs. */
int RasTextCompareNoCase(const char *a, const char *b);
/* 1 when c starts a Shift-JIS double-byte pair. */
int RasIsLeadByte(unsigned char c);

#endif /* RAS_REGISTRY_H */
