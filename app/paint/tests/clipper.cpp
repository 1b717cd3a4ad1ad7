// A second program on the same clipboard, for the selection tests: puts a picture as
// CF_DIB, CF_DIBV5 (32-bit bit-fields) or CF_BITMAP, puts raw bytes as CF_DIB unchecked,
// or writes the CF_DIB it finds to a file.
//   clipper put-dib|put-v5|put-bitmap|put-raw <packed DIB file>
//   clipper get-dib|get-v5 <out file> (the block as it is)
//   clipper get-bitmap <out file> (CF_BITMAP as a packed 24-bit DIB)
//   clipper put-emf|put-wmf <width>x<height> (a metafile of that many screen pixels: blue,
//   with a red rectangle over its middle half, as CF_ENHMETAFILE or CF_METAFILEPICT)
//   clipper list x (the formats present, printed)
// Exit code 0 on success.
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <vector>

// An unreadable path and an empty file both give an empty vector, so callers that need a header
// test the size instead of an error code.
static std::vector<BYTE> ReadAll(const char *path)
{
    std::vector<BYTE> v;
    FILE *f = fopen(path, "rb");
    if (!f)
        return v;
    BYTE buf[65536];
    size_t n;
    // The last block is usually short, so only the n bytes just read are appended; 0 ends the
    // loop.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        v.insert(v.end(), buf, buf + n);
    fclose(f);
    return v;
}

// Copies the bytes into a movable block, the kind SetClipboardData takes for memory formats. Size
// 0 is raised to 1 because a movable block of 0 bytes has no memory to lock. Once the clipboard
// accepts the handle it belongs to the system and must not be freed here.
static HGLOBAL Global(const void *data, size_t size)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (g) {
        memcpy(GlobalLock(g), data, size);
        GlobalUnlock(g);
    }
    return g;
}

// A 24-bit packed DIB (BITMAPINFOHEADER, bottom-up) as a 32-bit BITMAPV5HEADER DIB with
// bit-fields, top-down.
static std::vector<BYTE> ToV5(const std::vector<BYTE> &dib)
{
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)dib.data();
    // Source rows are padded to 4 bytes: a width of 5 gives (120 + 31) / 32 * 4 = 16 bytes for 15
    // bytes of pixels. The height must be positive, since it also sizes the output.
    int w = h->biWidth, ht = h->biHeight, stride = ((w * 24 + 31) / 32) * 4;
    std::vector<BYTE> out(sizeof(BITMAPV5HEADER) + (size_t)w * ht * 4);
    BITMAPV5HEADER *v = (BITMAPV5HEADER *)out.data();
    v->bV5Size = sizeof *v;
    v->bV5Width = w;
    // The negative height marks the rows as top-down.
    v->bV5Height = -ht;
    v->bV5Planes = 1;
    v->bV5BitCount = 32;
    v->bV5Compression = BI_BITFIELDS;
    // Read as a little-endian DWORD these masks put blue in byte 0, so the source's blue, green,
    // red order is copied unchanged below.
    v->bV5RedMask = 0x00FF0000;
    v->bV5GreenMask = 0x0000FF00;
    v->bV5BlueMask = 0x000000FF;
    v->bV5CSType = LCS_sRGB;
    v->bV5Intent = LCS_GM_IMAGES;
    const BYTE *src = dib.data() + h->biSize;
    BYTE *dst = out.data() + sizeof *v;
    for (int y = 0; y < ht; y++)
        for (int x = 0; x < w; x++) {
            // Flips the picture: output row 0 comes from source row ht - 1, the top one in a
            // bottom-up DIB.
            const BYTE *s = src + (size_t)(ht - 1 - y) * stride + 3 * x;
            BYTE *d = dst + ((size_t)y * w + x) * 4;
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    return out;
}

// Returns 2 for bad arguments, 3 when the clipboard cannot be opened and 1 when the operation
// fails. After OpenClipboard succeeds, each way out must close it again, or other programs stay
// locked out.
int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const char *op = argv[1];
    if (!OpenClipboard(nullptr))
        return 3;
    int rc = 1;
    if (!strcmp(op, "list")) { // the formats on the clipboard, one a line
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
            // Predefined formats have no registered name, so the name stays empty and only the
            // number is printed.
            char name[128] = "";
            GetClipboardFormatNameA(f, name, sizeof name);
            printf("%u %s\n", f, name);
        }
        CloseClipboard();
        return 0;
    }
    if (!strcmp(op, "get-bitmap")) {
        // The clipboard keeps ownership of the bitmap, so it is read but never deleted.
        HBITMAP b = (HBITMAP)GetClipboardData(CF_BITMAP);
        BITMAP bm;
        if (b && GetObjectA(b, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
            int stride = ((bm.bmWidth * 24 + 31) / 32) * 4;
            std::vector<BYTE> dib(40 + (size_t)stride * bm.bmHeight);
            BITMAPINFOHEADER *h = (BITMAPINFOHEADER *)dib.data();
            h->biSize = 40, h->biWidth = bm.bmWidth, h->biHeight = bm.bmHeight, h->biPlanes = 1;
            h->biBitCount = 24, h->biCompression = BI_RGB;
            HDC dc = GetDC(nullptr);
            // GetDIBits returns the number of rows copied; anything short of the full height
            // writes no file and leaves rc at 1.
            int got = GetDIBits(dc, b, 0, bm.bmHeight, dib.data() + 40, (BITMAPINFO *)h, DIB_RGB_COLORS);
            ReleaseDC(nullptr, dc);
            FILE *f = got == bm.bmHeight ? fopen(argv[2], "wb") : nullptr;
            if (f) {
                rc = fwrite(dib.data(), 1, dib.size(), f) == dib.size() ? 0 : 1;
                fclose(f);
            }
        }
        CloseClipboard();
        return rc;
    }
    if (!strcmp(op, "get-dib") || !strcmp(op, "get-v5")) {
        HGLOBAL g = GetClipboardData(!strcmp(op, "get-dib") ? CF_DIB : CF_DIBV5);
        const BYTE *p = g ? (const BYTE *)GlobalLock(g) : nullptr;
        if (p) {
            FILE *f = fopen(argv[2], "wb");
            if (f) {
                // GlobalSize can exceed the size first asked for, so the file may end with a few
                // bytes beyond the DIB.
                rc = fwrite(p, 1, GlobalSize(g), f) == GlobalSize(g) ? 0 : 1;
                fclose(f);
            }
            GlobalUnlock(g);
        }
        CloseClipboard();
        return rc;
    }
    if (!strcmp(op, "put-emf") || !strcmp(op, "put-wmf")) {
        int w = 0, h = 0;
        // At least 4 pixels a side keeps the quarter margin at 1 or more: 4 gives a middle from 1
        // to 3. A bad size is refused before the clipboard is emptied.
        if (sscanf(argv[2], "%dx%d", &w, &h) != 2 || w < 4 || h < 4) {
            CloseClipboard();
            return 2;
        }
        EmptyClipboard();
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all = {0, 0, w, h}, middle = {w / 4, h / 4, w - w / 4, h - h / 4};
        HDC screen = GetDC(nullptr);
        // the size in 0.01 mm that the screen's pixels give
        int mmW = w * GetDeviceCaps(screen, HORZSIZE) * 100 / GetDeviceCaps(screen, HORZRES);
        // Multiplying first keeps the fraction: 40 pixels on a screen 300 mm and 1200 pixels high
        // give 40 * 300 * 100 / 1200 = 1000, which is 10 mm.
        int mmH = h * GetDeviceCaps(screen, VERTSIZE) * 100 / GetDeviceCaps(screen, VERTRES);
        if (!strcmp(op, "put-emf")) {
            RECT frame = {0, 0, mmW, mmH};
            HDC dc = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
            FillRect(dc, &all, blue);
            FillRect(dc, &middle, red);
            HENHMETAFILE emf = CloseEnhMetaFile(dc);
            rc = emf && SetClipboardData(CF_ENHMETAFILE, emf) ? 0 : 1;
        } else {
            HDC dc = CreateMetaFileA(nullptr);
            SetWindowOrgEx(dc, 0, 0, nullptr);
            // The window extent makes one logical unit one of the w x h pixels, so the player can
            // stretch the drawing to its own viewport.
            SetWindowExtEx(dc, w, h, nullptr);
            FillRect(dc, &all, blue);
            FillRect(dc, &middle, red);
            HMETAFILE wmf = CloseMetaFile(dc);
            HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
            METAFILEPICT *mp = g ? (METAFILEPICT *)GlobalLock(g) : nullptr;
            if (mp && wmf) {
                // CF_METAFILEPICT carries a block holding this structure, not the metafile handle
                // itself; the extents tell the reader the intended size.
                mp->mm = MM_ANISOTROPIC, mp->xExt = mmW, mp->yExt = mmH, mp->hMF = wmf;
                GlobalUnlock(g);
                rc = SetClipboardData(CF_METAFILEPICT, g) ? 0 : 1;
            }
        }
        ReleaseDC(nullptr, screen);
        DeleteObject(blue);
        DeleteObject(red);
        CloseClipboard();
        return rc;
    }
    std::vector<BYTE> dib = ReadAll(argv[2]);
    EmptyClipboard();
    // Both operations pass the bytes on without looking at the header, which lets a test supply a
    // malformed DIB.
    if (!strcmp(op, "put-raw") || !strcmp(op, "put-dib")) {
        rc = SetClipboardData(CF_DIB, Global(dib.data(), dib.size())) ? 0 : 1;
    } else if (!strcmp(op, "put-v5") && dib.size() >= 40) {
        std::vector<BYTE> v5 = ToV5(dib);
        rc = SetClipboardData(CF_DIBV5, Global(v5.data(), v5.size())) ? 0 : 1;
    } else if (!strcmp(op, "put-bitmap") && dib.size() >= 40) {
        const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)dib.data();
        HDC screen = GetDC(nullptr);
        // The pixels are taken to follow the header directly, so the file must have no colour
        // table or separate masks.
        HBITMAP b = CreateDIBitmap(screen, h, CBM_INIT, dib.data() + h->biSize, (const BITMAPINFO *)h,
                                   DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        rc = b && SetClipboardData(CF_BITMAP, b) ? 0 : 1;
    }
    CloseClipboard();
    return rc;
}
