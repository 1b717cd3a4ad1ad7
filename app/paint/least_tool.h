/*
 * Bodies of the tool handlers that are still in their least form: each accepts the call
 * and does nothing (select, down, move, up and deselect report handled; hover does
 * nothing; the cursor query answers "no cursor of its own"). A file lists its tools and
 * expands LEAST_TOOLS(SK_DEFINE_TOOL).
 */
#ifndef SK_LEAST_TOOL_H
#define SK_LEAST_TOOL_H

#include "../shell/services.h"

#define SK_BODY_S(n) SK_SIG_S(n) { return 1; }
#define SK_BODY_D(n) SK_SIG_D(n) { return 1; }
#define SK_BODY_M(n) SK_SIG_M(n) { return 1; }
#define SK_BODY_H(n) SK_SIG_H(n) {}
#define SK_BODY_U(n) SK_SIG_U(n) { return 1; }
#define SK_BODY_Q(n) SK_SIG_Q(n) { return 1; }
#define SK_BODY_C(n) SK_SIG_C(n) { return 0; }
#define SK_DEFINE_TOOL(n, s) SK_BODY_##s(n)

#endif
