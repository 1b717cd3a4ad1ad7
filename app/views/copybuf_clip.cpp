/*
 * The copy buffer (files in zlvVM's temporary folder, shared by every instance) and the
 * clipboard (CF_DIB written; CF_DIB and CF_ENHMETAFILE read). Blocks read from the files
 * and the clipboard are checked field by field before use; the conversions work only on
 * checked blocks and index only inside them.
 */
#include "copybuf.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "../shell/shell.h"
#include "../shell/doc.h"
#include "../history/fx.h"
#include "views.h"
#include "zlvvm.h"
#include "copybuf_offer.h"

static int g_lastError; // COPYBUF_* of the last load

int CopyBufLastError(void) { return g_lastError; }

// ---------------------------------------------------------------- checked DIB layout

// Where the parts of a checked DIB lie: all offsets are inside the block.
typedef struct DibLayout {
    int32_t width;             // pixels, 1..32767
    int32_t height;            // rows, 1..32767
    int32_t topDown;           // 1 when the rows are stored top first
    int32_t bits;              // 1, 4, 8, 16, 24 or 32
    uint32_t masks[3];         // red, green, blue bit-fields (16 and 32 bits)
    int32_t colours;           // colour-table entries
    size_t tableOffset;        // byte offset of the colour table
    size_t bitsOffset;         // byte offset of the first stored row
    size_t stride;             // bytes per stored row
    size_t usedSize;           // header + masks + table + rows
} DibLayout;

// 1 when the mask is a single run of ones.
static int Contiguous(uint32_t m)
{
    if (!m)
        return 0;
    while (!(m & 1))
        m >>= 1;
    return (m & (m + 1)) == 0;
}

static uint32_t ReadU32(const BYTE *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

static int Refuse(const char **why, const char *text)
{
    if (why)
        *why = text;
    return 0;
}

static int LayoutDib(const void *block, size_t size, DibLayout *out, const char **why)
{
    memset(out, 0, sizeof *out);
    if (!block)
        return Refuse(why, "no block");
    if (size < 40)
        return Refuse(why, "block shorter than a header");
    const BYTE *b = (const BYTE *)block;
    uint32_t headerSize = ReadU32(b);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        return Refuse(why, "unknown header size");
    if (headerSize > size)
        return Refuse(why, "header past the block");
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)block;
    if (h->biWidth < 1 || h->biWidth > 32767)
        return Refuse(why, "bad width");
    if (h->biHeight == 0 || h->biHeight < -32767 || h->biHeight > 32767)
        return Refuse(why, "bad height");
    if (h->biPlanes != 1)
        return Refuse(why, "bad plane count");
    int bits = h->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Refuse(why, "bad depth");
    size_t offset = headerSize;
    out->bits = bits;
    if (h->biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            return Refuse(why, "bit-fields at a depth without them");
        const BYTE *m = b + 40;
        if (headerSize == 40) {
            if (size - offset < 12)
                return Refuse(why, "bit-fields past the block");
            offset += 12;
        }
        uint32_t all = 0;
        for (int i = 0; i < 3; i++) {
            uint32_t v = ReadU32(m + 4 * i);
            if (!Contiguous(v) || (v & all) || (bits == 16 && v > 0xFFFF))
                return Refuse(why, "bad bit-field");
            all |= v;
            out->masks[i] = v;
        }
    } else if (h->biCompression == BI_RGB) {
        if (bits == 16)
            out->masks[0] = 0x7C00, out->masks[1] = 0x03E0, out->masks[2] = 0x001F;
        else if (bits == 32)
            out->masks[0] = 0xFF0000, out->masks[1] = 0xFF00, out->masks[2] = 0xFF;
    } else
        return Refuse(why, "compressed pictures are not taken");
    uint32_t colours = h->biClrUsed;
    if (bits <= 8) {
        if (colours == 0)
            colours = 1u << bits;
        if (colours > (1u << bits))
            return Refuse(why, "more colours than the depth holds");
    } else if (colours > 256)
        return Refuse(why, "colour table too long");
    if ((size - offset) / 4 < colours)
        return Refuse(why, "colour table past the block");
    out->tableOffset = offset;
    out->colours = (int32_t)colours;
    offset += (size_t)colours * 4;
    uint64_t stride = (((uint64_t)h->biWidth * (uint64_t)bits + 31) / 32) * 4;
    uint64_t rows = (uint64_t)(h->biHeight < 0 ? -h->biHeight : h->biHeight);
    uint64_t pixels = stride * rows;
    if (pixels > (uint64_t)(size - offset))
        return Refuse(why, "rows past the block");
    out->width = h->biWidth;
    out->height = (int32_t)rows;
    out->topDown = h->biHeight < 0;
    out->bitsOffset = offset;
    out->stride = (size_t)stride;
    out->usedSize = offset + (size_t)pixels;
    return 1;
}

int CopyBufCheckDib(const void *block, size_t size, const char **why)
{
    DibLayout l;
    return LayoutDib(block, size, &l, why);
}

// Scales the masked value to 8 bits.
static BYTE Field(uint32_t v, uint32_t mask)
{
    int shift = 0;
    while (!(mask & 1))
        mask >>= 1, shift++;
    uint32_t x = (v >> shift) & mask;
    return mask == 255 ? (BYTE)x : (BYTE)((x * 255 + mask / 2) / mask);
}

BMIF *CopyBufDibTo24(const void *block, size_t size)
{
    DibLayout l;
    if (!LayoutDib(block, size, &l, nullptr))
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, l.width, l.height);
    if (!out)
        return nullptr;
    const BYTE *b = (const BYTE *)block;
    const BYTE *table = b + l.tableOffset;
    BYTE *dst = RasBmifBits(out);
    size_t dstStride = (size_t)RasStride(l.width, 24);
    for (int row = 0; row < l.height; row++) {
        int stored = l.topDown ? l.height - 1 - row : row; // out is bottom-up
        const BYTE *s = b + l.bitsOffset + (size_t)stored * l.stride;
        BYTE *d = dst + (size_t)row * dstStride;
        if (l.bits == 24) { // the same layout: whole rows (the usual block, and the big ones)
            memcpy(d, s, (size_t)l.width * 3);
            continue;
        }
        for (int x = 0; x < l.width; x++, d += 3) {
            uint32_t index = 0, v;
            switch (l.bits) {
            case 1: index = (s[x >> 3] >> (7 - (x & 7))) & 1; break;
            case 4: index = (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
            case 8: index = s[x]; break;
            case 16:
                v = s[2 * x] | (s[2 * x + 1] << 8);
                d[0] = Field(v, l.masks[2]), d[1] = Field(v, l.masks[1]), d[2] = Field(v, l.masks[0]);
                continue;
            case 24: d[0] = s[3 * x], d[1] = s[3 * x + 1], d[2] = s[3 * x + 2]; continue;
            default:
                v = ReadU32(s + 4 * x);
                d[0] = Field(v, l.masks[2]), d[1] = Field(v, l.masks[1]), d[2] = Field(v, l.masks[0]);
                continue;
            }
            if ((int)index < l.colours)
                d[0] = table[4 * index], d[1] = table[4 * index + 1], d[2] = table[4 * index + 2];
            else
                d[0] = d[1] = d[2] = 0; // index past a short table: black
        }
    }
    return out;
}

int CopyBufCheckSet(const void *picture, size_t pictureSize, const void *mask, size_t maskSize, const void *alpha,
                    size_t alphaSize)
{
    DibLayout p, m;
    if (!LayoutDib(picture, pictureSize, &p, nullptr) || !LayoutDib(mask, maskSize, &m, nullptr))
        return 0;
    if (p.bits != 24 || m.bits != 24 || p.width != m.width || p.height != m.height)
        return 0;
    if (alpha && alphaSize != (size_t)p.width * (size_t)p.height)
        return 0;
    return 1;
}

// ---------------------------------------------------------------- files

void CopyBufPath(char *out, size_t outSize, const char *name)
{
    const char *dir = ZlvVMgetTempDir();
    if (!dir)
        dir = ".";
    CreateDirectoryA(dir, nullptr);
    snprintf(out, outSize, "%s\\%s", dir, name);
}

// Whole file into a new RasMalloc block (caller frees); null when missing, empty, too large
// or unreadable.
static BYTE *ReadFileBlock(const char *name, size_t *size)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    *size = 0;
    BYTE *block = nullptr;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD high = 0, low = GetFileSize(f, &high);
    DWORD got = 0;
    if (low == INVALID_FILE_SIZE || high || low == 0 || low > COPYBUF_FILE_LIMIT)
        goto done;
    block = (BYTE *)RasMalloc((int)low);
    if (!block)
        goto done;
    if (!ReadFile(f, block, low, &got, nullptr) || got != low) {
        RasFree(block);
        block = nullptr;
        goto done;
    }
    *size = low;
done:
    CloseHandle(f);
    return block;
}

static int WriteFileBlock(const char *name, const void *data, size_t size)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    DWORD put = 0;
    int ok = WriteFile(f, data, (DWORD)size, &put, nullptr) && put == size;
    CloseHandle(f);
    if (!ok)
        DeleteFileA(path);
    return ok;
}

static void DeleteBufFile(const char *name)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    DeleteFileA(path);
}

static int FileHasBytes(const char *name)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    WIN32_FILE_ATTRIBUTE_DATA a;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &a) && (a.nFileSizeLow || a.nFileSizeHigh);
}

// ---------------------------------------------------------------- store

// Blends a pixel onto white: floor(((255 - a) x 255 + a x c) / 255 + 0.5).
static BYTE OntoWhite(int c, int a) { return (BYTE)(((255 - a) * 255 + a * c + 127) / 255); }

// 1 when every one of the n alpha bytes is 255 (compared a word at a time).
static int Opaque(const BYTE *alpha, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t v;
        memcpy(&v, alpha + i, 4);
        if (v != 0xFFFFFFFFu)
            return 0;
    }
    for (; i < n; i++)
        if (alpha[i] != 255)
            return 0;
    return 1;
}

// 1 when the n bytes are all 0.
static int AllZero(const BYTE *p, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t v;
        memcpy(&v, p + i, 4);
        if (v)
            return 0;
    }
    for (; i < n; i++)
        if (p[i])
            return 0;
    return 1;
}

// 1 when every alpha byte of the plane is 255 (read in its tiles).
static int PlaneOpaque(const Plane *plane)
{
    for (int i = 0; i < plane->tileCount; i++) {
        const PlaneTile *t = &plane->tiles[i];
        if (t->bytes && !Opaque(t->bytes, (size_t)t->width * t->height))
            return 0;
    }
    return 1;
}

// Scans mask tiles for a pixel that is not black (the context: an int set to 1).
static void NotBlackPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                          const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    (void)x, (void)y, (void)width, (void)height, (void)sourceWidth;
    int *found = (int *)context;
    if (*found)
        return;
    if (!header || !bits || header->biBitCount != 24) {
        *found = 1;
        return;
    }
    int tileRows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    size_t tileStride = (size_t)RasStride(header->biWidth, 24);
    for (int r = 0; r < sourceHeight && !*found; r++) {
        int tr = sourceY + r;
        const BYTE *row = bits + (size_t)(header->biHeight < 0 ? tr : tileRows - 1 - tr) * tileStride + 3 * sourceX;
        *found = !AllZero(row, (size_t)sourceWidth * 3);
    }
}

// 1 when the mask selects every pixel (all black).
static int MaskAllBlack(const TileImage *mask)
{
    int found = 0;
    TileImageForEachPiece(&found, 0, 0, mask->width, mask->height, mask, 0, 0, mask->width, mask->height,
                          NotBlackPiece);
    return !found;
}

// Puts the picture block (a GlobalAlloc block holding the stored picture, unselected
// pixels white) on the clipboard as CF_DIB, its alpha first blended onto white (mask null:
// every pixel selected); the clipboard takes the block on success, else it is freed.
static int ClipboardWrite(HGLOBAL g, const BMIF *mask, const BYTE *alpha)
{
    BMIF *picture = (BMIF *)GlobalLock(g);
    if (!picture) {
        GlobalFree(g);
        return 0;
    }
    size_t size = (size_t)RasGetBMIFSize(picture);
    int w = picture->biWidth, h = picture->biHeight;
    size_t stride = (size_t)RasStride(w, 24);
    BYTE *bits = RasBmifBits(picture);
    const BYTE *mbits = mask ? RasBmifBits(mask) : nullptr; // null: every pixel selected
    int flattened = 0; // 1 when a pixel differs from the stored picture
    for (int y = 0; y < h; y++) {
        const BYTE *arow = alpha ? alpha + (size_t)y * w : nullptr;
        if (!arow || Opaque(arow, (size_t)w))
            continue; // unselected pixels are white in the picture already
        for (int x = 0; x < w; x++) {
            BYTE *d = bits + y * stride + 3 * x;
            const BYTE *m = mbits ? mbits + y * stride + 3 * x : nullptr;
            int a = arow[x];
            if (m && (m[0] || m[1] || m[2]))
                d[0] = d[1] = d[2] = 255;
            else if (a != 255)
                d[0] = OntoWhite(d[0], a), d[1] = OntoWhite(d[1], a), d[2] = OntoWhite(d[2], a), flattened = 1;
        }
    }
    // The flattened copy is kept to know the clipboard's picture as ours later; when it is
    // the stored picture itself, that one tells it.
    int fileOk = 1;
    if (flattened)
        fileOk = WriteFileBlock(COPYBUF_CLIP, picture, size);
    else
        DeleteBufFile(COPYBUF_CLIP);
    GlobalUnlock(g);
    int ok = 0;
    if (fileOk && OpenClipboard(AppMainWindow())) {
        if (EmptyClipboard() && SetClipboardData(CF_DIB, g)) {
            ok = 1;
            g = nullptr; // the clipboard owns it
        }
        CloseClipboard();
    }
    if (g)
        GlobalFree(g);
    return ok;
}

// Rows of 24-bit tiles copied into a band of packed bottom-up rows (the context); a tile
// of another depth marks the copy failed.
typedef struct BandCopy {
    BYTE *rows;    // the band: `height` rows of `stride` bytes, bottom row first
    size_t stride; // bytes per row
    int height;    // rows in the band
    int failed;    // 1 when a piece could not be copied
} BandCopy;

static void BandPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                      const BYTE *bits, int sourceX, int sourceY, int sourceWidth, int sourceHeight)
{
    BandCopy *c = (BandCopy *)context;
    if (!header || !bits || header->biBitCount != 24 || width != sourceWidth || height != sourceHeight) {
        c->failed = 1;
        return;
    }
    int tileRows = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    size_t tileStride = (size_t)RasStride(header->biWidth, 24);
    for (int r = 0; r < height; r++) {
        int tr = sourceY + r, dr = y + r; // rows counted from the top
        const BYTE *s = bits + (size_t)(header->biHeight < 0 ? tr : tileRows - 1 - tr) * tileStride + 3 * sourceX;
        memcpy(c->rows + (size_t)(c->height - 1 - dr) * c->stride + 3 * x, s, (size_t)width * 3);
    }
}

// Picture rows top .. top + count - 1 (counted from the top) into the band, bottom row
// first; the row padding is left as it is. 0 when a tile of another depth could not be
// converted.
static int FillBand(const TileImage *image, int top, int count, BYTE *rows, size_t stride)
{
    int w = image->width;
    BandCopy c = {rows, stride, count, 0};
    TileImageForEachPiece(&c, 0, 0, w, count, image, 0, top, w, count, BandPiece);
    if (!c.failed)
        return 1;
    BMIF *part = TileImageToDibRect(image, 0, top, w, count); // another depth: converted
    int ok = part && part->biBitCount == 24 && part->biWidth == w && part->biHeight == count;
    if (ok)
        memcpy(rows, RasBmifBits(part), stride * (size_t)count);
    RasFree(part);
    return ok;
}

// Unselected pixels (white in the mask rows) made white in the picture rows.
static void WhitenUnselected(BYTE *picture, const BYTE *mask, int width, int count, size_t stride)
{
    for (int y = 0; y < count; y++) {
        const BYTE *m = mask + (size_t)y * stride;
        if (AllZero(m, (size_t)width * 3))
            continue; // a row selected whole
        BYTE *p = picture + (size_t)y * stride;
        for (int x = 0; x < width; x++)
            if (m[3 * x] == 255 && m[3 * x + 1] == 255 && m[3 * x + 2] == 255)
                memset(p + 3 * x, 255, 3);
    }
}

// The alpha of selected pixels blended onto white in the picture rows (alpha: width bytes
// a row, rows in the same order; mask null: every pixel selected). 1 when a pixel changed.
static int FlattenRows(BYTE *picture, const BYTE *mask, const BYTE *alpha, int width, int count, size_t stride)
{
    int flattened = 0;
    for (int y = 0; y < count; y++) {
        const BYTE *arow = alpha + (size_t)y * width;
        if (Opaque(arow, (size_t)width))
            continue; // unselected pixels are white in the picture already
        for (int x = 0; x < width; x++) {
            BYTE *d = picture + y * stride + 3 * x;
            const BYTE *m = mask ? mask + y * stride + 3 * x : nullptr;
            int a = arow[x];
            if (m && (m[0] || m[1] || m[2]))
                d[0] = d[1] = d[2] = 255;
            else if (a != 255)
                d[0] = OntoWhite(d[0], a), d[1] = OntoWhite(d[1], a), d[2] = OntoWhite(d[2], a), flattened = 1;
        }
    }
    return flattened;
}

// The picture as a packed 24-bit DIB with the given header in a new GlobalAlloc block
// (GMEM_MOVEABLE; caller frees or hands it to the clipboard); null when out of memory.
static HGLOBAL PictureBlock(const TileImage *image, const BITMAPINFOHEADER *header)
{
    int w = image->width, h = image->height;
    size_t stride = (size_t)RasStride(w, 24), size = 40 + stride * h;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE *dib = g ? (BYTE *)GlobalLock(g) : nullptr;
    if (!dib) {
        if (g)
            GlobalFree(g);
        return nullptr;
    }
    memcpy(dib, header, 40);
    int ok = FillBand(image, 0, h, dib + 40, stride);
    GlobalUnlock(g);
    if (!ok) {
        GlobalFree(g);
        return nullptr;
    }
    return g;
}

static void SetResolution(BITMAPINFOHEADER *dib)
{
    ViewRecord *v = ViewCurrent();
    DocRecord *d = v ? DocGet(v->document) : nullptr;
    if (!d || !dib)
        return;
    dib->biXPelsPerMeter = d->resX ? (LONG)(d->resX * 0.39370078740157477 + 0.5) : 0;
    dib->biYPelsPerMeter = d->resY ? (LONG)(d->resY * 0.39370078740157477 + 0.5) : 0;
}

// A copy-buffer file being written.
typedef struct OutFile {
    HANDLE handle;             // INVALID_HANDLE_VALUE when not open
    char path[MAX_PATH + 32];  // its path
} OutFile;

static int OutOpen(OutFile *f, const char *name)
{
    CopyBufPath(f->path, sizeof f->path, name);
    f->handle = CreateFileA(f->path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return f->handle != INVALID_HANDLE_VALUE;
}

static int OutWrite(OutFile *f, const void *data, size_t size)
{
    DWORD put = 0;
    return f->handle != INVALID_HANDLE_VALUE && WriteFile(f->handle, data, (DWORD)size, &put, nullptr) && put == size;
}

// The file made `size` bytes long: what lies past the written bytes reads as zeros (the
// zero rows of a mask that selects every pixel cost no writing).
static int OutExtend(OutFile *f, size_t size)
{
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    return f->handle != INVALID_HANDLE_VALUE && SetFilePointerEx(f->handle, at, nullptr, FILE_BEGIN) &&
           SetEndOfFile(f->handle);
}

// Closes the file (when open); a file not to keep is removed. 1 when it was kept whole.
static int OutClose(OutFile *f, int keep)
{
    if (f->handle == INVALID_HANDLE_VALUE)
        return 0;
    int ok = CloseHandle(f->handle) && keep;
    f->handle = INVALID_HANDLE_VALUE;
    if (!ok)
        DeleteFileA(f->path);
    return ok;
}

// The old way, when the copy-buffer files could not be written: the whole picture built in
// a clipboard block and put on the clipboard at once.
static int ClipboardPutNow(const TileImage *picture, const TileImage *mask, int allBlack, const BYTE *alpha,
                           const BITMAPINFOHEADER *header)
{
    HGLOBAL g = PictureBlock(picture, header);
    BMIF *maskDib = allBlack ? nullptr : TileImageToDib(mask);
    BMIF *dib = g ? (BMIF *)GlobalLock(g) : nullptr;
    int ok = dib && (allBlack || (maskDib && maskDib->biBitCount == 24));
    if (ok && maskDib)
        WhitenUnselected(RasBmifBits(dib), RasBmifBits(maskDib), dib->biWidth, dib->biHeight,
                         (size_t)RasStride(dib->biWidth, 24));
    if (dib)
        GlobalUnlock(g);
    if (ok) {
        ok = ClipboardWrite(g, maskDib, alpha);
        g = nullptr; // the clipboard's, or freed
    }
    if (g)
        GlobalFree(g);
    RasFree(maskDib);
    return ok;
}

int CopyBufStore(const TileImage *image, const TileImage *mask, const Plane *alpha, int shownWidth,
                 int shownHeight, int naturalWidth, int naturalHeight, int keyFlag, const BYTE *key)
{
    if (!image || !mask || shownWidth < 1 || shownHeight < 1)
        return 0;
    TileImage *pic = nullptr, *msk = nullptr;
    Plane *unused = nullptr, *alf = nullptr;
    BYTE *alphaBytes = nullptr; // the alpha, bottom-up rows; null when opaque
    BYTE *band = nullptr;       // picture rows, then mask rows, of one band
    OutFile pf, mf, cf;         // picture, mask and flattened picture files
    pf.handle = mf.handle = cf.handle = INVALID_HANDLE_VALUE;
    int resampled = 0, filesOk = 0, clipOk = 0, allBlack = 0, flattened = 0, busy = 0;
    BYTE keyCopy[3] = {0, 0, 0};
    if (key)
        memcpy(keyCopy, key, 3);
    int resized = shownWidth != naturalWidth || shownHeight != naturalHeight;
    if (resized) {
        FxResizeImage(&pic, &unused, image, nullptr, shownWidth, shownHeight, naturalWidth, naturalHeight, 1, 0,
                      keyFlag, keyCopy, &resampled);
        PlaneFree(unused), unused = nullptr;
        FxResizeImage(&msk, &unused, mask, nullptr, shownWidth, shownHeight, naturalWidth, naturalHeight, 1, 0, 0,
                      keyCopy, &resampled);
        PlaneFree(unused);
        if (alpha) {
            alf = PlaneCreate(shownWidth, shownHeight);
            if (alf)
                PlaneStretchBlit(alf, 0, 0, shownWidth, shownHeight, alpha, 0, 0, naturalWidth, naturalHeight);
        }
    }
    const TileImage *shownPic = resized ? pic : image, *shownMask = resized ? msk : mask;
    const Plane *shownAlpha = resized ? alf : alpha;
    size_t stride = (size_t)RasStride(shownWidth, 24);
    size_t bandRows = ((size_t)1 << 20) / stride; // about a megabyte of rows
    bandRows = bandRows < 1 ? 1 : bandRows > (size_t)shownHeight ? (size_t)shownHeight : bandRows;
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof header);
    header.biSize = 40, header.biWidth = shownWidth, header.biHeight = shownHeight, header.biPlanes = 1;
    header.biBitCount = 24, header.biCompression = BI_RGB, header.biSizeImage = (DWORD)(stride * shownHeight);
    SetResolution(&header);
    if (!shownPic || !shownMask || (alpha && !shownAlpha))
        goto done;
    // (a selection of every pixel, the usual big one, is written without reading its mask
    // again; an opaque one needs no alpha file: a missing one reads as opaque)
    allBlack = MaskAllBlack(shownMask);
    if (shownAlpha && !PlaneOpaque(shownAlpha) && !(alphaBytes = PlaneToBytes(shownAlpha)))
        goto done;
    band = (BYTE *)RasMalloc((int)(stride * bandRows * 2));
    if (!band)
        goto done;
    memset(band, 0, stride * bandRows * 2); // (the row padding stays 0)
    BusySet(AppMainWindow(), 1);
    busy = 1;
    // The files are written a band of rows at a time, bottom row first, straight from the
    // tiles: the picture, the mask (zero rows not written when every pixel is selected)
    // and, with a translucent alpha, the picture flattened onto white as the clipboard
    // shows it.
    filesOk = OutOpen(&pf, COPYBUF_PICTURE) && OutWrite(&pf, &header, 40) && OutOpen(&mf, COPYBUF_MASK) &&
              OutWrite(&mf, &header, 40) && (!alphaBytes || (OutOpen(&cf, COPYBUF_CLIP) && OutWrite(&cf, &header, 40)));
    for (size_t y0 = 0; filesOk && y0 < (size_t)shownHeight; y0 += bandRows) {
        int count = (int)((size_t)shownHeight - y0 < bandRows ? (size_t)shownHeight - y0 : bandRows);
        int top = shownHeight - (int)y0 - count;
        BYTE *pb = band, *mb = band + stride * bandRows;
        filesOk = FillBand(shownPic, top, count, pb, stride) && (allBlack || FillBand(shownMask, top, count, mb, stride));
        if (filesOk && !allBlack)
            WhitenUnselected(pb, mb, shownWidth, count, stride);
        filesOk = filesOk && OutWrite(&pf, pb, stride * count) && (allBlack || OutWrite(&mf, mb, stride * count));
        if (filesOk && alphaBytes) {
            flattened |= FlattenRows(pb, allBlack ? nullptr : mb, alphaBytes + y0 * shownWidth, shownWidth, count,
                                     stride);
            filesOk = OutWrite(&cf, pb, stride * count);
        }
    }
    if (filesOk && allBlack)
        filesOk = OutExtend(&mf, 40 + stride * shownHeight);
    {
        int kept = OutClose(&pf, filesOk);
        kept &= OutClose(&mf, filesOk);
        filesOk = filesOk && kept;
        // (the flattened copy tells the clipboard's picture as ours later; when flattening
        // changed nothing, the stored picture itself tells it)
        if (OutClose(&cf, filesOk && flattened) != 1 || !filesOk)
            DeleteBufFile(COPYBUF_CLIP);
    }
    if (filesOk) {
        if (alphaBytes)
            filesOk = WriteFileBlock(COPYBUF_ALPHA, alphaBytes, (size_t)shownWidth * shownHeight);
        else
            DeleteBufFile(COPYBUF_ALPHA);
    }
    // The clipboard gets the picture only when somebody asks for it (from the file just
    // written); without the files it gets it at once, as it did before.
    if (filesOk)
        clipOk = CopyBufOfferDib(flattened ? COPYBUF_CLIP : COPYBUF_PICTURE);
    else
        clipOk = ClipboardPutNow(shownPic, shownMask, allBlack, alphaBytes, &header);
    if (clipOk)
        CmdRefreshClipboardButtons();
done:
    if (busy)
        BusySet(AppMainWindow(), 0);
    RasFree(band);
    RasFree(alphaBytes);
    TileImageFree(pic);
    TileImageFree(msk);
    PlaneFree(alf);
    return filesOk || clipOk;
}

int CopyBufCanPaste(void)
{
    if (OpenClipboard(AppMainWindow())) {
        int any = IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_ENHMETAFILE);
        CloseClipboard();
        if (any)
            return 1;
    }
    return FileHasBytes(COPYBUF_PICTURE);
}

// ---------------------------------------------------------------- read

// A metafile drawn on white at its device size as a new packed 24-bit DIB; null on failure.
static BMIF *MetafileToDib(HENHMETAFILE emf)
{
    ENHMETAHEADER head;
    if (!GetEnhMetaFileHeader(emf, sizeof head, &head))
        return nullptr;
    if (head.szlMillimeters.cx <= 0 || head.szlMillimeters.cy <= 0)
        return nullptr;
    int64_t w = (int64_t)(head.rclFrame.right - head.rclFrame.left) * head.szlDevice.cx /
                ((int64_t)head.szlMillimeters.cx * 100);
    int64_t h = (int64_t)(head.rclFrame.bottom - head.rclFrame.top) * head.szlDevice.cy /
                ((int64_t)head.szlMillimeters.cy * 100);
    if (w < 1 || h < 1 || w > 32767 || h > 32767 || w * h > (64 << 20))
        return nullptr;
    BMIF *out = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HPALETTE palette = nullptr;
    UINT entries = GetEnhMetaFilePaletteEntries(emf, 0, nullptr);
    if (dc && entries > 0 && entries <= 256) {
        LOGPALETTE *lp = (LOGPALETTE *)RasMalloc(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        if (lp) {
            lp->palVersion = 0x300;
            lp->palNumEntries = (WORD)entries;
            GetEnhMetaFilePaletteEntries(emf, entries, lp->palPalEntry);
            palette = CreatePalette(lp);
            RasFree(lp);
            if (palette) {
                SelectPalette(dc, palette, FALSE);
                RealizePalette(dc);
            }
        }
    }
    DibSection *section = dc ? DibCreateSection(24, (int)w, (int)h, 0, nullptr) : nullptr;
    if (section) {
        HGDIOBJ old = SelectObject(dc, section->bitmap);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, (int)w, (int)h, nullptr);
        SetViewportExtEx(dc, (int)w, (int)h, nullptr);
        RECT r = {0, 0, (LONG)w, (LONG)h};
        FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
        if (PlayEnhMetaFile(dc, emf, &r)) {
            GdiFlush();
            out = DibSectionToPacked(section);
        }
        SelectObject(dc, old);
        DibFreeSection(section);
    }
    if (dc)
        DeleteDC(dc);
    if (palette)
        DeleteObject(palette);
    return out;
}

// What a read hands on: picture and mask packed 24-bit DIBs and width x height alpha bytes
// (all RasMalloc, owned by the record).
typedef struct CopyBufData {
    BMIF *picture;   // packed 24-bit DIB
    BMIF *mask;      // packed 24-bit DIB of the same size, black = selected
    BYTE *alpha;     // width x height bytes, bottom-up; null: opaque
} CopyBufData;

static void FreeData(CopyBufData *d)
{
    RasFree(d->picture);
    RasFree(d->mask);
    RasFree(d->alpha);
    memset(d, 0, sizeof *d);
}

// A checked block that already is a packed bottom-up 24-bit DIB without a colour table
// (what this program writes), taken as it is instead of copied (unchanged: it is compared
// with the clipboard afterwards); null for any other block.
static BMIF *Adopt24(BYTE *block, size_t size)
{
    DibLayout l;
    if (!LayoutDib(block, size, &l, nullptr))
        return nullptr;
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)block;
    if (l.bits != 24 || l.topDown || l.bitsOffset != 40 || h->biCompression != BI_RGB || h->biClrUsed ||
        h->biClrImportant)
        return nullptr;
    return (BMIF *)block;
}

// The copy-buffer files into d; COPYBUF_OK, COPYBUF_NOTHING (no picture file) or
// COPYBUF_DAMAGED / COPYBUF_MEMORY. The raw picture file stays in *rawPicture for the
// clipboard comparison (caller frees, unless d->picture is that block itself).
static int ReadFiles(CopyBufData *d, BYTE **rawPicture, size_t *rawSize)
{
    size_t ps = 0, ms = 0, as = 0;
    BYTE *pic = ReadFileBlock(COPYBUF_PICTURE, &ps);
    *rawPicture = pic;
    *rawSize = ps;
    if (!pic)
        return COPYBUF_NOTHING;
    BYTE *mask = ReadFileBlock(COPYBUF_MASK, &ms);
    BYTE *alpha = ReadFileBlock(COPYBUF_ALPHA, &as);
    int result = COPYBUF_DAMAGED;
    if (CopyBufCheckSet(pic, ps, mask, ms, alpha, as)) {
        d->picture = Adopt24(pic, ps);
        if (!d->picture)
            d->picture = CopyBufDibTo24(pic, ps);
        d->mask = Adopt24(mask, ms);
        if (d->mask)
            mask = nullptr; // the record owns the block now
        else
            d->mask = CopyBufDibTo24(mask, ms);
        d->alpha = alpha; // (its size checked with the set; none: opaque)
        alpha = nullptr;
        result = d->picture && d->mask ? COPYBUF_OK : COPYBUF_MEMORY;
        if (result != COPYBUF_OK) {
            if ((BYTE *)d->picture == pic)
                d->picture = nullptr; // stays the caller's raw block
            FreeData(d);
        }
    }
    RasFree(mask);
    RasFree(alpha);
    return result;
}

// 1 when the clipboard block holds what this program put there or left there: the stored
// picture, or (failing that) the last flattened copy in sktcClip.bmf.
static int MatchesCopyBuffer(const BYTE *clip, size_t clipSize, const BYTE *rawPicture, size_t rawSize,
                             int haveMask)
{
    if (rawPicture && rawSize == clipSize && memcmp(rawPicture, clip, clipSize) == 0)
        return 1;
    if (!haveMask)
        return 0;
    size_t fs = 0;
    BYTE *flat = ReadFileBlock(COPYBUF_CLIP, &fs);
    int same = flat && fs == clipSize && memcmp(flat, clip, clipSize) == 0;
    RasFree(flat);
    return same;
}

// The whole read: files, then the clipboard, which wins when it holds something else.
static int ReadCopyBuffer(CopyBufData *out)
{
    memset(out, 0, sizeof *out);
    BusySet(AppMainWindow(), 1);
    CopyBufData files = {nullptr, nullptr, nullptr};
    BYTE *raw = nullptr;
    size_t rawSize = 0;
    int fileResult = ReadFiles(&files, &raw, &rawSize);
    int rawShared = raw && (BYTE *)files.picture == raw; // then freed with the record
    int result = fileResult;
    if (OpenClipboard(AppMainWindow())) {
        HGLOBAL g = IsClipboardFormatAvailable(CF_DIB) ? GetClipboardData(CF_DIB) : nullptr;
        const BYTE *dib = g ? (const BYTE *)GlobalLock(g) : nullptr;
        size_t dibSize = dib ? GlobalSize(g) : 0;
        BMIF *rendered = nullptr;
        if (!dib && IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
            HENHMETAFILE emf = (HENHMETAFILE)GetClipboardData(CF_ENHMETAFILE);
            rendered = emf ? MetafileToDib(emf) : nullptr;
            if (!rendered)
                result = COPYBUF_DAMAGED;
        }
        DibLayout l;
        int clipUsable = 0;
        if (dib) {
            clipUsable = LayoutDib(dib, dibSize, &l, nullptr);
            if (!clipUsable)
                result = COPYBUF_DAMAGED; // a damaged picture from elsewhere: nothing changes
        }
        int take = 0;
        if (rendered)
            take = 1;
        else if (clipUsable)
            take = !MatchesCopyBuffer(dib, l.usedSize, raw, rawSize, files.mask != nullptr);
        if (take) {
            FreeData(&files);
            CopyBufData c = {nullptr, nullptr, nullptr};
            c.picture = rendered ? rendered : CopyBufDibTo24(dib, dibSize);
            rendered = nullptr;
            if (c.picture) {
                int w = c.picture->biWidth, h = c.picture->biHeight;
                c.mask = RasCreateClearBMIFStruct(1, 24, w, h); // every pixel selected, opaque
                if (c.mask)
                    memset(RasBmifBits(c.mask), 0, (size_t)RasStride(w, 24) * h);
            }
            if (c.picture && c.mask) {
                if (dib) { // another program's picture: the copy buffer is over
                    DeleteBufFile(COPYBUF_PICTURE);
                    DeleteBufFile(COPYBUF_MASK);
                    DeleteBufFile(COPYBUF_ALPHA);
                    DeleteBufFile(COPYBUF_CLIP);
                }
                files = c;
                result = COPYBUF_OK;
            } else {
                FreeData(&c);
                result = COPYBUF_MEMORY;
            }
        } else if (dib && !clipUsable && fileResult == COPYBUF_OK) {
            FreeData(&files); // refuse the whole paste rather than guess which one was meant
        }
        RasFree(rendered);
        if (dib)
            GlobalUnlock(g);
        CloseClipboard();
    }
    if (!rawShared)
        RasFree(raw);
    BusySet(AppMainWindow(), 0);
    if (result == COPYBUF_OK && files.picture)
        *out = files;
    else
        FreeData(&files);
    g_lastError = out->picture ? COPYBUF_OK : (result == COPYBUF_OK ? COPYBUF_NOTHING : result);
    return out->picture != nullptr;
}

// A copy-buffer file in the form Copy writes (a packed bottom-up 24-bit DIB, no colour
// table, rows right after the 40-byte header), opened and read up to its rows; its size
// in *width and *height. INVALID_HANDLE_VALUE when missing, of another form or damaged.
static HANDLE OpenOwnDib(const char *name, int *width, int *height)
{
    char path[MAX_PATH + 32];
    CopyBufPath(path, sizeof path, name);
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return f;
    BYTE head[64]; // (the header and bit-fields the layout reads)
    DWORD high = 0, size = GetFileSize(f, &high), got = 0;
    DWORD want = size < sizeof head ? size : (DWORD)sizeof head;
    DibLayout l;
    int ok = size != INVALID_FILE_SIZE && !high && size <= COPYBUF_FILE_LIMIT &&
             ReadFile(f, head, want, &got, nullptr) && got == want && LayoutDib(head, size, &l, nullptr);
    if (ok) {
        const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)head;
        ok = l.bits == 24 && !l.topDown && l.bitsOffset == 40 && h->biCompression == BI_RGB && !h->biClrUsed &&
             !h->biClrImportant && SetFilePointer(f, 40, nullptr, FILE_BEGIN) == 40;
    }
    if (!ok) {
        CloseHandle(f);
        return INVALID_HANDLE_VALUE;
    }
    *width = l.width, *height = l.height;
    return f;
}

// The rows of an opened copy-buffer file straight into a new 24-bit TileImage, a band at
// a time through `band` (bandRows rows of the picture's stride). Null when the file is
// short or memory runs out.
static TileImage *StreamToTiles(HANDLE f, int width, int height, BYTE *band, int bandRows)
{
    TileImage *t = TileImageCreate(24, width, height, 0, nullptr);
    size_t stride = (size_t)RasStride(width, 24);
    BITMAPINFOHEADER bh;
    memset(&bh, 0, sizeof bh);
    bh.biSize = 40, bh.biWidth = width, bh.biPlanes = 1, bh.biBitCount = 24, bh.biCompression = BI_RGB;
    for (int y0 = 0; t && y0 < height; y0 += bandRows) {
        int count = height - y0 < bandRows ? height - y0 : bandRows;
        DWORD want = (DWORD)(stride * count), got = 0;
        if (!ReadFile(f, band, want, &got, nullptr) || got != want) {
            TileImageFree(t);
            t = nullptr;
            break;
        }
        bh.biHeight = count;
        TileImagePutDib(t, 0, height - y0 - count, width, count, &bh, band, 0, 0);
    }
    return t;
}

// A paste of our own copy while the clipboard still holds it and the files are as Copy
// wrote them: the files read straight into the tiles (no whole-picture block and no
// comparison with the clipboard, whose picture would only be read from the same file).
// 0 when the files are not in the form Copy writes: the general read then decides.
static int LoadOwnCopy(TileImage **image, TileImage **mask, Plane **alpha, int *width, int *height)
{
    int pw = 0, ph = 0, mw = 0, mh = 0, ok = 0;
    HANDLE pf = OpenOwnDib(COPYBUF_PICTURE, &pw, &ph);
    HANDLE mf = pf != INVALID_HANDLE_VALUE ? OpenOwnDib(COPYBUF_MASK, &mw, &mh) : INVALID_HANDLE_VALUE;
    size_t as = 0;
    BYTE *alphaBytes = nullptr, *band = nullptr;
    TileImage *pi = nullptr, *mi = nullptr;
    Plane *pa = nullptr;
    size_t stride = 0, bandRows = 0;
    if (pf == INVALID_HANDLE_VALUE || mf == INVALID_HANDLE_VALUE || pw != mw || ph != mh)
        goto done;
    alphaBytes = ReadFileBlock(COPYBUF_ALPHA, &as);
    if (alphaBytes ? as != (size_t)pw * ph : FileHasBytes(COPYBUF_ALPHA))
        goto done;
    stride = (size_t)RasStride(pw, 24);
    bandRows = ((size_t)1 << 20) / stride;
    bandRows = bandRows < 1 ? 1 : bandRows > (size_t)ph ? (size_t)ph : bandRows;
    band = (BYTE *)RasMalloc((int)(stride * bandRows));
    if (!band)
        goto done;
    BusySet(AppMainWindow(), 1);
    pi = StreamToTiles(pf, pw, ph, band, (int)bandRows);
    mi = pi ? StreamToTiles(mf, pw, ph, band, (int)bandRows) : nullptr;
    pa = !mi ? nullptr : alphaBytes ? PlaneFromBytes(pw, ph, alphaBytes) : PlaneCreateFilled(pw, ph, 255);
    BusySet(AppMainWindow(), 0);
    ok = pa != nullptr;
done:
    if (pf != INVALID_HANDLE_VALUE)
        CloseHandle(pf);
    if (mf != INVALID_HANDLE_VALUE)
        CloseHandle(mf);
    RasFree(band);
    RasFree(alphaBytes);
    if (!ok) {
        TileImageFree(pi);
        TileImageFree(mi);
        PlaneFree(pa);
        return 0;
    }
    TileImageFree(*image);
    TileImageFree(*mask);
    PlaneFree(*alpha);
    *image = pi, *mask = mi, *alpha = pa;
    *width = pw, *height = ph;
    g_lastError = COPYBUF_OK;
    return 1;
}

int CopyBufLoad(TileImage **image, TileImage **mask, Plane **alpha, int *width, int *height)
{
    if (CopyBufOfferIsCurrent() && LoadOwnCopy(image, mask, alpha, width, height))
        return 1;
    CopyBufData d;
    if (!ReadCopyBuffer(&d))
        return 0;
    int w = d.picture->biWidth, h = d.picture->biHeight;
    TileImage *pi = TileImageFromDib(d.picture);
    TileImage *mi = TileImageFromDib(d.mask);
    Plane *pa = d.alpha ? PlaneFromBytes(w, h, d.alpha) : PlaneCreateFilled(w, h, 255);
    FreeData(&d);
    if (!pi || !mi || !pa) {
        TileImageFree(pi);
        TileImageFree(mi);
        PlaneFree(pa);
        g_lastError = COPYBUF_MEMORY;
        return 0;
    }
    TileImageFree(*image);
    TileImageFree(*mask);
    PlaneFree(*alpha);
    *image = pi, *mask = mi, *alpha = pa;
    *width = w, *height = h;
    return 1;
}

int CopyBufLoadFlat(BMIF **picture)
{
    CopyBufData d;
    if (!ReadCopyBuffer(&d))
        return 0;
    int w = d.picture->biWidth, h = d.picture->biHeight;
    size_t stride = (size_t)RasStride(w, 24);
    BYTE *pb = RasBmifBits(d.picture);
    const BYTE *mb = RasBmifBits(d.mask);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = pb + y * stride + 3 * x;
            const BYTE *m = mb + y * stride + 3 * x;
            int a = d.alpha ? d.alpha[(size_t)y * w + x] : 255;
            if (a != 255)
                p[0] = OntoWhite(p[0], a), p[1] = OntoWhite(p[1], a), p[2] = OntoWhite(p[2], a);
            if (m[0] == 255 && m[1] == 255 && m[2] == 255)
                p[0] = p[1] = p[2] = 255;
        }
    *picture = d.picture;
    d.picture = nullptr;
    FreeData(&d);
    return 1;
}
