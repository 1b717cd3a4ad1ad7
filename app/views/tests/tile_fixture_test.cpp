// Bitmap files written by netpbm and ImageMagick (1, 4, 8, 24 and 32 bits, widths 1, 255,
// 256, 257 and 513) go into tiles and back out as the pixels netpbm's own decoder reads.
#include <gtest/gtest.h>

#include "tiles.h"
#include "testutil.h"
#include "tile_test_util.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string &name) { return std::string(PIX_FIXTURE_DIR) + "/tiles/" + name; }

// Decoded pixels, three bytes each in the order red, green, blue, top row first. A width of 0
// means that reading failed.
struct Ppm {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM with maxval 255.
Ppm ReadPpm(const std::string &path)
{
    Ppm p;
    std::vector<unsigned char> f = TestReadFile(path);
    // Only the first 64 bytes are parsed as text, since the header is short and the rest is
    // binary.
    std::string head(f.begin(), f.begin() + std::min<size_t>(f.size(), 64));
    std::istringstream in(head);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    if (magic != "P6" || maxval != 255)
        return Ppm();
    // Exactly one whitespace byte follows the maxval. Skipping more would be wrong, because the
    // first pixel byte may itself have the value of a space or newline.
    size_t start = (size_t)in.tellg() + 1;
    p.rgb.assign(f.begin() + start, f.end());
    // A file cut short or with bytes left over counts as unreadable.
    if (p.rgb.size() != (size_t)p.width * p.height * 3)
        return Ppm();
    return p;
}

TEST(TileFixtures, IndependentBitmapsIntoTilesAndBack)
{
    std::vector<unsigned char> text = TestReadFile(Fixture("manifest.txt"));
    ASSERT_FALSE(text.empty()) << "fixtures missing";
    std::istringstream manifest(std::string(text.begin(), text.end()));
    std::string name;
    int count = 0;
    while (manifest >> name) {
        SCOPED_TRACE(name);
        Ppm want = ReadPpm(Fixture(name + ".ppm"));
        ASSERT_GT(want.width, 0);
        std::vector<unsigned char> file = TestReadFile(Fixture(name + ".bmp"));
        // 14 bytes of file header and 40 of info header, so the reads at offsets 10 and 14 stay
        // inside the file.
        ASSERT_GT(file.size(), 54u);
        const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)(file.data() + 14);
        uint32_t offBits;
        memcpy(&offBits, file.data() + 10, 4);
        ASSERT_EQ(want.width, h->biWidth);
        ASSERT_EQ(want.height, h->biHeight);
        // header and rows as the file has them (two separate places)
        TileImage *t = TileImageCreate(24, h->biWidth, h->biHeight, 0, nullptr);
        ASSERT_NE(nullptr, t);
        TileImagePutDib(t, 0, 0, h->biWidth, h->biHeight, h, file.data() + offBits, 0, 0);
        BMIF *back = TileImageToDib(t);
        ASSERT_NE(nullptr, back);
        int wrong = 0;
        for (int y = 0; y < want.height; y++)
            for (int x = 0; x < want.width; x++) {
                const unsigned char *p = &want.rgb[((size_t)y * want.width + x) * 3];
                // Red goes to the high byte to match TestPixel24: bytes 10, 20, 30 give 0x0A141E.
                DWORD expect = (DWORD)p[0] << 16 | (DWORD)p[1] << 8 | p[2];
                // Wrong pixels are counted, so a bad picture gives one failure instead of
                // thousands.
                wrong += TestPixel24(back, x, y) != expect;
            }
        EXPECT_EQ(0, wrong);
        RasFree(back);
        TileImageFree(t);
        count++;
    }
    // Five depths times five widths. Without this a shortened manifest would pass unnoticed.
    EXPECT_EQ(25, count);
}

} // namespace
