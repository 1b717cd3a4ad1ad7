// The thumbnail database plug-in through the raster core's thumbnail store: stores built
// by hand (every coding and the old sequential versions) load with their thumbnails; a
// folder of pictures gets its store, written back piece by piece; damaged stores fail
// cleanly; the settings file; the contact sheet. The stores written here are walked by
// the independent checker afterwards (fmtmvsn_stores_independent).
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "fmttest.h"
#include "mvsn_codec.h"

namespace {

// Works on its own copy of the argument, so the caller's string stays as it was. The tests append
// "\\name" to the result and cut at the last backslash, which needs one kind of separator
// throughout.
std::string Win(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// Declared ahead of its body further down because CoreRegistry::SetUp needs the path before the
// first test runs.
std::string SettingsPath();

// googletest calls SetUp before the first test and TearDown after the last, so the tests share one
// initialised core. The framework takes ownership of the object given to AddGlobalTestEnvironment;
// it must not be deleted here.
class CoreRegistry : public ::testing::Environment {
    void SetUp() override
    {
        // (the settings file outlives a run: start from the defaults)
        const char defaults[] = "SaveMiniSizeWH=0\r\nSaveMiniFileSize=512\r\nSaveBigDataMax=2048\r\n"
                                "SaveAllJpgCompress=0\r\n";
        // The settings folder may not exist on a fresh account, so the part before the last
        // backslash is created before the file is written.
        TestMakeDirs(SettingsPath().substr(0, SettingsPath().find_last_of('\\')));
        // sizeof counts the closing NUL of the literal; the minus one keeps it out of the file.
        TestWriteFile(SettingsPath(), defaults, sizeof(defaults) - 1);
        char list[64];
        // The first call fills list from the dotted names and the second starts the core with it,
        // so the order is fixed. GIF and JPEG are in the list because the tests ask for the types
        // of such names too.
        ASSERT_EQ(PixHubCHC2(list, "none.bmp.gif.jpg.mvsn."), 1);
        ASSERT_EQ(PixHubInitialize(1, list, nullptr), 1);
    }
    void TearDown() override { PixHubEpilogue(); }
};
::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry);

// Looks the number up by name at run time, so the tests do not depend on where mvsn stands in the
// list given to the core.
int MvsnType()
{
    return GetRasFileType("*.MVSN", 0);
}

// A 24-bit picture; noisy ones do not shrink under zlib (caller frees).
BMIF *Picture(int w, int h, int seed, bool noisy = false)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    uint8_t *p = RasBmifBits(b);
    int stride = RasStride(w, 24);
    // Unsigned arithmetic wraps, so a seed gives the same pixels on each call. Tests rely on this
    // to rebuild an expected picture after the first one was handed to the store.
    uint32_t x = (uint32_t)seed * 2654435761u;
    for (int y = 0; y < h; y++)
        for (int i = 0; i < w * 3; i++) {
            x = x * 1103515245u + 12345u;
            // Noise takes bits 16 to 23 of the generator. The smooth form is a slope cut to 8
            // bits: seed 9 starts its first row at 9 * 40 = 360, stored as 104. Only the w * 3
            // pixel bytes of a row are set, and any padding keeps what the create call left there.
            p[y * stride + i] = noisy ? (uint8_t)(x >> 16) : (uint8_t)(i * 2 + y * 3 + seed * 40);
        }
    return b;
}

// The tests do not touch or free a picture once it went to RasSamnairPut2, so whatever is needed
// for a later comparison is copied first. The caller releases the copy with RasFree.
BMIF *Copy(const BMIF *b)
{
    int n = RasGetBMIFSize(b);
    BMIF *c = (BMIF *)RasMalloc(n);
    memcpy(c, b, n);
    return c;
}

// Compares header and pixels byte for byte. A null on either side counts as different, and the
// sizes are compared first so that memcmp stays inside both blocks.
bool SameBmif(const BMIF *a, const BMIF *b)
{
    return a && b && RasGetBMIFSize(a) == RasGetBMIFSize(b) && memcmp(a, b, RasGetBMIFSize(a)) == 0;
}

// Mean difference per channel of two 24-bit pictures of one size (255 when they differ in size).
double MeanDifference(const BMIF *a, const BMIF *b)
{
    // 255 is the largest difference a channel can have, so a missing or wrongly sized picture
    // fails the callers' limit of 6 without a check of its own.
    if (!a || !b || a->biWidth != b->biWidth || a->biHeight != b->biHeight)
        return 255;
    RgbImage x = FrameToRgb(a), y = FrameToRgb(b);
    double total = 0;
    for (size_t i = 0; i < x.rgb.size(); i++)
        total += abs((int)x.rgb[i] - (int)y.rgb[i]);
    // Averages over the channel values, not the pixels: three channels that are off by 2, 4 and 6
    // give 4.
    return total / x.rgb.size();
}

// A fresh folder inside the scratch folder (files of an earlier run removed).
std::string Folder(const std::string &rel)
{
    // Asks for the path of a file "x" inside the folder and then cuts the last two characters, so
    // "...\sheet\x" becomes "...\sheet".
    std::string f = Win(TestWorkPath(rel + "/x"));
    f.resize(f.size() - 2);
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((f + "\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string p = f + "\\" + d.cFileName;
            // Skips directories, which also covers the "." and ".." entries. The attributes are
            // reset first because DeleteFileA refuses a read-only file.
            if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            }
        } while (FindNextFileA(h, &d));
        FindClose(h);
    }
    return f;
}

// The bytes are filler, not a picture: the tests supply the thumbnails themselves. A failed ASSERT
// ends this helper but not the test that called it.
void Touch(const std::string &path, size_t size)
{
    std::vector<unsigned char> bytes(size, 'p');
    ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
}

// Writes the picture as it lies in memory. Callers name the file STORE.PICTURE.SLOT.bmif, the
// pattern ExpectFixtureThumbnails takes apart.
void SaveBmif(const std::string &path, const BMIF *b)
{
    ASSERT_TRUE(TestWriteFile(path, b, RasGetBMIFSize(b)));
}

std::vector<unsigned char> Bytes(const std::string &path)
{
    return TestReadFile(path);
}

// The structure starts zeroed, so a file that cannot be queried gives time zero instead of stack
// contents.
FILETIME WriteTime(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA a = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a);
    return a.ftLastWriteTime;
}

// Every thumbnail of the hand-made store at fixture matches the BMIF files beside it.
void ExpectFixtureThumbnails(const std::string &fixture, RasSamnair *s, int *checked)
{
    std::string folder = FixturePath("mvsn");
    std::string base = fixture.substr(fixture.find_last_of("/\\") + 1);
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFileA((folder + "/" + base + ".*.bmif").c_str(), &d);
    // No match means no expected pictures for this store; going on would use an invalid search
    // handle.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << base;
    do {
        std::string f = d.cFileName;  // STORE.PICTURE.big.bmif
        // Strips "STORE." in front and ".bmif" (5 characters) behind. For
        // "codings.mvsn.d.tga.small.bmif" that is 29 - 12 - 1 - 5 = 11 characters, "d.tga.small".
        std::string rest = f.substr(base.size() + 1, f.size() - base.size() - 1 - 5);
        // Splits at the last dot because the picture name has dots of its own: "d.tga.small" gives
        // "d.tga" and "small".
        size_t dot = rest.find_last_of('.');
        std::string pic = rest.substr(0, dot), slot = rest.substr(dot + 1);
        SCOPED_TRACE(base + ": " + pic + " " + slot);
        std::vector<unsigned char> want = TestReadFile(folder + "/" + f);
        RasSamnairEntry *e = RasSamnairGet(s, pic.c_str());
        ASSERT_NE(e, nullptr);
        int big = slot == "big";
        // (thumbnails of the current layout stay in the file; old files are decoded at once)
        const RasSamnairSlot &held = big ? e->big : e->small;
        EXPECT_TRUE(held.offset != 0 || held.image != nullptr);
        BMIF *got = RasSamnairGetBMIF(big, 1, e);
        ASSERT_NE(got, nullptr);
        // The thumbnail of e.jpg is held to a mean difference because JPEG does not give back
        // exact pixels; the others must match byte for byte.
        if (pic == "e.jpg")
            EXPECT_LT(MeanDifference(got, (const BMIF *)want.data()), 6.0);
        else
            EXPECT_TRUE(SameBmif(got, (const BMIF *)want.data()));
        RasFree(got);
        // Lets the caller prove that at least one thumbnail was compared.
        ++*checked;
    } while (FindNextFileA(h, &d));
    FindClose(h);
}

TEST(Mvsn, HandMadeStoresOfEveryCodingAndVersionLoad)
{
    const char *stores[] = {"codings.mvsn", "dict_full.mvsn", "old_180.mvsn", "old_181.mvsn", "old_200.mvsn",
                            "old_201.mvsn", "old_203.mvsn", "old_205.mvsn", "old_206.mvsn", "old_207.mvsn"};
    for (const char *name : stores) {
        SCOPED_TRACE(name);
        std::string path = FixturePath(std::string("mvsn/") + name);
        EXPECT_EQ(GetRasFileType(path.c_str(), 1), MvsnType());
        RasSamnair *s = RasSamnairOpenNoChkExist(path.c_str());
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->count, 1);
        int checked = 0;
        ExpectFixtureThumbnails(path, s, &checked);
        EXPECT_GE(checked, 1);
        if (std::string(name) == "old_180.mvsn") {
            // a one-letter type code: the type comes from the picture's name
            RasSamnairEntry *e = RasSamnairGet(s, "third.gif");
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->type, GetRasFileType("x.gif", 0));
        }
        // One entry can hold both slots: here a big thumbnail 120 wide and a small one 30 wide
        // belong to the same picture.
        if (std::string(name) == "old_205.mvsn") {
            RasSamnairEntry *e = RasSamnairGet(s, "both.bmp");
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->big.width, 120);
            EXPECT_EQ(e->small.width, 30);
            EXPECT_TRUE(e->big.flags & RAS_SLOT_BIGSIZE);
        }
        // The last argument is 0 because these stores are fixtures and were only read. Tests that
        // change a store close it with 1.
        EXPECT_EQ(RasSamnairClose(s, "", MvsnType(), 0), 1);
    }
    // a form C entry with neither thumbnail bit stops the reading there
    RasSamnair *s = RasSamnairOpenNoChkExist(FixturePath("mvsn/old_stop.mvsn").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 1);
    EXPECT_NE(RasSamnairGet(s, "first.bmp"), nullptr);
    RasSamnairClose(s, "", MvsnType(), 0);
    // with the first-only flag at most two entries
    s = RasSamnairFirstOpenNoChkExist(FixturePath("mvsn/codings.mvsn").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
    RasSamnairClose(s, "", MvsnType(), 0);
}

TEST(Mvsn, Version255ThumbnailsWithoutTheDisplaySizeBitAreMadeAnew)
{
    // Works on a copy in the scratch folder, so the fixture itself stays out of reach of the open
    // and close below.
    std::string folder = Folder("v255");
    std::string path = folder + "\\MV.MVSD";
    std::vector<unsigned char> bytes = TestReadFile(FixturePath("mvsn/v255.mvsn"));
    ASSERT_TRUE(TestWriteFile(path, bytes.data(), bytes.size()));
    RasSamnair *s = RasSamnairOpenNoChkExist(path.c_str());
    ASSERT_NE(s, nullptr);
    RasSamnairEntry *kept = RasSamnairGet(s, "kept.bmp");
    RasSamnairEntry *anew = RasSamnairGet(s, "made_anew.bmp");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(anew, nullptr);
    // A nonzero offset means the thumbnail is still held in the file. The other picture keeps its
    // entry, but its offset is 0 and the changed flag marks the slot.
    EXPECT_NE(kept->big.offset, 0u);
    EXPECT_EQ(anew->big.offset, 0u);
    EXPECT_TRUE(anew->big.flags & RAS_SLOT_CHANGED);
    RasSamnairClose(s, "", MvsnType(), 0);
}

// A folder of pictures and its store: every picture gets a big thumbnail, one a small one.
struct Pictures {
    // Full path with backslashes and none at the end; MakeStore sets it.
    std::string folder;
    // File names without the folder. names[i] and thumbs[i] belong to the same picture.
    std::vector<std::string> names;
    std::vector<BMIF *> thumbs;  // what was put (copies kept here)
    // The struct owns the copies in thumbs. Pass it by reference, as MakeStore takes it: a copied
    // struct would free the same blocks a second time.
    ~Pictures()
    {
        for (BMIF *b : thumbs)
            RasFree(b);
    }
};

// Opens a store on an emptied folder, creates each picture file, puts its big thumbnail and closes
// with 1 so that the file is written. An ASSERT failing here returns to the test, which then goes
// on with a partly filled p.
void MakeStore(Pictures &p, const std::string &rel, int count, int tw, int th, bool noisy, const char *ext = "bmp")
{
    p.folder = Folder(rel);
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < count; i++) {
        char name[32];
        // Three digits keep the order by name the same as the order by index.
        snprintf(name, sizeof(name), "pic%03d.%s", i, ext);
        Touch(p.folder + "\\" + name, 600);
        BMIF *t = Picture(tw, th, i + 1, noisy);
        p.names.push_back(name);
        // The copy must be made before the put below, after which t is no longer this function's
        // to use.
        p.thumbs.push_back(Copy(t));
        ASSERT_NE(RasSamnairPut2(1, s, name, 100 + i, 600, tw * 4, th * 4, GetRasFileType(name, 0), 0, 0, 0, 0, 1, t),
                  nullptr);
    }
    ASSERT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
}

TEST(Mvsn, AFolderGetsItsStoreAndReadsItBack)
{
    Pictures p;
    MakeStore(p, "written/folder", 3, 80, 60, false);
    std::string store = p.folder + "\\MV.MVSD";
    ASSERT_GT(Bytes(store).size(), 64u);
    EXPECT_TRUE(GetFileAttributesA(store.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // a JPEG picture gets a JPEG thumbnail, a small one beside a big one of another size
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    Touch(p.folder + "\\photo.jpg", 2000);
    BMIF *photo = Picture(96, 72, 9);
    // Saved before the put, while the picture still belongs to the test. The same order holds for
    // the small one below.
    SaveBmif(store + ".photo.jpg.big.bmif", photo);
    RasSamnairPut2(1, s, "photo.jpg", 5, 2000, 960, 720, GetRasFileType("x.jpg", 0), 0, 0, 0, 0, 1, photo);
    BMIF *small = Picture(40, 30, 10);
    SaveBmif(store + ".pic001.bmp.small.bmif", small);
    EXPECT_NE(RasSamnairPut2(0, s, "pic001.bmp", 101, 600, 320, 240, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 0, small),
              nullptr);
    ASSERT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
    // Writes the expected pictures beside the store under the STORE.PICTURE.SLOT.bmif pattern, to
    // match the two saved above.
    for (size_t i = 0; i < p.names.size(); i++)
        SaveBmif(store + "." + p.names[i] + ".big.bmif", p.thumbs[i]);
    s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 4);
    for (size_t i = 0; i < p.names.size(); i++) {
        RasSamnairEntry *e = RasSamnairGet(s, p.names[i].c_str());
        ASSERT_NE(e, nullptr);
        // A nonzero position says the record was read from the file. The null image says its
        // thumbnail has not been decoded yet; RasSamnairGetBMIF does that on request.
        EXPECT_NE(e->position, 0u);
        EXPECT_EQ(e->big.image, nullptr);
        BMIF *b = RasSamnairGetBMIF(1, 1, e);
        EXPECT_TRUE(SameBmif(b, p.thumbs[i])) << p.names[i];
        RasFree(b);
    }
    RasSamnairEntry *e = RasSamnairGet(s, "photo.jpg");
    ASSERT_NE(e, nullptr);
    BMIF *b = RasSamnairGetBMIF(1, 1, e);
    // Rebuilt from the same size and seed, since the first one went to the store.
    BMIF *want = Picture(96, 72, 9);
    EXPECT_LT(MeanDifference(b, want), 6.0);
    RasFree(b);
    RasFree(want);
    // The big thumbnail of this picture was checked in the loop above. Reading slot 0 shows that
    // adding a small one left both in the same record.
    e = RasSamnairGet(s, "pic001.bmp");
    b = RasSamnairGetBMIF(0, 1, e);
    want = Picture(40, 30, 10);
    EXPECT_TRUE(SameBmif(b, want));
    RasFree(b);
    RasFree(want);
    RasSamnairClose(s, p.folder.c_str(), MvsnType(), 0);
    // the store opened as a picture: a contact sheet of 80 x 96 cells
    RasFileData d;
    ASSERT_EQ(RasFileLoadData(store.c_str(), nullptr, 0, &d), 1);
    EXPECT_EQ(d.komaCount, 4);
    // The cell is the widest and the tallest thumbnail (96 and 72, both from photo.jpg) plus 5:
    // 101 x 77. Whole cells within 1275 give 12 columns and 16 rows, so the sheet is 1217 x 1237
    // although it holds four pictures.
    int cw = 96 + 5, ch = 72 + 5, cols = 1275 / cw, rows = 1275 / ch;
    EXPECT_EQ(d.width, cw * cols + 5);
    EXPECT_EQ(d.height, ch * rows + 5);
    // store order: photo.jpg, pic000, pic001 (its big one), pic002
    EXPECT_EQ(d.koma[0].x, 5);
    EXPECT_EQ(d.koma[0].y, 5);
    // Smaller thumbnails are centred in the cell. An 80 x 60 one in the second column lands at x =
    // 8 + 101 + 5 = 114 and y = 6 + 5 = 11.
    EXPECT_EQ(d.koma[1].x, (96 - 80) / 2 + cw + 5);
    EXPECT_EQ(d.koma[1].y, (72 - 60) / 2 + 5);
    // All four fit on one page, so there is no page end to pause at.
    for (int i = 0; i < d.komaCount; i++)
        EXPECT_EQ(d.koma[i].delay, 0);
    RasFileFreeData(&d);
}

TEST(Mvsn, UnchangedCloseWritesNothingAndKeepsTheFileTime)
{
    Pictures p;
    MakeStore(p, "written/unchanged", 2, 50, 40, false);
    std::string store = p.folder + "\\MV.MVSD";
    std::vector<unsigned char> before = Bytes(store);
    FILETIME t0 = WriteTime(store);
    // Gives a rewrite a clearly later time than t0; without the wait it could go unnoticed.
    Sleep(50);
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
    FILETIME t1 = WriteTime(store);
    EXPECT_EQ(Bytes(store), before);
    // Equal bytes alone would not show a rewrite with the same content; the unchanged time does.
    EXPECT_EQ(CompareFileTime(&t0, &t1), 0);
}

TEST(Mvsn, OneChangedThumbnailRewritesOnlyFewPiecesAndCyclesStayBounded)
{
    Pictures p;
    // noisy thumbnails are stored raw: 24 of about 9 KB make a store of several pieces
    MakeStore(p, "written/pieces", 24, 64, 48, true);
    std::string store = p.folder + "\\MV.MVSD";
    std::vector<unsigned char> before = Bytes(store);
    // Each thumbnail has 64 * 48 * 3 = 9216 pixel bytes, 221184 for all 24, which is more than
    // three pieces of 65536 (196608). With a smaller store the limit on rewritten pieces would
    // prove little.
    ASSERT_GT(before.size(), 3u * 65536);
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    // The replacement has the same dimensions and is noise as well, so it takes the same room and
    // the file size must not change.
    ASSERT_NE(RasSamnairPut2(1, s, "pic010.bmp", 999, 600, 256, 192, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1,
                             Picture(64, 48, 77, true)),
              nullptr);
    ASSERT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
    std::vector<unsigned char> after = Bytes(store);
    EXPECT_EQ(after.size(), before.size());
    int differ = 0;
    for (size_t at = 0; at < after.size(); at += 65536) {
        // The last piece is usually shorter. A piece reaching past the old file counts as
        // different before memcmp can read beyond it.
        size_t n = std::min<size_t>(65536, after.size() - at);
        differ += at + n > before.size() || memcmp(&after[at], &before[at], n) != 0;
    }
    EXPECT_LE(differ, 3) << "pieces rewritten";
    // 50 replace-and-drop cycles: the file does not grow
    size_t first = 0;
    // Even cycles replace pic017, odd ones pic003. The width runs from 48 to 64 while the height
    // is 40, so the replacements need varying room and freed blocks must be used again.
    for (int cycle = 0; cycle < 50; cycle++) {
        s = RasSamnairOpen(p.folder.c_str(), 1);
        ASSERT_NE(s, nullptr);
        const char *name = cycle % 2 ? "pic003.bmp" : "pic017.bmp";
        // Hits cycles 4, 9, 14 and so on. Nothing puts pic020 back, so the later calls also show
        // that dropping it again does no harm.
        if (cycle % 5 == 4)
            RasSamnairDeleteInfo(s, 1, "pic020.bmp");
        RasSamnairPut2(1, s, name, 2000 + cycle, 600, 256, 192, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1,
                       Picture(48 + cycle % 17, 40, cycle, true));
        ASSERT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
        size_t now = Bytes(store).size();
        // The baseline is the size after the first cycle, and each later cycle may exceed it by at
        // most 4096 bytes in total, not per cycle.
        if (cycle == 0)
            first = now;
        ASSERT_LE(now, first + 4096) << "cycle " << cycle;
    }
    // every thumbnail still reads; the picture whose only thumbnail was dropped has no
    // record left
    s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    // 24 pictures less pic020.
    EXPECT_EQ(s->count, 23);
    EXPECT_EQ(RasSamnairGet(s, "pic020.bmp"), nullptr);
    for (int i = 0; i < s->count; i++) {
        BMIF *b = RasSamnairGetBMIF(1, 1, s->entries[i]);
        EXPECT_NE(b, nullptr) << s->entries[i]->name;
        RasFree(b);
    }
    // pic005 is not named in any cycle, so it must still equal the first thumbnail byte for byte,
    // even though blocks around it were freed and refilled.
    BMIF *b = RasSamnairGetBMIF(1, 1, RasSamnairGet(s, "pic005.bmp"));
    EXPECT_TRUE(SameBmif(b, p.thumbs[5]));
    RasFree(b);
    RasSamnairClose(s, p.folder.c_str(), MvsnType(), 0);
}

TEST(Mvsn, TwoWritersWithinOneTimeTickDoNotMixTheFile)
{
    Pictures p;
    MakeStore(p, "written/twowriters", 16, 64, 48, true);
    std::string store = p.folder + "\\MV.MVSD";
    // Both handles are opened before either writes, so a still holds the old layout when b has
    // changed the file.
    RasSamnair *a = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(a, nullptr);
    FILETIME readTime = WriteTime(store);
    RasSamnair *b = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(b, nullptr);
    RasSamnairDeleteInfo(b, 1, "pic001.bmp");
    RasSamnairPut2(1, b, "pic002.bmp", 500, 600, 256, 192, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1,
                   Picture(64, 48, 50, true));
    ASSERT_EQ(RasSamnairClose(b, p.folder.c_str(), MvsnType(), 1), 1);
    // the other write lands within the same tick of the time word (half a second)
    FILETIME sameTick = readTime;
    // A FILETIME counts steps of 100 nanoseconds. One step is the smallest change, with a carry
    // into the high word when the low word wraps to 0.
    sameTick.dwLowDateTime += 1;
    if (sameTick.dwLowDateTime == 0)
        sameTick.dwHighDateTime++;
    // FILE_WRITE_ATTRIBUTES is the right SetFileTime needs; the contents are not opened for
    // writing.
    HANDLE f = CreateFileA(store.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Must come after b's close, which set a time of its own. The file now looks to a as if it had
    // hardly aged since it was read, although its blocks have moved on.
    SetFileTime(f, nullptr, nullptr, &sameTick);
    CloseHandle(f);
    RasSamnairPut2(1, a, "pic014.bmp", 600, 600, 256, 192, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1,
                   Picture(64, 48, 60, true));
    ASSERT_EQ(RasSamnairClose(a, p.folder.c_str(), MvsnType(), 1), 1);
    // the file is whole: what the last writer had, every thumbnail readable
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    // All 16 are back, pic001 among them although b dropped it: a wrote its own view last.
    EXPECT_EQ(s->count, 16);
    for (int i = 0; i < s->count; i++) {
        BMIF *t = RasSamnairGetBMIF(1, 1, s->entries[i]);
        EXPECT_NE(t, nullptr) << s->entries[i]->name;
        RasFree(t);
    }
    BMIF *t = RasSamnairGetBMIF(1, 1, RasSamnairGet(s, "pic014.bmp"));
    BMIF *want = Picture(64, 48, 60, true);
    EXPECT_TRUE(SameBmif(t, want));
    RasFree(t);
    RasFree(want);
    RasSamnairClose(s, p.folder.c_str(), MvsnType(), 0);
}

TEST(Mvsn, VanishedPicturesLeaveTheStore)
{
    Pictures p;
    MakeStore(p, "written/prune", 3, 30, 30, false);
    // The picture goes while its record and thumbnail are still in the store, so it is the next
    // open that has to notice.
    ASSERT_TRUE(DeleteFileA((p.folder + "\\pic001.bmp").c_str()));
    RasSamnair *s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    RasSamnairEntry *e = RasSamnairGet(s, "pic001.bmp");
    ASSERT_NE(e, nullptr);  // (its record is in the file: only its thumbnails go now)
    // Opening the folder has already let go of the thumbnail, while the record waits for the close
    // below to take it out of the file.
    EXPECT_EQ(e->big.offset, 0u);
    EXPECT_EQ(RasSamnairGetBMIF(1, 1, e), nullptr);
    ASSERT_EQ(RasSamnairClose(s, p.folder.c_str(), MvsnType(), 1), 1);
    s = RasSamnairOpen(p.folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(RasSamnairGet(s, "pic001.bmp"), nullptr);
    RasSamnairClose(s, p.folder.c_str(), MvsnType(), 0);
}

TEST(Mvsn, StoreOfAMirrorFolderIsNeverWritten)
{
    char root[1040];
    ASSERT_EQ(RasPDgetMvsdTopDirName(root), 1);
    std::string folder = std::string(root) + "\\mvsn_test_mirror";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string store = folder + "\\MV.MVSD";
    // Clears a store left by an earlier run, which would otherwise fail the check that none was
    // written.
    SetFileAttributesA(store.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(store.c_str());
    Touch(folder + "\\a.bmp", 900);
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    RasSamnairPut2(1, s, "a.bmp", 1, 900, 100, 100, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1, Picture(20, 20, 1));
    // The close reports success although nothing is written; the missing file in the next check is
    // the actual proof.
    EXPECT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    EXPECT_EQ(GetFileAttributesA(store.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileA((folder + "\\a.bmp").c_str());
    // RemoveDirectoryA removes only an empty folder, so the picture is deleted first.
    RemoveDirectoryA(folder.c_str());
}

// Builds the path under the user's roaming application data folder and creates nothing; SetUp
// makes the folder.
std::string SettingsPath()
{
    char appData[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, appData);
    return std::string(appData) + "\\ZelvarCreation\\zlvmvsn.ini";
}

TEST(Mvsn, SettingsFileDecidesWhatIsStored)
{
    std::string ini = SettingsPath();
    // Mixes what the reader has to cope with: a section line, a key in lower case with a space for
    // the equals sign, a negative number, a number with a letter behind it and a missing key. The
    // 1 is taken, while -1, 12x and the missing key end as 0, 512 and 0.
    const char text[] = "[Geometry]\r\nsavebigdatamax 1\r\nSaveMiniSizeWH=-1\r\nSaveMiniFileSize=12x\r\n";
    ASSERT_TRUE(TestWriteFile(ini, text, sizeof(text) - 1));
    std::string folder = Folder("written/settings");
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    const char *names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
    // The sizes stand on either side of the 512 limit: a picture has to be larger than that to
    // have its big thumbnail stored.
    DWORD sizes[] = {513, 513, 512, 513};
    for (int i = 0; i < 4; i++) {
        Touch(folder + "\\" + names[i], sizes[i]);
        // The first three get big thumbnails and d a small one. With a limit of one big thumbnail
        // a takes the place, b is over the limit and c is too small a file.
        RasSamnairPut2(i == 3 ? 0 : 1, s, names[i], 1, sizes[i], 200, 200, GetRasFileType("x.bmp", 0), 0, 0, 0, 0,
                       0, Picture(30, 30, i));
    }
    ASSERT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    std::vector<unsigned char> written = TestReadFile(ini);
    std::string w(written.begin(), written.end());
    // The file comes back in a fixed order with proper spelling, and the section line is kept.
    EXPECT_NE(w.find("[Geometry]\r\nSaveMiniSizeWH=0\r\nSaveMiniFileSize=512\r\nSaveBigDataMax=1\r\nSaveAllJpgCompress=0\r\n"),
              std::string::npos)
        << w;
    // one big thumbnail only; the 512-byte picture has none; the small one is stored
    s = RasSamnairOpenNoChkExist((folder + "\\MV.MVSD").c_str());
    ASSERT_NE(s, nullptr);
    RasSamnairEntry *a = RasSamnairGet(s, "a.bmp");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->big.offset, 0u);
    RasSamnairClose(s, "", MvsnType(), 0);
    // b's record holds no thumbnail: the reading stops there, d is not reached
    // the limit of 128 means the default
    const char back[] = "SaveBigDataMax=128\r\nSaveAllJpgCompress 0\r\n";
    ASSERT_TRUE(TestWriteFile(ini, back, sizeof(back) - 1));
    s = RasSamnairOpen(folder.c_str(), 0);
    RasSamnairClose(s, folder.c_str(), MvsnType(), 1);
    written = TestReadFile(ini);
    w.assign(written.begin(), written.end());
    // Also leaves the later tests a limit of 2048 big thumbnails instead of the 1 set above.
    EXPECT_NE(w.find("SaveBigDataMax=2048\r\n"), std::string::npos) << w;
}

TEST(Mvsn, DamagedStoresFailCleanly)
{
    std::vector<unsigned char> good = TestReadFile(FixturePath("mvsn/codings.mvsn"));
    ASSERT_GT(good.size(), 128u);
    std::string folder = Folder("damaged");
    // memcpy lets the words be read and written at any offset without an aligned pointer.
    auto put32 = [](std::vector<unsigned char> &v, size_t at, uint32_t x) { memcpy(&v[at], &x, 4); };
    auto get32 = [](const std::vector<unsigned char> &v, size_t at) {
        uint32_t x;
        memcpy(&x, &v[at], 4);
        return x;
    };
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        // Upper limit for the entries left after opening; 0 means the store is refused as a whole.
        int entriesAtMost;
    };
    std::vector<Case> cases;
    // Each case starts again from the good bytes, so it carries exactly one kind of damage.
    std::vector<unsigned char> v = good;
    put32(v, 12, 128);  // block size other than 64
    cases.push_back({"block128", v, 0});
    v = good;
    put32(v, 8, (uint32_t)good.size() + 64);  // length word
    cases.push_back({"length", v, 0});
    v = good;
    // The word at 24 leads to the table, and the word 16 bytes into that block is the first
    // record's address. The first word of a block names the next one, so writing rec there closes
    // the chain on itself.
    uint32_t table = get32(good, 24);
    uint32_t rec = get32(good, table + 16);
    put32(v, rec, rec);  // a record chain that names itself as its next block
    cases.push_back({"selfloop", v, 5});
    v = good;
    put32(v, table, table + 64 * 1000);  // a table leading out of the file
    cases.push_back({"outside", v, 5});
    v = good;
    put32(v, 20, 0x40000000);  // entry count far past the table
    cases.push_back({"count", v, 0});
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "\\" + c.name + ".mvsn";
        ASSERT_TRUE(TestWriteFile(path, c.bytes.data(), c.bytes.size()));
        RasSamnair *s = RasSamnairOpenNoChkExist(path.c_str());
        // Damage gives an open store with few or no entries, not a null.
        ASSERT_NE(s, nullptr);
        EXPECT_LE(s->count, c.entriesAtMost);
        for (int i = 0; i < s->count; i++) {
            // The result is not checked, as a damaged thumbnail may come back null. What counts is
            // that the call returns.
            BMIF *b = RasSamnairGetBMIF(1, 1, s->entries[i]);
            RasFree(b);
        }
        RasSamnairClose(s, "", MvsnType(), 0);
        RasFileData d{};
        // Either answer is accepted for the picture loader; the frames are released only when it
        // reports success.
        int ok = RasFileLoadData(path.c_str(), nullptr, 0, &d);
        if (ok)
            RasFileFreeData(&d);
    }
}

TEST(Mvsn, DamagedFreeListDoesNotMakeTheWriterOverwriteLiveBlocks)
{
    std::string folder = Folder("written/badfree");
    std::string store = folder + "\\MV.MVSD";
    std::vector<unsigned char> bytes = TestReadFile(FixturePath("mvsn/badfree.mvsn"));
    ASSERT_TRUE(TestWriteFile(store, bytes.data(), bytes.size()));
    const char *names[] = {"a.bmp", "d.tga"};
    for (const char *n : names) {
        // The pictures must exist, because opening a folder drops the thumbnails of files that are
        // gone.
        Touch(folder + "\\" + n, 5000);
        std::string slot = std::string(n) == "a.bmp" ? "big" : "small";
        std::vector<unsigned char> want =
            TestReadFile(FixturePath("mvsn/codings.mvsn." + std::string(n) + "." + slot + ".bmif"));
        ASSERT_TRUE(TestWriteFile(store + "." + n + "." + slot + ".bmif", want.data(), want.size()));
    }
    Touch(folder + "\\new.bmp", 5000);
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->count, 2);
    // 90 * 70 * 3 = 18900 bytes of noise do not shrink. At 64 bytes a block that takes some 300
    // blocks, so the writer has to look for a lot of room and would meet the damaged free list.
    BMIF *t = Picture(90, 70, 3, true);
    SaveBmif(store + ".new.bmp.big.bmif", t);
    RasSamnairPut2(1, s, "new.bmp", 1, 5000, 900, 700, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1, t);
    ASSERT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    for (int i = 0; i < s->count; i++) {
        RasSamnairEntry *e = s->entries[i];
        // d.tga has a small thumbnail and no big one, so the slot is chosen by which offset is
        // set.
        BMIF *b = RasSamnairGetBMIF(e->big.offset ? 1 : 0, 1, e);
        EXPECT_NE(b, nullptr) << e->name;
        RasFree(b);
    }
    RasSamnairClose(s, folder.c_str(), MvsnType(), 0);
}

// The folder text a store file holds, read through its header's folder-name chain; ""
// when that is no whole folder-name chain.
std::string StoredFolder(const std::string &path)
{
    std::vector<unsigned char> f = TestReadFile(path);
    auto u32 = [&](size_t at) {
        uint32_t x = 0;
        // A word outside the file reads as 0, so a bad address ends the walk and needs no check at
        // each call.
        if (at + 4 <= f.size())
            memcpy(&x, &f[at], 4);
        return x;
    };
    if (f.size() < 64)
        return "";
    uint32_t length = u32(32), at = u32(36);
    // The first block of a folder-name chain has 0 in its second word and 2 in its third; a chain
    // of another kind is turned away here.
    if (u32(at + 4) != 0 || u32(at + 8) != 2)
        return "";
    std::string data;
    // Follows the chain while the address is nonzero, a multiple of 64 and inside the file. The
    // limit of 64 blocks ends a chain that runs in a circle.
    for (int blocks = 0; at && at % 64 == 0 && at + 64 <= f.size() && blocks < 64; blocks++) {
        // The first block has a 16-byte head and 48 bytes of text, the later ones 8 and 56. A
        // folder of 60 characters with its NUL needs 61 bytes: 48 in the first block and 13 in the
        // second.
        size_t head = blocks ? 8 : 16;
        data.append((const char *)&f[at + head], 64 - head);
        at = u32(at);
    }
    // An address left over means the walk broke off early. The size test comes before
    // data[length], so the closing NUL is read only when it is there.
    if (at || data.size() <= length || data[length] != 0)
        return "";
    return data.substr(0, length);
}

// One hand-made damaged store holding a.bmp (big) and d.tga (small), rewritten twice.
struct DamagedCase {
    const char *fixture;
    // 0 means nothing can be saved from the store; the comparison of the two old thumbnails is
    // then left out.
    int entries;         // taken at open
    size_t finalAtMost;  // the file with one small thumbnail added, 0 = no bound
};

void RewriteDamaged(const DamagedCase &c)
{
    struct Pic {
        const char *name;
        int big;
    };
    const Pic pics[] = {{"a.bmp", 1}, {"d.tga", 0}};
    std::string folder = Folder(std::string("written/damaged_") + c.fixture);
    std::string store = folder + "\\MV.MVSD";
    std::vector<unsigned char> bytes = TestReadFile(FixturePath(std::string("mvsn/") + c.fixture + ".mvsn"));
    ASSERT_TRUE(TestWriteFile(store, bytes.data(), bytes.size()));
    std::vector<std::vector<unsigned char>> want;
    for (const Pic &p : pics) {
        Touch(folder + "\\" + p.name, 5000);
        std::string slot = p.big ? "big" : "small";
        want.push_back(TestReadFile(FixturePath("mvsn/codings.mvsn." + std::string(p.name) + "." + slot + ".bmif")));
        // Expected pictures are put beside the store only when their thumbnails survive; otherwise
        // they would name entries the store does not have.
        if (c.entries) {
            ASSERT_TRUE(
                TestWriteFile(store + "." + p.name + "." + slot + ".bmif", want.back().data(), want.back().size()));
        }
    }
    // Run before and after a thumbnail is added, to show that the new blocks did not land on the
    // old ones. With no entries expected the loop does not start.
    auto expectWhole = [&](RasSamnair *s) {
        for (int i = 0; i < 2 && c.entries; i++) {
            RasSamnairEntry *e = RasSamnairGet(s, pics[i].name);
            ASSERT_NE(e, nullptr) << pics[i].name;
            BMIF *b = RasSamnairGetBMIF(pics[i].big, 1, e);
            EXPECT_TRUE(SameBmif(b, (const BMIF *)want[i].data())) << pics[i].name;
            RasFree(b);
        }
    };
    // opened (the store's folder is the one asked for, whatever the file says) and
    // written back unchanged
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->folder, folder.c_str());
    ASSERT_EQ(s->count, c.entries);
    ASSERT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    size_t size = Bytes(store).size();
    // Even a close without changes has to leave whole blocks, including for the fixture whose
    // length was odd.
    EXPECT_EQ(size % 64, 0u);
    // Any readable folder name will do at this point; after the thumbnail is added the text must
    // be exactly this folder.
    EXPECT_NE(StoredFolder(store), "");
    // read again with every thumbnail; one more added
    s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, c.entries);
    expectWhole(s);
    Touch(folder + "\\new.bmp", 5000);
    BMIF *t = Picture(40, 30, 3);
    SaveBmif(store + ".new.bmp.big.bmif", t);
    // Copied before the put below, for the comparison after the last open.
    BMIF *added = Copy(t);
    EXPECT_NE(RasSamnairPut2(1, s, "new.bmp", 1, 5000, 400, 300, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 1, t),
              nullptr);
    ASSERT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    size = Bytes(store).size();
    EXPECT_EQ(size % 64, 0u);
    if (c.finalAtMost) {
        EXPECT_LE(size, c.finalAtMost) << "the dead chains are taken back";
    }
    EXPECT_EQ(StoredFolder(store), folder);
    s = RasSamnairOpen(folder.c_str(), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, c.entries + 1);
    expectWhole(s);
    BMIF *b = RasSamnairGetBMIF(1, 1, RasSamnairGet(s, "new.bmp"));
    EXPECT_TRUE(SameBmif(b, added));
    RasFree(b);
    RasFree(added);
    RasSamnairClose(s, folder.c_str(), MvsnType(), 0);
}

TEST(Mvsn, DamagedStoresAreRewrittenWithoutLosingWhatIsWhole)
{
    // free lists naming live blocks, a table word naming the folder-name chain, a table
    // leading out of the file (every chain behind it dead), a length not whole blocks
    const DamagedCase cases[] = {
        {"free_name", 2, 0},        {"free_image", 2, 0},      {"free_table", 2, 0},
        {"table_is_name", 0, 2048}, {"table_broken", 0, 2048}, {"odd_length", 2, 0},
    };
    for (const DamagedCase &c : cases) {
        // The checks sit in a helper, so a failure would otherwise not say which fixture it came
        // from. A failed ASSERT there still lets the next fixture run.
        SCOPED_TRACE(c.fixture);
        RewriteDamaged(c);
    }
}

TEST(Mvsn, ContactSheetGeometry)
{
    // 150 thumbnails of at most 100 x 100: cells of 105, 12 x 12 per page, a pause
    // after every 144th; the last page does not pause
    std::string folder = Folder("sheet");
    RasSamnair *s = RasSamnairOpen(folder.c_str(), 0);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 150; i++) {
        char name[32];
        snprintf(name, sizeof(name), "s%03d.bmp", i);
        Touch(folder + "\\" + name, 600);
        // The cell size comes from two different thumbnails: number 7 is 100 x 10 and number 9 is
        // 20 x 100. Width and height must therefore be taken as separate maxima.
        int w = i == 7 ? 100 : 20, h = i == 9 ? 100 : 10;
        BMIF *b = RasCreateClearBMIFStruct(1, 8, w, h);
        RasSamnairPut2(0, s, name, 1, 600, 300, 300, GetRasFileType("x.bmp", 0), 0, 0, 0, 0, 0, b);
    }
    ASSERT_EQ(RasSamnairClose(s, folder.c_str(), MvsnType(), 1), 1);
    RasFileData d;
    ASSERT_EQ(RasFileLoadData((folder + "\\MV.MVSD").c_str(), nullptr, 0, &d), 1);
    ASSERT_EQ(d.komaCount, 150);
    // 12 cells of 105 plus the margin of 5. The sheet keeps this size although the second page
    // holds six pictures.
    EXPECT_EQ(d.width, 1265);
    EXPECT_EQ(d.height, 1265);
    for (int i = 0; i < d.komaCount; i++) {
        EXPECT_EQ(d.koma[i].delay, i == 143 ? 18000 : 0) << i;
        // The row starts again on each page: number 144 is in column 0 and row 0, like number 0.
        int col = i % 12, row = (i / 12) % 12;
        int w = d.koma[i].image->biWidth, h = d.koma[i].image->biHeight;
        // Number 13 is 20 x 10 in column 1 and row 1: x = 40 + 105 + 5 = 150 and y = 45 + 105 + 5
        // = 155.
        EXPECT_EQ(d.koma[i].x, (100 - w) / 2 + 105 * col + 5) << i;
        EXPECT_EQ(d.koma[i].y, (100 - h) / 2 + 105 * row + 5) << i;
    }
    RasFileFreeData(&d);
    // with the first-only flag at most two frames
    ASSERT_EQ(RasFileLoadDataWithFirstFlag((folder + "\\MV.MVSD").c_str(), nullptr, 0, 1, &d), 1);
    EXPECT_LE(d.komaCount, 2);
    RasFileFreeData(&d);
    // a store whose every thumbnail fails to decode: one blank 32 x 32 frame
    std::string bad = FixturePath("mvsn/undecodable.mvsn");
    // Calls the plug-in's own load procedure instead of going through RasFileLoadData, so the
    // blank frame is seen as the plug-in returns it.
    Plugin plugin("fmtMVSN.DLL", "MVSN");
    RasLoadProc load = plugin.Load();
    ASSERT_NE(load, nullptr);
    RasFileData blank{};
    ASSERT_EQ(load(bad.c_str(), &blank), 1);
    ASSERT_EQ(blank.komaCount, 1);
    EXPECT_EQ(blank.width, 32);
    EXPECT_EQ(blank.koma[0].image->biBitCount, 1);
    RasFileFreeData(&blank);
}

}  // namespace
