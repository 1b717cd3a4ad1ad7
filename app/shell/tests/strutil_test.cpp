// String helpers: the edge cases of each helper, and every scanning helper over Shift-JIS
// texts checked against Python's cp932 codec (dbcs_cases.txt, made by
// make_dbcs_cases.py before this program runs).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "strutil.h"
#include "testutil.h"

namespace {

// Two hex digits make one byte, so "955C" gives 95 5C. A lone "-" stands for the empty text,
// because an empty field would vanish when the line is split at blanks. An odd last digit is
// dropped.
std::string FromHex(const std::string &hex)
{
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back((char)std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string Show(const std::string &bytes)
{
    std::string out;
    char b[4];
    // The unsigned type matters: a signed byte 95 would be widened to a negative int and print as
    // FFFFFF95 instead of two digits.
    for (unsigned char c : bytes) {
        snprintf(b, sizeof(b), "%02X", c);
        out += b;
    }
    return out;
}

// The helper reports the end relative to the piece it was given, so the ends are summed into a
// position in the whole text. Each result is "token:position": "ab c" gives "ab:2" and then, with
// 2 more, "c:4".
std::vector<std::string> Tokens(const std::string &text, bool quoted)
{
    std::vector<std::string> out;
    int pos = 0;
    char tok[1024];
    int end = 0;
    while ((quoted ? StrTokenQuoted(text.c_str() + pos, tok, sizeof(tok), &end)
                   : StrToken(text.c_str() + pos, tok, sizeof(tok), &end))) {
        pos += end;
        out.push_back(std::string(tok) + ":" + std::to_string(pos));
        // A helper that succeeds without moving forward would loop here for good; stopping after
        // 101 tokens turns that into an ordinary mismatch.
        if (out.size() > 100)
            break;
    }
    return out;
}

// StrNextArgument moves the cursor itself, and the loop runs until it stands on the NUL. A call
// that finds no name adds nothing, so a line of blanks gives an empty list.
std::vector<std::string> Arguments(const std::string &text)
{
    std::vector<std::string> out;
    const char *cursor = text.c_str();
    char name[1024];
    while (*cursor && out.size() < 100) {
        if (StrNextArgument(name, sizeof(name), &cursor))
            out.push_back(name);
    }
    return out;
}

// The helpers take the double-byte rules of the process's code page: these tests need the
// Japanese one (the test runs with a Japanese locale).
TEST(StrDbcs, RunsWithTheJapaneseCodePage)
{
    ASSERT_EQ(932u, GetACP());
    EXPECT_EQ(1, TextIsDbcsPair("\x95\x5C"));   // 表
    EXPECT_EQ(1, TextIsDbcsPair("\x83\x5C"));   // ソ
    EXPECT_EQ(0, TextIsDbcsPair("\x95"));       // a lone lead byte before the end
    // The backslash is no lead byte, so this is no pair even though a lead byte follows it.
    EXPECT_EQ(0, TextIsDbcsPair("\\\x95"));
    EXPECT_EQ(0, TextIsDbcsPair(nullptr));
}

// Each line of the file holds a kind, the text in hex and the expected results. The kind picks the
// helper to run, and the results of both sides are compared as lists of byte strings. A "find"
// line carries numbers instead and is checked on its own.
TEST(StrDbcs, EveryScanAgreesWithPythonCp932)
{
    std::ifstream in(TestWorkPath("dbcs_cases.txt"));
    ASSERT_TRUE(in.good()) << "dbcs_cases.txt missing: the fixture step makes it";
    std::string line;
    int cases = 0, failures = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kind, hexText;
        f >> kind >> hexText;
        std::string text = FromHex(hexText);
        std::vector<std::string> want, got;
        std::string word;
        if (kind == "find") {
            int ch, first, pos;
            f >> ch >> first >> pos;
            int r = StrFindChar(text.c_str(), (int)text.size(), ch, first);
            // The counter moves only on a mismatch, since && stops before it otherwise. Only the
            // first 20 are printed, but all are counted for the check at the end.
            if (r != pos && failures++ < 20)
                ADD_FAILURE() << "StrFindChar(" << Show(text) << ", " << ch << ", " << first << ") = " << r
                              << ", Python says " << pos;
            cases++;
            continue;
        }
        while (f >> word) {
            if (kind == "tokq" || kind == "tok") {
                // Only the part before the colon is hex; the position is kept as text with its
                // colon, so "6162:2" becomes "ab:2", the form Tokens gives.
                size_t colon = word.rfind(':');
                want.push_back(FromHex(word.substr(0, colon)) + word.substr(colon));
            } else {
                want.push_back(FromHex(word));
            }
        }
        if (kind == "tokq")
            got = Tokens(text, true);
        else if (kind == "tok")
            got = Tokens(text, false);
        else if (kind == "arg")
            got = Arguments(text);
        else if (kind == "trim") {
            char out[1024];
            StrTrimBlanks(out, sizeof(out), text.c_str());
            got.push_back(out);
            // A text trimmed to nothing may have no expected word on its line, while the helper
            // still gives one, empty, result.
            if (want.empty())
                want.push_back("");
        } else
            continue;
        // Lines of an unknown kind have been skipped by now, so they do not help to reach the
        // minimum below.
        cases++;
        if (got != want && failures++ < 20) {
            std::string g, w;
            for (auto &s : got)
                g += " [" + Show(s) + "]";
            for (auto &s : want)
                w += " [" + Show(s) + "]";
            ADD_FAILURE() << kind << " of " << Show(text) << ":" << g << "; Python says" << w;
        }
    }
    // Without a minimum, an empty or cut-off case file would pass with no failures.
    EXPECT_GT(cases, 6000);
    EXPECT_EQ(0, failures);
}

TEST(StrFindChar, BackslashTrailByteIsNotFound)
{
    // The trail byte 5C of the first character stands at offset 1 and equals a backslash. A plain
    // byte scan from the front would stop there; the real backslash is at offset 4, the answer in
    // both directions.
    const char *text = "表示\\a"; // 95 5C 8E A6 5C 61
    EXPECT_EQ(4, StrFindChar(text, (int)strlen(text), '\\', 1));
    EXPECT_EQ(4, StrFindChar(text, (int)strlen(text), '\\', 0));
    // All three characters end in 5C, at offsets 1, 3 and 5, and none of them counts.
    EXPECT_EQ(-1, StrFindChar("表ソ能", 6, '\\', 1));
    EXPECT_EQ(-1, StrFindChar(nullptr, 5, 'a', 1));
    // The length bounds the scan.
    EXPECT_EQ(-1, StrFindChar("abcabc", 2, 'c', 1));
    // A last argument of 0 asks for the last match: offset 5, not 2.
    EXPECT_EQ(5, StrFindChar("abcabc", 6, 'c', 0));
}

// The value is what could be read, and ok tells whether the whole text was a number: "12a" gives
// 12 with ok 0. A plus sign or a leading blank stops the reading at once with 0. Too large a
// number is held at 2147483647 with ok 0, while the lowest negative int is still accepted.
TEST(StrToInt, SignedDecimalOnly)
{
    struct Row {
        const char *text;
        int value;
        int ok;
    } rows[] = {
        {"-12", -12, 1}, {"12a", 12, 0}, {"-", 0, 0}, {"+3", 0, 0}, {"", 0, 0}, {"0", 0, 1},
        {" 5", 0, 0}, {"2147483647", 2147483647, 1}, {"-2147483648", (int)0x80000000, 1},
        {"2147483648", 2147483647, 0}, {"99999999999999999999", 2147483647, 0}, {"7 ", 7, 0},
    };
    for (const Row &r : rows) {
        // Starting from -1, an ok that the helper never writes matches neither 0 nor 1.
        int ok = -1;
        EXPECT_EQ(r.value, StrToInt(r.text, &ok)) << r.text;
        EXPECT_EQ(r.ok, ok) << r.text;
    }
    int ok = -1;
    EXPECT_EQ(0, StrToInt(nullptr, &ok));
    EXPECT_EQ(0, ok);
    EXPECT_EQ(-3, StrToInt("-3", nullptr));
}

TEST(StrToken, QuotedAndPlainOnASettingsLine)
{
    const char *line = "AppTopDir=\"C:\\My Pictures\"";
    char tok[64];
    int end = 0;
    ASSERT_EQ(1, StrTokenQuoted(line, tok, sizeof(tok), &end));
    EXPECT_STREQ("AppTopDir", tok);
    EXPECT_EQ(9, end);
    // The scan resumes on the equals sign, which is skipped as a separator. The quotes are
    // dropped, and the blank between them stays in the token.
    ASSERT_EQ(1, StrTokenQuoted(line + end, tok, sizeof(tok), &end));
    EXPECT_STREQ("C:\\My Pictures", tok);
    // To the plain form a quote is an ordinary byte, so the second token begins with it and ends
    // at the blank.
    ASSERT_EQ(1, StrToken(line, tok, sizeof(tok), &end));
    ASSERT_EQ(1, StrToken(line + end, tok, sizeof(tok), &end));
    EXPECT_STREQ("\"C:\\My", tok);
}

TEST(StrToken, EmptyQuotedTokenStartsAndSeparatorsAloneDoNot)
{
    char tok[16];
    int end = -1;
    EXPECT_EQ(1, StrTokenQuoted("  \"\" x", tok, sizeof(tok), &end));
    EXPECT_STREQ("", tok);
    // Two blanks and two quotes: the end lies after the closing quote.
    EXPECT_EQ(4, end);
    // When there is no token the buffer is still set to the empty string, so the text of an
    // earlier call does not remain.
    EXPECT_EQ(0, StrTokenQuoted(" ,=\t\r\n", tok, sizeof(tok), &end));
    EXPECT_STREQ("", tok);
    EXPECT_EQ(0, StrToken("", tok, sizeof(tok), &end));
    // Unclosed quote: to the end.
    EXPECT_EQ(1, StrTokenQuoted("'abc def", tok, sizeof(tok), &end));
    EXPECT_STREQ("abc def", tok);
    EXPECT_EQ(8, end);
    // The length bounds the token.
    EXPECT_EQ(1, StrTokenN("abcdef", 3, tok, sizeof(tok), &end));
    EXPECT_STREQ("abc", tok);
    // The four bytes allowed are the opening quote and "abc"; the closing quote lies beyond them,
    // so the token runs to the limit.
    EXPECT_EQ(1, StrTokenQuotedN("\"abcdef\"", 4, tok, sizeof(tok), &end));
    EXPECT_STREQ("abc", tok);
}

// The buffer holds three bytes and the NUL. After "ab" only one byte is left, too few for a
// double-byte character, so the cut comes before it; after "a" the two bytes fit exactly.
TEST(StrToken, LongTokenIsCutAtACharacterBoundary)
{
    char tok[4];
    int end = 0;
    // "a表ソ": the cut must not keep the lead byte of 表 without its trail byte.
    EXPECT_EQ(1, StrToken("ab表ソ x", tok, sizeof(tok), &end));
    EXPECT_STREQ("ab", tok);
    EXPECT_EQ(6, end); // the end is still after the whole token
    EXPECT_EQ(1, StrToken("a表ソ", tok, sizeof(tok), &end));
    EXPECT_STREQ("a表", tok);
}

TEST(StrTrimBlanks, OnlyBlanksAndInPlace)
{
    char out[32];
    StrTrimBlanks(out, sizeof(out), "  a b \t ");
    // Only spaces are trimmed: the tab stops the trimming from the right, and the space before it
    // stays as well.
    EXPECT_STREQ("a b \t", out);
    StrTrimBlanks(out, sizeof(out), nullptr);
    EXPECT_STREQ("", out);
    strcpy(out, "   ソ  ");
    // Source and destination are the same buffer here, so the text has to move left over itself.
    StrTrimBlanks(out, sizeof(out), out);
    EXPECT_STREQ("ソ", out);
}

// Whole or nothing: a result one byte too long leaves the buffer empty, and nothing is
// written past the size given (the guard bytes behind it stay).
TEST(StrWhole, CopiesAndFormatsOnlyWhatFitsWhole)
{
    struct Case {
        const char *text;
        int size;
        int fits;
    } cases[] = {
        {"abc", 4, 1},
        {"abcd", 4, 0},
        {"", 1, 1},
        {"a", 1, 0},
        {"表ソ", 5, 1},  // two double-byte characters and the NUL
        {"表ソ", 4, 0},  // never a lone lead byte
        {nullptr, 1, 1},
    };
    // Both helpers must keep the same contract, so each case runs through the two of them. The
    // buffer is filled with 'x' first, and everything from c.size on must still be 'x' afterwards.
    for (const Case &c : cases) {
        std::string what = c.text ? Show(c.text) : "null";
        char buf[16];
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(c.fits, StrCopyWhole(buf, c.size, c.text)) << what;
        EXPECT_STREQ(c.fits && c.text ? c.text : "", buf) << what;
        EXPECT_EQ(std::string(buf + c.size, sizeof buf - c.size), std::string(sizeof buf - c.size, 'x')) << what;
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(c.fits, StrFormatWhole(buf, c.size, "%s", c.text ? c.text : "")) << what;
        EXPECT_STREQ(c.fits && c.text ? c.text : "", buf) << what;
        EXPECT_EQ(std::string(buf + c.size, sizeof buf - c.size), std::string(sizeof buf - c.size, 'x')) << what;
    }
    char buf[16] = "keep";
    // With size 0 there is no room even for the NUL, so the buffer must stay untouched instead of
    // being emptied.
    EXPECT_EQ(0, StrCopyWhole(buf, 0, "a"));
    EXPECT_STREQ("keep", buf);
    EXPECT_EQ(1, StrFormatWhole(buf, sizeof buf, "%s\\%d", "C:", 12345));
    EXPECT_STREQ("C:\\12345", buf);
    // The result is 8 bytes long and needs 9 with its NUL, so size 8 is one too few.
    EXPECT_EQ(0, StrFormatWhole(buf, 8, "%s\\%d", "C:", 12345));
    EXPECT_STREQ("", buf);
}

// An unquoted name may contain blanks, so a blank alone does not end it. In these rows it ends
// where a drive or a quote follows the blank: "C:\a b.bmp D:\c.bmp" is two names, not three.
TEST(StrNextArgument, CommandLines)
{
    struct Row {
        const char *line;
        std::vector<std::string> names;
    } rows[] = {
        {"C:\\a b.bmp D:\\c.bmp", {"C:\\a b.bmp", "D:\\c.bmp"}},
        {"\"C:\\x y.gif\" \\\\srv\\p.bmp", {"C:\\x y.gif", "\\\\srv\\p.bmp"}},
        // Blanks before a quoted name are skipped before the quote is looked for, so both
        // quoted names come out.
        {"\"C:\\a b.bmp\" \"D:\\c d.bmp\"", {"C:\\a b.bmp", "D:\\c d.bmp"}},
        {"   \"C:\\a b.bmp\"", {"C:\\a b.bmp"}},
        {"C:\\a.bmp \"D:\\c d.bmp\"", {"C:\\a.bmp", "D:\\c d.bmp"}},
        {"pict.bmp", {"pict.bmp"}},
        {"C:\\表 ソ.bmp D:\\能.bmp", {"C:\\表 ソ.bmp", "D:\\能.bmp"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.names, Arguments(r.line)) << r.line;
    char name[16];
    const char *none = nullptr;
    // A cursor that is null and a missing cursor pointer both give 0.
    EXPECT_EQ(0, StrNextArgument(name, sizeof(name), &none));
    EXPECT_EQ(0, StrNextArgument(name, sizeof(name), nullptr));
}

// The quick path for plain names answers as the locale's comparison does, and every other
// name goes to it.
TEST(StrSameName, AgreesWithCompareString)
{
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"f00001", "F00001"}, {"f00001", "f00002"}, {"IMG_0001.jpg", "img_0001.JPG"}, {"a b", "A B"},
        {"a b", "a_b"},       {"ab", "abc"},        {"", ""},                         {"co-op", "coop"},
        {"co-op", "CO-OP"},   {"@x", "`x"},         {"[x", "{x"},                     {"_", "\x7f"},
        {"x.y", "x,y"},       {"\x82\xa0", "\x82\xa0"}, {"\x82\x60", "\x82\x81"}, {"\x83\x41", "\x83\x41"},
        {"a\x82\xa0", "A\x82\xa0"}, {"Z", "z"}, {"0", "O"}, {".", " "},
    };
    // every pair of two-character names over a few plain and other bytes
    const char bytes[] = {'a', 'A', 'z', 'Z', '0', '_', '.', ' ', '-', '\'', '@', '`', '[', '{', '^', '~'};
    // The first characters differ freely while the second is shared: 16 x 16 x 16 = 4096 pairs.
    // They cover letter case, and punctuation such as hyphen and apostrophe, which Windows may
    // weigh differently from other signs.
    for (char a : bytes)
        for (char b : bytes)
            for (char c : bytes)
                pairs.push_back({std::string{a, c}, std::string{b, c}});
    for (LCID locale : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT})
        for (const auto &p : pairs) {
            // The expected answer comes from the system itself, so it holds for whatever locale
            // the test runs in. The length -1 means up to the NUL; the second check below passes
            // explicit lengths and must give the same answer.
            int want = CompareStringA(locale, NORM_IGNORECASE, p.first.c_str(), -1, p.second.c_str(), -1) == CSTR_EQUAL;
            EXPECT_EQ(StrSameName(locale, p.first.c_str(), -1, p.second.c_str(), -1), want)
                << "'" << p.first << "' and '" << p.second << "'";
            EXPECT_EQ(StrSameName(locale, p.first.c_str(), (int)p.first.size(), p.second.c_str(),
                                  (int)p.second.size()),
                      want);
        }
    EXPECT_EQ(StrSameName(LOCALE_USER_DEFAULT, nullptr, -1, "a", -1), 0);
}

TEST(AppHelpers, MaxImageSizeAndInputLanguage)
{
    EXPECT_EQ(32000, AppMaxImageSize());
    HKL layout = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETDEFAULTINPUTLANG, 0, &layout, 0));
    // The low ten bits of the language identifier are the primary language, without the regional
    // variant; Japanese, 0x0411, gives 0x11.
    EXPECT_EQ(((UINT_PTR)layout & 0x3FF) == 0x11 ? 1 : 0, AppInputLanguageIsJapanese());
}

// ---------------------------------------------------------------------------
// StrPathOnDiskCase against real files
// ---------------------------------------------------------------------------

class StrPathCase : public ::testing::Test {
protected:
    std::string root;
    // Lays out folders and files in mixed case for the tests to ask for in another case. The root
    // is made absolute last, so that it begins with the drive letter DriveLetterStaysAsTyped
    // needs.
    void SetUp() override
    {
        char full[MAX_PATH];
        root = TestWorkPath("case");
        TestMakeDirs(root + "\\Program Files\\Sub 表");
        ASSERT_TRUE(TestWriteFile(root + "\\Program Files\\X.bmp", "x", 1));
        ASSERT_TRUE(TestWriteFile(root + "\\Program Files\\Sub 表\\能ソ.Bmp", "x", 1));
        ASSERT_TRUE(GetFullPathNameA(root.c_str(), sizeof(full), full, nullptr));
        root = full;
    }
    std::string Fix(const std::string &path)
    {
        char out[1024];
        StrPathOnDiskCase(out, sizeof(out), path.c_str());
        return out;
    }
};

TEST_F(StrPathCase, ComponentsTakeTheStoredCase)
{
    EXPECT_EQ(root + "\\Program Files\\X.bmp", Fix(root + "\\program files\\x.BMP"));
    // The Japanese names contain the byte 5C as a trail byte; splitting the path there would look
    // for components that do not exist.
    EXPECT_EQ(root + "\\Program Files\\Sub 表\\能ソ.Bmp", Fix(root + "\\PROGRAM FILES\\sub 表\\能ソ.bmp"));
    // Empty components go; a missing component keeps its spelling.
    EXPECT_EQ(root + "\\Program Files\\nO\\x.bmp", Fix(root + "\\\\program files\\\\nO\\x.bmp"));
}

TEST_F(StrPathCase, DriveLetterStaysAsTyped)
{
    ASSERT_EQ(':', root[1]);
    std::string lower = root;
    lower[0] = (char)tolower((unsigned char)lower[0]);
    // Only the components after the drive are looked up on disk, so the lowered letter comes back
    // lowered. A bare drive, as below, gains a backslash.
    std::string got = Fix(lower + "\\program files\\x.bmp");
    EXPECT_EQ(lower + "\\Program Files\\X.bmp", got);
    EXPECT_EQ("c:\\", Fix("c:"));
}

TEST_F(StrPathCase, NetworkWildcardAndEmpty)
{
    // A network path comes back exactly as given.
    EXPECT_EQ("\\\\Srv\\sHare\\x.bmp", Fix("\\\\Srv\\sHare\\x.bmp"));
    // X.bmp would match this pattern in a directory search, so the wildcard must not be replaced
    // by a found name; the folder before it still takes its stored case.
    EXPECT_EQ(root + "\\Program Files\\*.BMP", Fix(root + "\\program files\\*.BMP"));
    EXPECT_EQ("", Fix(""));
    // The old contents show that a null path really empties the buffer.
    char out[8] = "junk";
    StrPathOnDiskCase(out, sizeof(out), nullptr);
    EXPECT_STREQ("", out);
}

} // namespace
