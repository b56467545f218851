// Resource and command ids of pixwright beyond those both editors share (resource.h): the
// document templates, the image commands, the view's private messages and the texts.
#pragma once

#include "resource.h"

// Document templates: 105 started by the host, 104 stand-alone (their strings are the same).
#define IDR_RIPTYPE_ALONE 104
#define IDR_RIPTYPE_HOST 105
#define IDI_PIXWRIGHT 104
#define IDB_RIP_TOOLBAR 104

// Image commands.
#define ID_CONVERT_BLACKWHITE 32774
#define ID_CONVERT_16 32775
#define ID_CONVERT_GREY 32776
#define ID_CONVERT_256 32777
#define ID_CONVERT_RGB 32778
#define ID_IMAGE_INFORMATION 32780
#define ID_IMAGE_RESAMPLE 32781
#define ID_IMAGE_CROP 32789
#define ID_IMAGE_SELECT_AREA 32792

// Texts of pixwright's own table and of its resource library.
#define IDS_RIP_OUT_OF_MEMORY 28684
#define IDS_RIP_NEEDS_HOST 28687
#define IDS_RESAMPLE_CAPTION 28712

// The view's private messages (the base view's are 0x429-0x433).
enum RipViewMessage : unsigned {
    VM_RESAMPLE = 0x434,
    VM_TO_BLACKWHITE = 0x435,
    VM_TO_16 = 0x436,
    VM_TO_GREY = 0x437,
    VM_TO_256 = 0x438,
    VM_TO_RGB = 0x439,
    VM_INFORMATION = 0x43B,
};
