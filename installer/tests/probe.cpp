// A program that the installer's follow-up commands start in the tests: it writes its
// current folder and its command line into probe_<argument count>.txt in that folder.
#include <windows.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    char folder[MAX_PATH];
    if (!GetCurrentDirectoryA(sizeof folder, folder))
        folder[0] = 0;
    char name[32];
    snprintf(name, sizeof name, "probe_%d.txt", argc - 1);
    FILE *f = fopen(name, "wb");
    if (!f)
        return 1;
    fprintf(f, "%s\n%s\n", folder, GetCommandLineA());
    for (int i = 1; i < argc; i++)
        fprintf(f, "[%s]\n", argv[i]);
    fclose(f);
    return 0;
}
