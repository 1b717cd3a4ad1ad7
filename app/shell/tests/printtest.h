// Helpers of the printing, preview and small-dialog tests: fixtures, host commands, the
// printer's PDF files as pdfinfo and pdftoppm see them, and a thread that answers the
// modal windows the program opens.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Path of a fixture made by make_print_fixtures.sh (Windows form).
std::string PrintFixture(const char *name);
// "Z:\a\b" -> "/a/b".
std::string UnixPath(const std::string &windowsPath);
std::string ReadTextFile(const std::string &path);
// Runs a host program (Wine's start /unix) and waits for it, at most timeoutMs; true when
// it ended with 0. The calling thread's messages keep going.
bool RunHost(const std::string &unixCommandLine, int timeoutMs);

// One printed page as pdfcheck.py saw it.
struct PdfPage {
    int diff = 999;     // largest channel difference from the expected picture (-1: none given)
    int ring = 999;     // darkness of a ring just outside the expected rectangle (0 = white)
    double left = 0, top = 0, width = 0, height = 0; // box of the non-white pixels, mm
};
struct PdfResult {
    bool found = false;
    int pages = 0;
    double paperWidth = 0, paperHeight = 0; // mm
    std::vector<PdfPage> page;
    std::string text;   // the checker's whole report
};
// Waits for the printer's PDF whose name holds token and checks it against the picture's
// expected rectangle (mm) and the expected picture of each page (fixture names).
// waitSeconds: how long to wait for the file ("missing" after it).
PdfResult CheckPrintedPdf(const std::string &token, double left, double top, double width, double height,
                          const std::vector<std::string> &expected, int waitSeconds = 240);

// Visible dialog windows (#32770) of this process.
std::vector<HWND> OwnDialogs();
// The system print dialog among them (it has the page-range boxes), or null.
HWND FindPrintDialog();
// Screen shot of a window into the work folder's shots (looked at by hand).
void ShotOf(HWND w, const std::string &name);

// A thread that answers modal windows while the test thread is inside a modal loop.
struct Answerer {
    HANDLE thread = nullptr;
    volatile LONG stop = 0;
    int printAnswer = IDOK;       // the print dialog: OK or Cancel
    int fromPage = 0, toPage = 0; // a page range to type into it (0: all pages)
    int abortPrinting = 0;        // press Abort in the abort dialog
    int messageAnswer = IDNO;     // message boxes: the button pressed
    int printDialogs = 0;         // print dialogs answered
    int abortDialogs = 0;         // abort dialogs seen
    std::vector<std::string> messages; // texts of the message boxes answered
};
void StartAnswering(Answerer *a);
void StopAnswering(Answerer *a);
