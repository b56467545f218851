// KVX picture files: the form, the header chunk, the colour profile and the extent. Whatever
// header is accepted, a header written with its values reads back the same.
#include "fuzz_support.h"

#include "kvxfile.h"
#include "win32/win32.h"

#include <cstdlib>

namespace {

// A form written through a memory stream: the header, the profile and an optional extent.
std::vector<uint8_t> WriteHeaderFile(const KvxHeaderSpec& spec, const KvxHeaderPatch& values,
                                     const WorldRect* extent) {
    ByteStream s;
    int unused = 0;
    if (StreamOpen(&unused, kStreamMmio | kStreamMemory, 0, &s) != 1) std::abort();
    KvxOutputStream out(&s, spec.techCode);
    int32_t field = -1;
    KvxHeaderPatch patch = values;
    bool ok = out.CreateForm() == 0 && KvxWriteHeader(&out, spec, &field, nullptr) == 0 &&
              (!extent || KvxWriteExtent(&out, *extent, nullptr) == 0);
    patch.fieldPosition = field;
    ok = ok && KvxPatchHeader(&out, patch) == 0 && out.Ascend() == 0;
    int32_t length = out.Tell();
    StreamClose(&s);
    if (!ok) std::abort();
    const uint8_t* data = static_cast<const uint8_t*>(GlobalLock(s.memory));
    std::vector<uint8_t> bytes(data, data + length);
    GlobalUnlock(s.memory);
    GlobalFree(s.memory);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> form;
    if (KvxInputStream::LoadBytes(data, size, &form)) return 0;
    KvxInputStream in(std::move(form));
    KvxHeaderInfo h;
    if (KvxReadHeader(&in, &h)) return 0;
    ColorProfileRecord profile;
    WorldRect extent;
    int32_t next = in.Tell();
    if (KvxReadColorProfile(&in, next, &profile) == 0) next = in.Tell();
    if (in.depth() != 0) std::abort(); // a failed read leaves nothing entered
    KvxReadExtent(&in, next, &extent);
    if (in.depth() != 0) std::abort();

    KvxHeaderPatch values{};
    values.masterIndex = h.masterIndex;
    values.info = h.info;
    values.thumbnail = h.thumbnail;
    values.instructions = h.instructions;
    std::vector<uint8_t> again =
        WriteHeaderFile({h.texts.techCode, h.texts.coordSize, h.headerWord}, values, nullptr);
    std::vector<uint8_t> againForm;
    KvxHeaderInfo back;
    if (KvxInputStream::LoadBytes(again.data(), again.size(), &againForm)) std::abort();
    KvxInputStream reread(std::move(againForm));
    if (KvxReadHeader(&reread, &back)) std::abort();
    if (back.masterIndex != h.masterIndex || back.info != h.info || back.thumbnail != h.thumbnail ||
        back.instructions != h.instructions || back.headerWord != h.headerWord ||
        back.texts.techCode != h.texts.techCode || back.coords16 != h.coords16)
        std::abort();
    return 0;
}

void FuzzSeeds() {
    KvxHeaderPatch values{};
    values.masterIndex = 400;
    values.box = {-10, 20, 30, -40};
    values.info = -1;
    values.thumbnail = -1;
    values.instructions = 12;
    WorldRect extent = {1, 2, 3, 4};
    fuzz::Seed("riff32", WriteHeaderFile({2, 4, 0}, values, &extent));
    fuzz::Seed("rifx32", WriteHeaderFile({4, 4, 7}, values, &extent));
    fuzz::Seed("riff16", WriteHeaderFile({0, 2, 0}, values, nullptr));
}
