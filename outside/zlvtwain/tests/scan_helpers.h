// What the scanning tests share: the tests' data source put into the prefix, the path of
// the scanner's picture, and a helper thread that answers the source manager's choice
// window by picking a source by name.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Copies zlvtest.ds (beside the test program) into the Windows folder's twain_32 folder,
// under the name the platform's source manager loads there; true when it is there.
bool InstallTestSource();
// The scanner's picture (a BMP file) and the same pixels as ImageMagick wrote them (PPM).
std::string ScanFixtureBmp();
std::string ScanFixturePpm();

// Answers the first choice window of this process that lists `name`: selects it and
// presses OK (or Cancel when cancel is set). Start before the call that opens the window.
struct SourceChooser {
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    std::string name;                // the source to pick
    bool cancel = false;
    std::string title;               // the window's title as seen
    std::vector<std::string> items;  // the names it listed
    bool answered = false;
    void Start(const std::string &sourceName, bool pressCancel = false);
    void Finish();                   // stops and joins the thread
};
