/*
 * Button images: each command's one designed bitmap ("%sUpBmp") gives the four looks of
 * its button (pressed, raised, up, disabled) and four checked looks, all 24 bits and
 * recoloured from the design greys (white highlight, grey 127 shadow, grey 190..192 face)
 * to the system's button colours. The images live in the "ToolCommandStack" list.
 */
#include "shell.h"
#include "services.h"
#include <string.h>

// Holds only for images without a colour table, which is why the code here sets biClrUsed to 0 on
// 24-bit images it makes.
static BYTE *Pixels(BMIF *b) { return (BYTE *)b + b->biSize; }
static int Stride(const BMIF *b) { return RasStride(b->biWidth, 24); }
// pixel (x, y) counted from the top-left
static BYTE *At(BMIF *b, int x, int y)
{
    // Rows are stored bottom-up, so in an image 16 high y = 0 is stored row 15. biHeight must be
    // positive.
    return Pixels(b) + (size_t)(b->biHeight - 1 - y) * Stride(b) + x * 3;
}

// The caller owns the copy and releases it with RasFree; null comes back for a null image, a bad
// size or no memory.
BMIF *CmdCopyBmif(const BMIF *image)
{
    if (!image)
        return nullptr;
    int size = RasGetBMIFSize(image);
    if (size <= 0)
        return nullptr;
    BMIF *copy = (BMIF *)RasMalloc(size);
    if (copy)
        memcpy(copy, image, (size_t)size);
    return copy;
}

// A new 24-bit copy of any DIB of 1..32 bits (GDI does the conversion).
BMIF *CmdTo24(const BMIF *image)
{
    if (!image || image->biWidth <= 0 || image->biHeight == 0)
        return nullptr;
    // Only bottom-up 24-bit images can be copied as they are. A negative height means top-down
    // rows, which At cannot address, so those go through GDI and come out bottom-up.
    if (image->biBitCount == 24 && image->biCompression == BI_RGB && image->biHeight > 0)
        return CmdCopyBmif(image);
    int w = image->biWidth, h = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, w, h);
    if (!out)
        return nullptr;
    // A biClrUsed of 0 means a full table for depths up to 8 bits: 4 bits give 16 entries, or 64
    // bytes. Deeper images then have none.
    int colours = image->biClrUsed ? (int)image->biClrUsed
                                   : (image->biBitCount <= 8 ? 1 << image->biBitCount : 0);
    // The pixels follow the header, the colour table and, for BI_BITFIELDS, three 4-byte channel
    // masks.
    const BYTE *bits = (const BYTE *)image + image->biSize + colours * 4 +
                       (image->biCompression == BI_BITFIELDS ? 12 : 0);
    HDC screen = GetDC(nullptr);
    HBITMAP bm = CreateDIBitmap(screen, image, CBM_INIT, bits, (const BITMAPINFO *)image,
                                DIB_RGB_COLORS);
    // GetDIBits returns the number of rows copied, so anything but h counts as failure and the
    // half-filled image is freed below.
    int ok = bm && GetDIBits(screen, bm, 0, (UINT)h, Pixels(out), (BITMAPINFO *)out,
                             DIB_RGB_COLORS) == h;
    if (bm)
        DeleteObject(bm);
    ReleaseDC(nullptr, screen);
    out->biClrUsed = 0;
    out->biSizeImage = (DWORD)(Stride(out) * h);
    if (!ok) {
        RasFree(out);
        return nullptr;
    }
    return out;
}

// The usual case: a bottom-up 24-bit bitmap resource is copied straight from the module's
// resource data. Loading it through GDI costs several round trips to the display server
// per image, which made start-up (about 200 button images) noticeably slower. Null when
// the resource is of another kind; the caller then takes the GDI path.
static BMIF *CopyPlain24Resource(HINSTANCE module, const char *name)
{
    HRSRC found = FindResourceA(module, name, (LPCSTR)RT_BITMAP);
    DWORD size = found ? SizeofResource(module, found) : 0;
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const BYTE *data = loaded ? (const BYTE *)LockResource(loaded) : nullptr;
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return nullptr;
    BITMAPINFOHEADER head;
    memcpy(&head, data, sizeof head);
    // The size limits keep the arithmetic below within 32 bits, and the lower bound on biSize
    // ensures that the copied header fields belong to the header.
    if (head.biSize < sizeof head || head.biSize > size || head.biPlanes != 1 ||
        head.biBitCount != 24 || head.biCompression != BI_RGB || head.biWidth <= 0 ||
        head.biHeight <= 0 || head.biWidth > 4096 || head.biHeight > 4096 ||
        head.biClrUsed > 256)
        return nullptr;
    // Even a 24-bit bitmap may carry a colour table as a palette hint; it is skipped here and not
    // copied.
    DWORD offset = head.biSize + head.biClrUsed * 4;
    DWORD stride = (DWORD)RasStride(head.biWidth, 24);
    DWORD bytes = stride * (DWORD)head.biHeight;  // at most 12288 x 4096: no overflow
    // offset is tested first so that size - offset cannot wrap below zero.
    if (offset > size || bytes > size - offset)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, head.biWidth, head.biHeight);
    if (!out)
        return nullptr;
    memcpy(Pixels(out), data + offset, bytes);
    out->biClrUsed = 0;
    return out;
}

// Returns a new 24-bit bottom-up image that the caller frees, or null. The direct copy is tried
// first and GDI handles other formats.
BMIF *CmdLoadBitmapResource(HINSTANCE module, const char *name)
{
    BMIF *plain = CopyPlain24Resource(module, name);
    if (plain)
        return plain;
    // LR_CREATEDIBSECTION keeps the bitmap's own colours instead of converting them to the
    // display's format, so the design greys can still be recognised by value.
    HBITMAP bm = (HBITMAP)LoadImageA(module, name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!bm)
        return nullptr;
    BITMAP info;
    BMIF *out = nullptr;
    if (GetObjectA(bm, sizeof info, &info) && info.bmWidth > 0 && info.bmHeight > 0)
        out = RasCreateClearBMIFStruct(1, 24, info.bmWidth, info.bmHeight);
    if (out) {
        HDC screen = GetDC(nullptr);
        if (GetDIBits(screen, bm, 0, (UINT)info.bmHeight, Pixels(out), (BITMAPINFO *)out,
                      DIB_RGB_COLORS) != info.bmHeight) {
            RasFree(out);
            out = nullptr;
        }
        ReleaseDC(nullptr, screen);
        if (out)
            out->biClrUsed = 0;
    }
    DeleteObject(bm);
    return out;
}

// Both limits are inclusive and each channel is tested by itself, so 190, 192, 191 also counts as
// face.
static int Between(const BYTE *p, int lo, int hi)
{
    return p[0] >= lo && p[0] <= hi && p[1] >= lo && p[1] <= hi && p[2] >= lo && p[2] <= hi;
}
int CmdIsFace(const BYTE *p) { return Between(p, 190, 192); }
// Pixels in a 24-bit DIB are stored blue, green, red, the reverse of the order in RGB().
static void Put(BYTE *p, COLORREF c)
{
    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
}

// Recolours in place. Each pixel is tested once against its design value, so a system colour that
// happens to equal another design grey is not mapped again. White and shadow must match exactly
// here, unlike in CmdMapButtonColors.
void CmdMapDesignColors(BMIF *image)
{
    if (!image)
        return;
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW),
             face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < image->biHeight; y++)
        for (int x = 0; x < image->biWidth; x++) {
            BYTE *p = At(image, x, y);
            if (Between(p, 255, 255))
                Put(p, hi);
            else if (Between(p, 127, 127))
                Put(p, sh);
            else if (CmdIsFace(p))
                Put(p, face);
        }
}

// Works on a new copy that the caller frees and leaves image alone. White and shadow are accepted
// one step off: 254 counts as white, 126 and 128 as shadow.
BMIF *CmdMapButtonColors(const BMIF *image)
{
    BMIF *copy = CmdTo24(image);
    if (!copy)
        return nullptr;
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW),
             face = GetSysColor(COLOR_BTNFACE);
    // With system colours equal to the design greys the copy goes back unmapped, which also leaves
    // 190 and 192 as they are.
    if (hi == RGB(255, 255, 255) && sh == RGB(127, 127, 127) && face == RGB(191, 191, 191))
        return copy;
    for (int y = 0; y < copy->biHeight; y++)
        for (int x = 0; x < copy->biWidth; x++) {
            BYTE *p = At(copy, x, y);
            if (Between(p, 254, 255))
                Put(p, hi);
            else if (Between(p, 126, 128))
                Put(p, sh);
            else if (CmdIsFace(p))
                Put(p, face);
        }
    return copy;
}

static void Grey(BYTE *p, int v) { p[0] = p[1] = p[2] = (BYTE)v; }

// Draws a one-pixel frame over the outermost pixels. The columns come after the rows and settle
// the shared corners: bottom-left takes the topLeft grey, top-right the bottomRight grey.
static void CmdDrawBevel(BMIF *b, int topLeft, int bottomRight)
{
    int w = b->biWidth, h = b->biHeight;
    for (int x = 0; x < w; x++) {
        Grey(At(b, x, 0), topLeft);
        Grey(At(b, x, h - 1), bottomRight);
    }
    for (int y = 0; y < h; y++) {
        Grey(At(b, 0, y), topLeft);
        Grey(At(b, w - 1, y), bottomRight);
    }
}

// The bevel is drawn in design greys, white at top left and shadow at bottom right; the system
// colours come later, in AddLook.
BMIF *CmdMakeRaisedImage(const BMIF *image)
{
    BMIF *b = CmdTo24(image);
    if (b)
        CmdDrawBevel(b, 255, 127);
    return b;
}

// Moves the picture one pixel right and down and reverses the bevel, so the button seems to sink.
BMIF *CmdMakePressedImage(const BMIF *image)
{
    BMIF *b = CmdTo24(image);
    if (!b)
        return nullptr;
    // Going from the bottom right backwards reads each source pixel before it is overwritten; the
    // other direction would smear the first pixel along the diagonal. Row 0 and column 0 are not
    // moved, but the bevel covers them.
    for (int y = b->biHeight - 1; y >= 1; y--)
        for (int x = b->biWidth - 1; x >= 1; x--)
            memcpy(At(b, x, y), At(b, x - 1, y - 1), 3);
    CmdDrawBevel(b, 127, 255);
    return b;
}

// Fades everything but the face towards the shadow grey, then adds a white edge below and to the
// right of the shapes for an engraved look.
BMIF *CmdMakeDisabledImage(const BMIF *image)
{
    BMIF *b = CmdTo24(image);
    if (!b)
        return nullptr;
    int w = b->biWidth, h = b->biHeight;
    // The second pass turns face pixels white. Testing the image itself would then take those for
    // part of the shape and carry the white on down the diagonal, so the original state is kept
    // apart.
    BYTE *face = (BYTE *)RasMalloc(w * h);  // which pixels were face before the change
    if (!face) {
        RasFree(b);
        return nullptr;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = At(b, x, y);
            face[y * w + x] = (BYTE)CmdIsFace(p);
            if (face[y * w + x])
                continue;
            for (int c = 0; c < 3; c++) {
                // Keeps an eighth of the distance from 127: white 255 becomes 143 and black 0
                // becomes 112. Values from 120 to 134 land exactly on 127, so a pixel with all
                // channels there later takes the system shadow colour.
                int v = 127 + (p[c] - 127) / 8;
                p[c] = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    // Starts at 1 because each pixel looks at its upper-left neighbour, which row 0 and column 0
    // lack.
    for (int y = 1; y < h; y++)
        for (int x = 1; x < w; x++)
            if (face[y * w + x] && !face[(y - 1) * w + x - 1])
                Grey(At(b, x, y), 255);
    RasFree(face);
    return b;
}

// Whitens every second face pixel in a checkerboard: (0, 1) and (1, 0) change, (0, 0) stays. It
// must run before the system colours are mapped, since it finds the face by its design grey.
void CmdHatchFace(BMIF *b)
{
    for (int y = 0; y < b->biHeight; y++)
        for (int x = 0; x < b->biWidth; x++)
            if (((x + y) & 1) && CmdIsFace(At(b, x, y)))
                Grey(At(b, x, y), 255);
}

// Adds a recoloured look to the list; frees it; 0 when it is missing.
static int AddLook(int list, BMIF *look)
{
    if (!look)
        return 0;
    // Mapping comes last because the steps that build a look recognise pixels by their design
    // greys.
    CmdMapDesignColors(look);
    int e = ImgListAddImage(list, 0, look, nullptr, nullptr, nullptr);
    RasFree(look);
    return e;
}

// Fails only when the bitmap cannot be loaded, leaving the outputs untouched. A single look that
// could not be made gives entry 0 while the function still returns 1.
int CmdLoadButtonImages(int list, HINSTANCE module, const char *bitmapName, int *raised,
                        int *pressed, int *up, int *disabled, int *w, int *h)
{
    BMIF *design = CmdLoadBitmapResource(module, bitmapName);
    if (!design)
        return 0;
    *w = design->biWidth;
    *h = design->biHeight;
    *up = AddLook(list, CmdTo24(design));
    *raised = AddLook(list, CmdMakeRaisedImage(design));
    *pressed = AddLook(list, CmdMakePressedImage(design));
    *disabled = AddLook(list, CmdMakeDisabledImage(design));
    RasFree(design);
    return 1;
}

// Expects image to be the pressed form already, and not null; it stays the caller's. Pressed and
// raised both show it unchanged, up gets the hatched face and disabled is faded from it.
int CmdMakeCheckedImages(int list, const BMIF *image, int *raised, int *pressed, int *up,
                         int *disabled, int *w, int *h)
{
    *w = image->biWidth;
    *h = image->biHeight;
    *pressed = AddLook(list, CmdTo24(image));
    *raised = AddLook(list, CmdTo24(image));
    BMIF *hatched = CmdTo24(image);
    if (hatched)
        CmdHatchFace(hatched);
    *up = AddLook(list, hatched);
    *disabled = AddLook(list, CmdMakeDisabledImage(image));
    return 1;
}

// Derives the checked looks from the plain design by pressing it first, so a command needs no
// second bitmap for them.
int CmdLoadCheckedImages(int list, HINSTANCE module, const char *bitmapName, int *raised,
                         int *pressed, int *up, int *disabled, int *w, int *h)
{
    BMIF *design = CmdLoadBitmapResource(module, bitmapName);
    if (!design)
        return 0;
    BMIF *press = CmdMakePressedImage(design);
    RasFree(design);
    if (!press)
        return 0;
    CmdMakeCheckedImages(list, press, raised, pressed, up, disabled, w, h);
    RasFree(press);
    return 1;
}

// Replaces a command's stored images. In both arrays index 0 is pressed, 1 raised, 2 up and 3
// disabled; imageGroups tells how many arrays are filled, 1 for normal alone and 2 with checked.
int CmdLoadButtonBitmaps(int id, const char *image, const char *checkedImage, int *w, int *h)
{
    CmdRecord *r = CmdGetRecord(id);
    if (!r)
        return 0;
    int list = CmdImageList();
    for (int g = 0; g < r->imageGroups; g++)
        for (int k = 0; k < 4; k++) {
            int *e = g == 0 ? &r->normal[k] : &r->checked[k];
            // Entry 0 means no image, so a look that failed to load earlier is passed over.
            if (*e)
                ImgListRemove(list, *e);
            *e = 0;
        }
    // Cleared before anything can fail, so an early return leaves the record claiming no images
    // rather than removed ones.
    r->imageGroups = 0;
    char name[64], checkedName[64];
    if (!StrFormatWhole(name, sizeof name, "%sUpBmp", image) ||
        !StrFormatWhole(checkedName, sizeof checkedName, "%sUpBmp", checkedImage))
        return 0;
    HINSTANCE module = AppModule();
    if (!CmdLoadButtonImages(list, module, name, &r->normal[1], &r->normal[0], &r->normal[2],
                             &r->normal[3], w, h))
        return 0;
    r->imageGroups = 1;
    int cw, ch, ok;
    // One name for both, compared without regard to case, means there is no separate checked
    // design and the looks are derived. A different name is loaded as a full button design.
    if (!lstrcmpiA(name, checkedName))
        ok = CmdLoadCheckedImages(list, module, name, &r->checked[1], &r->checked[0],
                                  &r->checked[2], &r->checked[3], &cw, &ch);
    else
        ok = CmdLoadButtonImages(list, module, checkedName, &r->checked[1], &r->checked[0],
                                 &r->checked[2], &r->checked[3], &cw, &ch);
    // Missing checked images are not an error: the command keeps its normal group and the result
    // is still 1.
    if (ok)
        r->imageGroups = 2;
    return 1;
}

// Passing base twice makes the checked looks come from the same design. The palette window is then
// redrawn without erasing its background.
int CmdSetButtonBitmap(int id, const char *base)
{
    int w = 0, h = 0;
    int ok = CmdLoadButtonBitmaps(id, base, base, &w, &h);
    HWND bar = CmdGetPaletteWnd(1);
    if (bar)
        InvalidateRect(bar, nullptr, FALSE);
    return ok;
}

// Writes text onto one stored image through a DIB section.
static void CmdTextOnImage(BMIF *image, int x, int y, const char *text, COLORREF colour)
{
    if (!image)
        return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    void *bits = nullptr;
    // The section is created from the image's own header, so both have the same row layout and the
    // pixels can be copied across in one block each way.
    HBITMAP section = CreateDIBSection(dc, (BITMAPINFO *)image, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section && bits) {
        int size = Stride(image) * image->biHeight;
        memcpy(bits, Pixels(image), (size_t)size);
        HGDIOBJ oldBm = SelectObject(dc, section);
        HGDIOBJ oldFont = SelectObject(dc, CmdGetPaletteFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colour);
        TextOutA(dc, x, y, text, lstrlenA(text));
        // GDI may batch drawing calls; without the flush the bits could be read before the text is
        // in them.
        GdiFlush();
        memcpy(Pixels(image), bits, (size_t)size);
        // The old objects go back into the DC first, because a bitmap still selected into a DC
        // cannot be deleted.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBm);
    }
    if (section)
        DeleteObject(section);
    DeleteDC(dc);
}

// Reloads the images before writing, so new text does not land on top of the old. When the load
// fails imageGroups is 0 and no text is drawn, yet the result is 1.
int CmdSetButtonText(int id, const char *base, int x, int y, const char *text)
{
    CmdRecord *r = CmdGetRecord(id);
    if (!r || !CmdGetPaletteFont())
        return 0;
    int w, h;
    CmdLoadButtonBitmaps(id, base, base, &w, &h);
    int dx = AppIsJapanese() ? 0 : -2, dy = AppIsJapanese() ? 0 : -1;
    COLORREF textColour = GetSysColor(COLOR_BTNTEXT), shadow = GetSysColor(COLOR_BTNSHADOW);
    for (int g = 0; g < r->imageGroups; g++) {
        int *e = g == 0 ? r->normal : r->checked;
        // Checked looks are built from the pressed form, which sits one pixel right and down, so g
        // shifts their text as well. With x = 10, y = 5 and no Japanese, normal text is at (8, 4)
        // and checked text at (9, 5).
        int px = x + dx + g, py = y + dy + g;
        CmdTextOnImage(ImgListGetImage(CmdImageList(), e[1], nullptr, nullptr), px, py, text,
                       textColour);
        CmdTextOnImage(ImgListGetImage(CmdImageList(), e[2], nullptr, nullptr), px, py, text,
                       textColour);
        // The pressed picture is moved by one pixel, and its text follows.
        CmdTextOnImage(ImgListGetImage(CmdImageList(), e[0], nullptr, nullptr), px + 1, py + 1,
                       text, textColour);
        // Disabled text uses the shadow colour to match the faded picture.
        CmdTextOnImage(ImgListGetImage(CmdImageList(), e[3], nullptr, nullptr), px, py, text,
                       shadow);
    }
    CmdInvalidateButton(id);
    return 1;
}

// A null image draws nothing; otherwise SRCCOPY overwrites whatever was there, so no part of the
// button is transparent.
void CmdDrawButtonBmif(HDC dc, const BMIF *image, int x, int y, int w, int h)
{
    if (!image)
        return;
    DrawBmifToDc(dc, image, x, y, w, h, SRCCOPY);
}
