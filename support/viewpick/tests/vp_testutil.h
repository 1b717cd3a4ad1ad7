// Helpers of the thumbnail server's and the dialog's tests: pictures as RGB rows,
// ImageMagick's files, server processes.
#ifndef VP_TESTUTIL_H
#define VP_TESTUTIL_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "pixhub.h"

// A picture as top-down rows of R, G, B bytes.
struct Rgb {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
};

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
bool ReadPpm(const std::string &path, Rgb *out);
// A BMIF of 8, 24 or 32 bits as RGB rows.
bool BmifToRgb(const BMIF *b, Rgb *out);
// Writes a binary PPM (kept in the test's work folder for a look when a comparison fails).
bool WritePpm(const std::string &path, const Rgb &p);
// Largest and mean absolute channel difference; -1 when the sizes differ.
int MaxDiff(const Rgb &a, const Rgb &b, double *mean = nullptr);

// Processes this thread's messages until done() or timeoutMs passed; done()'s last answer.
bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs);
// Copies every file of from (not sub-folders) into to, replacing what is there.
bool CopyFolderFiles(const std::string &from, const std::string &to);
// Starts "<folder>\Trovik.exe" <client> [more]; the process handle (caller closes) or null.
HANDLE StartTrovik(const std::string &folder, HWND client, const std::string &more = "");
// The server window of a client, waited for up to timeoutMs while pumping messages.
HWND WaitTrovikWindow(HWND client, DWORD timeoutMs);
// Copies the shipped programs and libraries and the slow test type into the slow
// server's folder (once per test program); that folder.
std::string SlowServerFolder();

#endif
