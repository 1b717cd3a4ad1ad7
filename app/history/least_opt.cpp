/*
 * The file-type option dialogs in their least form: they show nothing and change nothing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"

void OptAskAniDelay(HWND owner) {}
void OptShowAviDlg(HWND owner) {}
void OptShowBmpDlg(HWND owner) {}
void OptFixAviSaveBpp(void) {}
