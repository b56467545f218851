// The colour controls' file-type sets and the paint-area bitmap messages.
#include "colourbmp.h"
#include "controls_test.h"

#include <string>
#include <vector>

namespace {

using ColourFileTest = ControlsTest;

// The NUL-separated pieces of a filter.
std::vector<std::string> Pieces(const ColorUiFileTypes& types) {
    std::vector<std::string> pieces;
    // The step runs after the body has added a piece, so back() is valid. A first piece of 26
    // characters puts the next start at 27, past its NUL. A length that also counted a closing
    // extra NUL would add an empty piece and fail the comparisons.
    for (size_t i = 0; i < types.filterLength; i += pieces.back().size() + 1)
        pieces.emplace_back(types.filter + i);
    return pieces;
}

TEST_F(ColourFileTest, FileTypeSetsSplitTheirFiltersIntoPairs) {
    ColorUiFileTypes types;
    ColorUiFileFilter(&types, 3);
    EXPECT_EQ(Pieces(types), (std::vector<std::string>{"Paint-area bitmaps (*.bmp)", "*.bmp"}));
    EXPECT_STREQ(types.title, "Paint Area");
    EXPECT_STREQ(types.extension, "bmp");

    ColorUiFileFilter(&types, 1);
    EXPECT_EQ(Pieces(types),
              (std::vector<std::string>{"Bitmaps (*.bmp)", "*.bmp", "Device-independent bitmaps (*.dib)",
                                        "*.dib", "All files (*.*)", "*.*"}));
    EXPECT_STREQ(types.title, "Open Picture");

    // The structure still holds the texts of set 1, so the empty strings show that an unknown set
    // clears them.
    for (int set : {0, 6, -1}) {
        ColorUiFileFilter(&types, set);
        EXPECT_EQ(types.filterLength, 0u);
        EXPECT_STREQ(types.title, "");
        EXPECT_STREQ(types.extension, "");
    }
}

TEST_F(ColourFileTest, ReaderResultsShowTheirMessageWithTheFileName) {
    std::vector<standin::ShownBox> boxes;
    // The responder refers to the local vector and must be removed before the vector goes out of
    // scope.
    standin::SetBoxResponder([&](const standin::ShownBox& box) {
        boxes.push_back(box);
        return IDOK;
    });
    ColorUiFileError(nullptr, "c:\\images\\paint.bmp", kBmpNotBitmap);
    // Results 0 and 1 show no box, so the four calls leave two.
    ColorUiFileError(nullptr, "c:\\images\\paint.bmp", 0);
    ColorUiFileError(nullptr, "c:\\images\\paint.bmp", 1);
    ColorUiFileError(nullptr, std::string(400, 'x').c_str(), kBmpCannotOpen);
    standin::SetBoxResponder(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The file c:\\images\\paint.bmp is not a bitmap that can be read.");
    EXPECT_EQ(boxes[0].caption, "Colour");
    EXPECT_TRUE(boxes[0].style & MB_ICONEXCLAMATION);
    // The message is cut at 200 characters although the name alone has 400.
    EXPECT_EQ(boxes[1].text.size(), 200u);
}

} // namespace
