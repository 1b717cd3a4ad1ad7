// Hand-made files for the format plug-ins' tests: big-endian byte building and writing
// the bytes into the test program's scratch folder (gtest programs only).
#ifndef FMTMADE_H
#define FMTMADE_H

#include <gtest/gtest.h>

#include "fmttest.h"

// Big-endian byte building for hand-made files (Bytes is the little-endian one).
struct Be {
    std::vector<uint8_t> b;
    Be &u8(int v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    Be &u16(int v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Be &u32(uint32_t v) { return u16((int)(v >> 16)).u16((int)(v & 0xFFFF)); }
    Be &zeros(size_t n)
    {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Be &raw(const std::vector<uint8_t> &v)
    {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // A rectangle as four words: top, left, bottom, right.
    Be &rect(int t, int l, int bo, int r) { return u16(t).u16(l).u16(bo).u16(r); }
};

// Writes the builder's bytes (its member b) to made/<name> in the scratch folder and gives
// the path; a failed write fails the test.
template <class Builder> std::string WriteMade(const std::string &name, const Builder &f)
{
    std::string path = TestWorkPath("made/" + name);
    EXPECT_TRUE(TestWriteFile(path, f.b.data(), f.b.size()));
    return path;
}

// Writes text to made/<name> in the scratch folder and gives the path; a failed write
// fails the test.
inline std::string WriteText(const std::string &name, const std::string &text)
{
    std::string path = TestWorkPath("made/" + name);
    EXPECT_TRUE(TestWriteFile(path, text.data(), text.size()));
    return path;
}

// Test suites that go through the raster core: it is started once for the suite (plug-ins
// registered from the shipped folder) and ended after.
class PixHubSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
};

#endif
