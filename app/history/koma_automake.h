/*
 * Automatic frame making: from one frame, a run of copies that move cyclically, rotate,
 * zoom or fade. The generator is a pure function over load/save records (no windows, no
 * documents), so that it is tested by calling it; the dialog that sets its parameters is
 * beside it.
 */
#ifndef SK_KOMA_AUTOMAKE_H
#define SK_KOMA_AUTOMAKE_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"

/* KomaAutoMakeSettings.kind */
enum {
    KomaMakeCopy = 0,        /* plain copies */
    KomaMakeMoveLeft = 1,    /* picture wraps round to the left */
    KomaMakeMoveRight = 2,
    KomaMakeMoveUp = 3,
    KomaMakeMoveDown = 4,
    KomaMakeRotateLeft = 5,  /* counter-clockwise about the centre point */
    KomaMakeRotateRight = 6,
    KomaMakeZoomIn = 7,      /* from nothing to the full size about the centre point */
    KomaMakeZoomOut = 8
};

/* KomaAutoMakeSettings.fade */
enum { KomaFadeNone = 0, KomaFadeIn = 1, KomaFadeOut = 2 };

#define KOMA_MAKE_MIN 2    /* fewest frames a run makes */
#define KOMA_MAKE_MAX 512  /* most frames a run makes */

/* The parameters of one run, kept by each caller across runs. */
typedef struct KomaAutoMakeSettings {
    int32_t count;        /* frames to make, KOMA_MAKE_MIN .. KOMA_MAKE_MAX */
    uint8_t kind;         /* KomaMake* */
    uint8_t centre;       /* 0..8: point of a 3 x 3 grid over the frame, row by row (4 = middle) */
    uint8_t fade;         /* KomaFade* */
    uint8_t unused;       /* padding, 0 */
    COLORREF background;  /* the dialog's background colour; no pixel takes it */
} KomaAutoMakeSettings;

/* Makes settings->count frames from src into *out (its previous contents are not read;
   the entries own their pictures, alpha bytes and comments: the caller frees the record
   with RasFileFreeData). *firstLast: -1 when the first made frame equals the source, else
   1 when the last one does and 0 when neither does. 1 on success; 0 on failure with *out
   emptied and nothing allocated left behind (src is never changed or freed). */
int KomaAutoMake(const RasFileKoma *src, const KomaAutoMakeSettings *settings, RasFileData *out, int *firstLast);

/* The dialog: 1 on OK (settings updated), 0 on Cancel (settings unchanged). */
int AutoMakeDlg(HWND owner, KomaAutoMakeSettings *settings);

#endif
