// The BMIF image record: a packed bottom-up DIB in one RasMalloc block.
#include "pixhub.h"
#include "pixsize.h"

namespace {

// The supported depth that holds planes x bits (as a 16-bit product).
int RoundDepth(int planes, int bits)
{
    int d = (WORD)(planes * bits);
    if (d <= 1)
        return 1;
    if (d <= 4)
        return 4;
    if (d <= 8)
        return 8;
    if (d <= 16)
        return 16;
    if (d <= 24)
        return 24;
    return 32;
}

// A new block for a picture with room for tableRoom colour-table entries in front of
// its rows. Null with -2 when the size does not fit.
BMIF *AllocBmif(int depth, int width, int height, int tableRoom)
{
    int32_t rows = PixImageBytes(width, height, depth);
    int32_t total = rows < 0 ? -1 : PixSizeMulAdd(tableRoom, 4, (int64_t)rows + 40);
    if (total < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    return static_cast<BMIF *>(RasMalloc(total));
}

void FillHeader(BMIF *b, int planes, int bits, int width, int height, DWORD colours)
{
    b->biSize = sizeof(BITMAPINFOHEADER);
    b->biWidth = width;
    b->biHeight = height;
    b->biPlanes = (WORD)planes;
    b->biBitCount = (WORD)bits;
    b->biCompression = BI_RGB;
    int32_t image = PixImageBytes(width, height, bits);
    b->biSizeImage = image < 0 ? 0 : image;
    b->biXPelsPerMeter = 0;
    b->biYPelsPerMeter = 0;
    b->biClrUsed = colours;
    b->biClrImportant = colours;
}

}  // namespace

extern "C" {

int WINAPI RasGetColorCntFromBMIF(const BMIF *bmif)
{
    if (!bmif)
        return 0;
    int64_t n;
    if (bmif->biClrUsed)
        n = bmif->biClrUsed;
    else if (bmif->biClrImportant)
        n = bmif->biClrImportant;
    else if (bmif->biBitCount <= 8)
        n = (int64_t)1 << bmif->biBitCount;
    else
        n = 0;
    return (n < 0 || n > 256) ? 0 : (int)n;
}

int WINAPI RasGetBMIFSize(const BMIF *bmif)
{
    if (!bmif)
        return 0;
    int32_t rows = PixImageBytes(bmif->biWidth, bmif->biHeight, bmif->biBitCount);
    if (rows < 0)
        return 0;
    int32_t total = PixSizeMulAdd(RasGetColorCntFromBMIF(bmif), 4, (int64_t)rows + 40);
    return total < 0 ? 0 : total;
}

BMIF *WINAPI RasCreateClearBMIFStruct(int planes, int bits, int width, int height)
{
    int depth = RoundDepth(planes, bits);
    // A deeper picture gets 1,024 spare bytes so it can carry a 256-entry table later.
    int room = depth <= 8 ? (1 << depth) : 256;
    BMIF *b = AllocBmif(depth, width, height, room);
    if (!b)
        return nullptr;
    FillHeader(b, planes, bits, width, height, depth <= 8 ? (1u << depth) : 0);
    return b;
}

BMIF *WINAPI RasCreateSameParamBMIF(const RGBQUAD *table, int entries, int width, int height, int bits)
{
    if (entries < 0 || entries > 256) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    int depth = RoundDepth(1, bits);
    int room = depth <= 8 ? (1 << depth) : 256;
    BMIF *b;
    if (entries <= room) {
        b = RasCreateClearBMIFStruct(1, bits, width, height);
    } else {
        // More entries than the depth's table holds (legal elsewhere): reserve room for
        // all of them so that the rows still fit behind the table.
        b = AllocBmif(depth, width, height, entries);
        if (b)
            FillHeader(b, 1, bits, width, height, 0);
    }
    if (!b)
        return nullptr;
    if (table && entries > 0)
        RasMemcpy(RasBmifPalette(b), table, entries * 4);
    b->biClrUsed = entries;
    b->biClrImportant = entries;
    return b;
}

}  // extern "C"
