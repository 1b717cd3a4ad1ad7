// Paint time per mouse move of a pen stroke (not shipped; run by bench/run_paint_pen.sh):
//   paint_bench [RUNS]
// A 1000 x 1000 picture is shown in an edit view of 640 x 480 inside the shell's main
// window, at 100 % and at 400 %. For each stroke length N (1,000, 10,000 and 100,000
// points) the pen's stroke is brought to N - 500 points (not timed), then 500 more moves
// go through the pen's move handler, each painting the views at once (timed): the time per
// move is that over 500. The stroke stays inside the visible part of the picture, so every
// move paints. Each figure is the best of RUNS. The stroke's tail is the only thing painted
// at each move, so the time per move should not grow with N: "flatness" is the time per
// move at 100,000 points over that at 1,000 (worse of the two zooms).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "services.h"
#include "benchutil.h"
#include "shellbench.h"
#include "../app/views/views.h"
#include "../app/paint/draw.h"
#include "../app/paint/tool_preview.h"

// The i-th point of a serpentine inside a w x h box at (10, 10): consecutive points differ.
static POINT PathPoint(int i, int w, int h)
{
    int row = i / w, col = i % w;
    POINT p;
    p.x = 10 + ((row & 1) ? w - 1 - col : col);
    p.y = 10 + row % h;
    if (row % h == 0 && col == 0 && row > 0)
        p.y = 10 + 1; // (the wrap never repeats the previous point)
    return p;
}

int main(int argc, char **argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    HINSTANCE self = GetModuleHandleA(nullptr);
    bench::ShellSettings(self);
    AppIni.lineWidth = 3;
    AppIni.lineEnd = 1;
    AppIni.linePattern = 0;
    HWND main = bench::ShellWindow(self);
    if (!main)
        return 1;
    BMIF *pic = RasCreateClearBMIFStruct(1, 24, 1000, 1000);
    if (!pic || !DocAddSlot() || !DocAddFrame(0, pic, nullptr, 0, 0, 0, 0, 0, 600, 0, 0, nullptr, 0, 0, 0))
        return 1;
    RasFree(pic);
    HWND win = bench::FirstDocView();
    if (!win)
        return 1;
    ViewRecord *view = ViewFromWindow(win);
    const int lengths[3] = {1000, 10000, 100000};
    const int timed = 500;
    double perMove[2][3];
    const int zooms[2] = {100, 400};
    for (int z = 0; z < 2; z++) {
        view->zoom = zooms[z];
        ViewUpdateScroll(view, 1);
        ViewCentreOrigin(win);
        InvalidateRect(win, nullptr, TRUE);
        UpdateWindow(win);
        bench::Pump();
        // the box the stroke keeps to: what the view shows of the picture
        int bw = 600 * 100 / zooms[z] - 20, bh = 440 * 100 / zooms[z] - 20;
        for (int l = 0; l < 3; l++) {
            double best = 1e30;
            for (int r = 0; r < runs; r++) {
                ToolPenSelect();
                PenPointsClear();
                POINT p0 = PathPoint(0, bw, bh);
                ToolPenDown(win, p0.x, p0.y, 1);
                for (int i = 1; i < lengths[l] - timed; i++) {
                    POINT p = PathPoint(i, bw, bh);
                    PenPointsAdd(p.x, p.y);
                }
                bench::Pump();
                double t0 = bench::Now();
                for (int i = lengths[l] - timed; i < lengths[l]; i++) {
                    POINT p = PathPoint(i, bw, bh);
                    ToolPenMove(win, p.x, p.y, 1);
                }
                double t1 = bench::Now();
                // the stroke is dropped (the other button), not drawn
                ToolPenDown(win, p0.x, p0.y, 0);
                PenPointsClear();
                bench::Pump();
                if (t1 - t0 < best)
                    best = t1 - t0;
            }
            perMove[z][l] = best / timed;
            printf("zoom=%d points=%d ms_per_move=%.4f\n", zooms[z], lengths[l], perMove[z][l]);
            fflush(stdout);
        }
    }
    double flat = 0;
    for (int z = 0; z < 2; z++) {
        double f = perMove[z][0] > 0 ? perMove[z][2] / perMove[z][0] : 0;
        if (f > flat)
            flat = f;
    }
    printf("flatness: %.2f\n", flat);
    DestroyWindow(main);
    return 0;
}
