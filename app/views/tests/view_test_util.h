// Helpers of the views' window tests: host programs (ImageMagick) through Wine, PPM
// files, screen pixels, documents made of generated pictures, the preview watcher.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "view_internal.h"

std::string UnixPath(const std::string &windowsPath);
// Runs a host program (by its Unix path) through Wine's start /unix and waits; true on exit 0.
bool RunHost(const std::string &program, const std::string &args);

struct Rgb {
    int w = 0, h = 0;
    std::vector<unsigned char> px; // r, g, b rows from the top
    COLORREF At(int x, int y) const
    {
        const unsigned char *p = &px[((size_t)y * w + x) * 3];
        return RGB(p[0], p[1], p[2]);
    }
};
// A binary PPM (P6, maxval 255) as ImageMagick writes it.
bool ReadPpm(const std::string &path, Rgb *out);
// The screen pixels of a rectangle (screen coordinates).
Rgb Screen(const RECT &r);
RECT ClientOnScreen(HWND w);
// A 24-bit picture whose colour changes from pixel to pixel (nearest scaling shows).
BMIF *Pattern(int w, int h, int seed);
BMIF *Solid(int w, int h, COLORREF c);
// A new document holding the pictures as frames (the pictures are freed here).
int MakeDoc(std::vector<BMIF *> frames, int delay = 600, int saveType = 0);
int MakeDocWithDelays(std::vector<BMIF *> frames, std::vector<int> delays);
bool WriteBmp(const std::string &path, const BMIF *b);

// Watches the preview dialog from a thread timer of the test thread (the dialog's modal
// loop runs it): records each new colour at the client's centre with its time, and
// closes the dialog after `limit` ms.
struct PreviewWatch {
    struct Change {
        COLORREF colour;
        DWORD time;
    };
    std::vector<Change> changes;
    bool sawDialog = false;
    std::vector<COLORREF> wanted; // only these colours are recorded
    std::string shotName;         // a screenshot of the dialog is saved under this name
    void Start(const char *title, int limit, std::vector<COLORREF> colours);
};
