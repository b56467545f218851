// What each indexed-file driver module supplies to the export code the two share
// (ixexports.cpp, compiled into each module): its profile and its export names of the two
// unlock hooks, whose spelling differs between the drivers.
#pragma once

#include "indexed.h"

namespace dbix {

extern const Profile& kModuleProfile;
extern const char kNetTblUnlockName[]; // ordinal 38
extern const char kNetRecUnlockName[]; // ordinal 40

} // namespace dbix
