// SaveAVI: the record's frames as one video stream, written under a temporary name and
// moved over the target in one step only when everything was written.
#include "fmtavi.h"

#include <vfw.h>
#include <stdio.h>
#include <string.h>

#include "pixsize.h"

namespace {

// Time base limits, 1/6000 s: the smallest delay, kept within 1/100 s and one second.
const int32_t kMinTimeBase = 60;
const int32_t kMaxTimeBase = 6000;
// A delay of 0 is written as this (1/1000 s).
const int32_t kZeroDelay = 6;

int FrameNeedsCanvas(const RasFileData *data, const RasFileKoma *k)
{
    return (k->flags & RAS_KOMA_KEYVALID) || k->x != 0 || k->y != 0 ||
           k->image->biWidth != data->width || k->image->biHeight != data->height;
}

// All frames at t bits (8 or less) with one shared palette: their rows laid one after
// another into one tall picture, reduced once, and cut apart again.
int SharePalette(RasFileData *data, int t)
{
    if (!RasConvDataBitPerPixel(data, 24))
        return 0;
    int32_t w = data->width, h = data->height, n = data->komaCount;
    int64_t tallHeight = (int64_t)h * n;
    if (tallHeight > INT32_MAX || PixImageBytes(w, tallHeight, 24) < 0)
        return 0;
    for (int32_t i = 0; i < n; ++i)
        if (data->koma[i].image->biWidth != w || data->koma[i].image->biHeight != h)
            return 0;
    BMIF *tall = RasCreateClearBMIFStruct(1, 24, w, (int32_t)tallHeight);
    if (!tall)
        return 0;
    int32_t stride24 = RasStride(w, 24);
    size_t frameBytes24 = (size_t)stride24 * h;
    // memory rows of the tall picture: the last frame first (bottom-up), so that frame i
    // reads top-down as the i-th band
    for (int32_t i = 0; i < n; ++i)
        memcpy(RasBmifBits(tall) + (size_t)(n - 1 - i) * frameBytes24, RasBmifBits(data->koma[i].image),
               frameBytes24);
    BMIF *reduced = RasConvOneDataBitPerPixel(tall, 0, nullptr, t);
    RasFree(tall);
    if (!reduced)
        return 0;
    RGBQUAD table[256];
    memset(table, 0, sizeof table);
    int used = RasGetColorCntFromBMIF(reduced);
    int entries = 1 << t;
    memcpy(table, RasBmifPalette(reduced), sizeof(RGBQUAD) * (size_t)(used < entries ? used : entries));
    int32_t strideT = RasStride(w, t);
    size_t frameBytesT = (size_t)strideT * h;
    int ok = 1;
    for (int32_t i = 0; i < n && ok; ++i) {
        BMIF *b = RasCreateSameParamBMIF(table, entries, w, h, t);
        if (!b) {
            ok = 0;
            break;
        }
        memcpy(RasBmifBits(b), RasBmifBits(reduced) + (size_t)(n - 1 - i) * frameBytesT, frameBytesT);
        RasFree(data->koma[i].image);
        data->koma[i].image = b;
    }
    RasFree(reduced);
    return ok;
}

// The frame's rows fitted to width x height (anchored at the top left; what lies beyond
// is cut, what is missing is zero) into buf.
void FitFrame(const BMIF *image, int32_t width, int32_t height, BYTE *buf)
{
    int bits = image->biBitCount;
    int32_t src = RasStride(image->biWidth, bits), dst = RasStride(width, bits);
    int32_t copy = src < dst ? src : dst;
    memset(buf, 0, (size_t)dst * height);
    const BYTE *from = RasBmifBits(image);
    for (int32_t y = 0; y < height && y < image->biHeight; ++y)
        memcpy(buf + (size_t)(height - 1 - y) * dst, from + (size_t)(image->biHeight - 1 - y) * src,
               (size_t)copy);
}

// The chosen compressor's settings as stream options.
void OptionsFromChoice(const COMPVARS *cv, AVICOMPRESSOPTIONS *opts)
{
    memset(opts, 0, sizeof *opts);
    opts->fccType = streamtypeVIDEO;
    opts->fccHandler = cv->fccHandler;
    opts->dwKeyFrameEvery = cv->lKey > 0 ? (DWORD)cv->lKey : 0;
    opts->dwQuality = (DWORD)cv->lQ;
    opts->dwBytesPerSecond = cv->lDataRate > 0 ? (DWORD)cv->lDataRate * 1024 : 0;
    opts->dwFlags = AVICOMPRESSF_VALID;
    if (cv->lKey > 0)
        opts->dwFlags |= AVICOMPRESSF_KEYFRAMES;
    if (cv->lDataRate > 0)
        opts->dwFlags |= AVICOMPRESSF_DATARATE;
    opts->lpParms = cv->lpState;
    opts->cbParms = (DWORD)cv->cbState;
}

// Writes every frame through a compressed stream on `stream`; 1 when all were written,
// 0 when the first could not be, -1 when a later one failed.
int WriteFrames(PAVISTREAM stream, AVICOMPRESSOPTIONS *opts, BITMAPINFOHEADER *format, int32_t formatSize,
                const RasFileData *data, int32_t timeBase, BYTE *buf)
{
    PAVISTREAM comp = nullptr;
    if (AVIMakeCompressedStream(&comp, stream, opts, nullptr) != AVIERR_OK)
        return 0;
    int result = 0;
    if (AVIStreamSetFormat(comp, 0, format, formatSize) == AVIERR_OK) {
        int32_t frameBytes = RasStride(format->biWidth, format->biBitCount) * format->biHeight;
        int64_t elapsed = 0;
        LONG last = -1;
        int32_t i = 0;
        for (; i < data->komaCount; ++i) {
            // every frame gets a position of its own, one past the previous at least
            LONG pos = (LONG)(elapsed / timeBase);
            if (pos <= last)
                pos = last + 1;
            FitFrame(data->koma[i].image, format->biWidth, format->biHeight, buf);
            if (AVIStreamWrite(comp, pos, 1, buf, frameBytes, AVIIF_KEYFRAME, nullptr, nullptr) != AVIERR_OK)
                break;
            last = pos;
            elapsed += data->koma[i].delay;
        }
        result = i == data->komaCount ? 1 : i == 0 ? 0 : -1;
    }
    AVIStreamRelease(comp);
    return result;
}

}  // namespace

extern "C" int WINAPI SaveAVI(const char *path, RasFileData *data)
{
    if (!path || !data || data->komaCount < 1 || !data->koma)
        return 0;
    int d = 0;
    int needCanvas = 0;
    for (int32_t i = 0; i < data->komaCount; ++i) {
        if (!data->koma[i].image)
            return 0;
        d = data->koma[i].image->biBitCount > d ? data->koma[i].image->biBitCount : d;
        needCanvas |= FrameNeedsCanvas(data, &data->koma[i]);
    }
    if (needCanvas && (!RasConvDataBitPerPixel(data, 24) || !RasDecompactData(data, 1)))
        return 0;
    int t = d > 24 ? 24 : d;
    if (t <= 8 ? !SharePalette(data, t) : !RasConvDataBitPerPixel(data, t))
        return 0;

    int32_t timeBase = kMaxTimeBase;
    for (int32_t i = 0; i < data->komaCount; ++i) {
        if (data->koma[i].delay == 0)
            data->koma[i].delay = kZeroDelay;
        if (data->koma[i].delay > 0 && data->koma[i].delay < timeBase)
            timeBase = data->koma[i].delay;
    }
    if (timeBase < kMinTimeBase)
        timeBase = kMinTimeBase;
    DWORD rate = (DWORD)((6000 + timeBase / 2) / timeBase);

    // the format: frame 0's header and palette; room for sizes rounded up to 4
    const BMIF *first = data->koma[0].image;
    int colours = RasGetColorCntFromBMIF(first);
    int32_t formatSize = 40 + 4 * colours;
    int32_t roundW = (first->biWidth + 3) & ~3, roundH = (first->biHeight + 3) & ~3;
    int32_t roundBytes = PixImageBytes(roundW, roundH, first->biBitCount);
    if (roundBytes < 0)
        return 0;
    BYTE formatBlock[40 + 4 * 256];
    memcpy(formatBlock, first, (size_t)formatSize);
    BITMAPINFOHEADER *format = (BITMAPINFOHEADER *)formatBlock;
    format->biSize = 40;
    format->biCompression = BI_RGB;

    int interactive = (data->flags & RAS_FILE_INTERACTIVE) != 0;
    COMPVARS cv;
    memset(&cv, 0, sizeof cv);
    AVICOMPRESSOPTIONS opts;
    memset(&opts, 0, sizeof opts);
    opts.fccType = streamtypeVIDEO;
    opts.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
    opts.dwFlags = AVICOMPRESSF_VALID;
    if (interactive) {
        cv.cbSize = sizeof cv;
        cv.dwFlags = ICMF_COMPVARS_VALID;
        cv.fccType = ICTYPE_VIDEO;
        cv.fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
        cv.lQ = ICQUALITY_DEFAULT;
        HCURSOR cursor = GetCursor();
        format->biSizeImage = (DWORD)RasStride(format->biWidth, format->biBitCount) * format->biHeight;
        BOOL chosen = ICCompressorChoose(data->owner, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE,
                                         formatBlock, nullptr, &cv, nullptr);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        SetCursor(cursor);
        if (!chosen)
            return 0;  // cancelled: nothing written
        OptionsFromChoice(&cv, &opts);
    }

    char temp[MAX_PATH + 16];
    snprintf(temp, sizeof temp, "%s%s", path, ".TMP.AVI");
    BYTE *buf = (BYTE *)RasMalloc(roundBytes);
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    int result = 0;
    if (buf && strlen(path) < MAX_PATH &&
        AVIFileOpenA(&file, temp, OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) == AVIERR_OK) {
        AVISTREAMINFOA info;
        memset(&info, 0, sizeof info);
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = rate;
        info.dwSuggestedBufferSize = (DWORD)roundBytes;
        info.dwQuality = (DWORD)-1;
        if (data->title && data->title[0]) {
            strncpy(info.szName, data->title, 63);
            info.szName[63] = 0;
        } else {
            strcpy(info.szName, "AVI file #1");
        }
        SetRect(&info.rcFrame, 0, 0, data->width, data->height);
        if (AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK) {
            format->biSizeImage = (DWORD)RasStride(format->biWidth, format->biBitCount) * format->biHeight;
            result = WriteFrames(stream, &opts, format, formatSize, data, timeBase, buf);
            if (result == 0) {
                // a compressor may refuse sizes that are not multiples of 4
                format->biWidth = roundW;
                format->biHeight = roundH;
                format->biSizeImage = (DWORD)roundBytes;
                result = WriteFrames(stream, &opts, format, formatSize, data, timeBase, buf);
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
    RasFree(buf);
    if (interactive)
        ICCompressorFree(&cv);
    if (result == 1 && MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING))
        return 1;
    DeleteFileA(temp);
    return 0;
}
