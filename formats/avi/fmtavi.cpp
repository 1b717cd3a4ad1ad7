// fmtAVI: reading AVI videos through the system's AVI file library.
#include "fmtavi.h"

#include <vfw.h>
#include <stdlib.h>
#include <string.h>

#include "avicheck.h"
#include "avistreams.h"
#include "fmtcopyright.h"
#include "pixsize.h"

namespace {

// Frame arrays start with room for this many entries and double.
const int kFirstRoom = 8;

// The reading state behind a RasFileMultiData record.
struct AviReading {
    AviStreams streams;      // every stream of the file
    int stream;              // where sequential reading resumes: stream ...
    int32_t frame;           // ... and frame within it
    PGETFRAME decoder;       // frame decoder of `stream`, opened on first use
    int decoderStream;       // the stream `decoder` belongs to, -1 none
    int32_t lastEnd;         // whole part of the previous frame's end time in this stream
    int32_t consumed;        // source frames looked at
    AviFrameCopy last;       // the last delivered frame
};

// Grows a frame array to hold at least `need` entries; 0 when out of memory.
int GrowFrames(RasFileKoma **koma, int32_t *capacity, int32_t need)
{
    // The caller's array and capacity are replaced only after the copy is complete, so a failure
    // leaves the frames read so far intact and still owned by the caller.
    if (need <= *capacity)
        return 1;
    // With 8 entries in use and 9 needed, the room becomes 16.
    int32_t room = *capacity ? *capacity : kFirstRoom;
    while (room < need)
        room *= 2;
    int32_t bytes = PixSizeMulAdd(room, sizeof(RasFileKoma), 0);
    if (bytes < 0)
        return 0;
    RasFileKoma *grown = (RasFileKoma *)RasMalloc(bytes);
    if (!grown)
        return 0;
    // Zeroing matters because the readers set only some fields of a new entry; the rest must read
    // as 0.
    memset(grown, 0, (size_t)bytes);
    if (*koma)
        memcpy(grown, *koma, sizeof(RasFileKoma) * (size_t)*capacity);
    RasFree(*koma);
    *koma = grown;
    *capacity = room;
    return 1;
}

// Allocated with RasMalloc because the text becomes a record's title, which is released with
// RasFree. Null when out of memory.
char *NewText(const char *s)
{
    size_t n = strlen(s);
    char *t = (char *)RasMalloc((int)n + 1);
    if (t)
        memcpy(t, s, n + 1);
    return t;
}

// May be called with no decoder open. The -1 makes the next sequential read open a new one.
void CloseDecoder(AviReading *st)
{
    if (st->decoder)
        AVIStreamGetFrameClose(st->decoder);
    st->decoder = nullptr;
    st->decoderStream = -1;
}

// The decoder goes before the streams it reads from. Also used for a state that was only partly
// set up, as its fields start out zeroed.
void FreeReading(AviReading *st)
{
    if (!st)
        return;
    CloseDecoder(st);
    AviFrameCopyFree(&st->last);
    AviStreamsRelease(&st->streams);
    free(st);
}

}  // namespace

extern "C" {

void WINAPI LibVerAVI(char *version) { memcpy(version, "1.07.00", 8); }

void WINAPI LibTypeTextAVI(char *japanese, char *english)
{
    strcpy(japanese, "AVI (ｴｰﾌﾞｲｱｲ)");
    strcpy(english, "AVI");
}

void WINAPI LibCopyrightAVI(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }

DWORD WINAPI LibBitPerPixelAVI(void) { return 0x80808089; }

RasLibraryFlags WINAPI LibTypeAVI(void) { return 0xE080A3; }

int WINAPI LibDelayOneSecAVI(void) { return 1000; }

// Has to run before the other AVI file calls, and is paired with LibEpilogueAVI.
int WINAPI LibInitAVI(void)
{
    AVIFileInit();
    return 1;
}

int WINAPI LibEpilogueAVI(void)
{
    AVIFileExit();
    return 1;
}

// Looks at the chunk structure only: the form type is searched first, then a LIST chunk inside
// that form. No stream is opened and the deeper check of AviCheckFile is not run.
int WINAPI ChkAVI(const char *path)
{
    HMMIO h = mmioOpenA((LPSTR)path, nullptr, MMIO_READ | MMIO_DENYWRITE);
    if (!h)
        return 0;
    MMCKINFO riff, list;
    memset(&riff, 0, sizeof riff);
    memset(&list, 0, sizeof list);
    int ok = 0;
    riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        list.ckid = mmioFOURCC('L', 'I', 'S', 'T');
        ok = mmioDescend(h, &list, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
    }
    mmioClose(h, 0);
    return ok;
}

// Builds the frames of all video streams, one stream after another, in local variables. The record
// is touched only once at least one frame exists, so the failure returns leave it as it was.
int WINAPI LoadAVI(const char *path, RasFileData *data)
{
    AviStreams streams;
    if (!AviCheckFile(path) || !AviStreamsOpen(path, &streams))
        return 0;
    RasFileKoma *koma = nullptr;
    int32_t capacity = 0, count = 0;
    // Not reset between streams: a stream that begins with the picture and position the previous
    // one ended on lengthens that frame instead of adding one.
    AviFrameCopy last = {};
    char name[64] = "";
    int firstOnly = (data->flags & RAS_FILE_FIRSTONLY) != 0;
    for (int s = 0; s < streams.count; ++s) {
        if (firstOnly && count > 1)
            break;
        const AVISTREAMINFOA &info = streams.info[s];
        if (info.fccType != streamtypeVIDEO)
            continue;
        PGETFRAME decoder = AVIStreamGetFrameOpen(streams.list[s], nullptr);
        if (!decoder)
            continue;
        // Each video stream that gets a decoder overwrites the name, so the last one supplies the
        // title.
        memcpy(name, info.szName, sizeof name - 1);
        name[sizeof name - 1] = 0;
        // Times count from the start of each stream, so the carried end time restarts here.
        int32_t lastEnd = 0;
        for (int32_t j = 0; j < (int32_t)info.dwLength; ++j) {
            AviFrame fr;
            if (!AviDecodeFrame(decoder, &info, j, &fr))
                break;
            int32_t delay = AviFrameDelay(&info, j, &lastEnd);
            if (count > 0 && AviSameAsLast(&last, &fr, info.rcFrame.left, info.rcFrame.top)) {
                // Two identical frames of 600 become one entry with a delay of 1200.
                koma[count - 1].delay += delay;
                continue;
            }
            BMIF *image = AviFrameToBmif(&fr);
            if (!image || !AviFrameCopyKeep(&last, &fr, info.rcFrame.left, info.rcFrame.top) ||
                !GrowFrames(&koma, &capacity, count + 1)) {
                // The image has no entry in the array yet, so it must be freed here; frames stored
                // earlier are kept.
                RasFree(image);
                break;  // out of memory ends the stream as if it were exhausted
            }
            RasFileKoma *k = &koma[count++];
            k->x = info.rcFrame.left;
            k->y = info.rcFrame.top;
            k->image = image;
            k->delay = delay;
            // Stops at the second distinct frame, not the first: only then is the delay of frame 0
            // complete, as identical followers add to it. Up to two frames are therefore returned.
            if (firstOnly && count > 1)
                break;
        }
        AVIStreamGetFrameClose(decoder);
    }
    AviFrameCopyFree(&last);
    AviStreamsRelease(&streams);
    if (count == 0) {
        RasFree(koma);
        return 0;
    }
    // The canvas reaches to the furthest right and bottom edge: a frame 8 wide at x = 5 needs a
    // width of 13.
    int32_t width = 0, height = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t r = koma[i].x + koma[i].image->biWidth, b = koma[i].y + koma[i].image->biHeight;
        width = r > width ? r : width;
        height = b > height ? b : height;
    }
    // An unnamed stream, or no memory for the copy, leaves the record's earlier title in place.
    if (name[0]) {
        char *title = NewText(name);
        if (title) {
            RasFree(data->title);
            data->title = title;
        }
    }
    data->koma = koma;
    data->komaCount = count;
    data->width = width;
    data->height = height;
    return 1;
}

// Only sets up the reading state and counts source frames; pictures are decoded later by
// MultiGetFrameAVI. The total includes repeated frames, so it can exceed the number delivered.
int WINAPI MultiOpenAVI(const char *path, RasFileMultiData *multi)
{
    multi->capacity = 0;
    multi->current = -1;
    if (!AviCheckFile(path))
        return 0;
    AviReading *st = (AviReading *)calloc(1, sizeof(AviReading));
    if (!st)
        return 0;
    // The zero from calloc would name stream 0 as already open, and its decoder would never be
    // opened.
    st->decoderStream = -1;
    if (!AviStreamsOpen(path, &st->streams)) {
        FreeReading(st);
        return 0;
    }
    int64_t total = 0;
    for (int s = 0; s < st->streams.count; ++s)
        if (st->streams.info[s].fccType == streamtypeVIDEO)
            total += st->streams.info[s].dwLength;
    // The largest position code stays below total x stream count, so this bound keeps every code
    // within 32 bits.
    if (total > INT32_MAX / (st->streams.count + 1)) {
        FreeReading(st);
        return 0;  // positions are coded as total x stream + frame
    }
    multi->totalFrames = (int32_t)total;
    multi->state = st;
    return 1;
}

// Serves two cases: an index below known is decoded again, and an index equal to known reads on to
// the next distinct frame. A larger index gives null, so frames must first be visited in order.
BMIF *WINAPI MultiGetFrameAVI(RasFileMultiData *multi, int index)
{
    AviReading *st = multi ? (AviReading *)multi->state : nullptr;
    if (!st || index < 0)
        return nullptr;
    // Keeps the division below from meeting a zero.
    int32_t total = multi->totalFrames > 0 ? multi->totalFrames : 1;
    if (index < multi->known) {
        // a frame read before: decode it again at its source position
        int32_t code = (int32_t)(intptr_t)multi->koma[index].image;
        // With 100 frames in total, code 130 means stream 1, frame 30.
        int s = code / total;
        int32_t j = code % total;
        if (s < 0 || s >= st->streams.count)
            return nullptr;
        // A decoder of its own leaves the sequential one, and the place it has reached,
        // undisturbed.
        PGETFRAME decoder = AVIStreamGetFrameOpen(st->streams.list[s], nullptr);
        if (!decoder)
            return nullptr;
        AviFrame fr;
        // The system's decoder hands out a wrong picture on the first call of a new
        // decoder when that call is not for frame 0; decoding the frame before first
        // brings it to the right place.
        if (j > 0)
            AviDecodeFrame(decoder, &st->streams.info[s], j - 1, &fr);
        BMIF *image = AviDecodeFrame(decoder, &st->streams.info[s], j, &fr) ? AviFrameToBmif(&fr) : nullptr;
        AVIStreamGetFrameClose(decoder);
        if (image)
            multi->current = index;
        return image;
    }
    if (index != multi->known || multi->endReached)
        return nullptr;
    // Each pass either moves to the next stream, merges a repeated frame into the previous entry,
    // or delivers a new frame and returns.
    while (st->stream < st->streams.count) {
        const AVISTREAMINFOA &info = st->streams.info[st->stream];
        int next = info.fccType != streamtypeVIDEO || st->frame >= (int32_t)info.dwLength;
        // The first wanted frame of a stream opens its decoder and restarts its clock. A stream
        // without a decoder is passed over.
        if (!next && st->decoderStream != st->stream) {
            CloseDecoder(st);
            st->decoder = AVIStreamGetFrameOpen(st->streams.list[st->stream], nullptr);
            st->decoderStream = st->stream;
            st->lastEnd = 0;
            next = !st->decoder;
        }
        AviFrame fr;
        if (!next && !AviDecodeFrame(st->decoder, &info, st->frame, &fr))
            next = 1;  // a frame that cannot be decoded ends its stream
        if (next) {
            CloseDecoder(st);
            st->stream++;
            st->frame = 0;
            continue;
        }
        int32_t j = st->frame++;
        st->consumed++;
        int32_t delay = AviFrameDelay(&info, j, &st->lastEnd);
        if (multi->known > 0 && AviSameAsLast(&st->last, &fr, info.rcFrame.left, info.rcFrame.top)) {
            // This changes an entry already delivered: a frame's delay is final only after the
            // next frame was asked for or the end was reached.
            multi->koma[multi->known - 1].delay += delay;
            continue;
        }
        BMIF *image = AviFrameToBmif(&fr);
        if (!image || !AviFrameCopyKeep(&st->last, &fr, info.rcFrame.left, info.rcFrame.top) ||
            !GrowFrames(&multi->koma, &multi->capacity, multi->known + 1)) {
            RasFree(image);
            return nullptr;
        }
        RasFileKoma *k = &multi->koma[multi->known];
        k->x = info.rcFrame.left;
        k->y = info.rcFrame.top;
        k->delay = delay;
        k->image = (BMIF *)(intptr_t)(total * st->stream + j);  // source position, not an image
        k->alpha = (BYTE *)(intptr_t)st->consumed;              // progress against totalFrames
        multi->current = multi->known++;
        // The canvas grows as frames arrive, so its size covers only the frames read so far.
        if (k->x + image->biWidth > multi->width)
            multi->width = k->x + image->biWidth;
        if (k->y + image->biHeight > multi->height)
            multi->height = k->y + image->biHeight;
        if (info.szName[0]) {
            char name[64];
            memcpy(name, info.szName, sizeof name - 1);
            name[sizeof name - 1] = 0;
            char *title = NewText(name);
            if (title) {
                RasFree(multi->title);
                multi->title = title;
            }
        }
        return image;
    }
    // Marking the end makes later requests for a new frame return at once, while earlier frames
    // can still be decoded again.
    CloseDecoder(st);
    multi->endReached = 1;
    return nullptr;
}

void WINAPI MultiCloseAVI(RasFileMultiData *multi)
{
    if (!multi)
        return;
    FreeReading((AviReading *)multi->state);
    RasFree(multi->koma);  // the directory's image and alpha slots hold numbers, not blocks
    // With the state pointer cleared, a later MultiGetFrameAVI call on this record returns null.
    memset(multi, 0, sizeof *multi);
}

}  // extern "C"
