/*
 * What the drawing engine asks of the program around it while it works: the busy state
 * of the main window and the progress indicator. The engine has no window code of its
 * own, so the shell hands these in once at start-up (DrawSetHostHooks); until then, and
 * in the engine's tests, they do nothing.
 */
#ifndef SK_DRAW_HOST_H
#define SK_DRAW_HOST_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The shell's answers. Every member may be null (that step is then skipped). */
typedef struct DrawHostHooks {
    /* Busy state of the main window on (1) or off (0): capture and wait cursor. */
    void (*busy)(int on);
    /* Shows the progress indicator with an empty title over the range, the owner left
       enabled and without a Stop button; 0 when one is already shown. */
    int (*progressBegin)(int minimum, int maximum);
    /* Moves the indicator. */
    void (*progressSetPos)(int position);
    /* Removes the indicator. */
    void (*progressEnd)(void);
} DrawHostHooks;

/* Copies the hooks (null: back to none). */
void DrawSetHostHooks(const DrawHostHooks *hooks);

/* The engine's own calls of the hooks (nothing when a hook is not set). */
void DrawHostBusy(int on);
/* 1 when the indicator was shown for this caller: only then is it moved and removed. */
int DrawHostProgressBegin(int minimum, int maximum);
void DrawHostProgressSetPos(int position);
void DrawHostProgressEnd(void);

#ifdef __cplusplus
}
#endif

#endif
