// Modules: our shared libraries loaded by system name over dlopen, in-process modules registered
// by tests and stand-ins, reference counts, the entry routine, and exports by name and ordinal.
// Resources of a module are read by the resource component through detail/modules.h.
#include "detail/raise.h"
#include "win32/kernel.h"
#include "win32/module_exports.h"
#include "win32/standin.h"
#include "detail/handles.h"
#include "detail/modules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef SUITE_BUILD_BIN_DIR
#define SUITE_BUILD_BIN_DIR ""
#endif

namespace standin {
namespace {

// One entry of the module table, owned by the handle table through the handle that HandleInsert
// gives out. A module comes from a library file (hostPath and dl set), from a registration
// (regName set, hostPath empty) or is the program itself. FindLoaded and GetModuleFileNameA tell
// these apart by which of the fields are filled.
struct Module : Object {
    std::string key;      // lower-case name without folder and extension
    std::string hostPath; // the library or program file; empty for a registered module
    std::string regName;  // a registered module's name as registered
    void* dl = nullptr;
    bool program = false;
    bool adopted = false; // found already loaded by GetModuleHandle: its entry routine is not ours to call
    unsigned refs = 0;
    // Borrowed, as is the resource table: for a library it points into the library's own data, so
    // it is valid only while the library stays loaded.
    const SuiteExport* exports = nullptr;
    size_t exportCount = 0;
    SuiteEntryRoutine entry = nullptr;
    const SuiteResourceTable* resources = nullptr;
    bool threadCalls = true;
    ~Module() override {
        // Balances the dlopen in OpenLibrary. The program, registered modules and a library that
        // adopted itself have no dl and skip this.
        if (dl) ::dlclose(dl);
    }
};

// State shared by the functions here, guarded by lock. The lock is recursive because entry
// routines run while it is held and may load or free further modules on the same thread, and
// because public functions call one another, as WithModuleFileResources calls
// ModuleResourceTables.
struct State {
    std::recursive_mutex lock;
    // The order decides which module wins when two share a name: FindLoaded takes the first match,
    // and ProgramHandle puts the program in front.
    std::vector<uint32_t> live; // module handles, in load order
    // A definition stays here when its module is unloaded, so the same name can be loaded again
    // later.
    std::map<std::string, std::pair<std::string, ModuleDefinition>> registered; // key -> name, definition
    uint32_t program = 0;
    ResourceTables programResources;
    UINT errorMode = 0;
    uint32_t unloads = 0;
};

// Never destroyed: libraries may still be released by other static destructors at exit.
State& S() {
    static State* state = new State;
    return *state;
}

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool HasFolder(std::string_view name) {
    return std::any_of(name.begin(), name.end(), IsSep);
}

// Changes ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes above 127
// stay as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// "C:\\dir\\CWEDINTL.DLL" -> "cwedintl"; "jrxpsi60" -> "jrxpsi60".
std::string ModuleKey(std::string_view name) {
    // The folder goes first, so that a dot in a folder name cannot be taken for the extension:
    // "a.b\tool" gives "tool".
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension is cut: "a.b.dll" gives "a.b".
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return Lower(name);
}

bool IsRegularFile(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts as one; a folder does not.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string RealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    // A path that cannot be resolved comes back unchanged, so a result does not prove that the
    // file exists.
    if (!real) return path;
    std::string out(real);
    std::free(real);
    return out;
}

std::string ProgramPath() {
    return RealPath("/proc/self/exe");
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/usr/lib/x.so" gives "/usr/lib", "/x.so" gives "/" rather than an empty string, and "x.so"
    // gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// `file` in `dir`, exactly or else ignoring ASCII case; empty when absent.
std::string FindInFolder(const std::string& dir, const std::string& file) {
    // With an empty folder the joined path would start at the file system root.
    if (dir.empty()) return {};
    std::string exact = dir + "/" + file;
    if (IsRegularFile(exact)) return exact;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    std::string want = Lower(file);
    while (dirent* e = ::readdir(d)) {
        // The first match in directory order wins. If two files differ only in case and neither is
        // an exact match, that order is up to the file system.
        if (Lower(e->d_name) == want && IsRegularFile(dir + "/" + e->d_name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The library file a system name stands for, or empty.
std::string LocateLibrary(std::string_view name) {
    // The system extension gives way to ours: "C:\dir\CWEDINTL.DLL" is looked for as
    // "cwedintl.so".
    std::string file = ModuleKey(name) + ".so";
    if (HasFolder(name)) {
        std::string host = HostPath(name);
        // A file at exactly the given path wins, whatever its extension; only then is the ".so"
        // name tried in the same folder. A name with a folder does not go on to the search folders
        // below.
        if (IsRegularFile(host)) return RealPath(host);
        std::string found = FindInFolder(Folder(host), file);
        return found.empty() ? found : RealPath(found);
    }
    const char* env = std::getenv("SUITE_BUILD_BIN");
    // Searched in this order: the program's folder, the folder from the environment, the build
    // folder. The first hit ends the search, so a library beside the program hides one of the same
    // name elsewhere.
    for (const std::string& dir :
         {Folder(ProgramPath()), std::string(env ? env : ""), std::string(SUITE_BUILD_BIN_DIR)}) {
        std::string found = FindInFolder(dir, file);
        // Callers compare paths as plain strings to recognise a loaded library, so links must be
        // resolved here.
        if (!found.empty()) return RealPath(found);
    }
    return {};
}

// A symbol defined by the library itself, not by one of its dependencies.
void* OwnSymbol(void* dl, const char* symbol) {
    // dlsym on a library handle also searches the libraries it depends on. The object holding the
    // address is therefore compared with the object behind the handle. Without that, a library
    // lacking an export table would take over the table of a library it links to.
    void* p = ::dlsym(dl, symbol);
    if (!p) return nullptr;
    Dl_info info{};
    link_map* map = nullptr;
    if (!::dladdr(p, &info) || ::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    if (!info.dli_fname || !map->l_name || std::strcmp(info.dli_fname, map->l_name) != 0) return nullptr;
    return p;
}

// Each of the three symbols is optional. Without an export table the count stays 0, and without an
// entry routine Attach and FreeLibrary make no call.
void ReadLibrarySymbols(Module& m) {
    if (auto* table = static_cast<const SuiteExportTable*>(OwnSymbol(m.dl, SUITE_EXPORT_TABLE_SYMBOL))) {
        m.exports = table->exports;
        m.exportCount = table->count;
    }
    // The symbol is a variable that holds the routine's address, not the routine itself, hence the
    // dereference.
    if (auto* entry = static_cast<const SuiteEntryRoutine*>(OwnSymbol(m.dl, SUITE_MODULE_ENTRY_SYMBOL)))
        m.entry = *entry;
    m.resources = static_cast<const SuiteResourceTable*>(OwnSymbol(m.dl, SUITE_RESOURCE_TABLE_SYMBOL));
}

Module* Get(HMODULE h) {
    return HandleGet<Module>(h);
}

// The file of the object this code is built into (a program or a library with its own copy).
const std::string& OwnObjectPath() {
    // Worked out once, on first use, from the address of this very function. The main program's
    // link map carries an empty name, and that case falls back to ProgramPath.
    static const std::string path = [] {
        Dl_info info{};
        link_map* map = nullptr;
        if (!::dladdr1(reinterpret_cast<const void*>(&OwnObjectPath), &info, reinterpret_cast<void**>(&map),
                       RTLD_DL_LINKMAP) ||
            !map || !map->l_name || !*map->l_name)
            return ProgramPath();
        return RealPath(map->l_name);
    }();
    return path;
}

// Creates the program's entry on first use. Functions that search by name or file call this first
// and may ignore the result: they need the program to be in the live list before FindLoaded walks
// it.
uint32_t ProgramHandle() {
    State& s = S();
    std::lock_guard guard(s.lock);
    if (s.program) return s.program;
    auto m = std::make_unique<Module>();
    m->program = true;
    m->hostPath = ProgramPath();
    m->key = ModuleKey(m->hostPath);
    // This count does not change afterwards: LoadLibraryA and FreeLibrary leave the program's
    // references alone.
    m->refs = 1;
    s.program = HandleInsert(std::move(m));
    s.live.insert(s.live.begin(), s.program);
    return s.program;
}

// A bare name names the program only with ".exe" ("rulesmith.exe"), so that a library of the
// program's name ("rulesmith.dll") is not taken for the program.
bool NamesProgram(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && Lower(name.substr(dot)) == ".exe";
}

// A loaded module by file (when `hostPath` is given) or by name.
Module* FindLoaded(std::string_view name, const std::string& hostPath) {
    // With hostPath given only files are compared, so two libraries of the same name in different
    // folders stay distinct and registered modules, which have no file, cannot match. With
    // hostPath empty the key decides, so "Foo.dll" and "foo" find the same module. The caller
    // holds the lock.
    std::string key = ModuleKey(name);
    for (uint32_t h : S().live) {
        auto* m = dynamic_cast<Module*>(HandleObject(h));
        if (!m) continue;
        if (!hostPath.empty()) {
            if (m->hostPath == hostPath) return m;
        } else if (m->key == key && (!m->program || NamesProgram(name))) {
            return m;
        }
    }
    return nullptr;
}

// Finds the handle for a module by walking the live list; 0 when the module is not in it.
uint32_t ValueOf(const Module* m) {
    for (uint32_t h : S().live)
        if (HandleObject(h) == m) return h;
    return 0;
}

// Enters a new module in the table and runs its attach; 0 (and the module gone) when the entry
// routine refuses.
uint32_t Attach(std::unique_ptr<Module> module) {
    State& s = S();
    // Taken before the move; the object itself stays where it is and is owned by the handle table
    // from then on.
    Module* m = module.get();
    m->refs = 1;
    uint32_t h = HandleInsert(std::move(module));
    // Listed before the entry routine runs, so a routine that looks up its own module by name
    // finds this entry instead of starting a second load.
    s.live.push_back(h);
    if (m->entry && !m->adopted) {
        HINSTANCE inst = HandleFrom<HINSTANCE>(h);
        // A refused attach is followed by a detach call while the library is still open. Only then
        // is the handle destroyed, which closes the library and with it the routine's code.
        if (!m->entry(inst, DLL_PROCESS_ATTACH, nullptr)) {
            m->entry(inst, DLL_PROCESS_DETACH, nullptr);
            // Searched for rather than popped from the end, because the entry routine may have
            // loaded other modules behind this one.
            s.live.erase(std::find(s.live.begin(), s.live.end(), h));
            HandleDestroy(h);
            return Fail(ERROR_DLL_INIT_FAILED);
        }
    }
    return h;
}

// Builds a module from a registered definition, or gives null when the key is unknown. The tables
// are borrowed from the registrant and must outlive the loaded module.
std::unique_ptr<Module> FromRegistration(const std::string& key) {
    auto it = S().registered.find(key);
    if (it == S().registered.end()) return nullptr;
    auto m = std::make_unique<Module>();
    m->key = key;
    m->regName = it->second.first;
    const ModuleDefinition& def = it->second.second;
    m->exports = def.exports;
    m->exportCount = def.exportCount;
    m->entry = def.entry;
    m->resources = def.resources;
    return m;
}

std::unique_ptr<Module> OpenLibrary(const std::string& path, int flags) {
    void* dl = ::dlopen(path.c_str(), flags);
    if (!dl) {
        // With RTLD_NOLOAD a failure is an ordinary answer, namely that the library is not in the
        // process, so it is not reported.
        if (!(flags & RTLD_NOLOAD)) std::fprintf(stderr, "LoadLibrary: %s\n", ::dlerror());
        return nullptr;
    }
    auto m = std::make_unique<Module>();
    m->dl = dl;
    m->hostPath = path;
    m->key = ModuleKey(path);
    // Done while the library is open; Adopt relies on the tables being read before it gives up its
    // reference.
    ReadLibrarySymbols(*m);
    return m;
}

// Enters a library that is already in the process. A library adopting itself keeps no reference,
// or it could never be unloaded; its table goes with it.
uint32_t Adopt(const std::string& path) {
    // RTLD_NOLOAD loads nothing, but on success it does add a reference, which the Module then
    // owns.
    std::unique_ptr<Module> m = OpenLibrary(path, RTLD_NOW | RTLD_NOLOAD);
    if (!m) return 0;
    m->adopted = true;
    if (path == OwnObjectPath()) {
        ::dlclose(m->dl);
        // Cleared so that the destructor does not close it a second time. The tables read earlier
        // stay usable, but GetProcAddress can no longer fall back to dlsym for this module.
        m->dl = nullptr;
    }
    return Attach(std::move(m));
}

} // namespace

HMODULE ProgramModule() {
    return HandleFrom<HMODULE>(ProgramHandle());
}

uint32_t ModuleUnloadCount() {
    std::lock_guard guard(S().lock);
    return S().unloads;
}

// A null module means the program, which can have several tables; a library or registered module
// has at most one. A valid module without resources gives true and an empty list, and false means
// that the handle is not a module.
bool ModuleResourceTables(HMODULE module, ResourceTables* tables) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Module* m = module ? Get(module) : Get(ProgramModule());
    if (!m) return false;
    tables->clear();
    if (m->program)
        *tables = s.programResources;
    else if (m->resources)
        tables->push_back(m->resources);
    return true;
}

// Looks for the resources in a loaded module, then, for a bare name, in a registered definition,
// and last in a library file on disk. The callback runs under the lock, and the tables may go away
// when this returns, so it must not keep pointers to them.
bool WithModuleFileResources(const char* fileName, const std::function<void(const ResourceTables&)>& use) {
    if (!fileName || !*fileName) return false;
    State& s = S();
    std::lock_guard guard(s.lock);
    ProgramHandle();
    std::string key = ModuleKey(fileName);
    std::string path;
    if (HasFolder(fileName)) {
        path = LocateLibrary(fileName);
        std::string host = RealPath(HostPath(fileName));
        if (path.empty() && IsRegularFile(host)) path = host;
        if (path.empty()) return false;
    }
    Module* loaded = FindLoaded(fileName, path);
    if (!loaded && path.empty() && s.registered.count(key)) {
        // Read straight from the definition: no module is created and no entry routine runs.
        const ModuleDefinition& def = s.registered[key].second;
        ResourceTables tables;
        if (def.resources) tables.push_back(def.resources);
        use(tables);
        return true;
    }
    if (loaded) {
        ResourceTables tables;
        ModuleResourceTables(HandleFrom<HMODULE>(ValueOf(loaded)), &tables);
        use(tables);
        return true;
    }
    if (path.empty()) path = LocateLibrary(fileName);
    if (path.empty()) return false;
    // Opened as data: the entry routine does not run and nothing stays loaded.
    std::unique_ptr<Module> m = OpenLibrary(path, RTLD_LAZY | RTLD_LOCAL);
    if (!m) return false;
    ResourceTables tables;
    if (m->resources) tables.push_back(m->resources);
    // The library is held open by m until the callback is done, and closed on return.
    use(tables);
    return true;
}

bool RegisterModule(const char* name, const ModuleDefinition& definition) {
    if (!name || !*name) return false;
    State& s = S();
    std::lock_guard guard(s.lock);
    std::string key = ModuleKey(name);
    // A registration can be replaced until a module made from it is loaded. A loaded library file
    // of the same name does not block it, since its regName is empty.
    if (Module* m = FindLoaded(name, {}); m && !m->regName.empty()) return false;
    s.registered[key] = {name, definition};
    return true;
}

bool UnregisterModule(const char* name) {
    if (!name) return false;
    State& s = S();
    std::lock_guard guard(s.lock);
    std::string key = ModuleKey(name);
    // Refused while a module made from this registration is loaded. The result is also false when
    // nothing was registered under the name.
    if (Module* m = FindLoaded(name, {}); m && !m->regName.empty()) return false;
    return s.registered.erase(key) > 0;
}

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    if (!address || !::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map)
        return nullptr;
    // The dynamic linker gives the main program an empty name.
    if (!map->l_name || !*map->l_name) return ProgramModule();
    State& s = S();
    std::lock_guard guard(s.lock);
    ProgramHandle();
    std::string path = RealPath(map->l_name);
    if (path == ProgramPath()) return ProgramModule();
    if (Module* m = FindLoaded(path, path)) return HandleFrom<HMODULE>(ValueOf(m));
    // The address lies in a library that was loaded without going through LoadLibraryA, for
    // example as a dependency, so it enters the table now.
    return HandleFrom<HMODULE>(Adopt(path));
}

bool ModuleExports(HMODULE module, const SuiteExport** exports, size_t* count) {
    std::lock_guard guard(S().lock);
    Module* m = Get(module);
    // A module without an export table gives false, just as an invalid handle does, and leaves
    // both outputs untouched.
    if (!m || !m->exports) return false;
    *exports = m->exports;
    *count = m->exportCount;
    return true;
}

} // namespace standin

using namespace standin;

void SuiteRegisterProgramResources(const SuiteResourceTable* table) {
    State& s = S();
    std::lock_guard guard(s.lock);
    // Registering the same table twice has no effect; different tables keep their order of
    // registration.
    if (table &&
        std::find(s.programResources.begin(), s.programResources.end(), table) == s.programResources.end())
        s.programResources.push_back(table);
}

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) return Fail(ERROR_INVALID_PARAMETER);
    State& s = S();
    std::lock_guard guard(s.lock);
    ProgramHandle();
    std::string key = ModuleKey(lpLibFileName);
    bool folder = HasFolder(lpLibFileName);
    // A bare name is tried against loaded modules, then registrations, then files, so a registered
    // module hides a library file of the same name. A name with a folder goes straight to the
    // files.
    if (!folder) {
        if (Module* m = FindLoaded(lpLibFileName, {})) {
            if (!m->program) ++m->refs;
            return HandleFrom<HMODULE>(ValueOf(m));
        }
        if (auto m = FromRegistration(key)) return HandleFrom<HMODULE>(Attach(std::move(m)));
    }
    std::string path = LocateLibrary(lpLibFileName);
    if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND);
    // Second check, now by resolved file. It catches names with a folder, and links whose target
    // is already loaded under another name; the module gains a reference and its entry routine
    // does not run again.
    if (Module* m = FindLoaded(lpLibFileName, path)) {
        if (!m->program) ++m->refs;
        return HandleFrom<HMODULE>(ValueOf(m));
    }
    // RTLD_NOW makes unresolved functions fail here, with an error the caller can handle, instead
    // of at a first call later.
    std::unique_ptr<Module> m = OpenLibrary(path, RTLD_NOW | RTLD_LOCAL);
    if (!m) return Fail(ERROR_BAD_EXE_FORMAT);
    return HandleFrom<HMODULE>(Attach(std::move(m)));
}

BOOL FreeLibrary(HMODULE hLibModule) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Module* m = Get(hLibModule);
    if (!m) return Fail(ERROR_INVALID_HANDLE);
    // The program is tested first, so its count is not touched. After two loads, the first call
    // takes the count from 2 to 1 and returns here; the second goes on to unload.
    if (m->program || --m->refs > 0) return TRUE;
    uint32_t h = HandleValue(hLibModule);
    // Off the list before the detach runs, so a lookup by name from inside the routine no longer
    // finds the module, though its handle still works.
    s.live.erase(std::find(s.live.begin(), s.live.end(), h));
    // Must come before HandleDestroy, which closes the library that holds this routine. An adopted
    // module got no attach call from us and so gets no detach.
    if (m->entry && !m->adopted) m->entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    HandleDestroy(h);
    ++s.unloads;
    return TRUE;
}

// Adds no reference, unlike LoadLibraryA, so the caller must not balance it with FreeLibrary.
HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) return ProgramModule();
    State& s = S();
    std::lock_guard guard(s.lock);
    ProgramHandle();
    std::string path = HasFolder(lpModuleName) ? LocateLibrary(lpModuleName) : std::string();
    // Keeps the lookup by file even when no library was found. With an empty path FindLoaded would
    // compare names and accept a module of the same name from another folder.
    if (HasFolder(lpModuleName) && path.empty()) path = RealPath(HostPath(lpModuleName));
    if (Module* m = FindLoaded(lpModuleName, path)) return HandleFrom<HMODULE>(ValueOf(m));
    // A library file already in the process (loaded by code that keeps its own module table)
    // joins ours without running its entry routine again.
    if (path.empty()) path = LocateLibrary(lpModuleName);
    if (!path.empty()) {
        // Adopt opens without loading, so a library that is merely present on disk still ends in
        // the error below.
        if (uint32_t h = Adopt(path)) return HandleFrom<HMODULE>(h);
    }
    return Fail(ERROR_MOD_NOT_FOUND);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Module* m = Get(hModule ? hModule : ProgramModule());
    if (!m) return Fail(ERROR_MOD_NOT_FOUND);
    // A registered module has no file, so it is reported as if it lay in the program's folder.
    std::string name =
        m->regName.empty() ? SystemPath(m->hostPath) : SystemPath(Folder(ProgramPath()) + "/" + m->regName);
    if (!lpFilename || nSize == 0) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Strictly less, to leave room for the terminating zero: a name of 10 characters needs nSize
    // of at least 11.
    if (name.size() < nSize) {
        std::memcpy(lpFilename, name.c_str(), name.size() + 1);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(name.size());
    }
    // Too small a buffer gets the start of the name, still terminated: with nSize 5, four
    // characters and the zero. The result is then nSize together with the error.
    std::memcpy(lpFilename, name.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    return Fail(ERROR_INSUFFICIENT_BUFFER, nSize);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    State& s = S();
    std::lock_guard guard(s.lock);
    Module* m = Get(hModule ? hModule : ProgramModule());
    if (!m) return Fail(ERROR_MOD_NOT_FOUND);
    if (!lpProcName) return Fail(ERROR_PROC_NOT_FOUND);
    // A value that fits in 16 bits is an ordinal and not a pointer, so it must not be read as a
    // string.
    bool byOrdinal = IS_INTRESOURCE(lpProcName);
    WORD ordinal = LOWORD(reinterpret_cast<ULONG_PTR>(lpProcName));
    for (size_t i = 0; i < m->exportCount; ++i) {
        const SuiteExport& e = m->exports[i];
        // Ordinal 0 matches nothing. Names are compared with their case, unlike module names.
        bool hit = byOrdinal ? (ordinal != 0 && e.ordinal == ordinal)
                             : (e.name && std::strcmp(e.name, lpProcName) == 0);
        if (hit) return reinterpret_cast<FARPROC>(e.entry);
    }
    // Names missing from the export table are looked up among the library's own symbols; those of
    // its dependencies are left out.
    if (!byOrdinal && m->dl) {
        if (void* p = OwnSymbol(m->dl, lpProcName)) return reinterpret_cast<FARPROC>(p);
    }
    return Fail(ERROR_PROC_NOT_FOUND);
}

UINT SetErrorMode(UINT uMode) {
    State& s = S();
    std::lock_guard guard(s.lock);
    // The previous mode is handed back, so a caller can restore it afterwards.
    UINT old = s.errorMode;
    s.errorMode = uMode;
    return old;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard guard(S().lock);
    Module* m = Get(hLibModule);
    // The program is refused in the same way as an invalid handle.
    if (!m || m->program) return Fail(ERROR_INVALID_HANDLE);
    m->threadCalls = false;
    return TRUE;
}
