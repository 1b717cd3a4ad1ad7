// Stand-in for zlvOle's shell-folder query: answers from the environment of the test
// process ("AFTEST_SH_<code>"), so that every folder the raster core asks for is a
// scratch folder, and counts its calls in "AFTEST_SH_CALLS<tag>" (tag from
// "AFTEST_STUB_TAG", empty when unset) so a test can tell which copy answered.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

extern "C" int WINAPI GetSHDisplayName(int code, char *out)
{
    out[0] = 0;
    char tag[32] = "";
    GetEnvironmentVariableA("AFTEST_STUB_TAG", tag, sizeof(tag));
    char name[64];
    snprintf(name, sizeof(name), "AFTEST_SH_CALLS%s", tag);
    char count[16] = "0";
    GetEnvironmentVariableA(name, count, sizeof(count));
    snprintf(count, sizeof(count), "%d", atoi(count) + 1);
    SetEnvironmentVariableA(name, count);
    snprintf(name, sizeof(name), "AFTEST_SH_%d", code);
    DWORD n = GetEnvironmentVariableA(name, out, 512);
    if (n >= 512)
        out[0] = 0;
    return out[0] != 0;
}
