/*
 * The application's settings block and its settings file.
 *
 * One static record, AppIni, holds every preference; the rest of the application reads
 * and changes its fields directly. Field names are the keys of the settings file. Yes/no
 * settings are bits of the two flag words (INIF_* and INIF2_*); colours are 0x00BBGGRR
 * words with -1 for "none"; delays are held in 1/6000 s.
 *
 * The file is "<short name>.ini" in the user's application-data folder under
 * "ZelvarCreation" (the Windows folder when that cannot be had), one "key=value" per line;
 * section lines are written for the reader's sake and ignored when reading. It is read
 * once at start-up (IniLoad) and written once at shutdown (IniSave) through a temporary
 * file that replaces the old one in one move, so a failed save leaves the old settings.
 *
 * Library sksettings (settings.cpp, screen.cpp); it links skstrutil and zlvlog.
 */
#ifndef SK_SETTINGS_H
#define SK_SETTINGS_H

#include <windows.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INI_SHORTCUT_COUNT 114 /* commands 0..107, view actions 108..113 */
#define INI_RECENT_COUNT 8     /* recent-file list */
#define INI_NOT_PLACED ((int32_t)0x80000000) /* a dialog position not stored yet */

/* Shortcut entry flags */
#define INI_KEY_CTRL 0x1
#define INI_KEY_SHIFT 0x2
#define INI_KEY_FIXED 0x4 /* takes no key, hidden from the dialogs, not written */

/* One shortcut entry (8 bytes). */
typedef struct IniShortcut {
    DWORD flags; /* INI_KEY_* bits */
    DWORD key;   /* virtual-key code, 0 = none */
} IniShortcut;

/* Bits of IniSettings.flags */
#define INIF_JapaneseSystem 0x00000001u    /* user-interface language is Japanese */
#define INIF_PictMaximum 0x00000002u
#define INIF_CommandHelp 0x00000004u
#define INIF_ViewTitleHelp 0x00000008u
#define INIF_NeedBackupFile 0x00000010u
#define INIF_useSmartZoom 0x00000020u
#define INIF_useGifLocalPalette 0x00000040u
#define INIF_useCompactData 0x00000080u
#define INIF_useDecompactData 0x00000100u
#define INIF_beautyZoomOut 0x00000200u
#define INIF_InterlaceUsually 0x00000400u
#define INIF_useMaximize 0x00000800u
#define INIF_useTransparent 0x00001000u
#define INIF_SortOrderUp 0x00002000u
#define INIF_KomaViewSizeShift 14           /* KomaViewSize in bits 14-15 */
#define INIF_KomaViewSizeMask 0x0000C000u
#define INIF_EditViewOnGrid 0x00010000u
#define INIF_useMenuV270 0x00020000u
#define INIF_useFileMenu 0x00040000u
#define INIF_able1LowMenu 0x00080000u
#define INIF_outlineExtFill 0x00100000u
#define INIF_viewWithBefore 0x00200000u
#define INIF_viewForceBefore 0x00400000u
#define INIF_viewChgColorBefore 0x00800000u
#define INIF_viewWithHalfTone 0x01000000u
#define INIF_PictViewSizeShift 25           /* PictViewSize in bits 25-26 */
#define INIF_PictViewSizeMask 0x06000000u
#define INIF_decompactSameBack 0x08000000u
#define INIF_useBmpCompactBPP 0x10000000u
#define INIF_EditFontItalic 0x20000000u
#define INIF_useBigExtent 0x40000000u

/* Bits of IniSettings.flags2 */
#define INIF2_selectSmartZoom 0x00000001u
#define INIF2_ExpandOpenDir 0x00000004u
#define INIF2_useEditViewPopup 0x00000008u

/* The settings block. */
typedef struct IniSettings {
    int32_t productMode;        /* product mode of this run (1 viewer, else paint); kept by loads */
    DWORD flags;                /* INIF_* bits; bit 0, the language, is kept by loads */
    DWORD flags2;               /* INIF2_* bits */
    char Author[256];           /* author text of saved pictures that have none */
    int32_t BitsPerPixel;       /* display depth to assume below 8 bits; -1 none */
    int32_t EditX, EditY, EditWidth, EditHeight;             /* main window */
    int32_t PictX, PictY, PictWidth, PictHeight;             /* picture list window */
    int32_t komaOpenX, komaOpenY, komaOpenWidth, komaOpenHeight; /* frame manager dialog */
    int32_t komaPosX, komaPosY, komaPosWidth, komaPosHeight; /* frame position dialog */
    int32_t preViewX, preViewY, preViewWidth, preViewHeight; /* print preview */
    int32_t FontOptionX, FontOptionY;                 /* font dialog; INI_NOT_PLACED = none */
    int32_t EnbosOptionX, EnbosOptionY;               /* emboss dialog */
    int32_t SharpOptionX, SharpOptionY;               /* sharpen dialog */
    int32_t ColorChangeOptionX, ColorChangeOptionY;   /* colour dialog */
    int32_t NewWidth, NewHeight;  /* size of a new picture */
    int32_t undoMax;              /* undo steps kept, 5..1000 (1000 = no limit) */
    int32_t EditViewGridSize;     /* grid of the edit view, 1..100 */
    int32_t ToolCmdVRow;          /* rows of the vertical tool palette */
    int32_t viewHalfToneMax;      /* largest size drawn with half-tone stretching */
    int16_t AnglePitch;           /* rotation pitch, degrees 0..359 (0 = 0.1 degree steps) */
    int16_t jpegQuality;          /* JPEG save quality 1..100 */
    int32_t tiffSaveAlgorithm;    /* TIFF save option; 0 = the plug-in's default */
    int16_t aviSaveBpp;           /* AVI save depth: 1, 4, 8, 16, 24 or 32 */
    int16_t reserved1;            /* 0 */
    int32_t delayTime;            /* default frame delay, 1/6000 s (file: hundredths) */
    int32_t delayAniTime;         /* default ANI frame delay, 1/6000 s (file: sixtieths) */
    COLORREF Transparent;         /* transparent colour */
    int32_t SortType;             /* picture list sort key 0..2 */
    int32_t MvsdDriveSaveType;    /* where thumbnail stores go; -1 default */
    COLORREF backViewColor;       /* view area background; -1 none */
    COLORREF editViewColor;       /* edit view background; -1 tiles the bitmap */
    COLORREF tryViewColor;        /* animation preview background; -1 none */
    COLORREF beforeViewColor;     /* earlier-frame tint; -1 none */
    double mmPerPixelX, mmPerPixelY; /* printing scale, millimetres a pixel */
    int32_t mkBtnColosub;         /* button maker colour change */
    int32_t mkBtnBorderW;         /* button maker border width */
    int32_t maxAllKomaOpen;       /* frames opened at once, 1..1100 */
    int32_t outlineExtNum;        /* outline extraction level */
    char FileName[INI_RECENT_COUNT][512]; /* recent files, most recent first; "" = none */
    char useAnimationCursor[512]; /* file of the animated arrow cursor; "" = none */
    int32_t colorSelectType;      /* colour table kind 0..2 */
    char EditFontName[LF_FACESIZE]; /* text tool face name: at most 31 bytes, as a LOGFONT holds */
    int32_t EditFontWidth, EditFontHeight, EditFontWeight;
    int32_t FontAngle;            /* tenths of a degree 0..3599 */
    int32_t EditFontStyle;        /* 0 plain, 1 shadow, 2 extrusion */
    int32_t EditFontStyleOffX, EditFontStyleOffY;
    int32_t AlphaNum;             /* transparency level 0..255 */
    int32_t AlphaOperation;       /* plane mode 0 set, 1 add, 2 subtract */
    int32_t AlphaAttrFill;        /* 0 or 2 */
    int32_t lineWidthAlpha;       /* 1..30 */
    int32_t lineWidthSpecial;     /* 1..30 */
    int32_t lineEndSpecial;       /* 0..1 */
    int32_t linePatternSpecial;   /* 0..4 */
    int32_t lineWidth;            /* 1..30 */
    int32_t lineEnd;              /* 0 square, 1 round */
    int32_t linePattern;          /* 0..4 */
    int32_t filltype;             /* 0 outline, 1 fill and outline, 2 fill */
    int32_t fillWidth;            /* 0..129 */
    int32_t fillSD;               /* 0..1 */
    int32_t brushtype;            /* 0 solid, 1 hatched, 2 picture */
    int32_t brushHatch;           /* 0..5 */
    char brushPicture[512];       /* brush picture file; "" = none */
    int32_t copytype;             /* 0 background transparent, 1 copy all */
    int32_t trimopt;              /* 0..1 */
    IniShortcut shortcut[INI_SHORTCUT_COUNT]; /* shortcut keys, by command id */
} IniSettings;

/* The one settings block of the process. */
extern IniSettings AppIni;

/* What the settings file needs of the rest of the application. */
typedef struct IniHooks {
    const char *shortName;  /* product short name: the file is "<shortName>.ini" */
    const char *authorLine; /* Author before a file is read */
    /* user's application-data folder into out (512 bytes); 1 when not empty. Null: the
       current user's "AppData" Shell Folders value (what zlvOle's GetSHDisplayName(26)
       answers). */
    int(WINAPI *appDataFolder)(int code, char *out);
    /* shortcut defaults and free-key hand-out, before the file's lines; null: all clear */
    void (*shortcutDefaults)(IniShortcut *table);
    /* name of a shortcut entry in the current language; null or "" = no line */
    const char *(*shortcutName)(int entry);
} IniHooks;

/* Takes a copy of the hooks (the texts must stay valid). */
void IniSetHooks(const IniHooks *hooks);

/* Full path of the settings file into out (size bytes), its folder created when missing;
   1 when it fits. */
int IniGetFilePath(char *out, int size);

/* The language: Japanese when the system's default input language is; then the settings
   file's first JapaneseSystem line decides. Sets INIF_JapaneseSystem; returns 1 for
   Japanese. */
int IniDetectLanguage(void);

/* Sets every default (the product mode and the language bit stay), the shortcut
   defaults through the hook, aviSaveBpp to displayDepth. */
void IniSetDefaults(int displayDepth);

/* Defaults, then the file's lines, then the checks. *displayDepth (may be null) is the
   display depth: when it is below 8 and BitsPerPixel is 8, 16, 24 or 32, it is replaced.
   1 when a file was read, 0 when there was none (the defaults stand). */
int IniLoad(int *displayDepth);

/* Writes the settings file; 1 on success. On failure the old file stays as it was. A file
   that exists but that the last IniLoad could not read (too large, held open by another
   program) is left as it is (0): its settings were never loaded. */
int IniSave(void);

#ifdef __cplusplus
}
#endif

#endif /* SK_SETTINGS_H */
