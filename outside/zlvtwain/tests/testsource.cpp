/*
 * A TWAIN data source for the tests: it hands over one picture the way a scanner does.
 * Installed into the Windows folder's twain_32 folder (as sane.ds: Wine's source manager
 * looks there for that name and gphoto2.ds only), it is found, listed and opened by the
 * platform's source manager. When enabled it posts a message to the
 * application's window; the next message the application passes to it answers "transfer
 * ready", and the native transfer gives the BMP file named by ZLVTEST_SCAN_BMP as a
 * packed DIB in global memory, its resolution in the header and in the image information.
 * ZLVTEST_SCAN_MODE changes what it does: "cancel" closes without a picture, "short"
 * hands over a block that holds less than its header claims, "two" hands the picture
 * over twice.
 */
#include "../twain_defs.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static TwIdentity g_self;        // this source as the manager numbered it
static TwIdentity g_app;         // the application that enabled it
static HWND g_parent;            // the application's window
static int g_enabled;            // between MSG_ENABLEDS and MSG_DISABLEDS
static int g_ready;              // "transfer ready" is still to be told
static int g_closeAsked;         // "close me" is still to be told
static int g_pending;            // pictures still to transfer
static TwStatus g_status;        // condition of the last operation
static HMODULE g_self_module;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_self_module = module;
    return TRUE;
}

static void Mode(char *out, int size)
{
    out[0] = 0;
    GetEnvironmentVariableA("ZLVTEST_SCAN_MODE", out, (DWORD)size);
}

static void FillIdentity(TwIdentity *id)
{
    memset(id, 0, sizeof *id);
    id->version.majorNum = 1;
    id->version.minorNum = 0;
    id->version.language = 13;
    id->version.country = 1;
    lstrcpyA(id->version.info, "zlv test source 1.0");
    id->protocolMajor = 1;
    id->protocolMinor = 9;
    id->supportedGroups = TW_DG_CONTROL | TW_DG_IMAGE;
    lstrcpyA(id->manufacturer, "Zelvar test");
    lstrcpyA(id->productFamily, "Test scanners");
    lstrcpyA(id->productName, "Zlv Test Scanner");
}

// The fixture file's bytes after its file header (a packed DIB); RasMalloc-free plain
// heap block the caller frees, size in *size.
static BYTE *ReadFixture(DWORD *size)
{
    char path[MAX_PATH];
    *size = 0;
    if (!GetEnvironmentVariableA("ZLVTEST_SCAN_BMP", path, sizeof path))
        return nullptr;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return nullptr;
    DWORD total = GetFileSize(f, nullptr), got = 0;
    BYTE *all = total > 14 && total < 64u << 20 ? (BYTE *)malloc(total) : nullptr;
    if (all && (!ReadFile(f, all, total, &got, nullptr) || got != total || all[0] != 'B' || all[1] != 'M')) {
        free(all);
        all = nullptr;
    }
    CloseHandle(f);
    if (!all)
        return nullptr;
    memmove(all, all + 14, total - 14);
    *size = total - 14;
    return all;
}

static uint16_t ImageInfo(TwImageInfo *info)
{
    DWORD size;
    BYTE *dib = ReadFixture(&size);
    if (!dib || size < sizeof(BITMAPINFOHEADER)) {
        free(dib);
        g_status.conditionCode = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
    const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)dib;
    memset(info, 0, sizeof *info);
    double dx = h->biXPelsPerMeter * 0.0254, dy = h->biYPelsPerMeter * 0.0254;
    info->xResolution.whole = (int16_t)dx;
    info->xResolution.frac = (uint16_t)((dx - (int)dx) * 65536.0);
    info->yResolution.whole = (int16_t)dy;
    info->yResolution.frac = (uint16_t)((dy - (int)dy) * 65536.0);
    info->imageWidth = h->biWidth;
    info->imageLength = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    info->samplesPerPixel = h->biBitCount >= 24 ? 3 : 1;
    info->bitsPerSample[0] = h->biBitCount >= 24 ? 8 : h->biBitCount;
    info->bitsPerPixel = (int16_t)h->biBitCount;
    info->pixelType = h->biBitCount >= 24 ? 2 : 3;  // RGB or palette
    free(dib);
    return TWRC_SUCCESS;
}

static uint16_t NativeTransfer(uint32_t *out)
{
    DWORD size;
    BYTE *dib = ReadFixture(&size);
    if (!dib) {
        g_status.conditionCode = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
    char mode[32];
    Mode(mode, sizeof mode);
    DWORD give = size;
    if (!strcmp(mode, "short"))
        give = size / 2;  // the rows claimed by the header are not all there
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, give);
    if (!g) {
        free(dib);
        return TWRC_FAILURE;
    }
    memcpy(GlobalLock(g), dib, give);
    GlobalUnlock(g);
    free(dib);
    *out = (uint32_t)(UINT_PTR)g;
    return TWRC_XFERDONE;
}

static void Wake(void)
{
    // the application passes its messages to the source; one is enough to answer
    if (g_parent)
        PostMessageA(g_parent, WM_NULL, 0, 0);
}

static uint16_t Control(TwIdentity *origin, uint16_t dat, uint16_t msg, void *data)
{
    switch (dat) {
    case TW_DAT_IDENTITY:
        if (msg == TW_MSG_GET && data) {
            FillIdentity((TwIdentity *)data);
            if (g_self.id)
                ((TwIdentity *)data)->id = g_self.id;
            return TWRC_SUCCESS;
        }
        if (msg == TW_MSG_OPENDS && data) {
            g_self = *(TwIdentity *)data;
            g_enabled = g_ready = g_closeAsked = g_pending = 0;
            return TWRC_SUCCESS;
        }
        if (msg == TW_MSG_CLOSEDS) {
            g_enabled = 0;
            return TWRC_SUCCESS;
        }
        break;
    case TW_DAT_USERINTERFACE:
        if (msg == TW_MSG_ENABLEDS && data) {
            char mode[32];
            Mode(mode, sizeof mode);
            if (origin)
                g_app = *origin;
            g_parent = ((TwUserInterface *)data)->parent;
            g_enabled = 1;
            if (!strcmp(mode, "cancel")) {
                g_closeAsked = 1;
            } else {
                g_ready = 1;
                g_pending = !strcmp(mode, "two") ? 2 : 1;
            }
            Wake();
            return TWRC_SUCCESS;
        }
        if (msg == TW_MSG_DISABLEDS) {
            g_enabled = 0;
            return TWRC_SUCCESS;
        }
        break;
    case TW_DAT_EVENT:
        if (msg == TW_MSG_PROCESSEVENT && data) {
            TwEvent *ev = (TwEvent *)data;
            ev->message = TW_MSG_NULL;
            if (g_enabled && g_ready) {
                g_ready = 0;
                ev->message = TW_MSG_XFERREADY;
                return TWRC_DSEVENT;
            }
            if (g_enabled && g_closeAsked) {
                g_closeAsked = 0;
                ev->message = TW_MSG_CLOSEDSREQ;
                return TWRC_DSEVENT;
            }
            return TWRC_NOTDSEVENT;
        }
        break;
    case TW_DAT_PENDINGXFERS:
        if (data && (msg == TW_MSG_ENDXFER || msg == TW_MSG_RESET)) {
            TwPendingXfers *p = (TwPendingXfers *)data;
            if (msg == TW_MSG_RESET)
                g_pending = 0;
            else if (g_pending > 0)
                g_pending--;
            p->count = (uint16_t)g_pending;
            p->reserved = 0;
            return TWRC_SUCCESS;
        }
        break;
    case TW_DAT_STATUS:
        if (data) {
            *(TwStatus *)data = g_status;
            g_status.conditionCode = TWCC_SUCCESS;
            return TWRC_SUCCESS;
        }
        break;
    }
    g_status.conditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

extern "C" uint16_t WINAPI DS_Entry(TwIdentity *origin, uint32_t dg, uint16_t dat, uint16_t msg, void *data)
{
    if (dg == TW_DG_CONTROL)
        return Control(origin, dat, msg, data);
    if (dg == TW_DG_IMAGE && dat == TW_DAT_IMAGEINFO && msg == TW_MSG_GET && data)
        return ImageInfo((TwImageInfo *)data);
    if (dg == TW_DG_IMAGE && dat == TW_DAT_IMAGENATIVEXFER && msg == TW_MSG_GET && data)
        return NativeTransfer((uint32_t *)data);
    g_status.conditionCode = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}
