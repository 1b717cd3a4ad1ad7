/*
 * Small modal dialogs that ask for a number, two numbers or a yes/no value (the caller
 * gives the title and labels, the template the rest), and the shell's option dialogs:
 * GIF defaults, the letter case of file extensions, the JPEG quality and the rotation
 * pitch. Sliders are horizontal scroll-bar controls driven through zlvutil's scroll
 * helpers; the edit box or number text beside each follows it. One dialog runs at a
 * time, its values in the statics below.
 */
#include "shell.h"
#include "services.h"
#include "newpic.h"
#include "infodlg.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

static void SetInt(HWND w, int item, int value)
{
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(w, item, text);
}

// SetDlgItemTextA sends EN_CHANGE before it returns. While this count is above 0 the dialog
// procedure ignores that message, so a box written by the program isn't handled as input. A count
// rather than a flag lets such sections nest.
static int g_rewriting;  // an edit box is being rewritten by the program, not typed in

int DlgReadIntItem(HWND dialog, int item, int min, int max)
{
    char text[64];
    GetDlgItemTextA(dialog, item, text, sizeof text);
    // The box isn't rewritten here, or a negative number could never be typed. The result is the
    // value in the range nearest to 0: 1 for 1..100, -10 for -50..-10.
    if (!lstrcmpA(text, "-"))
        return 0 < min ? min : (0 > max ? max : 0);  // a sign typed so far counts as 0
    int value = StrToInt(text, nullptr);
    int clamped = value < min ? min : value > max ? max : value;
    char plain[32];
    snprintf(plain, sizeof plain, "%d", clamped);
    // Rewriting only on a real difference leaves the caret alone during normal typing.
    if (clamped != value || lstrcmpA(plain, text)) {
        g_rewriting++;
        SetDlgItemTextA(dialog, item, plain);
        // New text puts the caret at the front, where the next digit would land before the number;
        // so it is moved to the end.
        SendDlgItemMessageA(dialog, item, EM_SETSEL, (WPARAM)lstrlenA(plain), (LPARAM)lstrlenA(plain));
        g_rewriting--;
    }
    return clamped;
}

// A slider runs over 0 .. max - min and stands for min .. max: the scroll helpers take a
// negative position for "keep the position", so a range below 0 could not be shown.
static void SliderSet(HWND dialog, int slider, int value, int min, int max)
{
    // For a range of -10..10 the value -5 is position 5 on a slider from 0 to 20.
    SetScrollParam(GetDlgItem(dialog, slider), SB_CTL, value - min, 0, max - min, 0, TRUE);
}

// The reverse of SliderSet: position 5 with min = -10 gives -5. The min passed must be the same in
// both.
static int SliderPos(HWND dialog, int slider, int min)
{
    int pos = 0;
    GetScrollParam(GetDlgItem(dialog, slider), SB_CTL, &pos, nullptr, nullptr, nullptr);
    return pos + min;
}

/* ---------------------------------------------------------------------------
 * One or two sliders with edit boxes: GetIntDlg, GetOutExtDlg, GetKomaNumDlg
 * ------------------------------------------------------------------------- */

typedef struct SliderPair {
    int slider, edit;          // control ids
    int min, max;
} SliderPair;

// The state of the running dialog, cleared before each use by StartInt or GetKomaNumDlg. Title and
// label are the caller's own strings and have to last until the dialog closes.
static struct {
    const char *title, *label;
    // def is shown as the default and is also the start value when initial lies outside min..max.
    int def, min, max, initial;
    int value;                 // the result
    int accepted;              // the last value a preview accepted
    int fill;                  // "Filled in the Outline"
    int hasFill;
    GetOutExtPreviewProc preview;
    SliderPair pairs[2];
    // With 1 the dialog procedure sets up the single-number controls, with 2 those of
    // GetKomaNumDlg.
    int pairCount;
    // GetKomaNumDlg
    int first, last, limit, start, count;
} g_int;

static void RestartPreview(HWND w)
{
    if (!g_int.preview)
        return;
    // Every change starts the 500 ms afresh, so the preview runs once the user pauses and not at
    // each step of the slider.
    KillTimer(w, 1);
    SetTimer(w, 1, 500, nullptr);
}

// Finds the pair a scroll bar belongs to; null for a control that isn't one of the dialog's
// sliders.
static SliderPair *PairOfSlider(HWND w, HWND control)
{
    for (int i = 0; i < g_int.pairCount; i++)
        if (GetDlgItem(w, g_int.pairs[i].slider) == control)
            return &g_int.pairs[i];
    return nullptr;
}

// Called by ScrollMessageProc with the position counted from 0, so min is added for the edit box.
// The opposite way, from box to slider, is EditChanged.
static int WINAPI SliderMoved(HWND slider, int bar, WPARAM wp, int pos)
{
    HWND w = GetParent(slider);
    SliderPair *p = PairOfSlider(w, slider);
    if (!p)
        return 0;
    g_rewriting++;
    SetInt(w, p->edit, pos + p->min);
    g_rewriting--;
    RestartPreview(w);
    return 1;
}

// Takes a typed number over to its slider. The dialog results are read from the sliders, so
// without this step typing would have no effect.
static void EditChanged(HWND w, int edit)
{
    for (int i = 0; i < g_int.pairCount; i++) {
        SliderPair *p = &g_int.pairs[i];
        if (p->edit != edit)
            continue;
        int v = DlgReadIntItem(w, edit, p->min, p->max);
        // When the number hasn't changed, as after a lone rewrite of "07", slider and preview are
        // left alone.
        if (v != SliderPos(w, p->slider, p->min)) {
            SliderSet(w, p->slider, v, p->min, p->max);
            RestartPreview(w);
        }
    }
}

// Shows a value in both slider and box. A value outside the range is replaced by fallback, not
// moved to the nearer end; fallback itself isn't tested.
static void ShowValue(HWND w, const SliderPair *p, int value, int fallback)
{
    if (value < p->min || value > p->max)
        value = fallback;
    SliderSet(w, p->slider, value, p->min, p->max);
    g_rewriting++;
    SetInt(w, p->edit, value);
    g_rewriting--;
}

static void RunPreview(HWND w)
{
    // A Windows timer repeats until it is stopped; without this the preview would run every 500
    // ms.
    KillTimer(w, 1);
    if (!g_int.preview)
        return;
    int v = SliderPos(w, g_int.pairs[0].slider, g_int.pairs[0].min);
    // A refused value is undone: if 10 was accepted last and the preview refuses 40, slider and
    // box go back to 10.
    if (g_int.preview(w, g_int.fill, v))
        g_int.accepted = v;
    else
        ShowValue(w, &g_int.pairs[0], g_int.accepted, g_int.accepted);
}

// Serves GetIntDlg, GetOutExtDlg and GetKomaNumDlg. Slider and box follow each other while it
// runs, and OK reads the sliders.
static INT_PTR CALLBACK IntDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        if (g_int.pairCount == 1) {
            SetWindowTextA(w, g_int.title ? g_int.title : "");
            SetDlgItemTextA(w, 1059, g_int.label ? g_int.label : "");
            SetInt(w, 1060, g_int.def);
            SetInt(w, 1057, g_int.min);
            SetInt(w, 1058, g_int.max);
            if (g_int.hasFill)
                CheckDlgButton(w, 1178, g_int.fill ? BST_CHECKED : BST_UNCHECKED);
            ShowValue(w, &g_int.pairs[0], g_int.initial, g_int.def);
            // Read back from the slider because ShowValue may have used the default. This start
            // value counts as accepted without a preview having run.
            g_int.accepted = SliderPos(w, g_int.pairs[0].slider, g_int.pairs[0].min);
        } else {
            SetInt(w, 1170, g_int.first);
            SetInt(w, 1171, g_int.last);
            SetInt(w, 1172, 1);
            SetInt(w, 1173, g_int.limit);
            ShowValue(w, &g_int.pairs[0], g_int.start, g_int.first);
            ShowValue(w, &g_int.pairs[1], g_int.count, g_int.limit);
        }
        return TRUE;
    case WM_HSCROLL:
        if (PairOfSlider(w, (HWND)lp))
            ScrollMessageProc((HWND)lp, SB_CTL, wp, SliderMoved, 0, 1, 0);
        return TRUE;
    case WM_TIMER:
        if (wp == 1)
            RunPreview(w);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1178:
            g_int.fill = IsDlgButtonChecked(w, 1178) == BST_CHECKED;
            RestartPreview(w);
            return TRUE;
        case IDOK:
            // A pending preview is dropped; OK takes the slider as it stands.
            KillTimer(w, 1);
            g_int.value = SliderPos(w, g_int.pairs[0].slider, g_int.pairs[0].min);
            if (g_int.pairCount > 1)
                g_int.count = SliderPos(w, g_int.pairs[1].slider, g_int.pairs[1].min);
            EndDialog(w, 1);
            return TRUE;
        case IDCANCEL:
            KillTimer(w, 1);
            // One below the range can't be a real choice and stands for a cancel.
            g_int.value = g_int.min - 1;
            EndDialog(w, 0);
            return TRUE;
        }
        // Reached only for commands not handled above. The count keeps out changes the program
        // itself made to the boxes.
        if (HIWORD(wp) == EN_CHANGE && !g_rewriting)
            EditChanged(w, LOWORD(wp));
        return FALSE;
    }
    return FALSE;
}

static void StartInt(const char *title, const char *label, int def, int min, int max, int initial)
{
    // Clears preview and fill left by an earlier dialog. Callers that need these must set them
    // after this call.
    memset(&g_int, 0, sizeof g_int);
    g_int.title = title, g_int.label = label;
    g_int.def = def, g_int.min = min, g_int.max = max, g_int.initial = initial;
    g_int.pairs[0] = {1034, 1032, min, max};
    g_int.pairCount = 1;
}

// Returns the chosen number, or min - 1 after a cancel or if the dialog could not be created. With
// min = 1 a caller tests for 0, with min = 0 for -1.
int GetIntDlg(HWND owner, const char *title, const char *label, int def, int min, int max, int initial)
{
    StartInt(title, label, def, min, max, initial);
    if (DialogBoxParamA(AppModule(), DlgMakeName("GetIntDlg"), owner, IntDlgProc, 0) != 1)
        return min - 1;
    return g_int.value;
}

int GetOutExtDlg(HWND owner, const char *title, const char *label, int def, int min, int max, int initial,
                 int *fill, GetOutExtPreviewProc preview)
{
    StartInt(title, label, def, min, max, initial);
    g_int.hasFill = 1;
    g_int.fill = fill ? *fill : 0;
    g_int.preview = preview;
    int r = DialogBoxParamA(AppModule(), DlgMakeName("GetOutExtDlg"), owner, IntDlgProc, 0) == 1 ? g_int.value
                                                                                                    : min - 1;
    // With min = 0 a cancel gives -1, and the caller's fill stays as it was.
    if (r >= 0 && fill)
        *fill = g_int.fill;
    return r;
}

// Asks for a start and a count and returns them as start and end, both inclusive. After a cancel
// they are 0 and -1, an empty range, so a loop from start to end does nothing.
int GetKomaNumDlg(HWND owner, int initialStart, int first, int last, int countLimit, int initialCount, int *start,
                  int *end)
{
    memset(&g_int, 0, sizeof g_int);
    // The count slider runs from 1 to limit, so a limit below 1 would turn its range round.
    g_int.first = first, g_int.last = last, g_int.limit = countLimit < 1 ? 1 : countLimit;
    g_int.start = initialStart, g_int.count = initialCount;
    g_int.min = first;
    g_int.pairs[0] = {1167, 1166, first, last};
    g_int.pairs[1] = {1168, 1169, 1, g_int.limit};
    g_int.pairCount = 2;
    if (DialogBoxParamA(AppModule(), DlgMakeName("GetKomaNumDlg"), owner, IntDlgProc, 0) != 1) {
        *start = 0;
        *end = -1;
        return 0;
    }
    *start = g_int.value;
    // The end is cut at last: start 5 and count 10 give 14, which becomes 12 when last is 12.
    int e = g_int.value + g_int.count - 1;
    *end = e > last ? last : e;
    // What is remembered is the count the user asked for, not the number left after the cut.
    AppIni.maxAllKomaOpen = g_int.count;
    return 1;
}

/* ---------------------------------------------------------------------------
 * Yes or no: GetBoolDlg
 * ------------------------------------------------------------------------- */

static struct {
    const char *title;
    int value;
} g_bool;

static INT_PTR CALLBACK BoolDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowTextA(w, g_bool.title ? g_bool.title : "");
        CheckDlgButton(w, 40042, g_bool.value ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        // OK and Cancel both read the box; they differ only in the result of the dialog.
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            g_bool.value = IsDlgButtonChecked(w, 40042) == BST_CHECKED;
            EndDialog(w, LOWORD(wp) == IDOK);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The state of the box is stored in *value after a cancel too, so only the return value tells
// whether the user agreed.
int GetBoolDlg(HWND owner, const char *title, int initial, int *value)
{
    g_bool.title = title;
    g_bool.value = initial != 0;
    int ok = DialogBoxParamA(AppModule(), DlgMakeName("GetBoolDlg"), owner, BoolDlgProc, 0) == 1;
    if (value)
        *value = g_bool.value;
    return ok;
}

/* ---------------------------------------------------------------------------
 * Two numbers: GETOffsetDLG, GetVectorDlg, DlgGetVectorDecimal, GetVectorTxtDlg
 * ------------------------------------------------------------------------- */

static struct {
    const char *title, *xLabel, *yLabel, *choice0, *choice1;
    // With digits above 0 these are scaled whole numbers: 1.50 with two places is held as 150.
    int min, max, x, y, choice;
    int hasChoice;
    int digits;                // > 0: numbers are shown as decimals with that many places
    double dmin, dmax, dx, dy; // GetVectorTxtDlg
    int text;                  // edit boxes instead of sliders
} g_vec;

// Writes a scaled whole number as text. With two digits 150 gives "1.50", -150 gives "-1.50" and
// -5 gives "-0.05".
static void FormatScaled(char *out, int size, int value)
{
    if (g_vec.digits <= 0) {
        snprintf(out, (size_t)size, "%d", value);
        return;
    }
    char format[32];
    // For two digits this builds "%d.%02d". The fraction is padded with zeros, otherwise 105 would
    // read "1.5" instead of "1.05".
    snprintf(format, sizeof format, "%%d.%%0%dd", g_vec.digits);  // integer part, point, fraction
    int scale = 1;
    for (int i = 0; i < g_vec.digits; i++)
        scale *= 10;
    int whole = value / scale, frac = value % scale;
    // Division rounds towards 0, so both parts of a negative number are negative or 0. The
    // fraction drops its sign because the whole part carries it. When the whole part is 0 there is
    // no sign left, so the minus is written out.
    if (value < 0) {
        frac = -frac;
        if (whole == 0) {
            snprintf(out, (size_t)size, "-0.%0*d", g_vec.digits, frac);
            return;
        }
    }
    snprintf(out, (size_t)size, format, whole, frac);
}

static void ShowScaled(HWND w, int item, int value)
{
    char text[48];
    FormatScaled(text, sizeof text, value);
    SetDlgItemTextA(w, item, text);
}

static int WINAPI VecSliderMoved(HWND slider, int bar, WPARAM wp, int pos)
{
    HWND w = GetParent(slider);
    // Slider 1124 belongs to number text 1123; the other slider, 1125, belongs to 1127.
    ShowScaled(w, GetDlgCtrlID(slider) == 1124 ? 1123 : 1127, pos + g_vec.min);
    return 1;
}

static void ShowChoice(HWND w)
{
    CheckDlgButton(w, 1160, g_vec.choice == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(w, 1161, g_vec.choice == 1 ? BST_CHECKED : BST_UNCHECKED);
}

static double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

static double RoundTo(double v, int digits)
{
    double scale = pow(10.0, digits);
    // Halves go up, also below 0: 2.5 becomes 3 and -2.5 becomes -2 with no digits.
    return floor(v * scale + 0.5) / scale;
}

// Serves all the two-number dialogs. With text set it works on edit boxes and doubles, otherwise
// on sliders and whole numbers, which may be scaled decimals.
static INT_PTR CALLBACK VecDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowTextA(w, g_vec.title ? g_vec.title : "");
        SetDlgItemTextA(w, 1122, g_vec.xLabel ? g_vec.xLabel : "");
        SetDlgItemTextA(w, 1126, g_vec.yLabel ? g_vec.yLabel : "");
        if (g_vec.text) {
            char text[48];
            snprintf(text, sizeof text, "%.*f", g_vec.digits, g_vec.dmin);
            SetDlgItemTextA(w, 1057, text);
            snprintf(text, sizeof text, "%.*f", g_vec.digits, g_vec.dmax);
            SetDlgItemTextA(w, 1058, text);
            double scale = pow(10.0, g_vec.digits);
            // Turned into a scaled whole number so that FormatScaled can write it: 1.5 with two
            // digits becomes 150 and shows as "1.50".
            ShowScaled(w, 1123, (int)floor(Clamp(g_vec.dx, g_vec.dmin, g_vec.dmax) * scale + 0.5));
            ShowScaled(w, 1127, (int)floor(Clamp(g_vec.dy, g_vec.dmin, g_vec.dmax) * scale + 0.5));
            return TRUE;
        }
        ShowScaled(w, 1057, g_vec.min);
        ShowScaled(w, 1058, g_vec.max);
        // A start value outside the range moves to the nearer end, unlike in ShowValue. SliderSet
        // needs this, as a value below min would give a negative position.
        g_vec.x = g_vec.x < g_vec.min ? g_vec.min : g_vec.x > g_vec.max ? g_vec.max : g_vec.x;
        g_vec.y = g_vec.y < g_vec.min ? g_vec.min : g_vec.y > g_vec.max ? g_vec.max : g_vec.y;
        SliderSet(w, 1124, g_vec.x, g_vec.min, g_vec.max);
        SliderSet(w, 1125, g_vec.y, g_vec.min, g_vec.max);
        ShowScaled(w, 1123, g_vec.x);
        ShowScaled(w, 1127, g_vec.y);
        if (g_vec.hasChoice) {
            SetDlgItemTextA(w, 1160, g_vec.choice0 ? g_vec.choice0 : "");
            SetDlgItemTextA(w, 1161, g_vec.choice1 ? g_vec.choice1 : "");
            ShowChoice(w);
        }
        return TRUE;
    case WM_HSCROLL: {
        int id = GetDlgCtrlID((HWND)lp);
        if (id == 1124 || id == 1125)
            ScrollMessageProc((HWND)lp, SB_CTL, wp, VecSliderMoved, 0, 1, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1160:
        case 1161:
            if (g_vec.hasChoice && HIWORD(wp) == BN_CLICKED) {
                // The choice flips only if the clicked button isn't the current one. With choice
                // 0, a click on 1161 compares false with true and gives 1, while a click on 1160
                // changes nothing.
                if ((LOWORD(wp) == 1160) != (g_vec.choice == 0))
                    g_vec.choice = !g_vec.choice;
                ShowChoice(w);
            }
            return TRUE;
        case IDOK:
            if (g_vec.text) {
                char text[64];
                double v;
                // The number is rounded first and limited after that, so rounding can't carry it
                // out of the range: with a maximum of 1.25 and one digit, 1.25 rounds to 1.3 and
                // comes back to 1.25. Only the start of the text has to be a number, so "3abc"
                // counts as 3.
                GetDlgItemTextA(w, 1123, text, sizeof text);
                // a text that is no number keeps the value the dialog started with
                g_vec.dx = Clamp(RoundTo(sscanf(text, "%lf", &v) == 1 ? v : g_vec.dx, g_vec.digits), g_vec.dmin,
                                 g_vec.dmax);
                GetDlgItemTextA(w, 1127, text, sizeof text);
                g_vec.dy = Clamp(RoundTo(sscanf(text, "%lf", &v) == 1 ? v : g_vec.dy, g_vec.digits), g_vec.dmin,
                                 g_vec.dmax);
            } else {
                g_vec.x = SliderPos(w, 1124, g_vec.min);
                g_vec.y = SliderPos(w, 1125, g_vec.min);
            }
            EndDialog(w, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(w, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

static void StartVec(const char *title, const char *xLabel, const char *yLabel, int min, int max, int x, int y)
{
    // Also resets choice, digits and text mode, so callers set these after StartVec.
    memset(&g_vec, 0, sizeof g_vec);
    g_vec.title = title, g_vec.xLabel = xLabel, g_vec.yLabel = yLabel;
    g_vec.min = min, g_vec.max = max, g_vec.x = x, g_vec.y = y;
}

// x, y and choice give the start values and are written only after OK. They are read without a
// test, so none of them can be null.
int GETOffsetDLG(HWND owner, const char *title, const char *xLabel, const char *yLabel, const char *choice0,
                 const char *choice1, int min, int max, int *x, int *y, int *choice)
{
    StartVec(title, xLabel, yLabel, min, max, *x, *y);
    g_vec.hasChoice = 1;
    g_vec.choice0 = choice0, g_vec.choice1 = choice1;
    // Reduced to 0 or 1, because the dialog compares with these two values and flips between them.
    g_vec.choice = *choice ? 1 : 0;
    if (DialogBoxParamA(AppModule(), DlgMakeName("GETOffsetDLG"), owner, VecDlgProc, 0) != 1)
        return 0;
    *x = g_vec.x, *y = g_vec.y, *choice = g_vec.choice;
    return 1;
}

int GetVectorDlg(HWND owner, const char *title, const char *xLabel, const char *yLabel, int min, int max, int *x,
                 int *y)
{
    StartVec(title, xLabel, yLabel, min, max, *x, *y);
    if (DialogBoxParamA(AppModule(), DlgMakeName("GetVectorDlg"), owner, VecDlgProc, 0) != 1)
        return 0;
    *x = g_vec.x, *y = g_vec.y;
    return 1;
}

int DlgGetVectorDecimal(HWND owner, const char *title, const char *xLabel, const char *yLabel, double min,
                        double max, double *x, double *y, int digits)
{
    if (digits < 0)
        digits = 0;
    if (digits > 6)
        digits = 6;
    double scale = pow(10.0, digits);
    // Adding 0.5 before floor rounds to the nearest number. 0.29 * 100 comes out slightly below 29
    // and would otherwise be cut to 28.
    StartVec(title, xLabel, yLabel, (int)floor(min * scale + 0.5), (int)floor(max * scale + 0.5),
             (int)floor(*x * scale + 0.5), (int)floor(*y * scale + 0.5));
    g_vec.digits = digits;
    if (DialogBoxParamA(AppModule(), DlgMakeName("GetVectorDlg"), owner, VecDlgProc, 0) != 1)
        return 0;
    *x = g_vec.x / scale, *y = g_vec.y / scale;
    return 1;
}

int GetVectorTxtDlg(HWND owner, const char *title, const char *xLabel, const char *yLabel, double min, double max,
                    double *x, double *y, int digits)
{
    // The whole-number range isn't used in text mode; limits and values are passed as doubles
    // below.
    StartVec(title, xLabel, yLabel, 0, 0, 0, 0);
    g_vec.text = 1;
    // Between 0 and 6 places, which also limits how far numbers are scaled up for display.
    g_vec.digits = digits < 0 ? 0 : digits > 6 ? 6 : digits;
    g_vec.dmin = min, g_vec.dmax = max, g_vec.dx = *x, g_vec.dy = *y;
    if (DialogBoxParamA(AppModule(), DlgMakeName("GetVectorTxtDlg"), owner, VecDlgProc, 0) != 1)
        return 0;
    *x = g_vec.dx, *y = g_vec.dy;
    return 1;
}

/* ---------------------------------------------------------------------------
 * GIF defaults
 * ------------------------------------------------------------------------- */

static COLORREF g_gifColour;   // the transparent colour while the dialog runs

// Joins each check box to its settings flag. Both loading and storing walk through this table, so
// a new option needs only a line here and a control in the template.
static const struct { int id; DWORD bit; } kGifChecks[] = {
    {40040, INIF_useTransparent}, {40042, INIF_InterlaceUsually}, {40097, INIF_useCompactData},
    {40100, INIF_useGifLocalPalette}, {40098, INIF_useDecompactData}, {40099, INIF_decompactSameBack}};

static int WINAPI GifSliderMoved(HWND slider, int bar, WPARAM wp, int pos)
{
    SetInt(GetParent(slider), 1046, pos);
    return 1;
}

static void DrawColourButton(const DRAWITEMSTRUCT *d)
{
    RECT r = d->rcItem;
    int w = r.right - r.left, h = r.bottom - r.top;
    UiFillRect(d->hDC, GetSysColor(COLOR_BTNFACE), r.left, r.top, r.right, r.bottom);
    UiDrawBevel(d->hDC, r.left, r.top, w, h, 2, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    // Filled inside the 2-pixel bevel, so the button itself shows the current colour.
    UiFillRect(d->hDC, g_gifColour, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    if (d->itemState & ODS_FOCUS) {
        RECT f = {r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        DrawFocusRect(d->hDC, &f);
    }
}

static void PickColour(HWND w)
{
    CHOOSECOLORA cc;
    memset(&cc, 0, sizeof cc);
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = w;
    cc.rgbResult = g_gifColour;
    cc.lpCustColors = UiCustomColours(); // (the one table every colour chooser shares)
    // Makes the chooser start with the colour in rgbResult.
    cc.Flags = CC_RGBINIT;
    // A cancel keeps the old colour. The new one is held in g_gifColour until OK stores it in the
    // settings.
    if (ChooseColorA(&cc))
        g_gifColour = cc.rgbResult & 0xFFFFFF;
    InvalidateRect(GetDlgItem(w, 1054), nullptr, TRUE);
}

static INT_PTR CALLBACK GifDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // One step of the slider is 60 in delayTime, so 600 shows as 10. The product is formed in
        // 64 bits because a large stored delay times 100 could overflow an int.
        int delay = (int)((int64_t)AppIni.delayTime * 100 / 6000);
        // A delay outside the slider's range, negative ones included, is shown as the maximum.
        if (delay < 0 || delay > 65535)
            delay = 65535;
        SetScrollParam(GetDlgItem(w, 1044), SB_CTL, delay, 0, 65535, 0, TRUE);
        SetInt(w, 1046, delay);
        for (const auto &c : kGifChecks)
            CheckDlgButton(w, c.id, (AppIni.flags & c.bit) ? BST_CHECKED : BST_UNCHECKED);
        // Box 40099 can be used only while 40098 is checked; the command for 40098 below keeps
        // this up to date.
        EnableWindow(GetDlgItem(w, 40099), (AppIni.flags & INIF_useDecompactData) != 0);
        g_gifColour = AppIni.Transparent;
        return TRUE;
    }
    case WM_HSCROLL:
        if (GetDlgCtrlID((HWND)lp) == 1044)
            ScrollMessageProc((HWND)lp, SB_CTL, wp, GifSliderMoved, 0, 1, 0);
        return TRUE;
    case WM_DRAWITEM:
        if (wp == 1054) {
            DrawColourButton((const DRAWITEMSTRUCT *)lp);
            return TRUE;
        }
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 40098:
            EnableWindow(GetDlgItem(w, 40099), IsDlgButtonChecked(w, 40098) == BST_CHECKED);
            return TRUE;
        case 1054:
            PickColour(w);
            return TRUE;
        case IDOK: {
            int pos = 0;
            GetScrollParam(GetDlgItem(w, 1044), SB_CTL, &pos, nullptr, nullptr, nullptr);
            // Reverses the scaling at start-up. The largest position gives 65535 * 6000 =
            // 393210000, which fits an int. The result is a multiple of 60, so a stored 90 shows
            // as 1 and is written back as 60.
            AppIni.delayTime = pos * 6000 / 100;
            for (const auto &c : kGifChecks) {
                if (IsDlgButtonChecked(w, c.id) == BST_CHECKED)
                    AppIni.flags |= c.bit;
                else
                    AppIni.flags &= ~c.bit;
            }
            AppIni.Transparent = g_gifColour;
            // Command 57 shows the same option and has to follow the flag just stored.
            CmdSetChecked(57, (AppIni.flags & INIF_decompactSameBack) != 0);
            EndDialog(w, 1);
            return TRUE;
        }
        // The settings haven't been touched up to here, so there is nothing to undo.
        case IDCANCEL:
            EndDialog(w, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int GifDefaultDlg(HWND owner)
{
    // A cancel gives 0 and a dialog that can't be created gives -1; both are returned as 0.
    return DialogBoxParamA(AppModule(), DlgMakeName("GifDefaultDlg"), owner, GifDlgProc, 0) == 1;
}

/* ---------------------------------------------------------------------------
 * Letter case of file extensions, JPEG quality, rotation pitch
 * ------------------------------------------------------------------------- */

static INT_PTR CALLBACK ExtDlgProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        CheckDlgButton(w, 1158, (AppIni.flags & INIF_useBigExtent) ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            int big = IsDlgButtonChecked(w, 1158) == BST_CHECKED;
            // Puts both answers into one number: 0 for cancel, 1 for OK with the box clear, 2 for
            // OK with it checked.
            EndDialog(w, LOWORD(wp) == IDOK ? 1 + big : 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Stores the chosen case in the settings, passes it on to the raster code and then, if the caller
// gave a filter, has that set again. The order matters if the filter depends on the case just set.
// Returns 0 with nothing changed after a cancel.
int DlgFileExtCase(HWND owner, char **filter)
{
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("FileExtDlg"), owner, ExtDlgProc, 0);
    if (r != 1 && r != 2)
        return 0;
    int big = r == 2;
    if (big)
        AppIni.flags |= INIF_useBigExtent;
    else
        AppIni.flags &= ~INIF_useBigExtent;
    RasSetFileExtBig(big);
    if (filter)
        RasResetOFNspec(filter);
    return 1;
}

void DlgJpegQuality(HWND owner)
{
    int jp = AppIsJapanese();
    // A stored quality outside 1..100 makes the dialog start at 75.
    int q = GetIntDlg(owner, jp ? "JPEG書き込み品質設定" : "JPEG Quality Option", jp ? "品質(%)" : "Quality(%)", 75, 1,
                      100, AppIni.jpegQuality);
    // The range starts at 1, so a cancel returns 0 and the setting is kept.
    if (q > 0)
        AppIni.jpegQuality = (int16_t)q;
}

void DlgRotationPitch(HWND owner)
{
    int jp = AppIsJapanese();
    // The mask turns a negative stored pitch into a large number: -1 becomes 65535, lies outside
    // 0..90, and the dialog starts at 45.
    int a = GetIntDlg(owner, jp ? "回転ピッチ" : "Rotation pitch", jp ? "角度(°)" : "Angle", 45, 0, 90,
                      AppIni.AnglePitch & 0xFFFF);
    // Here 0 is a valid angle and a cancel returns -1, hence the different test from the one for
    // the quality.
    if (a >= 0)
        AppIni.AnglePitch = (int16_t)a;
}
