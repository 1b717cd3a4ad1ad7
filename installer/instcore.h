// The installer's package, extraction and follow-up actions.
//
// A package is the installer program with, appended after its image: an MSCF cabinet
// (MSZIP members), the string pool and table of language block 0 (Japanese), the same of
// block 1 (English), and a 44-byte trailer at the very end that locates all of it.
// Every integer is little-endian u32; every offset is absolute in the installer file.
#ifndef INSTCORE_H
#define INSTCORE_H

#include <windows.h>
#include <stddef.h>
#include <stdint.h>

// Longest string of a language block, without its terminating zero; longer strings make
// the package unreadable.
#define INST_STR_MAX 511
// Size of every string field and path buffer, terminating zero included.
#define INST_STR_SIZE 512
#define INST_PATH_SIZE 1024
#define INST_TRAILER_SIZE 44
// Every byte of every referenced string is stored exclusive-or'ed with this byte (the
// package builder, installer/tools/instpack.py, uses the same value).
#define INST_SCRAMBLE_KEY 0xA7
// Check entry kinds.
#define INST_CHECK_FILE 0    // a file that must exist in the installation folder afterwards
#define INST_CHECK_WINDOW 1  // a window class that must not be running

// The trailer, the last 44 bytes of a package.
struct InstTrailer {
    uint32_t block0Offset;  // offset of language block 0's table (Japanese)
    uint32_t block0Size;    // size of that table in bytes
    uint32_t block1Offset;  // offset of language block 1's table (English)
    uint32_t block1Size;    // size of that table in bytes
    uint32_t totalSize;     // sum of the uncompressed sizes of all cabinet members
    uint32_t cabOffset;     // offset of the cabinet
    uint32_t cabLength;     // length of the cabinet in bytes
    char tag[16];           // "InstBuild", zero-padded; compared without regard to case
};
static_assert(sizeof(InstTrailer) == INST_TRAILER_SIZE, "trailer is 44 bytes");
static_assert(offsetof(InstTrailer, cabLength) == 24, "trailer layout");
static_assert(offsetof(InstTrailer, tag) == 28, "trailer layout");

// Fixed part of a language block's table: four string references (offset, count), then
// the check count and the command count; check entries (20 bytes) and command entries
// (12 bytes) follow.
#define INST_TABLE_FIXED 40
#define INST_CHECK_ENTRY 20
#define INST_COMMAND_ENTRY 12

// One check entry, its strings in own zero-terminated copies (HeapAlloc; freed by
// InstFreePackage).
struct InstCheck {
    uint32_t kind;  // INST_CHECK_FILE, INST_CHECK_WINDOW; other kinds are ignored
    char *name;     // file name relative to the installation folder, or window class
    char *message;  // shown when the check fails
};

// One follow-up command, in an own copy (freed by InstFreePackage).
struct InstCommand {
    char *command;  // "copy SRC DST", a command line, or (wait flag set) a program path
    uint32_t wait;  // non-zero: start the program from the installation folder and wait
};

// One language half of a package.
struct InstHalf {
    char title[INST_STR_SIZE];    // dialog title, first splash line
    char version[INST_STR_SIZE];  // second splash line
    char notice[INST_STR_SIZE];   // third splash line (rights notice)
    char folder[INST_STR_SIZE];   // installation folder; later the user's choice
    int checkCount;               // entries in checks
    InstCheck *checks;            // owned array (HeapAlloc), null when none
    int commandCount;             // entries in commands
    InstCommand *commands;        // owned array (HeapAlloc), null when none
};

// A package read into memory: half 0 Japanese, half 1 English.
struct InstPackage {
    InstHalf half[2];    // the two language blocks
    uint32_t totalSize;  // 100 % of the progress bar, from the trailer
};

// Why the last extraction failed, when it is more than a plain failure.
enum InstReason {
    INST_REASON_NONE = 0,
    INST_REASON_UNSAFE_NAME = 1,  // a member name leads outside the installation folder
};

// Called with each member's uncompressed size just before the member is written.
typedef void (*InstProgressFn)(void *context, uint32_t size);
// Returns non-zero when the member of that name is to be extracted.
typedef int (*InstFilterFn)(const char *name);

// ---- Strings (double-byte aware: a lead byte and its trail byte are one character) ----

// Position of a single-byte character: the first occurrence when first is 1, else the
// last; -1 when absent.
int StrFindChar(const char *text, int length, char ch, int first);
// Copies the next word of text into word (at most wordSize - 1 bytes; a longer word
// fails), skipping leading separators (blank, tab, CR, LF, comma, equals sign); a word
// that starts with a double or single quote runs to the matching quote, the quotes not
// copied. *end receives the position after the word. Returns 1 when a word started
// before the end of the text.
int StrNextToken(const char *text, char *word, int wordSize, int *end);
// The same without the quote rule.
int StrNextWord(const char *text, char *word, int wordSize, int *end);
// 1 when the primary language of the system's default input language is Japanese.
int AppIsJapaneseInput(void);

// Language of the installer: Japanese when AppIsJapaneseInput, unless a test forced one
// (InstForceLanguage(0 English, 1 Japanese, -1 follow the system)).
int InstIsJapanese(void);
void InstForceLanguage(int japanese);

// out = name alone for an empty folder, else folder and name joined with one backslash
// (directly when the folder already ends with one). Fails (0, out empty) when the result
// does not fit outSize.
int InstJoinPath(char *out, size_t outSize, const char *folder, const char *name);

// ---- Package ----

// Empties a package (no strings, no entries) without freeing; use on a fresh record.
void InstInitPackage(InstPackage *package);
// Frees the entries of both halves and empties the package.
void InstFreePackage(InstPackage *package);
// Reads both language blocks and the total size of the package at installerPath into
// package (emptied first). 0 on a missing file, short read, wrong tag, or any size,
// count or string reference that does not fit the file or its table.
int InstReadPackage(InstPackage *package, const char *installerPath);
// Copies the package's cabinet into targetPath (created or replaced). 0 on failure.
int InstCopyCabinet(const char *targetPath, const char *installerPath);

// ---- Extraction ----

// Extracts every member that filter accepts (all when null) into targetFolder (empty:
// the current folder), creating subfolders. Member names that could lead outside the
// folder (a ".." part, a drive or stream colon, a leading separator, a device name such
// as NUL or COM1 in any part) stop the extraction with INST_REASON_UNSAFE_NAME and
// nothing of that member written. Each member is written under a temporary name beside
// its place and replaces a file of its name (read-only too) only once it is complete: a
// member that fails leaves the old file as it was and no temporary file. 0 on failure.
int InstExtractCabinet(const char *cabPath, const char *targetFolder, InstFilterFn filter,
                       InstProgressFn progress, void *context);
// Creates the half's installation folder and extracts every member but "$", "$bmp" and
// "$mask" into it. 0 on failure.
int InstInstallFiles(const InstHalf *half, const char *cabPath, InstProgressFn progress,
                     void *context);
// Extracts only "$bmp" and "$mask" into the folder of cabPath; picturePath and maskPath
// (INST_PATH_SIZE each) receive their paths. Both must exist, otherwise both are deleted,
// both paths emptied and 0 returned.
int InstExtractSplash(char *picturePath, char *maskPath, const char *cabPath);
// 1 for the members that are never installed: "$", "$bmp", "$mask" (any case).
int InstIsReservedName(const char *name);
// 1 when a member name stays inside the folder it is extracted into and names a file
// there (no part of it is a device name).
int InstIsSafeMemberName(const char *name);
// The reason of the last failed extraction (INST_REASON_*) and the member name that
// caused it (empty when none); cleared when an extraction starts.
int InstLastReason(void);
const char *InstLastReasonName(void);

// A member's date and time (DOS format, local time) as a UTC file time; 0 when invalid.
int InstMemberTime(uint16_t date, uint16_t time, FILETIME *utc);

// Progress bar position (0..10000) for a running sum of member sizes; 0 when the total
// is 0 (nothing to measure against).
int InstProgressPos(uint64_t sum, uint32_t total);

// ---- Program ----

// The whole installer: reads the package at installerPath, shows the window and the
// install dialog, installs, runs the follow-up actions. Returns the message loop's exit
// code (0). Resources (dialogs, icon) come from instance.
int InstRun(HINSTANCE instance, HINSTANCE prevInstance, const char *installerPath, int show);
// Entry of bilsetup.exe: InstRun with the program's own path.
int InstWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int show);
// The Program Files folder into out (INST_STR_SIZE): "ProgramFilesDir" under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion, else the Windows folder's parent joined
// with "Program Files".
void InstProgramFilesFolder(char *out);
// Replaces a leading "%ProgramFiles%" (and one backslash after it) of folder
// (INST_STR_SIZE) by the Program Files folder.
void InstExpandFolder(char *folder);
// Required-file checks and commands of a half after a successful installation. window
// (may be null) is disabled while a command runs; its messages are pumped while one is
// waited for. Returns 1 when every check passed and every command succeeded.
int InstFinish(HWND window, const InstHalf *half);
// Runs one command with folder as the installation folder. 0 when it failed.
int InstRunCommand(HWND window, const char *folder, const char *command, uint32_t wait);
// Error beep and the failure message, with a reason line when the last extraction named
// one.
void InstFailMessage(HWND owner, const char *caption);

#endif
