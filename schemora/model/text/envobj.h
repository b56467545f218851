// The program's side of the environment library's object protocol: requests, reference counts
// and the three uses of request 1 (find a service, make an instance, set an instance's text).
//
// The record layout and the service payloads come from envbroker.h. Wherever the program keeps a
// service it keeps the payload address; EnvObjectOf gives the object back for releasing it.
#pragma once

#include "envbroker.h"

#include <cstdint>
#include <type_traits>

namespace envclient_detail {
template <class T> EnvWord ToWord(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<EnvWord>(value);
    else
        return static_cast<EnvWord>(value);
}
} // namespace envclient_detail

// Calls the object's handler with the arguments laid out one word each; 0 without a handler.
template <class... Args> int32_t EnvRequest(EnvObject* object, uint16_t code, Args... args) {
    if (!object || !object->handler) return 0;
    EnvWord words[sizeof...(Args) + 1] = {envclient_detail::ToWord(args)...};
    return object->handler(object, code, words);
}

inline void EnvAddRef(EnvObject* object) {
    if (object) ++object->count;
}
// Count 0: nothing. Count 1: the object is disposed. Otherwise the count falls by one.
void EnvRelease(EnvObject* object);
// Count := 0, and the owner (when there is one) is told with request 1.
void EnvDispose(EnvObject* object);
// A new reference to the service named by the 8-bit FPI, or null.
EnvObject* EnvFindService(EnvObject* environment, const char* fpi, uint32_t flags = 0);
// A new instance of a class object, or null.
EnvObject* EnvNewInstance(EnvObject* classObject);
// Hands an instance its text.
int32_t EnvSetText(EnvObject* instance, const uint16_t* units, uint16_t length);

// Releases the object behind a held payload (null: nothing).
inline void EnvReleaseService(const void* payload) {
    EnvRelease(EnvObjectOf(payload));
}

template <class P> P* EnvServicePayload(EnvObject* object) {
    return static_cast<P*>(EnvPayload(object));
}

// The environment object of envbroker (loaded once, entry ordinal 1), with one reference for
// the caller; null when the library or its entry cannot be found.
EnvObject* EnvAcquireEnvironment();
