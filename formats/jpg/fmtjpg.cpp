// fmtJPG: JPEG files through jpgcodec, one log line per load through zlvlog.
#include "fmtjpg.h"

#include <stdio.h>
#include <string.h>

#include "fmtcopyright.h"
#include "jpgcodec.h"
#include "zlvlog.h"

namespace {

// Quality of records of an older layout (without the save-option fields).
const int kDefaultQuality = 75;

// The record fields the decoder writes into, as they were before the call.
struct DecoderFields {
    // Held in TextField order, as pointers only; the strings themselves are not copied.
    char *texts[5];
    int32_t infoKind;
    void *info;
};

// Returns the address of the record's pointer, so that Restore can replace it as well as read it;
// i runs from 0 to 4.
char **TextField(RasFileData *data, int i)
{
    char **fields[5] = {&data->author, &data->title, &data->copyright, &data->software,
                        &data->description};
    return fields[i];
}

// Has to run before DecompJPG, which gets the addresses of these same fields.
void Remember(RasFileData *data, DecoderFields *f)
{
    for (int i = 0; i < 5; ++i)
        f->texts[i] = *TextField(data, i);
    f->infoKind = data->infoKind;
    f->info = data->info;
}

// Frees whatever the decoder put into the record and puts the old values back, so that a
// retry with another plug-in starts from the record it was given.
void Restore(RasFileData *data, const DecoderFields *f)
{
    for (int i = 0; i < 5; ++i) {
        char **field = TextField(data, i);
        // A changed pointer means the decoder allocated a new text; an unchanged one is still the
        // caller's and must not be freed.
        if (*field != f->texts[i]) {
            RasFree(*field);
            *field = f->texts[i];
        }
    }
    if (data->info != f->info) {
        RasFree(data->info);
        data->info = f->info;
    }
    data->infoKind = f->infoKind;
}

}  // namespace

extern "C" {

// Eight bytes are the seven characters and the closing zero.
void WINAPI LibVerJPG(char *version) { memcpy(version, "2.17.00", 8); }

void WINAPI LibTypeTextJPG(char *japanese, char *english)
{
    strcpy(japanese, "JPG (ｼﾞｪｲﾍﾟｸﾞ)");
    strcpy(english, "JPG (JPEG)");
}

void WINAPI LibCopyrightJPG(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }

DWORD WINAPI LibBitPerPixelJPG(void) { return 0x800000; }

RasLibraryFlags WINAPI LibTypeJPG(void) { return 0x83E08; }

int WINAPI ChkJPG(const char *path)
{
    if (GetRasFileSize(path) <= 2)
        return 0;
    BYTE head[2];
    if (!LoadRasFile(path, head, 2))
        return 0;
    return head[0] == 0xFF && head[1] == 0xD8;
}

int WINAPI LoadJPG(const char *path, RasFileData *data)
{
    char line[1024];
    snprintf(line, sizeof line, "   start LoadJPG : %s", path);
    zlvlogWrite(line);

    int size = GetRasFileSize(path);
    if (size <= 0)
        return 0;
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    BYTE *bytes = (BYTE *)RasMalloc(size);
    if (!koma || !bytes) {
        RasFree(koma);
        RasFree(bytes);
        return 0;
    }
    memset(koma, 0, sizeof *koma);

    DecoderFields before;
    Remember(data, &before);
    BMIF *image = nullptr;
    int aux = 0, unit = 0, xd = 0, yd = 0, progressive = 0;
    // A failed read skips the decoder, so the fields still equal the remembered ones and Restore
    // changes nothing.
    int ok = LoadRasFile2(path, bytes, size, data->progress) &&
             DecompJPG(bytes, size, data->progress, &image, &aux, &data->author, &data->title,
                       &data->copyright, &data->software, &data->description, &unit, &xd, &yd,
                       &progressive, &data->infoKind, &data->info);
    RasFree(bytes);
    if (!ok || !image) {
        RasFree(image);
        RasFree(koma);
        Restore(data, &before);
        return 0;
    }
    // The record takes over the frame array and image only now, after success; until here a
    // failure frees them locally.
    data->koma = koma;
    data->komaCount = 1;
    koma->image = image;
    koma->x = 0;
    koma->y = 0;
    if (progressive & 1)
        koma->flags |= RAS_KOMA_INTERLACE;
    data->width = image->biWidth;
    data->height = image->biHeight;
    // Resolution is kept in hundredths of dots per inch: unit 1 turns 72 into 7200, another
    // nonzero unit counts per centimetre and turns 28 into 7112. Unit 0 leaves the record's values
    // alone.
    if (unit == 1) {
        data->resX = xd * 100;
        data->resY = yd * 100;
    } else if (unit != 0) {
        data->resX = xd * 254;
        data->resY = yd * 254;
    }
    return 1;
}

int WINAPI SaveJPG(const char *path, RasFileData *data)
{
    if (data->komaCount < 1 || !data->koma)
        return 0;
    // Converts the caller's own frames, so they stay 24-bit even if a later step fails.
    if (!RasConvDataBitPerPixel(data, 24))
        return 0;
    int quality = data->mark >= RAS_LAYOUT_MARK ? data->jpegQuality : kDefaultQuality;
    int unit = 0, xd = 1, yd = 1;
    // resX alone decides whether a density is written; with resX 0 the file gets unit 0 and 1:1,
    // whatever resY holds. The division drops the remainder, so 7199 is stored as 71.
    if (data->resX != 0) {
        unit = 1;
        xd = data->resX / 100;
        yd = data->resY / 100;
    }
    int progressive = (data->koma[0].flags & RAS_KOMA_INTERLACE) ? -1 : 0;
    void *out = nullptr;
    int outSize = 0;
    if (!CompJPG(data->koma[0].image, quality, data->author, data->title, data->copyright,
                 data->software, data->description, unit, xd, yd, progressive, data->infoKind,
                 data->info, &out, &outSize))
        return 0;
    int ok = SaveRasFile(path, out, outSize);
    // The coded buffer belongs to this function and is freed whether or not the write succeeded.
    RasFree(out);
    return ok;
}

}  // extern "C"
