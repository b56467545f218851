// The views the frames and the template work with: CImageView (the base of both editors'
// views) and CKVXView.
#pragma once

#include "imageview.h"
#include "kvxview.h"
