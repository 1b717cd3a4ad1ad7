// Helpers of zlvVM that do not depend on the library's cached state, shared with the
// tests (which build vm_paths.cpp into themselves).
#ifndef VM_INTERNAL_H
#define VM_INTERNAL_H

#include <windows.h>

// Size of the folder buffers (the Windows folder and the temporary folder).
const int kVmFolderSize = 512;

// Removes a trailing backslash (double-byte aware: a trail byte 0x5C is not one).
void VmDropTrailingBackslash(char *path);
// Works out the temporary folder from the Windows folder (empty or null when unknown)
// into out (kVmFolderSize bytes): <windows>\tmp when it is a folder, else <windows>\temp
// when it is or can be made one, else the relative "temp" (made when missing).
void VmWorkOutTempDir(const char *windowsDir, char *out);
// "%s%s" when folder ends with a backslash byte, else "%s\%s"; 0 when it does not fit.
int VmJoin(char *out, int outSize, const char *folder, const char *name);
// Window handle of a mailbox folder name "zlvvm<hex>.vm"; 0 when the name is not one
// (too short, no digits, a non-hex character or more than eight digits).
int VmMailboxWindow(const char *name, DWORD *window);

#endif
