// Control ids of the install dialog (InstallDlgE, InstallDlgJ).
#ifndef INSTRES_H
#define INSTRES_H

#define IDC_INST_BROWSE 1000    // "Inquire": the folder browser
#define IDC_INST_PROGRESS 1001  // progress bar, 0..10000
#define IDC_INST_FOLDER 1002    // installation folder
#define IDC_INST_PROMPT 1003    // "Specify an installation folder."

#endif
