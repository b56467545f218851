// The COM runtime: class objects registered by this program, in-process servers loaded by name,
// and local servers in other processes of the data root.
//
// A class registered for other processes is published as a file under <data root>/com/running
// named by the class's text form and holding "<slot> <process id>": the slot on which the
// serving process takes calls. A file whose process no longer answers is stale and removed.
#include "comstate.h"
#include "olestr.h"
#include "runtime.h"

#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/standin.h"
#include "detail/remote_calls.h"
#include "detail/storefile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace standin_ole {
namespace {

struct Registration {
    DWORD cookie = 0;
    CLSID clsid = GUID_NULL;
    IUnknown* object = nullptr;
    DWORD context = 0;
    DWORD flags = 0;
    bool used = false; // a single-use class made its instance
    bool published = false;
};

struct Runtime {
    std::vector<Registration> registrations;
    DWORD nextCookie = 1;
    std::vector<HMODULE> servers; // in-process servers loaded
    bool endHooked = false;
};

Runtime& R() {
    static auto* r = new Runtime;
    return *r;
}

std::string ClassText(REFCLSID clsid) {
    OLECHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return OleToAnsi(text);
}

fs::path RunningFile(REFCLSID clsid) {
    return fs::path(standin::DataRoot()) / "com" / "running" / ClassText(clsid);
}

std::string OurEntry() {
    return std::to_string(standin::RemoteSlot()) + " " + std::to_string(::getpid()) + "\n";
}

std::string ReadEntry(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaced whole, as every store is: a reader sees the old entry or the new one.
void Publish(REFCLSID clsid) {
    fs::path file = RunningFile(clsid);
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    int err = 0;
    standin::WriteFileAtomically(file.string(), OurEntry(), err, false);
}

// Removes the file only while it still names `entry`.
void RemoveEntry(REFCLSID clsid, const std::string& entry) {
    fs::path file = RunningFile(clsid);
    if (ReadEntry(file) != entry) return;
    std::error_code ec;
    fs::remove(file, ec);
}

void Unpublish(Registration& r) {
    if (!r.published) return;
    r.published = false;
    RemoveEntry(r.clsid, OurEntry());
}

void EndCom() {
    Runtime& rt = R();
    std::vector<Registration> all;
    all.swap(rt.registrations);
    for (Registration& r : all) {
        Unpublish(r);
        r.object->Release();
    }
}

// An unused registration first: a used single-use one stays only for the objects it made.
Registration* FindRegistration(REFCLSID clsid, DWORD context) {
    Registration* found = nullptr;
    for (Registration& r : R().registrations) {
        if (r.clsid != clsid || !(r.context & context)) continue;
        if (!r.used) return &r;
        if (!found) found = &r;
    }
    return found;
}

// The default value of the class's key `server` (InprocServer32, LocalServer32).
bool ServerPath(REFCLSID clsid, const char* server, std::string* value) {
    return ReadClassesText("CLSID\\" + ClassText(clsid) + "\\" + server, value);
}

HRESULT InprocClassObject(REFCLSID clsid, const std::string& module, REFIID iid, void** ppv) {
    HMODULE h = LoadLibraryA(module.c_str());
    if (!h) return CO_E_DLLNOTFOUND;
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(h, "DllGetClassObject"));
    if (!get) {
        FreeLibrary(h);
        return CO_E_ERRORINDLL;
    }
    HRESULT hr = get(clsid, iid, ppv);
    if (FAILED(hr)) {
        *ppv = nullptr;
        FreeLibrary(h);
        return hr;
    }
    R().servers.push_back(h); // kept loaded while objects may live; see CoFreeUnusedLibraries
    return hr;
}

// A running server named by the class's file, or CO_E_SERVER_EXEC_FAILURE (a stale file is
// removed).
HRESULT RunningServer(REFCLSID clsid, REFIID iid, void** ppv) {
    std::string entry = ReadEntry(RunningFile(clsid));
    unsigned slot = 0, pid = 0;
    if (entry.empty() || std::sscanf(entry.c_str(), "%u %u", &slot, &pid) != 2)
        return CO_E_SERVER_EXEC_FAILURE;
    HRESULT hr = ConnectRemoteClass(static_cast<uint16_t>(slot), pid, clsid, iid, ppv);
    if (hr == CO_E_SERVER_EXEC_FAILURE) RemoveEntry(clsid, entry);
    return hr;
}

HRESULT StartServer(REFCLSID clsid, const std::string& commandLine, REFIID iid, void** ppv) {
    std::string line = commandLine + " -Embedding";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return CO_E_SERVER_EXEC_FAILURE;
    CloseHandle(pi.hThread);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SUITE_LOCAL_SERVER_WAIT);
    HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
    while (std::chrono::steady_clock::now() < deadline) {
        hr = RunningServer(clsid, iid, ppv);
        if (hr != CO_E_SERVER_EXEC_FAILURE) break;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break; // it ended without registering
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CloseHandle(pi.hProcess);
    return hr;
}

} // namespace

IClassFactory* ClassObjectForRemote(REFCLSID clsid, bool use) {
    Registration* r = FindRegistration(clsid, CLSCTX_LOCAL_SERVER);
    if (!r || (use && r->used)) return nullptr;
    IUnknown* object = r->object;
    object->AddRef(); // the object's code below may register or revoke classes
    if (use && (r->flags & (REGCLS_MULTIPLEUSE | REGCLS_MULTI_SEPARATE)) == 0) {
        r->used = true;
        Unpublish(*r); // the next process that asks starts a server of its own
    }
    void* factory = nullptr;
    HRESULT hr = object->QueryInterface(IID_IClassFactory, &factory);
    object->Release();
    return SUCCEEDED(hr) ? static_cast<IClassFactory*>(factory) : nullptr;
}

} // namespace standin_ole

using namespace standin_ole;

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
    if (!pUnk || !lpdwRegister) return E_INVALIDARG;
    *lpdwRegister = 0;
    if (!ComStarted()) return CO_E_NOTINITIALIZED;
    Runtime& rt = R();
    if (!rt.endHooked) {
        rt.endHooked = true;
        AtComEnd(EndCom);
    }
    for (const Registration& r : rt.registrations)
        if (r.clsid == rclsid && (r.context & dwClsContext) && !r.used) return CO_E_OBJISREG;
    Registration r;
    r.cookie = rt.nextCookie++;
    r.clsid = rclsid;
    r.object = pUnk;
    r.context = dwClsContext;
    r.flags = flags;
    pUnk->AddRef();
    if (dwClsContext & CLSCTX_LOCAL_SERVER) {
        ServeRemoteCalls();
        Publish(rclsid);
        r.published = true;
    }
    rt.registrations.push_back(r);
    *lpdwRegister = r.cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    auto& all = R().registrations;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->cookie != dwRegister) continue;
        Registration r = *it;
        all.erase(it);
        Unpublish(r);
        r.object->Release();
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (!ComStarted()) return CO_E_NOTINITIALIZED;
    if (Registration* r = FindRegistration(rclsid, dwClsContext)) {
        IUnknown* object = r->object; // the call below may change the registrations
        return object->QueryInterface(riid, ppv);
    }
    std::string server;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) && ServerPath(rclsid, "InprocServer32", &server))
        return InprocClassObject(rclsid, server, riid, ppv);
    if (dwClsContext & CLSCTX_LOCAL_SERVER) {
        HRESULT hr = RunningServer(rclsid, riid, ppv);
        if (hr != CO_E_SERVER_EXEC_FAILURE) return hr;
        if (ServerPath(rclsid, "LocalServer32", &server)) return StartServer(rclsid, server, riid, ppv);
    }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

void CoFreeUnusedLibraries() {
    auto& servers = R().servers;
    for (auto it = servers.begin(); it != servers.end();) {
        auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(*it, "DllCanUnloadNow"));
        if (canUnload && canUnload() == S_OK) {
            FreeLibrary(*it);
            it = servers.erase(it);
        } else {
            ++it;
        }
    }
}
