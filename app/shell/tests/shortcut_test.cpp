// Shortcut keys: defaults, the free-key hand-out, names and parsing, lookup rules, and
// the two dialogs answered from a timer.
#include "shell_fixture.h"
#include <commctrl.h>

namespace {

class ShortcutTest : public ShellTest {};

std::string Format(int e)
{
    char out[64];
    CmdKeyFormat(out, e);
    return out;
}

TEST_F(ShortcutTest, DefaultsAndFreeKeys)
{
    StartShell({0, 0, 0});
    EXPECT_EQ(Format(0), "Ctrl + 'Z'");
    EXPECT_EQ(Format(2), "Ctrl + 'A'");  // Cut: first entry without a key
    EXPECT_EQ(Format(5), "Ctrl + 'D'");  // Rotate
    EXPECT_EQ(Format(6), "Ctrl + 'E'");  // XMirror
    EXPECT_EQ(Format(108), "Ctrl + 'W'");
    EXPECT_EQ(Format(110), "'Left-Arrow'");
    EXPECT_TRUE(CmdKeyTable()[52].flags & KEYF_FIXED);
    // the eighteen free Ctrl letters go first, then Ctrl + Shift letters
    int ctrlOnly = 0, ctrlShift = 0;
    for (int e = 0; e < KEY_ENTRIES; e++) {
        const KeyEntry *k = &CmdKeyTable()[e];
        if (k->key >= 'A' && k->key <= 'Z' && k->flags == KEYF_CTRL)
            ctrlOnly++;
        if (k->key >= 'A' && k->key <= 'Z' && k->flags == (KEYF_CTRL | KEYF_SHIFT))
            ctrlShift++;
    }
    EXPECT_EQ(ctrlOnly, 26);
    EXPECT_EQ(ctrlShift, 26);
    // no two entries share a key
    for (int a = 0; a < KEY_ENTRIES; a++)
        for (int b = a + 1; b < KEY_ENTRIES; b++) {
            const KeyEntry *x = &CmdKeyTable()[a], *y = &CmdKeyTable()[b];
            if (x->key && !(x->flags & KEYF_FIXED) && !(y->flags & KEYF_FIXED))
                EXPECT_FALSE(x->key == y->key && x->flags == y->flags) << a << " " << b;
        }
}

TEST_F(ShortcutTest, NamesParseBack)
{
    StartShell({0, 0, 0});
    EXPECT_EQ(CmdKeyParseName("Q"), 'Q');
    EXPECT_EQ(CmdKeyParseName("7"), 'A');
    EXPECT_EQ(CmdKeyParseName("F5"), 0x74);
    EXPECT_EQ(CmdKeyParseName("UnSet"), 0);
    EXPECT_EQ(CmdKeyParseName("Down-Arrow"), VK_DOWN);
    EXPECT_EQ(CmdKeyParseName(""), 0);
    EXPECT_STREQ(CmdKeyName(0x13), "UnSet");
    EXPECT_EQ(CmdKeyFindEntry("pen"), 20);
    EXPECT_EQ(CmdKeyFindEntry("ViewDown"), 113);
    EXPECT_EQ(CmdKeyFindEntry("Center of view"), -1); // Pan is fixed
    AppSetJapanese(1);
    CmdSetDisplayNames();
    EXPECT_EQ(CmdKeyParseName("\x81\xA9"), VK_LEFT);  // ←
    EXPECT_EQ(CmdKeyFindEntry("\x8A\x67\x91\xE5\x95\x5C\x8E\xA6"), 108); // 拡大表示
}

TEST_F(ShortcutTest, LookupMatchesModifiersExactlyAndLeavesTextItsKeys)
{
    StartShell({0, 0, 1});
    KeyEntry *k = CmdKeyTable();
    for (int e = 0; e < KEY_ENTRIES; e++)
        k[e].key = 0;
    k[0].key = 'Z';            // Undo on Ctrl + Z
    k[0].flags = KEYF_CTRL;
    k[21].flags = KEYF_CTRL;   // Line on Ctrl + L
    k[21].key = 'L';
    EXPECT_FALSE(CmdKeyMatches(21, 'L', 1, 1)); // Ctrl + Shift + L is another key
    EXPECT_FALSE(CmdKeyMatches(21, 'L', 0, 0));
    EXPECT_EQ(CmdKeyLookup('L', 0, 1), 1);
    EXPECT_EQ(CmdGetCurrent(), 21);
    CmdSelect(27); // Text
    EXPECT_EQ(CmdKeyLookup('Z', 0, 1), 0);
    EXPECT_EQ(CmdGetCurrent(), 27);
}

// Answers the shortcut dialog: changes the Undo row to Ctrl + 'U' and presses OK.
static void CALLBACK AnswerKeyDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND d = FindWindowA("#32770", "Short-Cut-Key");
    if (!d)
        return;
    KillTimer(nullptr, id);
    HWND list = GetDlgItem(d, 1091);
    LVITEMA item = {};
    item.iSubItem = 1;
    item.pszText = (char *)"Ctrl + 'U'";
    SendMessageA(list, LVM_SETITEMTEXTA, 0, (LPARAM)&item);
    PostMessageA(d, WM_COMMAND, IDOK, 0);
}

TEST_F(ShortcutTest, DialogStoresAChangedRowOnOk)
{
    StartShell({0, 0, 0});
    UINT_PTR t = SetTimer(nullptr, 0, 100, AnswerKeyDialog);
    EXPECT_EQ(CmdShowShortCutKeyDlg(AppMainWindow()), IDOK);
    KillTimer(nullptr, t);
    EXPECT_EQ(CmdKeyTable()[0].key, (uint32_t)'U');
    EXPECT_EQ(CmdKeyTable()[0].flags, (uint32_t)KEYF_CTRL);
}

} // namespace
