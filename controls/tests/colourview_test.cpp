// The colour control's model views: the layout of a 200 x 120 control, and points and colours
// mapped both ways.
#include "colourview.h"

#include "colourctl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Stores the values as raw bytes with no range check, so a negative Lab value wraps: -40 becomes
// 216.
ColorRecord Values(int model, int v0, int v1, int v2, int v3) {
    ColorRecord c{};
    c.model = uint16_t(model);
    c.value[0] = uint8_t(v0);
    c.value[1] = uint8_t(v1);
    c.value[2] = uint8_t(v2);
    c.value[3] = uint8_t(v3);
    return c;
}

// The hue takes the first two bytes as a 16-bit number, because degrees go beyond 255. Saturation
// is value[2] and brightness value[3].
ColorRecord Hsb(int hue, int saturation, int brightness) {
    ColorRecord c = Values(kModelHsb, 0, 0, saturation, brightness);
    ClrSetS16(&c, 0, int16_t(hue));
    return c;
}

// Unlike the HSB record, this one has saturation last: lightness is value[2] and saturation
// value[3].
ColorRecord Hls(int hue, int lightness, int saturation) {
    ColorRecord c = Values(kModelHls, 0, 0, lightness, saturation);
    ClrSetS16(&c, 0, int16_t(hue));
    return c;
}

TEST(ColorViewTest, LayoutOfA200By120Control) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    // The layout works with one pixel more than the size passed in, hence 201 and 121.
    EXPECT_EQ(l.W, 201);
    EXPECT_EQ(l.H, 121);
    EXPECT_EQ(l.R, 55);
    EXPECT_EQ(l.D.x, 59);
    EXPECT_EQ(l.D.y, 60);
    EXPECT_EQ(l.slider.left, 122);
    EXPECT_EQ(l.slider.right, 137);
    // The views end 5 pixels right of the slider, 137 + 5 = 142. Choosing a kind narrows the
    // control to this width.
    EXPECT_EQ(l.viewsWidth, 142);
    // The cube's axes end where the corners say.
    EXPECT_EQ(l.A1.x, l.O.x);
    EXPECT_EQ(l.A2.y, l.A3.y);
    EXPECT_EQ(l.B.y - l.O.y, 2 * l.q);
    // Computing it again gives the same layout.
    const ColorViewLayout again = ColorViewLayoutFor(200, 120);
    EXPECT_EQ(again.R, l.R);
    EXPECT_EQ(again.viewsWidth, l.viewsWidth);
    EXPECT_EQ(again.strip.left, l.strip.left);

    // A narrow control: the slider ends 5 pixels short of the edge.
    const ColorViewLayout narrow = ColorViewLayoutFor(127, 200);
    EXPECT_EQ(narrow.R, 49);
    // W is 128 here, so the slider ends at 123.
    EXPECT_EQ(narrow.slider.right, narrow.W - 5);
}

TEST(ColorViewTest, ChoosingAKindPlacesTheControlTheSameEveryTime) {
    const RECT created{10, 20, 210, 140}; // 200 x 120
    // Both rounds start from the creation rectangle. Starting from the previous result instead
    // would let the control shrink or drift with every change of kind.
    for (int round = 0; round < 2; ++round) {
        const ColorViewLayout l =
            ColorViewLayoutFor(created.right - created.left, created.bottom - created.top);
        ASSERT_TRUE(ColorCtrlKindTakesViewsWidth(kViewHsb));
        const RECT r = ColorCtrlCentre(created, l.viewsWidth, created.bottom - created.top, false);
        // The 58 pixels left over are split evenly: the control moves 29 to the right, from 10 to
        // 39.
        EXPECT_EQ(r.left, 10 + (200 - 142) / 2);
        EXPECT_EQ(r.right - r.left, 142);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.bottom, 140);
    }
    // The last argument keeps the top edge where it was. Without it the height is centred too: 20
    // + (120 - 60) / 2 = 50.
    EXPECT_EQ(ColorCtrlCentre(created, 100, 60, true).top, 20);
    EXPECT_EQ(ColorCtrlCentre(created, 100, 60, false).top, 50);

    struct Case {
        int kind, mixerModel, model, value;
    };
    // The mixer model matters for kind 12 alone, where 2, 12 and 4 lead to three different colour
    // models. Registration is the one kind here that starts with 100 in its values instead of 0.
    const Case cases[] = {
        {1, 0, kModelRgb, 0},
        {2, 0, kModelCmy, 0},
        {3, 0, kModelHsb, 0},
        {5, 0, kModelCmyk255, 0},
        {6, 0, kModelGrey, 0},
        {7, 0, kModelLab, 0},
        {8, 0, kModelGrey, 0},
        {9, 0, kModelYiq, 0},
        {10, 0, kModelHls, 0},
        {12, 2, kModelCmyk100, 0},
        {12, 12, kModelLab, 0},
        {12, 4, kModelRgb, 0},
        {14, 0, kModelRegistration, 100},
        {15, 0, kModelGrey, 0},
    };
    for (const Case& c : cases) {
        // Starts from a spot colour full of sevens, so a field the function forgets to set shows
        // up.
        ColorRecord colour = Values(kModelSpot, 7, 7, 7, 7);
        ASSERT_TRUE(ColorCtrlInitialColour(c.kind, c.mixerModel, &colour)) << c.kind;
        EXPECT_EQ(colour.model, c.model) << c.kind;
        EXPECT_EQ(colour.paletteKind, 5) << c.kind;
        for (uint8_t v : colour.value)
            EXPECT_EQ(v, c.value) << c.kind;
    }
    // Kinds with no initial colour must leave the record alone. That is not the same as a refused
    // kind: 4 is on this list and yet accepted below.
    for (int kind : {0, 4, 11, 13, 16}) {
        ColorRecord colour = Values(kModelSpot, 7, 7, 7, 7);
        EXPECT_FALSE(ColorCtrlInitialColour(kind, 0, &colour)) << kind;
        EXPECT_EQ(colour.value[0], 7);
    }
    EXPECT_FALSE(ColorCtrlKindAccepted(11));
    EXPECT_FALSE(ColorCtrlKindAccepted(16));
    EXPECT_TRUE(ColorCtrlKindAccepted(4));
    EXPECT_FALSE(ColorCtrlKindTakesViewsWidth(8));
}

TEST(ColorViewTest, DiscRadiusFollowsLightness) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    // At both ends of the lightness the disc shrinks to radius 1 and not 0, so there is still a
    // point to place the mark on. It is widest at the middle value, 127.
    EXPECT_EQ(ColorViewDiscRadius(l, 0), 1);
    EXPECT_EQ(ColorViewDiscRadius(l, 255), 1);
    EXPECT_EQ(ColorViewDiscRadius(l, 127), l.R);
}

TEST(ColorViewTest, PointsAndColoursAreInverses) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    struct Case {
        const char* name;
        int kind;
        ColorRecord colour;
        int tolerance; // per value, from the integer divisions
    };
    const Case cases[] = {
        {"Lab centre", kViewLab, Values(kModelLab, 128, 0, 0, 0), 3},
        {"Lab corner", kViewLab, Values(kModelLab, 50, uint8_t(-128), 127, 0), 3},
        {"Lab mid", kViewLab, Values(kModelLab, 50, 60, uint8_t(-40), 0), 3},
        {"YIQ", kViewYiq, Values(kModelYiq, 10, 200, 30, 0), 3},
        {"YIQ ends", kViewYiq, Values(kModelYiq, 10, 0, 255, 0), 3},
        {"HSB", kViewHsb, Hsb(200, 128, 200), 6},
        {"HSB white", kViewHsb, Hsb(10, 0, 255), 3},
        {"HSB pure hue", kViewHsb, Hsb(10, 255, 255), 3},
        {"HLS ring", kViewHls, Hls(90, 127, 255), 3},
        {"HLS mid", kViewHls, Hls(225, 127, 128), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each colour goes to its point and back. Points are whole pixels, so the values return
        // only approximately, within the tolerance of the case.
        const POINT p = ColorViewColourToPoint(l, c.kind, c.colour);
        ColorRecord back = c.colour;
        // Spoils the bytes the view has to set. Each mask moves a value by at least 13, more than
        // the largest tolerance of 6, so a byte left untouched fails the comparison.
        back.value[1] ^= c.kind == kViewLab || c.kind == kViewYiq ? 0x55 : 0; // must be set again
        // HLS lightness is left intact: the disc does not set it, and its radius depends on it.
        back.value[2] ^= c.kind == kViewHls ? 0 : 0x33;
        back.value[3] ^= c.kind == kViewHls || c.kind == kViewHsb ? 0x11 : 0;
        EXPECT_NE(ColorViewPointToColour(l, c.kind, 0, p, &back), 0);
        // L and Y are kept.
        if (c.kind == kViewLab || c.kind == kViewYiq) {
            EXPECT_EQ(back.value[0], c.colour.value[0]);
        }
        // Starts at 1 because value[0] is the kept L or Y, or else the low byte of a hue.
        for (int i = 1; i < 4; ++i) {
            // Lab values are compared as signed numbers. As plain bytes, -1 and 0 would be 255
            // apart instead of 1.
            const int want = c.kind == kViewLab ? int8_t(c.colour.value[i]) : c.colour.value[i];
            const int got = c.kind == kViewLab ? int8_t(back.value[i]) : back.value[i];
            EXPECT_LE(std::abs(want - got), c.tolerance) << "value " << i;
        }
        if (c.kind == kViewHls) {
            // The hue spans two bytes, so it is compared as a whole, in degrees. The hues used are
            // far from 0 and 360, so no wrap has to be allowed for.
            EXPECT_LE(std::abs(ClrGetS16(&back, 0) - ClrGetS16(&c.colour, 0)), 2);
        }
    }

    // The Lab plane's centre is a = b = 0.
    ColorRecord lab = Values(kModelLab, 77, 9, 9, 0);
    ColorViewPointToColour(l, kViewLab, 0, l.D, &lab);
    EXPECT_EQ(lab.value[0], 77);
    EXPECT_EQ(lab.value[1], 0);
    EXPECT_EQ(lab.value[2], 0);
}

TEST(ColorViewTest, HsbRingSetsOnlyTheHueAndItsInnerDiscNothing) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    ColorRecord c = Hsb(40, 100, 150);
    // On the ring band straight above the centre: 90 degrees.
    const POINT top{l.ringCentre.x, l.ringCentre.y - (l.ringOuter - 2)};
    EXPECT_EQ(ColorViewPointToColour(l, kViewHsb, 0, top, &c), 3);
    // The result 3 names the ring as the part that was hit; only the hue goes from 40 to 90.
    EXPECT_EQ(ClrGetS16(&c, 0), 90);
    EXPECT_EQ(c.value[2], 100);
    EXPECT_EQ(c.value[3], 150);
    // Inside the ring's disc: nothing changes.
    const ColorRecord before = c;
    // A result of 0 means no part was hit, and the whole record is compared, so not even an
    // unrelated field may change.
    EXPECT_EQ(ColorViewPointToColour(l, kViewHsb, 0, l.ringCentre, &c), 0);
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
    // The triangle's right corner is black, with no division by zero.
    const POINT corner{l.R + 12 + l.r, l.H / 2 + l.r};
    EXPECT_EQ(ColorViewPointToColour(l, kViewHsb, 1, corner, &c), 1);
    EXPECT_EQ(c.value[3], 0);
    // The hue set on the ring above survives: the triangle changes saturation and brightness only.
    EXPECT_EQ(ClrGetS16(&c, 0), 90);
}

TEST(ColorViewTest, SliderMarksAndDraggedValues) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    // The slider runs upwards, with 0 at the bottom edge. The mark for 255 lies slightly above the
    // top edge.
    EXPECT_EQ(ColorViewSliderMarkY(l.slider, 0), l.slider.bottom);
    EXPECT_LT(ColorViewSliderMarkY(l.slider, 255), l.slider.top);
    // A drag may leave the slider, so positions beyond its ends are held at 0 and 255.
    EXPECT_EQ(ColorViewSliderValue(l.slider, l.slider.bottom + 20), 0);
    EXPECT_EQ(ColorViewSliderValue(l.slider, l.slider.top - 20), 255);
    for (int v : {0, 1, 64, 128, 200, 254, 255})
        EXPECT_LE(std::abs(ColorViewSliderValue(l.slider, ColorViewSliderMarkY(l.slider, v)) - v), 3) << v;
}

TEST(ColorViewTest, CubeAxesFacesAndHandles) {
    const ColorViewLayout l = ColorViewLayoutFor(200, 120);
    // Dragging handle 1 to A1 gives red 255; past it stays 255; O gives 0.
    EXPECT_EQ(ColorViewAxisValue(l, 1, l.A1), 255);
    EXPECT_EQ(ColorViewAxisValue(l, 1, POINT{l.A1.x, l.A1.y - 9}), 255);
    EXPECT_EQ(ColorViewAxisValue(l, 1, l.O), 0);
    for (int axis = 1; axis <= 3; ++axis)
        for (int v : {0, 1, 100, 128, 254, 255}) {
            // An axis has fewer pixels than the 256 values, so neighbouring values share a point.
            // That is why up to 6 is allowed.
            const int back = ColorViewAxisValue(l, axis, ColorViewAxisPoint(l, axis, v));
            EXPECT_LE(std::abs(back - v), 6) << "axis " << axis << " value " << v;
        }

    // A press at O's height on the A1-A2 face near O: close to black.
    ColorRecord rgb = Values(kModelRgb, 9, 9, 9, 0);
    // One pixel left of O is on the face between the red and green axes, so blue, the axis not on
    // this face, becomes 0 instead of keeping its 9.
    ASSERT_TRUE(ColorViewCubePress(l, kViewRgbCube, POINT{l.O.x - 1, l.O.y}, &rgb));
    EXPECT_LE(rgb.value[2], 8); // red
    EXPECT_LE(rgb.value[1], 8); // green
    EXPECT_EQ(rgb.value[0], 0); // blue, the third channel
    // The face corners give full pairs of channels.
    struct Corner {
        POINT point;
        int blue, green, red;
    };
    // At each of these corners two axes are at full length and the third is at 0: yellow at UL,
    // magenta at UR and cyan at B.
    const Corner corners[] = {{l.UL, 0, 255, 255}, {l.UR, 255, 0, 255}, {l.B, 255, 255, 0}};
    for (const Corner& c : corners) {
        // The record is reused from corner to corner, so a press must set all three channels: red
        // has to fall from 255 back to 0 at B.
        ASSERT_TRUE(ColorViewCubePress(l, kViewRgbCube, c.point, &rgb));
        EXPECT_EQ(rgb.value[0], c.blue);
        EXPECT_EQ(rgb.value[1], c.green);
        EXPECT_EQ(rgb.value[2], c.red);
    }
    // CMYK keeps its black; a point outside the cube changes nothing.
    ColorRecord cmyk = Values(kModelCmyk255, 1, 2, 3, 77);
    // The same corner as in the RGB cube, but the byte order is reversed: the first two axes are
    // now value[0] and value[1], so the zero is in value[2].
    ASSERT_TRUE(ColorViewCubePress(l, kViewCmykCube, l.UL, &cmyk));
    EXPECT_EQ(cmyk.value[0], 255);
    EXPECT_EQ(cmyk.value[1], 255);
    EXPECT_EQ(cmyk.value[2], 0);
    EXPECT_EQ(cmyk.value[3], 77);
    EXPECT_FALSE(ColorViewCubePress(l, kViewCmykCube, POINT{1, 1}, &cmyk));
    // Still 255 from the press before, so the refused point did not write to the record.
    EXPECT_EQ(cmyk.value[0], 255);
}

} // namespace
