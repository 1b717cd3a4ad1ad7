/*
 * Weak stand-ins for the attribute bar's and the previews' names the selection calls,
 * for as long as those are least forms: each does nothing (the colours are black on
 * white). The real ones, defined in the attribute bar's and the previews' own files,
 * take their place at link time.
 */
#include "sel_host.h"

#define SK_WEAK __attribute__((weak))

SK_WEAK COLORREF AttrGetForeColor(void) { return RGB(0, 0, 0); }
SK_WEAK COLORREF AttrGetBackColor(void) { return RGB(255, 255, 255); }
SK_WEAK void AttrShowAngle(double degrees) { (void)degrees; }
SK_WEAK void ToolPreviewShowSelFrame(ViewRecord *view, int x, int y, int width, int height, int show)
{
    (void)view, (void)x, (void)y, (void)width, (void)height, (void)show;
}
SK_WEAK void ToolPreviewSetFloat(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
SK_WEAK void ToolPreviewSetFloatRotated(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
SK_WEAK void ToolPreviewSetFloatGradat(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
SK_WEAK void ToolPreviewSetPolygon(int count, const POINT *points, int width, int pattern, int fillType,
                                   int brushType, int hatch, const BMIF *picture, COLORREF lineColour,
                                   COLORREF fillColour, int xorFlag, int show)
{
    (void)count, (void)points, (void)width, (void)pattern, (void)fillType, (void)brushType, (void)hatch;
    (void)picture, (void)lineColour, (void)fillColour, (void)xorFlag, (void)show;
}
SK_WEAK void ToolPreviewSetOval(int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                                int hatch, const BMIF *picture, COLORREF lineColour, COLORREF fillColour,
                                int xorFlag, int show)
{
    (void)x0, (void)y0, (void)x1, (void)y1, (void)width, (void)pattern, (void)fillType, (void)brushType;
    (void)hatch, (void)picture, (void)lineColour, (void)fillColour, (void)xorFlag, (void)show;
}
SK_WEAK void ToolPreviewShowRotRect(ViewRecord *view, int x, int y, int width, int height, const POINT *pivot,
                                    double angle, int show)
{
    (void)view, (void)x, (void)y, (void)width, (void)height, (void)pivot, (void)angle, (void)show;
}
