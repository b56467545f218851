// The entry points of the outside SGML parser ("parsecore") and entity manager ("entmgr"), as
// the bindings resolve them by name, and the record through which a library writes text into
// one of our strings.
#pragma once

#include "io/tokens.h"

#include <cstdint>

class XString;

// A library writes a description into an XString through this record: it asks `grow` for room
// (n units; 0 when done, which sets the string's length to `length`).
struct TextReceiver {
    XString* string;
    uint16_t* units;
    uint16_t capacity;
    uint16_t length;
    uint16_t (*grow)(TextReceiver* receiver, uint16_t n);
};

// Handles of the entity manager's inputs and outputs; 0 is none.
typedef uintptr_t KvqHandle;

extern "C" {
typedef TokenEvent* (*KvqOpenProc)(void* environment);
typedef uint16_t (*KvqParseProc)(TokenEvent* state);
typedef void (*KvqCloseProc)(TokenEvent* state);
typedef void (*KvqSetEManEnvProc)(void* environment);
typedef KvqHandle (*KvqCreateStdProc)(const char* argument, const char* path);
typedef KvqHandle (*KvqCreateProc)(uint16_t kind, const char* argument, uintptr_t a, uintptr_t b);
typedef int (*KvqReadProc)(KvqHandle input, TokenEvent* event);
typedef void (*KvqRewindProc)(KvqHandle input);
typedef int (*KvqGetProgressProc)(KvqHandle input, int scale);
typedef void (*KvqCloseHandleProc)(KvqHandle handle);
typedef int (*KvqDescProc)(KvqHandle handle, TextReceiver* receiver);
typedef int (*KvqWriteProc)(KvqHandle output, TokenEvent* event);
}
