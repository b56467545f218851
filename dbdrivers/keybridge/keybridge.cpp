// keybridge: the driver interface over bare index tables. Exported by name and ordinal through
// the indexed-file drivers' shared export code; the two unlock hooks are spelt "UnLock" in this
// driver's export names.
#include "ixexports.h"

namespace dbix {

const Profile& kModuleProfile = kKeyTableProfile;
const char kNetTblUnlockName[] = "DB_NetTblUnLock";
const char kNetRecUnlockName[] = "DB_NetRecUnLock";

} // namespace dbix
