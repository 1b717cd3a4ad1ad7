// DecompJPG: markers by our own walk, pixels by our own decoder; files it does not take
// (arithmetic coding, CMYK, 12-bit samples, ...) or finds damaged go to the system's
// imaging component, which read every file before our decoder existed.
#include <objbase.h>
#include <wincodec.h>
#include <string.h>

#include "jpg_decoder.h"
#include "jpg_markers.h"
#include "jpgcodec.h"
#include "pixsize.h"

namespace {

// Rows copied out of the decoder per step (and per progress report).
const int kBandRows = 32;

// Copies a text that carries its length separately into a new zero-terminated RasMalloc block, one
// byte longer than the text. Null means the allocation failed; the block belongs to the caller.
char *NewText(const uint8_t *bytes, int32_t length)
{
    char *t = (char *)RasMalloc(length + 1);
    if (t) {
        memcpy(t, bytes, (size_t)length);
        t[length] = 0;
    }
    return t;
}

// The plain comments joined by CR LF, or null when there are none.
char *NewDescription(const JpgMarkers &m, int *failed)
{
    // This null leaves *failed alone, so the caller can tell a file without comments from an
    // allocation that failed.
    if (m.plainCount == 0)
        return nullptr;
    // Two bytes are counted for every comment although the first has no separator before it.
    // Lengths 3 and 5 give 12, plus 1 for the terminator, of which 3 + 2 + 5 + 1 = 11 are used.
    int32_t total = 0;
    for (int i = 0; i < m.plainCount; ++i)
        total += m.plain[i].length + 2;
    char *t = (char *)RasMalloc(total + 1);
    if (!t) {
        *failed = 1;
        return nullptr;
    }
    char *p = t;
    for (int i = 0; i < m.plainCount; ++i) {
        if (i) {
            *p++ = '\r';
            *p++ = '\n';
        }
        memcpy(p, m.plain[i].bytes, (size_t)m.plain[i].length);
        p += m.plain[i].length;
    }
    *p = 0;
    return t;
}

// Pixels of the file through the system's decoder as a new bottom-up 24-bit BMIF; null on
// any failure or cancel.
BMIF *DecodePixelsWic(const uint8_t *data, int32_t size, const JpgMarkers &m, RasProgressProc progress)
{
    // All of these start null because any break below jumps to the one cleanup block, which
    // releases just what was obtained.
    BMIF *bmif = nullptr;
    IWICImagingFactory *factory = nullptr;
    IWICStream *stream = nullptr;
    IWICBitmapDecoder *decoder = nullptr;
    IWICBitmapFrameDecode *frame = nullptr;
    IWICBitmapSource *source = nullptr;
    BYTE *band = nullptr;
    // A failure here does not stop the work: the thread may already run COM in another mode. The
    // result is kept because only a successful call, S_FALSE included, must be balanced by
    // CoUninitialize.
    HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int ok = 0;
    do {
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, (void **)&factory)))
            break;
        // The stream reads the caller's buffer in place, so data must stay valid until the stream
        // is released.
        if (FAILED(factory->CreateStream(&stream)) ||
            FAILED(stream->InitializeFromMemory((BYTE *)data, (DWORD)size)))
            break;
        if (FAILED(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder)) ||
            FAILED(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand)) ||
            FAILED(decoder->GetFrame(0, &frame)))
            break;
        UINT w = 0, h = 0;
        // The picture, the band and the copy rectangles are all sized from m, so a frame of
        // another size is refused.
        if (FAILED(frame->GetSize(&w, &h)) || (int32_t)w != m.width || (int32_t)h != m.height)
            break;
        WICPixelFormatGUID format;
        if (FAILED(frame->GetPixelFormat(&format)))
            break;
        // Grey pictures are widened here: the system's converter does not take them.
        int grey = IsEqualGUID(format, GUID_WICPixelFormat8bppGray);
        if (grey || IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
            source = frame;
            // The extra reference lets the cleanup release source the same way whether it is the
            // frame itself or a converter.
            source->AddRef();
        } else {
            // (through the factory: a direct call into the imaging library would have it
            // loaded with every program that loads this codec)
            IWICFormatConverter *converter = nullptr;
            if (FAILED(factory->CreateFormatConverter(&converter)))
                break;
            if (FAILED(converter->Initialize(frame, GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                             nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
                // Not yet stored in source, so the cleanup would miss it.
                converter->Release();
                break;
            }
            source = converter;
        }
        int32_t stride = PixRowBytes(m.width, 24);
        int32_t bandStride = grey ? PixRowBytes(m.width, 8) : stride;
        int32_t bandBytes = PixSizeMulAdd(bandStride, kBandRows, 0);
        if (stride < 0 || bandBytes < 0)
            break;
        bmif = RasCreateClearBMIFStruct(1, 24, m.width, m.height);
        band = (BYTE *)RasMalloc(bandBytes);
        if (!bmif || !band)
            break;
        BYTE *bits = RasBmifBits(bmif);
        int32_t y = 0;
        // A height of 70 gives bands of 32, 32 and 6 rows and ends with y at 96. A break leaves y
        // below the height, even in the last band, and that is how failure or cancel is recognised
        // after the loop.
        for (; y < m.height; y += kBandRows) {
            int32_t rows = m.height - y < kBandRows ? m.height - y : kBandRows;
            WICRect rect = {0, y, m.width, rows};
            if (FAILED(source->CopyPixels(&rect, (UINT)bandStride, (UINT)(bandStride * rows), band)))
                break;
            for (int32_t i = 0; i < rows; ++i) {
                // Rows are stored bottom-up: with height 70, picture row 0 goes to row 69 and
                // picture row 69 to row 0.
                BYTE *dst = bits + (size_t)(m.height - 1 - (y + i)) * stride;
                const BYTE *src = band + (size_t)i * bandStride;
                if (!grey) {
                    memcpy(dst, src, (size_t)stride);
                    continue;
                }
                for (int32_t x = 0; x < m.width; ++x)
                    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
            }
            if (!RasFileRWchk(m.height, y + rows, progress))
                break;
        }
        ok = y >= m.height;
    } while (0);
    RasFree(band);
    if (source)
        source->Release();
    if (frame)
        frame->Release();
    if (decoder)
        decoder->Release();
    if (stream)
        stream->Release();
    if (factory)
        factory->Release();
    // Comes after the releases, since no interface may be used once COM is shut down on the
    // thread.
    if (SUCCEEDED(co))
        CoUninitialize();
    if (!ok) {
        RasFree(bmif);
        return nullptr;
    }
    return bmif;
}

}  // namespace

// Gathers texts, Exif block and picture in locals first and writes the out parameters only when
// all of it succeeded, so a return of 0 leaves them untouched. Each out pointer may be null; what
// is stored through them belongs to the caller.
extern "C" int WINAPI DecompJPG(const void *data, int size, RasProgressProc progress, BMIF **image,
                                int *aux, char **author, char **title, char **copyright,
                                char **software, char **description, int *densityUnit,
                                int *xDensity, int *yDensity, int *progressive, int *infoKind,
                                void **info)
{
    if (!data || size <= 2)
        return 0;
    JpgMarkers m;
    if (!JpgParseMarkers((const uint8_t *)data, size, &m))
        return 0;
    // The order must match the indexes of m.texts.
    char **textOut[JpgTextCount] = {author, title, copyright, software};
    char *texts[JpgTextCount] = {};
    char *desc = nullptr;
    void *block = nullptr;
    int failed = 0;
    for (int t = 0; t < JpgTextCount; ++t) {
        if (textOut[t] && m.texts[t].bytes) {
            texts[t] = NewText(m.texts[t].bytes, m.texts[t].length);
            failed |= !texts[t];
        }
    }
    if (description)
        desc = NewDescription(m, &failed);
    if (info && m.exif) {
        // The block is a 4-byte length in native byte order followed by the Exif bytes: 100 bytes
        // of Exif make a block of 104.
        block = RasMalloc(m.exifLength + 4);
        if (block) {
            uint32_t n = (uint32_t)m.exifLength;
            memcpy(block, &n, 4);
            memcpy((BYTE *)block + 4, m.exif, (size_t)m.exifLength);
        } else {
            failed = 1;
        }
    }
    BMIF *bmif = nullptr;
    if (!failed) {
        JpgDecodeResult res = JpgDecodeOwn((const uint8_t *)data, size, progress, &bmif);
        // Out of memory and cancel are not retried, so a cancelled picture does not start again in
        // the other decoder. bmif is still null then, as JpgDecodeOwn sets it only on success.
        if (res == JpgDecodeUnsupported || res == JpgDecodeDamaged)
            bmif = DecodePixelsWic((const uint8_t *)data, size, m, progress);
    }
    if (!bmif) {
        for (int t = 0; t < JpgTextCount; ++t)
            RasFree(texts[t]);
        RasFree(desc);
        RasFree(block);
        return 0;
    }
    if (image)
        *image = bmif;
    else
        RasFree(bmif);
    if (aux)
        *aux = 0;
    // An absent text leaves its field as it was (null in a fresh record).
    for (int t = 0; t < JpgTextCount; ++t) {
        // A text exists only if its out pointer was given, so no second null test is needed; the
        // same holds for desc and block below.
        if (texts[t])
            *textOut[t] = texts[t];
    }
    if (desc)
        *description = desc;
    if (densityUnit)
        *densityUnit = m.densityUnit;
    if (xDensity)
        *xDensity = m.xDensity;
    if (yDensity)
        *yDensity = m.yDensity;
    if (progressive)
        *progressive = m.progressive ? 1 : 0;
    // Without info no block is made, so infoKind stays unchanged even for a file with Exif.
    if (infoKind && block)
        *infoKind = JPG_INFO_EXIF;
    if (block)
        *info = block;
    return 1;
}
