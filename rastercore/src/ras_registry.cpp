// The format plug-in registry: finding, binding and releasing the plug-ins, the type
// table they form, restriction lists, and the raster core's process-wide settings.
#include <stdio.h>
#include <string.h>

#include "ras_registry.h"
#include "zlvdir.h"

namespace {

// One restriction list: type codes that live only while the table is built.
struct CodeList {
    int count;            // items in use
    char (*items)[16];    // RasMalloc block of count texts; an item too long for a code is ""
};

RasLibraryEntry *g_table = nullptr; // sorted type table (RasMalloc block), fallback first
int g_capacity = 0;                 // entries allocated in g_table
int g_count = 0;                    // entries in use

char g_folder[RAS_FOLDER_MAX] = ""; // plug-in folder without a trailing backslash
HMODULE g_shapekit = nullptr;       // the vector library, when present
RasVecMakeToRasProc g_vecMakeToRas = nullptr;
RasVecFileFreeDataProc g_vecFileFreeData = nullptr;

HWND g_owner = nullptr;             // owner window written into every record
DWORD g_background = 0xFFFFFF;      // colour behind the fallback plug-in's icon picture
int g_special = 0;                  // Load2 / Save2 stand in for missing Load / Save
int g_osCode = 0;                   // cached operating-system code; 0 = not known yet

CodeList g_include = {0, nullptr};  // inclusion list during initialisation
CodeList g_exclude = {0, nullptr};  // exclusion list during initialisation
int g_haveInclude = 0;              // an inclusion list is in force

const char kFallbackSpec[] = "*.*";
const char kFallbackCode[] = "NONE";
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz."; // letters of a restriction list

int Lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int Upper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// Position of c in the list alphabet, or -1.
int AlphabetIndex(int c)
{
    for (int i = 0; kAlphabet[i]; i++)
        if (kAlphabet[i] == c)
            return i;
    return -1;
}

// The stored letter of plain letter number i. 7 and 27 share no factor, so this permutes.
int Scramble(int i)
{
    return (7 * i + 11) % 27;
}

// Runs the substitution (forward: plain to stored) over a text; 0 at any foreign byte.
int Substitute(char *out, const char *in, int forward)
{
    if (!out || !in || !*in)
        return 0;
    char table[27];
    for (int i = 0; i < 27; i++) {
        if (forward)
            table[i] = kAlphabet[Scramble(i)];
        else
            table[Scramble(i)] = kAlphabet[i];
    }
    int n = 0;
    for (; in[n]; n++) {
        int k = AlphabetIndex((unsigned char)in[n]);
        if (k < 0) {
            out[0] = 0;
            return 0;
        }
        out[n] = table[k];
    }
    out[n] = 0;
    return 1;
}

// Last backslash of a path, stepping over Shift-JIS pairs; null when there is none.
char *LastBackslash(char *path)
{
    char *last = nullptr;
    for (char *p = path; *p; p++) {
        if (RasIsLeadByte((unsigned char)*p) && p[1]) {
            p++;
            continue;
        }
        if (*p == '\\')
            last = p;
    }
    return last;
}

void CutTrailingBackslash(char *path)
{
    char *last = LastBackslash(path);
    if (last && last[1] == 0)
        *last = 0;
}

int OsCode(void)
{
    if (g_osCode)
        return g_osCode;
    OSVERSIONINFOA v;
    ZeroMemory(&v, sizeof(v));
    v.dwOSVersionInfoSize = sizeof(v);
    if (!GetVersionExA(&v))
        return 0;
    if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (v.dwMajorVersion != 4)
            g_osCode = 0x10;
        else if (v.dwMinorVersion < 10)
            g_osCode = 0x11;
        else if (v.dwMinorVersion < 90)
            g_osCode = 0x12;
        else
            g_osCode = 0x13;
    } else if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (v.dwMajorVersion < 3)
            g_osCode = 0x20;
        else if (v.dwMajorVersion == 3)
            g_osCode = 0x21;
        else if (v.dwMajorVersion == 4)
            g_osCode = 0x22;
        else
            g_osCode = 0x23;
    }
    return g_osCode;
}

void FreeList(CodeList *list)
{
    RasFree(list->items);
    list->items = nullptr;
    list->count = 0;
}

// Splits a plain list ("minus.gif.") into items; every item ends with a dot.
int SplitList(const char *plain, CodeList *list)
{
    int dots = 0;
    for (const char *p = plain; *p; p++)
        dots += *p == '.';
    list->count = 0;
    list->items = nullptr;
    if (dots == 0)
        return 1;
    list->items = (char(*)[16])RasMalloc(dots * 16);
    if (!list->items)
        return 0;
    const char *start = plain;
    for (const char *p = plain; *p; p++) {
        if (*p != '.')
            continue;
        int len = (int)(p - start);
        char *item = list->items[list->count++];
        if (len < 16) {
            memcpy(item, start, len);
            item[len] = 0;
        } else {
            item[0] = 0; // too long to name any code
        }
        start = p + 1;
    }
    return 1;
}

int TextEqualNoCase(const char *a, const char *b)
{
    return RasTextCompareNoCase(a, b) == 0;
}

int ListHas(const CodeList *list, int from, const char *code)
{
    for (int i = from; i < list->count; i++)
        if (TextEqualNoCase(list->items[i], code))
            return 1;
    return 0;
}

// Turns the product's stored list into the inclusion and exclusion lists.
int PrepareLists(const char *stored)
{
    g_haveInclude = 0;
    if (!stored)
        return 1;
    int len = (int)strlen(stored);
    char *plain = (char *)RasMalloc(len + 1);
    if (!plain)
        return 0;
    if (!PixHubCHC1(plain, stored))
        plain[0] = 0;
    CodeList all = {0, nullptr};
    int ok = SplitList(plain, &all);
    RasFree(plain);
    if (!ok)
        return 0;
    if (all.count > 0 && TextEqualNoCase(all.items[0], "minus")) {
        g_exclude = all; // the first item "minus" is skipped by ListAllows
    } else {
        g_include = all;
        g_haveInclude = 1;
    }
    return 1;
}

int ListAllows(const char *code)
{
    if (g_haveInclude) {
        if (g_include.count == 1 && TextEqualNoCase(g_include.items[0], "OoruArou"))
            return 1;
        return ListHas(&g_include, 0, code);
    }
    return !ListHas(&g_exclude, 1, code);
}

// A type code from a file name: 1 to 5 letters or digits.
int CodeIsValid(const char *code, int len)
{
    if (len < 1 || len > RAS_CODE_MAX)
        return 0;
    for (int i = 0; i < len; i++) {
        int c = (unsigned char)code[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return 0;
    }
    return 1;
}

// The code of a spec: the text after "*.", or NONE for the fallback.
const char *SpecCode(const char *spec)
{
    return strcmp(spec, kFallbackSpec) == 0 ? kFallbackCode : spec + 2;
}

int FindSpec(const char *spec)
{
    for (int i = 0; i < g_count; i++)
        if (TextEqualNoCase(g_table[i].spec, spec))
            return i;
    return -1;
}

// Index at which spec belongs in the sorted table.
int SortedPlace(const char *spec)
{
    int lo = 0, hi = g_count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (RasTextCompareNoCase(g_table[mid].spec, spec) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int GrowTable(void)
{
    if (g_count < g_capacity)
        return 1;
    int capacity = g_capacity ? g_capacity * 2 : 4;
    RasLibraryEntry *grown = (RasLibraryEntry *)RasMalloc(capacity * (int)sizeof(RasLibraryEntry));
    if (!grown)
        return 0;
    ZeroMemory(grown, capacity * sizeof(RasLibraryEntry));
    if (g_table)
        memcpy(grown, g_table, g_count * sizeof(RasLibraryEntry));
    RasFree(g_table);
    g_table = grown;
    g_capacity = capacity;
    return 1;
}

void RemoveEntry(int index)
{
    memmove(&g_table[index], &g_table[index + 1], (g_count - index - 1) * sizeof(RasLibraryEntry));
    g_count--;
    ZeroMemory(&g_table[g_count], sizeof(RasLibraryEntry));
}

FARPROC Bind(HMODULE module, const char *word, const char *code)
{
    char name[64];
    snprintf(name, sizeof(name), "%s%s", word, code);
    return GetProcAddress(module, name);
}

// Looks up the entries of one plug-in module and asks it for its descriptions.
// 0 when the module does not make a plug-in.
int BindEntry(RasLibraryEntry *e, HMODULE module, const char *code)
{
    RasLibVerProc libVer = (RasLibVerProc)Bind(module, "LibVer", code);
    RasLibCopyrightProc libCopyright = (RasLibCopyrightProc)Bind(module, "LibCopyright", code);
    RasLinkProc link = (RasLinkProc)Bind(module, "Link", code);
    RasLibBitPerPixelProc bitPerPixel = (RasLibBitPerPixelProc)Bind(module, "LibBitPerPixel", code);
    RasLibTypeProc libType = (RasLibTypeProc)Bind(module, "LibType", code);
    RasLibDelayOneSecProc delayOneSec = (RasLibDelayOneSecProc)Bind(module, "LibDelayOneSec", code);
    RasLibDefDotPer100InchProc defDot = (RasLibDefDotPer100InchProc)Bind(module, "LibDefDotPer100Inch", code);
    RasLibTypeTextProc typeText = (RasLibTypeTextProc)Bind(module, "LibTypeText", code);
    e->libInit = (RasLibInitProc)Bind(module, "LibInit", code);
    e->libEpilogue = (RasLibEpilogueProc)Bind(module, "LibEpilogue", code);
    e->loadVector = (RasLoadVectorProc)Bind(module, "LoadVector", code);
    RasLoadProc load = (RasLoadProc)Bind(module, "Load", code);
    RasSaveProc save = (RasSaveProc)Bind(module, "Save", code);
    RasLoadProc load2 = nullptr;
    RasSaveProc save2 = nullptr;
    if (g_special) {
        load2 = (RasLoadProc)Bind(module, "Load2", code);
        save2 = (RasSaveProc)Bind(module, "Save2", code);
    }
    e->saveOpt = (RasSaveOptProc)Bind(module, "SaveOpt", code);
    e->getDefSaveOpt = (RasGetDefSaveOptProc)Bind(module, "GetDefSaveOpt", code);
    e->chk = (RasChkProc)Bind(module, "Chk", code);
    e->lzwSet = (RasLibLZWsetProc)Bind(module, "LibLZWset", code);
    e->chkUseLzw = (RasChkUseLzwProc)Bind(module, "ChkUseLzw", code);
    e->openSn = (RasOpenSnProc)Bind(module, "OpenSn", code);
    e->closeSn = (RasCloseSnProc)Bind(module, "CloseSn", code);
    e->infoDataSn = (RasInfoDataSnProc)Bind(module, "InfoDataSn", code);
    e->multiOpen = (RasMultiOpenProc)Bind(module, "MultiOpen", code);
    e->multiClose = (RasMultiCloseProc)Bind(module, "MultiClose", code);
    e->multiGetFrame = (RasMultiGetFrameProc)Bind(module, "MultiGetFrame", code);

    if (!libVer || !libCopyright)
        return 0;
    if (!e->loadVector && !load && !load2 && !save && !link && !e->openSn)
        return 0;

    e->module = module;
    e->load = load ? load : load2;
    e->save = save ? save : save2;
    // Each description goes into a fixed field; a plug-in that forgets the terminator
    // must not make the field run on.
    libVer(e->version);
    e->version[sizeof(e->version) - 1] = 0;
    libCopyright(e->copyright);
    e->copyright[sizeof(e->copyright) - 1] = 0;
    if (bitPerPixel)
        e->depthMask = bitPerPixel();
    if (libType)
        e->flags = libType();
    if (delayOneSec)
        e->delayOneSec = delayOneSec();
    if (defDot)
        defDot(&e->defResX, &e->defResY);
    if (typeText) {
        typeText(e->nameJapanese, e->nameEnglish);
        e->nameJapanese[sizeof(e->nameJapanese) - 1] = 0;
        e->nameEnglish[sizeof(e->nameEnglish) - 1] = 0;
    }
    if (link && !e->loadVector && !e->load && !e->save) {
        link(e->link);
        e->link[sizeof(e->link) - 1] = 0;
    }
    if (e->loadVector)
        e->flags |= RAS_LIB_VECTOR;
    return 1;
}

// Gives an alias the routines of the type it stands for; 0 when that type is absent.
int ResolveAlias(RasLibraryEntry *alias)
{
    for (int i = 0; i < g_count; i++) {
        RasLibraryEntry *t = &g_table[i];
        if (t == alias || t->registered <= 0 || !TextEqualNoCase(t->spec, alias->link))
            continue;
        alias->loadVector = t->loadVector;
        alias->load = t->load;
        alias->save = t->save;
        alias->saveOpt = t->saveOpt;
        alias->getDefSaveOpt = t->getDefSaveOpt;
        alias->chk = t->chk;
        alias->lzwSet = t->lzwSet;
        alias->chkUseLzw = t->chkUseLzw;
        alias->depthMask = t->depthMask;
        alias->flags = t->flags;
        alias->delayOneSec = t->delayOneSec;
        alias->defResX = t->defResX;
        alias->defResY = t->defResY;
        return 1;
    }
    return 0;
}

// Registers one spec ("*.BMP", or "*.*" for the fallback); 1 when it joined the table.
// With deferAlias, an alias whose target has not joined yet stays in the table with its
// module loaded and no registration, for ResolvePendingAliases.
int RegisterSpec(const char *spec, int deferAlias)
{
    if (FindSpec(spec) >= 0)
        return 0;
    const char *code = SpecCode(spec);
    if (!ListAllows(code))
        return 0;
    if (!GrowTable())
        return 0;
    int place = SortedPlace(spec);
    memmove(&g_table[place + 1], &g_table[place], (g_count - place) * sizeof(RasLibraryEntry));
    RasLibraryEntry *e = &g_table[place];
    ZeroMemory(e, sizeof(*e));
    lstrcpynA(e->spec, spec, sizeof(e->spec));
    g_count++;

    char path[RAS_FOLDER_MAX + 32];
    snprintf(path, sizeof(path), "%s\\fmt%s.DLL", g_folder, code);
    HMODULE module = LoadLibraryA(path);
    if (!module || !BindEntry(e, module, code)) {
        if (module)
            FreeLibrary(module);
        RemoveEntry(place);
        return 0;
    }
    if (e->link[0] && !ResolveAlias(e)) {
        if (deferAlias)
            return 1;
        FreeLibrary(module);
        RemoveEntry(place);
        return 0;
    }
    e->registered++;
    if (e->filterLength == 0)
        RasDetectBuildPair(e);
    return 1;
}

// The type code of a plug-in file name "fmt<code>.dll" and whether it is usable.
int CodeFromFileName(const char *name, char *code)
{
    int len = (int)strlen(name);
    if (len < 7 || RasTextCompareNoCase(name + len - 4, ".dll") != 0)
        return 0;
    if (Lower(name[0]) != 'f' || Lower(name[1]) != 'm' || Lower(name[2]) != 't')
        return 0;
    int codeLen = len - 7;
    if (!CodeIsValid(name + 3, codeLen))
        return 0;
    for (int i = 0; i < codeLen; i++)
        code[i] = (char)Upper(name[3 + i]);
    code[codeLen] = 0;
    return 1;
}

void ScanFolder(void)
{
    char pattern[RAS_FOLDER_MAX + 16];
    snprintf(pattern, sizeof(pattern), "%s\\fmt*.dll", g_folder);
    BYTE record[ZLV_FIND_RECORD_SIZE];
    HANDLE find = INVALID_HANDLE_VALUE;
    if (!ZlvFindFirstFile(&find, pattern, record))
        return;
    do {
        const char *name = ZlvFindGetFname(record);
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            ZlvFindChkAttribute(record, ZLV_ATTR_FOLDER))
            continue;
        char code[RAS_CODE_MAX + 1];
        if (!CodeFromFileName(name, code) || TextEqualNoCase(code, kFallbackCode))
            continue;
        char spec[8];
        snprintf(spec, sizeof(spec), "*.%s", code);
        RegisterSpec(spec, 1);
    } while (ZlvFindNextFile(find, record));
    ZlvFindClose(find);
}

// Aliases met before their target in the folder scan join now (an alias of an alias
// once that one has joined); those whose target never came are unloaded and dropped.
void ResolvePendingAliases(void)
{
    for (int progress = 1; progress;) {
        progress = 0;
        for (int i = 0; i < g_count; i++) {
            RasLibraryEntry *e = &g_table[i];
            if (e->registered == 0 && e->module && e->link[0] && ResolveAlias(e)) {
                e->registered++;
                if (e->filterLength == 0)
                    RasDetectBuildPair(e);
                progress = 1;
            }
        }
    }
    for (int i = g_count - 1; i >= 0; i--) {
        RasLibraryEntry *e = &g_table[i];
        if (e->registered == 0 && e->module && e->link[0]) {
            FreeLibrary(e->module);
            RemoveEntry(i);
        }
    }
}

void SetFolder(const char *fallbackFolder)
{
    g_folder[0] = 0;
    HMODULE self = nullptr;
    int own = 0;
    if (!(OsCode() & 0x10) &&
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCSTR)&SetFolder, &self)) {
        DWORD n = GetModuleFileNameA(self, g_folder, sizeof(g_folder));
        char *cut = (n > 0 && n < sizeof(g_folder)) ? LastBackslash(g_folder) : nullptr;
        if (cut) {
            *cut = 0;
            own = 1;
        }
    }
    if (!own)
        lstrcpynA(g_folder, fallbackFolder ? fallbackFolder : "", sizeof(g_folder));
    CutTrailingBackslash(g_folder);
}

void ErrorBox(const char *text)
{
    MessageBeep(MB_ICONHAND);
    MessageBoxA(nullptr, text, "Error !", MB_OK);
}

// Loads the vector library from the plug-in folder; 0 when it refuses to start.
int LoadShapekit(void)
{
    char path[RAS_FOLDER_MAX + 32];
    snprintf(path, sizeof(path), "%s\\shapekit.dll", g_folder);
    g_shapekit = LoadLibraryA(path);
    if (!g_shapekit)
        return 1;
    g_vecMakeToRas = (RasVecMakeToRasProc)GetProcAddress(g_shapekit, "VecMakeToRas");
    g_vecFileFreeData = (RasVecFileFreeDataProc)GetProcAddress(g_shapekit, "VecFileFreeData");
    RasShapekitInitializeProc init =
        (RasShapekitInitializeProc)GetProcAddress(g_shapekit, "ShapekitInitialize");
    if (!init || init() != 0)
        return 1;
    ErrorBox("Can't execute ShapekitInitialize");
    return 0;
}

}  // namespace

int RasIsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int RasTextCompareNoCase(const char *a, const char *b)
{
    const unsigned char *p = (const unsigned char *)a;
    const unsigned char *q = (const unsigned char *)b;
    for (;;) {
        int lead = RasIsLeadByte(*p) && p[1];
        int x = lead ? *p : Lower(*p);
        int y = lead ? *q : Lower(*q);
        if (x != y || x == 0)
            return x - y;
        p++;
        q++;
        if (lead) {
            if (*p != *q)
                return *p - *q;
            if (*p == 0)
                return 0;
            p++;
            q++;
        }
    }
}

int RasRegCount(void)
{
    return g_count;
}

RasLibraryEntry *RasRegEntry(int index)
{
    return (index >= 0 && index < g_count) ? &g_table[index] : nullptr;
}

RasLibraryEntry *RasRegActive(int index)
{
    RasLibraryEntry *e = RasRegEntry(index);
    return (e && e->registered > 0) ? e : nullptr;
}

const char *RasRegFolder(void)
{
    return g_folder;
}

HWND RasRegOwner(void)
{
    return g_owner;
}

RasVecMakeToRasProc RasRegVecMakeToRas(void)
{
    return g_shapekit ? g_vecMakeToRas : nullptr;
}

RasVecFileFreeDataProc RasRegVecFileFreeData(void)
{
    return g_shapekit ? g_vecFileFreeData : nullptr;
}

extern "C" {

int WINAPI PixHubCHC1(char *out, const char *in)
{
    return Substitute(out, in, 0);
}

int WINAPI PixHubCHC2(char *out, const char *in)
{
    return Substitute(out, in, 1);
}

int WINAPI PixHubInitialize(int enable, const char *list, const char *fallbackFolder)
{
    RasFree(g_table);
    g_table = nullptr;
    g_capacity = 0;
    g_count = 0;
    g_background = 0xFFFFFF;
    if (!enable)
        return 1;

    int result = 1;
    if (!PrepareLists(list)) {
        FreeList(&g_include);
        FreeList(&g_exclude);
        g_haveInclude = 0;
        return 0;
    }
    SetFolder(fallbackFolder);
    if (!RegisterSpec(kFallbackSpec, 0)) {
        result = 0;
    } else {
        ScanFolder();
        ResolvePendingAliases();
    }
    FreeList(&g_include);
    FreeList(&g_exclude);
    g_haveInclude = 0;
    if (!result) {
        ErrorBox("You Don't Have fmtNONE.dll.\nYou must get Its.");
        return 0;
    }
    for (int i = g_count - 1; i >= 0; i--)
        if (g_table[i].registered == 0)
            RemoveEntry(i);
    for (int i = 0; i < g_count; i++)
        if (g_table[i].libInit)
            g_table[i].libInit();
    return LoadShapekit();
}

int WINAPI PixHubEpilogue(void)
{
    for (int i = 0; i < g_count; i++) {
        RasLibraryEntry *e = &g_table[i];
        if (e->registered <= 0)
            continue;
        if (e->libEpilogue)
            e->libEpilogue();
        if (--e->registered == 0 && e->module) {
            FreeLibrary(e->module);
            e->module = nullptr;
        }
    }
    if (g_shapekit) {
        FreeLibrary(g_shapekit);
        g_shapekit = nullptr;
        g_vecMakeToRas = nullptr;
        g_vecFileFreeData = nullptr;
    }
    return 1;
}

HWND WINAPI PixHubSetParentWindow(HWND window)
{
    g_owner = window;
    return window;
}

DWORD WINAPI PixHubSetBackgroundColor(DWORD colour)
{
    g_background = colour;
    return colour;
}

DWORD WINAPI PixHubGetBackgroundColor(void)
{
    return g_background;
}

int WINAPI PixHubUseSpecialLib(int on)
{
    g_special = on;
    return on;
}

}  // extern "C"
