// Helpers shared by the installer's test files.
#ifndef INSTTEST_H
#define INSTTEST_H

#include <string>
#include <vector>
#include <windows.h>

#include "instcore.h"
#include "testutil.h"

// Path of a generated fixture (cabinet or package).
inline std::string Fixture(const std::string &name)
{
    return std::string(INST_FIXTURES) + "\\" + name;
}

// A fresh, empty folder of this test program's scratch space (removed first if it was
// there). Returned without a trailing backslash.
std::string FreshFolder(const std::string &name);
// Removes a folder and everything in it.
void RemoveTree(const std::string &folder);
// Relative names ('\\' between parts) of every file below folder, sorted.
std::vector<std::string> ListFiles(const std::string &folder);
// True when the session runs in the Japanese code page (the _ja run of the tests).
bool JapaneseSession();

#endif
