// Control ids of zlvutil's dialog templates.
#ifndef UTIL_RESOURCE_H
#define UTIL_RESOURCE_H

#define IDC_QUESTION_TEXT 1002   // the question
#define IDC_QUESTION_FIRST 1003  // first button (default)
#define IDC_QUESTION_SECOND 1004
#define IDC_YAN_UPDATE_ALL 1005  // second row, shown for several files only
#define IDC_YAN_SAVEAS_ALL 1006
#define IDC_YAN_NO 1007

// The folder picker
#define IDC_DIRNAME_TREE 1000   // folder tree
#define IDC_DIRNAME_TEXT 1001   // current folder (read-only edit)

#endif
