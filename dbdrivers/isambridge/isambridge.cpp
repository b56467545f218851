// isambridge: the driver interface over term dictionaries (a data file and its index).
// The DB_* functions are the indexed-file drivers' shared exports; this module gives them its
// profile and exports them under the interface's names.
#include "ixexports.h"

#include "win32/module_exports.h"

namespace dbix {

const Profile& kModuleProfile = kDictionaryProfile;

} // namespace dbix

SUITE_EXPORTS_BEGIN
DB_SHARED_ENTRY_POINTS(DB_EXPORT)
SUITE_EXPORTS_END
