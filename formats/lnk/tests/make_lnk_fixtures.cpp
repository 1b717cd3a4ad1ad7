// Makes the shortcut fixtures with the platform's shell link object:
//   lnk/to_bmp.lnk     -> bmp/ppm_24.bmp
//   lnk/to_anim.lnk    -> gif/im_anim.gif
//   lnk/to_to_bmp.lnk  -> lnk/to_bmp.lnk
// Usage: lnk_make_fixtures FIXTURE_FOLDER (a Windows path). Exit code 0 on success.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

namespace {

std::string Backslashes(std::string s)
{
    for (char &c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// Sets only the target path on a new shell link object, then saves it through the object's
// IPersistFile interface; an existing file at link is overwritten by the save.
bool MakeShortcut(const std::string &link, const std::string &target)
{
    IShellLinkA *shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&shell)))
        return false;
    bool ok = false;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell->SetPath(target.c_str())) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, (void **)&file))) {
        WCHAR wide[MAX_PATH];
        // The save takes a wide path, so the name is read in the process's ANSI code page. A name
        // that does not fit MAX_PATH converts to 0 characters and leaves ok false.
        if (MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH) > 0)
            ok = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    shell->Release();
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: lnk_make_fixtures FIXTURE_FOLDER\n");
        return 2;
    }
    std::string root = Backslashes(argv[1]);
    std::string lnk = root + "\\lnk";
    // The result is not looked at: the folder may be there from an earlier run.
    CreateDirectoryA(lnk.c_str(), nullptr);
    CoInitialize(nullptr);
    // The order matters: the last shortcut's target is the file the first pair makes, and the loop
    // wants each target on disk before linking to it.
    const char *pairs[][2] = {
        {"\\lnk\\to_bmp.lnk", "\\bmp\\ppm_24.bmp"},
        {"\\lnk\\to_anim.lnk", "\\gif\\im_anim.gif"},
        {"\\lnk\\to_to_bmp.lnk", "\\lnk\\to_bmp.lnk"},
    };
    int failed = 0;
    for (const auto &p : pairs) {
        std::string target = root + p[1];
        // A missing target is reported and skipped, so the remaining pairs are still made and the
        // exit code becomes 1.
        if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
            fprintf(stderr, "missing fixture %s\n", target.c_str());
            failed = 1;
            continue;
        }
        if (!MakeShortcut(root + p[0], target)) {
            fprintf(stderr, "could not make %s\n", (root + p[0]).c_str());
            failed = 1;
        }
    }
    CoUninitialize();
    return failed;
}
