// The inside of shapekit's records: named object lists (cores) and drawing objects.
// Shared by the library's sources and by its tests, which look at what the constructors
// built; callers outside see only opaque pointers.
#ifndef SK_OBJECTS_H
#define SK_OBJECTS_H

#include "shapekit.h"

enum {
    SkKindCore = 0,
    SkKindCell = 1,
    SkKindPolyline = 2,
    SkKindRect = 3,
    SkKindRRect = 4,
    SkKindPolygon = 5,
    SkKindPolyPolygon = 6,
    SkKindText = 7,
    SkKindArc = 8,
    SkKindEllipse = 9,
    SkKindPixel = 10,
    SkKindFloodFill = 11,
    SkKindPicture = 12,
    SkKindBkMode = 13,
    SkKindBkColor = 14,
    SkKindCount = 15
};

struct VecObject;

// A named object list; one per page, more when cells refer to other names.
struct VecCore {
    char *name;                  // own copy (RasMalloc)
    VecFileData *vec;            // the record the core belongs to
    int objectCapacity;          // entries allocated in objects (8, doubling)
    int objectCount;             // entries used
    struct VecObject **objects;  // in drawing order (RasMalloc, owned with the objects)
    RECT box;                    // bounding box of the objects, inclusive
    int boxSet;                  // nonzero once an object set the box
    int userCapacity;            // entries allocated in users (8, doubling)
    int userCount;               // entries used
    void **users;                // page records or cell objects referring to the core
};

// One drawing object. Every kind uses the header and the fields its constructor names.
struct VecObject {
    int kind;                    // SkKind*
    struct VecCore *owner;       // the core whose list holds the object
    RECT box;                    // bounding box, inclusive
    // pen and brush (kinds 2 to 6, 8, 9)
    LOGBRUSH brush;              // the logical brush; lbHatch points at pattern for styles 5, 6
    BMIF *pattern;               // own copy of a pattern brush's picture (RasMalloc) or null
    int penStyle;                // system pen style
    int penWidth;                // pen width in the picture's units
    COLORREF penColour;          // outline colour (the line colour of kind 2)
    COLORREF brushColour;        // fill colour
    // rectangle-like kinds and the arc
    int x1, y1, x2, y2;          // corners as given
    int cornerWidth;             // rounded rectangle corner size
    int cornerHeight;
    int startX, startY;          // arc start point
    int endX, endY;              // arc end point
    int subtype;                 // arc: 0 arc, 1 chord, 2 pie
    // point lists (kinds 2, 5, 6)
    int pointCount;              // points in points
    POINT *points;               // RasMalloc, owned
    int polygonCount;            // kind 6: entries in counts
    int *counts;                 // kind 6: points per polygon (RasMalloc, owned)
    // text (kind 7), pixel and flood fill (10, 11) use x, y and colour
    int x, y;                    // anchor point
    COLORREF colour;             // text, pixel, flood-fill or background colour
    int transparent;             // text: transparent background
    int extended;                // text: drawn with the extended call
    int noRect;                  // text: no clip rectangle
    int alignment;               // text alignment code
    RECT clip;                   // text clip rectangle (kept only for extended without noRect)
    char *text;                  // own copy (RasMalloc)
    LOGFONTA font;               // the logical font
    // picture (kind 12)
    int srcX, srcY, srcWidth, srcHeight;
    int dstX, dstY, dstWidth, dstHeight;
    BMIF *image;                 // 24-bit picture (RasMalloc, owned)
    DWORD rop;                   // raster operation
    // background mode (kind 13)
    int mode;
    // cell (kind 1)
    struct VecCore *ref;         // the referenced core
    double scaleX, scaleY;       // cell scales
    int loadResult;              // what loading the named file answered
};

#endif
