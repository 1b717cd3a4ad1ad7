// The thumbnail codings on their own: the dictionary code's table growth, the pixel-run
// headers, zlib both ways, and the bounds every decoder keeps on damaged input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mvsn_codec.h"

namespace {

struct BitWriter {
    std::vector<uint8_t> bytes;
    int n = 0;
    void Put(uint32_t v, int width)
    {
        for (int i = width - 1; i >= 0; i--, n++) {
            if (n % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= (uint8_t)(0x80 >> (n % 8));
        }
    }
    void Byte(uint8_t b)
    {
        Put(0, 1);
        Put(b, 8);
    }
    void Entry(int code, int width)
    {
        Put(1, 1);
        Put((uint32_t)(code - 256), width);
    }
};

std::string Expand(const BitWriter &w, int raw)
{
    std::vector<uint8_t> out(raw + 256);
    int32_t n = MvsnDictionaryExpand(w.bytes.data(), (int32_t)w.bytes.size(), out.data(), raw);
    if (n < 0)
        return "<damaged>";
    return std::string((const char *)out.data(), n);
}

TEST(MvsnCodec, MethodWordIsStoredBitReversed)
{
    EXPECT_EQ(MvsnMethodFromFlags(0x12), 9);
    EXPECT_EQ(MvsnMethodFromFlags(0x02), 8);
    EXPECT_EQ(MvsnMethodFromFlags(0x13), 9);
    EXPECT_EQ(MvsnMethodFromFlags(0x0A), 10);
    EXPECT_EQ(MvsnFlagsFromMethod(9), 0x12u);
    EXPECT_EQ(MvsnFlagsFromMethod(8), 0x02u);
}

TEST(MvsnCodec, DictionaryDefinesEveryPrefixOfThePhraseAfterThePrevious)
{
    // a, b, then entry 256 (ab) sent as the bits 1 and 0; that defines 257 = ba and
    // 258 = bab, sent at width 2; bab after ab defines three more (abb, abba, abbab), so
    // the next code is 3 bits wide
    BitWriter w;
    w.Byte('a');
    w.Byte('b');
    w.Entry(256, 1);
    w.Entry(258, 2);
    w.Entry(257, 3);
    EXPECT_EQ(Expand(w, 100), "ababbabba");
    // the output stops at the raw size
    EXPECT_EQ(Expand(w, 5), "ababb");
}

TEST(MvsnCodec, DictionaryStopsAtCodesNotYetDefined)
{
    BitWriter w;
    w.Byte('a');
    w.Entry(256, 1);  // nothing defined after one code
    EXPECT_EQ(Expand(w, 100), "<damaged>");
    BitWriter v;
    v.Byte('a');
    v.Byte('b');
    v.Entry(257, 1);  // (257 is past the next free entry)
    EXPECT_EQ(Expand(v, 100), "<damaged>");
    // a stream cut inside a code gives what came before it, and as a picture nothing
    BitWriter t;
    t.Byte('a');
    t.Put(0, 1);
    t.Put(3, 4);
    EXPECT_EQ(Expand(t, 100), "a");
}

TEST(MvsnCodec, PixelRunHeaders)
{
    const uint8_t unit24[] = {1, 2, 3};
    struct Case {
        uint8_t header;
        int units;      // units written
        bool literal;   // copied, not repeated
    } cases[] = {{0x80, 1, true}, {0x00, 1, false}, {0x7F, 128, false}, {0xFF, 128, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        std::vector<uint8_t> in = {c.header};
        int copies = c.literal ? c.units : 1;
        for (int i = 0; i < copies; i++)
            in.insert(in.end(), unit24, unit24 + 3);
        std::vector<uint8_t> out(1024, 0xEE);
        EXPECT_EQ(MvsnRunsExpand(3, in.data(), (int32_t)in.size(), out.data(), 1024), c.units * 3);
        for (int i = 0; i < c.units * 3; i++)
            ASSERT_EQ(out[i], unit24[i % 3]) << i;
    }
    // input that ends inside a literal run is damage; a run past the output stops there
    const uint8_t cut[] = {0x81, 1, 2, 3};
    uint8_t out[64];
    EXPECT_EQ(MvsnRunsExpand(3, cut, 4, out, 64), -1);
    const uint8_t many[] = {0x7F, 9, 9, 9, 0x00, 1, 1, 1};
    EXPECT_EQ(MvsnRunsExpand(3, many, 8, out, 64), 0);
    // 4 bits per pixel is refused
    BMIF *b = RasCreateClearBMIFStruct(1, 4, 8, 8);
    ASSERT_NE(b, nullptr);
    std::vector<uint8_t> lit;
    const uint8_t *raw = (const uint8_t *)b;
    int size = RasGetBMIFSize(b);
    for (int i = 0; i < size; i += 128) {
        int n = size - i < 128 ? size - i : 128;
        lit.push_back((uint8_t)(0x80 | (n - 1)));
        lit.insert(lit.end(), raw + i, raw + i + n);
    }
    EXPECT_EQ(MvsnDecodeRuns(4, lit.data(), (int32_t)lit.size(), size), nullptr);
    BMIF *same = MvsnDecodeRuns(8, lit.data(), (int32_t)lit.size(), size);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(memcmp(same, b, size), 0);
    RasFree(same);
    // cut short: fewer bytes than the raw size is no picture
    EXPECT_EQ(MvsnDecodeRuns(8, lit.data(), (int32_t)lit.size() - 20, size), nullptr);
    RasFree(b);
}

BMIF *Gradient(int w, int h)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    uint8_t *p = RasBmifBits(b);
    int stride = RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w * 3; x++)
            p[y * stride + x] = (uint8_t)(x + y);
    return b;
}

TEST(MvsnCodec, ZlibBothWaysAndItsBounds)
{
    BMIF *b = Gradient(50, 40);
    int size = RasGetBMIFSize(b);
    uint8_t *coded = nullptr;
    int32_t codedSize = 0;
    ASSERT_EQ(MvsnEncodeZlib(b, &coded, &codedSize), 1);
    EXPECT_LT(codedSize, size);
    EXPECT_EQ(coded[0], 0x78);  // a zlib header
    BMIF *back = MvsnDecodeZlib(coded, codedSize, size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back, b, size), 0);
    RasFree(back);
    // a raw size that is not the stream's, a cut stream, a flipped byte: nothing
    EXPECT_EQ(MvsnDecodeZlib(coded, codedSize, size - 1), nullptr);
    EXPECT_EQ(MvsnDecodeZlib(coded, codedSize, size + 1), nullptr);
    EXPECT_EQ(MvsnDecodeZlib(coded, codedSize / 2, size), nullptr);
    coded[codedSize / 2] ^= 0x55;
    EXPECT_EQ(MvsnDecodeZlib(coded, codedSize, size), nullptr);
    RasFree(coded);
    // noise does not shrink: no zlib coding (the thumbnail is stored raw)
    uint32_t x = 12345;
    uint8_t *p = RasBmifBits(b);
    for (int i = 0; i < RasStride(50, 24) * 40; i++) {
        x = x * 1103515245u + 12345u;
        p[i] = (uint8_t)(x >> 16);
    }
    EXPECT_EQ(MvsnEncodeZlib(b, &coded, &codedSize), 0);
    EXPECT_EQ(coded, nullptr);
    RasFree(b);
}

TEST(MvsnCodec, DecodedHeaderMustFitTheRawSize)
{
    BMIF *b = Gradient(10, 10);
    int size = RasGetBMIFSize(b);
    BMIF *copy = MvsnDecodeRaw((const uint8_t *)b, size, size);
    ASSERT_NE(copy, nullptr);
    RasFree(copy);
    EXPECT_EQ(MvsnDecodeRaw((const uint8_t *)b, size, size - 1), nullptr);  // rows past the end
    EXPECT_EQ(MvsnDecodeRaw((const uint8_t *)b, size - 1, size), nullptr);  // data shorter than raw
    b->biBitCount = 7;
    EXPECT_EQ(MvsnDecodeRaw((const uint8_t *)b, size, size), nullptr);
    b->biBitCount = 24;
    b->biWidth = 100000;
    EXPECT_EQ(MvsnDecodeRaw((const uint8_t *)b, size, size), nullptr);
    RasFree(b);
}

TEST(MvsnCodec, JpegOfAPaletteThumbnailIsMadeAt24Bits)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 8, 70, 70);
    ASSERT_NE(b, nullptr);
    uint8_t *coded = nullptr;
    int32_t size = 0;
    ASSERT_EQ(MvsnEncodeJpeg(b, &coded, &size), 1);
    ASSERT_GT(size, 4);
    EXPECT_EQ(coded[0], 0xFF);
    EXPECT_EQ(coded[1], 0xD8);
    BMIF *back = MvsnDecodeJpeg(coded, size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->biBitCount, 24);
    EXPECT_EQ(back->biWidth, 70);
    RasFree(back);
    RasFree(coded);
    RasFree(b);
}

}  // namespace
