// Binding the CTPWIN3 imports by ordinal, as the loader would for an import table.
#include "ctpimport.h"

#include "win32/kernel.h"

#include <cstdint>
#include <type_traits>

namespace dbix {
namespace {

// Loads CTPWIN3.DLL and fills a CtpLibrary with function pointers looked up by ordinal. Each table
// row pairs an ordinal with an Assign instance that casts the untyped address to the type of its
// own member. BindCtpLibrary fills a local copy first and publishes it once every lookup has
// succeeded, so callers get a complete set or null, and a failed attempt can be repeated.
template <auto Member> void Assign(CtpLibrary& library, FARPROC proc) {
    library.*Member = reinterpret_cast<std::remove_reference_t<decltype(library.*Member)>>(proc);
}

struct Import {
    WORD ordinal;
    void (*assign)(CtpLibrary&, FARPROC);
};

constexpr Import kImports[] = {
    {CTP_ORD_START, &Assign<&CtpLibrary::start>},
    {CTP_ORD_OPEN_FILE, &Assign<&CtpLibrary::open>},
    {CTP_ORD_FILE_LENGTH, &Assign<&CtpLibrary::length>},
    {CTP_ORD_CLOSE_FILE, &Assign<&CtpLibrary::close>},
    {CTP_ORD_KEY_COUNT, &Assign<&CtpLibrary::count>},
    {CTP_ORD_CREATE_INDEX, &Assign<&CtpLibrary::create>},
    {CTP_ORD_REMOVE_FILE, &Assign<&CtpLibrary::remove>},
    {CTP_ORD_ADD_KEY, &Assign<&CtpLibrary::add>},
    {CTP_ORD_DELETE_KEY, &Assign<&CtpLibrary::erase>},
    {CTP_ORD_FIRST_KEY, &Assign<&CtpLibrary::first>},
    {CTP_ORD_NEXT_KEY, &Assign<&CtpLibrary::next>},
    {CTP_ORD_PREVIOUS_KEY, &Assign<&CtpLibrary::previous>},
    {CTP_ORD_LAST_KEY, &Assign<&CtpLibrary::last>},
    {CTP_ORD_EQUAL_KEY, &Assign<&CtpLibrary::equal>},
    {CTP_ORD_KEY_AT_LEAST, &Assign<&CtpLibrary::atLeast>},
    {CTP_ORD_READ_RECORD, &Assign<&CtpLibrary::read>},
};
// Compares counts: 16 rows of 4-byte pointers must equal a 64-byte CtpLibrary. A member added
// without a row stops the build, but each row must still name a different member.
static_assert(sizeof kImports / sizeof kImports[0] * sizeof(void*) == sizeof(CtpLibrary),
              "every import bound");

} // namespace

const CtpLibrary* BindCtpLibrary() {
    static CtpLibrary library;
    static bool bound = false;
    if (bound) return &library;
    HMODULE module = LoadLibraryA("CTPWIN3.DLL");
    if (!module) return nullptr;
    CtpLibrary made{};
    for (const Import& import : kImports) {
        // GetProcAddress takes an ordinal as a pointer value whose high bits are zero, which
        // widening the WORD gives.
        FARPROC proc =
            GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(import.ordinal)));
        if (!proc) {
            FreeLibrary(module);
            return nullptr;
        }
        import.assign(made, proc);
    }
    library = made;
    bound = true;
    return &library;
}

} // namespace dbix
