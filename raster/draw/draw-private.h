// Helpers shared by the drawing modules.
#pragma once

#include "rdraw.h"

// The colour a fill or outline paints an image with: a palette index for indexed images, else
// the colour in the model of the image's type.
inline ColorRecord RasterPrepareColour(const RasterImage* image, const ColorRecord* colour) {
    ColorRecord out = *colour;
    if (image->type == RIMG_INDEXED)
        RasterColorToIndex(&out, image->palette, colour);
    else
        RasterColorForImage(&out, image, colour);
    return out;
}

// Run-slice walk of a line whose major axis advances `major` pixels while the minor one
// advances `minor` (0 < minor < major): run(i, start, length) for minor steps i = 0 .. minor,
// each run going from `start` along the major axis by `step`. The first run loses startSkip
// pixels at its start, the last endSkip at its end; together they cover major + 1 pixels.
template <class Run>
void RasterRunSlices(int major, int minor, int startSkip, int endSkip, int majorStart, int step, Run run) {
    const int q0 = major / minor, r = major % minor;
    const int first = (r == 0 && q0 % 2 == 0) ? q0 / 2 : q0 / 2 + 1;
    const int last = q0 / 2 + 1;
    int error = r - 2 * minor + (q0 % 2 ? minor : 0);
    int pos = majorStart;
    run(0, pos + step * startSkip, first - startSkip);
    pos += step * first;
    for (int i = 1; i < minor; ++i) {
        error += 2 * r;
        int n = q0;
        if (error > 0) {
            n = q0 + 1;
            error -= 2 * minor;
        }
        run(i, pos, n);
        pos += step * n;
    }
    run(minor, pos, last - endSkip);
}

// Merge modes that stand for the drawing operations AND, OR and XOR when a shape is composited
// through a coverage mask; other operations keep the context's mode.
inline int RasterMergeForDrawOp(int drawOp, int mergeMode) {
    switch (drawOp) {
    case 2:
        return 20;
    case 3:
        return 19;
    case 4:
        return 18;
    default:
        return mergeMode;
    }
}
