// Calibration profiles: the RIFF form read through the mmio calls, its header, and each slot's
// table chunk copied out into its own file and loaded as a lookup table.
#include "fuzz_support.h"

#include "clrcms.h"
#include "clut-private.h"
#include "clut_writer.h"
#include "colour_setup.h"

#include <cstdlib>
#include <string>

namespace {

// Slots whose chunks the seeds hold (t000, t003, t021), and one they lack.
constexpr int kSlots[] = {0, 3, 21, 9};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BeginInput(fuzz::SetUpColour);
    fuzz::InputFileAt(std::string(fuzz::kCalibrationFolder) + "\\printer.zcp", data, size);
    CmsResetProfileFacts();
    CmsProfileHasDirectTables();
    CmsDisplayTablesAvailable();
    CmsPrinterTablesAvailable();
    for (int slot : kSlots)
        CmsLoadSlotTable(slot);
    CmsFreeSlotTables();
    if (ColorLookupTableLiveBlocks() != 0) std::abort(); // every table loaded is freed
    return 0;
}

void FuzzSeeds() {
    // A profile as the tables' writers lay it out: the header (direct tables and device
    // states), then lookup tables in the chunks of three slots.
    std::vector<uint8_t> header(120, 0x11);
    header[84] = 0x09; // direct tables of slots 0 and 3
    header[89] = 1;
    header[90] = 2;
    TableDesc curves;
    curves.grid = 0;
    curves.points = {0, 0, 0};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            curves.data.push_back(static_cast<uint8_t>(255 - i));
    TableDesc grid;
    grid.points = {2, 2, 2};
    grid.nodes = {{0, 255}, {0, 255}, {0, 255}};
    grid.data = GridData(grid.nodes, 3,
                         [](const std::vector<int>& in, int c) { return static_cast<uint8_t>(in[c]); });
    fuzz::Seed("profile", RiffFile("ZCAL", {{"head", header},
                                            {"t000", ClutFileBytes(curves)},
                                            {"t003", ClutFileBytes(grid)},
                                            {"t021", ClutFileBytes(curves)}}));
    fuzz::Seed("header-only", RiffFile("ZCAL", {{"head", header}}));
}
