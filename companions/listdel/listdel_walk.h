// The deleter's walk over a folder tree, apart from its dialog so the tests can run it.
#ifndef LISTDEL_WALK_H
#define LISTDEL_WALK_H

// Told each deleted file that counts (its full path).
typedef void (*ListDelLogProc)(const char *path, void *context);

// Deletes the thumbnail-store and list files of the tree below folder (depth first, a
// folder's own store file after its sub-folders) and removes folders that the deletion
// left empty. Junctions and other reparse points are not entered. The number of files
// deleted and logged.
int ListDelWalk(const char *folder, ListDelLogProc log, void *context);

#endif
