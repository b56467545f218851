// Calls a driver export by ordinal with arguments of the test's choosing, through the export's
// own declared type: a call through any other function type is undefined.
#pragma once

#include "dbdriver.h"

#include "win32/kernel.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace dbtest {

// What an argument is: null or zero, or (filled) a distinct scratch slot for a pointer and a
// distinct non-zero value for a number.
template <class T> T AnyArgument(bool filled, size_t position) {
    alignas(16) static unsigned char scratch[16][64] = {};
    if constexpr (std::is_pointer_v<T>)
        return filled ? static_cast<T>(static_cast<void*>(scratch[position % 16])) : nullptr;
    else
        return filled ? static_cast<T>(position + 1) : T{};
}

template <class... Args, size_t... Positions>
DbStatus CallWithAnyArguments(FARPROC proc, bool filled, std::index_sequence<Positions...>) {
    auto fn = reinterpret_cast<DbStatus (*)(Args...)>(proc);
    return fn(AnyArgument<Args>(filled, Positions)...);
}

// The first argument names the type only (it is null).
template <class... Args> DbStatus CallAs(DbStatus (*)(Args...), FARPROC proc, bool filled) {
    return CallWithAnyArguments<Args...>(proc, filled, std::index_sequence_for<Args...>{});
}

// Calls `proc`, the export at `ordinal`, with every argument null or zero, or (filled) set.
// Returns -1 for an ordinal that names no entry point.
inline DbStatus CallExport(FARPROC proc, WORD ordinal, bool filled) {
    switch (ordinal) {
#define DB_CALL_AS(number, name, parameters)                                                                 \
    case number:                                                                                             \
        return CallAs(decltype(&DB_##name){}, proc, filled);
        DB_ENTRY_POINTS(DB_CALL_AS)
#undef DB_CALL_AS
    }
    return -1;
}

} // namespace dbtest
