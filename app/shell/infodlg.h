/*
 * Small dialogs of the main window's menus: the version picture, the list of loaded
 * picture libraries, and the view-option dialogs that choose a background or highlight
 * colour (and, for the edit area, the smoothing and right-button options); the custom
 * colours every colour chooser of the shell shares; the menu commands that use them.
 */
#ifndef SK_INFODLG_H
#define SK_INFODLG_H

#include <windows.h>

/* The version picture (the launcher's "VersionBmp") in a window of its size. Nothing
   while one is open or when the bitmap cannot be loaded. */
void DlgVersion(HINSTANCE launcher, HINSTANCE application, HWND owner);
HWND DlgVersionWindow(void);        /* the open version dialog, null when none */
/* The raster core and every picture library with version and copyright. */
void DlgLibraryList(HWND owner);

/* Background or highlight colour: 1 on OK with *colour (-1 when "Set up" is off), 0 on
   Cancel. colour -1 = none; pattern mode shows the view background pattern for none. */
int ViewOptDlg(HWND owner, const char *caption, const char *description, const char *colourText, int set,
               COLORREF colour, int patternMode, COLORREF *outColour);
/* The edit-area variant: also smoothing on or off, the largest size smoothed and the
   right-button pop-up mode (1 right button, 0 right button with Ctrl). */
int ViewOpt2Dlg(HWND owner, const char *caption, const char *description, const char *colourText, int set,
                COLORREF colour, int patternMode, int smoothing, int maxSize, int popupMode, COLORREF *outColour,
                int *outSmoothing, int *outMaxSize, int *outPopupMode);

/* The 16 custom colours every system colour chooser of the shell uses, kept while the
   program runs. */
COLORREF *UiCustomColours(void);

/* The main window's commands of these dialogs and of printing (version, library list,
   view options, print set-up, preview, print, resolution): 1 when id was one of them. */
int AppInfoCommand(HWND main, int id);

#endif /* SK_INFODLG_H */
