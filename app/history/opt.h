/*
 * The file-type option dialogs: defaults the saving and the frame commands use for ANI,
 * AVI and BMP files. They change only the settings block (AppIni). The menu's entry points
 * (OptAskAniDelay, OptShowAviDlg, OptShowBmpDlg, OptFixAviSaveBpp) are declared in
 * services.h; this header adds what the tests and the settings need besides.
 */
#ifndef SK_OPT_H
#define SK_OPT_H

#include <windows.h>

#define OPT_AVI_LIST 1159    /* the AVI dialog's drop-down list of depths */
#define OPT_BMP_COMPACT 40097 /* the BMP dialog's check button */

/* 1 when the low 16 bits of depth are one of the AVI save depths 1, 4, 8, 16, 24, 32. */
int OptIsAviDepth(int depth);
/* The AVI save depth a display of displayDepth bits gives to a stored value: the stored
   value when it is a save depth, else the display's, else 24. */
int OptAviDepthFor(int stored, int displayDepth);
/* ANI delay: settings value (1/6000 s) to the sixtieths shown, and back. */
int OptAniDelayToSixtieths(int delay6000);
int OptAniSixtiethsToDelay(int sixtieths);
/* The text of the AVI list entry of a depth, in the current language (size bytes). */
void OptAviEntryText(int depth, char *out, int size);

#endif
