// Compound files as they come: opened for reading, every storage walked and every stream read
// to its end; a damaged file is refused with an STG_E_ code, never a crash.
#include "fuzz_support.h"

#include "win32/ole.h"
#include "win32/ole_storage.h"
#include "win32/standin.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Widens byte by byte without decoding, so it suits ASCII paths only.
std::u16string W(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The root is depth 0 and storages are opened only from depths below 8, so recursion ends even
// where a damaged tree is very deep or loops. An element that will not open is passed over; a
// storage that cannot list its elements aborts.
void Walk(IStorage* stg, int depth) {
    IEnumSTATSTG* e = nullptr;
    if (stg->EnumElements(0, nullptr, 0, &e) != S_OK) std::abort();
    STATSTG st;
    ULONG n = 0;
    while (e->Next(1, &st, &n) == S_OK && n == 1) {
        if (st.type == STGTY_STORAGE && depth < 8) {
            IStorage* sub = nullptr;
            if (stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub) ==
                S_OK) {
                Walk(sub, depth + 1);
                sub->Release();
            }
        } else if (st.type == STGTY_STREAM) {
            IStream* s = nullptr;
            if (stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) == S_OK) {
                char buf[4096];
                ULONG got = 0;
                uint64_t total = 0;
                // The end may come as S_OK with no bytes or as another code, so both are tested. A
                // 6000-byte stream gives 4096, then 1904; a read that fails midway leaves the
                // total short and aborts below.
                while (s->Read(buf, sizeof buf, &got) == S_OK && got)
                    total += got;
                if (total != st.cbSize.QuadPart) std::abort(); // a stream reads as long as it says
                s->Release();
            }
        }
        // The enumerator allocates the name for the caller to free, and the open calls above still
        // need it.
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
}

std::string Sample(bool nested) {
    std::string path = standin::DataRoot() + "/seed.stg";
    std::u16string name = W(path);
    IStorage* root = nullptr;
    if (StgCreateDocfile(reinterpret_cast<const OLECHAR*>(name.c_str()),
                         STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root) != S_OK)
        return {};
    IStream* s = nullptr;
    std::u16string info = u"RNQChapterInfo";
    root->CreateStream(reinterpret_cast<const OLECHAR*>(info.c_str()), STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                       0, 0, &s);
    std::string text = "C:\\STYLES\\BOOK.STY";
    s->Write(text.data(), static_cast<ULONG>(text.size()), nullptr);
    s->Release();
    if (nested) {
        IStorage* sub = nullptr;
        std::u16string inner = u"Inner";
        root->CreateStorage(reinterpret_cast<const OLECHAR*>(inner.c_str()),
                            STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
        std::u16string big = u"RNQStyleSheet";
        sub->CreateStream(reinterpret_cast<const OLECHAR*>(big.c_str()),
                          STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
        // 6000 bytes lie above the 4096-byte cutoff of compound files, so this stream gets
        // ordinary sectors while the 18-byte text above goes to the mini stream.
        std::string bytes(6000, '\x5A');
        s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        s->Release();
        sub->Release();
    }
    root->Commit(STGC_DEFAULT);
    // The root must be let go before the file is read back, since it was opened exclusively.
    root->Release();
    std::ifstream in(path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string path = fuzz::InputFile("input.stg", data, size);
    std::u16string name = W(path);
    IStorage* root = nullptr;
    HRESULT hr = StgOpenStorage(reinterpret_cast<const OLECHAR*>(name.c_str()), nullptr,
                                STGM_READ | STGM_TRANSACTED | STGM_SHARE_DENY_NONE, nullptr, 0, &root);
    if (FAILED(hr)) {
        // 0x8003 in the upper half marks a failure of the storage facility: STG_E_FILENOTFOUND,
        // 0x80030002, passes, while E_FAIL, 0x80004005, aborts. No root may be handed out with a
        // failure.
        if (root || (hr & 0xFFFF0000u) != 0x80030000u) std::abort(); // refused with a storage code
        return 0;
    }
    Walk(root, 0);
    root->Release();
    return 0;
}

void FuzzSeeds() {
    fuzz::Seed("flat", Sample(false));
    fuzz::Seed("nested", Sample(true));
}
