// The class library: everything a program built on it includes.
#pragma once

#include "classlib/archive.h"
#include "classlib/collections.h"
#include "classlib/exceptions.h"
#include "classlib/files.h"
#include "classlib/geometry.h"
#include "classlib/object.h"
#include "classlib/strings.h"
