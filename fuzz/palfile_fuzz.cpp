// Palette files (both magics) through the colour model's reader.
#include "fuzz_support.h"

#include "palfile.h"
#include "support/bytes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Writes the 12 bytes that open an entry in both layouts: two 16-bit fields, a 32-bit zero, then
// blue, green, red and a zero byte. The caller must append the name in its layout's form.
void PutRecord(support::ByteWriter& out, uint8_t r, uint8_t g, uint8_t b) {
    out.U16(kModelRgb);
    out.U16(kPaletteCustom);
    out.U32(0);
    out.U8(b);
    out.U8(g);
    out.U8(r);
    out.U8(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput();
    std::string path = fuzz::InputFile("input.pal", data, size);
    std::vector<PaletteEntry> entries;
    PalFileStatus status = PalReadPaletteFile(path.c_str(), "Process", &entries);
    if (status != kPalFileOk && !entries.empty()) std::abort(); // a refused file gives no entries
    for (const PaletteEntry& e : entries)
        if (!std::memchr(e.name, 0, sizeof e.name)) std::abort(); // names stay terminated
    return 0;
}

void FuzzSeeds() {
    // The two layouts the reader takes: fixed 44-byte entries and counted names.
    support::ByteWriter fixed;
    fixed.U16(kPalMagicFixed);
    fixed.U16(3);
    const char* names[] = {"Process Cyan", "Plain", ""};
    for (int i = 0; i < 3; ++i) {
        PutRecord(fixed, static_cast<uint8_t>(40 * i), 128, 255);
        std::string name = names[i];
        // Pads with zeros to the full field, so the next record starts at a fixed distance; the
        // empty name becomes a field of zeros.
        name.resize(kPalNameSize, '\0');
        fixed.Text(name);
    }
    fuzz::Seed("fixed", fixed.Take());

    support::ByteWriter counted;
    counted.U16(kPalMagicCounted);
    counted.U16(3);
    for (const std::string name : {"", "Sky", "A name longer than the thirty-one characters kept"}) {
        PutRecord(counted, 1, 2, 3);
        // The length goes into one byte, so a seed name must stay below 256 characters. The last
        // one writes 49, more than the reader keeps, and all 49 characters follow.
        counted.U8(static_cast<uint32_t>(name.size()));
        counted.Text(name);
    }
    fuzz::Seed("counted", counted.Take());
}
