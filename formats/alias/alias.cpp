// Alias plug-ins: an extra file extension for a type another plug-in implements. Each
// one names its target through its Link entry; the raster core lends it the target's
// routines, or drops it when the target is not installed. ALIAS_KIND picks the alias.
#include <windows.h>
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"

#define ALIAS_TIF 1
#define ALIAS_JPE 2
#define ALIAS_DLL 3
#define ALIAS_JPEG 4

#if ALIAS_KIND == ALIAS_TIF
#define ALIAS_ENTRY(word) word##TIF
static const char kVersion[] = "1.00.01";
static const char kJapanese[] = "TIF (ﾃｨﾌ)";
static const char kEnglish[] = "TIF (TIFF)";
static const char kTarget[] = "*.TIFF";
#elif ALIAS_KIND == ALIAS_JPE
#define ALIAS_ENTRY(word) word##JPE
static const char kVersion[] = "1.00.00";
static const char kJapanese[] = "JPE (ｼﾞｪｲﾍﾟｸﾞ)";
static const char kEnglish[] = "JPE";
static const char kTarget[] = "*.JPG";
#elif ALIAS_KIND == ALIAS_DLL
#define ALIAS_ENTRY(word) word##DLL
static const char kVersion[] = "1.01.01";
static const char kJapanese[] = "Windows DLL (ﾀﾞｲﾅﾐｯｸ ﾘﾝｸ ﾗｲﾌﾞﾗﾘ)";
static const char kEnglish[] = "Windows DLL (Dinamic Link Library)";
static const char kTarget[] = "*.EXE";
#elif ALIAS_KIND == ALIAS_JPEG
#define ALIAS_ENTRY(word) word##JPEG
static const char kVersion[] = "2.01.01";
static const char kJapanese[] = "JPEG (ｼﾞｪｲﾍﾟｸﾞ)";
static const char kEnglish[] = "JPEG";
static const char kTarget[] = "*.JPG";
#else
#error ALIAS_KIND must name one of the aliases
#endif

static const char kCopyright[] = FMT_COPYRIGHT_TEXT;

extern "C" {

void WINAPI ALIAS_ENTRY(LibVer)(char *version)
{
    memcpy(version, kVersion, sizeof(kVersion));
}

void WINAPI ALIAS_ENTRY(LibTypeText)(char *japanese, char *english)
{
    strcpy(japanese, kJapanese);
    strcpy(english, kEnglish);
}

void WINAPI ALIAS_ENTRY(LibCopyright)(char *copyright)
{
    strcpy(copyright, kCopyright);
}

void WINAPI ALIAS_ENTRY(Link)(char *spec)
{
    memcpy(spec, kTarget, sizeof(kTarget));
}

}  // extern "C"
