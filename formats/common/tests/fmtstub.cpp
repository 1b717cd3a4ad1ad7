// A minimal plug-in used by the tests: identity entries, a loader and a type word.
#include <string.h>

#include "fmtentry.h"
#include "pixhub.h"

extern "C" {

void WINAPI LibVerSTUB(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightSTUB(char *copyright) { strcpy(copyright, "stub plug-in"); }
RasLibraryFlags WINAPI LibTypeSTUB(void) { return RAS_LIB_MULTIKOMA; }
int WINAPI LoadSTUB(const char *path, RasFileData *data)
{
    RasSetErrorAndWarningCode(RasErrOpenFailed);
    return 0;
}
// The module handle the entry routine remembered, for the test to compare.
HINSTANCE WINAPI StubModuleSTUB(void) { return FmtModuleHandle(); }
// The entry routine's attach count, for the test to follow.
LONG WINAPI StubAttachSTUB(void) { return FmtAttachCount(); }

}
