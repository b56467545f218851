// Bit-block transfers: converting source pixel values to a destination format (monochrome and
// colour conversions as GDI does them, palettes, DIB colour tables) and the general stretching
// blit with a ternary raster operation, used by BitBlt, StretchBlt, PatBlt and the DIB calls.
#pragma once

#include "dc.h"

#include <unordered_map>

namespace standin::gdi {

// Raw source values -> raw destination values.
//  - identical formats copy values;
//  - a monochrome source gives the destination's text colour for 0 and background colour for 1;
//  - a colour source into a monochrome destination gives 1 where it equals the source DC's
//    background colour and 0 elsewhere;
//  - otherwise through the colour (DIB tables may hold PALETTEINDEX values).
class PixelMapper {
  public:
    enum class Mode { Raw, MonoToColor, ColorToMono, Table, Color };
    PixelMapper(DCObject* dstDC, const Surface& dst, DCObject* srcDC, const Surface& src,
                const std::vector<COLORREF>* srcColors);
    uint32_t Map(uint32_t v);
    // The colour a source value stands for (plain RGB where it can be known).
    COLORREF SourceColor(uint32_t v) const;
    uint32_t FromColor(COLORREF c); // a colour as a destination value
    bool Raw() const { return mode_ == Mode::Raw; }
    Mode mode() const { return mode_; }
    // Destination values per source value of an indexed source (Mode::Table), else null.
    const uint32_t* IndexTable() const { return mode_ == Mode::Table ? table_.data() : nullptr; }

  private:
    Mode mode_ = Mode::Color;
    DCObject* dstDC_;
    const Surface& dst_;
    const Surface& src_;
    const std::vector<COLORREF>* colors_;
    uint32_t fg_ = 0, bg_ = 0;    // mono -> colour
    uint32_t srcBk_ = 0;          // colour -> mono: the source's background as a source value
    std::vector<uint32_t> table_; // indexed sources: per value
    std::unordered_map<COLORREF, uint32_t> cache_;
};

struct BlitSource {
    Surface* surface = nullptr;
    DCObject* dc = nullptr;                        // for colour conversion; may be null (DIBs)
    const std::vector<COLORREF>* colors = nullptr; // DIB colour table, or null
    int x = 0, y = 0, w = 0, h = 0;                // surface pixels; negative extents mirror
};

// Transfers to the device rectangle (x, y, w, h) of dst (negative extents mirror) with a ternary
// raster operation. src is null for operations without a source.
bool StretchTransfer(DCObject* dst, int x, int y, int w, int h, const BlitSource* src, DWORD rop);

} // namespace standin::gdi
