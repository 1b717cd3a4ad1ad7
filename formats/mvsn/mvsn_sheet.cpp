// A thumbnail database opened as a picture: a contact sheet, one thumbnail per frame in
// a grid of equal cells on a canvas of at most 1275 pixels a side; each full page of
// cells ends with a pause of three seconds.
#include <string.h>

#include "mvsn.h"

namespace {

// Opens the database, sizes one cell to fit the largest thumbnail of any entry, and lays the
// entries out left to right and top to bottom, page after page. Each entry gives at most one
// frame, the big thumbnail if it has one, else the small. The frames and their array pass to the
// caller through data, and the store is closed on every path once it has been opened. A database
// without a usable thumbnail becomes one white 32 x 32 frame.
const int kGap = 5;          // margin and space between cells
const int kSheet = 1275;     // the most a page spans
const int kPageDelay = 18000;  // three seconds, in 1/6000 s

int SlotHasImage(const RasSamnairSlot &s)
{
    return s.offset || s.image;
}

// Gives the frame a block of its own, since the store that holds the original is closed before the
// sheet is returned. Null when the size is not positive or memory runs out.
BMIF *CopyOf(const BMIF *b)
{
    int bytes = RasGetBMIFSize(b);
    BMIF *copy = bytes > 0 ? (BMIF *)RasMalloc(bytes) : nullptr;
    if (copy)
        memcpy(copy, b, bytes);
    return copy;
}

}  // namespace

int MvsnLoadSheet(const char *path, RasFileData *data)
{
    if (!path || !data)
        return 0;
    // Read now because data is cleared further down.
    int first = (data->flags & RAS_FILE_FIRSTONLY) != 0;
    RasSamnair *store = first ? RasSamnairFirstOpenNoChkExist(path) : RasSamnairOpenNoChkExist(path);
    if (!store) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    int type = GetRasFileType("*.MVSN", 0);
    if (store->count == 0) {
        RasSamnairClose(store, "", type, 0);
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    int w = 0, h = 0;
    for (int i = 0; i < store->count; i++) {
        const RasSamnairEntry *e = store->entries[i];
        const RasSamnairSlot *slots[2] = {&e->big, &e->small};
        for (const RasSamnairSlot *s : slots) {
            if (s->width > w)
                w = s->width;
            if (s->height > h)
                h = s->height;
        }
    }
    // With 100 x 100 thumbnails a cell takes 105 pixels, so 12 columns and 12 rows fit and the
    // canvas is 1265 pixels a side. Larger cells still get one column and one row.
    int columns = kSheet / (w + kGap), rows = kSheet / (h + kGap);
    if (columns < 1)
        columns = 1;
    if (rows < 1)
        rows = 1;
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(store->count * (int)sizeof(RasFileKoma));
    if (!koma) {
        RasSamnairClose(store, "", type, 0);
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memset(koma, 0, sizeof(RasFileKoma) * store->count);
    int made = 0, column = 0, row = 0;
    for (int i = 0; i < store->count; i++) {
        RasSamnairEntry *e = store->entries[i];
        int big = SlotHasImage(e->big);
        RasSamnairSlot *s = big ? &e->big : &e->small;
        // A thumbnail with a file offset is read from the file; one that exists only in memory is
        // copied.
        BMIF *image = s->offset ? MvsnThumbnailAt(store, s->offset) : s->image ? CopyOf(s->image) : nullptr;
        // Skipped before the cell position advances, so a failed thumbnail leaves no hole in the
        // grid.
        if (!image)
            continue;
        int ih = image->biHeight < 0 ? -image->biHeight : image->biHeight;
        RasFileKoma &k = koma[made++];
        k.image = image;
        // Centres the image in its cell: 60 pixels wide in a 100-pixel cell of column 2 gives 20 +
        // 210 + 5 = 235.
        k.x = (w - image->biWidth) / 2 + (w + kGap) * column + kGap;
        k.y = (h - ih) / 2 + (h + kGap) * row + kGap;
        if (column == columns - 1) {
            row++;
            if (row == rows) {
                // Only the frame in the last cell of a page gets the delay; an unfinished last
                // page keeps zero from the memset.
                k.delay = kPageDelay;
                row = 0;
            }
        }
        column = column == columns - 1 ? 0 : column + 1;
    }
    memset(data, 0, sizeof(*data));
    data->mark = RAS_LAYOUT_MARK;
    if (made == 0) {
        BMIF *blank = RasCreateClearBMIFStruct(1, 1, 32, 32);
        if (!blank) {
            RasFree(koma);
            RasSamnairClose(store, "", type, 0);
            RasSetErrorAndWarningCode(RasErrNoMemory);
            memset(data, 0, sizeof(*data));
            return 0;
        }
        RGBQUAD *pal = RasBmifPalette(blank);
        memset(pal, 0, 2 * sizeof(RGBQUAD));
        // Colour 0 is white and every pixel bit is cleared to 0, so the whole frame is white.
        pal[0].rgbBlue = pal[0].rgbGreen = pal[0].rgbRed = 255;
        memset(RasBmifBits(blank), 0, RasStride(32, 1) * 32);
        koma[0].image = blank;
        made = 1;
        w = h = 32 - kGap;
        columns = rows = 1;
        data->width = 32;
        data->height = 32;
    } else {
        data->width = (w + kGap) * columns + kGap;
        data->height = (h + kGap) * rows + kGap;
    }
    data->komaCount = made;
    data->koma = koma;
    RasSamnairClose(store, "", type, 0);
    return 1;
}
