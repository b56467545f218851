// The host's field-format library: a picture or text field's format as numbered properties, each
// a text, a one-byte value or a 32-bit number. The filters import it by ordinal from "RECFMT";
// the host also makes and frees formats through it.
#pragma once

#include "win32/kernel.h"
#include "win32/wintypes.h"

#include <cstdint>

struct FieldFormat;

typedef FieldFormat*(WINAPI* RecFmtNewFn)();
typedef void(WINAPI* RecFmtDeleteFn)(FieldFormat* format);
typedef void(WINAPI* RecFmtSetTextFn)(int property, const char* text, FieldFormat* format);
typedef void(WINAPI* RecFmtSetByteFn)(int property, int value, FieldFormat* format);
typedef void(WINAPI* RecFmtSetNumberFn)(int property, int32_t value, FieldFormat* format);
typedef const char*(WINAPI* RecFmtTextFn)(int property, const FieldFormat* format);
typedef int32_t(WINAPI* RecFmtNumberFn)(int property, const FieldFormat* format);
typedef char(WINAPI* RecFmtCharFn)(int property, const FieldFormat* format);

enum RecFmtOrdinal : WORD {
    kRecFmtOrdNew = 1,
    kRecFmtOrdDelete = 2,
    kRecFmtOrdSetText = 3,   // stores a copy of the text
    kRecFmtOrdSetByte = 4,   // stores a character or small number (its low byte)
    kRecFmtOrdSetNumber = 5, // stores a 32-bit number
    kRecFmtOrdText = 7,      // a readable text, never null ("" for none)
    kRecFmtOrdNumber = 8,    // the stored number (the byte of a one-byte property)
    kRecFmtOrdChar = 9,      // the stored character
};

constexpr const char kRecFmtModule[] = "RECFMT";

// The imports a client binds by ordinal.
struct RecFmtLibrary {
    RecFmtNewFn create;
    RecFmtDeleteFn destroy;
    RecFmtSetTextFn setText;
    RecFmtSetByteFn setByte;
    RecFmtSetNumberFn setNumber;
    RecFmtTextFn text;
    RecFmtNumberFn number;
    RecFmtCharFn character;
};

// Binds every import of a loaded RECFMT by ordinal; false when one is missing.
inline bool RecFmtBind(HMODULE module, RecFmtLibrary& library) {
    auto proc = [module](WORD ordinal) { return GetProcAddress(module, MAKEINTRESOURCEA(ordinal)); };
    library.create = reinterpret_cast<RecFmtNewFn>(proc(kRecFmtOrdNew));
    library.destroy = reinterpret_cast<RecFmtDeleteFn>(proc(kRecFmtOrdDelete));
    library.setText = reinterpret_cast<RecFmtSetTextFn>(proc(kRecFmtOrdSetText));
    library.setByte = reinterpret_cast<RecFmtSetByteFn>(proc(kRecFmtOrdSetByte));
    library.setNumber = reinterpret_cast<RecFmtSetNumberFn>(proc(kRecFmtOrdSetNumber));
    library.text = reinterpret_cast<RecFmtTextFn>(proc(kRecFmtOrdText));
    library.number = reinterpret_cast<RecFmtNumberFn>(proc(kRecFmtOrdNumber));
    library.character = reinterpret_cast<RecFmtCharFn>(proc(kRecFmtOrdChar));
    return library.create && library.destroy && library.setText && library.setByte && library.setNumber &&
           library.text && library.number && library.character;
}
