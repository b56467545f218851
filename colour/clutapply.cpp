// Colour lookup-table library: converting pixel rows. Input curves, then 1-D tables, a
// one-input grid taken node by node, or tetrahedral interpolation over a 3-D or 4-D grid, then
// output curves. Weights are 8-bit fixed point: they sum to 256, so a sum of weighted node
// values stays within 16 bits.
#include "clut-private.h"

using namespace clut;

namespace {

// Interpolates every output of one pixel from the curved inputs `in` over `n` axes: the cell's
// corners are visited along the axes in decreasing order of their fractions.
void Tetrahedral(const ColorLookupTable& t, const uint8_t* in, int n, uint8_t* out) {
    uint32_t origin = 0;
    int order[4] = {};
    int fraction[4] = {};
    for (int a = 0; a < n; ++a) {
        const Axis& axis = t.axes[a];
        origin += axis.offsets[in[a]];
        fraction[a] = axis.fractions[in[a]];
        order[a] = a;
    }
    // Insertion sort, largest fraction first; equal fractions keep axis order (their corner
    // between them has weight 0, so the order does not matter).
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && fraction[order[j]] > fraction[order[j - 1]]; --j) {
            int swap = order[j];
            order[j] = order[j - 1];
            order[j - 1] = swap;
        }
    uint32_t corner[5];
    int weight[5];
    corner[0] = origin;
    weight[0] = 256 - fraction[order[0]];
    for (int k = 0; k < n; ++k) {
        corner[k + 1] = corner[k] + t.axes[order[k]].stride;
        weight[k + 1] = fraction[order[k]] - (k + 1 < n ? fraction[order[k + 1]] : 0);
    }
    for (int c = 0; c < t.outputs; ++c) {
        uint32_t sum = 0;
        for (int k = 0; k <= n; ++k)
            sum += static_cast<uint32_t>(weight[k]) * t.data[corner[k] + static_cast<uint32_t>(c)];
        out[c] = static_cast<uint8_t>((sum + 255) / 256);
    }
}

} // namespace

int ColorLookupTableApply(const ColorLookupTable* table, int count, uint8_t* const* source, int sourceStep,
                          uint8_t* const* target, int targetStep) {
    if (!table || !source || !target) return kClutBadArgument;
    const ColorLookupTable& t = *table;
    if (t.grid && t.inputs != 1 && t.inputs != 3 && t.inputs != 4) return kClutBadArgument;
    for (int p = 0; p < count; ++p) {
        long inAt = static_cast<long>(p) * sourceStep;
        long outAt = static_cast<long>(p) * targetStep;
        uint8_t in[4], out[4];
        for (int a = 0; a < t.inputs; ++a)
            in[a] = t.axes[a].curve[source[a][inAt]];
        if (!t.grid) {
            for (int c = 0; c < t.outputs; ++c)
                out[c] = t.data[c * 256 + in[c]];
        } else if (t.inputs == 1) {
            for (int c = 0; c < t.outputs; ++c)
                out[c] = t.data[in[0] * t.outputs + c];
        } else {
            Tetrahedral(t, in, t.inputs, out);
        }
        for (int c = 0; c < t.outputs; ++c)
            target[c][outAt] = t.outputCurves[c][out[c]];
    }
    return kClutOk;
}
