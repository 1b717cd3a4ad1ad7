// fmtANI: Windows animated cursors, a RIFF file of form "ACON" whose frames are whole
// icon or cursor files. The images themselves are read and written by the ICO and CUR
// plug-ins; this one walks and builds the container. Delays are 1/60 s in the file.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtcur.h"
#include "fmtentry.h"
#include "fmtico.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kRiffHeader = 12;      // "RIFF", size, "ACON"
const int kChunkHeader = 8;      // identifier, size
const int kAnihBytes = 36;       // the header fields used
const int kMaxText = 79;         // longest Title or Author kept or written
const int kSpare = 256;          // zero bytes behind the file in memory
const int kIconPlace = 16;       // where frames from icon files sit
const uint32_t kAnihIconFlag = 1;  // frames are icon or cursor files

int IsId(const uint8_t *p, const char *id)
{
    return memcmp(p, id, 4) == 0;
}

// Shift-JIS lead byte: the byte after it belongs to the same character.
int IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length of text (n bytes at most, stopping at a NUL) cut to kMaxText bytes without
// splitting a double-byte character.
int32_t CutTextLength(const uint8_t *text, int32_t n)
{
    int32_t len = 0;
    while (len < n && text[len]) {
        int step = IsLeadByte(text[len]) && len + 1 < n && text[len + 1] ? 2 : 1;
        if (len + step > kMaxText)
            break;
        len += step;
    }
    return len;
}

// The state of one read.
struct AniRead {
    int haveHeader;           // "anih" seen
    int32_t tableSize;        // entries of rates and frames
    uint32_t *rates;          // tableSize rates in 1/60 s (RasMalloc)
    RasFileData *frames;      // tableSize small records, one per "icon" chunk (RasMalloc)
    int32_t stored;           // frames entries filled
    char *title;              // INAM text (RasMalloc) or null
    char *author;             // IART text (RasMalloc) or null
    int outOfMemory;          // an allocation failed
};

// A NUL-terminated copy of up to kMaxText bytes of a text chunk (RasMalloc); null when
// the text is empty.
char *AniCopyText(AniRead *a, const uint8_t *p, int32_t n)
{
    int32_t len = CutTextLength(p, n);
    if (len == 0)
        return nullptr;
    char *s = (char *)RasMalloc(len + 1);
    if (!s) {
        a->outOfMemory = 1;
        return nullptr;
    }
    memcpy(s, p, (size_t)len);
    s[len] = 0;
    return s;
}

// One "icon" chunk into a small record of its own: an icon file (frames at 16, 16) or a
// cursor file (frames placed by their hot spots); anything else leaves it empty.
void AniReadFrame(RasFileData *small, const uint8_t *p, int32_t n)
{
    memset(small, 0, sizeof(*small));
    if (n < 4)
        return;
    WORD reserved = (WORD)(p[0] | (p[1] << 8)), type = (WORD)(p[2] | (p[3] << 8));
    if (IcoChkType(reserved, type)) {
        if (IcoDecompFromHeader(small, p, n))
            for (int i = 0; i < small->komaCount; i++)
                small->koma[i].x = small->koma[i].y = kIconPlace;
    } else if (CurChkType(reserved, type)) {
        CurDecompFromHeader(small, p, n);
    }
}

// The sub-chunks of a "LIST" of type "INFO" or "fram" over [p, p + n).
void AniReadList(AniRead *a, const uint8_t *p, int32_t n, int fram)
{
    PixReader r;
    PixReaderInit(&r, p, n);
    while (PixReaderLeft(&r) >= kChunkHeader) {
        const uint8_t *id = PixReaderTake(&r, 4);
        uint32_t size = PixReadU32LE(&r);
        if (size > (uint32_t)PixReaderLeft(&r))
            return;  // a sub-chunk running past its list ends the list
        const uint8_t *data = PixReaderTake(&r, (int32_t)size);
        if (size & 1)
            PixReaderSkip(&r, PixReaderLeft(&r) > 0 ? 1 : 0);
        if (fram && IsId(id, "icon")) {
            // Every chunk takes its place in the table, one that gave no frame too: the
            // header's frame count counts chunks, decodable or not.
            RasFileData small;
            AniReadFrame(&small, data, (int32_t)size);
            if (a->stored < a->tableSize)
                a->frames[a->stored++] = small;
            else
                RasFileFreeData(&small);  // the table is full
        } else if (!fram && (IsId(id, "INAM") || IsId(id, "IART"))) {
            char **field = IsId(id, "INAM") ? &a->title : &a->author;
            RasFree(*field);
            *field = AniCopyText(a, data, (int32_t)size);
        }
    }
}

// Walks the chunks after the RIFF header. 0 on a chunk error (a second "anih", an "anih"
// without the icon flag or without frames, a "rate" before "anih", a chunk longer than
// what is left), else 1.
int AniReadChunks(AniRead *a, const uint8_t *file, int32_t size)
{
    PixReader r;
    PixReaderInit(&r, file, size);
    PixReaderSkip(&r, kRiffHeader);
    while (PixReaderLeft(&r) >= kChunkHeader) {
        const uint8_t *id = PixReaderTake(&r, 4);
        uint32_t csize = PixReadU32LE(&r);
        if (csize > (uint32_t)PixReaderLeft(&r))
            return 0;
        const uint8_t *data = PixReaderTake(&r, (int32_t)csize);
        if (csize & 1)
            PixReaderSkip(&r, PixReaderLeft(&r) > 0 ? 1 : 0);
        if (IsId(id, "anih")) {
            if (a->haveHeader || csize < (uint32_t)kAnihBytes)
                return 0;
            PixReader h;
            PixReaderInit(&h, data, kAnihBytes);
            PixReadU32LE(&h);
            uint32_t frames = PixReadU32LE(&h), steps = PixReadU32LE(&h);
            PixReaderSkip(&h, 16);
            uint32_t rate = PixReadU32LE(&h), flags = PixReadU32LE(&h);
            if (!(flags & kAnihIconFlag) || frames == 0)
                return 0;
            uint32_t table = frames > steps ? frames : steps;
            // No file holds more frames or steps worth reading than it has bytes.
            if (table > (uint32_t)size)
                table = (uint32_t)size;
            a->tableSize = (int32_t)table;
            int32_t rateBytes = PixSizeMulAdd(table, 4, 0);
            int32_t frameBytes = PixSizeMulAdd(table, sizeof(RasFileData), 0);
            a->rates = rateBytes > 0 ? (uint32_t *)RasMalloc(rateBytes) : nullptr;
            a->frames = frameBytes > 0 ? (RasFileData *)RasMalloc(frameBytes) : nullptr;
            if (!a->rates || !a->frames) {
                a->outOfMemory = 1;
                return 0;
            }
            for (uint32_t i = 0; i < table; i++)
                a->rates[i] = rate;
            memset(a->frames, 0, (size_t)frameBytes);
            a->haveHeader = 1;
        } else if (IsId(id, "rate")) {
            if (!a->haveHeader)
                return 0;
            PixReader rr;
            PixReaderInit(&rr, data, (int32_t)csize);
            for (int32_t i = 0; i < a->tableSize && PixReaderLeft(&rr) >= 4; i++)
                a->rates[i] = PixReadU32LE(&rr);
        } else if (IsId(id, "LIST")) {
            if (csize < 4 + (uint32_t)kChunkHeader)
                continue;  // too short to hold a sub-chunk
            if (IsId(data, "INFO"))
                AniReadList(a, data + 4, (int32_t)csize - 4, 0);
            else if (IsId(data, "fram"))
                AniReadList(a, data + 4, (int32_t)csize - 4, 1);
        }
    }
    return 1;
}

// The stored frame records joined into the record's one frame array, with delays, the
// loop flag and the texts. 1 when it holds at least one frame.
int AniJoin(AniRead *a, RasFileData *data)
{
    int64_t total = 0;
    for (int32_t i = 0; i < a->stored; i++)
        total += a->frames[i].komaCount;
    int32_t bytes = PixSizeMulAdd(total, sizeof(RasFileKoma), 0);
    if (bytes <= 0)
        return 0;
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(bytes);
    if (!koma) {
        a->outOfMemory = 1;
        return 0;
    }
    int32_t j = 0;
    for (int32_t i = 0; i < a->stored; i++) {
        RasFileData *small = &a->frames[i];
        for (int f = 0; f < small->komaCount; f++, j++) {
            koma[j] = small->koma[f];
            int64_t delay = j < a->tableSize ? (int64_t)a->rates[j] * 6000 / 60 : 0;
            koma[j].delay = delay > INT32_MAX ? INT32_MAX : (int32_t)delay;
            koma[j].flags = (koma[j].flags & ~(DWORD)RAS_KOMA_DISPOSE_MASK) |
                            (RasDisposePrevious << RAS_KOMA_DISPOSE_SHIFT);
        }
        RasFree(small->koma);  // the entries moved; their blocks now belong to the record
        memset(small, 0, sizeof(*small));
    }
    data->komaCount = j;
    data->koma = koma;
    data->flags |= RAS_FILE_LOOP;
    data->title = a->title;
    data->author = a->author;
    a->title = a->author = nullptr;
    return 1;
}

void AniReadFree(AniRead *a)
{
    for (int32_t i = 0; i < a->stored; i++)
        RasFileFreeData(&a->frames[i]);
    RasFree(a->frames);
    RasFree(a->rates);
    RasFree(a->title);
    RasFree(a->author);
    memset(a, 0, sizeof(*a));
}

void PutU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

// Writes a chunk header at p; returns the byte after it.
uint8_t *PutChunk(uint8_t *p, const char *id, uint32_t size)
{
    memcpy(p, id, 4);
    PutU32(p + 4, size);
    return p + kChunkHeader;
}

// Bytes of a text sub-chunk's data: the cut text, its NUL, padded to 4; 0 for no text.
int32_t TextChunkBytes(const char *text)
{
    if (!text)
        return 0;
    int32_t len = CutTextLength((const uint8_t *)text, INT32_MAX);
    return len == 0 ? 0 : ((len + 1 + 3) & ~3);
}

uint8_t *PutText(uint8_t *p, const char *id, const char *text)
{
    int32_t bytes = TextChunkBytes(text);
    if (bytes == 0)
        return p;
    p = PutChunk(p, id, (uint32_t)bytes);
    memcpy(p, text, (size_t)CutTextLength((const uint8_t *)text, INT32_MAX));
    return p + bytes;
}

// Jiffies (1/60 s) of a delay in 1/6000 s.
uint32_t Jiffies(int32_t delay)
{
    return delay <= 0 ? 0 : (uint32_t)((int64_t)delay * 60 / 6000);
}

// Builds one frame's cursor file with CurCompToHeader on a one-frame copy of the record;
// the frame entry as that call left it (converted image, transparency made a mask) goes
// back into the record. 1 with *file (RasMalloc, caller frees) and *size.
int AniFrameCursor(RasFileData *data, int i, void **file, int *size)
{
    RasFileData one;
    memset(&one, 0, sizeof(one));
    one.mark = data->mark;
    one.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    if (!one.koma) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    one.koma[0] = data->koma[i];
    one.komaCount = 1;
    int ok = CurCompToHeader(&one, 0, file, size);
    if (one.komaCount == 1)
        data->koma[i] = one.koma[0];
    else
        memset(&data->koma[i], 0, sizeof(RasFileKoma));  // dropped: its blocks are gone
    RasFree(one.koma);
    return ok;
}

// Writes the animated cursor of the record's 32 x 32 frames (all at 8 bits already).
int AniBuildFile(const char *path, RasFileData *data)
{
    int32_t n = 0;
    for (int i = 0; i < data->komaCount; i++) {
        const BMIF *b = data->koma[i].image;
        n += b && b->biWidth == 32 && b->biHeight == 32;
    }
    if (n == 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    int32_t listBytes = 4 * n + 8;
    void **cursors = (void **)RasMalloc(listBytes);
    int *sizes = (int *)RasMalloc(listBytes);
    uint32_t *rates = (uint32_t *)RasMalloc(listBytes);
    uint8_t *file = nullptr;
    int ok = 0;
    if (!cursors || !sizes || !rates) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        goto done;
    }
    memset(cursors, 0, (size_t)listBytes);
    {
        int32_t w = 0;
        int64_t framBytes = 4;
        int sameRates = 1;
        for (int i = 0; i < data->komaCount; i++) {
            const BMIF *b = data->koma[i].image;
            if (!b || b->biWidth != 32 || b->biHeight != 32)
                continue;
            rates[w] = Jiffies(data->koma[i].delay);
            sameRates = sameRates && rates[w] == rates[0];
            if (!AniFrameCursor(data, i, &cursors[w], &sizes[w]))
                goto done;
            framBytes += kChunkHeader + (int64_t)((sizes[w] + 1) & ~1);
            w++;
        }
        int32_t titleBytes = TextChunkBytes(data->title), authorBytes = TextChunkBytes(data->author);
        int64_t infoBytes = 0;
        if (titleBytes || authorBytes)
            infoBytes = kChunkHeader + 4 + (titleBytes ? kChunkHeader + titleBytes : 0) +
                        (authorBytes ? kChunkHeader + authorBytes : 0);
        int64_t rateBytes = sameRates ? 0 : kChunkHeader + 4 * (int64_t)n;
        int64_t total = kRiffHeader + infoBytes + kChunkHeader + kAnihBytes + rateBytes + kChunkHeader + framBytes;
        int32_t size = PixSizeFit(total);
        file = size > 0 ? (uint8_t *)RasMalloc(size) : nullptr;
        if (!file) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            goto done;
        }
        memset(file, 0, (size_t)size);
        uint8_t *p = PutChunk(file, "RIFF", (uint32_t)(size - kChunkHeader));
        memcpy(p, "ACON", 4);
        p += 4;
        if (infoBytes) {
            p = PutChunk(p, "LIST", (uint32_t)(infoBytes - kChunkHeader));
            memcpy(p, "INFO", 4);
            p = PutText(p + 4, "INAM", data->title);
            p = PutText(p, "IART", data->author);
        }
        p = PutChunk(p, "anih", kAnihBytes);
        uint32_t anih[9] = {(uint32_t)kAnihBytes, (uint32_t)n, (uint32_t)n, 0, 0, 0, 0, rates[0], kAnihIconFlag};
        for (int k = 0; k < 9; k++)
            PutU32(p + 4 * k, anih[k]);
        p += kAnihBytes;
        if (!sameRates) {
            p = PutChunk(p, "rate", (uint32_t)(4 * n));
            for (int32_t k = 0; k < n; k++, p += 4)
                PutU32(p, rates[k]);
        }
        p = PutChunk(p, "LIST", (uint32_t)framBytes);
        memcpy(p, "fram", 4);
        p += 4;
        for (int32_t k = 0; k < n; k++) {
            p = PutChunk(p, "icon", (uint32_t)sizes[k]);
            memcpy(p, cursors[k], (size_t)sizes[k]);
            p += (sizes[k] + 1) & ~1;
        }
        ok = SaveRasFile(path, file, size);
    }
done:
    if (cursors)
        for (int32_t k = 0; k < n; k++)
            RasFree(cursors[k]);
    RasFree(cursors);
    RasFree(sizes);
    RasFree(rates);
    RasFree(file);
    return ok;
}

}  // namespace

extern "C" {

void WINAPI LibVerANI(char *version) { strcpy(version, "1.03.07"); }
void WINAPI LibCopyrightANI(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextANI(char *japanese, char *english)
{
    strcpy(japanese, "Windows ANI (ｱﾆﾒｰｼｮﾝ ｶｰｿﾙ)");
    strcpy(english, "Windows ANI (Animation Cursor)");
}
DWORD WINAPI LibBitPerPixelANI(void) { return 0x88; }
RasLibraryFlags WINAPI LibTypeANI(void)
{
    return RAS_LIB_MULTIKOMA | RAS_LIB_ANIMATION | RAS_LIB_TRANSPARENT | RAS_LIB_DELAY | RAS_LIB_OFFSET |
           RAS_LIB_FILEAUTHOR | RAS_LIB_FILETITLE | RAS_LIB_USECONV | RAS_LIB_ROOPDEFAULT | RAS_LIB_USEMOVEOFFSET;
}
int WINAPI LibDelayOneSecANI(void) { return 60; }

int WINAPI ChkANI(const char *path)
{
    uint8_t head[kRiffHeader];
    if (GetRasFileSize(path) <= kRiffHeader || !LoadRasFile(path, head, kRiffHeader))
        return 0;
    return IsId(head, "RIFF") && IsId(head + 8, "ACON");
}

int WINAPI LoadANI(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    const RasFileData entry = *data;  // put back on failure
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    if (size <= kRiffHeader) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    int32_t bufSize = PixSizeMulAdd(1, size, kSpare);
    uint8_t *buf = bufSize > 0 ? (uint8_t *)RasMalloc(bufSize) : nullptr;
    if (!buf) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memset(buf + size, 0, kSpare);
    AniRead a;
    memset(&a, 0, sizeof(a));
    int ok = 0;
    if (LoadRasFile2(path, buf, size, data->progress)) {
        if (IsId(buf, "RIFF") && IsId(buf + 8, "ACON") && AniReadChunks(&a, buf, size))
            ok = AniJoin(&a, data);
        if (!ok)
            RasSetErrorAndWarningCode(a.outOfMemory ? RasErrNoMemory : RasErrReadFailed);
    }
    AniReadFree(&a);
    RasFree(buf);
    if (!ok)
        *data = entry;
    return ok;
}

int WINAPI SaveANI(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (!RasConvDataBitPerPixel(data, 8)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    return AniBuildFile(path, data);
}

}  // extern "C"
