/*
 * Picture comments and picture information: the file comment dialog with its "Object" and
 * information pages, the frame comment dialog, and the bounded reading of the camera
 * information blocks that come with loaded pictures.
 */
#include <stdio.h>
#include <string.h>
#include "../shell/shell.h"
#include <commctrl.h>
#include "../shell/services.h"
#include "koma_info.h"

/* ---------------------------------------------------------------------------
 * Exif data: a TIFF structure read through bounds-checked accessors
 * ------------------------------------------------------------------------- */

typedef struct TiffReader {
    const BYTE *base; /* the TIFF header */
    uint32_t size;    /* bytes from base */
    int big;          /* 1 for "MM" (big-endian) */
} TiffReader;

// Reads a 16-bit value in the byte order of the header. It returns 0 and leaves *v alone when the
// two bytes are not both inside the data.
static int TiffU16(const TiffReader *t, uint32_t at, uint32_t *v)
{
    // The sum is made in 64 bits, because an offset taken from the file may be near the 32-bit
    // limit: 0xFFFFFFFF + 2 would wrap to 1 and pass the test.
    if ((uint64_t)at + 2 > t->size)
        return 0;
    const BYTE *p = t->base + at;
    *v = t->big ? (uint32_t)(p[0] << 8 | p[1]) : (uint32_t)(p[1] << 8 | p[0]);
    return 1;
}

static int TiffU32(const TiffReader *t, uint32_t at, uint32_t *v)
{
    if ((uint64_t)at + 4 > t->size)
        return 0;
    const BYTE *p = t->base + at;
    *v = t->big ? ((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3])
                : ((uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]);
    return 1;
}

/* One directory entry: its type, count and where its value lies (checked to be inside). */
typedef struct TiffEntry {
    uint32_t tag, type, count;
    uint32_t at; /* offset of the value bytes */
} TiffEntry;

// Bytes per value of a TIFF type. An unknown type gives 0, which makes TiffReadEntry reject the
// entry; type 13 is among these, so ReadIfd reads that kind of pointer by itself.
static int TypeSize(uint32_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: return 4;
    case 5: case 10: return 8;
    }
    return 0;
}

// Decodes the 12-byte entry at the given offset: tag at +0, type at +2, count at +4, value or
// value offset at +8. Returning 1 promises that all count values lie inside the data, and
// EntryText and TakeEntry read the bytes directly on the strength of that.
static int TiffReadEntry(const TiffReader *t, uint32_t at, TiffEntry *e)
{
    uint32_t off;
    if (!TiffU16(t, at, &e->tag) || !TiffU16(t, at + 2, &e->type) || !TiffU32(t, at + 4, &e->count))
        return 0;
    // The product needs 64 bits: 8 bytes times a 32-bit count can exceed 32 bits, and a wrapped
    // size would pass the range test below.
    uint64_t bytes = (uint64_t)TypeSize(e->type) * e->count;
    if (bytes == 0)
        return 0;
    // Values of four bytes or less are stored in the entry itself, larger ones elsewhere. One
    // 16-bit value (2 bytes) is read at entry + 8; a text of 20 bytes is read at the offset that
    // is stored there.
    if (bytes <= 4)
        e->at = at + 8;
    else if (!TiffU32(t, at + 8, &off))
        return 0;
    else
        e->at = off;
    return (uint64_t)e->at + bytes <= t->size;
}

// Takes the first value of a 16-bit or 32-bit entry, whatever its count. Any other type returns 0
// and leaves *out as it was.
static int EntryInt(const TiffReader *t, const TiffEntry *e, int32_t *out)
{
    uint32_t v;
    if (e->type == 3 && TiffU16(t, e->at, &v)) {
        *out = (int32_t)v;
        return 1;
    }
    if ((e->type == 4 || e->type == 9) && TiffU32(t, e->at, &v)) {
        *out = (int32_t)v;
        return 1;
    }
    return 0;
}

// Numerator first, then denominator. Signed pairs (type 10) are kept as raw 32-bit patterns, so
// whoever shows them has to reinterpret the sign, as Quotient does with isSigned.
static int EntryRational(const TiffReader *t, const TiffEntry *e, uint32_t pair[2])
{
    if (e->type != 5 && e->type != 10)
        return 0;
    return TiffU32(t, e->at, &pair[0]) && TiffU32(t, e->at + 4, &pair[1]);
}

/* ASCII value into a field of size bytes: up to the first zero, the field's size - 1 or
   the value's count, whichever comes first. */
static int EntryText(const TiffReader *t, const TiffEntry *e, char *field, int size)
{
    if (e->type != 2 && e->type != 7 && e->type != 1)
        return 0;
    uint32_t n = 0;
    // The count test comes before the byte is read, which keeps the read within the range
    // TiffReadEntry checked; n + 1 < size keeps one byte for the terminator. A field of 32 bytes
    // thus takes at most 31 characters.
    while (n < e->count && n + 1 < (uint32_t)size && t->base[e->at + n])
        n++;
    memcpy(field, t->base + e->at, n);
    field[n] = 0;
    return 1;
}

// Ties a tag to a field of CmtExifInfo. TakeEntry writes through the raw offset, so kind must
// agree with the field's real type: a character array, an int32_t or a pair of uint32_t.
typedef struct ExifTag {
    uint16_t tag;  /* the TIFF tag */
    int8_t row;    /* the list row (present bit); -1 for the user comment */
    uint8_t kind;  /* 0 text, 1 integer, 2 rational */
    uint16_t field; /* offset in CmtExifInfo */
    uint16_t size;  /* text field size */
} ExifTag;

// The null pointer is never followed here, since sizeof only looks at the type of the field.
// Taking the size from the field keeps the table right when an array in CmtExifInfo changes
// length.
#define TXT(tag, row, f) {tag, row, 0, (uint16_t)offsetof(CmtExifInfo, f), (uint16_t)sizeof(((CmtExifInfo *)0)->f)}
#define INT(tag, row, f) {tag, row, 1, (uint16_t)offsetof(CmtExifInfo, f), 4}
#define RAT(tag, row, f) {tag, row, 2, (uint16_t)offsetof(CmtExifInfo, f), 8}
// The row number is both the bit in present and the index into the items of CmtExifRows, so the
// two tables must be changed together. Rows 18 and 19 and the user comment are missing here
// because TakeEntry handles their tags before it searches the table.
static const ExifTag g_exifTags[] = {
    TXT(0x010E, 0, description), TXT(0x010F, 1, make),       TXT(0x0110, 2, model),
    RAT(0x011A, 3, xRes),        RAT(0x011B, 4, yRes),       INT(0x0128, 5, resUnit),
    TXT(0x0131, 6, software),    TXT(0x0132, 7, dateTime),   RAT(0x829A, 8, exposureTime),
    RAT(0x829D, 9, fNumber),     INT(0x8822, 10, program),   INT(0x8827, 11, iso),
    RAT(0x9102, 12, compression), RAT(0x9204, 13, bias),     INT(0x9207, 15, metering),
    INT(0x9209, 16, flash),      RAT(0x920A, 17, focalLength), INT(0xA403, 20, whiteBalance),
    RAT(0x9206, 23, distance),   RAT(0xA20E, 24, fpXRes),    RAT(0xA20F, 25, fpYRes),
    INT(0xA210, 26, fpUnit),
};
#undef TXT
#undef INT
#undef RAT

// Stores one checked entry in the record. Unknown tags are ignored, and when a tag occurs again,
// in the same directory or the next one, the later readable value replaces the earlier.
static void TakeEntry(const TiffReader *t, const TiffEntry *e, CmtExifInfo *out)
{
    BYTE *rec = (BYTE *)out;
    if (e->tag == 0xA002 || e->tag == 0xA003) { /* pixel sizes: the rows show the canvas */
        out->present |= 1u << (e->tag == 0xA002 ? 18 : 19);
        return;
    }
    if (e->tag == 0x9286) { /* user comment: 8 bytes of character code, then the text */
        // A count above 8 must be established first, as it guarantees the 8 code bytes that memcmp
        // reads. Both accepted types have one-byte values, so the count is also the length in
        // bytes.
        if (e->count > 8 && (e->type == 7 || e->type == 2) &&
            (memcmp(t->base + e->at, "ASCII\0\0\0", 8) == 0 || memcmp(t->base + e->at, "\0\0\0\0\0\0\0\0", 8) == 0)) {
            // A copy of the entry is moved past the character code, so EntryText sees only the
            // text: a count of 20 leaves 12 bytes. No present bit is set, because the comment goes
            // to its own edit and not to the list.
            TiffEntry text = *e;
            text.at += 8;
            text.count -= 8;
            EntryText(t, &text, out->userComment, sizeof out->userComment);
        }
        return;
    }
    for (size_t i = 0; i < sizeof g_exifTags / sizeof g_exifTags[0]; i++) {
        const ExifTag *x = &g_exifTags[i];
        if (x->tag != e->tag)
            continue;
        int ok = x->kind == 0   ? EntryText(t, e, (char *)rec + x->field, x->size)
                 : x->kind == 1 ? EntryInt(t, e, (int32_t *)(rec + x->field))
                                : EntryRational(t, e, (uint32_t *)(rec + x->field));
        // The bit is set only when the value had a usable type, so a tag with an unexpected type
        // yields no row instead of a zero.
        if (ok)
            out->present |= 1u << x->row;
        return;
    }
}

/* Reads one directory; *exifIfd receives the Exif directory's offset when it names one. */
static int ReadIfd(const TiffReader *t, uint32_t at, CmtExifInfo *out, uint32_t *exifIfd)
{
    uint32_t count;
    // All entries are checked at once: a directory at offset 8 with 3 entries needs 8 + 2 + 36 =
    // 46 bytes. After this the 32-bit entry offsets in the loop cannot wrap.
    if (!TiffU16(t, at, &count) || (uint64_t)at + 2 + 12ull * count > t->size)
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        TiffEntry e;
        uint32_t entryAt = at + 2 + 12 * i;
        uint32_t tag, type, v;
        // The pointer to the Exif directory is read by hand, since type 13 would be refused by
        // TiffReadEntry. With exifIfd null the test is skipped, so a pointer inside the Exif
        // directory is not followed.
        if (exifIfd && TiffU16(t, entryAt, &tag) && tag == 0x8769 && TiffU16(t, entryAt + 2, &type) &&
            (type == 4 || type == 13) && TiffU32(t, entryAt + 8, &v))
            *exifIfd = v;
        // An unreadable entry is skipped and the rest of the directory is still used.
        if (TiffReadEntry(t, entryAt, &e))
            TakeEntry(t, &e, out);
    }
    return 1;
}

// Fills the record from the main directory and then from the Exif directory it points to. The
// record is cleared whenever the function is entered, so after a return of 0 it holds no leftovers
// from an earlier picture.
int CmtExifFromApp1(const BYTE *payload, int size, CmtExifInfo *out)
{
    memset(out, 0, sizeof *out);
    // The least that makes sense is the 6-byte "Exif" mark plus the 8-byte TIFF header; the fixed
    // reads below rely on this size.
    if (!payload || size < 6 + 8 || memcmp(payload, "Exif\0\0", 6) != 0)
        return 0;
    // Offsets in the file count from the TIFF header, so the base is set behind the mark and the
    // size shrinks by the same 6 bytes.
    TiffReader t = {payload + 6, (uint32_t)(size - 6), 0};
    if (memcmp(t.base, "MM\0*", 4) == 0)
        t.big = 1;
    else if (memcmp(t.base, "II*\0", 4) != 0)
        return 0;
    uint32_t ifd0, exif = 0;
    if (!TiffU32(&t, 4, &ifd0) || !ReadIfd(&t, ifd0, out, &exif))
        return 0;
    // Offset 0 means no Exif directory was named, and a pointer back to the main directory would
    // only read it twice. A failure here is not reported: what the main directory gave is kept.
    if (exif && exif != ifd0)
        ReadIfd(&t, exif, out, nullptr);
    return 1;
}

// The block is a 32-bit length in native byte order followed by that many bytes, which the caller
// must really have there. Kind 1 is parsed as Exif data, kind 2 is copied as a ready record. For
// an unknown kind or no block, out is not touched.
int CmtReadInfo(int kind, const void *block, void *out)
{
    if (!block || (kind != 1 && kind != 2))
        return 0;
    uint32_t n;
    memcpy(&n, block, 4);
    const BYTE *body = (const BYTE *)block + 4;
    // The limit keeps the length positive when it is cast to int for CmtExifFromApp1.
    if (n > 0x7FFFFFF0u)
        return 0;
    if (kind == 1)
        return CmtExifFromApp1(body, (int)n, (CmtExifInfo *)out);
    CmtMakerNoteInfo *m = (CmtMakerNoteInfo *)out;
    memset(m, 0, sizeof *m);
    // A short block leaves the remaining fields zero, and the surplus of a long one is ignored.
    // The copied text fields may lack a terminator, which is why they are shown through FieldText.
    memcpy(m, body, n < sizeof *m ? n : sizeof *m);
    return 1;
}

/* ---------------------------------------------------------------------------
 * The rows of the information list
 * ------------------------------------------------------------------------- */

/* A text field of size bytes that may lack its terminator. */
static void FieldText(const char *field, size_t size, char *out, size_t outSize)
{
    // strnlen stops at the field's end, so an unterminated field does not run on into the next
    // one. outSize must be at least 1 to hold the terminator.
    size_t n = strnlen(field, size);
    if (n >= outSize)
        n = outSize - 1;
    memcpy(out, field, n);
    out[n] = 0;
}
// The destination must be an array and not a pointer, because its size is taken with sizeof.
#define FIELD(rec, f, out) FieldText((rec)->f, sizeof((rec)->f), out, sizeof out)

/* A quotient shown with the format, or the pair itself when the denominator is 0. */
static void Quotient(char *out, size_t size, const char *format, const uint32_t pair[2], int isSigned)
{
    if (pair[1] == 0) {
        snprintf(out, size, isSigned ? "%d/%d" : "%u/%u", pair[0], pair[1]);
        return;
    }
    // Signed pairs are reinterpreted before dividing: 0xFFFFFFFF over 3 becomes -1/3 and "EV%1.1f"
    // shows "EV-0.3". An unsigned 28/10 with "F%2.1f" shows "F2.8".
    double q = isSigned ? (double)(int32_t)pair[0] / (double)(int32_t)pair[1] : (double)pair[0] / (double)pair[1];
    snprintf(out, size, format, q);
}

// Calls row once for each value present, in the order of the row numbers. The value text sits in a
// local buffer that is reused, so the callback must copy what it wants to keep.
void CmtExifRows(const CmtExifInfo *e, int canvasWidth, int canvasHeight, CmtRowProc row, void *context)
{
    // Indexed by the row numbers of g_exifTags. A null name marks a number that has no line in the
    // list.
    static const char *const items[29] = {
        "ImageDescription", "Make", "Model", "XRes", "YRes", "ResUnits", "Software", "DateTime",
        "ExposureTime", "FNumber", "ExposureProgram", "ISO Speed Ratings", "CompressionLevel", "ExposureBias",
        nullptr, "MeteringMode", "Flash", "FocalLength", "ImageWidth", "ImageHeight", "Whitebalance",
        nullptr, nullptr, "Distance", "FocalplaneXRes", "FocalplaneYRes", "FocalplaneUnits", nullptr, nullptr};
    for (int r = 0; r < 29; r++) {
        if (!items[r] || !(e->present & (1u << r)))
            continue;
        char v[128];
        v[0] = 0;
        switch (r) {
        case 0: FIELD(e, description, v); break;
        case 1: FIELD(e, make, v); break;
        case 2: FIELD(e, model, v); break;
        case 3: snprintf(v, sizeof v, "%u/%u", e->xRes[0], e->xRes[1]); break;
        case 4: snprintf(v, sizeof v, "%u/%u", e->yRes[0], e->yRes[1]); break;
        case 5: snprintf(v, sizeof v, "%d", e->resUnit); break;
        case 6: FIELD(e, software, v); break;
        case 7: FIELD(e, dateTime, v); break;
        case 8: {
            uint32_t n = e->exposureTime[0], d = e->exposureTime[1];
            // Exposure times are reduced to 1/x where that divides evenly: 10/1000 becomes "1/100
            // Sec", while 2/1 stays "2/1 Sec". The test for 0 protects the remainder, and d has to
            // be divided before n is overwritten.
            if (n != 0 && d % n == 0)
                d /= n, n = 1;
            snprintf(v, sizeof v, "%u/%u Sec", n, d);
            break;
        }
        case 9: Quotient(v, sizeof v, "F%2.1f", e->fNumber, 0); break;
        case 10: snprintf(v, sizeof v, "%d", e->program); break;
        case 11: snprintf(v, sizeof v, "%d", e->iso); break;
        case 12: snprintf(v, sizeof v, "%u/%u", e->compression[0], e->compression[1]); break;
        case 13: Quotient(v, sizeof v, "EV%1.1f", e->bias, 1); break;
        case 15: snprintf(v, sizeof v, "%d", e->metering); break;
        case 16: snprintf(v, sizeof v, "%d", e->flash); break;
        case 17: Quotient(v, sizeof v, "%2.2f mm", e->focalLength, 0); break;
        case 18: snprintf(v, sizeof v, "%d", canvasWidth); break;
        case 19: snprintf(v, sizeof v, "%d", canvasHeight); break;
        case 20: snprintf(v, sizeof v, "%d", e->whiteBalance); break;
        case 23:
            if (e->distance[1] == 0)
                snprintf(v, sizeof v, "%u/%u", e->distance[0], e->distance[1]);
            else /* the whole part of an unsigned quotient fits 32 bits unsigned */
                snprintf(v, sizeof v, "%u", e->distance[0] / e->distance[1]);
            break;
        case 24: Quotient(v, sizeof v, "%2.4f", e->fpXRes, 0); break;
        case 25: Quotient(v, sizeof v, "%2.4f", e->fpYRes, 0); break;
        case 26: snprintf(v, sizeof v, "%d", e->fpUnit); break;
        }
        row(context, items[r], v);
    }
}

// This record has no present bits, so the fixed rows appear even when their values are zero or
// empty. The free key=value lines follow them.
void CmtMakerNoteRows(const CmtMakerNoteInfo *m, int canvasWidth, int canvasHeight, CmtRowProc row, void *context)
{
    char v[64];
    FIELD(m, timeDate, v);
    row(context, "TimeDate", v);
    const struct { const char *item; int32_t value; } numbers[5] = {
        {"Shutter", m->shutter}, {"Flash", m->flash}, {"Resolution", m->resolution}, {"Protect", m->protect},
        {"ContTake", m->contTake}};
    for (int i = 0; i < 5; i++) {
        snprintf(v, sizeof v, "%d", numbers[i].value);
        row(context, numbers[i].item, v);
    }
    snprintf(v, sizeof v, "%d-%d", canvasWidth, canvasHeight);
    row(context, "ImageSize", v);
    snprintf(v, sizeof v, "%d", m->colorMode);
    row(context, "ColorMode", v);
    FIELD(m, fNumber, v);
    row(context, "Fnumber", v);
    snprintf(v, sizeof v, "%d", m->zoom);
    row(context, "Zoom", v);
    snprintf(v, sizeof v, "%d", m->macro);
    row(context, "Macro", v);
    FIELD(m, type, v);
    row(context, "Type", v);
    FIELD(m, serial, v);
    row(context, "Serial#", v);
    FIELD(m, version, v);
    row(context, "Version", v);
    FIELD(m, id, v);
    row(context, "ID", v);
    CmtForEachKeyValue(m->lines, (int)sizeof m->lines, row, context);
}

// Splits a buffer of CR LF lines into key and value. "a=1\r\nb\r\n" gives ("a", "1") and then
// ("b", ""). It ends at a zero byte or at size, so the buffer needs no terminator.
void CmtForEachKeyValue(const char *lines, int size, CmtRowProc row, void *context)
{
    int at = 0;
    while (at < size && lines[at]) {
        int end = at;
        // Testing end + 1 against size first makes it possible to look at the byte after a CR
        // without leaving the buffer.
        while (end + 1 < size && lines[end] && !(lines[end] == '\r' && lines[end + 1] == '\n'))
            end++;
        if (end + 1 >= size || lines[end] != '\r') /* no CR LF follows: the last line is not listed */
            break;
        char line[256];
        // Longer lines are cut to 255 characters for display only; the scan still goes on from the
        // real end of the line.
        int n = end - at < 255 ? end - at : 255;
        memcpy(line, lines + at, n);
        line[n] = 0;
        char *eq = strchr(line, '=');
        const char *value = "";
        if (eq) {
            *eq = 0;
            value = eq + 1;
        }
        // Blank lines, and lines that start with '=', have no key and are passed over.
        if (line[0])
            row(context, line, value);
        // Steps over the CR and the LF.
        at = end + 2;
    }
}

// A null pointer and "" count as the same text. CopyText gives null for an empty text while
// CmtReadEdit gives "", so without this rule pressing OK on untouched empty edits would mark the
// picture as modified.
int CmtSameText(const char *fresh, const char *old)
{
    int freshNone = !fresh || !fresh[0], oldNone = !old || !old[0];
    if (freshNone || oldNone)
        return freshNone && oldNone;
    return strcmp(fresh, old) == 0;
}

/* ---------------------------------------------------------------------------
 * Reading an edit
 * ------------------------------------------------------------------------- */

/* The edit's text as a new RasMalloc block ("" when empty); *text's old block is freed
   first. A text that cannot be had for lack of memory becomes none. */
static void CmtReadEdit(HWND w, int id, char **text)
{
    if (*text)
        RasFree(*text);
    *text = nullptr;
    HWND edit = GetDlgItem(w, id);
    // The buffer doubles until the text fits with room to spare, since a result that reaches the
    // end may have been cut. 29 characters are accepted at size 32; 30 are read again at 64. Past
    // 64 MB the loop gives up and *text stays null.
    for (int size = 32; size > 0 && size <= (1 << 26); size *= 2) {
        char *buffer = (char *)RasMalloc(size);
        if (!buffer)
            return;
        int got = GetWindowTextA(edit, buffer, size);
        buffer[got < size ? got : size - 1] = 0;
        if (got < size - 2) {
            *text = buffer;
            return;
        }
        RasFree(buffer);
    }
}

// The copy comes from RasMalloc because it may later be handed to the picture or released with
// RasFree. Null and "" both give null.
static char *CopyText(const char *text)
{
    if (!text || !text[0])
        return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = (char *)RasMalloc((int)n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

/* ---------------------------------------------------------------------------
 * The file comment dialog
 * ------------------------------------------------------------------------- */

static const int g_textIds[5] = {CMT_TITLE, CMT_AUTHOR, CMT_COPYRIGHT, CMT_SOFTWARE, CMT_OTHER};

// There is one static set of these, so only one file comment dialog can run at a time. The index
// in texts is the same as in g_textIds, DocText and TypeStores; all four must keep one order.
static struct {
    char *texts[5];   /* working copies: title, author, copyright, software, other; owned */
    int saveType;     /* the save type that decides which edits are writable */
    HWND page;        /* the page window inside the tab control */
    int tab;          /* the page showing, -1 before the first */
} g_cmt;

// Returns the address of the pointer, not the text, so that the OK handler can replace the string
// in place.
static char **DocText(DocRecord *d, int i)
{
    switch (i) {
    case 0: return &d->title;
    case 1: return &d->author;
    case 2: return &d->copyright;
    case 3: return &d->software;
    }
    return &d->description;
}

// Tells whether files of the given save type can hold text i; PageProc makes the other edits
// read-only.
static int TypeStores(int i, int type)
{
    switch (i) {
    case 0: return RasIsLibraryFileTitle(type);
    case 1: return RasIsLibraryFileAuthor(type);
    case 2: return RasIsLibraryFileCopyright(type);
    case 3: return RasIsLibraryFileSoftware(type);
    }
    return RasIsLibraryFileDescription(type);
}

// The CmtRowProc used for the list, with the list window as context. The list view copies the
// strings it is sent, so the callers may reuse their buffers.
static void AddListRow(void *context, const char *item, const char *value)
{
    HWND list = (HWND)context;
    LVITEMA it;
    memset(&it, 0, sizeof it);
    it.mask = LVIF_TEXT;
    it.iItem = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    it.pszText = (char *)item;
    // The position that the list reports is used for the second column, and a negative one means
    // that nothing was inserted.
    int at = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&it);
    if (at < 0)
        return;
    it.iItem = at;
    it.iSubItem = 1;
    it.pszText = (char *)value;
    SendMessageA(list, LVM_SETITEMTEXTA, at, (LPARAM)&it);
}

// The columns are made before the picture is looked at, so without readable information the page
// shows an empty list with its headings.
static void FillInfoPage(HWND page)
{
    HWND list = GetDlgItem(page, CMT_LIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char *heads[2] = {AppIsJapanese() ? "項目" : "Item", AppIsJapanese() ? "値" : "Value"};
    const int widths[2] = {150, 250};
    for (int i = 0; i < 2; i++) {
        LVCOLUMNA c;
        memset(&c, 0, sizeof c);
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = (char *)heads[i];
        c.cx = widths[i];
        c.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, (LPARAM)&c);
    }
    DocRecord *d = DocGet(DocCurrent());
    if (!d)
        return;
    // The union is static and keeps its contents between calls, but CmtReadInfo clears the member
    // it fills. infoKind decides which member may be read.
    static union { CmtExifInfo exif; CmtMakerNoteInfo note; } rec;
    if (!CmtReadInfo(d->infoKind, d->info, &rec))
        return;
    // Sized for the longest maker note comment plus a terminator; FieldText cuts an Exif comment
    // that would not fit.
    char comment[sizeof rec.note.userComment + 1];
    if (d->infoKind == 1) {
        CmtExifRows(&rec.exif, d->canvasWidth, d->canvasHeight, AddListRow, list);
        FieldText(rec.exif.userComment, sizeof rec.exif.userComment, comment, sizeof comment);
    } else {
        CmtMakerNoteRows(&rec.note, d->canvasWidth, d->canvasHeight, AddListRow, list);
        FieldText(rec.note.userComment, sizeof rec.note.userComment, comment, sizeof comment);
    }
    SetDlgItemTextA(page, CMT_USER, comment);
}

// lp is the tab number given by ShowPage: 0 is the page with the five edits, anything else the
// information page.
static INT_PTR CALLBACK PageProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    if (lp == 0) {
        for (int i = 0; i < 5; i++) {
            SetDlgItemTextA(w, g_textIds[i], g_cmt.texts[i] ? g_cmt.texts[i] : "");
            SendDlgItemMessageA(w, g_textIds[i], EM_SETREADONLY, !TypeStores(i, g_cmt.saveType), 0);
        }
    } else
        FillInfoPage(w);
    return TRUE;
}

/* Centred across the tab control; its bottom as far above the control's bottom as the
   side margins are wide. */
static void CmtPlacePage(HWND tab, HWND page)
{
    RECT t, p;
    GetClientRect(tab, &t);
    GetWindowRect(page, &p);
    int pw = p.right - p.left, ph = p.bottom - p.top;
    // The client area starts at 0, so t.right is its width. With a control of 400 x 300 and a page
    // of 360 x 240 the margin is 20 and the top is 300 - 20 - 240 = 40, which leaves room for the
    // tabs. A page wider than the control gets margin 0.
    int margin = (t.right - pw) / 2;
    if (margin < 0)
        margin = 0;
    SetWindowPos(page, HWND_TOP, margin, t.bottom - margin - ph, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Replaces the current page with a newly created one. Edits live only in the page window, so they
// must be read into g_cmt.texts before the window is destroyed; returning to tab 0 fills the new
// edits from there.
static void ShowPage(HWND w, int tab)
{
    HWND control = GetDlgItem(w, CMT_TAB);
    if (g_cmt.page) {
        if (g_cmt.tab == 0)
            for (int i = 0; i < 5; i++)
                CmtReadEdit(g_cmt.page, g_textIds[i], &g_cmt.texts[i]);
        DestroyWindow(g_cmt.page);
        g_cmt.page = nullptr;
    }
    g_cmt.tab = tab;
    // PageProc gets WM_INITDIALOG before this call returns, so the texts and the save type must be
    // in place by now.
    g_cmt.page = CreateDialogParamA(AppModule(), DlgMakeName(tab == 0 ? "CMTTAG1" : "CMTTAG2"), control, PageProc,
                                    tab);
    if (g_cmt.page)
        CmtPlacePage(control, g_cmt.page);
}

static INT_PTR CALLBACK CommentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int ja = AppIsJapanese();
        DocRecord *d = DocGet(DocCurrent());
        HWND tab = GetDlgItem(w, CMT_TAB);
        TCITEMA item;
        memset(&item, 0, sizeof item);
        item.mask = TCIF_TEXT;
        item.pszText = (char *)(ja ? "オブジェクト" : "Object");
        SendMessageA(tab, TCM_INSERTITEMA, 0, (LPARAM)&item);
        // The second tab is offered only for the two kinds of block that CmtReadInfo understands.
        if (d && d->info && (d->infoKind == 1 || d->infoKind == 2)) {
            item.pszText = (char *)(d->infoKind == 1 ? "EXIF" : ja ? "オリンパス" : "Olympus");
            SendMessageA(tab, TCM_INSERTITEMA, 1, (LPARAM)&item);
        }
        ShowPage(w, 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *n = (const NMHDR *)lp;
        if (n->idFrom == CMT_TAB && n->code == TCN_SELCHANGE) {
            int tab = (int)SendMessageA(n->hwndFrom, TCM_GETCURSEL, 0, 0);
            if (tab >= 0 && tab != g_cmt.tab)
                ShowPage(w, tab);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            // Needed only while the edits are showing; if the other tab is in front, ShowPage has
            // already read them.
            if (g_cmt.page && g_cmt.tab == 0)
                for (int i = 0; i < 5; i++)
                    CmtReadEdit(g_cmt.page, g_textIds[i], &g_cmt.texts[i]);
            DocRecord *d = DocGet(DocCurrent());
            for (int i = 0; i < 5; i++) {
                char **place = d ? DocText(d, i) : nullptr;
                if (place && !CmtSameText(g_cmt.texts[i], *place)) {
                    // The working copy itself moves into the picture, so the old string is freed
                    // first. Unchanged copies, or all of them when there is no picture, are freed
                    // instead.
                    if (*place)
                        RasFree(*place);
                    *place = g_cmt.texts[i];
                    d->flags |= DOC_MODIFIED;
                } else if (g_cmt.texts[i])
                    RasFree(g_cmt.texts[i]);
                // Clearing the slot keeps the cleanup in CommentDlg from freeing a string that the
                // picture now owns.
                g_cmt.texts[i] = nullptr;
            }
            EndDialog(w, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // The page is a window inside the dialog and goes down with it, so the handle must not be
        // used again.
        g_cmt.page = nullptr;
        break;
    }
    return FALSE;
}

// Edits copies of the picture's texts and returns 1 only for OK. Cancel leaves the picture
// untouched.
int CommentDlg(HWND owner, int saveType)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES};
    // The tab and list view classes must be registered before a dialog that uses them can be
    // created.
    InitCommonControlsEx(&icc);
    DocRecord *d = DocGet(DocCurrent());
    // Nothing is freed here; this relies on the previous run having released its texts at the end.
    memset(&g_cmt, 0, sizeof g_cmt);
    g_cmt.saveType = saveType;
    g_cmt.tab = -1;
    for (int i = 0; d && i < 5; i++)
        g_cmt.texts[i] = CopyText(*DocText(d, i));
    int r = (int)DialogBoxParamA(AppModule(), DlgMakeName("COMMENTDLG"), owner, CommentProc, 0);
    // After OK the slots are already null, so this releases the copies left by Cancel or by a
    // dialog that could not be opened.
    for (int i = 0; i < 5; i++)
        if (g_cmt.texts[i]) {
            RasFree(g_cmt.texts[i]);
            g_cmt.texts[i] = nullptr;
        }
    return r == 1;
}

/* ---------------------------------------------------------------------------
 * The frame comment dialog
 * ------------------------------------------------------------------------- */

static INT_PTR CALLBACK KomaCommentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        // lp is the address of the caller's string pointer. It is kept with the window for the OK
        // handler and stays valid because the dialog is modal.
        SetWindowLongPtrA(w, DWLP_USER, lp);
        SetDlgItemTextA(w, CMT_TITLE, *(char **)lp ? *(char **)lp : "");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            char **comment = (char **)GetWindowLongPtrA(w, DWLP_USER);
            // Must start as null, since CmtReadEdit frees whatever block the pointer holds.
            char *fresh = nullptr;
            CmtReadEdit(w, CMT_TITLE, &fresh);
            // A changed text passes to the caller and the old one is freed, so *comment has to be
            // null or a RasMalloc block. An equal text is dropped and the caller's pointer remains
            // as it was.
            if (!CmtSameText(fresh, *comment)) {
                if (*comment)
                    RasFree(*comment);
                *comment = fresh;
            } else if (fresh)
                RasFree(fresh);
            DocRecord *d = DocGet(DocCurrent());
            if (d)
                d->flags |= DOC_MODIFIED;
            EndDialog(w, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(w, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Returns 1 when the dialog was closed with OK, and 0 for Cancel, for a dialog that could not be
// opened, or without a place to store the comment.
int KomaCommentDlg(HWND owner, char **comment)
{
    if (!comment)
        return 0;
    return DialogBoxParamA(AppModule(), DlgMakeName("KOMACOMMENTDLG"), owner, KomaCommentProc, (LPARAM)comment) == 1;
}
