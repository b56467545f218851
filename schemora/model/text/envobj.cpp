// Environment-object client: reference counting and request 1 in its uses.
#include "text/envobj.h"

void EnvRelease(EnvObject* object) {
    if (!object || object->count == 0) return;
    if (object->count == 1) {
        EnvDispose(object);
        return;
    }
    --object->count;
}

void EnvDispose(EnvObject* object) {
    if (!object) return;
    object->count = 0;
    // The owner may free the object: nothing touches it after this call.
    if (EnvObject* owner = object->owner) EnvRequest(owner, ENV_REQUEST, object);
}

EnvObject* EnvFindService(EnvObject* environment, const char* fpi, uint32_t flags) {
    EnvObject* result = nullptr;
    if (!EnvRequest(environment, ENV_REQUEST, &result, fpi, flags)) return nullptr;
    return result;
}

EnvObject* EnvNewInstance(EnvObject* classObject) {
    EnvObject* result = nullptr;
    if (!EnvRequest(classObject, ENV_REQUEST, &result)) return nullptr;
    return result;
}

int32_t EnvSetText(EnvObject* instance, const uint16_t* units, uint16_t length) {
    return EnvRequest(instance, ENV_REQUEST, units, length);
}
