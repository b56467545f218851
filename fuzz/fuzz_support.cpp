// The seed writer, the input files and the per-input reset shared by the fuzz targets, and
// libFuzzer's start hook.
#include "fuzz_support.h"

#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/standin.h"
#include "win32/standin_user.h"
#include "win32/user.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <unistd.h>

namespace fuzz {

namespace {

namespace fs = std::filesystem;

std::string& SeedFolder() {
    static std::string folder;
    return folder;
}

void WriteHostFile(const std::string& hostPath, const char* data, size_t size) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

std::string ReadHostFile(const fs::path& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The state every input starts from: the data root's folders and files, and the windows.
struct Baseline {
    bool taken = false;
    std::set<std::string> folders;            // relative to the data root
    std::map<std::string, std::string> files; // relative path -> bytes
    std::set<HWND> windows;
    // A file dialog moves the current folder; libFuzzer names inputs relative to it. Kept in a
    // buffer of one size whatever the folder: an allocation that grows with the folder's name
    // would move every later allocation, and with them the order of tables keyed by address
    // (the inputs a fixed run makes would depend on where it was started).
    char currentFolder[PATH_MAX] = {};
};

Baseline& Base() {
    static Baseline b;
    return b;
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> TopWindows() {
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void Snapshot(Baseline& b) {
    fs::path root = standin::DataRoot();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).string();
        if (it->is_directory(ec) && !it->is_symlink(ec))
            b.folders.insert(rel);
        else if (it->is_regular_file(ec))
            b.files[rel] = ReadHostFile(it->path());
    }
    for (HWND w : TopWindows())
        b.windows.insert(w);
    if (!::getcwd(b.currentFolder, sizeof b.currentFolder)) b.currentFolder[0] = 0;
    b.taken = true;
}

// Removes what is not in the baseline and writes back what changed.
void RestoreDataRoot(const Baseline& b) {
    fs::path root = standin::DataRoot();
    std::error_code ec;
    std::vector<fs::path> extra;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = it->path().lexically_relative(root).string();
        bool folder = it->is_directory(ec) && !it->is_symlink(ec);
        bool keep = folder ? b.folders.count(rel) != 0 : it->is_regular_file(ec) && b.files.count(rel) != 0;
        if (keep) continue;
        extra.push_back(it->path());
        if (folder) it.disable_recursion_pending();
    }
    for (const fs::path& p : extra)
        fs::remove_all(p, ec);
    for (const std::string& folder : b.folders)
        fs::create_directories(root / folder, ec);
    for (const auto& [rel, bytes] : b.files)
        if (ReadHostFile(root / rel) != bytes)
            WriteHostFile((root / rel).string(), bytes.data(), bytes.size());
}

void RemoveDataRoot() {
    std::error_code ec;
    fs::remove_all(standin::DataRoot(), ec);
}

} // namespace

void BeginInput(void (*setUp)()) {
    Baseline& b = Base();
    for (HWND w : TopWindows())
        if (!b.windows.count(w) && IsWindow(w)) DestroyWindow(w);
    standin::PumpMessages(); // what is left for the windows that stay (their paints too)
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    standin::ForgetClipboard();
    if (!b.taken) {
        RestoreDataRoot(b); // empty: nothing of the seeds' writers or of an earlier start
        // ...but the folders every data root has (the registry's among them) are laid out again
        // before the set-up writes there: a set-up whose registry keys were lost left every input
        // on the "not configured" path.
        const std::string root = standin::DataRoot();
        standin::SetDataRoot(root);
        if (setUp) setUp();
        Snapshot(b);
    } else {
        RestoreDataRoot(b);
        if (b.currentFolder[0] && ::chdir(b.currentFolder) != 0)
            std::abort(); // the inputs would start from another folder
    }
    standin::RegistryForget();
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr); // profile files are read again
    standin::ResetFailures();
    standin::ResetLocaleItems();
    standin::ClearUserRecords();
    standin::ForgetRaises();
    standin::TakeDebugOutput();
    standin::SetManualClock(true, 0);
    SetLastError(0);
}

void Seed(const std::string& name, const std::vector<uint8_t>& bytes) {
    Seed(name, std::string(bytes.begin(), bytes.end()));
}

void Seed(const std::string& name, const std::string& bytes) {
    WriteHostFile(SeedFolder() + "/" + name, bytes.data(), bytes.size());
}

std::string InputFile(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = "C:\\fuzz\\" + name;
    InputFileAt(path, data, size);
    return path;
}

void InputFileAt(const std::string& systemPath, const uint8_t* data, size_t size) {
    std::string host = standin::HostPath(systemPath);
    std::error_code ec;
    fs::create_directories(fs::path(host).parent_path(), ec);
    WriteHostFile(host, reinterpret_cast<const char*>(data), size);
}

} // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A data root of this start's own: nothing a target reads comes from the user's, nor from
    // an earlier start, and every input may empty it.
    std::string pattern = (std::filesystem::temp_directory_path() / "suite-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a data root");
        std::exit(2);
    }
    standin::SetDataRoot(pattern);
    ::setenv("SUITE_DATA_ROOT", pattern.c_str(), 1);
    std::atexit(fuzz::RemoveDataRoot);
    standin::SetManualClock(true, 0);
    if (const char* seeds = std::getenv("SUITE_FUZZ_SEEDS")) {
        fuzz::SeedFolder() = seeds;
        std::filesystem::create_directories(seeds);
        FuzzSeeds();
        std::exit(0);
    }
    return 0;
}
