/*
 * viewpick: the modal "Open with Picture list" dialog. The user picks a folder in the
 * folder tree, a picture type, a thumbnail size and a sort order, and selects files in
 * a grid of thumbnails (made by the folder's thumbnail store, the files themselves or
 * the thumbnail server Trovik.exe). The chosen full paths are fetched with
 * OpPicFileGet; the options the user changed are written back into the options record.
 */
#ifndef VIEWPICK_H
#define VIEWPICK_H

#include <windows.h>
#include <commdlg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The dialog's options, filled by the caller; the fields marked "in and out" are written
   back when the dialog ends. 17 fields of 32 bits. */
typedef struct OpPicOptions {
    HINSTANCE iconModule;  /* module of the dialog's icon, or null: no icon */
    int32_t language;      /* 0 English, else Japanese */
    int32_t beautyZoomOut; /* nonzero: thumbnails reduced smoothly (and vectors drawn at 192) */
    int32_t expandTree;    /* nonzero: the tree is expanded at the folder after each filling */
    int32_t sortAscending; /* in and out */
    int32_t sortKey;       /* 0 name, 1 date, 2 extension; in and out */
    int32_t storeDrives;   /* bit n: thumbnail stores used on drives of GetDriveType n; in and out */
    int32_t sizeIndex;     /* 0 big (104-pixel cells), 1 standard (78), 2 small (52); in and out */
    const char *toolFolder;    /* folder of Trovik.exe */
    const char *programName;   /* not read */
    const char *iconName;      /* icon resource name in iconModule */
    const char *toolArgument;  /* handed to Trovik.exe's command line unchanged */
    int32_t maximised;     /* in and out */
    int32_t x;             /* in and out: the dialog's normal rectangle */
    int32_t y;
    int32_t width;
    int32_t height;
} OpPicOptions;

#if defined(__cplusplus) && !defined(_WIN64)
static_assert(sizeof(OpPicOptions) == 68, "OpPicOptions: 17 fields of 32 bits");
static_assert(offsetof(OpPicOptions, toolFolder) == 32, "toolFolder is field 8");
static_assert(offsetof(OpPicOptions, toolArgument) == 44, "toolArgument is field 11");
static_assert(offsetof(OpPicOptions, height) == 64, "height is field 16");
#endif

/* Shows the dialog owned by record->hwndOwner. record: lpstrFilter (pairs of display name
   and ';'-separated patterns), nFilterIndex (1-based, in and out), lpstrFile (out: the
   first chosen path), lpstrInitialDir (in and out: the folder; a writable buffer of at
   least 512 bytes). 1 when at least one file was chosen; 0 on cancel or when a dialog of
   this library is already open. multiSelect nonzero allows Ctrl and Shift selection. */
int WINAPI OpPicFileOpen(const char *title, OPENFILENAMEA *record, OpPicOptions *options, int multiSelect);
/* The chosen full paths of the last OpPicFileOpen (owned by viewpick until
   OpPicFileEpilogue or the next OpPicFileOpen); their count in *count. */
char **WINAPI OpPicFileGet(int *count, char ***paths);
/* Frees the chosen list; the count becomes 0. */
void WINAPI OpPicFileEpilogue(void);

#ifdef __cplusplus
}
#endif

#endif /* VIEWPICK_H */
