/*
 * The fill tool, the colour pickers, the text tool and its font dialog: what they offer
 * the rest of sksub and their tests, and the few names of the attribute bar and of the
 * previews they call.
 */
#ifndef SK_TOOL_PTEXT_H
#define SK_TOOL_PTEXT_H

#include <windows.h>
#include "../views/views.h"

/* One size for a text face name everywhere (settings, font list, dialog, LOGFONT): at
   most TEXT_FACE_SIZE - 1 bytes and the terminator, never cut inside a double-byte pair. */
#define TEXT_FACE_SIZE LF_FACESIZE

/* ---- names of the attribute bar and of the previews that these tools call ---- */
COLORREF AttrGetForeColor(void);
COLORREF AttrGetBackColor(void);
void AttrSetForeColor(COLORREF c);
void AttrSetBackColor(COLORREF c);
void AttrShowPosSize(int x, int y, int width, int height);
void ToolPreviewSetText(int document, int frame, int x, int y, const char *text, int width, int height, int weight,
                        int italic, int angle, const char *face, int copyType, COLORREF textColour,
                        COLORREF secondColour, int style, int shadowX, int shadowY, int show);
void ToolPreviewSetPolyline(int document, int frame, const POINT *points, int count, int width, int pattern,
                            int lineEnd, COLORREF colour, int show);

/* ---- colour pickers (tool_fill.cpp) ---- */
/* The colour at a frame position of the view: red | green << 8 | blue << 16, or -1 when
   there is no pixel. With Shift held, or outside the frame picture, from the picture the
   view shows (the position moved by the frame offset). */
COLORREF SpoidPickColour(ViewRecord *view, int x, int y);
typedef void (*SpoidSetter)(COLORREF colour);
/* Picks the colour under the pointer into the setter (AttrSetTransColor: recorded for
   undo first). 1 when a colour was set. */
int SpoidApply(HWND view, int x, int y, SpoidSetter setter);

/* ---- text tool (tool_text.cpp) ---- */
void ToolTextShow(ViewRecord *view, int x, int y, int commit, int show);
int TextHitTest(ViewRecord *view, int x, int y);
int TextCommit(void);
void TextCheckView(void);
int TextFocusEdit(void);
/* The text buffer (null when none) and its size in bytes. */
char *TextBuffer(void);
int TextBufferSize(void);
/* Grows the buffer to at least size bytes, keeping its text; the preview is turned off
   first, so that it never holds the old block. 1 when the buffer has the size. */
int TextGrowBuffer(int size);
/* The text the preview was last given while shown (null when the tool's preview is off). */
const char *TextPreviewText(void);
/* Turns the text preview off or on again at the placed text (nothing without one). */
void TextPreviewOff(void);
void TextPreviewOn(void);
int TextIsPlaced(void);
void TextGetPosition(int *x, int *y);
ViewRecord *TextView(void);

/* ---- font dialog (text_fontdlg.cpp) ---- */
/* One face of the font list. */
typedef struct FontListEntry {
    char face[TEXT_FACE_SIZE]; /* zero-terminated face name */
    int32_t type;              /* font type bits of the enumeration (4 = TrueType) */
} FontListEntry;
/* Enumerates the fonts of a DC through the callback (EnumFontsA's shape). */
typedef int (*FontEnumerator)(HDC dc, FONTENUMPROCA callback, LPARAM data);
/* Builds the process's font list once (nothing when it has entries): one enumeration,
   then sorted by face name with case ignored and de-duplicated. Null enumerator: the
   platform's EnumFontsA. Returns the entry count. */
int FontListBuild(FontEnumerator enumerator);
int FontListCount(void);
const FontListEntry *FontListAt(int index);
void FontListFree(void);
/* Copies a face name into out (TEXT_FACE_SIZE bytes): at most TEXT_FACE_SIZE - 1 bytes,
   never half a double-byte pair, always terminated. */
void TextCopyFace(char *out, const char *face);
/* The font dialog: created modeless (owned by the main window) when not open. */
HWND FontChangeDlgCreate(void);
HWND FontChangeDlgWindow(void);
void FontChangeDlgDestroy(void);
INT_PTR CALLBACK FontChangeDlg(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
void TextSetOption(HWND dialog, int control);
int WINAPI TextScrollChanged(HWND bar, int barKind, WPARAM wp, int position);
void TextSyncPair(HWND dialog, int moved, int position, int pairA, int pairB, int sync, int labelA, int labelB,
                  int minimum, int maximum, int centre, int *rememberedA, int *rememberedB);
void TextReadEdit(HWND dialog);
/* The edit box's window procedure wrapper: key-downs go to the shortcut keys first. */
LRESULT CALLBACK TextEditProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

#endif
