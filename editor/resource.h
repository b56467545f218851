// Resource and command ids both picture editors share: the in-place and embedded menus, the
// in-place bar, the cursors, the texts of the programs' own tables and of their resource
// libraries, and the commands. Each program adds its own (kvxres.h, ripres.h).
#pragma once

// The server's menus and accelerators: 101 in place, 102 embedded.
#define IDR_KVXTYPE_INPLACE 101
#define IDR_KVXTYPE_EMBEDDED 102
#define IDB_INPLACE_TOOLBAR 101
#define IDC_ZOOM 200
#define IDC_WAIT_FIRST 208 // four animation frames, 208-211
#define IDC_SELECT 212

// Texts.
#define IDS_UPDATE_IMPOSSIBLE 28672
#define IDS_FILE_CHANGED 28673
#define IDS_HELP_FILE 28674
#define IDS_UNABLE_TO_OPEN 28683
#define IDS_CONNECTION_ERROR 28688
#define IDS_PROGRAM_NAME 28689
#define IDS_ASK_UPDATE 28696
#define IDS_PRODUCT_LINE 28697
#define IDS_OUT_OF_MEMORY 28717
#define IDS_FILE_CHANGED_NOT_TAKEN 28742
#define IDS_RESOURCE_LIBRARY 28721
#define IDS_PRODUCT_NAME 28724
#define IDS_SHORT_VERSION 30000
#define IDS_FULL_VERSION 30001
#define IDS_CENTRED_LINE 30002
#define IDS_LEGAL_NOTICE 30003
#define IDS_VERSION 61205

// Commands.
#define ID_VIEW_REFRESH 32768
#define ID_ZOOM_IN 32769
#define ID_ZOOM_OUT 32770
#define ID_ZOOM_ACTUAL 32771
#define ID_ZOOM_FIT 32772
#define ID_ZOOM_PAGE 32773
#define ID_FILE_UPDATE 32782
#define ID_FLIP_HORIZONTAL 32783
#define ID_FLIP_VERTICAL 32784
#define ID_ROTATE_CLOCKWISE 32785
#define ID_ROTATE_COUNTERCLOCKWISE 32786
#define ID_ROTATE_180 32787
#define ID_ROTATE_CUSTOM 32788
#define ID_EDIT_UNDO_TRANSFORM 32790
#define ID_PROGRESS_PANE 32793
#define ID_POPUP_ITEM 61204
#define ID_HELP_TOPICS 57666
#define ID_HELP_ON_HELP 57667
#define ID_HELP_CONTEXT_MODE 57668
#define ID_HELP_CURRENT 57669
