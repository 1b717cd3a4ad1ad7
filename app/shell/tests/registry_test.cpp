// The command table: every command with its group, mouse mode, conditions, panels and
// names; the selection protocol; the accessors' range checks.
#include "shell_fixture.h"

namespace {

class RegistryTest : public ShellTest {};

// One expected entry of the command table. The condition is compared as a whole, so an extra bit
// fails as much as a lacking one; toggle is 0 or 1, matched against the flag folded by !!.
struct Row {
    int id, group, mode;
    uint32_t condition; // packed bits
    int toggle;
};
// A sample of the commands, not the whole table: a change to an id without a row here is seen only
// by the loops over CMD_COUNT.
const Row kRows[] = {
    {0, 2, 0, CMDB_DOC | CMDB_UNDO, 0},
    {1, 2, 0, CMDB_DOC | CMDB_REDO, 0},
    {4, 3, 0, CMDB_CLIP, 0},
    {5, 3, 2, CMDB_DOC | CMDB_SEL, 0},
    {11, 3, 2048, CMDB_DOC | 0x400, 0},
    {15, 4, 1, CMDB_DOC | 0x38, 0},
    {16, 4, 1, CMDB_DOC | 0x380, 0},
    {23, 4, 3, CMDB_DOC | 0x268, 0},
    {41, 8, 0, CMDB_DOC, 1},
    {44, 7, 0, CMDB_DOC | CMDB_PREV, 0},
    {45, 7, 0, CMDB_DOC | CMDB_NEXT, 0},
    {48, 7, 0, CMDB_DOC | CMDB_UNVIEWED, 0},
    {52, 8, 1, CMDB_DOC, 0},
    {53, 8, 2, CMDB_DOC, 0},
    {70, 7, 0, CMDB_DOC, 1},
    {76, 1, 0, 0, 0},
    {85, 5, 2, CMDB_DOC | 0x800, 0},
    {86, 3, 0, CMDB_DOC, 1},
    {91, 5, 4, CMDB_DOC, 0},
    {101, 6, 2048, CMDB_DOC, 0},
    {107, 1, 0, CMDB_DOC, 0},
};

TEST_F(RegistryTest, EveryCommandIsRegisteredWithItsButton)
{
    StartShell({0, 0, 0});
    EXPECT_EQ(CmdRegisteredCount(), CMD_COUNT);
    for (int id = 0; id < CMD_COUNT; id++) {
        const CmdRecord *r = CmdGetRecord(id);
        ASSERT_NE(r, nullptr);
        // Command 54 is a control instead of a button, so the size, image and name checks below do
        // not apply to it.
        if (id == 54) {
            EXPECT_EQ(r->flags & CMDF_CONTROL, (uint32_t)CMDF_CONTROL);
            continue;
        }
        // Buttons are 24 wide but for 94 to 97 with 40 and 71 with 48; a new wide button needs its
        // case here.
        int wantW = (id >= 94 && id <= 97) ? 40 : id == 71 ? 48 : 24;
        EXPECT_EQ(r->width, wantW) << id;
        EXPECT_EQ(r->height, 24) << id;
        EXPECT_EQ(r->imageGroups, 2) << id;
        EXPECT_NE(r->displayName[0], 0) << id;
        EXPECT_GE(r->group, 1);
        EXPECT_LE(r->group, 8);
    }
}

TEST_F(RegistryTest, GroupsModesAndConditionsAsTheTableGives)
{
    StartShell({0, 0, 0});
    for (const Row &row : kRows) {
        const CmdRecord *r = CmdGetRecord(row.id);
        EXPECT_EQ(r->group, row.group) << row.id;
        EXPECT_EQ(r->mouseMode, row.mode) << row.id;
        EXPECT_EQ(r->condition, row.condition) << row.id;
        EXPECT_EQ(!!(r->flags & CMDF_TOGGLE), row.toggle) << row.id;
    }
    // toggles are exactly 41, 42, 57, 67, 68, 70 and 86
    int toggles = 0;
    for (int id = 0; id < CMD_COUNT; id++)
        toggles += (CmdGetRecord(id)->flags & CMDF_TOGGLE) != 0;
    // The rows above hold only three toggles (41, 70, 86), so the count over all ids is what
    // catches an eighth one.
    EXPECT_EQ(toggles, 7);
    // toggles bound to settings start checked from them
    EXPECT_TRUE(CmdGetRecord(41)->flags & CMDF_CHECKED);  // viewWithBefore default on
    EXPECT_FALSE(CmdGetRecord(86)->flags & CMDF_CHECKED); // selectSmartZoom default off
}

TEST_F(RegistryTest, DisplayNamesInBothLanguages)
{
    StartShell({0, 0, 0});
    EXPECT_STREQ(CmdGetDisplayName(20), "Pen");
    EXPECT_STREQ(CmdGetDisplayName(38), "Negative <-> Positive");
    AppSetJapanese(1);
    // The names are set again after the switch; the checks below read the Japanese ones from here
    // on.
    CmdSetDisplayNames();
    // "ペン" in Shift-JIS
    EXPECT_EQ(Bytes(CmdGetDisplayName(20)), std::string("\x83\x79\x83\x93"));
    WCHAR wide[64];
    // Code page 932 is named outright, so the comparison does not hang on the system's own code
    // page.
    MultiByteToWideChar(932, 0, CmdGetDisplayName(0), -1, wide, 64);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"\u5143\u306b\u623b\u3059")); // 元に戻す
    // An id outside the table gives an empty text, while CmdGetRecord gives null for the same ids:
    // a name can be used unchecked, a record cannot.
    EXPECT_STREQ(CmdGetDisplayName(108), "");
    EXPECT_STREQ(CmdGetDisplayName(-1), "");
}

TEST_F(RegistryTest, ClickingAToolMakesItCurrentAndAnActionLeavesItCurrent)
{
    StartShell({0, 0, 1});
    ASSERT_EQ(CmdGetCurrent(), CMD_PAN);
    CmdClickProtocol(20); // Pen
    EXPECT_EQ(CmdGetCurrent(), 20);
    EXPECT_EQ(CmdGetPrevious(), CMD_PAN);
    // Compared as a difference, so the test does not need the count to start at 0.
    int before = CmdRunCount(31);
    CmdClickProtocol(31); // Zoom In/Out effect: an action
    EXPECT_EQ(CmdRunCount(31), before + 1);
    EXPECT_EQ(CmdGetCurrent(), 20);
    EXPECT_TRUE(CmdIsChecked(20));
    // a toggle flips and keeps the tool
    int was = CmdIsChecked(86);
    CmdToggleProtocol(86);
    EXPECT_NE(CmdIsChecked(86), was);
    EXPECT_EQ(CmdGetCurrent(), 20);
    // CmdSelect calls nothing and changes the current command
    CmdSelect(13);
    EXPECT_EQ(CmdGetCurrent(), 13);
}

TEST_F(RegistryTest, AccessorsIgnoreIdsOutsideTheTable)
{
    StartShell({0, 0, 0});
    EXPECT_EQ(CmdGetRecord(108), nullptr);
    EXPECT_EQ(CmdGetRecord(-1), nullptr);
    EXPECT_EQ(CmdIsChecked(200), 0);
    // An id of 500 is dropped and not stored, so the previous command is still the pan tool.
    CmdSetPrevious(500);
    EXPECT_EQ(CmdGetPrevious(), CMD_PAN);
    CmdSetChecked(20, 1); // not a toggle: left alone
    EXPECT_FALSE(CmdGetRecord(20)->flags & CMDF_CHECKED);
    // without a view the cursor is the arrow
    EXPECT_EQ(CmdGetCursor(0, 0), LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(RegistryTest, DlgMakeNameFollowsTheLanguage)
{
    StartShell({0, 0, 0});
    EXPECT_STREQ(DlgMakeName("ShortCutKeyDlg"), "ShortCutKeyDlge");
    AppSetJapanese(1);
    const char *first = DlgMakeName("ShortCutKeyDlg");
    EXPECT_STREQ(first, "ShortCutKeyDlgj");
    // first is not fetched again: this call rewrites the buffer it points to. A caller that needs
    // two names at once must copy the first.
    DlgMakeName("X");
    EXPECT_STREQ(first, "Xj"); // one static buffer
    EXPECT_EQ(DlgMakeName(""), nullptr);
    EXPECT_EQ(DlgMakeName(nullptr), nullptr);
}

} // namespace
