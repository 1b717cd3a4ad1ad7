// Helpers shared by the raster core's tests.
#ifndef PIX_TESTUTIL_H
#define PIX_TESTUTIL_H

#include <string>
#include <vector>
#include <windows.h>

// Path of rel inside this test program's own scratch folder, <program>.work beside the
// program (its folders are created on demand).
std::string TestWorkPath(const std::string &rel);
// Creates the folder (and its parents) for a path given with '/' or '\\'.
void TestMakeDirs(const std::string &folder);
// Whole contents of a file; empty when missing.
std::vector<unsigned char> TestReadFile(const std::string &path);
// Writes bytes to a new file; true on success.
bool TestWriteFile(const std::string &path, const void *data, size_t size);
// Takes and dispatches this thread's messages for about ms milliseconds.
void TestPumpFor(DWORD ms);
// Runs a host program (Unix path and arguments) through Wine's start command, pumping
// this thread's messages meanwhile: the input it makes may need this thread's windows to
// answer. True when it ended with 0 within waitMs.
bool TestRunUnix(const std::string &command, DWORD waitMs);

// A netpbm picture: width, height, 1 (PGM) or 3 (PPM, red green blue) bytes a pixel,
// rows from the top.
struct TestPnm {
    int width = 0, height = 0, channels = 0;  // size, and bytes a pixel (0 until read)
    std::vector<unsigned char> bytes;         // the pixels, width * channels bytes a row
    const unsigned char *At(int x, int y) const { return &bytes[((size_t)y * width + x) * channels]; }
};
// Reads a binary PPM or PGM of maxval 255; false when missing or not one.
bool TestReadPnm(const std::string &path, TestPnm *out);

#endif
