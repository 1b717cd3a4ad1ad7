/*
 * Exercises the BMP loader, saver, checker and in-memory decoder against fixture files and against
 * bitmaps built byte by byte. Most cases assemble a file with MakeBmp, write it with WriteMade,
 * load it through Loaded and then compare raw row bytes, or RGB pictures from FrameToRgb. Save
 * cases build a record by hand, call SaveBMP, inspect the bytes on disk and often load the result
 * again. Those records own RasMalloc blocks and end with RasFileFreeData, while Loaded releases
 * its own record. The last case opens the plug-in module and calls its exported entries.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fmtbmp.h"
#include "fmtmade.h"

namespace {

// The record is zeroed before LoadBMP runs, so a refused load can be checked with RecordIsZero.
// The destructor frees the record whether or not the load succeeded, and image pointers taken from
// it die with the Loaded object.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path) { ok = LoadBMP(path.c_str(), &d); }
    ~Loaded() { RasFileFreeData(&d); }
    // Null when the load left no frame array, so tests assert ok before they follow the pointer.
    BMIF *image() const { return d.koma ? d.koma[0].image : nullptr; }
};

// A bitmap file with a 40-byte header; bfOffBits and bfSize describe exactly what is given.
Bytes MakeBmp(int w, int h, int bits, uint32_t compression, const std::vector<uint8_t> &table,
              const std::vector<uint8_t> &rows, const std::vector<uint8_t> &gap = {}, int32_t ppm = 0,
              uint32_t used = 0)
{
    // The gap goes between the information header and the colour table, where bit-field masks
    // belong and where texts can hide. With three 4-byte masks, no table and one 4-byte row, the
    // rows start at 14 + 40 + 12 = 66 and the file size is 70. Anything a test appends afterwards
    // lies beyond bfSize.
    Bytes f;
    uint32_t off = 14 + 40 + (uint32_t)(gap.size() + table.size());
    f.str("BM").u32(off + (uint32_t)rows.size()).u32(0).u32(off);
    // A negative height goes out as its two's complement, which is how a top-down bitmap is
    // marked. The image size is the number of row bytes given, not one computed from width and
    // height, so packed or short rows are described as they are.
    f.u32(40).u32((uint32_t)w).u32((uint32_t)h).u16(1).u16(bits).u32(compression).u32((uint32_t)rows.size());
    f.u32((uint32_t)ppm).u32((uint32_t)ppm).u32(used).u32(0);
    return f.raw(gap).raw(table).raw(rows);
}

std::vector<uint8_t> Gray(int n)
{
    // Four bytes an entry: blue, green, red and a zero. The level i * 16 wraps at 256, so
    // Gray(256) repeats the same 16 greys; it serves where the entry count matters and the colours
    // do not.
    std::vector<uint8_t> t;
    for (int i = 0; i < n; i++)
        t.insert(t.end(), {(uint8_t)(i * 16), (uint8_t)(i * 16), (uint8_t)(i * 16), 0});
    return t;
}

std::vector<uint8_t> ReadAll(const std::string &path)
{
    return TestReadFile(path);
}

// Every fixture that netpbm (or ImageMagick) decodes loads with the same pixels; saved
// back, it decodes the same again (checked by the script test on the saved folder).
TEST(BmpLoad, IndependentFixtures)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("bmp/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string line;
    int n = 0;
    while (std::getline(manifest, line)) {
        std::istringstream in(line);
        std::string name;
        int shift = 0;
        in >> name >> shift;
        SCOPED_TRACE(name);
        RgbImage want = ReadPpm(FixturePath("bmp/" + name + ".ppm"));
        ASSERT_GT(want.width, 0);
        Loaded l(FixturePath("bmp/" + name + ".bmp"));
        ASSERT_EQ(l.ok, 1);
        ASSERT_EQ(l.d.komaCount, 1);
        BMIF *img = l.image();
        // Loading always unpacks: even a fixture stored with RLE or bit fields must come back as
        // plain rows.
        EXPECT_EQ(img->biCompression, 0u);
        EXPECT_EQ(l.d.width, want.width);
        EXPECT_EQ(l.d.height, want.height);
        RgbImage got = FrameToRgb(img);
        EXPECT_EQ(CountDiff(got, want, shift), 0);
        if (img->biBitCount > 8) {
            EXPECT_EQ(RasGetColorCntFromBMIF(img), 0);
        }

        std::string out = TestWorkPath("saved/fx_" + name + (img->biBitCount == 16 ? "_16bit" : ""));
        ASSERT_EQ(SaveBMP((out + ".bmp").c_str(), &l.d), 1);
        ASSERT_TRUE(WritePpm(out + ".ppm", got));
        n++;
    }
    // Guards against a shortened manifest, with which the loop would pass after checking too
    // little.
    EXPECT_GE(n, 15);
}

// One synthetic picture per depth, with every text; reloads identically and decodes in
// the independent tools.
TEST(BmpSave, EveryDepthRoundTrips)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        // An odd width leaves padding at the end of each row in all depths but 32: 13 pixels take
        // 39 bytes at 24 bits, stored as 40, and 2 bytes at 1 bit, stored as 4.
        const int w = 13, h = 7;
        int colours = bits <= 8 ? 1 << bits : 0;
        std::vector<RGBQUAD> table(colours);
        for (int i = 0; i < colours; i++)
            table[i] = RGBQUAD{(BYTE)(i * 7), (BYTE)(255 - i), (BYTE)(i * 3 + 1), 0};
        BMIF *img = RasCreateSameParamBMIF(colours ? table.data() : nullptr, colours, w, h, bits);
        ASSERT_NE(img, nullptr);
        BYTE *rows = RasBmifBits(img);
        int32_t stride = RasStride(w, bits);
        for (int i = 0; i < stride * h; i++)
            rows[i] = (BYTE)(i * 37 + 11);
        // In a little-endian 16-bit pixel the odd byte is the high one. Clearing its top bit keeps
        // the pixel within the 15 bits of the 5-5-5 layout.
        if (bits == 16)
            for (int i = 1; i < stride * h; i += 2)
                rows[i] &= 0x7F;
        RasFileData d{};
        d.komaCount = 1;
        // The frame array must come from RasMalloc because RasFileFreeData releases it along with
        // the image. Zeroing it leaves no stray values in the frame fields that are not set here.
        d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
        memset(d.koma, 0, sizeof(RasFileKoma));
        d.koma[0].image = img;
        d.resX = 7200;
        d.resY = 30000;
        d.author = RasText("A. Author");
        d.title = RasText("");
        d.software = RasText("Sketchery");
        d.description = RasText("line one");
        RgbImage want = FrameToRgb(img);
        std::string out = TestWorkPath("saved/depth" + std::to_string(bits) + (bits == 16 ? "_16bit" : ""));
        ASSERT_EQ(SaveBMP((out + ".bmp").c_str(), &d), 1);
        ASSERT_TRUE(WritePpm(out + ".ppm", want));

        std::vector<uint8_t> f = ReadAll(out + ".bmp");
        ASSERT_GT(f.size(), 54u);
        uint32_t bfSize = f[2] | f[3] << 8 | f[4] << 16 | (uint32_t)f[5] << 24;
        // The size field counts headers, table and rows but not the texts that follow. At 8 bits
        // that is 54 + 1024 + 7 * 16 = 1190.
        EXPECT_EQ(bfSize, 54u + 4 * colours + (uint32_t)(stride * h));
        // The text trailer after bfSize is padded to whole groups of 4 bytes.
        EXPECT_EQ((f.size() - bfSize) % 4, 0u);
        EXPECT_EQ(f[38] | f[39] << 8, 2835);  // 7200 dots per 100 inches
        EXPECT_EQ(f[42] | f[43] << 8, 11811);

        Loaded l(out + ".bmp");
        ASSERT_EQ(l.ok, 1);
        EXPECT_EQ(l.image()->biBitCount, bits);
        EXPECT_EQ(CountDiff(FrameToRgb(l.image()), want), 0);
        EXPECT_STREQ(l.d.author, "A. Author");
        EXPECT_EQ(l.d.title, nullptr);
        EXPECT_EQ(l.d.copyright, nullptr);
        EXPECT_STREQ(l.d.software, "Sketchery");
        EXPECT_STREQ(l.d.description, "line one");
        // Resolution is stored as whole pixels per metre, so it need not survive exactly. 7200 /
        // 2.54 is 2834.6, stored as 2835, and 2835 * 2.54 gives 7200.9, read as 7201. 30000 is
        // stored as 11811 and comes back unchanged.
        EXPECT_EQ(l.d.resX, 7201);
        EXPECT_EQ(l.d.resY, 30000);
        RasFileFreeData(&d);
    }
}

TEST(BmpSave, OneLetterAuthorMakesTwelveByteTrailer)
{
    // Two 24-bit pixels take 6 bytes, padded to 8, so the two rows fill the 16 bytes set below.
    BMIF *img = RasCreateClearBMIFStruct(1, 24, 2, 2);
    memset(RasBmifBits(img), 0x40, 16);
    RasFileData d{};
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    d.koma[0].image = img;
    d.author = RasText("Q");
    std::string path = TestWorkPath("made/author.bmp");
    ASSERT_EQ(SaveBMP(path.c_str(), &d), 1);
    std::vector<uint8_t> f = ReadAll(path);
    ASSERT_EQ(f.size(), 54u + 16 + 12);
    // 54 + 16 = 70 is both the declared file size and the offset where the trailer begins.
    // "Author:" with its terminator takes 8 bytes and "Q" with its own takes 2; two zeros pad the
    // 10 to 12.
    EXPECT_EQ(f[2], 70);
    EXPECT_EQ(0, memcmp(&f[70], "Author:\0Q\0\0\0", 12));
    Loaded l(path);
    ASSERT_EQ(l.ok, 1);
    EXPECT_STREQ(l.d.author, "Q");
    EXPECT_EQ(l.d.title, nullptr);
    EXPECT_EQ(l.d.description, nullptr);
    RasFileFreeData(&d);
}

// Frames loaded from bit-field and RLE files are saved as plain rows: compression 0 and
// the size of the rows, whatever their own header said.
TEST(BmpSave, WritesPlainRowsWhateverTheFrameHeaderSays)
{
    BMIF *img = RasCreateClearBMIFStruct(1, 16, 3, 2);
    memset(RasBmifBits(img), 0x21, 16);
    // Stale values a saver would write out if it copied the frame header unchanged.
    img->biCompression = 3;
    img->biSizeImage = 1234;
    img->biSize = 40;
    RasFileData d{};
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    d.koma[0].image = img;
    std::string path = TestWorkPath("made/plain.bmp");
    ASSERT_EQ(SaveBMP(path.c_str(), &d), 1);
    std::vector<uint8_t> f = ReadAll(path);
    // No room is left for the 12 bytes of masks that compression 3 would call for.
    ASSERT_EQ(f.size(), 54u + 16);
    EXPECT_EQ(f[30], 0);  // compression
    EXPECT_EQ(f[34], 16);  // image size
    RasFileFreeData(&d);
}

TEST(BmpSave, CompactDepthWritesTwoColoursAsOneBit)
{
    BMIF *img = RasCreateClearBMIFStruct(1, 24, 9, 3);
    BYTE *rows = RasBmifBits(img);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 9; x++) {
            BYTE *p = rows + y * RasStride(9, 24) + 3 * x;
            // A checkerboard of two greys, 10 and 255. Nine pixels across make a 1-bit row spill
            // into a second byte.
            p[0] = p[1] = p[2] = (BYTE)(((x + y) & 1) ? 255 : 10);
        }
    RasFileData d{};
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    d.koma[0].image = img;
    // Taken before the save, because with the compact flag SaveBMP replaces the 24-bit image in
    // the record.
    RgbImage want = FrameToRgb(img);
    d.flags = RAS_FILE_COMPACTBPP;
    std::string out = TestWorkPath("saved/compact");
    ASSERT_EQ(SaveBMP((out + ".bmp").c_str(), &d), 1);
    ASSERT_TRUE(WritePpm(out + ".ppm", want));
    EXPECT_EQ(d.koma[0].image->biBitCount, 1);  // the record holds the reduced picture
    std::vector<uint8_t> f = ReadAll(out + ".bmp");
    ASSERT_GT(f.size(), 30u);
    EXPECT_EQ(f[28], 1);
    Loaded l(out + ".bmp");
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(l.image()), want), 0);
    RasFileFreeData(&d);
}

TEST(BmpSave, RefusesRecordWithoutImage)
{
    // Two ways to have nothing to save: no frame array at all, then one frame whose image pointer
    // is null.
    RasFileData d{};
    EXPECT_EQ(SaveBMP(TestWorkPath("made/none.bmp").c_str(), &d), 0);
    d.komaCount = 1;
    d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    memset(d.koma, 0, sizeof(RasFileKoma));
    EXPECT_EQ(SaveBMP(TestWorkPath("made/none.bmp").c_str(), &d), 0);
    RasFileFreeData(&d);
}

TEST(BmpLoad, ExactlyFiftyFourBytesPassesCheckButNotLoad)
{
    // Headers with no row data at all. The check needs no more than "BM" and one further byte, as
    // the short files below show, while the load refuses a file that ends at the headers. A file
    // with part of its rows does load, see TruncatedPlainFileReadsMissingRowsAsZero.
    Bytes f = MakeBmp(1, 1, 24, 0, {}, {});
    ASSERT_EQ(f.b.size(), 54u);
    std::string path = WriteMade("54.bmp", f);
    EXPECT_EQ(ChkBMP(path.c_str()), 1);
    Loaded l(path);
    EXPECT_EQ(l.ok, 0);
    EXPECT_TRUE(RecordIsZero(l.d));
    EXPECT_EQ(ChkBMP(WriteMade("bm.bmp", Bytes().str("BM")).c_str()), 0);
    EXPECT_EQ(ChkBMP(WriteMade("bmx.bmp", Bytes().str("BMx")).c_str()), 1);
    EXPECT_EQ(ChkBMP(WriteMade("mb.bmp", Bytes().str("MBx")).c_str()), 0);
}

TEST(BmpLoad, ResolutionFromPixelsPerMetre)
{
    Loaded l(WriteMade("res.bmp", MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}, {}, 2835)));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.resX, 7201);
    EXPECT_EQ(l.d.resY, 7201);
    Loaded z(WriteMade("res0.bmp", MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0})));
    EXPECT_EQ(z.d.resX, 0);
    // A value whose dots per 100 inches do not fit 32 bits is not known, not garbage.
    Loaded huge(WriteMade("reshuge.bmp", MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}, {}, 0x7FFFFFFF)));
    // 2147483647 * 2.54 is about 5.45 thousand million, past the 32-bit range. An unusable
    // resolution costs just the resolution; the picture still loads.
    ASSERT_EQ(huge.ok, 1);
    EXPECT_EQ(huge.d.resX, 0);
}

TEST(BmpLoad, RefusesLargerHeaders)
{
    for (uint32_t size : {108u, 124u, 64u}) {
        // The 2 x 2 picture needs 16 row bytes; the extra size bytes leave room for the longer
        // header. The refusal therefore comes from the size field patched at offset 14, not from a
        // file that is too short.
        Bytes f = MakeBmp(2, 2, 24, 0, {}, std::vector<uint8_t>(16 + size, 9));
        f.put32(14, size);
        Loaded l(WriteMade("big" + std::to_string(size) + ".bmp", f));
        EXPECT_EQ(l.ok, 0) << size;
        EXPECT_TRUE(RecordIsZero(l.d));
    }
}

TEST(BmpLoad, DeepPictureDropsItsColourTable)
{
    std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0};
    Loaded l(WriteMade("24tab.bmp", MakeBmp(2, 1, 24, 0, Gray(16), rows, {}, 0, 16)));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.image()->biClrUsed, 0u);
    EXPECT_EQ(l.image()->biClrImportant, 0u);
    // With the 16 entries dropped, pixels follow the 40-byte header directly. The last two bytes
    // of the row are padding and are not compared.
    EXPECT_EQ(0, memcmp((BYTE *)l.image() + 40, rows.data(), 6));
}

TEST(BmpLoad, BitFieldMasks)
{
    // 565 white-ish pixel 0xFFFF and pure green 0x07E0; 555 data stays as it is.
    std::vector<uint8_t> rows = {0xFF, 0xFF, 0xE0, 0x07};
    Bytes masks565 = Bytes().u32(0xF800).u32(0x07E0).u32(0x001F);
    Loaded a(WriteMade("565.bmp", MakeBmp(2, 1, 16, 3, {}, rows, masks565.b)));
    ASSERT_EQ(a.ok, 1);
    EXPECT_EQ(a.image()->biCompression, 0u);
    uint16_t *px = (uint16_t *)RasBmifBits(a.image());
    // The 5-6-5 pixels are repacked as 5-5-5: green loses its lowest bit, and red moves down one
    // place. Pure green 0x07E0 is level 63, halved to 31, which at bit 5 gives 0x03E0.
    EXPECT_EQ(px[0], 0x7FFF);
    EXPECT_EQ(px[1], 0x03E0);
    Bytes masks555 = Bytes().u32(0x7C00).u32(0x03E0).u32(0x001F);
    Loaded b(WriteMade("555.bmp", MakeBmp(2, 1, 16, 3, {}, rows, masks555.b)));
    ASSERT_EQ(b.ok, 1);
    px = (uint16_t *)RasBmifBits(b.image());
    // Words already in 5-5-5 pass through whole, including bit 15, which none of the masks covers.
    EXPECT_EQ(px[0], 0xFFFF);
    EXPECT_EQ(px[1], 0x07E0);
}

TEST(BmpLoad, TruncatedPlainFileReadsMissingRowsAsZero)
{
    std::vector<uint8_t> rows(4 * 4, 0x55);
    Bytes f = MakeBmp(4, 4, 8, 0, Gray(256), rows);
    f.b.resize(f.b.size() - 6);  // the top row's last bytes are missing
    Loaded l(WriteMade("short8.bmp", f));
    ASSERT_EQ(l.ok, 1);
    BYTE *px = RasBmifBits(l.image());
    // Ten of the 16 row bytes remain. Rows run from the bottom up, so bytes 0 to 9 are the two
    // lowest rows and half of the third; bytes 10 to 15 read as 0.
    EXPECT_EQ(px[0], 0x55);
    EXPECT_EQ(px[9], 0x55);
    EXPECT_EQ(px[10], 0);
    EXPECT_EQ(px[15], 0);
}

TEST(BmpLoad, RleCases)
{
    // Packed data is pairs of count and value. A zero count starts an escape: 0 ends the line, 1
    // ends the picture, 2 moves by the next two bytes, and 3 or more copies that many pixels,
    // padded to an even byte count. In literal_delta, three literals leave the position at column
    // 3, the move 0, 1 goes up a row, and the run 1, 5 puts 5 in the last byte. In cut_literal,
    // five pixels are promised and two are there.
    struct Case {
        const char *name;
        int bits;
        std::vector<uint8_t> packed;
        int ok;
        std::vector<uint8_t> rows;  // 2 rows of 4 bytes (width 4 at 8 bits, 8 at 4 bits)
    } cases[] = {
        // A full row followed by end-of-line does not skip a row.
        {"eol_after_full_row", 8, {4, 7, 0, 0, 2, 9, 0, 0, 0, 1}, 1, {7, 7, 7, 7, 9, 9, 0, 0}},
        // Literal run (odd, padded) and a delta.
        {"literal_delta", 8, {0, 3, 1, 2, 3, 0, 0, 2, 0, 1, 1, 5, 0, 1}, 1, {1, 2, 3, 0, 0, 0, 0, 5}},
        // Runs that fill the image end it without an end-of-picture escape.
        {"filled", 8, {8, 4}, 1, {4, 4, 4, 4, 4, 4, 4, 4}},
        // Pixels past the end are dropped.
        {"overflow", 8, {255, 6}, 1, {6, 6, 6, 6, 6, 6, 6, 6}},
        // Data that runs out before the picture is complete is refused.
        {"cut_short", 8, {4, 7, 0, 0, 2, 9}, 0, {}},
        {"cut_literal", 8, {4, 7, 0, 5, 1, 2}, 0, {}},
        // RLE4: alternating nibbles, odd literal run.
        {"rle4", 4, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, 1, {0x12, 0x12, 0x10, 0, 0x34, 0x50, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both widths give rows of exactly 4 bytes, so either depth fills the 8 bytes compared
        // below.
        int w = c.bits == 8 ? 4 : 8;
        // Compression 1 is RLE at 8 bits and 2 is RLE at 4 bits. The expected indices stay below
        // the 16 table entries, so none is zeroed for lying past the table.
        Bytes f = MakeBmp(w, 2, c.bits, c.bits == 8 ? 1 : 2, Gray(16), c.packed, {}, 0, 16);
        Loaded l(WriteMade(std::string("rle_") + c.name + ".bmp", f));
        ASSERT_EQ(l.ok, c.ok);
        if (!c.ok) {
            EXPECT_TRUE(RecordIsZero(l.d));
            continue;
        }
        EXPECT_EQ(l.image()->biCompression, 0u);
        EXPECT_EQ(0, memcmp(RasBmifBits(l.image()), c.rows.data(), 8));
    }
}

TEST(BmpLoad, IndicesPastTheTableBecomeZero)
{
    // 3 entries; pixels 0, 2, 3 and 200.
    Loaded l(WriteMade("past.bmp", MakeBmp(4, 1, 8, 0, Gray(3), {0, 2, 3, 200}, {}, 0, 3)));
    ASSERT_EQ(l.ok, 1);
    BYTE *px = RasBmifBits(l.image());
    // Three entries make 0 to 2 valid, so 3 is the first index to be cleared, and 2 must survive.
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 2);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[3], 0);
    // 1-bit with a one-entry table: every 1 becomes 0.
    Loaded m(WriteMade("past1.bmp", MakeBmp(8, 1, 1, 0, Gray(1), {0xA5, 0, 0, 0}, {}, 0, 1)));
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(RasBmifBits(m.image())[0], 0);
}

TEST(BmpLoad, TextsInGapAndTrailer)
{
    Bytes gap = Bytes().str("Author:", true).str("gap author", true).str("Title:", true).str("gap title", true);
    Bytes f = MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0}, gap.b);
    f.str("Author:", true).str("tail author", true).str("Comment:", true).str("tail comment", true);
    Loaded l(WriteMade("texts.bmp", f));
    ASSERT_EQ(l.ok, 1);
    // When both places name an author, the trailer wins; the title, present just in the gap, is
    // kept. "Comment:" fills the description.
    EXPECT_STREQ(l.d.author, "tail author");
    EXPECT_STREQ(l.d.title, "gap title");
    EXPECT_STREQ(l.d.description, "tail comment");
    // Rows are found through bfOffBits, so the texts in the gap are not taken for pixels.
    EXPECT_EQ(0, memcmp(RasBmifBits(l.image()), "\1\2\3", 3));
}

TEST(BmpLoad, Os2FileTextsAreNotRead)
{
    Bytes f;
    // The 12-byte header has 16-bit width and height, and its table entries are 3 bytes, so two
    // colours take 6. Rows start at 14 + 12 + 6 = 32; with eight rows of 4 bytes stored bottom up,
    // the top one is at 32 + 28.
    f.str("BM").u32(14 + 12 + 6 + 32).u32(0).u32(14 + 12 + 6);
    f.u32(12).u16(1).u16(8).u16(1).u16(1).u8(0).u8(0).u8(0).u8(255).u8(255).u8(255);
    f.raw(std::vector<uint8_t>(32, 0)).b[32 + 28] = 0x80;  // top row, first pixel
    f.str("Author:", true).str("someone", true);
    Loaded l(WriteMade("os2texts.bmp", f));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(l.d.author, nullptr);
    EXPECT_EQ(l.image()->biBitCount, 1);
    EXPECT_EQ(FrameToRgb(l.image()).At(0, 0)[0], 255);
    EXPECT_EQ(FrameToRgb(l.image()).At(1, 0)[0], 0);
}

TEST(BmpLoad, DamagedHeadersFailCleanly)
{
    // Each case has one thing wrong: for instance, 300 table entries exceed the 256 an 8-bit
    // picture can use, and RLE8 does not go with 24 bits. In "huge" a single row is about 2^33
    // bytes, and in "huge_rle" 60000 * 60000 is 3.6 thousand million pixels, so sizes computed in
    // 32-bit signed arithmetic would overflow.
    struct Case {
        const char *name;
        int w, h, bits;
        uint32_t compression, used;
    } cases[] = {
        {"zero_width", 0, 4, 24, 0, 0},     {"zero_height", 4, 0, 24, 0, 0},
        {"neg_width", -4, 4, 24, 0, 0},      {"huge", 0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0},
        {"bits0", 4, 4, 0, 0, 0},            {"bits7", 4, 4, 7, 0, 0},
        {"used300", 4, 4, 8, 0, 300},        {"rle8_at_24", 4, 4, 24, 1, 0},
        {"huge_rle", 60000, 60000, 8, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = MakeBmp(c.w, c.h, c.bits, c.compression, {}, std::vector<uint8_t>(64, 1), {}, 0, c.used);
        // Cleared for each case, so that a non-zero code afterwards must come from this load and
        // not from an earlier one.
        RasSetErrorAndWarningCode(0);
        Loaded l(WriteMade(std::string("bad_") + c.name + ".bmp", f));
        EXPECT_EQ(l.ok, 0);
        EXPECT_TRUE(RecordIsZero(l.d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

TEST(BmpLoad, TopDownRowsAreTurned)
{
    Loaded l(WriteMade("topdown.bmp", MakeBmp(1, -2, 24, 0, {}, {1, 1, 1, 0, 2, 2, 2, 0})));
    ASSERT_EQ(l.ok, 1);
    // A negative height means the first stored row is the top one. The frame is always bottom up
    // with a positive height, so the second stored row comes first in memory.
    EXPECT_EQ(l.image()->biHeight, 2);
    EXPECT_EQ(RasBmifBits(l.image())[0], 2);
    EXPECT_EQ(RasBmifBits(l.image())[4], 1);
}

TEST(BmpDecomp, DecodesBlockInMemoryAndLeavesItAlone)
{
    // A 4-bit 3 x 2 bitmap with 2 table entries whose rows are cut short: missing bytes are 0.
    Bytes b;
    // Rows of three 4-bit pixels take 4 bytes, so 8 are due and 2 are given. Both belong to the
    // bottom row, whose pixels are 1, 0, 1; the whole top row reads as index 0.
    b.u32(40).u32(3).u32(2).u16(1).u16(4).u32(0).u32(0).u32(2835).u32(0).u32(2).u32(0);
    b.u32(0x000000FF).u32(0x0000FF00);
    b.u8(0x10).u8(0x10);
    // Kept to prove that the decoder does not write to the caller's block.
    std::vector<uint8_t> copy = b.b;
    RasFileData d{};
    ASSERT_EQ(BmpDecompFromHeader(&d, b.b.data(), (int)b.b.size()), 1);
    EXPECT_EQ(b.b, copy);
    ASSERT_EQ(d.komaCount, 1);
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.resX, 7201);
    RgbImage rgb = FrameToRgb(d.koma[0].image);
    EXPECT_EQ(rgb.At(0, 1)[1], 255);  // bottom row, first pixel: index 1 (green)
    EXPECT_EQ(rgb.At(1, 1)[2], 255);  // index 0 (blue)
    EXPECT_EQ(rgb.At(0, 0)[2], 255);  // top row missing: index 0
    RasFileFreeData(&d);

    // Ten bytes end within the height field, so the bit count reads as 0, a depth that is refused.
    // The record was freed just before, as it is used again here.
    EXPECT_EQ(BmpDecompFromHeader(&d, b.b.data(), 10), 0);  // header cut short: zeros do not decode
    EXPECT_TRUE(RecordIsZero(d));
}

TEST(BmpEntries, IdentityAndCapabilities)
{
    Plugin p("fmtBMP.DLL", "BMP");
    ASSERT_NE(p.module, nullptr);
    // The entries are given no buffer sizes, so these arrays must be large enough for whatever
    // text is written; zeroing them keeps the strings terminated if an entry writes nothing.
    char ver[16] = {}, copy[256] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "2.07.05");
    ((RasLibCopyrightProc)p.Entry("LibCopyright"))(copy);
    EXPECT_GT(strlen(copy), 0u);
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(en, "Windows BMP (Bitmap)");
    EXPECT_STREQ(ja, "Windows BMP (\xCB\xDE\xAF\xC4\xCF\xAF\xCC\xDF)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x80808089u);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0x3E00u);
    // This entry must stay absent from the exports; looking it up by name gives null.
    EXPECT_EQ(p.Entry("LibDelayOneSec"), nullptr);
}

}  // namespace
