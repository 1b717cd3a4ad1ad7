// Load and save records.
#include "pixhub.h"

extern "C" {

// Frees each frame's buffers before the array that holds their pointers, then the texts. The
// record itself stays with the caller, zeroed so that a second call finds no old pointers.
int WINAPI RasFileFreeData(RasFileData *data)
{
    if (!data)
        return 0;
    if (data->koma) {
        for (int i = 0; i < data->komaCount; i++) {
            RasFileKoma *k = &data->koma[i];
            RasFree(k->image);
            RasFree(k->alpha);
            RasFree(k->comment);
        }
        RasFree(data->koma);
    }
    RasFree(data->author);
    RasFree(data->title);
    RasFree(data->copyright);
    RasFree(data->software);
    RasFree(data->description);
    RasFree(data->info);
    ZeroMemory(data, sizeof(*data));
    return 1;
}

}  // extern "C"
