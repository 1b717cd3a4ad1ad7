// One plug-in file that answers for the codes M00 to M79, so that a test can fill a
// folder with eighty plug-ins by copying it under eighty names.
#include <windows.h>
#include <string.h>

#include "pixhub.h"

#define MANY(code)                                                                     \
    void WINAPI LibVer##code(char *version) { strcpy(version, "9.99.99"); }            \
    void WINAPI LibCopyright##code(char *copyright) { strcpy(copyright, "stub " #code); } \
    int WINAPI Load##code(const char *path, RasFileData *data) { return 0; }

#define MANY10(d) MANY(M##d##0) MANY(M##d##1) MANY(M##d##2) MANY(M##d##3) MANY(M##d##4) \
    MANY(M##d##5) MANY(M##d##6) MANY(M##d##7) MANY(M##d##8) MANY(M##d##9)

extern "C" {
MANY10(0) MANY10(1) MANY10(2) MANY10(3) MANY10(4) MANY10(5) MANY10(6) MANY10(7)
}
