// envbroker's exports: the environment object by ordinal 1, and a count of live objects by name
// for diagnostics.
#include "broker-private.h"
#include "win32/module_exports.h"

extern "C" {

EnvObject* EnvBrokerEnvironment() {
    return envbroker::Environment();
}

uint32_t EnvBrokerObjectCount() {
    return static_cast<uint32_t>(envbroker::LiveObjects());
}

} // extern "C"

SUITE_EXPORTS_BEGIN
SUITE_EXPORT_ENTRY(EnvBrokerEnvironment, ENVBROKER_ORDINAL_ENVIRONMENT)
SUITE_EXPORT_ENTRY(EnvBrokerObjectCount, 0)
SUITE_EXPORTS_END
