// schemora's clipboard block (format 1018) pasted as the program pastes it: the block's counts,
// then its units into the model builder and its shape over what was built. What pastes without an error
// copies again: its units and shape make the same block.
#include "fuzz_support.h"
#include "schemora_setup.h"

#include "io/clipboard.h"
#include "win32/kernel_memory.h"

#include <cstdlib>
#include <cstring>

namespace {

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
    size_t size = GlobalSize(block);
    auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
    std::vector<uint8_t> copy(bytes, bytes + size);
    GlobalUnlock(block);
    return copy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    schemora_fuzz::Start();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block) return 0;
    if (size) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    std::vector<uint16_t> units;
    std::vector<uint8_t> shape;
    bool read = ReadClipboardBlock(block, units, shape);
    GlobalFree(block);
    if (!read) return 0;
    bool clean = false;
    std::unique_ptr<Model> scratch = schemora_fuzz::Build(units, true, &clean);
    schemora_fuzz::Save(*scratch); // the pasted model writes, whatever the paste found
    // The shape as the paste rebuilds it over the pasted subtree.
    if (scratch->Root()) delete ShapeTree(scratch->Root()->FirstContent(), shape);
    if (!clean) return 0;
    HGLOBAL again = MakeClipboardBlock(units, shape);
    if (!again) return 0;
    std::vector<uint16_t> units2;
    std::vector<uint8_t> shape2;
    bool same = ReadClipboardBlock(again, units2, shape2) && units2 == units && shape2 == shape;
    GlobalFree(again);
    if (!same) std::abort();
    return 0;
}

void FuzzSeeds() {
    schemora_fuzz::Start();
    int n = 0;
    for (auto& model : schemora_fuzz::SampleModels()) {
        // The root's content as the copied subtree.
        std::vector<uint8_t> shape = SubtreeShape(model->Root()->FirstContent());
        HGLOBAL block = MakeClipboardBlock(schemora_fuzz::Save(*model), shape);
        fuzz::Seed("block" + std::to_string(++n), BlockBytes(block));
        GlobalFree(block);
    }
}
