// Resource and command ids of clipwright beyond those it shares with pixwright (resource.h): the
// document templates, the icon, the toolbar, the texts about damaged pictures and Scale.
#pragma once

#include "resource.h"

// Document templates: 100 started by the host, 103 stand-alone.
#define IDR_KVXTYPE_HOST 100
#define IDR_KVXTYPE_ALONE 103
#define IDI_CLIPWRIGHT 100
#define IDB_TOOLBAR 100

// Texts.
#define IDS_PICTURE_DAMAGED 28740
#define IDS_ASK_SAVE_DAMAGED 28741

// Commands.
#define ID_IMAGE_SCALE 32794
