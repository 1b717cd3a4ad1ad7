// A plug-in whose type code "$X" is not made of letters and digits: its spec would sort
// before the fallback's "*.*", so the registry must not take it.
#include <windows.h>
#include <string.h>

#include "pixhub.h"

extern "C" {
void WINAPI LibVer$X(char *version) { strcpy(version, "9.99.99"); }
void WINAPI LibCopyright$X(char *copyright) { strcpy(copyright, "stub $X"); }
int WINAPI Load$X(const char *path, RasFileData *data) { return 0; }
}
