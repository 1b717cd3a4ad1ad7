// Reading the package appended to the installer and copying its cabinet out.
#include "instcore.h"

#include <string.h>

// Reads and writes go in pieces of at most this many bytes.
#define INST_CHUNK 65536

static void *MemAlloc(size_t size)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}

static void MemFree(void *p)
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

// Reads count bytes in pieces; 0 on any short piece.
static int ReadAll(HANDLE file, void *buffer, uint32_t count)
{
    unsigned char *p = (unsigned char *)buffer;
    while (count > 0) {
        DWORD piece = count > INST_CHUNK ? INST_CHUNK : count;
        DWORD got = 0;
        if (!ReadFile(file, p, piece, &got, nullptr) || got != piece)
            return 0;
        p += piece;
        count -= piece;
    }
    return 1;
}

static int WriteAll(HANDLE file, const void *buffer, uint32_t count)
{
    const unsigned char *p = (const unsigned char *)buffer;
    while (count > 0) {
        DWORD piece = count > INST_CHUNK ? INST_CHUNK : count;
        DWORD put = 0;
        if (!WriteFile(file, p, piece, &put, nullptr) || put != piece)
            return 0;
        p += piece;
        count -= piece;
    }
    return 1;
}

static int SeekTo(HANDLE file, uint32_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? 1 : 0;
}

static uint32_t GetU32(const unsigned char *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The installer file, opened for reading: first without sharing, then (a running
// program's own file is usually open already) sharing read access.
static HANDLE OpenInstaller(const char *path)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return h;
}

// A range [offset, offset + size) that lies inside the part of the file before the
// trailer.
static int InRange(uint64_t offset, uint64_t size, uint64_t limit)
{
    return offset <= limit && size <= limit - offset;
}

// Reads the trailer and checks its tag and every range it gives against the file.
// *limit receives the offset of the trailer (the end of everything else).
static int ReadTrailer(HANDLE file, InstTrailer *trailer, uint64_t *limit)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < INST_TRAILER_SIZE ||
        size.QuadPart > 0xFFFFFFFFll)
        return 0;
    uint32_t at = (uint32_t)size.QuadPart - INST_TRAILER_SIZE;
    unsigned char raw[INST_TRAILER_SIZE];
    if (!SeekTo(file, at) || !ReadAll(file, raw, INST_TRAILER_SIZE))
        return 0;
    trailer->block0Offset = GetU32(raw + 0);
    trailer->block0Size = GetU32(raw + 4);
    trailer->block1Offset = GetU32(raw + 8);
    trailer->block1Size = GetU32(raw + 12);
    trailer->totalSize = GetU32(raw + 16);
    trailer->cabOffset = GetU32(raw + 20);
    trailer->cabLength = GetU32(raw + 24);
    memcpy(trailer->tag, raw + 28, 16);
    // "InstBuild" and its terminating zero, in any case
    static const char kTag[] = "InstBuild";
    for (int i = 0; i < (int)sizeof kTag; i++) {
        char a = trailer->tag[i];
        char b = kTag[i];
        if (a >= 'a' && a <= 'z')
            a = (char)(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = (char)(b - 'a' + 'A');
        if (a != b)
            return 0;
    }
    *limit = at;
    return 1;
}

// Reads one string reference's bytes, unscrambled and zero-terminated, into out
// (outSize bytes). A count that does not fit the field or the file fails.
static int ReadString(HANDLE file, uint64_t limit, uint32_t offset, uint32_t count, char *out,
                      size_t outSize)
{
    out[0] = 0;
    if (count == 0)
        return 1;
    if (count > INST_STR_MAX || count >= outSize || !InRange(offset, count, limit))
        return 0;
    if (!SeekTo(file, offset) || !ReadAll(file, out, count))
        return 0;
    for (uint32_t i = 0; i < count; i++)
        out[i] = (char)(out[i] ^ INST_SCRAMBLE_KEY);
    out[count] = 0;
    return 1;
}

// The same into a new copy (caller frees with MemFree, through InstFreePackage).
static int ReadStringCopy(HANDLE file, uint64_t limit, uint32_t offset, uint32_t count,
                          char **out)
{
    char buffer[INST_STR_SIZE];
    *out = nullptr;
    if (!ReadString(file, limit, offset, count, buffer, sizeof buffer))
        return 0;
    size_t n = strlen(buffer);
    *out = (char *)MemAlloc(n + 1);
    if (!*out)
        return 0;
    memcpy(*out, buffer, n + 1);
    return 1;
}

// Reads one language block's table into half. Every count and reference is checked
// against the table's size and the file before use.
static int ReadBlock(HANDLE file, uint64_t limit, uint32_t offset, uint32_t size, InstHalf *half)
{
    unsigned char *table = nullptr;
    int ok = 0;
    if (size < INST_TABLE_FIXED || !InRange(offset, size, limit))
        return 0;
    table = (unsigned char *)MemAlloc(size);
    if (!table)
        return 0;
    do {
        if (!SeekTo(file, offset) || !ReadAll(file, table, size))
            break;
        char *fields[4] = {half->title, half->version, half->notice, half->folder};
        int i;
        for (i = 0; i < 4; i++)
            if (!ReadString(file, limit, GetU32(table + i * 8), GetU32(table + i * 8 + 4),
                            fields[i], INST_STR_SIZE))
                break;
        if (i < 4)
            break;
        uint32_t checks = GetU32(table + 32);
        uint32_t commands = GetU32(table + 36);
        uint64_t need = INST_TABLE_FIXED + (uint64_t)checks * INST_CHECK_ENTRY +
                        (uint64_t)commands * INST_COMMAND_ENTRY;
        if (need > size)
            break;  // the counts claim entries past the table
        if (checks) {
            half->checks = (InstCheck *)MemAlloc(checks * sizeof(InstCheck));
            if (!half->checks)
                break;
        }
        half->checkCount = (int)checks;  // (entries stay null until read: freeing is safe)
        const unsigned char *e = table + INST_TABLE_FIXED;
        uint32_t k;
        for (k = 0; k < checks; k++, e += INST_CHECK_ENTRY) {
            half->checks[k].kind = GetU32(e);
            if (!ReadStringCopy(file, limit, GetU32(e + 4), GetU32(e + 8), &half->checks[k].name) ||
                !ReadStringCopy(file, limit, GetU32(e + 12), GetU32(e + 16),
                                &half->checks[k].message))
                break;
        }
        if (k < checks)
            break;
        if (commands) {
            half->commands = (InstCommand *)MemAlloc(commands * sizeof(InstCommand));
            if (!half->commands)
                break;
        }
        half->commandCount = (int)commands;
        for (k = 0; k < commands; k++, e += INST_COMMAND_ENTRY) {
            if (!ReadStringCopy(file, limit, GetU32(e), GetU32(e + 4), &half->commands[k].command))
                break;
            half->commands[k].wait = GetU32(e + 8);
        }
        if (k < commands)
            break;
        ok = 1;
    } while (0);
    MemFree(table);
    return ok;
}

void InstInitPackage(InstPackage *package)
{
    memset(package, 0, sizeof *package);
}

void InstFreePackage(InstPackage *package)
{
    if (!package)
        return;
    for (int h = 0; h < 2; h++) {
        InstHalf *half = &package->half[h];
        for (int i = 0; i < half->checkCount && half->checks; i++) {
            MemFree(half->checks[i].name);
            MemFree(half->checks[i].message);
        }
        for (int i = 0; i < half->commandCount && half->commands; i++)
            MemFree(half->commands[i].command);
        MemFree(half->checks);
        MemFree(half->commands);
    }
    InstInitPackage(package);
}

int InstReadPackage(InstPackage *package, const char *installerPath)
{
    InstFreePackage(package);
    HANDLE file = OpenInstaller(installerPath);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    InstTrailer trailer;
    uint64_t limit = 0;
    int ok = ReadTrailer(file, &trailer, &limit) &&
             ReadBlock(file, limit, trailer.block0Offset, trailer.block0Size, &package->half[0]) &&
             ReadBlock(file, limit, trailer.block1Offset, trailer.block1Size, &package->half[1]);
    CloseHandle(file);
    if (!ok) {
        InstFreePackage(package);
        return 0;
    }
    package->totalSize = trailer.totalSize;
    return 1;
}

int InstCopyCabinet(const char *targetPath, const char *installerPath)
{
    HANDLE in = OpenInstaller(installerPath);
    if (in == INVALID_HANDLE_VALUE)
        return 0;
    HANDLE out = INVALID_HANDLE_VALUE;
    unsigned char *buffer = nullptr;
    int ok = 0;
    do {
        InstTrailer trailer;
        uint64_t limit = 0;
        if (!ReadTrailer(in, &trailer, &limit) ||
            !InRange(trailer.cabOffset, trailer.cabLength, limit))
            break;
        if (!SeekTo(in, trailer.cabOffset))
            break;
        out = CreateFileA(targetPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE)
            break;
        buffer = (unsigned char *)MemAlloc(INST_CHUNK);
        if (!buffer)
            break;
        uint32_t left = trailer.cabLength;
        while (left > 0) {
            uint32_t piece = left > INST_CHUNK ? INST_CHUNK : left;
            if (!ReadAll(in, buffer, piece) || !WriteAll(out, buffer, piece))
                break;
            left -= piece;
        }
        ok = (left == 0);
    } while (0);
    MemFree(buffer);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    CloseHandle(in);
    return ok;
}
