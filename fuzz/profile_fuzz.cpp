// Profile (INI) files: every list and value read back within its buffer, and a write that keeps
// what it does not touch and reads back as written.
#include "fuzz_support.h"

#include "win32/kernel.h"
#include "win32/profile.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kFile = "C:\\fuzz\\input.ini";

// The NUL-separated names of a list result.
std::vector<std::string> Names(const char* list, DWORD length) {
    std::vector<std::string> names;
    for (DWORD i = 0; i < length;) {
        std::string name(list + i);
        i += static_cast<DWORD>(name.size()) + 1;
        names.push_back(name);
    }
    return names;
}

// A list call into a buffer with a guard byte after it: the result stays inside.
template <typename Fn> std::vector<std::string> List(DWORD size, Fn call) {
    std::vector<char> buffer(size + 1, '\x5A');
    DWORD got = call(buffer.data(), size);
    if (got > size || buffer[size] != '\x5A') std::abort();
    return Names(buffer.data(), got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    fuzz::InputFile("input.ini", data, size);

    std::vector<std::string> sections =
        List(4096, [](char* b, DWORD n) { return GetPrivateProfileSectionNamesA(b, n, kFile); });
    // A small buffer cuts the list but never overruns it.
    List(7, [](char* b, DWORD n) { return GetPrivateProfileSectionNamesA(b, n, kFile); });
    for (const std::string& section : sections) {
        List(4096, [&](char* b, DWORD n) { return GetPrivateProfileSectionA(section.c_str(), b, n, kFile); });
        std::vector<std::string> keys = List(4096, [&](char* b, DWORD n) {
            return GetPrivateProfileStringA(section.c_str(), nullptr, "", b, n, kFile);
        });
        for (const std::string& key : keys) {
            List(9, [&](char* b, DWORD n) {
                return GetPrivateProfileStringA(section.c_str(), key.c_str(), "", b, n, kFile);
            });
            GetPrivateProfileIntA(section.c_str(), key.c_str(), 5, kFile);
        }
    }

    // A write into the first section reads back, and the other sections stay as they were.
    const std::string target = sections.empty() ? std::string("Fuzz") : sections.front();
    std::vector<std::vector<std::string>> before;
    for (const std::string& section : sections)
        before.push_back(List(
            8192, [&](char* b, DWORD n) { return GetPrivateProfileSectionA(section.c_str(), b, n, kFile); }));
    if (!WritePrivateProfileStringA(target.c_str(), "FuzzKey", "written", kFile)) return 0;
    char value[16] = {};
    GetPrivateProfileStringA(target.c_str(), "FuzzKey", "", value, sizeof value, kFile);
    if (std::strcmp(value, "written") != 0) std::abort();
    for (size_t i = 0; i < sections.size(); ++i) {
        if (lstrcmpiA(sections[i].c_str(), target.c_str()) == 0) continue;
        if (List(8192, [&](char* b, DWORD n) {
                return GetPrivateProfileSectionA(sections[i].c_str(), b, n, kFile);
            }) != before[i])
            std::abort();
    }
    return 0;
}

void FuzzSeeds() {
    // Files as the profile calls write them, then comments, quotes and blanks around the edges.
    const char* file = "C:\\seed.ini";
    WritePrivateProfileStringA("Config", "DataDir", "d:\\data", file);
    WritePrivateProfileStringA("Config", "Count", "-12", file);
    WritePrivateProfileStringA("Recent", "File1", "\"C:\\a b\\c.pic\"", file);
    WritePrivateProfileSectionA("Units", "Inch=1\0Point=72\0", file);
    std::string written(4096, '\0');
    HANDLE h = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    ReadFile(h, written.data(), static_cast<DWORD>(written.size()), &got, nullptr);
    CloseHandle(h);
    written.resize(got);
    fuzz::Seed("written", written);
    fuzz::Seed("edges", std::string("; comment\r\n  [ Spaced ]  \r\nkey = 'quoted' \r\n=novalue\r\nbare\n"
                                    "[Spaced]\nkey=second\r\n[]\r\n[open\r\nK=\"mixed'\r\n"));
}
