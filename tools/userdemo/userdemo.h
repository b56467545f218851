// Identifiers of the window system's demo.
#pragma once

#define IDM_MAIN 100
#define IDA_MAIN 101
#define IDD_OPTIONS 200
#define IDC_OPTIONS 1001
#define IDC_MESSAGE 1002
#define IDC_EXIT 1003
#define IDC_ABOUT 1004
#define IDC_VECTOR 2001
#define IDC_RASTER 2002
#define IDC_DITHER 2003
