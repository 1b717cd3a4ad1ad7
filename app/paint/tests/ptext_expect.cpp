// Helper of the real-input test of the fill and text tools: draws with the drawing engine
// what the program is expected to have committed, from the program's default settings in
// the Japanese user interface.
//   ptext_expect IN.bmp OUT.bmp SEEDX SEEDY R,G,B TEXTX TEXTY R,G,B TEXT
// IN is a plain 24-bit BMP; OUT gets the picture filled from the seed with the first colour
// (primary button: the region of the seed's colour), then the text put at the text position
// in the second colour on white (primary button). Exit 0 when written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "shell.h"
#include "../draw_fill.h"
#include "../draw_frame.h"

static COLORREF Colour(const char *text)
{
    int r = 0, g = 0, b = 0;
    sscanf(text, "%d,%d,%d", &r, &g, &b);
    return RGB(r, g, b);
}

int main(int argc, char **argv)
{
    if (argc != 10)
        return 2;
    FILE *f = fopen(argv[1], "rb");
    if (!f)
        return 3;
    std::vector<BYTE> file;
    BYTE chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        file.insert(file.end(), chunk, chunk + n);
    fclose(f);
    if (file.size() < 14 + sizeof(BITMAPINFOHEADER))
        return 4;
    TileImage *image = TileImageFromDib((const BMIF *)(file.data() + 14));
    if (!image)
        return 5;
    memset(&AppIni, 0, sizeof AppIni);
    AppIni.flags |= INIF_JapaneseSystem;
    IniSetDefaults(24);
    COLORREF white = RGB(255, 255, 255), fill = Colour(argv[5]), text = Colour(argv[8]);
    int x0, y0, x1, y1;
    FillFlood(image, atoi(argv[3]), atoi(argv[4]), fill, white, FILL_NO_BORDER, IniGetBrushType(),
              IniGetBrushHatch(), IniGetFillWidth(), IniGetFillSD(), nullptr, &x0, &y0, &x1, &y1, 0, nullptr);
    DrawImageText(image, nullptr, atoi(argv[6]), atoi(argv[7]), argv[9], 1.0, 1.0, AppIni.EditFontWidth,
                  AppIni.EditFontHeight, AppIni.EditFontWeight, (AppIni.flags & INIF_EditFontItalic) ? 1 : 0,
                  AppIni.FontAngle, AppIni.EditFontName, IniGetCopyType(), text, white, AppIni.EditFontStyle,
                  AppIni.EditFontStyleOffX, AppIni.EditFontStyleOffY);
    BMIF *dib = TileImageToDib(image);
    TileImageFree(image);
    if (!dib)
        return 6;
    BITMAPFILEHEADER fh = {};
    int size = RasGetBMIFSize(dib);
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + dib->biSize + RasGetColorCntFromBMIF(dib) * 4;
    fh.bfSize = sizeof fh + size;
    FILE *o = fopen(argv[2], "wb");
    int ok = o && fwrite(&fh, sizeof fh, 1, o) == 1 && fwrite(dib, (size_t)size, 1, o) == 1;
    if (o)
        fclose(o);
    RasFree(dib);
    return ok ? 0 : 7;
}
