// keybridge: the driver interface over bare index tables. The DB_* functions are the
// indexed-file drivers' shared exports; this module gives them its profile and exports them
// with the two unlock hooks spelt "UnLock".
#include "ixexports.h"

#include "win32/module_exports.h"

namespace dbix {

const Profile& kModuleProfile = kKeyTableProfile;

} // namespace dbix

SUITE_EXPORTS_BEGIN
DB_SHARED_ENTRY_POINTS(DB_EXPORT_UNLOCK)
SUITE_EXPORTS_END
