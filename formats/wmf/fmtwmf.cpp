// fmtWMF: Windows metafiles (plain, or behind the placeable header) read into shapekit
// objects on one page. A first pass over the records settles the coordinate mapping, a
// second makes the objects with every coordinate already in device units.
#include <math.h>
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"
#include "sk_objects.h"

namespace {

// The first four bytes of a placeable file, read as a little-endian number, so the bytes on disk
// are D7 CD C6 9A.
const uint32_t kPlaceableKey = 0x9AC6CDD7u;
const int kHeaderSize = 18;
const int kPlaceableSize = 22;
// All scaling to common units divides this by a mode's units: 45720000 / 2540 gives 18000 and
// 45720000 / 14400 gives 3175, both whole, so mixing modes adds no rounding error.
const double kCommonUnits = 45720000.0;  // a multiple of every mapping mode's units per 10 inches

// The standard metafile header.
struct WmfHeader {
    int type;           // 0 memory, 1 disk
    int headerWords;    // 9
    int version;        // 0x0100 or 0x0300
    uint32_t fileWords; // size of the file in words
    int objects;        // number of objects the records create at most at once
    uint32_t maxRecord; // largest record in words
    int parameters;     // 0
};

// Reads the fields in file order, each read moving the reader on, so the lines can't be reordered.
// The fields add up to the full 18 bytes, and p must have that many behind it.
void ReadHeader(const uint8_t *p, WmfHeader *h)
{
    PixReader r;
    PixReaderInit(&r, p, kHeaderSize);
    h->type = PixReadU16LE(&r);
    h->headerWords = PixReadU16LE(&r);
    h->version = PixReadU16LE(&r);
    h->fileWords = PixReadU32LE(&r);
    h->objects = PixReadU16LE(&r);
    h->maxRecord = PixReadU32LE(&r);
    h->parameters = PixReadU16LE(&r);
}

// Tests the fields with few legal values. Nine header words are the 18 bytes of kHeaderSize, which
// the loader relies on when it steps over the header. The file size, object count and largest
// record aren't checked here.
int HeaderValid(const uint8_t *p)
{
    WmfHeader h;
    ReadHeader(p, &h);
    return (h.type == 0 || h.type == 1) && h.headerWords == 9 && (h.version == 0x0300 || h.version == 0x0100) &&
           h.parameters == 0;
}

// 0 not a metafile, 1 plain, 2 placeable.
int Recognise(const uint8_t *p, int32_t size)
{
    // Both tests ask for more bytes than the headers take, so a file that is nothing but a header
    // is refused. The size test comes first because it keeps the reads inside the buffer; at most
    // the first 40 bytes are touched, which is why ChkWMF can pass a 40-byte buffer with the size
    // of the whole file.
    if (size > kHeaderSize && HeaderValid(p))
        return 1;
    // The top byte is widened to unsigned before the shift, since 0x9A shifted by 24 doesn't fit a
    // signed int.
    if (size > kPlaceableSize + kHeaderSize && (p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24) == kPlaceableKey &&
        HeaderValid(p + kPlaceableSize))
        return 2;
    return 0;
}

// ---- coordinate mapping ----

struct WmfMap {
    // When set, Recompute ignores the mapping mode and extents, and the scales stay at 1.
    int placeable;        // the file has its own placeable header
    int unitsPerInch;     // from the placeable header
    int mode;             // mapping mode
    int winOrgX, winOrgY; // window origin
    int vpOrgX, vpOrgY;   // viewport origin
    int vpExtX, vpExtY;   // viewport extent
    int winExtX, winExtY; // window extent
    // These outlive a pass: the first pass finds out whether the file uses one unit or several,
    // and the second scales by that answer. The value -1 is set by Recompute when a second,
    // different unit turns up.
    double unitsX, unitsY; // units per 10 inches: 0 not known, -1 mixed
    double scaleX, scaleY;
};

// Starts a pass: everything but the units and scales back to the start.
void ResetMap(WmfMap *m)
{
    // A file that sets no mapping mode is handled as mode 6. The units and scales must survive
    // this call, because they are what the first pass hands to the second.
    m->mode = 6;
    m->winOrgX = m->winOrgY = 0;
    m->vpOrgX = m->vpOrgY = 0;
    m->vpExtX = m->vpExtY = 0;
    m->winExtX = m->winExtY = 0;
}

// Works out the units per 10 inches and the scales from the mode and window extents. While one
// unit is in use, coordinates stay as they are (scale 1). At the second different unit the file
// turns mixed, and each mode is scaled to the common unit. With modes 2 and 4, one inch is 254
// units times 18000 or 100 units times 45720, both 4572000. Mixed is final: no u equals -1, so
// later calls reach the last branch.
void Recompute(WmfMap *m)
{
    if (m->placeable) {
        m->unitsX = m->unitsY = m->unitsPerInch * 10.0;
        m->scaleX = m->scaleY = 1.0;
        return;
    }
    double u;
    switch (m->mode) {
    // Ten inches are 254 mm, so mode 2, at a tenth of a millimetre, has 2540 units and mode 3, at
    // a hundredth, has 25400. Modes 4 and 5 count hundredths and thousandths of an inch.
    case 1: u = 254; break;
    case 2: u = 2540; break;
    case 3: u = 25400; break;
    case 4: u = 1000; break;
    case 5: u = 10000; break;
    case 6:
    case 7:
    // These modes fix no usable unit here, so the window size picks one: an extent under 400
    // either way gives 1000, otherwise 14400. Extents start at 0, so a mode record ahead of the
    // extent record counts as 1000 first, and a 2000 by 2000 window then brings in 14400 and makes
    // the file mixed.
    case 8: u = (m->winExtX < 400 || m->winExtY < 400) ? 1000 : 14400; break;
    default: return;
    }
    if (m->unitsX == 0 && m->unitsY == 0) {
        m->unitsX = m->unitsY = u;
        m->scaleX = m->scaleY = 1.0;
    } else if (m->unitsX == u || m->unitsY == u) {
        m->scaleX = m->scaleY = 1.0;
    } else if (m->unitsX > 0) {
        m->unitsX = m->unitsY = -1;
        m->scaleX = m->scaleY = kCommonUnits / u;
    } else {
        m->scaleX = m->scaleY = kCommonUnits / u;
    }
}

int RoundAway(double v)
{
    // Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3, since the cast below only cuts
    // off the fraction.
    double r = v < 0 ? v - 0.5 : v + 0.5;
    // Values past the integer range are held at its ends.
    if (r >= 2147483647.0)
        return 2147483647;
    // The lower end is one above the smallest int, so the callers can take abs() of the result
    // without overflow. Mixed units do get here: 32767 in mode 1 times 180000 is about 5.9
    // billion.
    if (r <= -2147483647.0)
        return -2147483647;
    return (int)r;
}

// Moves x from window to viewport: with window origin 100, viewport origin 10 and scale 1, x = 250
// gives 160. The subtraction is done in double so large origins can't overflow, and the sign is
// dropped from the rounded result.
int MapX(const WmfMap *m, int x)
{
    return abs(RoundAway(m->vpOrgX + ((double)x - m->winOrgX) * m->scaleX));
}

int MapY(const WmfMap *m, int y)
{
    return abs(RoundAway(m->vpOrgY + ((double)y - m->winOrgY) * m->scaleY));
}

// Sizes are scaled without the origins, unlike positions, so moving the window doesn't change a
// width or a corner radius.
int SizeX(const WmfMap *m, int v) { return abs(RoundAway(m->scaleX * v)); }
int SizeY(const WmfMap *m, int v) { return abs(RoundAway(m->scaleY * v)); }
// A pen has one width for both directions, so it uses the mean of the two scales.
int PenWidth(const WmfMap *m, int v) { return abs(RoundAway((m->scaleX + m->scaleY) / 2 * v)); }

// ---- interpreter state ----

struct WmfPen {
    int style;
    int width;  // mapped
    COLORREF colour;
};

struct WmfBrush {
    UINT style;
    COLORREF colour;
    int hatch;
    // At most one slot holds a given picture; DeleteSlot or EndPass frees it. CurrentBrush lends
    // the pointer out without giving it away.
    BMIF *pattern;  // pattern brushes: the picture (RasMalloc, owned by the slot)
};

// SlotFree must stay 0, because slots are made free by zeroing them.
enum { SlotFree = 0, SlotPen, SlotBrush, SlotFont, SlotPalette, SlotRegion };

// One entry of the object table. Only the member that matches kind is in use, but pattern is
// looked at whatever the kind, so it must be null unless it owns a picture.
struct WmfSlot {
    int kind;  // Slot*
    WmfPen pen;
    WmfBrush brush;
    LOGFONTA font;  // height and width as the record gave them (absolute)
};

// What a save record stores and a restore record brings back. The three pointers refer to slots or
// to the defaults inside WmfPass, so DeleteSlot has to repair them in the current state and in all
// saved ones.
struct WmfState {
    const WmfPen *pen;      // current pen: a slot's or the default
    const WmfBrush *brush;  // current brush
    const LOGFONTA *font;   // current font
    COLORREF textColour;
    COLORREF bkColour;
    int textAlign;
    int bkMode;
    int fillMode;
    int stretchMode;
    int justification;
    int rop;
};

struct WmfStack {
    WmfState *states;  // RasMalloc
    int count;
    int capacity;
};

// One pass over the records.
struct WmfPass {
    // The first pass runs with 0 and handles mapping records alone; the second draws with the
    // units found by then.
    int drawing;             // second pass: every record, not only the mapping ones
    WmfMap *map;
    VecCore *core;
    WmfState cur;
    WmfStack stack;
    WmfSlot *slots;          // object table (RasMalloc) or null
    int slotCount;
    // Kept in mapped form, so a mapping change between a move and the next line doesn't shift the
    // line's start.
    POINT position;          // current drawing position, mapped
    WmfPen defPen;
    WmfBrush defBrush;
    LOGFONTA defFont;
};

// Parameters of one record: signed words read through a bounded view.
struct WmfParams {
    const uint8_t *p;
    int count;  // words
    // Reading past the record gives 0, so handlers can ask for any word of a short record without
    // checking the count. Words are signed: the bytes FE FF give -2.
    int Word(int i) const
    {
        if (i < 0 || i >= count)
            return 0;
        return (int16_t)(p[2 * i] | p[2 * i + 1] << 8);
    }
    // The low word comes first. Words 0x0201 and 0x0003 make 0x00030201, which is red 1, green 2,
    // blue 3. The casts to 16 bits stop a negative word from spreading its sign into the upper
    // half.
    COLORREF Colour(int i) const { return (COLORREF)(uint16_t)Word(i) | ((COLORREF)(uint16_t)Word(i + 1) << 16); }
    // No bounds check here: read only as many bytes as BytesFrom gives for the same index.
    const uint8_t *Bytes(int i) const { return p + 2 * i; }
    int BytesFrom(int i) const { return i < count ? (count - i) * 2 : 0; }
};

// Sets up a pass with no objects selected. The current pen, brush and font point at the defaults
// inside s itself, so a WmfPass must not be copied or moved afterwards. It clears s without
// freeing anything, so an earlier pass on the same struct must have gone through EndPass first.
void InitPass(WmfPass *s, int drawing, WmfMap *map, VecCore *core, int objects)
{
    ZeroMemory(s, sizeof(*s));
    s->drawing = drawing;
    s->map = map;
    s->core = core;
    s->defPen = {0, 1, 0};
    s->defBrush = {BS_HOLLOW, 0x00010000, 0, nullptr};
    lstrcpyA(s->defFont.lfFaceName, "None");
    s->cur.pen = &s->defPen;
    s->cur.brush = &s->defBrush;
    s->cur.font = &s->defFont;
    s->cur.textColour = 0x00010000;
    s->cur.bkColour = 0xFFFFFFFF;
    s->cur.bkMode = OPAQUE;
    s->cur.fillMode = 1;
    s->cur.rop = 13;
    if (drawing && objects > 0) {
        // Leaves room beyond the header's count: 5 declared objects give 42 slots. Without a table
        // (first pass, zero objects or no memory) slotCount is 0 and ObjectRecord ignores its
        // records.
        s->slotCount = objects * 2 + 32;
        s->slots = (WmfSlot *)RasMalloc(s->slotCount * (int)sizeof(WmfSlot));
        if (s->slots)
            ZeroMemory(s->slots, s->slotCount * sizeof(WmfSlot));
        else
            s->slotCount = 0;
    }
}

// Frees what the pass owns, the pattern pictures before the table that points to them. The current
// pen, brush and font may still point into the freed table, so the pass needs InitPass before it
// is used again.
void EndPass(WmfPass *s)
{
    if (s->stack.states)
        RasFree(s->stack.states);
    for (int i = 0; i < s->slotCount; i++)
        if (s->slots[i].brush.pattern)
            RasFree(s->slots[i].brush.pattern);
    if (s->slots)
        RasFree(s->slots);
    s->slots = nullptr;
    s->slotCount = 0;
    ZeroMemory(&s->stack, sizeof(s->stack));
    // A file without mapping records never calls this during the pass. Doing it here gives the
    // second pass a known unit and a scale of 1 instead of 0.
    Recompute(s->map);
}

// Takes the lowest free slot, because a metafile doesn't store object numbers: select and delete
// records count on each new object getting the lowest number not in use.
WmfSlot *FreeSlot(WmfPass *s)
{
    for (int i = 0; i < s->slotCount; i++)
        if (s->slots[i].kind == SlotFree)
            return &s->slots[i];
    return nullptr;
}

WmfSlot *SlotAt(WmfPass *s, int index)
{
    if (index < 0 || index >= s->slotCount)
        return nullptr;
    return &s->slots[index];
}

// The packed picture of a record as a new picture (caller frees with RasFree); null when
// it is too short or its header is not one we can lay out. heightOverride > 0 replaces
// the header's height (scan lines of the picture-to-device record).
BMIF *PictureFrom(const uint8_t *p, int bytes, int heightOverride)
{
    // The 40 bytes of the header plus at least a little data.
    if (bytes < 45)
        return nullptr;
    PixReader r;
    PixReaderInit(&r, p, bytes);
    uint32_t headerSize = PixReadU32LE(&r);
    int32_t width = PixReadI32LE(&r);
    int32_t height = PixReadI32LE(&r);
    PixReadU16LE(&r);
    int bits = PixReadU16LE(&r);
    uint32_t compression = PixReadU32LE(&r);
    PixReaderSkip(&r, 12);
    uint32_t used = PixReadU32LE(&r);
    // Done before the checks, so the height that counts is also the one that gets checked and
    // sizes the new picture.
    if (heightOverride > 0)
        height = heightOverride;
    // Only uncompressed pictures with the plain 40-byte header pass. A negative height, which
    // marks a top-down picture, is refused.
    if (headerSize != 40 || compression != BI_RGB || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    // A zero count means the full table: a 4-bit picture then has 16 entries. Pictures above 8
    // bits are taken to have no table.
    uint32_t entries = bits <= 8 ? (used ? used : 1u << bits) : 0;
    // A table larger than the depth allows is refused, such as 300 entries at 8 bits. The inner
    // test keeps the shift small for deeper pictures.
    if (entries > (1u << (bits <= 8 ? bits : 0)) && bits <= 8)
        return nullptr;
    int32_t pixelBytes = PixImageBytes(width, height, bits);
    if (pixelBytes < 0)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, bits, width, height);
    if (!out)
        return nullptr;
    // The new picture may have a longer colour table than the record, so its pixels can start at a
    // different offset. With 20 colours in the record, the record's pixels start at byte 40 + 80 =
    // 120, while the copy's start after outEntries * 4 bytes.
    int outEntries = RasGetColorCntFromBMIF(out);
    BYTE *table = (BYTE *)out + out->biSize;
    BYTE *pixels = table + outEntries * 4;
    int32_t at = 40;
    int32_t tableBytes = (int32_t)entries * 4;
    int32_t take = tableBytes < bytes - at ? tableBytes : bytes - at;
    if (take > outEntries * 4)
        take = outEntries * 4;
    if (take > 0)
        memcpy(table, p + at, take);
    // Advances by the table's nominal size, not by what was copied, since that is where the
    // record's pixels begin. If the data ends before that, take becomes 0 and no pixels are
    // copied.
    at += tableBytes;
    take = at < bytes ? bytes - at : 0;
    if (take > pixelBytes)
        take = pixelBytes;
    if (take > 0)
        memcpy(pixels, p + at, take);
    return out;
}

// ---- records ----

void MapRecord(WmfPass *s, int function, const WmfParams &a)
{
    WmfMap *m = s->map;
    switch (function) {
    case 0x0103:
        m->mode = a.Word(0);
        Recompute(m);
        break;
    case 0x020B:
        m->winOrgX = a.Word(1), m->winOrgY = a.Word(0);
        break;
    case 0x020C:
        m->winExtX = a.Word(1), m->winExtY = a.Word(0);
        Recompute(m);
        break;
    case 0x020D:
        m->vpOrgX = a.Word(1), m->vpOrgY = a.Word(0);
        break;
    case 0x020E:
        m->vpExtX = a.Word(1), m->vpExtY = a.Word(0);
        Recompute(m);
        break;
    case 0x020F:
        // Offsets add to the present origin, so ResetMap has to restart the origins before the
        // second pass or they would be counted twice.
        m->winOrgX += a.Word(1), m->winOrgY += a.Word(0);
        Recompute(m);
        break;
    case 0x0211:
        m->vpOrgX += a.Word(1), m->vpOrgY += a.Word(0);
        Recompute(m);
        break;
    case 0x0410:
    case 0x0412: {
        int *ex = function == 0x0410 ? &m->winExtX : &m->vpExtX;
        int *ey = function == 0x0410 ? &m->winExtY : &m->vpExtY;
        // Multiplies before dividing, in 64 bits: an extent of 1000 with 3 over 2 becomes 1500. A
        // zero divisor leaves that extent alone.
        if (a.Word(2) != 0)
            *ex = (int)((int64_t)a.Word(3) * *ex / a.Word(2));
        if (a.Word(0) != 0)
            *ey = (int)((int64_t)a.Word(1) * *ey / a.Word(0));
        Recompute(m);
        break;
    }
    default:
        break;
    }
}

// Saves the current state, growing the array 8, 16, 32 and so on up to 0x100000 entries. When
// there is no room, the save is dropped and the states already stored stay intact.
void PushState(WmfPass *s)
{
    WmfStack *st = &s->stack;
    if (st->count == st->capacity) {
        int wanted = st->capacity ? st->capacity * 2 : 8;
        if (wanted > 0x100000)
            return;
        WmfState *bigger = (WmfState *)RasMalloc(wanted * (int)sizeof(WmfState));
        if (!bigger)
            return;
        if (st->states) {
            memcpy(bigger, st->states, st->count * sizeof(WmfState));
            RasFree(st->states);
        }
        st->states = bigger;
        st->capacity = wanted;
    }
    st->states[st->count++] = s->cur;
}

void RestoreState(WmfPass *s, int n)
{
    // The count is negative and relative: with three states saved, -2 goes back to the second and
    // leaves one on the stack. Asking for more than were saved stops at the oldest. Zero and
    // positive values change nothing.
    if (n >= 0)
        return;
    for (int k = 0; k < -n && s->stack.count > 0; k++)
        s->cur = s->stack.states[--s->stack.count];
}

// Empties a slot for reuse. References have to be moved to the defaults before the slot is
// cleared, otherwise the state would draw with a zeroed object, or with whichever object takes the
// slot next.
void DeleteSlot(WmfPass *s, WmfSlot *slot)
{
    if (slot->kind == SlotPen && s->cur.pen == &slot->pen)
        s->cur.pen = &s->defPen;
    if (slot->kind == SlotBrush && s->cur.brush == &slot->brush)
        s->cur.brush = &s->defBrush;
    if (slot->kind == SlotFont && s->cur.font == &slot->font)
        s->cur.font = &s->defFont;
    // Saved states that still name the slot fall back to the defaults too.
    for (int i = 0; i < s->stack.count; i++) {
        WmfState *st = &s->stack.states[i];
        if (st->pen == &slot->pen)
            st->pen = &s->defPen;
        if (st->brush == &slot->brush)
            st->brush = &s->defBrush;
        if (st->font == &slot->font)
            st->font = &s->defFont;
    }
    if (slot->brush.pattern)
        RasFree(slot->brush.pattern);
    ZeroMemory(slot, sizeof(*slot));
}

// Handles select (0x012D), delete (0x01F0) and the create records. A create record fills the
// lowest free slot, and a new pen, brush or font becomes current at once. Selecting a free,
// palette or region slot changes nothing.
void ObjectRecord(WmfPass *s, int function, const WmfParams &a)
{
    if (!s->slots)
        return;
    if (function == 0x012D || function == 0x01F0) {
        // The cast keeps numbers above 0x7FFF from turning negative; SlotAt rejects whatever lies
        // outside the table.
        WmfSlot *slot = SlotAt(s, (uint16_t)a.Word(0));
        if (!slot)
            return;
        if (function == 0x01F0) {
            DeleteSlot(s, slot);
            return;
        }
        if (slot->kind == SlotPen)
            s->cur.pen = &slot->pen;
        else if (slot->kind == SlotBrush)
            s->cur.brush = &slot->brush;
        else if (slot->kind == SlotFont)
            s->cur.font = &slot->font;
        return;
    }
    WmfSlot *slot = FreeSlot(s);
    if (!slot)
        return;
    switch (function) {
    case 0x02FA: {
        // The width is mapped now, with the scale in force when the pen is made, while fonts keep
        // their raw size until text is drawn. A width of 0 becomes 1.
        int width = PenWidth(s->map, a.Word(1));
        slot->kind = SlotPen;
        slot->pen = {a.Word(0), width ? width : 1, a.Colour(3)};
        s->cur.pen = &slot->pen;
        break;
    }
    case 0x02FC:
        slot->kind = SlotBrush;
        slot->brush = {(UINT)(uint16_t)a.Word(0), a.Colour(1), a.Word(3), nullptr};
        s->cur.brush = &slot->brush;
        break;
    case 0x0142: {
        BMIF *pattern = PictureFrom(a.Bytes(2), a.BytesFrom(2), 0);
        // The slot is taken even if the picture could not be read, so that later objects keep
        // their numbers. Such a brush isn't made current here, and CurrentBrush treats it as
        // hollow if a record selects it.
        slot->kind = SlotBrush;
        slot->brush = {BS_DIBPATTERN, 0, 0, pattern};
        if (pattern)
            s->cur.brush = &slot->brush;
        break;
    }
    case 0x02FB: {
        LOGFONTA *f = &slot->font;
        ZeroMemory(f, sizeof(*f));
        f->lfHeight = abs(a.Word(0));
        f->lfWidth = abs(a.Word(1));
        f->lfEscapement = a.Word(2);
        f->lfOrientation = a.Word(3);
        f->lfWeight = a.Word(4);
        BYTE b[8];
        // Eight single-byte fields are packed two to a word, low byte first: i = 3, the character
        // set, is the high byte of word 6.
        for (int i = 0; i < 8; i++)
            b[i] = (BYTE)(a.Word(5 + i / 2) >> (8 * (i & 1)));
        f->lfItalic = b[0], f->lfUnderline = b[1], f->lfStrikeOut = b[2], f->lfCharSet = b[3];
        f->lfOutPrecision = b[4], f->lfClipPrecision = b[5], f->lfQuality = b[6], f->lfPitchAndFamily = b[7];
        // The face name fills the rest of the record from word 9. It is cut to 31 characters so
        // that the closing zero fits.
        int n = a.BytesFrom(9);
        if (n > LF_FACESIZE - 1)
            n = LF_FACESIZE - 1;
        if (n > 0)
            memcpy(f->lfFaceName, a.Bytes(9), n);
        f->lfFaceName[n > 0 ? n : 0] = 0;
        slot->kind = SlotFont;
        s->cur.font = f;
        break;
    }
    // Palettes and regions aren't used for drawing, but they must hold a slot, or the objects
    // created after them would get the wrong numbers.
    case 0x00F7:
        slot->kind = SlotPalette;
        break;
    case 0x06FF:
        slot->kind = SlotRegion;
        break;
    default:
        break;
    }
}

// The current brush as a brush record, and the colour its fill uses.
void CurrentBrush(const WmfPass *s, LOGBRUSH *lb, COLORREF *fill)
{
    const WmfBrush *b = s->cur.brush;
    lb->lbStyle = b->style;
    lb->lbColor = b->colour;
    // This field carries either the pattern's pointer or the hatch number, depending on the brush.
    // The picture still belongs to the slot.
    lb->lbHatch = b->pattern ? (ULONG_PTR)b->pattern : (ULONG_PTR)b->hatch;
    // A pattern brush whose picture could not be read has nothing to paint with.
    if ((b->style == BS_DIBPATTERN || b->style == BS_DIBPATTERNPT) && !b->pattern)
        lb->lbStyle = BS_HOLLOW;
    *fill = lb->lbStyle != BS_HOLLOW ? b->colour : s->cur.pen->colour;
}

// Maps n points starting at parameter `first`; caller frees with RasFree. Null when the
// record holds fewer.
POINT *MapPoints(const WmfPass *s, const WmfParams &a, int first, int n)
{
    // The sum is done in 64 bits so a large n can't wrap. With 5 parameter words and first = 1,
    // two points fit (1 + 4 = 5) and three don't.
    if (n <= 0 || first + 2 * (int64_t)n > a.count)
        return nullptr;
    POINT *pts = (POINT *)RasMalloc(n * (int)sizeof(POINT));
    if (!pts)
        return nullptr;
    for (int i = 0; i < n; i++) {
        pts[i].x = MapX(s->map, a.Word(first + 2 * i));
        pts[i].y = MapY(s->map, a.Word(first + 2 * i + 1));
    }
    return pts;
}

// Text of n bytes from parameter `first`, cut to what the record holds.
char *TextFrom(const WmfParams &a, int first, int n)
{
    // A negative length counts as 0 and gives an empty string, so null means only that memory ran
    // out.
    int have = a.BytesFrom(first);
    if (n < 0)
        n = 0;
    if (n > have)
        n = have;
    char *t = (char *)RasMalloc(n + 1);
    if (!t)
        return nullptr;
    if (n)
        memcpy(t, a.Bytes(first), n);
    t[n] = 0;
    return t;
}

// Takes over text and frees it once the object is made; null, meaning TextFrom found no memory,
// makes nothing.
void MakeText(WmfPass *s, int x, int y, char *text, int extended, const RECT *clip)
{
    if (!text)
        return;
    LOGFONTA lf = *s->cur.font;
    // The font is scaled on a copy, at the scale in force now, because one font may be used before
    // and after a mapping change.
    lf.lfHeight = SizeY(s->map, lf.lfHeight);
    lf.lfWidth = SizeX(s->map, lf.lfWidth);
    RECT c = {0, 0, 0, 0};
    if (clip)
        c = {MapX(s->map, clip->left), MapY(s->map, clip->top), MapX(s->map, clip->right), MapY(s->map, clip->bottom)};
    VecCreateText(s->core, MapX(s->map, x), MapY(s->map, y), c.left, c.top, c.right, c.bottom, text, &lf,
                  s->cur.textAlign & ~0x101, s->cur.bkMode == TRANSPARENT, extended, clip == nullptr,
                  s->cur.textColour);
    RasFree(text);
}

void MakePicture(WmfPass *s, const WmfParams &a, int at, int heightOverride, int srcX, int srcY, int srcW, int srcH,
                 int dstX, int dstY, int dstW, int dstH, DWORD rop, int restOfPicture)
{
    BMIF *pic = PictureFrom(a.Bytes(at), a.BytesFrom(at), heightOverride);
    if (!pic)
        return;
    // This record type gives no source size, so the rest of the picture is used: 100 pixels wide
    // from srcX = 30 leaves 70. That is known only once the picture has been read.
    if (restOfPicture) {
        srcW = pic->biWidth - srcX;
        srcH = pic->biHeight - srcY;
    }
    // The object takes the picture, also when it cannot be made.
    VecCreateDib(s->core, srcX, srcY, srcW, srcH, MapX(s->map, dstX), MapY(s->map, dstY), SizeX(s->map, dstW),
                 SizeY(s->map, dstH), pic, rop);
}

// Turns one drawing record into an object on the core, using the current pen and brush. Parameters
// are in reverse order, so a rectangle has bottom, right, top, left in words 0 to 3. Functions not
// listed fall through, including the mapping records that StateRecord passes on.
void DrawRecord(WmfPass *s, int function, const WmfParams &a)
{
    const WmfPen *pen = s->cur.pen;
    LOGBRUSH lb;
    COLORREF fill;
    CurrentBrush(s, &lb, &fill);
    WmfMap *m = s->map;
    switch (function) {
    case 0x0214:
        s->position = {MapX(m, a.Word(1)), MapY(m, a.Word(0))};
        break;
    case 0x0213: {
        // The line starts at the stored position and leaves its end there, so a run of line
        // records joins up.
        POINT pts[2] = {s->position, {MapX(m, a.Word(1)), MapY(m, a.Word(0))}};
        VecCreateLine(s->core, 2, pts, pen->colour, pen->style, pen->width);
        s->position = pts[1];
        break;
    }
    case 0x0325:
    case 0x0324: {
        int n = a.Word(0);
        POINT *pts = MapPoints(s, a, 1, n);
        if (!pts)
            break;
        if (function == 0x0325)
            VecCreateLine(s->core, n, pts, pen->colour, pen->style, pen->width);
        else
            VecCreatePolygon(s->core, n, pts, pen->colour, fill, &lb, pen->style, pen->width);
        RasFree(pts);
        break;
    }
    case 0x0538: {
        int polys = a.Word(0);
        if (polys <= 0 || 1 + polys > a.count)
            break;
        int *counts = (int *)RasMalloc(polys * (int)sizeof(int));
        if (!counts)
            break;
        int total = 0;
        for (int k = 0; k < polys; k++) {
            counts[k] = a.Word(1 + k);
            // Each count is at most 32767 and there are at most 32767 of them, so the total fits
            // an int.
            total += counts[k] > 0 ? counts[k] : 0;
        }
        // The points of all polygons follow the list of counts. Two polygons of 3 and 4 points
        // have counts in words 1 and 2 and points from word 3, so 17 words are needed; a shorter
        // record draws nothing.
        POINT *pts = MapPoints(s, a, 1 + polys, total);
        if (pts)
            VecCreatePolyPolygon(s->core, polys, counts, pts, pen->colour, fill, &lb, pen->style, pen->width);
        if (pts)
            RasFree(pts);
        RasFree(counts);
        break;
    }
    case 0x041B:
        VecCreateRect(s->core, MapX(m, a.Word(3)), MapY(m, a.Word(2)), MapX(m, a.Word(1)), MapY(m, a.Word(0)),
                      pen->colour, fill, &lb, pen->style, pen->width);
        break;
    case 0x061C:
        VecCreateRRect(s->core, MapX(m, a.Word(5)), MapY(m, a.Word(4)), MapX(m, a.Word(3)), MapY(m, a.Word(2)),
                       SizeX(m, a.Word(1)), SizeY(m, a.Word(0)), pen->colour, fill, &lb, pen->style, pen->width);
        break;
    case 0x0418:
        VecCreateEllipse(s->core, MapX(m, a.Word(3)), MapY(m, a.Word(2)), MapX(m, a.Word(1)), MapY(m, a.Word(0)),
                         pen->colour, fill, &lb, pen->style, pen->width);
        break;
    case 0x0817:
    case 0x0830:
    case 0x081A: {
        // Arc, chord and pie share one layout: words 4 to 7 hold the bounding box and words 0 to 3
        // the two points that set the ends.
        int subtype = function == 0x0817 ? 0 : function == 0x0830 ? 1 : 2;
        VecCreateArc(s->core, subtype, MapX(m, a.Word(7)), MapY(m, a.Word(6)), MapX(m, a.Word(5)), MapY(m, a.Word(4)),
                     MapX(m, a.Word(3)), MapY(m, a.Word(2)), MapX(m, a.Word(1)), MapY(m, a.Word(0)), pen->colour, fill,
                     &lb, pen->style, pen->width);
        break;
    }
    case 0x041F:
        VecCreatePixel(s->core, MapX(m, a.Word(3)), MapY(m, a.Word(2)), a.Colour(0));
        break;
    case 0x0419:
        VecCreateFloodFill(s->core, MapX(m, a.Word(3)), MapY(m, a.Word(2)), a.Colour(0));
        break;
    case 0x0521: {
        if (a.count < 3)
            break;
        int n = a.Word(0);
        // The string sits between its length and the position, padded to whole words: 5 characters
        // take 3 words. The position is therefore read from the end of the record, and the string
        // is cut if it would run into those last two words.
        int words = (n > 0 ? n + 1 : 0) / 2;
        if (1 + words > a.count - 2)
            words = a.count - 3;
        MakeText(s, a.Word(a.count - 1), a.Word(a.count - 2), TextFrom(a, 1, n < words * 2 ? n : words * 2), 0,
                 nullptr);
        break;
    }
    case 0x0A32: {
        int options = a.Word(3);
        // With options set, a rectangle fills words 4 to 7 and the string starts at word 8;
        // otherwise the string starts at word 4.
        if (options) {
            RECT clip = {a.Word(4), a.Word(5), a.Word(6), a.Word(7)};
            MakeText(s, a.Word(1), a.Word(0), TextFrom(a, 8, a.Word(2)), 1, &clip);
        } else {
            MakeText(s, a.Word(1), a.Word(0), TextFrom(a, 4, a.Word(2)), 1, nullptr);
        }
        break;
    }
    case 0x0940:
        // The count leaves out the three words of size and function, so this asks for a record of
        // at least 29 words in all.
        if (a.count + 3 >= 29)
            MakePicture(s, a, 8, 0, a.Word(3), a.Word(2), 0, 0, a.Word(7), a.Word(6), a.Word(5), a.Word(4),
                        a.Colour(0), 1);
        break;
    case 0x0B41:
        MakePicture(s, a, 10, 0, a.Word(5), a.Word(4), a.Word(3), a.Word(2), a.Word(9), a.Word(8), a.Word(7),
                    a.Word(6), a.Colour(0), 0);
        break;
    // Same order as 0x0B41 with one extra word after the raster operation, so every index from
    // there on is one higher.
    case 0x0F43:
        MakePicture(s, a, 11, 0, a.Word(6), a.Word(5), a.Word(4), a.Word(3), a.Word(10), a.Word(9), a.Word(8),
                    a.Word(7), a.Colour(0), 0);
        break;
    // Copies without stretching, so width and height (words 6 and 5) serve as both source and
    // destination size. Word 1 is the number of scan lines present and replaces the picture's
    // height. The record has no raster operation, so plain copy is passed.
    case 0x0D33:
        MakePicture(s, a, 9, a.Word(1), a.Word(4), a.Word(3), a.Word(6), a.Word(5), a.Word(8), a.Word(7), a.Word(6),
                    a.Word(5), 0xCC0020, 0);
        break;
    default:
        break;
    }
}

// Sorts the records of the drawing pass into saved state, attributes, objects and, for the
// remainder, DrawRecord. MapRecord has already handled the same record, so the new mapping
// applies.
void StateRecord(WmfPass *s, int function, const WmfParams &a)
{
    switch (function) {
    case 0x001E: PushState(s); break;
    case 0x0127: RestoreState(s, a.Word(0)); break;
    case 0x0102: s->cur.bkMode = a.Word(0); break;
    case 0x0104: s->cur.rop = a.Word(0); break;
    case 0x0106: s->cur.fillMode = a.Word(0); break;
    case 0x0108: s->cur.stretchMode = a.Word(0); break;
    case 0x012E: s->cur.textAlign = (uint16_t)a.Word(0); break;
    case 0x0201: s->cur.bkColour = a.Colour(0); break;
    case 0x0209: s->cur.textColour = a.Colour(0); break;
    case 0x020A: s->cur.justification = a.Word(0); break;
    case 0x02FA:
    case 0x02FC:
    case 0x0142:
    case 0x02FB:
    case 0x00F7:
    case 0x06FF:
    case 0x012D:
    case 0x01F0: ObjectRecord(s, function, a); break;
    default: DrawRecord(s, function, a); break;
    }
}

// Runs one pass over the records from `first`: it ends at the end record, at a record
// whose size word is 0, or where the file ends.
void Interpret(WmfPass *s, const uint8_t *file, int32_t size, int32_t first, uint32_t maxRecord)
{
    PixReader r;
    PixReaderInit(&r, file, size);
    PixReaderSeek(&r, first);
    // Six bytes are the smallest record: a 4-byte size and a 2-byte function.
    while (!r.failed && PixReaderLeft(&r) >= 6) {
        uint32_t words = PixReadU32LE(&r);
        if (words == 0)
            break;
        int function = PixReadU16LE(&r);
        WmfParams a = {nullptr, 0};
        if (words <= maxRecord && words >= 3) {
            // The size counts words and includes its own two and the function, so 7 words leave 4
            // parameters, or 8 bytes. 64 bits are needed because the size in the file can be any
            // 32-bit number.
            int64_t bytes = ((int64_t)words - 3) * 2;
            if (bytes > PixReaderLeft(&r))
                break;  // the file ends inside the record
            a.p = PixReaderTake(&r, (int32_t)bytes);
            a.count = (int)(bytes / 2);
            MapRecord(s, function, a);
            if (s->drawing)
                StateRecord(s, function, a);
        }
        if (function == 0)
            break;
    }
    // All ways out of the loop come here, so the pass is released and the map settled even for a
    // file that is cut short.
    EndPass(s);
}

}  // namespace

extern "C" {

void WINAPI LibVerWMF(char *version) { strcpy(version, "1.01.00"); }
void WINAPI LibCopyrightWMF(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextWMF(char *japanese, char *english)
{
    strcpy(japanese, "WMF (Windows ﾒﾀﾌｧｲﾙ)");
    strcpy(english, "WMF (Windows Meta File)");
}
DWORD WINAPI LibBitPerPixelWMF(void) { return 0x800000; }
RasLibraryFlags WINAPI LibTypeWMF(void) { return 0; }

int WINAPI ChkWMF(const char *path)
{
    uint8_t head[kPlaceableSize + kHeaderSize];
    int32_t size = GetRasFileSize(path);
    if (size <= kHeaderSize)
        return 0;
    // Loads no more than the two headers. The buffer is zeroed for shorter files, and Recognise
    // gets the real size so it knows which header can be there.
    int32_t want = size < (int32_t)sizeof(head) ? size : (int32_t)sizeof(head);
    ZeroMemory(head, sizeof(head));
    if (!LoadRasFile(path, head, want))
        return 0;
    return Recognise(head, size) != 0;
}

// Loads the file, checks it, then runs the records twice over one map: first to learn the units,
// then to draw. Failures jump to done, which frees the file and reports the error. The variables
// are declared up front because C++ doesn't let a goto jump over an initialisation.
int WINAPI LoadVectorWMF(const char *path, struct VecFileData *vecRecord)
{
    VecFileData *vec = (VecFileData *)vecRecord;
    if (!vec)
        return 0;
    ZeroMemory(vec, sizeof(*vec));
    uint8_t *file = nullptr;
    int ok = 0, error = RasErrReadFailed;
    int32_t size = GetRasFileSize(path);
    int kind = 0;
    int32_t first = 0;
    WmfHeader h;
    WmfMap map;
    WmfPass pass;
    VecCore *core = nullptr;
    if (size <= 0) {
        error = size == 0 ? RasErrReadFailed : RasErrOpenFailed;
        goto done;
    }
    file = (uint8_t *)RasMalloc(size);
    if (!file) {
        error = RasErrNoMemory;
        goto done;
    }
    if (!LoadRasFile(path, file, size)) {
        error = RasGetErrorAndWarningCode() ? RasGetErrorAndWarningCode() : RasErrReadFailed;
        goto done;
    }
    kind = Recognise(file, size);
    if (!kind)
        goto done;
    ZeroMemory(&map, sizeof(map));
    if (kind == 2) {
        map.placeable = 1;
        // The placeable header gives its units per inch in bytes 14 and 15, low byte first. 1440
        // makes 14400 units per 10 inches.
        map.unitsPerInch = file[14] | file[15] << 8;
        first = kPlaceableSize;
    }
    ReadHeader(file + first, &h);
    if (h.headerWords != 9)
        goto done;
    first += kHeaderSize;
    core = VecCreatePageCore(vec, path);
    if (!core) {
        error = RasErrNoMemory;
        goto done;
    }
    // Origins, extents and mode start afresh for each pass. The units were zeroed with the map
    // above, and that zero tells Recompute that no unit has been seen yet.
    ResetMap(&map);
    InitPass(&pass, 0, &map, core, 0);
    Interpret(&pass, file, size, first, h.maxRecord);
    ResetMap(&map);
    InitPass(&pass, 1, &map, core, h.objects);
    Interpret(&pass, file, size, first, h.maxRecord);
    {
        // The inner block keeps these variables out of the scope that the goto enters. Until
        // started is set, the first page's box is taken whole, so the zero rectangle doesn't pull
        // the picture's bounds to the origin.
        int started = 0;
        RECT all = {0, 0, 0, 0};
        for (int i = 0; i < vec->pageCount; i++) {
            const RECT &b = vec->pages[i].core->box;
            if (!started || b.left < all.left)
                all.left = b.left;
            if (!started || b.top < all.top)
                all.top = b.top;
            if (!started || b.right > all.right)
                all.right = b.right;
            if (!started || b.bottom > all.bottom)
                all.bottom = b.bottom;
            started = 1;
        }
        vec->width = all.right - all.left;
        vec->height = all.bottom - all.top;
    }
    // After mixed modes both units are -1, and the coordinates were scaled to the common unit, so
    // that is what gets reported.
    if (map.unitsX > 0 || map.unitsY > 0) {
        vec->unitsX = map.unitsX;
        vec->unitsY = map.unitsY;
    } else {
        vec->unitsX = vec->unitsY = kCommonUnits;
    }
    ok = 1;
done:
    if (file)
        RasFree(file);
    if (!ok) {
        // The record is cleared only when no page was added, so a page that does exist isn't lost
        // from it.
        if (!vec->pageCount)
            ZeroMemory(vec, sizeof(*vec));
        RasSetErrorAndWarningCode(error);
    }
    return ok;
}

}  // extern "C"
