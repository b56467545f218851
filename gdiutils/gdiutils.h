// Path geometry: node-typed paths, integer geometry, band clipping and fountain bands, bounded
// emission, welding and outline subtraction, the polygon clipper, clip areas and the clip stack.
#pragma once

#include "bandclip.h"
#include "cliparea.h"
#include "fountain.h"
#include "geoprim.h"
#include "nodepath.h"
#include "pathemit.h"
#include "polyclip.h"
#include "ringclip.h"
#include "weld.h"
