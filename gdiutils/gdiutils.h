// Path geometry: node-typed paths, the polygon clipper, clip areas and the clip stack.
#pragma once

#include "cliparea.h"
#include "fountain.h"
#include "nodepath.h"
#include "polyclip.h"
