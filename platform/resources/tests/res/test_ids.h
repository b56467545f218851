// Ids shared by the test scripts and the tests.
#pragma once

#define IDS_BASE 100
#define IDS_HELLO (IDS_BASE + 1)
#define IDS_ACCENTS (IDS_BASE + 2)
#define IDS_ESCAPES 103
#define IDS_EMPTY 104
#define IDS_FAR 0x7FF0
#define IDS_ZERO 0

#define IDD_SIMPLE 200
#define IDD_EX 201
#define IDD_ALL 202
#define IDC_NAME 1001
#define IDC_LIST 1002

#define IDM_MAIN 300
#define IDM_EX 301
#define ID_FILE_OPEN 0xE101
#define ID_FILE_EXIT 0xE141
#define ID_EDIT_COPY 0xE122

#define IDA_MAIN 400
#define IDB_LOGO 500
#define IDI_APP 510
#define IDC_POINTER 520
#define IDR_DATA 600
#define IDR_STANDARD 601
#define IDR_TOOLBAR 610
#define RT_HELPIDS 4096
#define IDH_TABLE 109

#ifdef __cplusplus
// Lines that are not preprocessor lines do not matter to the resource compiler.
inline int TestIdsCount() {
    return 3;
}
#endif
