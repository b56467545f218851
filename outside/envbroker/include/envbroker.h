// envbroker: the SGML environment library's object model, as seen by its clients.
//
// Every object handed out is an EnvObject record followed by its payload (the service itself).
// A client holds a service by the address of its payload and finds the record again with
// EnvObjectOf. Objects are reference counted; when a count reaches zero the object's owner is
// sent request 1 with the object and frees it. Request 1 means, by the receiving object: find a
// service by formal public identifier (environment and declaration context), make a new
// instance (class object), set the text (instance), or the notice above (owner).
//
// The record's words are 32-bit on the original platform; here every word that can carry an
// address (owner, handler, argument words) is pointer-sized. Texts are 16-bit units; lengths
// and counts are 16-bit; byte counts are 32-bit because a 16-bit unit count doubles past 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef uintptr_t EnvWord; // one argument word
struct EnvObject;
// args points at the request's arguments, one word each, in order.
typedef int32_t (*EnvHandler)(EnvObject* object, uint16_t code, const EnvWord* args);

struct EnvObject {
    EnvWord reserved;   // word 0: not used by the protocol
    EnvObject* owner;   // told (request 1) when the count reaches zero; may be null
    EnvHandler handler; // null: every request answers 0
    int32_t count;      // references
    int32_t pad;
    // the payload follows
};

#define ENV_REQUEST 1 // the one request code of the protocol

// --- payloads (the service is always the first argument of its own operations) ----------------

// A string type: converts between plain 16-bit units and its own encoding, in place.
struct XSFormat {
    // Plain units -> encoding; the result is terminated when byteCapacity allows and truncated at
    // a whole character to fit it. Gives the encoded length in the type's own characters.
    uint16_t (*encode)(const XSFormat* self, void* buffer, uint16_t length, uint32_t byteCapacity);
    // Encoding -> plain units, terminated and truncated likewise. Gives the unit count.
    uint16_t (*decode)(const XSFormat* self, void* buffer, uint16_t length, uint32_t byteCapacity);
    // Bytes (terminator included) that encoding `length` plain units needs; gives the length.
    int32_t (*measureEncode)(const XSFormat* self, uint32_t* bytes, const void* buffer, uint16_t length);
    // Bytes (terminator included) that decoding `length` encoded characters needs.
    int32_t (*measureDecode)(const XSFormat* self, uint32_t* bytes, const void* buffer, uint16_t length);
    // Length of a terminated encoded text (at most 65535).
    uint16_t (*length)(const XSFormat* self, const void* text);
    // Size in bytes of an encoded text of `length` characters, terminator included.
    uint32_t (*byteSize)(const XSFormat* self, const void* text, uint16_t length);
};

// A token type: how many leading units form one token (0 = none).
struct XSType {
    uint16_t (*match)(const XSType* self, const uint16_t* units, uint16_t count);
    uint16_t minimum; // shortest token the type accepts
};

// A comparer: negative, 0 or positive.
struct XSCmp {
    int16_t (*compare)(const XSCmp* self, const uint16_t* a, const uint16_t* b, uint16_t lengthA,
                       uint16_t lengthB);
};

// A metric: the length of the first atom (or of the whole string, by service).
struct XSMetric {
    uint16_t (*measure)(const XSMetric* self, const uint16_t* units, uint16_t count);
};

// A seeker: a position found from a starting position (best breaking position).
struct XSSeeker {
    uint16_t (*seek)(const XSSeeker* self, const uint16_t* units, uint16_t count, uint16_t position);
};

// A mutator: rewrites units in place. measure gives the resulting length and the bytes the
// rewrite needs (length * 2 + 2); rewrite works within byteLimit and gives the new length.
struct XSMut {
    uint16_t (*rewrite)(const XSMut* self, uint16_t* units, uint16_t length, uint32_t byteLimit);
    uint16_t (*measure)(const XSMut* self, const uint16_t* units, uint16_t length, uint32_t* bytes);
};

// Settings of the concrete syntax in force, shared by everyone who holds the environment.
struct EnvConcreteSyntax {
    int32_t substituteGeneral; // NAMECASE GENERAL: names are upper-cased
    int32_t substituteEntity;  // NAMECASE ENTITY: entity names are upper-cased
};

// Payload of an ENVPTR service: a pointer into the environment's own record.
struct EnvSyntaxPointer {
    EnvConcreteSyntax* syntax;
};

// The library's one entry point, exported by ordinal 1: the environment object, with one
// reference for the caller.
typedef EnvObject* (*EnvBrokerEntry)();
#define ENVBROKER_ORDINAL_ENVIRONMENT 1

} // extern "C"

inline void* EnvPayload(EnvObject* object) {
    return object ? reinterpret_cast<char*>(object) + sizeof(EnvObject) : nullptr;
}
inline EnvObject* EnvObjectOf(const void* payload) {
    return payload ? reinterpret_cast<EnvObject*>(const_cast<char*>(static_cast<const char*>(payload)) -
                                                  sizeof(EnvObject))
                   : nullptr;
}
