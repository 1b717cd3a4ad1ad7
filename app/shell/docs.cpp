/*
 * The least document table the shell needs until the document store exists: a document
 * is a slot with its file name and picture size; opening reads the picture through the
 * raster core to check it and keeps only its size.
 */
#include "shell.h"
#include "services.h"
#include <stdio.h>
#include <string.h>

typedef struct DocSlot {
    char name[512];     // file name, empty for an untitled picture
    int32_t width, height;
} DocSlot;

static DocSlot *g_docs;  // RasMalloc array
static int g_docCount, g_docCap;
static char g_opened[16][512]; // names opened in this run, in order (tests read them)
static int g_openedCount;

void DocTableInit(void)
{
    DocTableFree();
    g_docs = (DocSlot *)RasMalloc((int)sizeof(DocSlot));
    if (g_docs)
        memset(g_docs, 0, sizeof(DocSlot));
    g_docCap = g_docs ? 1 : 0;
    g_docCount = 0;
}

void DocTableFree(void)
{
    if (g_docs)
        RasFree(g_docs);
    g_docs = nullptr;
    g_docCount = g_docCap = 0;
}

int DocCount(void) { return g_docCount; }
int DocCurrent(void) { return g_docCount > 0 ? ViewCount() > 0 ? ViewCurrentDoc() : g_docCount - 1 : 0; }
int DocHasFrames(int doc) { return doc >= 0 && doc < g_docCount; }
const char *DocOpenedName(int i) { return i >= 0 && i < g_openedCount ? g_opened[i] : ""; }
int DocOpenedCount(void) { return g_openedCount; }

int DocAddSlot(void)
{
    if (g_docCount == g_docCap) {
        int cap = g_docCap ? g_docCap * 2 : 1;
        DocSlot *n = (DocSlot *)RasMalloc(cap * (int)sizeof(DocSlot));
        if (!n)
            return 0;
        if (g_docs) {
            memcpy(n, g_docs, sizeof(DocSlot) * g_docCount);
            RasFree(g_docs);
        }
        g_docs = n;
        g_docCap = cap;
    }
    memset(&g_docs[g_docCount++], 0, sizeof(DocSlot));
    return 1;
}

int DocOpenFile(const char *path)
{
    RasFileData data;
    memset(&data, 0, sizeof data);
    if (!RasFileLoadData(path, nullptr, 0, &data))
        return -1;
    int w = data.width, h = data.height;
    RasFileFreeData(&data);
    if (!DocAddSlot())
        return -1;
    DocSlot *d = &g_docs[g_docCount - 1];
    lstrcpynA(d->name, path, sizeof d->name);
    d->width = w;
    d->height = h;
    if (g_openedCount < 16)
        lstrcpynA(g_opened[g_openedCount++], path, 512);
    char line[600];
    snprintf(line, sizeof line, " OpenFile : %s", path);
    zlvlogWrite(line);
    return g_docCount - 1;
}

int DocCloseAll(HWND owner)
{
    g_docCount = 0;
    return 1;
}
