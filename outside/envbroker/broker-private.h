// envbroker internals shared by the object model (broker.cpp) and the services (services.cpp).
#pragma once

#include "envbroker.h"

#include <cstring>

namespace envbroker {

// What a formal public identifier names.
enum class ServiceKind {
    Payload,       // a fixed payload (format, type, comparer, metric, seeker, mutator)
    Context,       // the SGML declaration context: answers finds of its own
    CaselessClass, // class object whose instances match one text caselessly
    SyntaxPointer, // ENVPTR: pointer to the environment's concrete syntax
};

// Largest payload any object carries (bytes).
constexpr size_t kPayloadBytes = 64;

struct ServiceInfo {
    const char* fpi;
    ServiceKind kind;
    bool inContext;      // also answered by the declaration context
    const void* payload; // for ServiceKind::Payload
    size_t payloadBytes;
};

// The service named by an FPI, or null.
const ServiceInfo* FindServiceInfo(const char* fpi);

// Payload of an instance of the caseless-matching class. The XSType comes first.
struct CaselessInstance {
    XSType type;
    const uint16_t* text;
    uint16_t length;
};
// Sets an instance's text; the units are copied by the caller into storage it keeps.
void InitCaselessInstance(CaselessInstance* instance);
void SetCaselessText(CaselessInstance* instance, const uint16_t* stored, uint16_t length);

// The environment object with one more reference (made when there is none).
EnvObject* Environment();
// Objects alive, for diagnostics.
size_t LiveObjects();

// Character rules: cp1252 repertoire.
uint16_t UpperUnit(uint16_t u);
uint16_t LowerUnit(uint16_t u);

} // namespace envbroker
