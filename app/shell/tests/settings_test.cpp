// The settings file: defaults, the file's forms and ranges in both languages, a stable
// round trip, the place of the file, and saving that never loses the old file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings.h"
#include "strutil.h"
#include "testutil.h"

namespace {

std::string g_appData; // the application-data folder the hook answers ("" = none)

// Answers the settings code's question for the application-data folder. A result of 0 means there
// is none, which sends the file to the Windows folder. out must have room for 512 bytes, and the
// code is checked on each call.
int WINAPI TestAppData(int code, char *out)
{
    EXPECT_EQ(26, code);
    lstrcpynA(out, g_appData.c_str(), 512);
    return out[0] != 0;
}

// Shortcut entry names as the command table would give them: English "Cmd<n>", Japanese
// names whose characters end in the byte 0x5C (表, ソ, 能).
const char *TestShortcutName(int entry)
{
    // One buffer for all names: a name is good only until the next call.
    static char name[64];
    // Without a name these entries get no line in the file, which is why "Cmd51" is followed
    // directly by "Cmd55" in the written form.
    if (entry == 52 || entry == 53 || entry == 54)
        return ""; // fixed entries have no name
    // The name follows the language flag at the moment of the call, so a shortcut line matches
    // only if the flag already has the file's language when the line is read.
    if (AppIni.flags & INIF_JapaneseSystem)
        snprintf(name, sizeof(name), "表ソ能%d", entry);
    else
        snprintf(name, sizeof(name), "Cmd%d", entry);
    return name;
}

// Fills the table before the file's shortcut lines are applied; an entry the file does not name
// keeps what is set here. Ctrl+Z for entry 0 and Ctrl+A for entry 2 appear in a saved file as \^90
// and \^65, the character codes of the keys.
void TestShortcutDefaults(IniShortcut *table)
{
    memset(table, 0, sizeof(IniShortcut) * INI_SHORTCUT_COUNT);
    table[52].flags = table[53].flags = table[54].flags = INI_KEY_FIXED;
    table[0].flags = INI_KEY_CTRL, table[0].key = 'Z';
    table[2].flags = INI_KEY_CTRL, table[2].key = 'A'; // as a free-key hand-out would
}

std::string ReadText(const std::string &path)
{
    std::vector<unsigned char> b = TestReadFile(path);
    return std::string(b.begin(), b.end());
}

// The settings and the hooks are shared by the whole process, so SetUp gives each test a folder
// named after it, removes an old file, installs the hooks anew and clears AppIni. Tests may then
// run in any order.
class Settings : public ::testing::Test {
protected:
    std::string path;
    std::string folder;
    void SetUp() override
    {
        char full[MAX_PATH];
        std::string base = TestWorkPath(std::string("appdata_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/x");
        base.resize(base.size() - 2);
        // The tests compare whole paths as text, so the folder is made absolute here, before path
        // and folder are built from it.
        GetFullPathNameA(base.c_str(), sizeof(full), full, nullptr);
        g_appData = full;
        folder = g_appData + "\\ZelvarCreation";
        path = folder + "\\SkTest.ini";
        TestMakeDirs(folder);
        DeleteFileA(path.c_str());
        IniHooks hooks = {};
        hooks.shortName = "SkTest";
        hooks.authorLine = "(c) Test Maker";
        hooks.appDataFolder = TestAppData;
        hooks.shortcutDefaults = TestShortcutDefaults;
        hooks.shortcutName = TestShortcutName;
        IniSetHooks(&hooks);
        memset(&AppIni, 0, sizeof(AppIni));
        // A value that the defaults must leave alone; NoFileGivesTheDefaults looks for it again
        // after loading.
        AppIni.productMode = 2;
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void Write(const std::string &text) { ASSERT_TRUE(TestWriteFile(path, text.data(), text.size())); }
    // Changes the flag in memory only; a JapaneseSystem line in the file overrides it at the next
    // load.
    void SetLanguage(bool japanese)
    {
        if (japanese)
            AppIni.flags |= INIF_JapaneseSystem;
        else
            AppIni.flags &= ~INIF_JapaneseSystem;
    }
    // Returns IniLoad's result: 1 when a file was read, 0 when there was none or it could not be
    // read, in which case the defaults are in AppIni. The depth of 24 also becomes the default
    // aviSaveBpp.
    int Load()
    {
        int depth = 24;
        return IniLoad(&depth);
    }
};

// Hands its results back through pointers because ASSERT needs a function that returns void. The
// work area need not start at 0,0, for instance with a task bar on the left, so the tests add x
// and y to their expected positions.
void WorkArea(int *x, int *y, int *w, int *h)
{
    RECT r;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0));
    *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
}

TEST_F(Settings, FileLivesUnderZelvarCreationInTheApplicationDataFolder)
{
    char got[1024];
    ASSERT_EQ(1, IniGetFilePath(got, sizeof(got)));
    EXPECT_EQ(path, got);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.c_str())) << "folder made";
    // Without an application-data folder the Windows folder takes the file.
    g_appData = "";
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    ASSERT_EQ(1, IniGetFilePath(got, sizeof(got)));
    EXPECT_EQ(std::string(windows) + "\\SkTest.ini", got);
}

TEST_F(Settings, NoFileGivesTheDefaults)
{
    SetLanguage(false);
    EXPECT_EQ(0, Load());
    const IniSettings &s = AppIni;
    EXPECT_EQ(2, s.productMode);
    EXPECT_STREQ("(c) Test Maker", s.Author);
    EXPECT_EQ(-1, s.BitsPerPixel);
    EXPECT_EQ(50, s.EditX);
    EXPECT_EQ(800, s.EditWidth);
    EXPECT_EQ(566, s.PictWidth);
    EXPECT_EQ(577, s.komaOpenWidth);
    EXPECT_EQ(510, s.komaPosHeight);
    EXPECT_EQ(400, s.preViewHeight);
    EXPECT_EQ(INI_NOT_PLACED, s.FontOptionX);
    EXPECT_EQ(50, s.undoMax);
    EXPECT_EQ(45, s.AnglePitch);
    EXPECT_EQ(75, s.jpegQuality);
    EXPECT_EQ(24, s.aviSaveBpp);
    // Delays are held in 1/6000 s, but the two have different units in the file: delayTime counts
    // in steps of 60, delayAniTime in steps of 100. So 1200 and 2000 are both written as 20.
    EXPECT_EQ(1200, s.delayTime);
    EXPECT_EQ(2000, s.delayAniTime);
    EXPECT_EQ(0x00FFFFFFu, s.Transparent);
    EXPECT_EQ(-1, s.MvsdDriveSaveType);
    EXPECT_EQ((COLORREF)-1, s.backViewColor);
    // A COLORREF holds blue in its high byte and red in its low one, while the file has red first:
    // this value is written as #808040.
    EXPECT_EQ(0x00408080u, s.editViewColor);
    EXPECT_EQ(0x00404040u, s.beforeViewColor);
    EXPECT_DOUBLE_EQ(25.4 / 120, s.mmPerPixelX);
    EXPECT_EQ(60, s.mkBtnColosub);
    EXPECT_EQ(10, s.mkBtnBorderW);
    EXPECT_STREQ("MS Sans Serif", s.EditFontName);
    EXPECT_EQ(2, s.AlphaAttrFill);
    EXPECT_EQ(30, s.lineWidthSpecial);
    EXPECT_EQ(1, s.filltype);
    const DWORD on = INIF_CommandHelp | INIF_NeedBackupFile | INIF_EditViewOnGrid | INIF_useFileMenu |
                     INIF_useSmartZoom | INIF_viewWithHalfTone | INIF_viewWithBefore | INIF_viewForceBefore |
                     INIF_viewChgColorBefore | INIF_useGifLocalPalette | INIF_beautyZoomOut |
                     INIF_SortOrderUp | INIF_outlineExtFill;
    EXPECT_EQ(on, s.flags & on);
    EXPECT_EQ(0u, s.flags & (INIF_useMaximize | INIF_ViewTitleHelp | INIF_useMenuV270 | INIF_useBigExtent |
                             INIF_InterlaceUsually | INIF_useTransparent | INIF_EditFontItalic));
    EXPECT_EQ(1u, (s.flags & INIF_PictViewSizeMask) >> INIF_PictViewSizeShift);
    EXPECT_EQ(1u, (s.flags & INIF_KomaViewSizeMask) >> INIF_KomaViewSizeShift);
    // Compared whole, so a further flag that is on by default in flags2 fails here.
    EXPECT_EQ(INIF2_ExpandOpenDir, s.flags2);
    EXPECT_EQ((DWORD)INI_KEY_CTRL, s.shortcut[0].flags);
    EXPECT_EQ((DWORD)'Z', s.shortcut[0].key);
    // Japanese gives its own face name.
    SetLanguage(true);
    Load();
    EXPECT_STREQ("ＭＳ ゴシック", AppIni.EditFontName);
}

// The first text is written from the defaults in memory, the second from what was loaded out of
// the first. Equal texts show a stable form; the comparison of the structures also catches a
// setting that is never written.
TEST_F(Settings, DefaultsSurviveSaveLoadSaveLoadUnchanged)
{
    for (bool japanese : {false, true}) {
        SetLanguage(japanese);
        IniSetDefaults(24);
        IniSettings defaults = AppIni;
        ASSERT_EQ(1, IniSave());
        std::string first = ReadText(path);
        ASSERT_EQ(1, Load());
        ASSERT_EQ(1, IniSave());
        std::string second = ReadText(path);
        ASSERT_EQ(1, Load());
        EXPECT_EQ(first, second) << "language " << japanese;
        // (the fraction is written with 14 decimals: compare it apart)
        EXPECT_NEAR(defaults.mmPerPixelX, AppIni.mmPerPixelX, 1e-13);
        // Rounding to 14 decimals shifts the fraction by at most 5e-15, which is enough to fail a
        // comparison of bytes. With the loaded values copied over, memcmp judges only the rest.
        defaults.mmPerPixelX = AppIni.mmPerPixelX;
        defaults.mmPerPixelY = AppIni.mmPerPixelY;
        // The bytes behind the end of each text count too, so saving and loading must leave those
        // as the defaults had them.
        EXPECT_EQ(0, memcmp(&defaults, &AppIni, sizeof(AppIni))) << "language " << japanese;
    }
}

TEST_F(Settings, WrittenFormOfTheDefaults)
{
    SetLanguage(false);
    IniSetDefaults(16);
    ASSERT_EQ(1, IniSave());
    std::string text = ReadText(path);
    // Most texts start and end with a line break so that a key cannot match inside a longer one.
    // Those that span several lines also fix the order of keys and sections. aviSaveBpp=16 comes
    // from the depth given to IniSetDefaults above.
    const char *lines[] = {
        "[User]\n\nAuthor=\"(c) Test Maker\"\n\n[Geometry]\nJapaneseSystem=False\n",
        "\nEditX=50\n", "\nFontOptionX", "\nundoMax=50\n", "\nAnglePitch=45\n", "\naviSaveBpp=16\n",
        "\ndelayTime=20\ndelayAniTime=20\n", "\nTransparent=#FFFFFF\n", "\nbackViewColor=#FFFFFFFF\n",
        "\neditViewColor=#808040\n", "\nbeforeViewColor=#404040\n", "\nmmPerPixelX=0.21166666666667\n",
        "\nPictViewSize=1\nKomaViewSize=1\n", "\nuseEditViewPopup=False\n\n[LastUseFile]\nuseAnimationCursor=\"\"\n\n[LastAttribute]\ncolorSelectType=0\n",
        "\ntrimopt=0\n\n[ShortCutKey]\n\"Cmd0\"=\\^90\n\"Cmd1\"=0\n\"Cmd2\"=\\^65\n", "\n\"Cmd51\"=0\n\"Cmd55\"=0\n",
        "\n\"Cmd113\"=0\n"};
    for (const char *l : lines) {
        if (std::string(l) == "\nFontOptionX")
            EXPECT_EQ(std::string::npos, text.find(l)) << "an unplaced dialog has no line";
        else
            EXPECT_NE(std::string::npos, text.find(l)) << l;
    }
    EXPECT_EQ(std::string::npos, text.find("BitsPerPixel")) << "written only when positive";
    EXPECT_EQ(std::string::npos, text.find("PictListSave"));
    EXPECT_EQ(std::string::npos, text.find("FileName"));
    // 12 is the length of the last line with the line break before it; any text after it would
    // shift the cut.
    EXPECT_EQ("\n\"Cmd113\"=0\n", text.substr(text.size() - 12)) << "the shortcut lines end the file";
}

// One file per language with values out of range, colour forms, texts with 0x5C trail
// bytes and shortcut lines.
TEST_F(Settings, FileInEachLanguageLoadsWithRangesAndColourForms)
{
    int wx = 0, wy = 0, ww = 0, wh = 0;
    WorkArea(&wx, &wy, &ww, &wh);
    for (bool japanese : {false, true}) {
        SCOPED_TRACE(japanese ? "Japanese" : "English");
        // The Japanese characters end in 0x5C, the backslash, which also opens the key marks \^
        // and \& on the same lines. A scan by single bytes would take half a character for a mark.
        std::string entry = japanese ? "表ソ能" : "Cmd";
        // The first lines end in CR LF and the later ones in LF alone; both kinds have to load
        // from one file.
        Write(std::string("[User]\r\n") + "Author=\"表示 ソフト\\能\"\r\n" + "[Geometry]\r\n" +
              "JapaneseSystem=" + (japanese ? "TRUE" : "false") + "\r\n" +
              "EditX=5000\r\nEditY=-30\r\nEditWidth=100\r\nEditHeight=99999\r\n"
              "undoMax=3\nEditViewGridSize=101\nAnglePitch=360\njpegQuality=0\naviSaveBpp=12\n"
              "SortType=11\nPictViewSize=7\nKomaViewSize=6\nmaxAllKomaOpen=1101\n"
              "delayTime=50\ndelayAniTime=30\n"
              "Transparent=#00FF00\nbackViewColor=#FFFFFFFF\neditViewColor=#ff\n"
              "tryViewColor=FF0000\nbeforeViewColor=#123456789\n"
              "mmPerPixelX=-1.5\nmmPerPixelY=0.5\n"
              "useMaximize=yes\nViewTitleHelp=tRuE\nuseEditViewPopup=True\n"
              "NewWidth=12a\nNewHeight=-7\n"
              "PictListSave=False\n"
              "[LastUseFile]\n"
              "FileName=\"C:\\表\\ソ.bmp\"\nFileName='D:\\能 a.gif'\nFileName=\"\"\n"
              "useAnimationCursor=\"C:\\cur\\表.ani\"\n"
              "[LastAttribute]\n"
              "FontAngle=3600\nEditFontStyle=3\nAlphaNum=256\nAlphaOperation=-1\nAlphaAttrFill=1\n"
              "lineWidthAlpha=0\nlineWidthSpecial=31\nlineEndSpecial=2\nlinePatternSpecial=5\n"
              "lineWidth=31\nlineEnd=2\nlinePattern=5\nfilltype=3\nfillWidth=130\nfillSD=2\n"
              "brushtype=3\nbrushHatch=6\ncopytype=2\ntrimopt=-1\ncolorSelectType=3\n"
              "EditFontName=\"" + std::string(40, 'x') + "表" + std::string(40, 'y') + "\"\n" +
              "[ShortCutKey]\n\"" + entry + "0\"=\\^\\&85\n\"" + entry + "1\"=\\&\\x70\n" +
              "\"Cmd3\"=\\^67\n" + "unknownKey=5\n");
        // Memory holds the opposite language, so the right names and flag can only come from the
        // file's line.
        SetLanguage(!japanese); // the file's own line decides while loading
        ASSERT_EQ(1, Load());
        const IniSettings &s = AppIni;
        EXPECT_EQ(japanese ? INIF_JapaneseSystem : 0u, s.flags & INIF_JapaneseSystem);
        EXPECT_STREQ("表示 ソフト\\能", s.Author);
        EXPECT_EQ(200, s.EditWidth);
        EXPECT_EQ(wh, s.EditHeight);
        // The size is settled before the position: the width of 100 is raised to 200, then the
        // window is moved left until it ends at the work area's edge. On an area from 0 to 1024
        // that is 824. The height fills the area, so only its top is left for EditY.
        EXPECT_EQ(wx + ww - 200, s.EditX);
        EXPECT_EQ(wy, s.EditY);
        // A value out of range does not simply go to the nearest limit or the default: 3 gives
        // 1000, though the default is 50.
        EXPECT_EQ(1000, s.undoMax);
        EXPECT_EQ(1, s.EditViewGridSize);
        EXPECT_EQ(45, s.AnglePitch);
        EXPECT_EQ(75, s.jpegQuality);
        EXPECT_EQ(24, s.aviSaveBpp);
        EXPECT_EQ(0, s.SortType);
        EXPECT_EQ(1u, (s.flags & INIF_PictViewSizeMask) >> INIF_PictViewSizeShift);
        // KomaViewSize=6 ends as 2 although its default is 1, while PictViewSize=7 ends as 1.
        EXPECT_EQ(2u, (s.flags & INIF_KomaViewSizeMask) >> INIF_KomaViewSizeShift);
        EXPECT_EQ(20, s.maxAllKomaOpen);
        // 50 times 60 and 30 times 100 both give 3000; the save further down turns them back into
        // 50 and 30.
        EXPECT_EQ(3000, s.delayTime);
        EXPECT_EQ(3000, s.delayAniTime);
        EXPECT_EQ(0x0000FF00u, s.Transparent);
        EXPECT_EQ((COLORREF)-1, s.backViewColor);
        // Short digits fill from the right, so #ff means 0000FF. It is saved again with all six
        // digits.
        EXPECT_EQ(0x00FF0000u, s.editViewColor) << "#ff is blue";
        EXPECT_EQ((COLORREF)-1, s.tryViewColor) << "no # leaves the default";
        EXPECT_EQ(0x00404040u, s.beforeViewColor) << "nine digits leave the default";
        EXPECT_DOUBLE_EQ(25.4 / 120, s.mmPerPixelX);
        EXPECT_DOUBLE_EQ(0.5, s.mmPerPixelY);
        EXPECT_EQ(0u, s.flags & INIF_useMaximize);
        EXPECT_EQ(INIF_ViewTitleHelp, s.flags & INIF_ViewTitleHelp);
        EXPECT_EQ(INIF2_useEditViewPopup, s.flags2 & INIF2_useEditViewPopup);
        EXPECT_EQ(256, s.NewWidth) << "a number that does not parse leaves the setting";
        EXPECT_EQ(-7, s.NewHeight);
        // The file has no MvsdDriveSaveType line; PictListSave=False is taken in its place and
        // turns the default of -1 into 0.
        EXPECT_EQ(0, s.MvsdDriveSaveType);
        EXPECT_STREQ("C:\\表\\ソ.bmp", s.FileName[0]);
        EXPECT_STREQ("D:\\能 a.gif", s.FileName[1]);
        EXPECT_STREQ("", s.FileName[2]);
        EXPECT_STREQ("C:\\cur\\表.ani", s.useAnimationCursor);
        EXPECT_EQ(0, s.FontAngle);
        EXPECT_EQ(0, s.EditFontStyle);
        EXPECT_EQ(0, s.AlphaNum);
        EXPECT_EQ(0, s.AlphaOperation);
        EXPECT_EQ(2, s.AlphaAttrFill);
        EXPECT_EQ(30, s.lineWidthAlpha);
        EXPECT_EQ(30, s.lineWidthSpecial);
        EXPECT_EQ(1, s.lineEndSpecial);
        EXPECT_EQ(0, s.linePatternSpecial);
        EXPECT_EQ(1, s.lineWidth);
        EXPECT_EQ(0, s.lineEnd);
        EXPECT_EQ(0, s.linePattern);
        EXPECT_EQ(0, s.filltype);
        EXPECT_EQ(0, s.fillWidth);
        EXPECT_EQ(0, s.fillSD);
        EXPECT_EQ(0, s.brushtype);
        EXPECT_EQ(0, s.brushHatch);
        EXPECT_EQ(0, s.copytype);
        EXPECT_EQ(0, s.trimopt);
        EXPECT_EQ(0, s.colorSelectType);
        // the face keeps what a LOGFONT holds: 31 bytes and the zero
        EXPECT_EQ(std::string(31, 'x'), std::string(s.EditFontName));
        // \^ stands for Ctrl and \& for Shift, and the number after them is the key code. Both
        // marks may stand on one line.
        EXPECT_EQ((DWORD)(INI_KEY_CTRL | INI_KEY_SHIFT), s.shortcut[0].flags);
        EXPECT_EQ(85u, s.shortcut[0].key);
        EXPECT_EQ((DWORD)INI_KEY_SHIFT, s.shortcut[1].flags) << "an unknown pair is skipped";
        EXPECT_EQ(70u, s.shortcut[1].key);
        // "Cmd3" names entry 3 only in English.
        EXPECT_EQ(japanese ? 0u : 67u, s.shortcut[3].key);
        // No line of the file names entry 2, so Ctrl+A from TestShortcutDefaults is still there.
        EXPECT_EQ((DWORD)INI_KEY_CTRL, s.shortcut[2].flags) << "the hand-out stays";
        // Written back: MvsdDriveSaveType in place of PictListSave, colours in their forms.
        ASSERT_EQ(1, IniSave());
        std::string text = ReadText(path);
        EXPECT_NE(std::string::npos, text.find("\nMvsdDriveSaveType=0\n"));
        EXPECT_EQ(std::string::npos, text.find("PictListSave"));
        EXPECT_NE(std::string::npos, text.find("\nbackViewColor=#FFFFFFFF\n"));
        EXPECT_NE(std::string::npos, text.find("\nTransparent=#00FF00\n"));
        EXPECT_NE(std::string::npos, text.find("\neditViewColor=#0000FF\n"));
        EXPECT_NE(std::string::npos, text.find("\nFileName=\"C:\\表\\ソ.bmp\"\nFileName=\"D:\\能 a.gif\"\nuseAnimationCursor="));
        EXPECT_NE(std::string::npos, text.find("\n\"" + entry + "0\"=\\^\\&85\n"));
        EXPECT_NE(std::string::npos, text.find("\ndelayTime=50\ndelayAniTime=30\n"));
    }
}

TEST_F(Settings, ValuesAtTheEndsOfTheirRangeNeitherWrapNorTurnNegative)
{
    int wx = 0, wy = 0, ww = 0, wh = 0;
    WorkArea(&wx, &wy, &ww, &wh);
    // One file text with what must be held after loading and what must be written back. Sums and
    // products near the 32-bit limits are the point: EditX plus the width, and the delays times 60
    // or 100.
    struct Case {
        const char *text;
        int32_t editX, editY;       // the window after the work-area check
        int32_t delay, aniDelay;    // held, in 1/6000 s
        const char *written;        // the delay lines written back
        int16_t pitch, quality, bpp;
    };
    // 2000000000 times 60 does not fit 32 bits, so the delay is held at INT32_MAX and written as
    // 2147483647 / 60 = 35791394. The other delay, 357913 times 100, still fits and comes back
    // unchanged. In the last case AnglePitch stays at the 16-bit end of -32768, since its check
    // lets low values pass, while the other two fall back to 75 and 24.
    const Case cases[] = {
        // a window far right and down is brought into the work area
        {"EditX=2147483600\nEditY=2147483647\nEditWidth=200\nEditHeight=200\n"
         "delayTime=2000000000\ndelayAniTime=1000000000\n",
         wx + ww - 200, wy + wh - 200, INT32_MAX, INT32_MAX, "\ndelayTime=35791394\ndelayAniTime=21474836\n", 45,
         75, 24},
        {"EditX=-2147483648\nEditY=-2147483647\nEditWidth=200\nEditHeight=200\n"
         "delayTime=-2000000000\ndelayAniTime=357913\n",
         wx, wy, INT32_MIN, 35791300, "\ndelayTime=-35791394\ndelayAniTime=357913\n", 45, 75, 24},
        // 16-bit values past their range are held at its end, then checked (wrapped, each
        // would pass its check: 100, 100, 8)
        {"AnglePitch=65636\njpegQuality=65636\naviSaveBpp=65544\n", 50, 50, 1200, 2000,
         "\ndelayTime=20\ndelayAniTime=20\n", 45, 75, 24},
        {"AnglePitch=-70000\njpegQuality=-65436\naviSaveBpp=-65504\n", 50, 50, 1200, 2000,
         "\ndelayTime=20\ndelayAniTime=20\n", -32768, 75, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        int depth = 24;
        ASSERT_EQ(1, IniLoad(&depth));
        const IniSettings &s = AppIni;
        EXPECT_EQ(c.editX, s.EditX);
        EXPECT_EQ(c.editY, s.EditY);
        EXPECT_EQ(c.delay, s.delayTime);
        EXPECT_EQ(c.aniDelay, s.delayAniTime);
        EXPECT_EQ(c.pitch, s.AnglePitch);
        EXPECT_EQ(c.quality, s.jpegQuality);
        EXPECT_EQ(c.bpp, s.aviSaveBpp);
        ASSERT_EQ(1, IniSave());
        EXPECT_NE(std::string::npos, ReadText(path).find(c.written)) << ReadText(path);
    }
}

TEST_F(Settings, FileThatCouldNotBeReadIsNotOverwrittenAtExit)
{
    // The user's file holds settings of its own; at start-up it is too large to be read,
    // or another program holds it open without sharing.
    const std::string mine = "undoMax=321\nEditWidth=640\n";
    // The order matters: the locked round comes last and writes the short text, so the file left
    // for the load after the loop can be read.
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "too large");
        // The padding is line breaks only, just past 4 MB, so the size alone keeps the file from
        // being read.
        std::string text = locked ? mine : mine + std::string((4 << 20) + 16, '\n');
        Write(text);
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (locked) {
            lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        }
        EXPECT_EQ(0, Load());
        EXPECT_EQ(50, AppIni.undoMax) << "the defaults stand for this run";
        // The lock is gone before IniSave runs. The refusal that follows therefore comes from the
        // remembered failed load and not from the file being held open.
        if (locked)
            CloseHandle(lock);
        EXPECT_EQ(0, IniSave());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of more than 4 MB
        // on a failure.
        EXPECT_TRUE(ReadText(path) == text) << "the file is kept as the user left it";
    }
    // Once it can be read again it is read, and saved at exit as usual.
    ASSERT_EQ(1, Load());
    EXPECT_EQ(321, AppIni.undoMax);
    // A load that succeeds lifts the refusal, so this change must reach the file.
    AppIni.undoMax = 123;
    ASSERT_EQ(1, IniSave());
    EXPECT_NE(std::string::npos, ReadText(path).find("\nundoMax=123\n"));
}

TEST_F(Settings, LanguageSwitchDropsShortcutsWrittenInTheOther)
{
    SetLanguage(false);
    IniSetDefaults(24);
    AppIni.shortcut[5].flags = INI_KEY_CTRL;
    AppIni.shortcut[5].key = 'Q';
    ASSERT_EQ(1, IniSave());
    // The file says English; switch it to Japanese as the language command would.
    std::string text = ReadText(path);
    size_t at = text.find("JapaneseSystem=False");
    ASSERT_NE(std::string::npos, at);
    // 20 is the length of the text found. Only this line changes: the shortcut lines keep their
    // English names, such as "Cmd5" for the Ctrl+Q set above.
    text.replace(at, 20, "JapaneseSystem=True");
    Write(text);
    Load();
    EXPECT_TRUE(AppIni.flags & INIF_JapaneseSystem);
    EXPECT_EQ(0u, AppIni.shortcut[5].key) << "the English line names no Japanese entry";
    EXPECT_EQ((DWORD)'Z', AppIni.shortcut[0].key) << "defaults stand";
}

TEST_F(Settings, LanguageComesFromTheFirstJapaneseSystemLine)
{
    HKL layout = 0;
    SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &layout, 0);
    // The low ten bits of a language id are the primary language and 0x11 is Japanese: 0x0411
    // gives 0x11 whatever the sublanguage.
    int system = ((UINT_PTR)layout & 0x3FF) == 0x11;
    EXPECT_EQ(system, IniDetectLanguage()) << "no file: the input language";
    // Detection must stop at the first matching line; if the last one won, the result would be 0.
    // It also sets the flag in AppIni.
    Write("x=1\nJapaneseSystem=True\nJapaneseSystem=False\n");
    EXPECT_EQ(1, IniDetectLanguage());
    EXPECT_TRUE(AppIni.flags & INIF_JapaneseSystem);
    Write("JapaneseSystem=no\n");
    EXPECT_EQ(0, IniDetectLanguage());
    EXPECT_FALSE(AppIni.flags & INIF_JapaneseSystem);
}

TEST_F(Settings, OverlongLineIsCutAndItsTailIgnored)
{
    // The tail past 1,023 bytes would read as a line of its own if it were not dropped.
    Write("Author=\"" + std::string(1100, 'a') + "\n undoMax=7\nAuthor2=1\n" + "NewWidth=" +
          std::string(1020, '1') + "\nEditFontName=" + std::string(1100, 'b') + " undoMax=9\n");
    // The real undoMax line starts with a space just as the cut tail does, so a space in front
    // does not hide a setting. Had the tail been read, undoMax would be 9.
    Load();
    EXPECT_EQ(7, AppIni.undoMax) << "the next real line is read, the cut tail is not";
    EXPECT_EQ(255u, strlen(AppIni.Author));
    EXPECT_EQ(256, AppIni.NewWidth) << "a number that does not fit is refused";
}

TEST_F(Settings, FailedSaveKeepsTheOldFile)
{
    SetLanguage(false);
    IniSetDefaults(24);
    ASSERT_EQ(1, IniSave());
    // This text has undoMax=50, so a save that got through in spite of the lock would show as 321.
    std::string old = ReadText(path);
    AppIni.undoMax = 321;
    // Another program holds the file open without sharing: the new file cannot take its
    // place.
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    EXPECT_EQ(0, IniSave());
    CloseHandle(lock);
    EXPECT_EQ(old, ReadText(path));
    // No temporary file is left behind.
    WIN32_FIND_DATAA fd;
    // The pattern also finds the entries "." and "..", so directories are not counted. Only
    // SkTest.ini may be left; a leftover new file beside it would make the count 2.
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    int files = 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files++;
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    EXPECT_EQ(1, files);
    // Saved again once the file is free.
    EXPECT_EQ(1, IniSave());
    EXPECT_NE(std::string::npos, ReadText(path).find("\nundoMax=321\n"));
}

TEST_F(Settings, FileInTheWindowsFolderMovesToItsNewPlace)
{
    IniHooks hooks = {};
    // A short name of its own keeps the file in the Windows folder apart from that of the other
    // tests. The author line and the shortcut hooks stay null here, so loading has to work without
    // them.
    hooks.shortName = "SkMigrate";
    hooks.appDataFolder = TestAppData;
    IniSetHooks(&hooks);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof(windows));
    std::string old = std::string(windows) + "\\SkMigrate.ini";
    std::string now = folder + "\\SkMigrate.ini";
    DeleteFileA(now.c_str());
    ASSERT_TRUE(TestWriteFile(old, "undoMax=77\n", 11));
    ASSERT_EQ(1, Load());
    EXPECT_EQ(77, AppIni.undoMax);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(old.c_str()));
    // The file is moved as it was and not saved anew, or it would hold all the other settings as
    // well.
    EXPECT_EQ("undoMax=77\n", ReadText(now));
    DeleteFileA(now.c_str());
}

TEST_F(Settings, DisplayDepthBelow8TakesBitsPerPixel)
{
    Write("BitsPerPixel=16\naviSaveBpp=5\n");
    int depth = 4;
    ASSERT_EQ(1, IniLoad(&depth));
    // The depth goes in and out: 4 is below 8, so the caller gets 16 back. It is replaced before
    // aviSaveBpp is checked, which is why the wrong value 5 becomes 16 and not 24.
    EXPECT_EQ(16, depth);
    EXPECT_EQ(16, AppIni.aviSaveBpp) << "a wrong AVI depth takes the display's";
    depth = 32;
    IniLoad(&depth);
    EXPECT_EQ(32, depth) << "used only below 8 bits";
    Write("BitsPerPixel=15\naviSaveBpp=5\n");
    depth = 2;
    IniLoad(&depth);
    // 15 is no accepted depth, so the caller's 2 stays. As 2 is no save depth either, aviSaveBpp
    // ends at 24.
    EXPECT_EQ(2, depth);
    EXPECT_EQ(24, AppIni.aviSaveBpp) << "neither is a save depth: 24";
}

} // namespace

// The text tool's face name is what a LOGFONT face holds, 31 bytes and the zero, never cut
// inside a double-byte character; the file gets no longer name back.
TEST_F(Settings, FaceNameKeepsWhatALogfontHolds)
{
    // 30 bytes and a character of two make 32, one more than fits. Where 0x95 is a lead byte the
    // whole character goes; elsewhere the cut falls after 31 bytes and leaves 0x95.
    Write("EditFontName=\"" + std::string(30, 'x') + "表" + "\"\n");
    Load();
    // (表 is one character only where the code page is Shift-JIS)
    EXPECT_EQ(IsDBCSLeadByte(0x95) ? std::string(30, 'x') : std::string(30, 'x') + "\x95",
              std::string(AppIni.EditFontName));
    // 29 and 2 make exactly 31 bytes, so the character stays whole on any code page.
    Write("EditFontName=\"" + std::string(29, 'x') + "表" + "\"\n");
    Load();
    EXPECT_EQ(std::string(29, 'x') + "表", std::string(AppIni.EditFontName));
    EXPECT_EQ((size_t)LF_FACESIZE, sizeof AppIni.EditFontName);
}
