// The registry's store file. What loads must write back to the very same bytes: the format has
// one spelling for each tree.
#include "fuzz_support.h"

#include "registry/registry-private.h"
#include "win32/registry.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    std::unique_ptr<standin::reg::Key> root = standin::reg::DecodeStore(bytes, why);
    if (root && standin::reg::EncodeStore(*root) != bytes) std::abort();
    if (!root && why.empty()) std::abort(); // a refusal always says why
    return 0;
}

namespace {

// Every key written at one moment, so the seeds are the same bytes on every run.
void StampKeys(standin::reg::Key& key) {
    key.lastWrite = 0x01D0000000000000ull;
    for (auto& sub : key.subkeys)
        StampKeys(*sub);
}

} // namespace

void FuzzSeeds() {
    // A user hive written through the registry calls, as the programs write it.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zelta\\Pavonex\\7.0", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const char text[] = "C:\\ZELTA\\";
    RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    const BYTE number[4] = {7, 0, 0, 0};
    RegSetValueExA(key, "Count", 0, REG_DWORD, number, 4);
    const BYTE blob[3] = {0, 1, 2};
    RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, 3);
    const char list[] = "one\0two\0";
    RegSetValueExA(key, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list), sizeof list);
    HKEY sub = nullptr;
    RegCreateKeyExA(key, "Recent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    RegSetValueA(sub, "", REG_SZ, "first", 0);
    RegCloseKey(sub);
    RegCloseKey(key);
    std::ifstream in(standin::reg::HiveStorePath(standin::reg::kUser), std::ios::binary);
    std::string why;
    std::unique_ptr<standin::reg::Key> hive = standin::reg::DecodeStore(
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), why);
    if (!hive) std::abort();
    StampKeys(*hive);
    fuzz::Seed("user-hive", standin::reg::EncodeStore(*hive));
    fuzz::Seed("empty-hive", standin::reg::EncodeStore(standin::reg::Key()));
}
