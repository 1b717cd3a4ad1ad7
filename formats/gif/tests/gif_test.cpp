/*
 * Tests the GIF reader and writer in both directions, mostly against byte streams and frame
 * records that the helpers here put together. The load tests chain header, extension and image
 * bytes into a Bytes buffer, write it to disk, run LoadGIF through Loaded and compare frames,
 * flags and texts. The save tests fill a Built record, pass it to SaveGIF, then examine the bytes
 * or load the file again. Saving may rewrite the frames inside the record, so pixels wanted for
 * comparison are copied before the save, while the .ppm files for outside tools are written after
 * it. Some tests also leave an .info.want text beside the saved file, which is written here but
 * not compared here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fmtgif.h"
#include "fmtmade.h"

namespace {

// Ties the record to a scope: the constructor loads and the destructor frees, so a test that stops
// at an ASSERT still releases its frames. Tests look at ok before they index koma, because a
// failed load leaves no frames. Don't copy a Loaded, since both copies would free the same
// pointers.
struct Loaded {
    RasFileData d{};
    int ok = 0;
    explicit Loaded(const std::string &path, DWORD flags = 0)
    {
        // The mark and flags have to be in the record before the call, because LoadGIF reads its
        // options from there; RAS_FILE_FIRSTONLY, for example, changes how many images it reads.
        d.mark = RAS_LAYOUT_MARK;
        d.flags = flags;
        ok = LoadGIF(path.c_str(), &d);
    }
    ~Loaded() { RasFileFreeData(&d); }
};

// Turns two hex digits into one byte, so "4142" gives "AB". The loop needs a full pair, so an odd
// last digit is dropped and an empty string gives an empty result.
std::string Unhex(const std::string &h)
{
    std::string s;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        s += (char)strtol(h.substr(i, 2).c_str(), nullptr, 16);
    return s;
}

// LZW codes written the plain way: every pixel a literal code, with a clear code every
// clearEvery codes (0: never, so the table fills up).
std::vector<uint8_t> LzwLiterals(int minSize, const std::vector<int> &pixels, int clearEvery = 200,
                                 bool endCode = true)
{
    // The code width has to grow at the same pixel as in a decoder, although no table is kept
    // here. With minSize 2 the clear code is 4 and the first free code is 6. The first pixel after
    // a clear adds no entry, the second makes next 7 and the third makes it 8, which equals 1 <<
    // 3, so the fourth pixel goes out with 4 bits. Pixels must be below 1 << minSize, or they
    // would be read as clear or end codes.
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0, clear = 1 << minSize, width = minSize + 1, next = clear + 2, sinceClear = 0;
    auto send = [&](int code) {
        // Codes are packed from the low bit up, above the bits still waiting. At most 7 bits wait
        // after the loop and a code has at most 12, so 32 bits are enough.
        bits |= (uint32_t)code << count;
        count += width;
        while (count >= 8) {
            out.push_back((uint8_t)bits);
            bits >>= 8;
            count -= 8;
        }
    };
    send(clear);
    for (int p : pixels) {
        // The clear code goes out at the width in force before it, and the width is reset after
        // it. The other order would put the decoder out of step.
        if (clearEvery && sinceClear == clearEvery) {
            send(clear);
            width = minSize + 1;
            next = clear + 2;
            sinceClear = 0;
        }
        send(p);
        // Mirrors the decoder's table: the first code after a clear has no predecessor and makes
        // no entry, and at 4096 entries the table is full. From then on next stays put and codes
        // remain 12 bits wide.
        if (sinceClear > 0 && next < 4096) {
            next++;
            if (next == (1 << width) && width < 12)
                width++;
        }
        sinceClear++;
    }
    if (endCode)
        send(clear + 1);
    // The last byte is filled up with zero bits. Without this step the tail of the end code could
    // be lost.
    if (count > 0)
        out.push_back((uint8_t)bits);
    return out;
}

// Cuts the data into pieces of at most 255 bytes, the most a length byte can state, and closes
// with a zero length. 600 bytes become blocks of 255, 255 and 90; empty data gives just the
// closing zero. It returns f so that calls can be chained, for instance with the trailer byte
// 0x3B.
Bytes &SubBlocks(Bytes &f, const std::vector<uint8_t> &data)
{
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        f.u8((int)n).raw(std::vector<uint8_t>(data.begin() + at, data.begin() + at + n));
    }
    return f.u8(0);
}

// Header with a global table of 2^bits grey entries (none when bits is 0).
Bytes GifHead(int w, int h, int bits, const char *sig = "GIF89a", int background = 0, int aspect = 0)
{
    // The packed byte has the table flag at the top and the table size, as bits - 1, in its low
    // three bits: 4 bits give 0xF3 and 16 entries. Those greys are 17 apart, so entry 5 is 85. The
    // loop is guarded for bits 0, where 1 << bits would still ask for one entry and the grey
    // formula would divide by zero.
    Bytes f;
    f.str(sig).u16(w).u16(h).u8(bits ? 0xF0 | (bits - 1) : 0).u8(background).u8(aspect);
    for (int i = 0; i < (bits ? 1 << bits : 0); i++)
        f.u8(i * 255 / ((1 << bits) - 1)).u8(i * 255 / ((1 << bits) - 1)).u8(i * 255 / ((1 << bits) - 1));
    return f;
}

// Appends a whole image: descriptor, optional local table, code size and pixel codes. Pixels are
// written in the order given, so with the interlace bit 0x40 the list is in stored row order and
// not top to bottom. The default clear code every 200 pixels keeps the table far from full: at
// minSize 8 next gets no further than 457.
Bytes &Image(Bytes &f, int x, int y, int w, int h, const std::vector<int> &pixels, int minSize = 8,
             int packed = 0, int clearEvery = 200)
{
    f.u8(0x2C).u16(x).u16(y).u16(w).u16(h).u8(packed);
    if (packed & 0x80)
        for (int i = 0; i < (2 << (packed & 7)); i++)
            f.u8(i).u8(255 - i).u8(i / 2);
    f.u8(minSize);
    return SubBlocks(f, LzwLiterals(minSize, pixels, clearEvery));
}

// Bit 0 of packed marks index as transparent, bit 1 asks for user input, and the disposal method
// starts at bit 2. The delay is in hundredths of a second. The block has to come directly before
// the image it is meant for.
Bytes &Control(Bytes &f, int packed, int delay, int index)
{
    return f.u8(0x21).u8(0xF9).u8(4).u8(packed).u16(delay).u8(index).u8(0);
}

// The length comes from strlen, so the terminating NUL does not go into the file.
Bytes &Comment(Bytes &f, const char *text)
{
    f.u8(0x21).u8(0xFE);
    return SubBlocks(f, std::vector<uint8_t>(text, text + strlen(text)));
}

// The caller supplies the body of the single sub-block, so a test can write the usual three-byte
// loop form as well as a shortened one. Keep sub between 1 and 255 bytes: its size is the length
// byte, and a zero there would end the extension.
Bytes &Netscape(Bytes &f, const std::vector<uint8_t> &sub)
{
    f.u8(0x21).u8(0xFF).u8(11).str("NETSCAPE2.0").u8((int)sub.size()).raw(sub);
    return f.u8(0);
}

// A repeatable pattern with values from 0 to mod - 1. The i / 5 term shifts it every five pixels,
// so swapped or displaced rows are likely to show up in a comparison.
std::vector<int> Ramp(int n, int mod)
{
    std::vector<int> v(n);
    for (int i = 0; i < n; i++)
        v[i] = (i * 7 + i / 5) % mod;
    return v;
}

// The pixel index at (x, y) from the top of an 8-bit frame.
int IndexAt(const BMIF *b, int x, int y)
{
    // Rows are stored bottom up: in a frame of 16 rows, y = 0 is the sixteenth row in memory.
    // RasStride gives the row length with padding, which is why the width alone can't be used to
    // step.
    return RasBmifBits(b)[(size_t)(b->biHeight - 1 - y) * RasStride(b->biWidth, 8) + x];
}

// A record of frames built from palettes and index rows, for the writer.
struct Built {
    // The frame array comes from RasMalloc because RasFileFreeData releases it in the destructor.
    // It is zeroed, so a frame not filled in yet has a null image and comment, no flags, no delay
    // and black as its key colour. Texts put into the record are made with RasText for the same
    // ownership.
    RasFileData d{};
    Built(int width, int height, int frames)
    {
        d.mark = RAS_LAYOUT_MARK;
        d.width = width;
        d.height = height;
        d.komaCount = frames;
        d.koma = (RasFileKoma *)RasMalloc(frames * (int)sizeof(RasFileKoma));
        memset(d.koma, 0, frames * sizeof(RasFileKoma));
    }
    ~Built() { RasFileFreeData(&d); }
    // Frame f: w x h with the given palette (B, G, R quads) and pixel function.
    template <typename Fn>
    void Frame(int f, int w, int h, const std::vector<RGBQUAD> &pal, Fn index)
    {
        // The frame size may differ from the screen size given to the constructor. Call this once
        // for each f, as the image pointer is replaced without freeing an earlier one.
        BMIF *b = RasCreateSameParamBMIF(pal.data(), (int)pal.size(), w, h, 8);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                RasBmifBits(b)[(size_t)(h - 1 - y) * RasStride(w, 8) + x] = (BYTE)index(x, y);
        d.koma[f].image = b;
    }
};

// RGBQUAD stores blue first, so the arguments are turned round here and tests can write colours as
// red, green, blue.
RGBQUAD Q(int r, int g, int b)
{
    return RGBQUAD{(BYTE)b, (BYTE)g, (BYTE)r, 0};
}

// Writes what the frames hold now, for the independent check of the saved file.
void WriteFramePpms(const std::string &base, const RasFileData &d)
{
    // Both callers run this after SaveGIF, because the saved file has to match the frames as the
    // writer left them.
    for (int f = 0; f < d.komaCount; f++)
        WritePpm(base + ".f" + std::to_string(f) + ".ppm", FrameToRgb(d.koma[f].image));
}

// The words used in the expected listing for disposal 0 to 3. Larger values give null, and the
// caller then prints the number.
const char *DisposalWord(int d)
{
    static const char *const words[] = {"none", "asis", "background", "previous"};
    return d < 4 ? words[d] : nullptr;
}

// Every fixture loads with the frames, pixels, offsets, delays, disposal, loop and texts
// that giflib and netpbm see; saved again, it shows the same in the independent tools.
TEST(GifLoad, IndependentFixtures)
{
    // The manifest is a list of names separated by white space. Each name leads to a .gif, a .meta
    // with its expected values, and a .ppm and .pgm for every frame line in that .meta.
    std::vector<unsigned char> text = TestReadFile(FixturePath("gif/manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int n = 0;
    while (manifest >> name) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> metaText = TestReadFile(FixturePath("gif/" + name + ".meta"));
        std::istringstream meta(std::string(metaText.begin(), metaText.end()));
        Loaded l(FixturePath("gif/" + name + ".gif"));
        ASSERT_EQ(l.ok, 1);
        std::string line, author, title, copyright, software, description;
        bool hasDescription = false;
        // loop stays -1 when the .meta has no loop line, which keeps "no loop" apart from 0, "loop
        // forever". frame counts the frame lines, so these must be in file order.
        int frame = 0, loop = -1;
        while (std::getline(meta, line)) {
            std::istringstream in(line);
            std::string what;
            in >> what;
            if (what == "screen") {
                int w, h;
                in >> w >> h;
                EXPECT_EQ(l.d.width, w);
                EXPECT_EQ(l.d.height, h);
            } else if (what == "loop") {
                in >> loop;
            } else if (what == "comment") {
                std::string hex;
                in >> hex;
                std::string c = Unhex(hex);
                // Sorts the comments the way the loader is expected to: a known prefix sends the
                // text to its field, where a later one replaces an earlier one, and all others are
                // joined into the description.
                std::string *fields[] = {&author, &title, &copyright, &software};
                const char *prefixes[] = {"Author:", "Title:", "Copyright:", "Software:"};
                bool filed = false;
                for (int i = 0; i < 4 && !filed; i++) {
                    if (c.compare(0, strlen(prefixes[i]), prefixes[i]) == 0) {
                        *fields[i] = c.substr(strlen(prefixes[i]));
                        filed = true;
                    }
                }
                if (!filed) {
                    // The flag, not the text's length, decides on the newline, so an empty first
                    // comment followed by "a" gives a newline and then "a".
                    description += (hasDescription ? "\n" : "") + c;
                    hasDescription = true;
                }
            } else if (what == "frame") {
                int x, y, w, h, delay, disposal, user, tindex, interlaced;
                in >> x >> y >> w >> h >> delay >> disposal >> user >> tindex >> interlaced;
                SCOPED_TRACE(frame);
                // Ends the test before koma is indexed past its end when the loader found too few
                // frames.
                ASSERT_LT(frame, l.d.komaCount);
                const RasFileKoma &k = l.d.koma[frame];
                EXPECT_EQ(k.x, x);
                EXPECT_EQ(k.y, y);
                EXPECT_EQ(k.image->biBitCount, 8);
                // The record counts 6000 units to the second and the file 100, hence the factor
                // 60: 7 hundredths become 420.
                EXPECT_EQ(k.delay, delay * 60);
                EXPECT_EQ((int)(k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT, disposal);
                EXPECT_EQ((k.flags & RAS_KOMA_USERINPUT) != 0, user != 0);
                EXPECT_EQ((k.flags & RAS_KOMA_INTERLACE) != 0, interlaced != 0);
                EXPECT_EQ((k.flags & RAS_KOMA_KEYVALID) != 0, tindex >= 0);
                std::string base = FixturePath("gif/" + name + ".f" + std::to_string(frame));
                RgbImage want = ReadPpm(base + ".ppm");
                RgbImage got = FrameToRgb(k.image);
                EXPECT_EQ(CountDiff(got, want), 0);
                RgbImage alpha = ReadPpm(base + ".pgm");
                // Checked before the loop below, which walks the mask by w and would compare the
                // wrong pixels if its width differed.
                ASSERT_EQ(alpha.width, w);
                for (int i = 0; i < w * h; i++) {
                    if (alpha.rgb[i * 3] == 0) {  // transparent in netpbm: our key colour
                        ASSERT_EQ(want.rgb[i * 3], k.keyRed);
                        ASSERT_EQ(want.rgb[i * 3 + 1], k.keyGreen);
                        ASSERT_EQ(want.rgb[i * 3 + 2], k.keyBlue);
                    }
                }
                frame++;
            }
        }
        EXPECT_EQ(l.d.komaCount, frame);
        EXPECT_EQ((l.d.flags & RAS_FILE_LOOP) != 0, loop >= 0);
        if (loop >= 0) {
            EXPECT_EQ(l.d.loopCount, loop);
        }
        // A null text counts as empty here, because the .meta values can't tell a missing text
        // from an empty one.
        EXPECT_STREQ(l.d.author ? l.d.author : "", author.c_str());
        EXPECT_STREQ(l.d.title ? l.d.title : "", title.c_str());
        EXPECT_STREQ(l.d.copyright ? l.d.copyright : "", copyright.c_str());
        EXPECT_STREQ(l.d.software ? l.d.software : "", software.c_str());
        EXPECT_STREQ(l.d.description ? l.d.description : "", description.c_str());

        // Saved back: same frames for gifsicle, same pixels for netpbm and ImageMagick.
        std::vector<RgbImage> before;
        // Copied before SaveGIF runs, as the writer may change palettes and indices in l.d.
        for (int f = 0; f < l.d.komaCount; f++)
            before.push_back(FrameToRgb(l.d.koma[f].image));
        std::string out = TestWorkPath("saved/fx_" + name);
        ASSERT_EQ(SaveGIF((out + ".gif").c_str(), &l.d), 1);
        WriteFramePpms(out, l.d);
        // Builds the listing expected from gifsicle: comments, then the loop line, then the
        // frames. Each part is left out when its value is not set.
        std::string want;
        const char *texts[] = {l.d.author, l.d.title, l.d.copyright, l.d.software};
        const char *prefixes[] = {"Author:", "Title:", "Copyright:", "Software:"};
        for (int i = 0; i < 4; i++) {
            if (texts[i])
                want += std::string("end comment ") + prefixes[i] + texts[i] + "\n";
        }
        if (l.d.flags & RAS_FILE_LOOP)
            want += l.d.loopCount ? "loop count " + std::to_string(l.d.loopCount) + "\n" : "loop forever\n";
        for (int f = 0; f < l.d.komaCount; f++) {
            const RasFileKoma &k = l.d.koma[f];
            want += "+ image #" + std::to_string(f) + " " + std::to_string(k.image->biWidth) + "x" +
                    std::to_string(k.image->biHeight) +
                    (k.x || k.y ? " at " + std::to_string(k.x) + "," + std::to_string(k.y) : "") +
                    ((k.flags & RAS_KOMA_INTERLACE) ? " interlaced" : "") +
                    ((k.flags & RAS_KOMA_KEYVALID) ? " transparent" : "") + "\n";
            int disposal = (int)(k.flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT;
            std::string line;
            if (disposal)
                line = std::string("disposal ") + (DisposalWord(disposal) ? DisposalWord(disposal) : std::to_string(disposal).c_str());
            // Turns record units into seconds with two decimals: 420 gives 0 whole seconds and 420
            // / 60 = 7 hundredths, which the padding zero makes "0.07s".
            if (k.delay)
                line += std::string(line.empty() ? "" : " ") + "delay " + std::to_string(k.delay / 6000) + "." +
                        (k.delay % 6000 / 60 < 10 ? "0" : "") + std::to_string(k.delay % 6000 / 60) + "s";
            if (!line.empty())
                want += line + "\n";
        }
        TestWriteFile(out + ".info.want", want.data(), want.size());
        Loaded back(out + ".gif");
        ASSERT_EQ(back.ok, 1);
        ASSERT_EQ(back.d.komaCount, l.d.komaCount);
        for (int f = 0; f < back.d.komaCount; f++) {
            const RasFileKoma &k = back.d.koma[f], &was = l.d.koma[f];
            EXPECT_EQ(k.x, was.x);
            EXPECT_EQ(k.y, was.y);
            EXPECT_EQ(k.delay, was.delay);
            // The comparison is with the record after the save, since the writer may have dropped
            // a transparency flag whose colour was not in the palette.
            EXPECT_EQ(k.flags, was.flags);
            // transparent pixels may take another colour; every other pixel is unchanged
            RgbImage got = FrameToRgb(k.image);
            for (int i = 0; i < got.width * got.height; i++) {
                const uint8_t *p = &before[f].rgb[i * 3];
                bool key = (was.flags & RAS_KOMA_KEYVALID) && got.rgb[i * 3] == k.keyRed &&
                           got.rgb[i * 3 + 1] == k.keyGreen && got.rgb[i * 3 + 2] == k.keyBlue;
                if (!key) {
                    ASSERT_EQ(0, memcmp(p, &got.rgb[i * 3], 3)) << "frame " << f << " pixel " << i;
                }
            }
        }
        // EXPECT_STREQ takes two nulls as equal but null and "" as different, so this also checks
        // that a missing text stays missing.
        EXPECT_STREQ(back.d.author, l.d.author);
        EXPECT_STREQ(back.d.description, l.d.description);
        EXPECT_EQ(back.d.loopCount, l.d.loopCount);
        EXPECT_EQ(back.d.flags & RAS_FILE_LOOP, l.d.flags & RAS_FILE_LOOP);
        n++;
    }
    // Keeps a shortened manifest from passing with few fixtures or none.
    EXPECT_GE(n, 8);
}

TEST(GifLoad, HeaderAndTableCases)
{
    // GIF87a with an aspect byte; no global table and no local one: the default colours.
    Bytes f = GifHead(4, 2, 0, "GIF87a", 0, 49);
    Image(f, 0, 0, 4, 2, {0, 1, 7, 15, 16, 17, 30, 255}, 8).u8(0x3B);
    Loaded l(WriteMade("default_table.gif", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 1);
    const BMIF *b = l.d.koma[0].image;
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 2);  // the size the packed byte names
    RgbImage rgb = FrameToRgb(b);
    // indices past a 2-entry table are masked: 7 -> 1, 16 -> 0, 255 -> 1
    EXPECT_EQ(rgb.At(0, 0)[2], 0);
    EXPECT_EQ(rgb.At(1, 0)[2], 128);  // entry 1: 0, 0, 128
    EXPECT_EQ(rgb.At(2, 0)[2], 128);
    EXPECT_EQ(rgb.At(0, 1)[2], 0);

    Bytes g = GifHead(4, 2, 0, "GIF87a");
    Image(g, 0, 0, 4, 2, {0, 7, 8, 15, 1, 2, 3, 4}, 4, 0).u8(0x3B);
    // Byte 10 is the packed byte, after 6 bytes of signature and 4 of screen size. 0x03 has the
    // table flag off but still names 2 << 3 = 16 entries, so the default colours are taken at that
    // size.
    g.b[10] = 0x03;  // no global table, size 16
    Loaded m(WriteMade("default16.gif", g));
    ASSERT_EQ(m.ok, 1);
    rgb = FrameToRgb(m.d.koma[0].image);
    // Row 0 holds the indices 0, 7, 8 and 15, so these three lines check default entries 7, 8 and
    // 15.
    EXPECT_EQ(0, memcmp(rgb.At(1, 0), "\xC8\xC8\xC8", 3));
    EXPECT_EQ(0, memcmp(rgb.At(2, 0), "\x64\x64\x64", 3));
    EXPECT_EQ(0, memcmp(rgb.At(3, 0), "\xFF\xFF\xFF", 3));
}

TEST(GifLoad, ControlCommentAndLoopCases)
{
    Bytes f = GifHead(4, 4, 4);
    Comment(f, "plain one");
    Comment(f, "Author:first");
    Netscape(f, {1, 0, 0});
    Control(f, 1 | 2 | (3 << 2), 7, 200);  // transparent index past the 16 entries
    Image(f, 1, 2, 2, 2, {1, 2, 3, 4}, 4);
    Comment(f, "Author:second");
    Comment(f, "plain two");
    Control(f, 1, 0, 5);
    Image(f, 0, 0, 4, 4, Ramp(16, 16), 4);
    Image(f, 0, 0, 1, 1, {9}, 4);  // the control block applied to the image before only
    f.u8(0x3B);
    Loaded l(WriteMade("control.gif", f));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 3);
    const RasFileKoma &a = l.d.koma[0], &b = l.d.koma[1], &c = l.d.koma[2];
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.delay, 420);
    // The packed byte was 15, with transparency set, but index 200 is outside the table: the key
    // flag is absent while user input and disposal 3 are kept.
    EXPECT_EQ(a.flags, (DWORD)(RAS_KOMA_USERINPUT | (3 << RAS_KOMA_DISPOSE_SHIFT)));
    EXPECT_EQ(a.keyRed, 0);  // entry 0
    EXPECT_EQ(b.flags, (DWORD)RAS_KOMA_KEYVALID);
    // The sixteen greys are 17 apart, so entry 5 is 85.
    EXPECT_EQ(b.keyRed, 5 * 255 / 15);
    EXPECT_EQ(c.flags, 0u);
    EXPECT_EQ(c.delay, 0);
    // A second text with the same prefix replaces the first, while the plain comments before and
    // after the image are joined in file order.
    EXPECT_STREQ(l.d.author, "second");
    EXPECT_STREQ(l.d.description, "plain one\nplain two");
    EXPECT_EQ(l.d.flags & RAS_FILE_LOOP, (DWORD)RAS_FILE_LOOP);
    EXPECT_EQ(l.d.loopCount, 0);

    Bytes g = GifHead(2, 1, 1);
    Netscape(g, {1, 5, 0});
    Netscape(g, {1, 5});  // another form clears the loop
    Image(g, 0, 0, 2, 1, {0, 1}, 2).u8(0x3B);
    Loaded m(WriteMade("loop_cleared.gif", g));
    ASSERT_EQ(m.ok, 1);
    EXPECT_EQ(m.d.flags & RAS_FILE_LOOP, 0u);
}

TEST(GifLoad, FirstFrameOnlyStopsAtTwo)
{
    Bytes f = GifHead(3, 3, 2);
    for (int i = 0; i < 10; i++)
        Image(f, 0, 0, 3, 3, Ramp(9, 4), 2);
    f.u8(0x3B);
    std::string path = WriteMade("ten.gif", f);
    Loaded all(path);
    EXPECT_EQ(all.d.komaCount, 10);
    Loaded first(path, RAS_FILE_FIRSTONLY);
    // The flag lets the reader go on to a second image, so a count of 2 means "more than one" and
    // the file with a single image still gives 1.
    EXPECT_EQ(first.d.komaCount, 2);
    Bytes g = GifHead(3, 3, 2);
    Image(g, 0, 0, 3, 3, Ramp(9, 4), 2).u8(0x3B);
    Loaded one(WriteMade("one.gif", g), RAS_FILE_FIRSTONLY);
    EXPECT_EQ(one.d.komaCount, 1);
}

TEST(GifLoad, DamagedImagesAreCompleted)
{
    // Table full without a clear code: the encoder may wait with its clear code, and the
    // codes go on at 12 bits with no new entries, so the whole image is read (the reader
    // had stopped there and filled the rest of the image with the background: valid files
    // that encoders write this way lost their last rows).
    std::vector<int> px = Ramp(100 * 100, 4);
    Bytes f = GifHead(100, 100, 2, "GIF89a", 3);
    Image(f, 0, 0, 100, 100, px, 2, 0, 0).u8(0x3B);
    Loaded l(WriteMade("table_full.gif", f));
    ASSERT_EQ(l.ok, 1);
    const BMIF *b = l.d.koma[0].image;
    for (int i = 0; i < 100 * 100; i++)
        ASSERT_EQ(IndexAt(b, i % 100, i / 100), px[i]) << i;

    // Third image cut short: three frames, the third completed; interlaced rows copy the row above.
    std::vector<int> p3 = Ramp(20 * 16, 4);
    Bytes g = GifHead(20, 16, 2, "GIF89a", 1);
    Image(g, 0, 0, 20, 16, p3, 2);
    Image(g, 0, 0, 20, 16, p3, 2);
    // Remembers where the third image starts, so the cut can be counted from there whatever the
    // size of the first two.
    size_t start = g.b.size();
    Image(g, 0, 0, 20, 16, p3, 2, 0x40, 2);  // a clear code before every second pixel: 3-bit codes
    // Leaves 10 bytes of descriptor, the code size, the block length and 12 data bytes. That
    // length byte now promises more than the file holds, and there is no trailer.
    g.b.resize(start + 10 + 1 + 1 + 12);  // descriptor, code size, 12 bytes of codes
    Loaded m(WriteMade("cut_third.gif", g));
    ASSERT_EQ(m.ok, 1);
    ASSERT_EQ(m.d.komaCount, 3);
    const BMIF *c = m.d.koma[2].image;
    // 12 bytes of 3-bit codes: 32 codes, 11 of them clear codes: 21 pixels, row 0 and 1 of row 8
    for (int x = 0; x < 20; x++)
        EXPECT_EQ(IndexAt(c, x, 0), p3[x]);
    // The first interlace pass stores rows 0, 8, 16 and so on, so the 21st decoded pixel is the
    // first one of row 8.
    EXPECT_EQ(IndexAt(c, 0, 8), p3[20]);
    // Rows 1 to 7 belong to later passes that were cut off. Copying from above fills them with row
    // 0, and the rest of row 8 is filled from row 7 in the same way.
    for (int y = 1; y < 8; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(IndexAt(c, x, y), IndexAt(c, x, y - 1));
    for (int x = 1; x < 20; x++)
        EXPECT_EQ(IndexAt(c, x, 8), IndexAt(c, x, 7));

    // A code past the table ends the image (background fills the rest).
    Bytes h = GifHead(4, 1, 2, "GIF89a", 2);
    h.u8(0x2C).u16(0).u16(0).u16(4).u16(1).u8(0).u8(2);
    // Read from the low bit in threes: 0xCC gives 100 (4) and 001 (1), and its top two bits with
    // the low bit of 0x01 give 111 (7). Code 6 would still be valid here, as the entry just being
    // made; 7 is the first that can't be.
    SubBlocks(h, {0xCC, 0x01});  // clear (4), 1, then code 7 (past the next free code, 6)
    h.u8(0x3B);
    Loaded n(WriteMade("past_table.gif", h));
    ASSERT_EQ(n.ok, 1);
    EXPECT_EQ(IndexAt(n.d.koma[0].image, 0, 0), 1);
    EXPECT_EQ(IndexAt(n.d.koma[0].image, 1, 0), 2);
    EXPECT_EQ(IndexAt(n.d.koma[0].image, 3, 0), 2);
}

TEST(GifLoad, BackgroundPastTheTableFillsWithEntryZero)
{
    Bytes f = GifHead(3, 1, 1, "GIF89a", 200);
    // The code size byte 2 is followed at once by the closing zero block, so every pixel has to
    // come from the fill value.
    f.u8(0x2C).u16(0).u16(0).u16(3).u16(1).u8(0).u8(2).u8(0).u8(0x3B);  // no data at all
    Loaded l(WriteMade("bg_past.gif", f));
    ASSERT_EQ(l.ok, 1);
    for (int x = 0; x < 3; x++)
        EXPECT_EQ(IndexAt(l.d.koma[0].image, x, 0), 0);
    // A row of three 8-bit pixels takes 4 bytes, so byte 3 is the padding.
    EXPECT_EQ(RasBmifBits(l.d.koma[0].image)[3], 0);  // row padding too
}

TEST(GifLoad, FailuresLeaveRecordEmpty)
{
    // Each case stops the reader at a different point: wrong signature, header cut off, no image,
    // zero width, and a size of 65535 by 65535. The no_image case has read an author text by then,
    // so the check for an empty record also covers texts already stored.
    struct Case {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"sig", Bytes().str("GIF88a").u16(1).u16(1).u8(0).u8(0).u8(0)},
        {"short", Bytes().str("GIF89a")},
        {"no_image", [] { Bytes f = GifHead(2, 2, 1); Comment(f, "Author:x"); return f.u8(0x3B); }()},
        {"zero_size_image", [] { Bytes f = GifHead(2, 2, 1); return f.u8(0x2C).u16(0).u16(0).u16(0).u16(5).u8(0).u8(2).u8(1).u8(0x4C).u8(0).u8(0x3B); }()},
        {"huge_image", [] { Bytes f = GifHead(2, 2, 1); return f.u8(0x2C).u16(0).u16(0).u16(65535).u16(65535).u8(0).u8(2).u8(1).u8(0x4C).u8(0); }()},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        RasFileData d{};
        // Set to 0 first, so a nonzero code afterwards was set by this call and is not left from
        // the case before.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(LoadGIF(WriteMade(std::string("bad_") + c.name + ".gif", c.bytes).c_str(), &d), 0);
        EXPECT_TRUE(RecordIsZero(d));
        EXPECT_NE(RasGetErrorAndWarningCode(), 0);
    }
}

// ---- writer ----

std::vector<uint8_t> Saved(RasFileData &d, const std::string &name)
{
    // Returns the saved bytes for tests that check exact offsets. The save is checked with
    // EXPECT_EQ because ASSERT macros need a function that returns void, so a test that indexes
    // the result should check its size first.
    std::string path = TestWorkPath("saved/" + name + ".gif");
    EXPECT_EQ(SaveGIF(path.c_str(), &d), 1);
    WriteFramePpms(TestWorkPath("saved/" + name), d);
    return TestReadFile(path);
}

TEST(GifSave, SingleFrameWithDelayIs87aWithControlBlock)
{
    Built r(5, 3, 1);
    // Entries 0 and 2 are the same red, so the writer has to merge them: three indices in use, two
    // colours in the table.
    r.Frame(0, 5, 3, {Q(255, 0, 0), Q(0, 0, 255), Q(255, 0, 0)}, [](int x, int y) { return (x + y) % 3; });
    r.d.koma[0].delay = 419;  // 6.98 hundredths: 6
    std::vector<uint8_t> f = Saved(r.d, "single87");
    ASSERT_GT(f.size(), 30u);
    EXPECT_EQ(0, memcmp(f.data(), "GIF87a", 6));
    EXPECT_EQ(f[10], 0xF0);  // 2 distinct colours: 1 bit
    // The header takes 13 bytes and the table of two entries 6 more, so the control block starts
    // at 19.
    EXPECT_EQ(0, memcmp(&f[13], "\xFF\0\0\0\0\xFF", 6));
    EXPECT_EQ(0, memcmp(&f[19], "\x21\xF9\x04\x00\x06\x00", 6));
    EXPECT_EQ(f.back(), 0x3B);
    std::string want = "+ image #0 5x3\ndelay 0.06s\n";
    TestWriteFile(TestWorkPath("saved/single87.info.want"), want.data(), want.size());
}

TEST(GifSave, OneColourFrameGetsTwoEntriesAndCodeSizeTwo)
{
    Built r(3, 2, 1);
    r.Frame(0, 3, 2, {Q(9, 8, 7), Q(9, 8, 7)}, [](int x, int) { return x & 1; });
    std::vector<uint8_t> f = Saved(r.d, "one_colour");
    ASSERT_GT(f.size(), 30u);
    EXPECT_EQ(f[10], 0xF0);
    EXPECT_EQ(0, memcmp(&f[13], "\x09\x08\x07\0\0\0", 6));
    // With no delay and no flags there is no control block, and the image descriptor follows the
    // table directly. Its packed byte is 9 further on, at 28, and the code size comes right after
    // it.
    ASSERT_EQ(f[19], 0x2C);
    EXPECT_EQ(f[28], 0);     // global table
    // One-bit indices still get code size 2, the smallest the format allows.
    EXPECT_EQ(f[29], 2);     // LZW minimum code size
}

TEST(GifSave, SharedListWithTransparentRed)
{
    // Two black-and-white frames; the second is transparent with red, which its palette
    // holds but no pixel uses.
    Built r(4, 4, 2);
    r.Frame(0, 4, 4, {Q(0, 0, 0), Q(255, 255, 255)}, [](int x, int y) { return (x ^ y) & 1; });
    r.Frame(1, 4, 4, {Q(0, 0, 0), Q(255, 255, 255), Q(255, 0, 0)}, [](int x, int y) { return x > y; });
    r.d.koma[1].flags = RAS_KOMA_KEYVALID;
    // Green and blue are still 0 from the zeroed frame, so the key colour is pure red.
    r.d.koma[1].keyRed = 255;
    std::vector<uint8_t> f = Saved(r.d, "bw_red");
    EXPECT_EQ(0, memcmp(f.data(), "GIF89a", 6));
    EXPECT_EQ(f[10], 0xF0);  // global table of 2 entries: black, white
    EXPECT_EQ(0, memcmp(&f[13], "\0\0\0\xFF\xFF\xFF", 6));
    // frame 1 descriptor at 19; its data follows; find the second frame's control block
    size_t at = 19 + 10;
    ASSERT_EQ(f[19], 0x2C);
    at += 1;  // code size
    // Steps from length byte to length byte until the zero that ends the image data.
    while (f[at])
        at += f[at] + 1;
    at++;
    ASSERT_EQ(f[at], 0x21);
    // Packed 1 means transparency alone, the delay is 0 and the transparent index is 2, where red
    // stands in the local table.
    EXPECT_EQ(0, memcmp(&f[at], "\x21\xF9\x04\x01\x00\x00\x02\x00", 8));
    at += 8;
    ASSERT_EQ(f[at], 0x2C);
    // 0x81 is the local table flag with size code 1, so 2 << 1 = 4 entries. Three colours need
    // four places, and the fourth is not compared.
    EXPECT_EQ(f[at + 9], 0x81);  // local table of 4 entries
    EXPECT_EQ(0, memcmp(&f[at + 10], "\0\0\0\xFF\xFF\xFF\xFF\0\0", 9));
    std::string want = "+ image #0 4x4\n+ image #1 4x4 transparent 2\nlocal color table [4]\n";
    TestWriteFile(TestWorkPath("saved/bw_red.info.want"), want.data(), want.size());
    // the record now holds the rewritten frames
    EXPECT_EQ(RasGetColorCntFromBMIF(r.d.koma[0].image), 2);
    EXPECT_EQ(RasGetColorCntFromBMIF(r.d.koma[1].image), 3);
}

TEST(GifSave, TransparentColourMissingFromPaletteDropsTransparency)
{
    Built r(2, 2, 1);
    r.Frame(0, 2, 2, {Q(1, 2, 3), Q(4, 5, 6)}, [](int x, int y) { return x; });
    r.d.koma[0].flags = RAS_KOMA_KEYVALID;
    // The key colour is (200, 0, 0), which neither palette entry has. The writer clears the flag
    // in the record too, and with nothing else to ask for it the signature stays GIF87a.
    r.d.koma[0].keyRed = 200;
    std::vector<uint8_t> f = Saved(r.d, "key_missing");
    EXPECT_EQ(0, memcmp(f.data(), "GIF87a", 6));
    EXPECT_EQ(r.d.koma[0].flags & RAS_KOMA_KEYVALID, 0u);
}

TEST(GifSave, LoopTextsCommentsAndDelaysRoundTrip)
{
    Built r(30, 20, 3);
    std::vector<RGBQUAD> pal;
    for (int i = 0; i < 40; i++)
        pal.push_back(Q(i * 6, 255 - i * 6, i * 3));
    r.Frame(0, 30, 20, pal, [](int x, int y) { return (x * y) % 40; });
    r.Frame(1, 10, 5, pal, [](int x, int y) { return (x + y) % 7; });
    r.Frame(2, 30, 20, {Q(9, 9, 9)}, [](int, int) { return 0; });
    r.d.koma[1].x = 7;
    r.d.koma[1].y = 3;
    // 4200000 / 60 is 70000 hundredths. The file's field has 16 bits, so the value is held at
    // 65535 and comes back as 655.35 seconds. The loop count of 70000 below is held at the same
    // limit.
    r.d.koma[0].delay = 6000 * 700;  // past 0xFFFF hundredths
    r.d.koma[1].delay = 3000;
    r.d.koma[1].flags = (2 << RAS_KOMA_DISPOSE_SHIFT) | RAS_KOMA_INTERLACE | RAS_KOMA_USERINPUT;
    r.d.koma[2].flags = 3 << RAS_KOMA_DISPOSE_SHIFT;
    r.d.koma[0].comment = RasText("first frame");
    // 600 characters don't fit in one sub-block of 255 bytes, so this comment has to be split and
    // joined again.
    r.d.koma[2].comment = RasText(std::string(600, 'x').c_str());
    r.d.flags = RAS_FILE_LOOP;
    r.d.loopCount = 70000;
    r.d.author = RasText("Someone");
    // An empty title is still a text: it must be written and come back as "" and not as null.
    r.d.title = RasText("");
    r.d.description = RasText("about it");
    std::vector<uint8_t> f = Saved(r.d, "everything");
    // The comments of single frames are not in this listing; they are checked after loading,
    // further down.
    std::string want =
        "end comment Author:Someone\nend comment Title:\nend comment about it\n"
        "loop count 65535\n+ image #0 30x20\ndelay 655.35s\n"
        "+ image #1 10x5 at 7,3 interlaced\ndisposal background delay 0.50s\n+ image #2 30x20\n"
        "disposal previous\n";
    TestWriteFile(TestWorkPath("saved/everything.info.want"), want.data(), want.size());

    Loaded l(TestWorkPath("saved/everything.gif"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 3);
    EXPECT_EQ(l.d.loopCount, 65535);
    EXPECT_EQ(l.d.flags & RAS_FILE_LOOP, (DWORD)RAS_FILE_LOOP);
    EXPECT_STREQ(l.d.author, "Someone");
    EXPECT_STREQ(l.d.title, "");
    EXPECT_STREQ(l.d.description, "about it");
    EXPECT_STREQ(l.d.koma[0].comment, "first frame");
    EXPECT_EQ(l.d.koma[1].comment, nullptr);
    EXPECT_STREQ(l.d.koma[2].comment, std::string(600, 'x').c_str());
    EXPECT_EQ(l.d.koma[0].delay, 0xFFFF * 60);
    EXPECT_EQ(l.d.koma[1].delay, 3000);
    EXPECT_EQ(l.d.koma[1].flags, r.d.koma[1].flags);
    EXPECT_EQ(l.d.koma[1].x, 7);
    for (int f2 = 0; f2 < 3; f2++)
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[f2].image), FrameToRgb(r.d.koma[f2].image)), 0) << f2;
    // Title block holds "Title:" and its NUL
    const uint8_t title[] = "\x21\xFE\x07Title:";
    // The length 7 counts the six characters of "Title:" and the NUL. The search covers the nine
    // bytes up to the colon, so the NUL is checked through the length alone.
    EXPECT_NE(std::search(f.begin(), f.end(), title, title + 9), f.end());
}

// Many frames of different sizes, local tables, control blocks on some and comments on
// others: the frames are encoded on two threads, each into its own output, and the file
// must still hold them in order, every comment tied to its own frame's image block.
TEST(GifSave, ManyFramesComeBackInOrderWithTheirComments)
{
    const int n = 23;
    Built r(80, 60, n);
    for (int f = 0; f < n; f++) {
        std::vector<RGBQUAD> pal;
        // Palettes have from 3 to 58 entries, so the tables and code sizes differ between frames.
        for (int i = 0; i < 3 + f * 5 % 60; i++)  // (each frame its own colours: local tables)
            pal.push_back(Q((i * 37 + f * 11) & 255, (i * 5 + f) & 255, (f * 9) & 255));
        int count = (int)pal.size();
        r.Frame(f, 4 + (f * 13) % 67, 2 + (f * 7) % 49, pal, [&](int x, int y) { return (x * 3 + y * f) % count; });
        r.d.koma[f].x = f % 3;
        // Multiples of 600 are whole hundredths, so nothing is lost in rounding. With the comments
        // below, four neighbouring frames cover all the mixes: frame 1 has delay and comment, 2 a
        // comment, 3 a delay and 4 neither.
        r.d.koma[f].delay = f % 2 ? 600 * f : 0;  // control blocks on odd frames only
        if (f % 4 == 1 || f % 4 == 2)
            r.d.koma[f].comment = RasText(("frame " + std::to_string(f)).c_str());
    }
    // Lets the frames keep their own colours, so the pixels can be compared exactly after loading.
    r.d.flags = RAS_FILE_LOCALPALETTE;
    std::vector<RgbImage> want;
    for (int f = 0; f < n; f++)
        want.push_back(FrameToRgb(r.d.koma[f].image));
    Saved(r.d, "manyframes");
    Loaded l(TestWorkPath("saved/manyframes.gif"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, n);
    for (int f = 0; f < n; f++) {
        EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[f].image), want[f]), 0) << f;
        EXPECT_EQ(l.d.koma[f].delay, f % 2 ? 600 * f : 0) << f;
        if (f % 4 == 1 || f % 4 == 2)
            EXPECT_STREQ(l.d.koma[f].comment, ("frame " + std::to_string(f)).c_str()) << f;
        else
            EXPECT_EQ(l.d.koma[f].comment, nullptr) << f;
    }
}

// (600 x 600 pixels of noise make a file of about half a megabyte: the writer gathers its
// output in pieces of 256 KB, and the file must come out whole across them)
TEST(GifSave, NoiseReachesFullTableAndReadsBack)
{
    Built r(600, 600, 1);
    std::vector<RGBQUAD> pal;
    for (int i = 0; i < 256; i++)
        pal.push_back(Q(i, (i * 7) & 255, (i * 13) & 255));
    // A fixed seed gives the same noise on every run. The index is taken from bits 16 to 23
    // because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    r.Frame(0, 600, 600, pal, [&](int, int) {
        seed = seed * 1103515245 + 12345;
        return (int)(seed >> 16) & 255;
    });
    RgbImage want = FrameToRgb(r.d.koma[0].image);
    Saved(r.d, "noise");
    // Makes sure that the test really goes past one piece of output; if the noise packed smaller,
    // the checks below would pass without testing that.
    EXPECT_GT(TestReadFile(TestWorkPath("saved/noise.gif")).size(), 256u * 1024);
    Loaded l(TestWorkPath("saved/noise.gif"));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[0].image), want), 0);
}

TEST(GifSave, ManyColoursKeepOwnPalettesWithLocalFlag)
{
    Built r(16, 16, 2);
    std::vector<RGBQUAD> a, b;
    // The two ramps share only black, so together they have 511 colours, more than one table can
    // hold. With the local flag both must still come back exactly.
    for (int i = 0; i < 256; i++) {
        a.push_back(Q(i, 0, 0));
        b.push_back(Q(0, i, 0));
    }
    r.Frame(0, 16, 16, a, [](int x, int y) { return y * 16 + x; });
    r.Frame(1, 16, 16, b, [](int x, int y) { return y * 16 + x; });
    r.d.flags = RAS_FILE_LOCALPALETTE;
    RgbImage w0 = FrameToRgb(r.d.koma[0].image), w1 = FrameToRgb(r.d.koma[1].image);
    Saved(r.d, "local_palettes");
    // The listing gives a local table to the second frame alone; the first has none of its own.
    std::string want = "+ image #0 16x16\n+ image #1 16x16\nlocal color table [256]\n";
    TestWriteFile(TestWorkPath("saved/local_palettes.info.want"), want.data(), want.size());
    Loaded l(TestWorkPath("saved/local_palettes.gif"));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[0].image), w0), 0);
    EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[1].image), w1), 0);
}

TEST(GifSave, ManyColoursShareOneReducedPaletteWithoutLocalFlag)
{
    Built r(16, 16, 2);
    std::vector<RGBQUAD> a, b;
    for (int i = 0; i < 256; i++) {
        a.push_back(Q(i, 0, 0));
        b.push_back(Q(0, i, 0));
    }
    r.Frame(0, 16, 16, a, [](int x, int y) { return y * 16 + x; });
    r.Frame(1, 16, 16, b, [](int x, int y) { return y * 16 + x; });
    // The key colour is left at black, which is entry 0 of the green ramp and in frame 1 is used
    // by the top left pixel alone.
    r.d.koma[1].flags = RAS_KOMA_KEYVALID;  // green 0 is transparent
    Saved(r.d, "joint_palette");
    std::string want = "global color table\n+ image #0 16x16\n+ image #1 16x16 transparent\n";
    TestWriteFile(TestWorkPath("saved/joint_palette.info.want"), want.data(), want.size());
    // Checks the record rather than the file: after the save both frames hold the same 256
    // entries.
    EXPECT_EQ(0, memcmp(RasBmifPalette(r.d.koma[0].image), RasBmifPalette(r.d.koma[1].image), 4 * 256));
    Loaded l(TestWorkPath("saved/joint_palette.gif"));
    ASSERT_EQ(l.ok, 1);
    ASSERT_EQ(l.d.komaCount, 2);
    // One table for both frames; the transparent pixel keeps a colour of its own.
    const BMIF *f0 = l.d.koma[0].image, *f1 = l.d.koma[1].image;
    ASSERT_EQ(RasGetColorCntFromBMIF(f0), RasGetColorCntFromBMIF(f1));
    EXPECT_EQ(0, memcmp(RasBmifPalette(f0), RasBmifPalette(f1), 4 * RasGetColorCntFromBMIF(f0)));
    EXPECT_EQ(l.d.koma[1].flags & RAS_KOMA_KEYVALID, (DWORD)RAS_KOMA_KEYVALID);
    const RGBQUAD *pal = RasBmifPalette(f1);
    // Pixel (0, 0) is the transparent one, so its index must lead to the key colour, and the loop
    // below checks that none of the other 255 pixels has been merged into it.
    int keyIndex = IndexAt(f1, 0, 0);
    EXPECT_EQ(pal[keyIndex].rgbRed, l.d.koma[1].keyRed);
    EXPECT_EQ(pal[keyIndex].rgbGreen, l.d.koma[1].keyGreen);
    for (int i = 1; i < 256; i++)
        ASSERT_NE(IndexAt(f1, i % 16, i / 16), keyIndex) << i;
    // reduced colours stay near the originals
    RgbImage got = FrameToRgb(l.d.koma[0].image);
    // Pixel i of frame 0 was red i, so its red value shows directly how far the reduction moved
    // it; up to 24 is accepted.
    for (int i = 0; i < 256; i++)
        EXPECT_NEAR(got.rgb[i * 3], i, 24) << i;
}

TEST(GifSave, DeeperLaterFramesAreConverted)
{
    Built r(4, 2, 2);
    r.Frame(0, 4, 2, {Q(1, 2, 3), Q(4, 5, 6)}, [](int x, int) { return x & 1; });
    // A first frame must have a palette, but later ones may be 24-bit. The eight pixels have eight
    // different blues, few enough for the conversion to keep them exactly.
    BMIF *deep = RasCreateClearBMIFStruct(1, 24, 4, 2);
    for (int i = 0; i < 8; i++) {
        // A row of four 24-bit pixels is 12 bytes, already a multiple of 4, so rows follow each
        // other without padding.
        BYTE *p = RasBmifBits(deep) + (i / 4) * 12 + (i % 4) * 3;
        p[0] = (BYTE)(i * 30);
        p[1] = 7;
        p[2] = 9;
    }
    r.d.koma[1].image = deep;
    RgbImage want = FrameToRgb(deep);
    Saved(r.d, "deeper_second");
    Loaded l(TestWorkPath("saved/deeper_second.gif"));
    ASSERT_EQ(l.ok, 1);
    EXPECT_EQ(CountDiff(FrameToRgb(l.d.koma[1].image), want), 0);
}

TEST(GifSave, RefusesDeeperFirstFrame)
{
    Built r(2, 2, 1);
    // The same depth that is converted in a later frame makes the whole save fail in the first
    // one. The destructor of r frees this image.
    r.d.koma[0].image = RasCreateClearBMIFStruct(1, 24, 2, 2);
    EXPECT_EQ(SaveGIF(TestWorkPath("made/deep.gif").c_str(), &r.d), 0);
}

TEST(GifEntries, IdentityAndCapabilities)
{
    // Loads the built library and calls its entries by name, so exported names and signatures are
    // tested along with the values.
    Plugin p("fmtGIF.DLL", "GIF");
    ASSERT_NE(p.module, nullptr);
    char ver[16] = {}, ja[128] = {}, en[128] = {};
    ((RasLibVerProc)p.Entry("LibVer"))(ver);
    EXPECT_STREQ(ver, "2.08.01");
    ((RasLibTypeTextProc)p.Entry("LibTypeText"))(ja, en);
    EXPECT_STREQ(en, "GIF");
    EXPECT_STREQ(ja, "GIF (\xBC\xDE\xCC)");
    EXPECT_EQ(((RasLibBitPerPixelProc)p.Entry("LibBitPerPixel"))(), 0x80u);
    EXPECT_EQ(((RasLibTypeProc)p.Entry("LibType"))(), 0x31FFFFu);
    // A hundred steps to the second, the unit of the delay field in the file; the record's own
    // unit is 60 times finer.
    EXPECT_EQ(((RasLibDelayOneSecProc)p.Entry("LibDelayOneSec"))(), 100);
    // A header and its table with no image are enough for Chk, although a load needs an image. The
    // six signature bytes alone, in the last check, are not enough.
    Bytes f = GifHead(1, 1, 1);
    std::string path = WriteMade("chk.gif", f);
    EXPECT_EQ(((RasChkProc)p.Entry("Chk"))(path.c_str()), 1);
    EXPECT_EQ(((RasChkUseLzwProc)p.Entry("ChkUseLzw"))(path.c_str()), 1);
    EXPECT_EQ(((RasChkProc)p.Entry("Chk"))(WriteMade("chk6.gif", Bytes().str("GIF89a")).c_str()), 0);
}

}  // namespace
