// The views the frames and the template work with: CImageView (the base of both editors'
// views) and CKVXView. Until the views land this is the plain picture view of viewstub.h.
#pragma once

#include "viewstub.h"
