/*
 * Checks the Windows module calls against real shared libraries, modules registered from memory
 * and the program itself. A load by any accepted spelling of a name must lead to one handle, whose
 * references are counted, and exports, file names and resources are then reached through that
 * handle. The attach and detach counts come from counters inside modtest or from the fake entry
 * routine below. The module table is shared by the whole process, so tests must free what they
 * load: a reference left behind would upset the counts and the failed lookups that other tests
 * expect.
 */
#include "win32/kernel.h"
#include "win32/resources.h"
#include "win32/module_exports.h"
#include "win32/standin.h"
#include "suite_test.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// Looks up an export and casts it to the function type F, which must be the export's real type. A
// failed lookup stays null through the cast, so callers that call the result at once rely on the
// export being there.
template <class F> F Proc(HMODULE h, LPCSTR name) {
    return reinterpret_cast<F>(GetProcAddress(h, name));
}

// Test libraries are built beside the test program.
std::string BinFolder() {
    return suite_test::ProgramFolder();
}
// The file on disk ends in .so, while most tests ask for .dll names: the loader has to map one to
// the other.
std::string LibraryFile() {
    return BinFolder() + "/modtest.so";
}

// Asks the library for its own counter, so the handle must still be loaded. The counter lives in
// the library's data and starts again from zero after a real unload.
int Attaches(HMODULE h) {
    return Proc<int (*)()>(h, "ModAttachCount")();
}
int Detaches(HMODULE h) {
    return Proc<int (*)()>(h, "ModDetachCount")();
}

} // namespace

// One first load and five more by other spellings make six references. Five frees must leave the
// library loaded, and the sixth must unload it.
TEST(Modules, SystemNamesFindOneLibraryAndCountReferences) {
    HMODULE first = LoadLibraryA("modtest.dll");
    ASSERT_NE(first, nullptr) << GetLastError();
    // Handles must fit in 32 bits even where pointers are 64 bits wide.
    EXPECT_LT(reinterpret_cast<uintptr_t>(first), uintptr_t(1) << 32);
    EXPECT_EQ(Attaches(first), 1);
    // The entry routine stored the instance it was given at attach: it must be the same value the
    // caller got.
    EXPECT_EQ(Proc<HINSTANCE (*)()>(first, "ModInstance")(), first);
    // The spellings vary the case, drop or change the extension, and give a full path, once with
    // the .DLL name in place of the real .so file.
    const std::string names[] = {"MODTEST.DLL", "modtest", "ModTest.Drv", LibraryFile(),
                                 BinFolder() + "/MODTEST.DLL"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Each of these loads adds a reference but must not run the entry routine again, which the
        // attach count after the loop confirms.
        EXPECT_EQ(LoadLibraryA(name.c_str()), first);
    }
    EXPECT_EQ(Attaches(first), 1);
    EXPECT_EQ(GetModuleHandleA("MoDtEsT.dll"), first);
    // Frees only the references taken in the loop: the one from the first load keeps the library
    // attached, so the detach count stays 0.
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_TRUE(FreeLibrary(first));
        EXPECT_EQ(Detaches(first), 0);
    }
    int (*detaches)() = Proc<int (*)()>(first, "ModDetachCount");
    // This is the last reference. From here the name is no longer found, and the old handle is
    // refused instead of being freed twice.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("modtest"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(first));

    // Loaded again: a new attach (the library was unloaded, so its counters restart).
    HMODULE again = LoadLibraryA("modtest");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Attaches(again), 1);
    EXPECT_EQ(Detaches(again), 0);
    EXPECT_TRUE(FreeLibrary(again));
    (void)detaches;
}

// Exports are found in two places: the table the library declares, by name or ordinal, and the
// library's own visible symbols, by name. Both ways are tested, with the misses that must not be
// found in either.
TEST(Modules, ExportsByNameAndOrdinal) {
    HMODULE h = LoadLibraryA("modtest.dll");
    ASSERT_NE(h, nullptr);
    // Mod_Renamed is declared with ordinal 0, which means that it has none: asking for ordinal 0
    // must therefore fail and not return that entry.
    struct Case {
        LPCSTR proc;
        int arg;      // -1: the export takes no argument
        int expected; // -1: not found
    } cases[] = {
        {"ModTwice", 21, 42},
        {MAKEINTRESOURCE(12), 4, 8},  // the same entry by ordinal
        {"Mod_Renamed", 3, 6},        // exported under another name
        {MAKEINTRESOURCE(3), -1, 77}, // ordinal only
        {"ModSecret", -1, 77},        // not in the table by name: the library's own symbol
        {"ModOutsideTable", -1, 5},   // found through the library's symbols
        {"modtwice", 0, -1},          // names are case-sensitive
        {MAKEINTRESOURCE(2), 0, -1},
        {MAKEINTRESOURCE(0), 0, -1},
        {"malloc", 0, -1}, // a dependency's symbol is not the library's export
        {"NoSuchExport", 0, -1},
    };
    for (const Case& c : cases) {
        // An ordinal is a small number carried in the pointer itself. It must be told apart before
        // it is treated as text, since reading it as a string would read an invalid address.
        SCOPED_TRACE(IS_INTRESOURCE(c.proc) ? std::to_string(LOWORD(reinterpret_cast<ULONG_PTR>(c.proc)))
                                            : c.proc);
        // Cleared so that the error code checked below must come from this lookup and not from an
        // earlier one.
        SetLastError(0);
        FARPROC p = GetProcAddress(h, c.proc);
        if (c.expected < 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        } else {
            ASSERT_NE(p, nullptr);
            // Called through its own type: a call through another is undefined.
            int got = c.arg < 0 ? reinterpret_cast<int (*)()>(p)() : reinterpret_cast<int (*)(int)>(p)(c.arg);
            EXPECT_EQ(got, c.expected);
        }
    }
    auto add = Proc<int (*)(int, int)>(h, MAKEINTRESOURCE(1));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);

    const SuiteExport* exports = nullptr;
    size_t count = 0;
    ASSERT_TRUE(standin::ModuleExports(h, &exports, &count));
    // The insertion reports false for an ordinal already in the set, so a number used twice in the
    // table fails here. Entries without an ordinal are left out.
    std::set<WORD> ordinals;
    for (size_t i = 0; i < count; ++i)
        if (exports[i].ordinal) {
            EXPECT_TRUE(ordinals.insert(exports[i].ordinal).second) << exports[i].ordinal;
        }
    EXPECT_EQ(ordinals, (std::set<WORD>{1, 3, 12, 20, 21, 22}));
    EXPECT_TRUE(FreeLibrary(h));
    // The same handle after the last free: the error now says that the module is gone, not that
    // the export is missing.
    EXPECT_EQ(GetProcAddress(h, "ModTwice"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// A library that cannot be found and a file that cannot be loaded must give different error codes.
TEST(Modules, LoadFailures) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A modtest library does exist beside the program, but a full path to another folder must not
    // fall back to it.
    EXPECT_EQ(LoadLibraryA("C:\\nowhere\\modtest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    // A file that is not a library.
    std::filesystem::create_directories(standin::HostPath("C:\\libs"));
    // The file is written as broken.so and asked for as BROKEN.DLL. The bad-format error shows
    // that the lookup did find it, despite the case and the extension.
    std::ofstream(standin::HostPath("C:\\libs\\broken.so")) << "not a library";
    EXPECT_EQ(LoadLibraryA("C:\\libs\\BROKEN.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

// A null handle stands for the program, which can also be found by its .exe name. File names are
// compared with the real paths on disk, for the program and for a library.
TEST(Modules, ProgramModuleAndFileNames) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    char real[PATH_MAX];
    // On Linux /proc/self/exe is a link to the running program, which gives the expected path
    // without asking the code under test.
    ASSERT_NE(::realpath("/proc/self/exe", real), nullptr);
    char name[MAX_PATH];
    // The result counts the characters without the closing NUL.
    EXPECT_EQ(GetModuleFileNameA(nullptr, name, sizeof name), std::string(real).size());
    EXPECT_STREQ(name, real);
    EXPECT_EQ(GetModuleFileNameA(program, name, sizeof name), std::string(real).size());
    EXPECT_TRUE(FreeLibrary(program)); // the program is never unloaded
    EXPECT_EQ(GetModuleHandleA(nullptr), program);
    // By name the program is "<name>.exe": a library of the same name is another module.
    std::string base = std::string(real).substr(std::string(real).rfind('/') + 1);
    EXPECT_EQ(GetModuleHandleA((base + ".EXE").c_str()), program);
    EXPECT_EQ(LoadLibraryA((base + ".exe").c_str()), program);
    EXPECT_EQ(GetModuleHandleA(base.c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleA((base + ".dll").c_str()), nullptr);
    EXPECT_EQ(LoadLibraryA((base + ".dll").c_str()), nullptr);

    HMODULE h = LoadLibraryA("modtest.dll");
    ASSERT_NE(h, nullptr);
    char libReal[PATH_MAX];
    // Links in the path are resolved first, because the name reported for the module is expected
    // to be the real path.
    ASSERT_NE(::realpath(LibraryFile().c_str(), libReal), nullptr);
    std::string full = libReal;
    EXPECT_EQ(GetModuleFileNameA(h, name, sizeof name), full.size());
    EXPECT_EQ(name, full);
    // Truncation: nSize-1 characters and a NUL, the result is nSize.
    struct Case {
        DWORD size;
        DWORD result;
        DWORD error;
    } cases[] = {
        {DWORD(full.size() + 1), DWORD(full.size()), ERROR_SUCCESS},
        {DWORD(full.size()), DWORD(full.size()), ERROR_INSUFFICIENT_BUFFER},
        {5, 5, ERROR_INSUFFICIENT_BUFFER},
        {1, 1, ERROR_INSUFFICIENT_BUFFER},
    };
    // With size 5 the buffer gets 4 characters and a NUL, and the result is 5. A buffer exactly as
    // long as the path returns the same number as a complete copy, so only the last error tells
    // the two apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Four extra characters stand behind the size that is passed on: the first of them must
        // still be '#' after the call.
        std::string buf(c.size + 4, '#');
        EXPECT_EQ(GetModuleFileNameA(h, buf.data(), c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::string(buf.c_str()), full.substr(0, c.size - 1));
        EXPECT_EQ(buf[c.size], '#');
    }
    EXPECT_EQ(GetModuleFileNameA(h, name, 0), 0u);
    // A made-up handle that belongs to no module must be refused, not taken for the program.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(uintptr_t(0x7ffc)), name, sizeof name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(h));
}

namespace {
// Indexed by the reason code: DLL_PROCESS_DETACH is 0 and DLL_PROCESS_ATTACH is 1.
int g_fakeCalls[2];
// The answer FakeEntry gives. Set to false, it makes the next load fail.
bool g_fakeAccepts = true;
int FakeOne() {
    return 1;
}
int FakeTwo() {
    return 2;
}
// Counts process attaches and detaches only. Thread reasons have higher codes and would index past
// the end of the array, so the test on reason must stay.
BOOL FakeEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason <= DLL_PROCESS_ATTACH) ++g_fakeCalls[reason];
    return g_fakeAccepts;
}
// One export with a name and an ordinal, and one by ordinal only. The definition holds a pointer
// to this table, and its static lifetime keeps it valid as long as the module stays registered.
const SuiteExport kFakeExports[] = {
    {"ATMIsUp", 1, reinterpret_cast<SuiteProc>(&FakeOne)},
    {nullptr, 7, reinterpret_cast<SuiteProc>(&FakeTwo)},
};
} // namespace

// A module can come from a definition in memory instead of a file. It then goes through the same
// steps as a library: register, load, use, free, and only then unregister.
TEST(Modules, RegisteredModules) {
    standin::ModuleDefinition def;
    def.exports = kFakeExports;
    def.exportCount = std::size(kFakeExports);
    def.entry = &FakeEntry;
    ASSERT_TRUE(standin::RegisterModule("RAST32.DLL", def));
    EXPECT_EQ(LoadLibraryA("RAST"), nullptr); // another name
    HMODULE h = LoadLibraryA("rast32");
    ASSERT_NE(h, nullptr);
    // A count of exactly 1 also shows that registering alone did not call the entry routine.
    EXPECT_EQ(g_fakeCalls[DLL_PROCESS_ATTACH], 1);
    EXPECT_EQ(GetModuleHandleA("Rast32.dll"), h);
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(h, "ATMIsUp"))(), 1);
    EXPECT_EQ(reinterpret_cast<int (*)()>(GetProcAddress(h, MAKEINTRESOURCE(7)))(), 2);
    char name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(h, name, sizeof name), 0u);
    // The file name carries the spelling used at registration, not the "rast32" it was loaded by.
    EXPECT_NE(std::string(name).find("RAST32.DLL"), std::string::npos);
    EXPECT_FALSE(standin::UnregisterModule("rast32")); // loaded
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(g_fakeCalls[DLL_PROCESS_DETACH], 1);

    // An entry routine that refuses the attach: detached at once, and the load fails.
    g_fakeAccepts = false;
    EXPECT_EQ(LoadLibraryA("RAST32.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    // The counts go from 1 and 1 to 2 and 2: a refused attach is still followed by its own detach,
    // and no handle stays behind.
    EXPECT_EQ(g_fakeCalls[DLL_PROCESS_ATTACH], 2);
    EXPECT_EQ(g_fakeCalls[DLL_PROCESS_DETACH], 2);
    EXPECT_EQ(GetModuleHandleA("RAST32.DLL"), nullptr);
    // The entry routine accepts again, so the failed load at the end can only mean that the
    // definition is gone.
    g_fakeAccepts = true;
    EXPECT_TRUE(standin::UnregisterModule("rast32"));
    EXPECT_EQ(LoadLibraryA("RAST32.DLL"), nullptr);
}

TEST(Modules, ErrorModeAndThreadCalls) {
    // SetErrorMode returns the mode it replaces, so the second call both restores the old mode and
    // shows what the first one had set.
    UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(SetErrorMode(before), static_cast<UINT>(SEM_NOOPENFILEERRORBOX));
    HMODULE h = LoadLibraryA("modtest.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(DisableThreadLibraryCalls(h));
    EXPECT_TRUE(FreeLibrary(h));
    // The handle was freed just above, so the call must now refuse it.
    EXPECT_FALSE(DisableThreadLibraryCalls(h));
}

TEST(Modules, LibraryLoadedOutsideTheTableIsFoundByName) {
    // As when code with its own copy of the module table loaded it: found, but not attached again.
    void* dl = ::dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(dl, nullptr);
    // The library is mapped, but dlopen did not run its module entry routine. Finding it by name
    // must not run it either, so the attach count stays 0.
    HMODULE h = GetModuleHandleA("modtest.dll");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Attaches(h), 0);
    EXPECT_EQ(GetModuleHandleA("MODTEST"), h);
    // Fetched through the dlopen handle, which keeps the library mapped: the counter can then
    // still be read after FreeLibrary.
    auto detaches = reinterpret_cast<int (*)()>(::dlsym(dl, "ModDetachCount"));
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(detaches(), 0); // still loaded by its owner, and not detached by us
    ::dlclose(dl);
}

// Code finds its module by its own address: the program gets the program's handle, and a library
// gets its own.
TEST(Modules, ThisModuleFindsTheCallersOwnResources) {
    EXPECT_EQ(SUITE_THIS_MODULE(), GetModuleHandleA(nullptr));
    EXPECT_EQ(standin::ModuleFromAddress(nullptr), nullptr);
    HMODULE h = LoadLibraryA("modtest.dll");
    ASSERT_NE(h, nullptr);
    // The address of any function inside the library must lead back to the handle that
    // LoadLibraryA gave.
    EXPECT_EQ(standin::ModuleFromAddress(reinterpret_cast<const void*>(Proc<int (*)(int)>(h, "ModTwice"))),
              h);
    EXPECT_TRUE(FreeLibrary(h));

    // The library links its own copy of the platform: it finds itself by address, and the
    // loader's copy reads the same strings through its handle.
    h = LoadLibraryA("modself.dll");
    ASSERT_NE(h, nullptr);
    char text[32] = "";
    // Ten is the length of "own string" without the NUL.
    EXPECT_EQ(Proc<int (*)(char*, int)>(h, "SelfString")(text, sizeof text), 10);
    EXPECT_STREQ(text, "own string");
    // Only a null is ruled out: this handle comes from the library's own copy of the platform and
    // need not equal h.
    EXPECT_NE(Proc<HMODULE (*)()>(h, "SelfModule")(), nullptr);
    EXPECT_EQ(LoadStringA(h, 7, text, sizeof text), 10);
    EXPECT_TRUE(FreeLibrary(h));
}
