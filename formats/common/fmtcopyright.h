/* The product's copyright text that every format plug-in's LibCopyright entry copies. */
#ifndef FMTCOPYRIGHT_H
#define FMTCOPYRIGHT_H

#define FMT_COPYRIGHT_TEXT "Copyright (C) Zelvar Creation. All rights reserved."

#endif /* FMTCOPYRIGHT_H */
