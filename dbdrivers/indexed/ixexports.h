// What each indexed-file driver module supplies to the exports the two share (ixexports.cpp,
// compiled into each module): its profile. The module's own file holds its export table.
#pragma once

#include "indexed.h"

namespace dbix {

extern const Profile& kModuleProfile;

} // namespace dbix
