// The structure check run before a file is handed to the system's AVI reader.
#ifndef AVICHECK_H
#define AVICHECK_H

// 1 when every chunk of the file lies inside its parent and the file, the headers have
// their sizes, each video stream's rate, length and picture size are sane, and every
// index entry points inside the file; 0 for a damaged or truncated file.
int AviCheckFile(const char *path);

#endif
