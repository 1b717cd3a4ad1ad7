// Linked into every test program: GoogleTest writes each failure and skip also to the
// debugger with OutputDebugStringA, which the platform delivers by raising an exception
// and unwinding it again. Under Wine on a kernel without 32-bit emulation (Wine runs
// inside QEMU's user-mode emulator there) that unwinding kills the process, so that a
// skipped test or one failed expectation would end the whole program without its
// report. No debugger watches the tests; the program's own import of the function is
// pointed at a no-op before any test runs. Libraries under test keep their own imports.
#include <windows.h>
#include <string.h>

namespace {

void WINAPI NoDebugString(LPCSTR)
{
}

// Points this program's import of dll!name at to; nothing happens when it has none.
void PointImportAt(const char *dll, const char *name, void *to)
{
    BYTE *base = (BYTE *)GetModuleHandleA(nullptr);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
        if (lstrcmpiA((const char *)(base + d->Name), dll) != 0)
            continue;
        IMAGE_THUNK_DATA *names =
            (IMAGE_THUNK_DATA *)(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME *entry = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)entry->Name, name) != 0)
                continue;
            DWORD old;
            if (VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old)) {
                slots->u1.Function = (ULONG_PTR)to;
                VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            }
        }
    }
}

struct QuietDebugger {
    QuietDebugger() { PointImportAt("kernel32.dll", "OutputDebugStringA", (void *)NoDebugString); }
} quietDebugger;

} // namespace
