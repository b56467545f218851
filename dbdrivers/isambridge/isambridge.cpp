// isambridge: the driver interface over term dictionaries (a data file and its index).
// Exported by name and ordinal through the indexed-file drivers' shared export code.
#include "ixexports.h"

namespace dbix {

const Profile& kModuleProfile = kDictionaryProfile;
const char kNetTblUnlockName[] = "DB_NetTblUnlock";
const char kNetRecUnlockName[] = "DB_NetRecUnlock";

} // namespace dbix
