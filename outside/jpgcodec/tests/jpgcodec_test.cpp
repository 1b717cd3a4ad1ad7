// The JPEG codec against files and decodes of the independent libjpeg tools; what it
// writes is checked by check_jpeg_outputs.sh after this program ran.
#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "jpg_decoder.h"
#include "jpg_encode.h"
#include "jpgcodec.h"
#include "jpgtestutil.h"
#include "testutil.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(JPG_FIXTURES) + "/" + name; }

// All outputs of one DecompJPG call, starting from recognisable values.
struct Decoded {
    BMIF *image = nullptr;
    int aux = -7;
    char *texts[5] = {};
    int unit = -7, xd = -7, yd = -7, progressive = -7, kind = -7;
    void *info = nullptr;
    int ok = 0;
    ~Decoded()
    {
        RasFree(image);
        for (char *t : texts)
            RasFree(t);
        RasFree(info);
    }
    void Run(const std::vector<unsigned char> &bytes)
    {
        ok = DecompJPG(bytes.data(), (int)bytes.size(), nullptr, &image, &aux, &texts[0], &texts[1],
                       &texts[2], &texts[3], &texts[4], &unit, &xd, &yd, &progressive, &kind, &info);
    }
    std::string Text(int i) const { return texts[i] ? texts[i] : "<null>"; }
};

// Batches of rows forced for one scope (JpgDecoderForceBatches), restored on the way out.
struct BatchesForced {
    BatchesForced(int mcuRows, int parts) { JpgDecoderForceBatches(mcuRows, parts); }
    ~BatchesForced() { JpgDecoderForceBatches(0, 1); }
};

struct DecodeCase {
    const char *file;
    int progressive;
};

class DecodeLikeDjpeg : public ::testing::TestWithParam<DecodeCase> {};

// Every channel of every pixel within 1 of djpeg's default decode, half-size chroma
// (smoothly widened) included.
TEST_P(DecodeLikeDjpeg, PixelsWithinOneOfDjpeg)
{
    Decoded d;
    d.Run(TestReadFile(Fixture(GetParam().file)));
    ASSERT_TRUE(d.ok);
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(d.image->biBitCount, 24);
    EXPECT_EQ(d.progressive, GetParam().progressive);
    RgbPicture want;
    std::string ref = std::string(GetParam().file);
    ref = ref.substr(0, ref.size() - 4) + ".ref.pnm";
    ASSERT_TRUE(ReadPnm(Fixture(ref), &want));
    RgbPicture got = FromBmif(d.image);
    ASSERT_GE(MaxChannelDiff(got, want), 0);
    EXPECT_LE(MaxChannelDiff(got, want), 1);
    EXPECT_EQ(d.kind, -7);  // no picture information: left as it was
    EXPECT_EQ(d.info, nullptr);
    // the pixels are our decoder's own (not the system decoder's it falls back on)
    std::vector<unsigned char> bytes = TestReadFile(Fixture(GetParam().file));
    BMIF *own = nullptr;
    ASSERT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &own), JpgDecodeOk);
    RgbPicture ownPixels = FromBmif(own);
    RasFree(own);
    EXPECT_EQ(MaxChannelDiff(ownPixels, got), 0);
}

// The SSE2 colour conversion gives the plain code's bytes, every row, the plain code's
// tail and the picture's edges included.
TEST_P(DecodeLikeDjpeg, VectorConversionGivesThePlainBytes)
{
    std::vector<unsigned char> bytes = TestReadFile(Fixture(GetParam().file));
    BMIF *vec = nullptr, *plain = nullptr;
    ASSERT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &vec), JpgDecodeOk);
    JpgDecoderForcePlain(1);
    JpgDecodeResult res = JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &plain);
    JpgDecoderForcePlain(0);
    ASSERT_EQ(res, JpgDecodeOk);
    ASSERT_EQ(vec->biSizeImage, plain->biSizeImage);
    EXPECT_EQ(memcmp(RasBmifBits(vec), RasBmifBits(plain), vec->biSizeImage), 0);
    RasFree(vec);
    RasFree(plain);
}

// Rows converted in batches of MCU rows, each batch split into parts with scratch rows of
// their own (as big pictures are on several threads; here in order), give the bytes of
// the decode one MCU row at a time: no row is converted before its samples (and the
// neighbours the widening looks into) are there, none twice over another's, none left out.
TEST_P(DecodeLikeDjpeg, BatchesGiveTheBytesOfTheRowByRowDecode)
{
    std::vector<unsigned char> bytes = TestReadFile(Fixture(GetParam().file));
    BMIF *want = nullptr;
    ASSERT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &want), JpgDecodeOk);
    const struct {
        int mcuRows, parts;
    } cases[] = {{1, 3}, {2, 2}, {2, 8}, {3, 5}, {4, 1}};
    for (auto &c : cases) {
        BatchesForced forced(c.mcuRows, c.parts);
        BMIF *got = nullptr;
        ASSERT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &got), JpgDecodeOk)
            << c.mcuRows << " MCU rows, " << c.parts << " parts";
        ASSERT_EQ(got->biSizeImage, want->biSizeImage);
        EXPECT_EQ(memcmp(RasBmifBits(got), RasBmifBits(want), want->biSizeImage), 0)
            << c.mcuRows << " MCU rows, " << c.parts << " parts";
        RasFree(got);
    }
    RasFree(want);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DecodeLikeDjpeg,
    ::testing::Values(DecodeCase{"base.jpg", 0}, DecodeCase{"prog.jpg", 1}, DecodeCase{"gray.jpg", 0},
                      DecodeCase{"full.jpg", 0}, DecodeCase{"fullprog.jpg", 1}, DecodeCase{"h2v1.jpg", 0},
                      DecodeCase{"h1v2.jpg", 0}, DecodeCase{"h2v1prog.jpg", 1},
                      DecodeCase{"grayprog.jpg", 1}, DecodeCase{"restart.jpg", 0},
                      DecodeCase{"restartprog.jpg", 1}, DecodeCase{"optimized.jpg", 0},
                      DecodeCase{"odd420.jpg", 0}, DecodeCase{"odd420prog.jpg", 1},
                      DecodeCase{"odd422.jpg", 0}, DecodeCase{"tiny420.jpg", 0},
                      DecodeCase{"tiny422.jpg", 0}, DecodeCase{"edges420.jpg", 0},
                      DecodeCase{"edges422.jpg", 0}, DecodeCase{"edges440.jpg", 0},
                      DecodeCase{"edgesrgb.jpg", 0}),
    [](const ::testing::TestParamInfo<DecodeCase> &i) {
        std::string n = i.param.file;
        return n.substr(0, n.size() - 4);
    });

// Files our decoder does not take reach the system's decoder, and its pixels come back as
// 24 bits, converted when it hands over another format (CMYK).
TEST(JpgCodec, FilesOurDecoderLeavesComeThroughTheSystemDecoder)
{
    struct {
        const char *file;
        const char *ref;
        int tolerance;  // (the system's CMYK conversion is not ImageMagick's to the bit)
    } cases[] = {{"arith.jpg", "arith.ref.pnm", 1}, {"cmyk.jpg", "cmyk.ref.pnm", 24}};
    for (auto &c : cases) {
        std::vector<unsigned char> bytes = TestReadFile(Fixture(c.file));
        BMIF *own = nullptr;
        EXPECT_NE(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &own), JpgDecodeOk) << c.file;
        RasFree(own);
        Decoded d;
        d.Run(bytes);
        ASSERT_TRUE(d.ok) << c.file;
        ASSERT_NE(d.image, nullptr) << c.file;
        EXPECT_EQ(d.image->biBitCount, 24) << c.file;
        RgbPicture want;
        ASSERT_TRUE(ReadPnm(Fixture(c.ref), &want)) << c.file;
        RgbPicture got = FromBmif(d.image);
        int diff = MaxChannelDiff(got, want);
        EXPECT_GE(diff, 0) << c.file << ": sizes differ";
        EXPECT_LE(diff, c.tolerance) << c.file;
    }
}

TEST(JpgCodec, JfifDensityComesBackAsWritten)
{
    struct {
        const char *file;
        int unit, x, y;
    } cases[] = {{"d0.jpg", 0, 1, 1}, {"d72.jpg", 1, 72, 72}, {"d28.jpg", 2, 28, 28},
                 {"d300x150.jpg", 1, 300, 150}};
    for (auto &c : cases) {
        Decoded d;
        d.Run(TestReadFile(Fixture(c.file)));
        ASSERT_TRUE(d.ok) << c.file;
        EXPECT_EQ(d.unit, c.unit) << c.file;
        EXPECT_EQ(d.xd, c.x) << c.file;
        EXPECT_EQ(d.yd, c.y) << c.file;
    }
}

TEST(JpgCodec, CommentsOfOtherToolsBecomeTheDescription)
{
    Decoded one;
    one.Run(TestReadFile(Fixture("comment.jpg")));
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.Text(4), "Hello from wrjpgcom");
    EXPECT_EQ(one.Text(0), "<null>");
    Decoded two;
    two.Run(TestReadFile(Fixture("comment2.jpg")));
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.Text(4), "Hello from wrjpgcom\r\nsecond line");
}

TEST(JpgCodec, ExifBlockIsTheWholeApp1Payload)
{
    std::vector<unsigned char> file = TestReadFile(Fixture("exif.jpg"));
    Decoded d;
    d.Run(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.kind, JPG_INFO_EXIF);
    ASSERT_NE(d.info, nullptr);
    uint32_t n;
    memcpy(&n, d.info, 4);
    const unsigned char *payload = (const unsigned char *)d.info + 4;
    ASSERT_GE(n, 6u);
    EXPECT_EQ(memcmp(payload, "Exif\0\0", 6), 0);
    // the same bytes stand in the file right after an APP1 marker and its length
    std::string hay(file.begin(), file.end());
    size_t at = hay.find(std::string((const char *)payload, n));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file[at - 4], 0xFF);
    EXPECT_EQ(file[at - 3], 0xE1);
    EXPECT_EQ((file[at - 2] << 8 | file[at - 1]), (int)n + 2);
    EXPECT_NE(hay.find("Pixtest"), std::string::npos);
}

TEST(JpgCodec, DamagedFilesFailAndTouchNoOutput)
{
    const char *bad[] = {"bad_hugesize.jpg", "bad_zeroheight.jpg", "bad_seglength.jpg",
                         "bad_components.jpg", "bad_trunc_half.jpg", "bad_trunc_head.jpg",
                         "bad_no_eoi.jpg", "bad_two_bytes.jpg", "bad_prog_trunc.jpg"};
    for (const char *f : bad) {
        std::vector<unsigned char> bytes = TestReadFile(Fixture(f));
        ASSERT_FALSE(bytes.empty()) << f;
        Decoded d;
        d.Run(bytes);
        EXPECT_EQ(d.ok, 0) << f;
        EXPECT_EQ(d.image, nullptr) << f;
        EXPECT_EQ(d.texts[4], nullptr) << f;
        EXPECT_EQ(d.unit, -7) << f;
        EXPECT_EQ(d.progressive, -7) << f;
    }
    Decoded none;
    none.ok = DecompJPG(nullptr, 0, nullptr, &none.image, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(none.ok, 0);
}

TEST(JpgCodec, BitFlipsInTheScanNeverCrash)
{
    for (const char *f : {"flip0.jpg", "flip1.jpg", "flip2.jpg"}) {
        Decoded d;
        d.Run(TestReadFile(Fixture(f)));
        if (d.ok) {
            ASSERT_NE(d.image, nullptr) << f;
            EXPECT_EQ(d.image->biWidth, 67) << f;
        } else {
            EXPECT_EQ(d.image, nullptr) << f;
        }
    }
}

// Cancelling through the progress callback fails the decode.
int CALLBACK CancelAtOnce(int, int) { return 0; }

TEST(JpgCodec, ProgressCanCancel)
{
    std::vector<unsigned char> bytes = TestReadFile(Fixture("base.jpg"));
    BMIF *img = nullptr;
    EXPECT_EQ(DecompJPG(bytes.data(), (int)bytes.size(), CancelAtOnce, &img, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(img, nullptr);
}

// Cancelling at any report of a decode in batches fails it with nothing left behind; the
// reports come in order and end at the picture's height.
int g_reports, g_cancelAt, g_lastDone, g_total;
int CALLBACK CancelAtReport(int total, int done)
{
    ++g_reports;
    EXPECT_GT(done, g_lastDone);
    EXPECT_LE(done, total);
    g_lastDone = done;
    g_total = total;
    return g_reports != g_cancelAt;
}

TEST(JpgCodec, BatchedDecodeCancelsAtAnyReport)
{
    for (const char *f : {"base.jpg", "prog.jpg", "h1v2.jpg"}) {
        std::vector<unsigned char> bytes = TestReadFile(Fixture(f));
        BatchesForced forced(1, 3);
        g_reports = g_lastDone = 0;
        g_cancelAt = -1;
        BMIF *img = nullptr;
        ASSERT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), CancelAtReport, &img), JpgDecodeOk) << f;
        RasFree(img);
        int reports = g_reports;
        EXPECT_EQ(g_lastDone, g_total) << f;
        ASSERT_GE(reports, 2) << f;
        for (int k = 1; k <= reports; ++k) {
            g_reports = g_lastDone = 0;
            g_cancelAt = k;
            img = nullptr;
            EXPECT_EQ(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), CancelAtReport, &img), JpgDecodeCancelled)
                << f << " at report " << k;
            EXPECT_EQ(img, nullptr) << f;
            EXPECT_EQ(g_reports, k) << f;
        }
    }
}

// Damaged and cut files fail cleanly when their rows go out in batches too (a batch is
// only converted once every block of it decoded).
TEST(JpgCodec, DamagedFilesFailInBatchesToo)
{
    const char *bad[] = {"bad_trunc_half.jpg", "bad_trunc_head.jpg", "bad_no_eoi.jpg", "bad_prog_trunc.jpg",
                         "bad_components.jpg"};
    for (int rows : {1, 2}) {
        BatchesForced forced(rows, 4);
        for (const char *f : bad) {
            std::vector<unsigned char> bytes = TestReadFile(Fixture(f));
            BMIF *img = nullptr;
            EXPECT_NE(JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &img), JpgDecodeOk) << f;
            EXPECT_EQ(img, nullptr) << f;
        }
        for (const char *f : {"flip0.jpg", "flip1.jpg", "flip2.jpg"}) {
            std::vector<unsigned char> bytes = TestReadFile(Fixture(f));
            BMIF *img = nullptr;
            if (JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &img) == JpgDecodeOk) {
                ASSERT_NE(img, nullptr) << f;
                EXPECT_EQ(img->biWidth, 67) << f;
            } else {
                EXPECT_EQ(img, nullptr) << f;
            }
            RasFree(img);
        }
    }
}

// Encodes the fixture picture and keeps the file for the independent check.
struct EncodeCase {
    const char *name;
    int quality;
    int progressive;
    int unit, x, y;
    bool texts;
    bool exif;
};

class EncodeRoundTrip : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeRoundTrip, WritesWhatItWasToldAndReadsBack)
{
    const EncodeCase &c = GetParam();
    RgbPicture src;
    ASSERT_TRUE(ReadPnm(Fixture("src.ppm"), &src));
    BMIF *bmif = ToBmif(src);
    ASSERT_NE(bmif, nullptr);
    void *exif = nullptr;
    int kind = 0;
    if (c.exif) {
        std::vector<unsigned char> f = TestReadFile(Fixture("exif.jpg"));
        ASSERT_TRUE(DecompJPG(f.data(), (int)f.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &kind, &exif));
    }
    void *data = nullptr;
    int size = 0;
    int ok = c.texts ? CompJPG(bmif, c.quality, "A. Writer", "Plasma", "(C) Nobody", "Sketchery",
                               "A picture\r\nwith two lines", c.unit, c.x, c.y, c.progressive ? -1 : 0,
                               kind, exif, &data, &size)
                     : CompJPG(bmif, c.quality, nullptr, nullptr, nullptr, nullptr, nullptr, c.unit, c.x,
                               c.y, c.progressive ? -1 : 0, kind, exif, &data, &size);
    ASSERT_TRUE(ok);
    ASSERT_GT(size, 100);
    std::string out = TestWorkPath(std::string("enc/") + c.name + ".jpg");
    ASSERT_TRUE(TestWriteFile(out, data, size));

    Decoded d;
    d.Run(std::vector<unsigned char>((unsigned char *)data, (unsigned char *)data + size));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.progressive, c.progressive);
    EXPECT_EQ(d.unit, c.unit);
    EXPECT_EQ(d.xd, c.x);
    EXPECT_EQ(d.yd, c.y);
    if (c.texts) {
        EXPECT_EQ(d.Text(0), "A. Writer");
        EXPECT_EQ(d.Text(1), "Plasma");
        EXPECT_EQ(d.Text(2), "(C) Nobody");
        EXPECT_EQ(d.Text(3), "Sketchery");
        EXPECT_EQ(d.Text(4), "A picture\r\nwith two lines");
    } else {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.texts[i], nullptr);
    }
    if (c.exif) {
        ASSERT_NE(d.info, nullptr);
        uint32_t a, b;
        memcpy(&a, exif, 4);
        memcpy(&b, d.info, 4);
        ASSERT_EQ(a, b);
        EXPECT_EQ(memcmp(exif, d.info, a + 4), 0);
    }
    RgbPicture got = FromBmif(d.image);
    double mean = MeanChannelDiff(got, src);
    EXPECT_GE(mean, 0);
    if (c.quality >= 30) {
        EXPECT_LT(mean, 12.0);
    }  // a noisy picture: the independent check compares with cjpeg
    WritePpm(TestWorkPath(std::string("enc/") + c.name + ".ours.ppm"), got);
    RasFree(data);
    RasFree(exif);
    RasFree(bmif);
}

INSTANTIATE_TEST_SUITE_P(
    Files, EncodeRoundTrip,
    ::testing::Values(EncodeCase{"base_q85", 85, 0, 1, 72, 72, true, true},
                      EncodeCase{"prog_q85", 85, 1, 1, 72, 72, true, true},
                      EncodeCase{"base_q30_cm", 30, 0, 2, 28, 28, false, false},
                      EncodeCase{"prog_q100_none", 100, 1, 0, 1, 1, false, false},
                      EncodeCase{"base_q1", 1, 0, 0, 1, 1, false, false}),
    [](const ::testing::TestParamInfo<EncodeCase> &i) { return std::string(i.param.name); });

TEST(JpgCodec, OddSizesAndTinyPicturesEncode)
{
    for (int w : {1, 7, 8, 9, 16, 17, 33})
        for (int h : {1, 5, 16, 31}) {
            RgbPicture p;
            p.width = w;
            p.height = h;
            p.rgb.resize((size_t)w * h * 3);
            for (size_t i = 0; i < p.rgb.size(); ++i)
                p.rgb[i] = (unsigned char)(i * 37 % 251);
            BMIF *b = ToBmif(p);
            for (int prog : {0, -1}) {
                void *data = nullptr;
                int size = 0;
                ASSERT_TRUE(CompJPG(b, 90, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1, prog, 0,
                                    nullptr, &data, &size))
                    << w << "x" << h;
                Decoded d;
                d.Run(std::vector<unsigned char>((unsigned char *)data, (unsigned char *)data + size));
                ASSERT_TRUE(d.ok) << w << "x" << h << " prog " << prog;
                EXPECT_EQ(d.image->biWidth, w);
                EXPECT_EQ(d.image->biHeight, h);
                if (w == 17 && h == 31)
                    TestWriteFile(TestWorkPath(prog ? "enc/odd_prog.jpg" : "enc/odd_base.jpg"), data, size);
                RasFree(data);
            }
            RasFree(b);
        }
}

TEST(JpgCodec, EncoderRefusesWhatIsNot24Bits)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 8, 4, 4);
    void *data = nullptr;
    int size = 0;
    EXPECT_EQ(CompJPG(b, 75, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1, 0, 0, nullptr, &data,
                      &size),
              0);
    EXPECT_EQ(data, nullptr);
    RasFree(b);
    EXPECT_EQ(CompJPG(nullptr, 75, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1, 0, 0, nullptr,
                      &data, &size),
              0);
}

// A picture with flat areas (long zero runs, equal DCs), smooth ramps and noise (long
// blocks, many extra bits) side by side, so that every band edge meets a change.
RgbPicture MixedPicture(int w, int h)
{
    RgbPicture p;
    p.width = w;
    p.height = h;
    p.rgb.resize((size_t)w * h * 3);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *px = &p.rgb[((size_t)y * w + x) * 3];
            int area = (x / 24 + y / 20) % 3;
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                px[c] = area == 0   ? (unsigned char)(40 + 90 * c)
                        : area == 1 ? (unsigned char)((x * 3 + y * (c + 1)) & 255)
                                    : (unsigned char)(seed >> 24);
            }
        }
    return p;
}

// The encoder makes its blocks and symbols in bands of MCU rows (on several threads for
// big pictures) and joins them: the file must be the same however high the bands are,
// the DC prediction and the bits running on across every edge as in one band. The
// baseline and progressive files hold the same coefficients, coded apart: they decode to
// the same pixels.
TEST(JpgCodec, BandsOfAnyHeightWriteTheSameFile)
{
    struct Size {
        int w, h;
    };
    // (6 MCUs a row, the last strip of conversion partly filled; 11 MCU rows, the last
    // part picture; a single MCU column; a single MCU row)
    for (Size sz : {Size{90, 170}, Size{16, 100}, Size{200, 9}}) {
        BMIF *b = ToBmif(MixedPicture(sz.w, sz.h));
        ASSERT_NE(b, nullptr);
        for (int quality : {100, 75, 3}) {
            RgbPicture decoded[2];  // of the baseline and the progressive file
            for (int prog : {0, -1}) {
                std::vector<unsigned char> files[2];
                for (int rows : {64, 1, 2, 3, 4, 5}) {
                    JpgEncodeForceBandRows(rows);
                    void *data = nullptr;
                    int size = 0;
                    int ok = CompJPG(b, quality, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1, prog, 0,
                                     nullptr, &data, &size);
                    JpgEncodeForceBandRows(0);
                    ASSERT_TRUE(ok) << sz.w << "x" << sz.h << " q" << quality << " rows " << rows;
                    files[rows != 64].assign((unsigned char *)data, (unsigned char *)data + size);
                    RasFree(data);
                    if (rows == 64) {
                        Decoded d;
                        d.Run(files[0]);
                        ASSERT_TRUE(d.ok) << sz.w << "x" << sz.h << " q" << quality << " prog " << prog;
                        decoded[prog ? 1 : 0] = FromBmif(d.image);
                    } else {
                        EXPECT_TRUE(files[1] == files[0])
                            << sz.w << "x" << sz.h << " q" << quality << " prog " << prog << " rows " << rows;
                    }
                }
            }
            EXPECT_EQ(MaxChannelDiff(decoded[0], decoded[1]), 0) << sz.w << "x" << sz.h << " q" << quality;
        }
        RasFree(b);
    }
}

}  // namespace
